// The plain folder layouts: a drum session folder (one subfolder per recorded
// drum, samples named by the kit name form) becomes a session of pieces with
// their bundles, microphone stacks, velocity layers and round robins, from
// which the library builds the playable kit, its multisample and the default
// keymap; an instrument folder (one subfolder per sound) becomes an unpitched
// instrument. The exports write the same layout back from an instrument or kit.
#include "ConversionJob.h"

#include "ADrumKitModule.h"
#include "AttributeList.h"
#include "BDrumKit.h"
#include "DrumKitKeymap.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSlots.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "PathTexts.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "SampleNameRules.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "WellKnownFolders.h"
#include "VelocityLayerCheck.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Uses stat, which follows symbolic links, so a link to a folder counts as a folder. A null path,
// a missing entry and a plain file all give false.
bool kitFolderExists(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The comparison is case-sensitive and ignores what follows the beginning: "Kick_1" begins with
// "Kick_", "kick_1" does not. Neither argument may be null.
bool kitNameBegins(const char* name, const char* beginning)
{
    return std::strncmp(name, beginning, std::strlen(beginning)) == 0;
}

// One beginning of a stack name and the pair of kinds it stands for. A pieceKind of -1 marks the
// rows that have no finer division, so two toms differ in pieceKind while kick and hat rows are
// told apart by moduleKind alone.
struct KitPieceKindRow {
    const char* beginning;
    int moduleKind;
    int pieceKind;
};

// Tested in this order: the first beginning that matches wins.
const KitPieceKindRow kKitPieceKinds[] = {
    {"Kick_", 2, -1}, {"Hat_", 5, -1},    {"Tom1_", 3, 0},   {"Tom2_", 3, 1},  {"Tom3_", 3, 2},
    {"Tom4_", 3, 3},  {"China_", 4, 2},   {"Ride_", 4, 1},   {"Splash", 4, 3}, {"Splsh", 4, 3},
    {"Crash_", 4, 0}, {"Stick", 0, -1},   {"Snr_", 1, -1},   {"Snare_", 1, -1},
};

// The position in this list is part of the slot number: kitSlotForStack returns 41 plus the index.
// Inserting or reordering names would shift the slots of the ones after them, and the loop there
// has the length 11 written out.
const char* const kKitHatStacks[] = {"Hat_00", "Hat_05", "Hat_15", "Hat_35",  "Hat_50",   "Hat_70",
                                     "Hat_85", "Hat_90", "Hat_99", "Hat_Pdl", "Hat_Psoup"};

// A run of notes mapped to a run of slots. Both notes are inclusive and the slot rises with the
// note: for {45, 57, 41}, note 45 plays slot 41, note 46 slot 42 and note 57 slot 53.
struct KitDefaultKeymapRow {
    int firstNote;
    int lastNote;
    int firstSlot;
};

const KitDefaultKeymapRow kKitDefaultKeymap[] = {
    {36, 36, 0},  {37, 37, 1},  {38, 38, 7},  {39, 39, 8},  {40, 44, 2},  {45, 57, 41},
    {58, 61, 25}, {62, 65, 28}, {66, 69, 31}, {70, 73, 34}, {74, 77, 9},  {78, 81, 12},
    {82, 85, 15}, {86, 89, 18},
};

} // namespace

// This name is also how addDefaultKeymap recognizes a library that already has the keymap. With
// another name here, a library holding the keymap under the present one would be given a second.
const char* const kDefaultKeymapName = "Default Keymap";

// Looks only at the beginning of the name, so "Ride_Bell" gives module kind 4 and piece kind 1
// whatever follows "Ride_". When nothing matches, both outputs keep the values the caller put in.
// A name accepted here can still have no slot in kitSlotForStack, which is stricter.
bool kitPieceKinds(const char* stackName, int& moduleKind, int& pieceKind)
{
    for (const KitPieceKindRow& row : kKitPieceKinds) {
        if (kitNameBegins(stackName, row.beginning)) {
            moduleKind = row.moduleKind;
            pieceKind = row.pieceKind;
            return true;
        }
    }
    return false;
}

