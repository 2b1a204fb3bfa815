// brastel-author: the sound-library authoring tools on the command line, so
// that conversions run on a machine without a screen. Questions are answered
// by flags given beforehand, folders are named on the command line, and
// notices are lines on the output streams.
#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "ConsoleConversionDialogs.h"
#include "DiskQueries.h"
#include "ConversionDriver.h"
#include "ExsConverter.h"
#include "DadudOzuduv.h"
#include "ImportMenus.h"
#include "LibraryPacking.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampledInstrument.h"
#include "SampleNameRules.h"
#include "SimpleString.h"
#include "StringList.h"
#include "InstrumentMultisample.h"
#include "MultisampleZone.h"
#include "PathTexts.h"
#include "VexoProduct.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"
#include "ZoneRecord.h"
#include "Combo.h"
#include "InputMapper.h"
#include "RhLayeredSynth.h"
#include "VexoDadudOzuduv.h"

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

// Help prints this text on stdout, and usageError prints it on stderr below the complaint. The
// option loop in main does not read it, so a new option or a changed default (the library name and
// extension of convert-patch-library, for instance) must be edited both here and in main. Both
// printers pass it as data and not as a format, so a percent sign in it would come out literally.
const char kUsage[] =
    "usage: brastel-author COMMAND [options] [names...]\n"
    "\n"
    "  zone-name NAME...          what converter link names say (keys, velocities,\n"
    "                             base note, round robin, tuning, level)\n"
    "  kit-name NAME...           what kit sample file names say\n"
    "  sample-name [--layer VALUE]... NAME...\n"
    "                             what instrument sample file names say; each --layer\n"
    "                             is a value of the instrument's \"Layer\" metadata\n"
    "  exs-name --folder-name I --sublayers N [--multichannel] NAME...\n"
    "                             the EXS file names of a separate (or multichannel)\n"
    "                             folder import of the instrument folder I\n"
    "  destination --folder PATH  checks a destination folder as a conversion does:\n"
    "                             a category folder of a library below\n"
    "                             <data folder>/Soundsources/Factory\n"
    "  convert-exs FILE --dest FOLDER [--converter PATH] [--timeout SECONDS]\n"
    "              [--cancel-on-remarks]\n"
    "                             converts an EXS file through the outside converter\n"
    "                             (default: Note/parvix in the Application Support\n"
    "                             folder) into a sampled instrument and multisample of\n"
    "                             the destination (a category folder, as above); the\n"
    "                             remarks are printed and the conversion goes on\n"
    "                             unless --cancel-on-remarks\n"
    "  convert-exs FOLDER --batch --dest FOLDER [--cancel-on-remarks]\n"
    "                             converts every EXS file below FOLDER, after one\n"
    "                             question listing them (Cancel: --cancel-on-remarks)\n"
    "  convert-kit FOLDER --dest FOLDER [--cancel-on-remarks]\n"
    "                             converts a drum session folder (one subfolder per\n"
    "                             drum piece) into a kit, its multisample and the\n"
    "                             default keymap of the destination's library\n"
    "  convert-instrument-folder FOLDER --dest FOLDER [--kit-names]\n"
    "              [--cancel-on-remarks]\n"
    "                             converts an instrument folder (one subfolder per\n"
    "                             sound) into an unpitched instrument; --kit-names\n"
    "                             reads its samples by the kit name form\n"
    "  import-exs-folder FOLDER --dest FOLDER (--articulation | --sublayer TAG...\n"
    "              [--multichannel [--channel LABEL]...]) [--converter PATH]\n"
    "              [--timeout SECONDS] [--cancel-on-remarks]\n"
    "                             imports a folder of EXS files: --articulation reads\n"
    "                             layer/group/RR folders (one instrument per group);\n"
    "                             otherwise the EXS files of FOLDER name round robin\n"
    "                             and sublayer (each --sublayer a chosen tag, in\n"
    "                             order), and --multichannel splits the recordings'\n"
    "                             channels by the --channel labels (one per channel,\n"
    "                             e.g. \"Sublayer 1 L (or mono)\", \"(not used)\");\n"
    "                             with --batch every subfolder of FOLDER is a\n"
    "                             separate EXS folder, after one question\n"
    "  pack FOLDER [--compress] [--yes]\n"
    "                             checks the tags of a library folder below\n"
    "                             /Soundsources/ and packs it into FOLDER.db beside it\n"
    "                             (asks \"Proceed?\", answered by --yes)\n"
    "  convert-patch-library [--library NAME] [--extension EXT]\n"
    "                             copies the Halvora patch library NAME (default\n"
    "                             \"Lumiver Library\") to \"NAME CONVERTED\" and rewrites\n"
    "                             its patches there with the extension EXT\n"
    "                             (default prt_lmv)\n"
    "  export --library PATH (--instrument NAME | --kit NAME) --to FOLDER\n"
    "                             writes the instrument's or kit's samples and\n"
    "                             metadata.txt as a folder the conversions read\n"
    "  combo MULTI NAME           builds the combo NAME from the multi file MULTI in\n"
    "                             Stack mode: one sound source of the parts' sound\n"
    "                             sources in their velocity (or key) bars, stored in\n"
    "                             the \"Combos\" folder of the first part's library;\n"
    "                             a keyboard split's NAME may end in octave shifts\n"
    "                             per part, as \"Split [1 -1]\"\n"
    "  zone-preset INSTRUMENT PRESET\n"
    "                             applies the zone editor preset file PRESET (gain\n"
    "                             and pitch offsets and ranges of every sample) to\n"
    "                             the instrument multisample INSTRUMENT of the\n"
    "                             product's sound sources and saves it with its\n"
    "                             sampled instrument, the offsets made part of it\n"
    "\n"
    "Exit status: 0 when every name was accepted (the destination taken, the\n"
    "conversion committed), 1 when\n"
    "one was refused, 2 for a usage error.\n";

