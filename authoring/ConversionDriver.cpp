/*
 * Takes a sound source through a two-phase conversion and keeps the library whole when a phase
 * fails or the user declines. A destination is chosen and split into category folder and library
 * path, then a routine picked from a table by kind fills a job, and the job's finish call either
 * commits or rolls back. Single and batch conversions share the same run; a batch chooses and asks
 * once, then runs each source silently. The message text is shared state, cleared at the start of
 * each run.
 */
#include "ConversionDriver.h"

#include "ConversionDialogs.h"
#include "FileOperations.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PreferenceStore.h"
#include "VexoProduct.h"
#include "DiskQueries.h"
#include "StringList.h"

#include <cstring>

// A namespace-scope const is local to its file unless declared extern, so these texts can be used
// elsewhere only because the header's extern declarations are included above.
const char* const kConversionInProgressNotice = "Conversion in progress, please wait ....";
const char* const kConversionPhaseOneDoneNotice = "Phase 1 finished successfully.";
const char* const kConversionCancelledNotice = "Conversion cancelled by user";
const char* const kConversionPackFailedNotice =
    "Fatal error: Unable to pack MORVA data (perhaps data name includes . character? or not enough disk space?)";
const char* const kConversionFinishedAlert = "Conversion finished successfully.";
const char* const kDestinationNotInFactoryNotice = "Destination folder is not under /Soundsources/Factory";
const char* const kDestinationNotCategoryNotice =
    "Destination folder is not under a Category folder ... navigate to /Factory/someLibr/someCategory";
const char* const kBatchFinishedAlert = "Batch  conversion finished";
const char* const kDestinationChooserTitle = "Select destination folder (category or subcategory) within Library";

// A slot not filled here holds an empty function, which runConversion tests before calling.
ConversionDriver::ConversionDriver(ConversionDialogs& dialogs, SampleDatabase* database)
    : dialogs_(dialogs), database_(database)
{
    // The kinds that need nothing but the job; the tool or the editor may set others.
    routines_[static_cast<int>(ConversionKind::KitFolder)] = [](ConversionJob& job, const StringList*, StringList*) {
        return job.convertKitFolder();
    };
    // The driver reads instrument folders in the plain name form.
    routines_[static_cast<int>(ConversionKind::InstrumentFolder)] =
        [](ConversionJob& job, const StringList*, StringList*) { return job.convertInstrumentFolder(false); };
    routines_[static_cast<int>(ConversionKind::ExsFile)] = [](ConversionJob& job, const StringList*, StringList*) {
        return job.convertExsFile();
    };
    routines_[static_cast<int>(ConversionKind::ArticulationFolder)] =
        [](ConversionJob& job, const StringList*, StringList*) { return job.convertArticulationFolder(); };
    routines_[static_cast<int>(ConversionKind::SeparateExsFolder)] =
        [](ConversionJob& job, const StringList* sublayers, StringList*) {
            // Shares convertSublayerFolder with the multichannel kind; the false flag and null
            // list leave channel assignments out.
            return job.convertSublayerFolder(sublayers, false, nullptr);
        };
    routines_[static_cast<int>(ConversionKind::MultichannelExsFolder)] =
        [](ConversionJob& job, const StringList* sublayers, StringList* channels) {
            return job.convertSublayerFolder(sublayers, true, channels);
        };
}

void ConversionDriver::setPhaseOne(ConversionKind kind, PhaseOne routine)
{
    const int index = static_cast<int>(kind);
    // A kind outside the table is ignored. Passing an empty routine clears the slot, so that kind
    // then fails in phase one.
    if (index >= 0 && index < kConversionKindCount)
        routines_[index] = std::move(routine);
}

// Builds the path in out one level at a time, making each folder before the one inside it.
// chooseDestination calls this first, so the folders are made even if the chooser is then
// cancelled.
void ConversionDriver::factoryFolder(SimpleString& out)
{
    VexoProduct::getProductDataFolder(out);
    makeFolder(out.text());
    appendPathComponent(out, "Soundsources");
    makeFolder(out.text());
    appendPathComponent(out, "Factory");
    makeFolder(out.text());
}