// Turns a stack name into the slot number that convertKitFolder stores as the bundle kind, or -1
// for an unknown name. Comparisons are case-sensitive. Some groups need the whole name and others
// only its beginning, so "Stick_2" is slot 0 while "Snare_C" has no slot.
int kitSlotForStack(const char* stackName)
{
    // The slots are kept as text so that name and number fit one array of strings; atoi turns them
    // back into numbers.
    static const char* const exact[][2] = {{"Kick_1", "7"},    {"Kick_2", "8"},   {"Snare_A", "2"},
                                           {"Snare_B", "3"},   {"Snr_Buzz", "4"}, {"Snr_Flam", "5"}};
    for (const auto& row : exact)
        if (std::strcmp(stackName, row[0]) == 0)
            return std::atoi(row[1]);
    if (kitNameBegins(stackName, "Stick"))
        return 0;
    // "Hat_00" gives 41 and the last name, "Hat_Psoup", gives 51.
    for (int i = 0; i < 11; ++i)
        if (std::strcmp(stackName, kKitHatStacks[i]) == 0)
            return 41 + i;
    // Crashes, chinas and splashes share slot 25 whatever their ending. The ride must match in
    // full, because its bell sound has a slot of its own.
    if (kitNameBegins(stackName, "Crash_") || kitNameBegins(stackName, "China_") ||
        kitNameBegins(stackName, "Splash_") || kitNameBegins(stackName, "Splsh_") ||
        std::strcmp(stackName, "Ride_Norm") == 0)
        return 25;
    if (std::strcmp(stackName, "Ride_Bell") == 0)
        return 26;
    // Each tom has a block of four numbers starting at 9, and the articulation picks the place
    // within it. "Tom2_Flam" is tom index 1 and articulation index 1, so 9 + 1 * 4 + 1 = 14.
    static const char* const articulations[] = {"Norm", "Flam", "Rimshot"};
    for (int a = 0; a < 3; ++a) {
        for (int tom = 0; tom < 4; ++tom) {
            char name[32];
            std::snprintf(name, sizeof name, "Tom%d_%s", tom + 1, articulations[a]);
            if (std::strcmp(stackName, name) == 0)
                return 9 + tom * 4 + a;
        }
    }
    return -1;
}

// Can be called after every kit build: a library that already holds a keymap of this name is left
// as it is, including any changes made to that keymap.
void addDefaultKeymap(SampleLibrary* library)
{
    if (!library || library->findDrumKitKeymap(kDefaultKeymapName))
        return;
    auto* keymap = new DrumKitKeymap(kDefaultKeymapName);
    for (const KitDefaultKeymapRow& row : kKitDefaultKeymap)
        for (int note = row.firstNote; note <= row.lastNote; ++note)
            keymap->addMapEntry(note, row.firstSlot + (note - row.firstNote), -1, 0, 127);
    // The library owns the keymap only once it has accepted it; a refused one is still ours to
    // delete.
    if (!library->addDrumKitKeymap(keymap))
        delete keymap;
}


namespace {

// The velocity layer of exactly the range in the stack, else a new one; every
// other layer the range overlaps costs a warning line.
HitVelocity* velocityLayerForRange(LayerHitStack* stack, int minimum, int maximum, SimpleString& messages)
{
    // The loop does not stop at a match, since the remaining layers still have to be compared with
    // the range. It runs for each sample, so the same pair of ranges can be reported several times
    // in one conversion. A warning never prevents the layer from being used or created.
    HitVelocity* found = nullptr;
    for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
        HitVelocity* layer = stack->getHitVelocity(v);
        if (layer->minimum == minimum && layer->maximum == maximum) {
            found = layer;
            continue;
        }
        if (layer->maximum > minimum && layer->minimum < maximum)
            messages.appendFormat("Warning: vel zone %d-%d overlaps with zone %d-%d\n", minimum, maximum,
                                  layer->minimum, layer->maximum);
    }
    if (!found) {
        found = new HitVelocity();
        found->minimum = minimum;
        found->maximum = maximum;
        stack->addHitVelocity(found);
    }
    return found;
}