// Returns the status 2, so that a caller can report and leave in one statement, as in return
// usageError("..."). The complaint goes to stderr and stays out of the result lines on stdout.
int usageError(const char* text)
{
    std::fprintf(stderr, "brastel-author: %s\n\n%s", text, kUsage);
    return 2;
}

// Prints the warning lines the rules appended, each on its own line.
void printRemarks(const SimpleString& messages)
{
    // An empty text has to leave here: the test for the last character below would otherwise read
    // at index -1. A text such as "a\nb" gets one closing newline, while "a\n" is printed as it
    // stands.
    if (messages.isEmpty())
        return;
    std::fputs(messages.text(), stdout);
    if (messages.text()[messages.length() - 1] != '\n')
        std::fputc('\n', stdout);
}

// Reads each name on its own and goes on after a refused one, so one run reports on the whole
// list. The status starts at 0, becomes 1 at the first refusal and is not set back by later names
// that are accepted.
int zoneNames(const std::vector<std::string>& names)
{
    int status = 0;
    for (const std::string& name : names) {
        ZoneRecord record;
        SimpleString messages("");
        if (!parseZoneName(name.c_str(), record, messages)) {
            // The refusal line is appended to the remarks the rules already left in the text, so
            // the reasons come out first and the "skipping it" line last.
            messages.appendFormat("EXS zone has erroneous values: %s; skipping it.\n", name.c_str());
            printRemarks(messages);
            status = 1;
            continue;
        }
        printRemarks(messages);
        // The layer is optional in the output: with an empty layer name the label " layer " is
        // left out as well, and the line ends after the level.
        std::printf("%s: keys %d-%d velocities %d-%d base note %d round robin %d a440 %.4f level %.4f%s%s\n",
                    name.c_str(), record.minKey, record.maxKey, record.minVelocity, record.maxVelocity,
                    record.baseNote, record.roundRobin, record.a440, record.level,
                    record.layerName.isEmpty() ? "" : " layer ", record.layerName.text());
    }
    return status;
}

// Works through the list as zoneNames does, with a fresh record and message text per name so that
// nothing carries over from the name before. A refused name gives only its remarks and turns the
// final status to 1; an accepted one may print remarks too, ahead of its result line.
int kitNames(const std::vector<std::string>& names)
{
    int status = 0;
    for (const std::string& name : names) {
        KitSampleName parsed;
        SimpleString messages("");
        const bool accepted = parseKitSampleName(name.c_str(), parsed, messages);
        printRemarks(messages);
        if (!accepted) {
            status = 1;
            continue;
        }
        std::printf("%s: layer %s stack %s velocities %d-%d round robin %d\n", name.c_str(), parsed.layerName.text(),
                    parsed.stackName.text(), parsed.minVelocity, parsed.maxVelocity, parsed.roundRobin);
    }
    return status;
}