namespace {

// The components of a relative path, empty ones ("a//b", a final "/") left out.
int countDestinationComponents(const char* relative, SimpleString* first)
{
    // Example: "/Lib//Keys/" gives 2 with first set to "Lib"; "" and "/" give 0 and leave first
    // untouched.
    int count = 0;
    const char* c = relative;
    while (*c) {
        while (*c == '/')
            ++c;
        if (!*c)
            break;
        const char* end = std::strchr(c, '/');
        const std::size_t length = end ? static_cast<std::size_t>(end - c) : std::strlen(c);
        if (count == 0 && first) {
            first->assign("");
            first->appendN(c, static_cast<int>(length));
        }
        ++count;
        // Stops on the slash or the final zero, so the skip loop above starts the next round
        // correctly.
        c += length;
    }
    return count;
}

} // namespace

bool ConversionDriver::chooseDestination(SimpleString& destinationFolder, SimpleString& libraryPath)
{
    SimpleString factory;
    factoryFolder(factory);
    SimpleString start;
    // A missing preference and an empty one both fall back to the factory folder.
    if (!PreferenceStore::getValue(SimpleString("General"), SimpleString("ConvDestinFolder"), start, nullptr) ||
        start.isEmpty())
        start.copyFrom(factory);
    SimpleString chosen;
    if (!dialogs_.chooseFolder(kDestinationChooserTitle, start, chosen))
        return false;
    // Stored before the checks below, so a folder that is refused is still where the next chooser
    // starts.
    PreferenceStore::setValue(SimpleString("General"), SimpleString("ConvDestinFolder"), chosen, true);
    normalizePath(chosen);
    // The factory folder must begin the chosen path as whole components: a
    // folder "Factory2" beside it, or one that merely contains its path, is
    // not inside it.
    const int factoryLength = factory.length();
    // The prefix test must come first: only after it matches is chosen known to be long enough to
    // read at factoryLength. The factory folder itself passes here and is refused below, having 0
    // components.
    if (std::strncmp(chosen.text(), factory.text(), static_cast<std::size_t>(factoryLength)) != 0 ||
        (chosen.text()[factoryLength] != '/' && chosen.text()[factoryLength] != '\0')) {
        dialogs_.postNotice(kDestinationNotInFactoryNotice, 1);
        return false;
    }
    SimpleString libraryName;
    // Below the factory folder, "/Lib" counts 1 and is refused, "/Lib/Keys" counts 2 and
    // "/Lib/Keys/Soft" counts 3, both accepted with "Lib" as the library.
    if (countDestinationComponents(chosen.text() + factoryLength, &libraryName) < 2) {
        dialogs_.postNotice(kDestinationNotCategoryNotice, 1);
        return false;
    }
    // Both results are written only once every check has passed; on false the caller's strings are
    // unchanged.
    destinationFolder.copyFrom(chosen);
    libraryPath.copyFrom(factory);
    appendPathComponent(libraryPath, libraryName.text());
    return true;
}

ConversionDriver::Outcome ConversionDriver::startConversion(const SimpleString& sourcePath, ConversionKind kind,
                                                            bool silent, const StringList* sublayerNames,
                                                            StringList* channelAssignments)
{
    SimpleString destinationFolder;
    SimpleString libraryPath;
    if (!chooseDestination(destinationFolder, libraryPath))
        return Outcome::NoDestination;
    return runConversion(destinationFolder, libraryPath, sourcePath, kind, silent, sublayerNames,
                         channelAssignments);
}