// The stack of that name in the bundle (any case), else a new one; null when refused.
LayerHitStack* stackForLayer(HitBundle* bundle, const char* layerName)
{
    // Because case is ignored, samples whose layer names differ only in case land in one stack,
    // which keeps the spelling of the first sample.
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s)
        if (bundle->getLayerHitStack(s)->name.compareNoCase(layerName) == 0)
            return bundle->getLayerHitStack(s);
    auto* stack = new LayerHitStack(layerName);
    if (!bundle->addLayerHitStack(stack)) {
        delete stack;
        return nullptr;
    }
    return stack;
}

// The audio files of a folder with their index in its listing; other entries
// are skipped with a console line. Every name is checked as a file name.
std::vector<std::pair<int, std::string>> folderSampleFiles(const SimpleString& folder, SimpleString& messages)
{
    // The names are copied into strings of their own because the listing they come from is local
    // and ends with this function.
    std::vector<std::pair<int, std::string>> samples;
    StringList entries;
    listFolder(folder.text(), entries, 0);
    // The index counts every entry, also the skipped ones: if entry 0 is a text file, the first
    // sample is returned with index 1. convertKitFolder depends on this position, so it must not
    // be replaced by the position in the result.
    for (int j = 0; j < entries.count(); ++j) {
        SimpleString filePath(folder);
        appendPathComponent(filePath, entries.textAt(j));
        if (sampleFileType(filePath.text()) == 0) {
            std::printf(" Skipping non-audio file %s\n", filePath.text());
            continue;
        }
        // The result is not used: a name that fails the check is still returned and converted, and
        // the check can only add to the messages.
        isValidFileName(entries.textAt(j), &messages);
        samples.emplace_back(j, entries.textAt(j));
    }
    return samples;
}

// Adds the sample of a converted folder to the bundle: into the stack of its
// layer, the velocity layer of its range, as the round robin the name gives,
// found as "AudioFiles/<group>/<folder>/<file>". False (with its line) when
// the stack cannot be added.
template <typename SampleName>
bool addFolderSample(HitBundle* bundle, const SampleName& parsed, SoundGroup* owner, SampleLibrary* library,
                     const char* groupName, const char* folderName, const char* fileName, SimpleString& messages)
{
    // Works for both KitSampleName and PlainSampleName, which share the fields read here: layer
    // name, velocity range and round robin. The stack is settled first, so a refused sample leaves
    // no empty velocity layer and no waveform behind.
    LayerHitStack* stack = stackForLayer(bundle, parsed.layerName.text());
    if (!stack) {
        messages.appendFormat("Warning: Cannot process %s.  Duplicate name?\n", parsed.layerName.text());
        return false;
    }
    HitVelocity* layer = velocityLayerForRange(stack, parsed.minVelocity, parsed.maxVelocity, messages);
    auto* waveform = new SampleWaveform();
    waveform->baseNote = -1;
    // Stored just as the name parser gave it. exportBundleSamples writes this number plus one into
    // file names, so the two sides have to keep the same counting.
    waveform->roundRobinSequenceNum = parsed.roundRobin;
    waveform->library = library;
    waveform->ownerGroup = owner;
    // The path is relative and starts with the group name, which both callers take from the last
    // component of sourcePath. They also hand sourcePath to packFolders, and the path built here
    // has to agree with where that folder's files end up.
    waveform->audioFilePath.assign("AudioFiles/");
    waveform->audioFilePath.append(groupName);
    waveform->audioFilePath.append("/");
    waveform->audioFilePath.append(folderName);
    waveform->audioFilePath.append("/");
    waveform->audioFilePath.append(fileName);
    layer->addWaveform(waveform);
    return true;
}

} // namespace