// The layer values reach the parser as a pointer to the list, which is not null even when no
// --layer was given; the list is then just empty.
int sampleNames(const std::vector<std::string>& names, const StringList& layerValues)
{
    int status = 0;
    for (const std::string& name : names) {
        PlainSampleName parsed;
        SimpleString messages("");
        const bool accepted = parsePlainSampleName(name.c_str(), &layerValues, parsed, messages);
        printRemarks(messages);
        if (!accepted) {
            status = 1;
            continue;
        }
        std::printf("%s: layer %s velocities %d-%d round robin %d\n", name.c_str(), parsed.layerName.text(),
                    parsed.minVelocity, parsed.maxVelocity, parsed.roundRobin);
    }
    return status;
}

// Unlike the other name commands this one stops at the first refusal: of three names with the
// second refused, the first is printed, the second gives its remarks and the third is not looked
// at. The import mode is one variable for the whole run, while round robin and sublayer start at 0
// again for each name.
int exsNames(const std::vector<std::string>& names, const char* folderName, int sublayers, bool multichannel)
{
    std::int32_t importMode = multichannel ? kImportMultichannel : kImportWithoutSublayer;
    for (const std::string& name : names) {
        std::int32_t roundRobin = 0;
        std::int32_t sublayer = 0;
        SimpleString messages("");
        const bool accepted =
            checkSublayerExsName(name.c_str(), folderName, sublayers, importMode, roundRobin, sublayer, messages);
        printRemarks(messages);
        if (!accepted)
            return 1;  // a refused name stops the whole import
        std::printf("%s: round robin %d sublayer %d import mode %d\n", name.c_str(), roundRobin, sublayer,
                    importMode);
    }
    return 0;
}

// Runs only the destination step of a conversion. The driver gets no database, since nothing is
// converted here, and the folder is put into the dialogs beforehand because the driver takes its
// answers from them.
int destination(const char* folder)
{
    ConsoleConversionDialogs dialogs(stdout, stderr);
    dialogs.setFolder(folder);
    ConversionDriver driver(dialogs, nullptr);
    SimpleString destinationFolder;
    SimpleString libraryPath;
    if (!driver.chooseDestination(destinationFolder, libraryPath))
        return 1;
    std::printf("destination: %s\nlibrary: %s\n", destinationFolder.text(), libraryPath.text());
    return 0;
}

// Common path of the single conversions: fill in the answers, choose the destination, run, print
// the remarks. The routine may be empty, and the driver then keeps its own for that kind. Both
// lists may be null for kinds that do not use them; the caller keeps ownership and must keep them
// alive until the call returns.
int convertSource(const char* source, const char* folder, bool cancelOnRemarks, ConversionKind kind,
                  ConversionDriver::PhaseOne routine, const StringList* sublayers = nullptr,
                  StringList* channels = nullptr)
{
    ConsoleConversionDialogs dialogs(stdout, stderr);
    dialogs.setFolder(folder);
    // The answer is fixed before the driver exists, because nobody is there to ask later. The flag
    // is inverted: --cancel-on-remarks means the question whether to continue is answered with no.
    dialogs.setContinueAnswer(!cancelOnRemarks);
    // A database of the tool's own keeps the destination library and what the
    // conversion adds to it until the tool ends.
    SampleDatabase database(0);
    // The driver holds on to the dialogs and the database, so it is declared after them and is
    // destroyed before them. Changing the order of these locals would leave it pointing at dead
    // objects during its own destruction.
    ConversionDriver driver(dialogs, &database);
    // The test must come before the move, which leaves the routine in an unspecified state.
    // Setting it has to precede runConversion, which is where the routine is used.
    if (routine)
        driver.setPhaseOne(kind, std::move(routine));
    SimpleString destinationFolder;
    SimpleString libraryPath;
    if (!driver.chooseDestination(destinationFolder, libraryPath))
        return 1;
    const ConversionDriver::Outcome outcome =
        driver.runConversion(destinationFolder, libraryPath, SimpleString(source), kind, false, sublayers, channels);
    // Remarks are printed whatever the outcome, so that a cancelled or failed conversion also
    // shows them. Only Committed gives the status 0.
    printRemarks(driver.messages());
    return outcome == ConversionDriver::Outcome::Committed ? 0 : 1;
}

// The lambda has the driver's full signature but ignores both lists, since a single EXS file is
// converted without sublayer tags or channel assignments.
int convertExs(const char* exsFile, const char* folder, bool cancelOnRemarks)
{
    return convertSource(exsFile, folder, cancelOnRemarks, ConversionKind::ExsFile,
                         [](ConversionJob& job, const StringList*, StringList*) { return job.convertExsFile(); });
}

