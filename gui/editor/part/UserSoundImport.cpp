// The import of the musician's audio files into the "User" sound library, and
// the part editor's side of it: the chooser, the job's queuing and what the
// layer does with the first imported sound.
#include "UserSoundImport.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "ArchivePacking.h"
#include "BrowserPane.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "MultisampleZone.h"
#include "NoteNames.h"
#include "PartEditor.h"
#include "PartEditorDrops.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "ProgressDisplays.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "VexoProduct.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kUserLibraryName = "User";
constexpr const char* kNoSpaceLine = "Not enough disk space to import sounds:  make room then try again. ";
constexpr int kSummaryNames = 20;
// Suffixes run from _1 to _8 before an import gives up on a name.
constexpr int kNameVariants = 8;
// The layer's oscillator type, part-relative; a layer's block is 422 further on.
constexpr std::int32_t kTypeOffset = 7;
constexpr std::int32_t kLayerStride = 422;
constexpr int kSoundSourceStep = 10000;

// Two parts importing at once must never choose one name: the name choice, the
// folder creation and the registration run under this lock.
std::mutex& userImportNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The start folder of the chooser, kept for the whole process.
std::mutex& importStartFolderMutex()
{
    static std::mutex mutex;
    return mutex;
}
SimpleString& importStartFolder()
{
    static SimpleString folder;
    return folder;
}

// parent + "/" + the existing child whose name matches ignoring letter case,
// else parent + "/" + name.
void childIgnoringCase(const SimpleString& parent, const char* name, SimpleString& out)
{
    StringList entries;
    listFolder(parent.text(), entries, 1);
    const int found = entries.indexOf(name, 1);
    out.assign(&parent);
    appendPathComponent(out, found >= 0 ? entries.textAt(found) : name);
}

// A path ending in a slash would give an empty name here, which is why run() trims its paths
// first.
std::string lastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot alone: "kick.01.wav" becomes "kick.01". A name whose only dot comes first,
// such as ".wav", stays whole.
std::string withoutExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "/a/b//" becomes "/a/b", while the root "/" is kept as it is.
std::string trimmedPath(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The format must hold a single %s, since value is the one argument passed for it.
void appendLine(SimpleString& report, const char* format, const char* value)
{
    SimpleString line(SimpleString::reserve256);
    line.appendFormat(format, value);
    report.append(line.text());
}

// The objects of one imported sound: an instrument with one bundle, stack,
// velocity layer and waveform, and a multisample with its only zone.
SampledInstrument* makeUserInstrument(const std::string& name, const SimpleString& soundFolder, int rootKey,
                                      const std::string& fileName, SampleLibrary* library)
{
    auto* instrument = new SampledInstrument(name.c_str());
    instrument->modified = 1;
    instrument->pitchedFlag = 1;
    instrument->folder.assign(&soundFolder);
    auto* bundle = new HitBundle("Pitch 0-127");
    bundle->modified = 1;
    // Keeps the last three decimal digits of the key: 60 stays 60, and 1060 would also give 60.
    bundle->bundleKind = rootKey % 1000;
    auto* stack = new LayerHitStack("Layer");
    stack->modified = 1;
    auto* velocity = new HitVelocity();
    velocity->minimum = 0;
    velocity->maximum = 127;
    auto* waveform = new SampleWaveform();
    waveform->a440 = 1.0f;
    waveform->level = 1.0f;
    waveform->library = library;
    waveform->ownerGroup = instrument;
    waveform->baseNote = rootKey;
    waveform->roundRobinSequenceNum = 0;
    // Relative to the instrument's own folder, where the copy lies (a leading
    // separator would make the path absolute here).
    waveform->audioFilePath.assign(fileName.c_str());
    // The chain is closed from the inside out: waveform into velocity layer, that into the stack,
    // the stack into the bundle and the bundle into the instrument.
    velocity->addWaveform(waveform);
    stack->addHitVelocity(velocity);
    bundle->addLayerHitStack(stack);
    instrument->bundles.addObject(bundle, 1);
    return instrument;
}

// The zone spans all keys and velocities 1 to 127, and refers to the instrument both by name and
// by pointer. The instrument must therefore exist first and must not be deleted while the zone
// still points to it.
InstrumentMultisample* makeUserMultisample(const std::string& name, const SimpleString& soundFolder, int rootKey,
                                           std::uint64_t dataBytes, SampledInstrument* instrument)
{
    auto* multisample = new InstrumentMultisample(name.c_str());
    multisample->folder.assign(&soundFolder);
    AttributeList attributes;
    char size[32];
    std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(dataBytes));
    attributes.setAttribute("Size", size, false);
    attributes.toString(multisample->attributeText, true);
    multisample->modified = 1;
    auto* zone = new MultisampleZone();
    zone->modified = 1;
    zone->minPitch = 0;
    zone->maxPitch = 127;
    zone->minVelocity = 1;
    zone->maxVelocity = 127;
    zone->hitKind = rootKey;
    zone->fixedVelocity = -1;
    zone->setName(name.c_str());
    zone->names.underKitSession = 0;
    zone->names.libraryName.assign(".");
    zone->names.sampledInstrumentName.assign(name.c_str());
    zone->names.group = instrument;
    multisample->addZone(zone, 0);
    return multisample;
}

} // namespace