// Common start of both folder conversions. It empties the messages, so nothing may be reported
// before it. noFoldersFormat is used as a format string and must take exactly one string, the
// source path. On true, folders holds at least one name, library is set and sourceName is the last
// component of the source path, which becomes the name of the new kit or instrument.
bool ConversionJob::openFolderSource(const char* noFoldersFormat, const char* lineEnd, StringList& folders,
                                     SimpleString& sourceName)
{
    messages->assign("");
    if (!kitFolderExists(sourcePath.text())) {
        messages->appendFormat("Parvix program could not convert this EXS file; folder not found: %s%s",
                               sourcePath.text(), lineEnd);
        return false;
    }
    listFolder(sourcePath.text(), folders, 1);
    if (folders.count() == 0) {
        messages->appendFormat(noFoldersFormat, sourcePath.text());
        return false;
    }
    // A library that is already set is kept; the destination is opened only when there is none.
    if (!library && !openDestinationLibrary())
        return false;
    copyLastPathComponent(sourcePath.text(), sourceName);
    return true;
}

// Adds a session to the library, fills it piece by piece from the subfolders, then builds the kit
// and multisample from it, at once or at the commit. A file that cannot be used costs a message
// and is skipped; the method fails only if the source cannot be opened, the old kit is in use or
// the session is refused.
std::int32_t ConversionJob::convertKitFolder()
{
    StringList pieceFolders;
    SimpleString kitName;
    if (!openFolderSource("No folders in source folder %s\n", "\n", pieceFolders, kitName))
        return kPhaseFailed;

    // The old objects are looked up before the new session is added, because it takes the same
    // name and a later search could find it instead.
    BDrumKit* oldKit = library->findDrumKit(kitName.text());
    DrumKitSession* oldSession = library->findDrumKitSession(kitName.text());
    InstrumentMultisample* oldMultisample = library->findInstrumentMultisample(kitName.text());
    const bool replacing = oldKit || oldSession || oldMultisample;
    if (replacing) {
        // The multisample of the same name is what a layer plays: in use, it
        // stays as well.
        if (isKitLoaded(oldKit) || isKitLoaded(oldMultisample)) {
            messages->append("Cannot convert because kit of same name is loaded in plugin.\n");
            messages->append("You must restart plugin (or unload kit) then try again.\n");
            return kPhaseFailed;
        }
        // The old kit, session and multisample stay until the commit: a
        // cancel keeps them.
        replaceOnCommit(oldKit);
        replaceOnCommit(oldSession);
        replaceOnCommit(oldMultisample);
        // The modules the old kit was built with carry the names the new ones take.
        for (int m = 0; oldKit && m < oldKit->countModules(-1); ++m) {
            // A kit may refer to modules that are not in this library's own list; only those in
            // the list are marked for replacement.
            ADrumKitModule* module = oldKit->getModule(m);
            if (library->drumKitModules.indexOf(module) >= 0)
                replaceOnCommit(module);
        }
        messages->append("CAUTION: Kit with same name already exists.  Overwrite it?\n");
    }

    auto* session = new DrumKitSession(kitName.text());
    session->folder.copyFrom(destinationFolder);
    // On success the library owns the session, and the pointer stays in use below and in the build
    // step. On refusal it must be deleted here.
    if (!addDrumKitSession(session)) {
        delete session;
        messages->append("Unable to add kit.\n");
        return kPhaseFailed;
    }

    for (int p = 0; p < pieceFolders.count(); ++p) {
        const char* pieceName = pieceFolders.textAt(p);
        isValidFileName(pieceName, messages);
        auto* piece = new DrumKitSessionPiece(pieceName);
        // -1 means not decided yet. The kinds come from the sample names below, not from the name
        // of the folder.
        piece->moduleKind = -1;
        piece->pieceKind = -1;
        piece->level = 1.0f;
        piece->loaded = 1;
        // A refused piece is deleted and its whole folder is passed over.
        if (!session->addPiece(piece)) {
            delete piece;
            continue;
        }
        SimpleString pieceFolder(sourcePath);
        appendPathComponent(pieceFolder, pieceName);
        for (const auto& [j, file] : folderSampleFiles(pieceFolder, *messages)) {
            const char* fileName = file.c_str();
            KitSampleName parsed;
            if (!parseKitSampleName(fileName, parsed, *messages))
                continue;
            int moduleKind = -1;
            int pieceKind = -1;
            if (!kitPieceKinds(parsed.stackName.text(), moduleKind, pieceKind)) {
                messages->appendFormat("Warning: unrecognized stack kind: %s\n", parsed.stackName.text());
                continue;
            }
            // The folder's first listed entry decides the piece's kinds; a
            // first entry that is no audio file leaves them unset.
            if (j == 0) {
                piece->moduleKind = moduleKind;
                piece->pieceKind = pieceKind;
            } else if (piece->moduleKind != moduleKind || piece->pieceKind != pieceKind) {
                messages->appendFormat("ERROR: mis-matched piece kinds in a single folder %s\n", pieceFolder.text());
                continue;
            }
            // The kind check above accepts more names than the slot lookup: "Snare_C" is a known
            // snare by its beginning but has no slot, so it is dropped here.
            const int slot = kitSlotForStack(parsed.stackName.text());
            if (slot < 0) {
                messages->appendFormat("Warning: unrecognized stack kind: %s\n", parsed.stackName.text());
                continue;
            }
            // Samples of one slot share a bundle. "Crash_A" and "Crash_B" both have slot 25 and so
            // meet in the same bundle, where the layer name chooses the stack. Only the last three
            // digits of a bundle kind are the slot, hence the remainder by 1000.
            HitBundle* bundle = nullptr;
            for (int b = 0; b < piece->getHitBundleCount() && !bundle; ++b)
                if (piece->getHitBundleAt(b)->bundleKind % 1000 == slot)
                    bundle = piece->getHitBundleAt(b);
            if (!bundle) {
                SimpleString bundleName;
                drumPieceName(slot, bundleName);
                bundle = new HitBundle(bundleName.text());
                if (!piece->bundles.addObject(bundle, 1)) {
                    delete bundle;
                    messages->appendFormat("Warning: Cannot process %s.  Duplicate name?\n", parsed.stackName.text());
                    continue;
                }
            }
            // Set before the next file is read, since the search above finds the bundle by this
            // number.
            bundle->bundleKind = slot;
            addFolderSample(bundle, parsed, piece, library, kitName.text(), pieceName, fileName, *messages);
        }
    }
    // Done once all files are in, because a stack's velocity layers are complete only then.
    for (int p = 0; p < session->getPieceCount(); ++p)
        checkVelocityLayers(session->getPiece(p), *messages);

    // The session's audio is packed into the archive its waveforms name.
    packFolders.addCopy(sourcePath);

    // The kit's tags, read now so that a missing file is told in the remarks.
    SimpleString kitTags;
    if (!AttributeList::readMetadataFile(sourcePath, kitTags, nullptr, false))
        messages->append("No metadata file found.\n");
    // Runs under the load mutex: the kit, its new modules, the default keymap
    // and the session's multisample go into the library.
    auto buildKitObjects = [this, session, kitTags]() {
        // The count before the build separates old modules from new ones: everything from this
        // index on was added by buildKitFromSession. That holds only while no one else adds
        // modules, which is why the load mutex must be held.
        const int modulesBefore = library->getDrumKitModuleCount();
        BDrumKit* kit = library->buildKitFromSession(session);
        if (kit) {
            kit->attributeText.assign(kitTags.text());
            createdObjects.addPointer(kit);
        }
        for (int m = modulesBefore; m < library->getDrumKitModuleCount(); ++m)
            createdObjects.addPointer(library->getDrumKitModuleAt(m));
        addDefaultKeymap(library);
        // Tried even if the kit could not be built. Whatever was created is recorded in
        // createdObjects, but the step reports success only when both kit and multisample exist.
        InstrumentMultisample* multisample = library->buildInstrumentFromSession(session);
        if (multisample) {
            multisample->folder.copyFrom(destinationFolder);
            createdObjects.addPointer(multisample);
        }
        return kit != nullptr && multisample != nullptr;
    };
    // The postponed step runs after this method has returned, so the lambda holds copies of the
    // session pointer and the tags and no reference to a local variable.
    if (replacing) {
        // The old kit keeps its name until the sound designer agreed.
        buildAtCommit(buildKitObjects);
    } else {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        // A failed build is only a remark: the session and its pieces stay in the library and the
        // conversion still ends with remarksResult.
        if (!buildKitObjects())
            messages->appendFormat("Unable to build kit %s from its session.\n", kitName.text());
    }
    return remarksResult();
}