int convertKit(const char* kitFolder, const char* folder, bool cancelOnRemarks)
{
    return convertSource(kitFolder, folder, cancelOnRemarks, ConversionKind::KitFolder,
                         [](ConversionJob& job, const StringList*, StringList*) { return job.convertKitFolder(); });
}

int convertInstrumentFolder(const char* source, const char* folder, bool cancelOnRemarks, bool kitNames)
{
    // The flag for the name form is captured by value, as the driver calls the routine later, from
    // inside runConversion, and the routine's parameters have no place for it.
    return convertSource(source, folder, cancelOnRemarks, ConversionKind::InstrumentFolder,
                         [kitNames](ConversionJob& job, const StringList*, StringList*) {
                             return job.convertInstrumentFolder(kitNames);
                         });
}

// The folder imports run the driver's own routines, as the import pane does.
int importExsFolder(const char* source, const char* folder, bool cancelOnRemarks, bool articulation,
                    const StringList& sublayers, bool multichannel, StringList& channels)
{
    // Articulation is tested first and would win over multichannel, but main refuses the two
    // together, so the order of the tests decides nothing for calls from there.
    const ConversionKind kind = articulation   ? ConversionKind::ArticulationFolder
                                : multichannel ? ConversionKind::MultichannelExsFolder
                                               : ConversionKind::SeparateExsFolder;
    StringList assignments;
    // The labels from the command line are turned into assignments before the run. Without
    // --multichannel main lets no labels through, so the input list is empty then. The assignments
    // are a local that outlives the call below, which takes only a pointer to them.
    importChannelAssignments(channels, assignments);
    return convertSource(source, folder, cancelOnRemarks, kind, nullptr, &sublayers, &assignments);
}

// The batch imports: every subfolder of source as a separate EXS folder
// (with sublayer tags), or every EXS file below it (without); the "Caution"
// question listing them is answered by --cancel-on-remarks (Cancel) or not.
int convertBatch(const char* source, const char* folder, bool cancelOnRemarks, const StringList* sublayers)
{
    // The question comes once for the whole batch, so a single continue answer set here covers it.
    // The driver and database are set up as for a single conversion, but this function does not
    // call chooseDestination itself.
    ConsoleConversionDialogs dialogs(stdout, stderr);
    dialogs.setFolder(folder);
    dialogs.setContinueAnswer(!cancelOnRemarks);
    SampleDatabase database(0);
    ConversionDriver driver(dialogs, &database);
    // The pointer alone picks the kind of batch: a list means subfolders with sublayer tags, null
    // means loose EXS files. An empty list would still select the folder batch.
    const int committed = sublayers ? driver.convertFolderBatch(SimpleString(source), sublayers)
                                    : driver.convertExsBatch(SimpleString(source));
    // A negative result is no count and prints nothing. Zero prints "0 converted" but still ends
    // with status 1, since a batch that converted nothing has not succeeded; 3 prints "3
    // converted" and ends with 0.
    if (committed >= 0)
        std::printf("%d converted\n", committed);
    return committed > 0 ? 0 : 1;
}

int packLibrary(const char* folder, bool compress, bool yes)
{
    ConsoleConversionDialogs dialogs(stdout, stderr);
    // Without --yes the "Proceed?" question is answered with no, so packing needs the flag to go
    // ahead.
    dialogs.setContinueAnswer(yes);
    SampleDatabase database(0);
    // The tag indexes come from two places: patches and multis from static functions, instruments
    // from the database above. The database stays in scope until packing has returned, so whatever
    // the index refers to in it is still there.
    PackTagIndexes indexes;
    indexes.patches = DadudOzuduv::patchIndex();
    indexes.multis = DadudOzuduv::multiIndex();
    indexes.instruments = database.getInstrumentIndex();
    return packLibraryFolder(folder, compress, dialogs, indexes) == 0 ? 0 : 1;
}

int convertPatches(const char* libraryName, const char* extension)
{
    ConsoleConversionDialogs dialogs(stdout, stderr);
    // Only a negative result counts as failure. A result of 0 gives the status 0 here, in contrast
    // to convertBatch, where 0 gives 1.
    return convertPatchLibrary(libraryName, extension, dialogs) < 0 ? 1 : 0;
}