// ---------------------------------------------------------------------------
// The import body

void UserSoundImport::userFolder(SimpleString& out)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    SimpleString sounds;
    childIgnoringCase(data, "Soundsources", sounds);
    childIgnoringCase(sounds, kUserLibraryName, out);
}

// A note found in the sound's name wins over the key stored in the file; fileKey is the answer
// when the name holds none. A null name counts as empty.
int UserSoundImport::rootKeyOfName(const char* soundName, int fileKey)
{
    int note = -1;
    return noteFromFileName(SimpleString(soundName ? soundName : ""), &note) ? note : fileKey;
}

// The head gives the full count, but at most 20 names follow. With 3 names the last one ends in a
// full stop; with 25, all 20 shown end in commas and " ..." closes the list.
void UserSoundImport::appendSummary(const std::vector<std::string>& names, SimpleString& report)
{
    char head[96];
    std::snprintf(head, sizeof head, "%d file(s) successfully imported:  ", int(names.size()));
    report.append(head);
    const int shown = std::min(int(names.size()), kSummaryNames);
    for (int i = 0; i < shown; ++i)
        appendLine(report, i + 1 == int(names.size()) ? " %s. " : " %s,", names[size_t(i)].c_str());
    if (int(names.size()) > kSummaryNames)
        report.append(" ...");
}

// Creates the folder levels from the top down, since each lies inside the one before. run() goes
// on whatever the answer is: when the library is absent, importFile reports it for each file that
// gets as far as the lookup.
bool UserSoundImport::ensureLibrary(const SimpleString& folder)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    makeFolder(data.text());
    SimpleString sounds;
    childIgnoringCase(data, "Soundsources", sounds);
    makeFolder(sounds.text());
    makeFolder(folder.text());
    if (!isFolder(folder.text())) {
        // Each file then says that it could not be added (the library is missing).
        logMessage("User sound import: cannot create %s", folder.text());
        return false;
    }
    if (!database_)
        return false;
    // The name lock is taken before the database's load lock, and importFile uses the same order.
    // Reversing it in one place could leave two imports waiting for each other.
    std::lock_guard<std::mutex> names(userImportNameMutex());
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    database_->addLibraryFolder(folder.text());
    // Success is judged by finding the library afterwards, not by what addLibraryFolder did.
    return database_->findLibrary(kUserLibraryName) != nullptr;
}

// Whole-number percentages: with 3 files the steps are 33, 66 and 100. The cap at 100 covers
// folders that turn out to hold more files than were counted. total_ must be at least 1, which
// run() sees to.
void UserSoundImport::stepProgress()
{
    ++done_;
    if (progress)
        progress(std::min(100, done_ * 100 / total_));
}