// ---- instrument folders

std::int32_t ConversionJob::convertInstrumentFolder(bool kitNameForm)
{
    // Same course as convertKitFolder, but without pieces: each subfolder becomes one bundle
    // directly in the instrument. kitNameForm chooses which of the two sample name forms the files
    // are read by.
    StringList soundFolders;
    SimpleString instrumentName;
    if (!openFolderSource("No subfolders in source folder %s", "", soundFolders, instrumentName))
        return kPhaseFailed;

    SampledInstrument* oldInstrument = library->findSampledInstrument(instrumentName.text());
    InstrumentMultisample* oldMultisample = library->findInstrumentMultisample(instrumentName.text());
    const bool replacing = oldInstrument || oldMultisample;
    if (replacing) {
        // Only the multisample is checked for use, as it is the object a plugin layer plays.
        if (isKitLoaded(oldMultisample)) {
            messages->append("Cannot convert because Instrument of same name is loaded in plugin.\n");
            messages->append("You must restart plugin (or unload) then try again.\n");
            return kPhaseFailed;
        }
        // Kept until the commit: a cancel loses nothing.
        replaceOnCommit(oldMultisample);
        replaceOnCommit(oldInstrument);
        messages->append("CAUTION: Instrument with same name already exists.  Overwrite it?\n");
    }

    auto* instrument = new SampledInstrument(instrumentName.text());
    instrument->pitchedFlag = 0;
    instrument->loaded = 1;
    instrument->folder.copyFrom(destinationFolder);
    if (!addSampledInstrument(instrument)) {
        delete instrument;
        messages->append("Unable to add Instrument\n");
        return kPhaseFailed;
    }
    // Must come before the samples are read: the "Layer" values in these tags are handed to
    // parsePlainSampleName below. Without a metadata file the list is simply made from empty tags.
    if (!AttributeList::readMetadataFile(sourcePath, instrument->attributeText, nullptr, false))
        messages->append("No metadata file found.\n");
    StringList layerValues;
    {
        AttributeList tags;
        tags.fromString(instrument->attributeText, true);
        tags.collectValuesOf("Layer", &layerValues);
    }

    // Raised once for each accepted sound before it is used, so the first sound gets 37 and the
    // second 38. A refused folder takes no number, and the following sound moves up.
    int key = 36;
    for (int p = 0; p < soundFolders.count(); ++p) {
        const char* soundName = soundFolders.textAt(p);
        isValidFileName(soundName, messages);
        auto* bundle = new HitBundle(soundName);
        if (!instrument->bundles.addObject(bundle, 1)) {
            delete bundle;
            continue;
        }
        ++key;
        SimpleString soundFolder(sourcePath);
        appendPathComponent(soundFolder, soundName);
        for (const auto& entry : folderSampleFiles(soundFolder, *messages)) {
            const char* fileName = entry.second.c_str();
            KitSampleName kitName;
            PlainSampleName plainName;
            const bool read = kitNameForm ? parseKitSampleName(fileName, kitName, *messages)
                                          : parsePlainSampleName(fileName, &layerValues, plainName, *messages);
            if (!read)
                continue;
            // Set only when a sample name could be read. A bundle without a readable sample keeps
            // its initial kind, though its key number is used up.
            bundle->bundleKind = key;
            // The two calls differ only in the type of the parsed name, for which the template is
            // instantiated separately; just one of the two structures has been filled.
            if (kitNameForm)
                addFolderSample(bundle, kitName, instrument, library, instrumentName.text(), soundName, fileName,
                                *messages);
            else
                addFolderSample(bundle, plainName, instrument, library, instrumentName.text(), soundName, fileName,
                                *messages);
        }
    }
    checkVelocityLayers(instrument, *messages);
    packFolders.addCopy(sourcePath);

    // The instrument pointer is captured as it is, so the instrument has to stay alive until the
    // step has run, which may be as late as the commit.
    auto buildMultisample = [this, instrument]() {
        InstrumentMultisample* multisample = library->buildInstrumentFromSampledInstrument(instrument);
        if (!multisample)
            return false;
        multisample->folder.copyFrom(destinationFolder);
        createdObjects.addPointer(multisample);
        return true;
    };
    if (replacing) {
        buildAtCommit(buildMultisample);
    } else {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        if (!buildMultisample())
            messages->appendFormat("Unable to build the multisample of %s.\n", instrumentName.text());
    }
    return remarksResult();
}