// Just one of the instrument and kit names is set and the other is null; main sees to that. The
// null test on the instrument name chooses the branch, so an empty string in its place would be
// taken for an instrument's name.
int exportAudio(const char* libraryPath, const char* instrumentName, const char* kitName, const char* target)
{
    SampleDatabase database(0);
    const SimpleString library(libraryPath);
    // The job takes the address of the local library path, so that string has to be declared first
    // and live as long as the job. The target folder goes in as the first argument, and the
    // library being read takes the place of the destination library, which is why
    // openDestinationLibrary opens it below.
    ConversionJob job(SimpleString(target), &library, SimpleString(libraryPath), nullptr, &database);
    SampleLibrary* opened = job.openDestinationLibrary();
    if (!opened) {
        printRemarks(*job.messages);
        return 1;
    }
    std::int32_t result = kPhaseFailed;
    if (instrumentName) {
        // The instrument lies in a category folder of the library: <category>/<name>/SampledInstrument.xml.
        SampledInstrument* instrument = opened->findSampledInstrument(instrumentName);
        StringList categories;
        listFolder(libraryPath, categories, 1);
        // The library's own list is asked first, and the folders are searched only if that finds
        // nothing. The loop condition includes the instrument, so the first category that yields
        // one ends the search, and a load that returns null lets it go on to the next category.
        for (int c = 0; !instrument && c < categories.count(); ++c) {
            const std::string category = std::string(libraryPath) + "/" + categories.textAt(c);
            // For a category Keys and an instrument Piano this looks for
            // Keys/Piano/SampledInstrument.xml below the library. Checking the file first means
            // the database is asked to load only from a category that really holds that name.
            if (existsOnDisk((category + "/" + instrumentName + "/SampledInstrument.xml").c_str()))
                instrument = database.findOrLoadSampledInstrument(instrumentName, opened->name.text(),
                                                                  category.c_str(), opened);
        }
        // Finding the instrument and loading its samples are separate steps; the samples are
        // loaded here, ahead of the export that writes them out.
        if (instrument)
            database.loadSampledInstrumentSamples(instrument);
        else
            std::fprintf(stderr, "brastel-author: no instrument %s in %s\n", instrumentName, libraryPath);
        result = job.exportInstrumentAudio(instrument);
    } else {
        // References are resolved before the kit is looked up, and the kit's modules are loaded
        // one by one before the export. Keep this order when adding steps.
        database.resolveReferences(nullptr);
        BDrumKit* kit = opened->findDrumKit(kitName);
        if (kit)
            for (int m = 0; m < kit->countModules(-1); ++m)
                database.loadKitModule(kit->getModule(m));
        else
            std::fprintf(stderr, "brastel-author: no kit %s in %s\n", kitName, libraryPath);
        result = job.exportKitAudio(kit);
    }
    printRemarks(*job.messages);
    // Only kPhaseFailed turns into status 1; any other result of the export counts as success,
    // even if remarks were printed.
    return result == kPhaseFailed ? 1 : 0;
}

// The preset's offsets and ranges become part of the instrument, as the zone
// editor's render does after a preset load.
int applyZonePreset(const char* instrumentName, const char* presetPath)
{
    // The preset is read before the database is created, so a file that is not a preset ends the
    // command without loading any sounds.
    std::vector<zone_editing::ZoneOffsetRecord> records;
    if (!zone_editing::readZoneEditorPreset(presetPath, records)) {
        std::fprintf(stderr, "brastel-author: %s is no zone editor preset\n", presetPath);
        return 1;
    }
    SampleDatabase database(0);
    SimpleString sounds;
    VexoProduct::getProductDataFolder(sounds);
    appendPathComponent(sounds, "Soundsources");
    InstrumentMultisample* instrument = zone_editing::loadLibraryInstrument(database, sounds.text(), instrumentName);
    SampleLibrary* library = instrument ? database.findLibraryOfInstrument(instrumentName) : nullptr;
    // Three failures share one message: the instrument did not load, no library holds it, or it
    // has no zones. The zone count matters further down, where zone 0 is read without another
    // test, and the library is needed for the closing line.
    if (!instrument || !library || instrument->getZoneCount() == 0) {
        std::fprintf(stderr, "brastel-author: no instrument %s in %s\n", instrumentName, sounds.text());
        return 1;
    }
    // The references must be captured while the instrument is still as loaded. After applyOffsets
    // they would already include the preset's changes.
    zone_editing::captureReferences(instrument);
    // The offsets belong to the samples by count, so a preset made for another number of them is
    // refused. Both refusals return before the render, and nothing has been saved by then.
    switch (zone_editing::applyOffsets(nullptr, instrument, records)) {
    case zone_editing::kCountMismatch:
        std::fprintf(stderr, "Preset does not match the current instrument.  Cannot load.\n");
        return 1;
    case zone_editing::kNoInstrument: return 1;
    case zone_editing::kOffsetsApplied: break;
    }
    // The render wants a selected point, and there is no editor to click in, so the lower corner
    // of the first zone is used. A zone starting at key 36 and velocity 1 gives the selection 36,
    // 1, which lies inside that zone.
    ZoneEditSelection selection;
    const MultisampleZone* first = instrument->getZone(0);
    selection.note = first->minPitch;
    selection.velocity = first->minVelocity;
    if (!zone_editing::renderToSoundSource(&database, instrument, selection)) {
        std::fprintf(stderr, "Unable to render to disk.  Error 62.\n");
        return 1;
    }
    // The offsets are committed only after the render has succeeded; a failed render returns above
    // and leaves them uncommitted.
    zone_editing::commitOffsets(nullptr, instrument);
    std::printf("%s: %d samples saved in %s\n", instrumentName, zone_editing::countSamples(instrument),
                library->name.text());
    return 0;
}