// Runs the whole import: prepare the library, check the space, count the files, then bring them in
// one by one. Failures of single files go into the report as text and do not stop the rest; names_
// collects the sounds that succeeded.
void UserSoundImport::run(const std::vector<std::string>& paths, SimpleString& report)
{
    names_.clear();
    done_ = 0;
    if (progress)
        progress(0);
    SimpleString user;
    userFolder(user);
    ensureLibrary(user);

    StringList chosen;
    for (const std::string& p : paths)
        chosen.addCString(p.c_str());
    // The whole selection is checked before the first file is copied. On refusal names_ stays
    // empty, so importUserSounds leaves the layer alone, and the progress value -1 hides the
    // display.
    if (!hasEnoughDiskSpaceFor(user.text(), chosen)) {
        report.append(kNoSpaceLine);
        if (progress)
            progress(-1);
        return;
    }

    // Progress advances per file, so a chosen folder counts with the files listed at every depth
    // below it, not as one item.
    int total = 0;
    for (const std::string& p : paths) {
        if (isFolder(p.c_str())) {
            StringList files;
            listFilesRecursively(p.c_str(), files, 0, 0);
            total += files.count();
        } else {
            ++total;
        }
    }
    // Choosing only empty folders counts 0 files; the minimum of 1 keeps the percentage from
    // dividing by zero.
    total_ = std::max(1, total);

    char day[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    // Files chosen singly are grouped in a folder named after the local day, which importFile
    // creates when it is needed. Chosen folders go directly under the user folder with their own
    // names.
    SimpleString dated(user);
    appendPathComponent(dated, day);

    for (const std::string& given : paths) {
        const std::string path = trimmedPath(given);
        if (isFolder(path.c_str())) {
            importFolder(path, user.text(), report);
        } else {
            importFile(path, dated.text(), report);
            stepProgress();
        }
    }
    // The bar is filled first and then hidden by the negative value.
    if (progress) {
        progress(100);
        progress(-1);
    }
    if (!names_.empty())
        appendSummary(names_, report);
}

// Repeats the source's folder tree below parent: a chosen "Drums" with a subfolder "Kicks" ends up
// as Drums/Kicks in the user library. The results of importFile are not needed here, because it
// records successes in names_ and failures in the report itself.
void UserSoundImport::importFolder(const std::string& folder, const std::string& parent, SimpleString& report)
{
    if (folder.find('/') == std::string::npos)
        return;
    const std::string destination = parent + "/" + lastComponent(folder);
    makeFolder(destination.c_str());
    StringList entries;
    listFolder(folder.c_str(), entries, 0);
    for (int i = 0; i < entries.count(); ++i) {
        const std::string entry = folder + "/" + entries.textAt(i);
        if (isFolder(entry.c_str())) {
            importFolder(entry, destination, report);
        } else {
            // Each file counts by its own success: an earlier failure in the
            // folder does not hide the sounds that were imported after it.
            importFile(entry, destination, report);
            stepProgress();
        }
    }
}

// Takes one audio file through four stages: check the type and open it, choose a free name and
// register the sound, copy the audio, and pack it if asked. It answers true once the copy is made;
// a packing failure adds a line to the report but the sound still counts as imported.
bool UserSoundImport::importFile(const std::string& source, const std::string& parent, SimpleString& report)
{
    const char* path = source.c_str();
    const std::string base = withoutExtension(lastComponent(source));
    const int kind = sampleFileType(path);
    if (kind != kSampleFileKindAiff && kind != kSampleFileKindWav) {
        appendLine(report, "File %s is not a WAV or AIF file, skipping it. ", path);
        return false;
    }
    int error = 0;
    std::unique_ptr<SampleFile> file(openSampleFile(path, &error));
    if (!file) {
        appendLine(report,
                   "Cannot import sound %s: format may not be supported - convert file to a basic WAV-PCM format "
                   "then try again.  ",
                   path);
        return false;
    }
    const int rootKey = rootKeyOfName(base.c_str(), file->baseNote);
    // Size of the audio data alone: 44100 frames of 2 channels at 3 bytes give 264600. The factors
    // are widened before multiplying so that long files do not overflow 32 bits, and negative
    // values count as 0.
    const std::uint64_t dataBytes = std::uint64_t(std::max(0, file->frameCount)) *
                                    std::uint64_t(std::max<int>(0, file->channelCount)) *
                                    std::uint64_t(std::max<int>(0, file->bytesPerSample));
    const std::string fileName = lastComponent(source);

    std::string name;
    SimpleString soundFolder;
    {
        // Both locks are held from the name choice until the library is saved, so that no other
        // import can take the name in between. The slow copying and packing come after this block,
        // with the locks released.
        std::lock_guard<std::mutex> names(userImportNameMutex());
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        SampleLibrary* library = database_ ? database_->findLibrary(kUserLibraryName) : nullptr;
        if (!library) {
            appendLine(report, "Unable to add sound %s: perhaps permission issues with /Soundsources/User/ folder.  ",
                       base.c_str());
            return false;
        }
        // The parent folder, for instance the one named after the day, must exist before the
        // sound's own folder can be made in it.
        makeFolder(parent.c_str());
        Index* index = database_->getInstrumentIndex();
        // A name is free when neither the index nor the loaded library knows it and nothing on
        // disk uses it, be it a folder or a packed archive. The archive is looked for where
        // packing would put this sound's audio.
        auto taken = [&](const std::string& candidate) {
            SimpleString entryPath;
            const std::string folder = parent + "/" + candidate;
            return (index && index->findEntryInLibrary(SimpleString(kUserLibraryName), SimpleString(candidate.c_str()),
                                                       entryPath)) ||
                   library->findSampledInstrument(candidate.c_str()) ||
                   library->findInstrumentMultisample(candidate.c_str()) || pathExists(folder.c_str()) ||
                   hasPackedArchive((folder + "/" + candidate).c_str());
        };
        int variant = 0;
        name = base;
        // If "Kick" is taken, "Kick_1" is tried, then "Kick_2" and so on to "Kick_8".
        while (taken(name) && variant < kNameVariants)
            name = base + "_" + std::to_string(++variant);
        // The loop also ends when the suffixes run out, so the last candidate has to be tested
        // once more.
        if (taken(name)) {
            appendLine(report, "Unable to add sound %s: perhaps permission issues with /Soundsources/User/ folder.  ",
                       base.c_str());
            return false;
        }
        if (variant > 0)
            appendLine(report, "Sound name already used, changing to %s.   ", name.c_str());
        soundFolder.assign((parent + "/" + name).c_str());
        makeFolder(soundFolder.text());
        // The folder's presence decides, not the outcome of makeFolder.
        if (!pathExists(soundFolder.text())) {
            appendLine(report, "Unable to add sound %s: perhaps permission issues with /Soundsources/User/ folder.  ",
                       name.c_str());
            return false;
        }
        SampledInstrument* instrument = makeUserInstrument(name, soundFolder, rootKey, fileName, library);
        // A refused instrument still belongs to this function and is deleted here. It has to be
        // accepted before the multisample is built, because the zone keeps a pointer to it.
        if (!library->addSampledInstrument(instrument)) {
            delete instrument;
            appendLine(report,
                       "Unable to import sound %s: try changing the name of the AIF or WAV file, and repeat the "
                       "import process.  ",
                       name.c_str());
            return false;
        }
        InstrumentMultisample* multisample = makeUserMultisample(name, soundFolder, rootKey, dataBytes, instrument);
        if (!library->addInstrumentMultisample(multisample, 1))
            delete multisample;
        library->save(nullptr, 1);
    }

    // The audio lies one level deeper than the sound's folder, in a folder of the same name, and
    // keeps its original file name: a Kick.wav imported as "Kick_1" lands in
    // Kick_1/Kick_1/Kick.wav. That inner folder is what gets packed.
    const std::string samples = std::string(soundFolder.text()) + "/" + name;
    makeFolder(samples.c_str());
    if (!copyFile(path, (samples + "/" + fileName).c_str(), 1)) {
        appendLine(report, "Unable to add sound %s: perhaps permission issues with /Soundsources/User/ folder.  ",
                   name.c_str());
        return false;
    }
    if (pack_) {
        SimpleString messages;
        const int failed = packFolder(samples.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0,
                                      &messages, 0);
        std::unique_ptr<SimpleString> archive(findPackedArchive(samples.c_str()));
        // The loose files are deleted only when packing reported no failure and the archive is
        // really on disk. Otherwise they stay, so the audio is not lost.
        if (failed == 0 && archive && existsOnDisk(archive->text())) {
            deleteFolder(samples.c_str(), 0);
        } else {
            SimpleString line(SimpleString::reserve256);
            line.appendFormat("  %s.   Unable to complete import of sound %s: sound may still be usable - contact "
                              "customer support.  ",
                              messages.text(), name.c_str());
            report.append(line.text());
        }
    }
    // Records the name finally chosen, suffix included, since the layer later looks the sound up
    // by it.
    names_.push_back(name);
    return true;
}

// ---------------------------------------------------------------------------
// The part editor's side

void importUserSounds(PartEditor& editor, const std::vector<std::string>& paths, int layer, int pack,
                      SimpleString& report)
{
    SampleDatabase* database = editor.setup().database;
    if (!database)
        database = SampleDatabaseWithSpigots::getInstance();
    // The progress callback refers to the editor, so the editor must outlive this run.
    UserSoundImport import(database, pack);
    import.progress = [&editor, layer](int percent) { editor.postImportProgress(layer, percent); };
    import.run(paths, report);
    // With nothing imported, the index need not be rebuilt and the layer keeps its present sound.
    if (import.names().empty())
        return;
    {
        // The index is rebuilt under the load lock and before the sound is posted, so that the
        // layer's browser can find the new entries when it refreshes.
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        LibraryIndex* index = nullptr;
        Index* instruments = database->getInstrumentIndex();
        if (instruments && instruments->findLibrary(SimpleString(kUserLibraryName), nullptr, &index) && index)
            instruments->rebuildLibraryIndex(index);
    }
    // However many files came in, the layer takes the first that succeeded, in the order of
    // import.
    editor.postImportedSound(layer, import.names().front().c_str());
}

// The view is touched only inside the posted work, and the browser is looked up when that work
// runs. A negative percent hides the display; 0 to 100 shows it with that value.
void PartEditor::postImportProgress(int layer, int percent)
{
    drops_->postWork([this, layer, percent] {
        auto* browser = dynamic_cast<ColumnBrowserPane*>(layerBrowser(layer));
        ProgressDisplay* display = browser ? browser->progressDisplay() : nullptr;
        if (!display)
            return;
        display->setVisible(percent >= 0);
        if (percent >= 0)
            display->setPercent(percent);
    });
}

void PartEditor::postImportedSound(int layer, const char* soundName)
{
    // The text is copied because the caller's pointer leads into the import object, which can be
    // gone before the posted work runs.
    const std::string name(soundName ? soundName : "");
    drops_->postWork([this, layer, name] { takeImportedSound(layer, name.c_str()); });
}

// Puts the imported sound on the layer in a fixed order: drop the browser's old catalog, switch
// the layer to its sound-source type, load the sound, then show it in the browser.
void PartEditor::takeImportedSound(int layer, const char* soundName)
{
    // Keeps the lowest bit, so the layer is 0 or 1 whatever was passed.
    layer &= 1;
    if (auto* browser = dynamic_cast<BrowserPane*>(layerBrowser(layer)))
        browser->invalidateCatalog();
    // For layer 0 this is P_ + 7, for layer 1 P_ + 429.
    const std::int32_t type = P_ + kTypeOffset + kLayerStride * layer;
    // The change goes to the owner as if a control had been moved, and is skipped when the layer
    // already has this type.
    if (engine_ && parameterValueToIndex(engine_->getParameter(type)) != kSoundSourceStep) {
        HiddenControl change(type, indexToParameterValue(kSoundSourceStep));
        if (GOControlListener* owner = getOwner())
            owner->valueChanged(nullptr, &change);
    }
    // The sound is named by library and name alone; an engine that is not a layered synth skips
    // this step.
    if (auto* layered = dynamic_cast<RhLayeredSynth*>(engine_)) {
        LibraryItemRef ref;
        ref.setName(soundName);
        ref.library.assign(kUserLibraryName);
        layered->setLayerSoundSource(layer, &ref, &layered->layerThinning(layer, 0), 0, 1);
    }
    if (auto* browser = dynamic_cast<BrowserPane*>(layerBrowser(layer)))
        browser->showLibrary(kUserLibraryName, soundName);
}

// Asks for files or a folder and queues their import; the files themselves are not read here.
void PartEditor::importAudioFiles(int pack, int layer)
{
    SimpleString start;
    {
        // The start folder is copied out under the lock, so that the lock is not held while the
        // chooser is open.
        std::lock_guard<std::mutex> lock(importStartFolderMutex());
        readPreferenceString("RhEngine", "AudIm", importStartFolder(), nullptr);
        start.assign(&importStartFolder());
    }
    StringList extensions;
    for (const char* e : {"wav", "aif", "aiff", "aifc"})
        extensions.addCString(e);
    StringList chosen;
    SimpleString first;
    FileChooser chooser(getFrame());
    // Cancelling leaves the remembered start folder as it was.
    if (!chooser.run(first, nullptr, 1, &start, "Select a WAV or AIF audio file, or folder", &extensions, &chosen))
        return;
    {
        std::lock_guard<std::mutex> lock(importStartFolderMutex());
        // The choice is kept in memory and in the preferences, so that the next chooser starts
        // from it.
        importStartFolder().assign(&first);
        writePreferenceString("RhEngine", "AudIm", first.text(), true);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < chosen.count(); ++i)
        paths.emplace_back(chosen.textAt(i));
    // When the chooser fills in the first path but no list, that path alone is imported.
    if (paths.empty() && !first.isEmpty())
        paths.emplace_back(first.text());
    queueImport(std::move(paths), layer & 1, pack);
}