// ---- metadata and audio export

void ConversionJob::writeMetadataFile(const char* folder, const SimpleString& attributeText)
{
    SimpleString path(folder);
    appendPathComponent(path, "metadata.txt");
    // The tags are parsed and written out again, one "name: value" line each, rather than copied
    // as stored. The file therefore has the form that the folder conversions read back.
    AttributeList tags;
    tags.fromString(attributeText, true);
    SimpleString text("", SimpleString::zeroed);
    for (int i = 0; i < tags.count(); ++i)
        text.appendFormat("%s: %s\n", tags.nameAt(i), tags.valueAt(i));
    // Written beside the old file and put in its place once whole.
    if (replaceFileContents(path.text(), text.text(), size_t(text.length())) != 1)
        messages->appendFormat("Warning: Cannot create file: %s\n", path.text());
}

namespace {

// Copies every sample of the bundle into folder under the export name; a
// missing or uncopyable sample costs one line. kitFolder: where relative
// paths of a kit's samples are looked up (empty for an instrument).
void exportBundleSamples(HitBundle* bundle, const SimpleString& folder, const char* slotName, const SimpleString& kitFolder,
                         SimpleString& messages)
{
    // slotName decides the form: null exports an instrument, any other value a kit. It selects
    // both the file name form and whether kitFolder is searched.
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            for (int w = 0; w < layer->getWaveformCount(); ++w) {
                SampleWaveform* waveform = layer->getWaveform(w);
                SimpleString source;
                bool found = false;
                // A kit's relative path is tried in kitFolder first, and only if nothing is there
                // does the waveform resolve the path itself. Absolute paths and instrument samples
                // go straight to the second way.
                if (slotName && !isAbsolutePath(waveform->audioFilePath.text())) {
                    source.copyFrom(kitFolder);
                    appendPathComponent(source, waveform->audioFilePath.text());
                    found = pathExists(source.text()) != 0;
                }
                // A kit converted here keeps its audio in its library's archive.
                SimpleString resolved;
                if (!found && waveform->resolveAudioFilePath(resolved)) {
                    source.copyFrom(resolved);
                    found = true;
                }
                if (!found) {
                    messages.appendFormat("Stage 3 audio file not found: %s\n", source.text());
                    continue;
                }
                // Taken from the file actually found. It is treated as possibly null, and an empty
                // text then stands in for it in the export name.
                const char* extension = pathExtension(source.text());
                SimpleString name;
                if (slotName)
                    kitExportName(stack->name.text(), slotName, layer->minimum, layer->maximum,
                                  waveform->roundRobinSequenceNum + 1, extension ? extension : "", name);
                else
                    instrumentExportName(stack->name.text(), layer->minimum, layer->maximum,
                                         waveform->roundRobinSequenceNum + 1, extension ? extension : "", name);
                SimpleString copy(folder);
                copy.append(name.text());
                copyFile(source.text(), copy.text(), 1);
                if (!pathExists(copy.text()))
                    messages.appendFormat("Unable to copy audio file: %s\n", copy.text());
            }
        }
    }
}

} // namespace