// The multi opens as the plug-in opens it; once its parts have loaded their
// sound sources, the stack's split mode chooses the build.
int buildComboFromMulti(const char* multiPath, const char* comboName)
{
    // Stands in for a host: engines are constructed, then reset, given a sample rate and resumed,
    // and only then is the multi opened. The sample rate has to be supplied here because no audio
    // device or host provides one.
    VexoDadudOzuduv master;
    master.constructPartEngines(nullptr);
    master.reset();
    master.setSampleRate(44100.0f);
    master.resume();
    if (!master.openMultiFile(multiPath)) {
        std::fprintf(stderr, "brastel-author: cannot open the multi %s\n", multiPath);
        return 1;
    }
    // Opening the multi only queues the sound sources, so this waits for them. With at least 1 ms
    // of sleep per pass, 120000 passes come to 120 seconds or more. The bound keeps a load that
    // does not finish from holding the tool forever; the build then starts with what has arrived.
    for (int i = 0; i < 120000; ++i) {
        bool loading = false;
        // Parts of another class fail the cast and do not count as loading. Queued and unfinished
        // loads are both asked for, since a load that has left the queue may still be running.
        for (int p = 0; p < master.getPartCount(); ++p)
            if (auto* part = dynamic_cast<RhLayeredSynth*>(master.part(p)))
                loading = loading || part->loadsQueued() > 0 || part->loadsUnfinished() > 0;
        // This tool has no event loop, so the main thread's tasks must be run by hand. The call
        // stands after the loading test and before the break, so they run once more after the last
        // load was seen to be done.
        master.runMainThreadTasks();
        if (!loading)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SimpleString name(comboName);
    SimpleString report;
    // With no input mapper the test is false and the ordinary build is used, which covers the
    // velocity bars; only a note split takes the keyboard build.
    const bool keyboard = master.inputMapper() && master.inputMapper()->getStackSplit() == InputMapper::kSplitNote;
    const int built = keyboard ? Combo::buildKeyboardSplit(&master, &name, report) : Combo::build(&master, &name, report);
    // The report is printed for a successful build too, so it can hold remarks and not just the
    // reason for a failure.
    if (!report.isEmpty())
        std::printf("%s\n", report.text());
    if (built)
        std::printf("combo %s stored\n", comboName);
    master.cleanup();
    return built ? 0 : 1;
}

} // namespace