ConversionDriver::Outcome ConversionDriver::runConversion(const SimpleString& destinationFolder,
                                                          const SimpleString& libraryPath,
                                                          const SimpleString& sourcePath, ConversionKind kind,
                                                          bool silent, const StringList* sublayerNames,
                                                          StringList* channelAssignments)
{
    dialogs_.postNotice(kConversionInProgressNotice, 0);
    setArrowCursor();
    // Cleared before the job gets its address, so the notices and the question below show this
    // run's lines only.
    messages_.assign("");
    ConversionJob job(sourcePath, &libraryPath, destinationFolder, &messages_, database_);
    job.channelAssignments = channelAssignments;

    // Starts as failed, so a kind without a routine takes the same rollback path as a routine that
    // fails.
    std::int32_t result = kPhaseFailed;
    const int index = static_cast<int>(kind);
    if (index >= 0 && index < kConversionKindCount && routines_[index]) {
        // Lists given for a kind that does not use them are replaced by null before the routine
        // sees them.
        const StringList* sublayers = kind == ConversionKind::SeparateExsFolder ||
                                              kind == ConversionKind::MultichannelExsFolder
                                          ? sublayerNames
                                          : nullptr;
        StringList* channels = kind == ConversionKind::MultichannelExsFolder ? channelAssignments : nullptr;
        result = routines_[index](job, sublayers, channels);
    } else {
        messages_.appendFormat("This tool cannot convert sources of kind %d yet.\n", index);
    }
    setArrowCursor();

    // Any value other than the two success codes counts as failure. The notice is posted even in a
    // silent run.
    if (result != kPhaseDone && result != kPhaseDoneWithRemarks) {
        // What phase one added must not stay in the library half-built.
        job.finish(false, kind);
        dialogs_.postNotice(messages_.text(), 1);
        return Outcome::PhaseOneFailed;
    }
    if (result == kPhaseDone)
        dialogs_.postNotice(kConversionPhaseOneDoneNotice, 0);
    // A silent run with remarks goes straight on to phase two; the remarks stay readable through
    // messages() until the next run.
    if (result == kPhaseDoneWithRemarks && !silent) {
        SimpleString question("Okay to continue?\n");
        question.append(messages_);
        if (!dialogs_.askCaution(question)) {
            dialogs_.postNotice(kConversionCancelledNotice, 0);
            job.finish(false, kind);
            return Outcome::Cancelled;
        }
    }
    setArrowCursor();
    const int committed = job.finish(true, kind);
    setArrowCursor();
    // The job gets a second finish call here, so finish must accept false after a failed true.
    if (!committed) {
        job.finish(false, kind);
        dialogs_.postNotice(kConversionPackFailedNotice, 1);
        return Outcome::CommitFailed;
    }
    if (!silent)
        dialogs_.showAlert("Notice", kConversionFinishedAlert);
    return Outcome::Committed;
}

int ConversionDriver::convertFolderBatch(const SimpleString& folder, const StringList* sublayerNames)
{
    // names holds the bare entries for the question and sources the full paths, index for index.
    StringList names;
    listFolder(folder.text(), names, 1);
    StringList sources;
    for (int i = 0; i < names.count(); ++i) {
        SimpleString source(folder);
        appendPathComponent(source, names.textAt(i));
        sources.addCopy(source);
    }
    return runBatch("Convert these folders", sources, names, ConversionKind::SeparateExsFolder, sublayerNames);
}

int ConversionDriver::convertExsBatch(const SimpleString& folder)
{
    StringList files;
    listFilesRecursively(folder.text(), files, 0);
    StringList sources;
    StringList names;
    for (int i = 0; i < files.count(); ++i) {
        const char* extension = pathExtension(files.textAt(i));
        // The comparison is case-sensitive: "Piano.exs" is taken, "Piano.EXS" is passed over.
        // Files without an extension give null and are skipped too.
        if (!extension || std::strcmp(extension, "exs") != 0)
            continue;
        sources.addCString(files.textAt(i));
        SimpleString name;
        copyLastPathComponent(files.textAt(i), name);
        names.addCopy(name);
    }
    return runBatch("Convert these EXS files", sources, names, ConversionKind::ExsFile, nullptr);
}

int ConversionDriver::runBatch(const char* questionHead, const StringList& sources, const StringList& names,
                               ConversionKind kind, const StringList* sublayerNames)
{
    // The destination comes first, so the chooser appears even when there turns out to be nothing
    // to convert.
    SimpleString destinationFolder;
    SimpleString libraryPath;
    if (!chooseDestination(destinationFolder, libraryPath))
        return -1;
    SimpleString question(questionHead);
    for (int i = 0; i < names.count(); ++i)
        question.appendFormat("; %s", names.textAt(i));
    // The count is tested before asking, so an empty list never raises the question. For two
    // folders it reads "Convert these folders; Kicks; Snares".
    if (sources.count() == 0 || !dialogs_.askCaution(question))
        return -1;
    int committed = 0;
    // A source that fails is rolled back and the loop goes on. With three sources and one failure
    // the answer is 2; 0 means all were tried and none committed, unlike -1.
    for (int i = 0; i < sources.count(); ++i)
        if (runConversion(destinationFolder, libraryPath, SimpleString(sources.textAt(i)), kind, true, sublayerNames,
                          nullptr) == Outcome::Committed)
            ++committed;
    dialogs_.showAlert("Notice", kBatchFinishedAlert);
    return committed;
}