// Here sourcePath is the folder being written, not read. Each bundle gets a subfolder with its
// name, the layout convertInstrumentFolder takes in. A missing sample costs a message, but a
// subfolder that cannot be made ends the export and leaves what was already written.
std::int32_t ConversionJob::exportInstrumentAudio(SampledInstrument* instrument)
{
    if (!instrument)
        return kPhaseFailed;
    makeFolder(sourcePath.text());
    writeMetadataFile(sourcePath.text(), instrument->attributeText);
    const SimpleString noKitFolder;
    for (int b = 0; b < instrument->getHitBundleCount(); ++b) {
        HitBundle* bundle = instrument->getHitBundleAt(b);
        SimpleString folder(sourcePath);
        appendPathComponent(folder, bundle->name.text());
        makeFolder(folder.text());
        // Tests for the folder itself instead of the result of makeFolder, so one left by an
        // earlier export is accepted.
        if (!kitFolderExists(folder.text())) {
            messages->appendFormat("Unable to create folder: %s\n", folder.text());
            return kPhaseFailed;
        }
        exportBundleSamples(bundle, folder, nullptr, noKitFolder, *messages);
    }
    // Reached only when every subfolder was made; an export that stopped halfway is not handed on
    // for packing.
    packFolders.addCopy(sourcePath);
    return remarksResult();
}