// Works in two stages: one loop reads all arguments into locals, then the command is matched and
// its own requirements are checked. Options and names may be mixed in any order after the command.
// Most branches of the loop also test the command, so an option given to the wrong one, such as
// --kit with pack, ends as unknown instead of being ignored.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usageError("no command given");
    const std::string command = argv[1];
    // Help counts only in the place of the command. "pack --help" goes through the option loop and
    // ends as an unknown option with status 2.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<std::string> names;
    StringList layerValues;
    std::string folderName;
    std::string folder;
    // -1 means that --sublayers was not given, which 0 could not express, as 0 is a permitted
    // value.
    int sublayers = -1;
    bool multichannel = false;
    bool cancelOnRemarks = false;
    bool kitNameForm = false;
    std::string exportLibrary, exportInstrument, exportKit, exportTarget;
    bool articulation = false, compress = false, yes = false, batch = false;
    StringList sublayerTags, channelLabels;
    std::string patchLibrary = "Lumiver Library", patchExtension = "prt_lmv";
    const bool importing = command == "import-exs-folder";
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last does not match its branch. It falls through
        // to the check for unknown options, so a trailing --dest is reported as "unknown option
        // --dest".
        const bool hasValue = i + 1 < argc;
        if (a == "--layer" && hasValue && command == "sample-name") {
            layerValues.addCString(argv[++i]);
        } else if (a == "--folder-name" && hasValue && command == "exs-name") {
            folderName = argv[++i];
        } else if (a == "--sublayers" && hasValue && command == "exs-name") {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            // The end pointer must have reached the end of the text, so "12x" is refused although
            // strtol reads 12 from it. "100" and "-1" fail the range test, and so does a number
            // too big for long, which strtol clamps. What passes fits an int, which makes the cast
            // below lossless.
            if (!end || *end || value < 0 || value > 99)
                return usageError("--sublayers needs a number from 0 to 99");
            sublayers = static_cast<int>(value);
        } else if (a == "--multichannel" && (command == "exs-name" || importing)) {
            multichannel = true;
        } else if (a == "--folder" && hasValue && command == "destination") {
            folder = argv[++i];
        } else if (a == "--dest" && hasValue && (command == "convert-exs" || command == "convert-kit" ||
                                                        command == "convert-instrument-folder" || importing)) {
            folder = argv[++i];
        } else if (a == "--converter" && hasValue && (command == "convert-exs" || importing)) {
            // The converter's path and timeout are handed on as soon as they are met, not kept in
            // locals like the other options, so they are in force before any conversion starts. If
            // the option is repeated, the last value holds.
            setExsConverterPath(argv[++i]);
        } else if (a == "--timeout" && hasValue && (command == "convert-exs" || importing)) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++i], &end);
            // Written as a negated comparison so that "nan" is refused too: every comparison with
            // it is false, and a test for seconds <= 0 would let it pass.
            if (!end || *end || !(seconds > 0.0))
                return usageError("--timeout needs a number of seconds above 0");
            setExsConverterTimeout(seconds);
        } else if (a == "--cancel-on-remarks" && (command == "convert-exs" || command == "convert-kit" ||
                                                        command == "convert-instrument-folder" || importing)) {
            cancelOnRemarks = true;
        } else if (a == "--kit-names" && command == "convert-instrument-folder") {
            kitNameForm = true;
        } else if (a == "--batch" && (importing || command == "convert-exs")) {
            batch = true;
        } else if (a == "--articulation" && importing) {
            articulation = true;
        } else if (a == "--sublayer" && hasValue && importing) {
            // Each --sublayer adds one tag, and their order on the command line is kept, because
            // it is the order of the sublayers.
            sublayerTags.addCString(argv[++i]);
        } else if (a == "--channel" && hasValue && importing) {
            channelLabels.addCString(argv[++i]);
        } else if (a == "--compress" && command == "pack") {
            compress = true;
        } else if (a == "--yes" && command == "pack") {
            yes = true;
        } else if (a == "--library" && hasValue && command == "convert-patch-library") {
            patchLibrary = argv[++i];
        } else if (a == "--extension" && hasValue && command == "convert-patch-library") {
            patchExtension = argv[++i];
        } else if (a == "--library" && hasValue && command == "export") {
            exportLibrary = argv[++i];
        } else if (a == "--instrument" && hasValue && command == "export") {
            exportInstrument = argv[++i];
        } else if (a == "--kit" && hasValue && command == "export") {
            exportKit = argv[++i];
        } else if (a == "--to" && hasValue && command == "export") {
            exportTarget = argv[++i];
        } else if (a == "--") {
            // After "--" everything is a name, even "-x" or "--dest". The inner loop uses up the
            // same index, so the outer loop ends with it.
            for (++i; i < argc; ++i)
                names.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-' && a.find_first_not_of("-0123456789") != std::string::npos) {
            // Reached by text that starts with a dash and holds something other than dashes and
            // digits. "-x" is refused here, while "-12" and a lone "-" go on to the names.
            return usageError(("unknown option " + a).c_str());
        } else {
            names.push_back(a);
        }
    }
    if (command == "zone-name" || command == "kit-name" || command == "sample-name") {
        if (names.empty())
            return usageError("no names given");
        if (command == "zone-name")
            return zoneNames(names);
        if (command == "kit-name")
            return kitNames(names);
        return sampleNames(names, layerValues);
    }
    if (command == "exs-name") {
        // --sublayers may be left out only with --multichannel; the call below then passes 0 in
        // place of the -1 marker.
        if (names.empty() || folderName.empty() || (sublayers < 0 && !multichannel))
            return usageError("exs-name needs --folder-name, --sublayers (or --multichannel) and names");
        return exsNames(names, folderName.c_str(), sublayers < 0 ? 0 : sublayers, multichannel);
    }
    if (command == "destination") {
        if (folder.empty() || !names.empty())
            return usageError("destination needs --folder PATH");
        return destination(folder.c_str());
    }
    if (command == "convert-exs") {
        if (folder.empty() || names.size() != 1)
            return usageError("convert-exs needs one EXS file and --dest FOLDER");
        // The null list selects the batch of EXS files. The one name is then a folder and not a
        // file, which is why both forms share the check for a single name.
        if (batch)
            return convertBatch(names[0].c_str(), folder.c_str(), cancelOnRemarks, nullptr);
        return convertExs(names[0].c_str(), folder.c_str(), cancelOnRemarks);
    }
    if (command == "convert-kit") {
        if (folder.empty() || names.size() != 1)
            return usageError("convert-kit needs one session folder and --dest FOLDER");
        return convertKit(names[0].c_str(), folder.c_str(), cancelOnRemarks);
    }
    if (command == "convert-instrument-folder") {
        if (folder.empty() || names.size() != 1)
            return usageError("convert-instrument-folder needs one instrument folder and --dest FOLDER");
        return convertInstrumentFolder(names[0].c_str(), folder.c_str(), cancelOnRemarks, kitNameForm);
    }
    if (importing) {
        // The equality refuses two cases at once: --articulation together with tags (true == true)
        // and neither of them (false == false). Channel labels need --multichannel, which in turn
        // excludes --articulation. A batch takes the plain sublayer form only.
        if (folder.empty() || names.size() != 1 || articulation == (sublayerTags.count() > 0) ||
            (articulation && multichannel) || (!multichannel && channelLabels.count() > 0) ||
            (batch && (articulation || multichannel)))
            return usageError("import-exs-folder needs one folder, --dest FOLDER and --articulation or --sublayer "
                              "tags (--channel only with --multichannel)");
        if (batch)
            return convertBatch(names[0].c_str(), folder.c_str(), cancelOnRemarks, &sublayerTags);
        return importExsFolder(names[0].c_str(), folder.c_str(), cancelOnRemarks, articulation, sublayerTags,
                               multichannel, channelLabels);
    }
    if (command == "pack") {
        if (names.size() != 1)
            return usageError("pack needs one folder");
        return packLibrary(names[0].c_str(), compress, yes);
    }
    if (command == "convert-patch-library") {
        if (!names.empty() || patchLibrary.empty() || patchExtension.empty())
            return usageError("convert-patch-library takes --library NAME and --extension EXT only");
        return convertPatches(patchLibrary.c_str(), patchExtension.c_str());
    }
    if (command == "export") {
        // Comparing the two empty() results demands exactly one of --instrument and --kit: both
        // given makes false == false, none given makes true == true, and both are refused.
        if (exportLibrary.empty() || exportTarget.empty() || exportInstrument.empty() == exportKit.empty() ||
            !names.empty())
            return usageError("export needs --library, one of --instrument and --kit, and --to");
        // Empty strings become null pointers here, because exportAudio tells the two cases apart
        // by null and not by length.
        return exportAudio(exportLibrary.c_str(), exportInstrument.empty() ? nullptr : exportInstrument.c_str(),
                           exportKit.empty() ? nullptr : exportKit.c_str(), exportTarget.c_str());
    }
    if (command == "combo") {
        if (names.size() != 2)
            return usageError("combo needs MULTI and NAME");
        return buildComboFromMulti(names[0].c_str(), names[1].c_str());
    }
    if (command == "zone-preset") {
        if (names.size() != 2)
            return usageError("zone-preset needs INSTRUMENT and PRESET");
        return applyZonePreset(names[0].c_str(), names[1].c_str());
    }
    // The command is matched only after the options have been read, so a misspelt command followed
    // by an option is reported for the option first.
    return usageError(("unknown command " + command).c_str());
}