// Writes one subfolder per session piece into sourcePath. All bundles of a piece share that
// folder, so the slot name goes into each file name to keep them apart.
std::int32_t ConversionJob::exportKitAudio(BDrumKit* kit)
{
    if (!kit)
        return kPhaseFailed;
    makeFolder(sourcePath.text());
    writeMetadataFile(sourcePath.text(), kit->attributeText);
    // Relative sample paths of a kit are found in the maker's "KIVO" folder.
    SimpleString kitFolder;
    applicationSupportPath(kitFolder, "Quillmont", 0);
    appendPathComponent(kitFolder, "KIVO");
    {
        // Replaces symbolic links in the path by the real location. If realpath fails, for
        // instance because the folder does not exist, the unresolved path is kept and the samples
        // may still be found by the second lookup.
        char resolved[PATH_MAX];
        if (realpath(kitFolder.text(), resolved))
            kitFolder.assign(resolved);
    }
    // There is no count to go by: the pieces are asked for by rising index until the kit returns
    // null.
    for (int n = 0;; ++n) {
        DrumKitSessionPiece* piece = kit->getSessionPiece(n);
        if (!piece)
            break;
        SimpleString folder(sourcePath);
        appendPathComponent(folder, piece->name.text());
        makeFolder(folder.text());
        if (!kitFolderExists(folder.text())) {
            messages->appendFormat("Unable to create folder: %s\n", folder.text());
            return kPhaseFailed;
        }
        for (int b = 0; b < piece->getHitBundleCount(); ++b) {
            HitBundle* bundle = piece->getHitBundleAt(b);
            SimpleString slotName;
            // The remainder gives the slot, as in convertKitFolder: a bundle kind of 1025 and one
            // of 25 both get the name of slot 25.
            drumPieceName(bundle->bundleKind % 1000, slotName);
            exportBundleSamples(bundle, folder, slotName.text(), kitFolder, *messages);
        }
    }
    packFolders.addCopy(sourcePath);
    return remarksResult();
}
