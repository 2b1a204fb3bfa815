// The EXS conversions: running the outside converter, reading its zone links,
// finding each link's sample file, and building the instruments and
// multisamples of single EXS files and of the folder imports.
#include "ConversionJob.h"
#include "ExsConverter.h"
#include "VelocityLayerCheck.h"

#include "AttributeList.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "MultisampleZone.h"
#include "NoteNames.h"
#include "PathTexts.h"
#include "ProcessRunner.h"
#include "SampleDatabase.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "SampleNameRules.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"
#include "LayerHitStack.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty string means that no override is set, and exsConverterPath then builds the path under
// application support. Callers get a reference, so setExsConverterPath writes straight into the
// static, which is constructed on the first call.
std::string& exsConverterOverride()
{
    static std::string path;
    return path;
}
// Handed to runProgram as the time limit of a run. It is read at each run, so a change through
// setExsConverterTimeout counts from the next run on.
double exsConverterSeconds = 300.0;

// A path exists when stat finds it; a link loop or a dangling link does not
// (stat gives up on loops with ELOOP instead of following them forever).
bool exsPathExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string exsLastComponent(const std::string& path)
{
    SimpleString last;
    copyLastPathComponent(path.c_str(), last);
    // A null text becomes an empty string here, because building a std::string from a null pointer
    // is undefined. The two helpers below do the same.
    return last.text() ? last.text() : "";
}

// Callers pass whole paths and append the result to another folder, so they count on a bare name
// without a folder part. The unique_ptr frees the SimpleString that pathWithoutExtension returns.
std::string exsNameWithoutExtension(const char* path)
{
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path));
    return name && name->text() ? name->text() : "";
}

// An empty result means that there is no parent. readLinks fails on it for sublayers, and
// readGroupStageTwo falls back to the group folder.
std::string exsParentFolder(const char* path)
{
    std::unique_ptr<SimpleString> parent(parentFolder(path));
    return parent && parent->text() ? parent->text() : "";
}

bool endsWithText(const std::string& text, const char* ending)
{
    const std::size_t n = std::strlen(ending);
    // The size test has to come first: with a text shorter than the ending, the unsigned
    // subtraction would wrap and compare would throw.
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

// The files (no folders) of a folder in listing order.
std::vector<std::string> exsFilesOf(const std::string& folder)
{
    StringList names;
    listFolder(folder.c_str(), names, 0);
    std::vector<std::string> files;
    for (int i = 0; i < names.count(); ++i) {
        const std::string path = folder + "/" + names.textAt(i);
        struct stat info;
        // lstat looks at the entry itself and does not follow it, so a symbolic link stays in the
        // list even if it dangles or leads to a folder. With stat, a link to a folder would be
        // dropped as if it were a folder. An entry that lstat cannot read is kept too.
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        files.push_back(names.textAt(i));
    }
    return files;
}

std::vector<std::string> exsSubfoldersOf(const std::string& folder)
{
    StringList names;
    listFolder(folder.c_str(), names, 1);
    std::vector<std::string> folders;
    for (int i = 0; i < names.count(); ++i)
        folders.push_back(names.textAt(i));
    return folders;
}

} // namespace

// Looks for the sample by its bare file name in the search folder, then in the folders directly
// below it, and only then goes by the link's own path. The last two returns hand back a path that
// may not exist, so the caller has to test the result, as readLinks does.
std::string locateLinkedSample(const std::string& searchFolder, const std::string& target, SimpleString& messages)
{
    const std::string name = exsLastComponent(target);
    if (!searchFolder.empty() && !name.empty()) {
        std::string near = searchFolder + "/" + name;
        if (exsPathExists(near))
            return near;
        // This goes one level deep only. If two subfolders hold a file of that name, the first in
        // listing order wins.
        for (const std::string& sub : exsSubfoldersOf(searchFolder)) {
            near = searchFolder + "/" + sub + "/" + name;
            if (exsPathExists(near))
                return near;
        }
    }
    messages.append("Warning:  Sample file not found near EXS file. Looking elsewhere ...\n");
    if (exsPathExists(target))
        return target;
    static const char kVolumes[] = "/Volumes/";
    // Drops the volume name: "/Volumes/Disk/Audio/a.wav" becomes "/Audio/a.wav", the same path
    // seen from the root. The search for the slash starts at index 9, just behind the prefix;
    // sizeof counts the terminating null, hence the minus 1. A target with nothing after the
    // volume name has no such slash and falls through.
    if (target.compare(0, sizeof kVolumes - 1, kVolumes) == 0) {
        const std::size_t slash = target.find('/', sizeof kVolumes - 1);
        if (slash != std::string::npos)
            return target.substr(slash);
    }
    // Already known to be missing at this point; it is returned so that the caller fails on its
    // own check.
    return target;
}

namespace {

// Stores a range as its first value and the first value after it, so that the end of one range and
// the start of an adjoining one become the same number and merge in sortedDistinct.
void splitsInto(std::vector<int>& values, int minimum, int maximum)
{
    values.push_back(minimum);
    values.push_back(maximum + 1);
}

std::vector<int> sortedDistinct(std::vector<int> values)
{
    // std::unique removes only neighbouring duplicates, so the sort must come first. The parameter
    // is a copy, and the caller's vector keeps its order.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Replaces the attribute (or, with append, adds the pair unless present) in
// the multisample's attribute text.
void writeMultisampleAttribute(InstrumentMultisample* multisample, const char* name, const char* value,
                               bool append = false)
{
    // The attribute text is the only store. Each call parses it, changes one pair and writes the
    // whole list back, so calls in a row build on one another and on metadata read earlier.
    AttributeList list;
    list.fromString(multisample->attributeText, true);
    list.setAttribute(name, value, append);
    multisample->attributeText.assign("");
    list.toString(multisample->attributeText, true);
}

// The zone starts with the full velocity range; the reuse branch of buildExsInstrument narrows it
// afterwards. hitKind is the number that ties a zone to its bundle: callers pass the bundle's
// bundleKind, or 0 when they fill it in later. The zone points to the instrument as well as naming
// it.
MultisampleZone* newKeyRangeZone(int low, int high, int hitKind, SampledInstrument* instrument)
{
    auto* zone = new MultisampleZone();
    zone->minPitch = low;
    zone->maxPitch = high;
    zone->minVelocity = 0;
    zone->maxVelocity = 127;
    zone->hitKind = hitKind;
    zone->names.libraryName.assign(".");
    zone->names.sampledInstrumentName.copyFrom(instrument->name);
    zone->names.group = instrument;
    return zone;
}

// The path is a separate argument because the waveform gets the path inside the library, not the
// record's samplePath, which says where the source file lies. Key and velocity ranges are not
// stored here; the bundle and the velocity layer hold them.
SampleWaveform* newRecordWaveform(const ZoneRecord& record, const std::string& audioFilePath)
{
    auto* waveform = new SampleWaveform();
    waveform->audioFilePath.assign(audioFilePath.c_str());
    waveform->baseNote = record.baseNote;
    waveform->a440 = record.a440;
    waveform->level = record.level;
    return waveform;
}

void addRoundRobin(HitVelocity* layer, SampleWaveform* waveform)
{
    layer->addWaveform(waveform);
    // Must follow addWaveform, since the count then includes the new waveform: the first one gets
    // 0, the second 1. The numbers thus have no gaps, even if a round robin has no sample for this
    // layer.
    waveform->roundRobinSequenceNum = layer->getWaveformCount() - 1;
}

// Returns null if no stack has the name. buildExsInstrument uses the result without a test,
// because it first gives each bundle a stack for every layer name found in the records.
LayerHitStack* stackNamed(HitBundle* bundle, const char* name)
{
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s)
        if (bundle->getLayerHitStack(s)->name.compare(name) == 0)
            return bundle->getLayerHitStack(s);
    return nullptr;
}

// The first waveform of the first stack's layer at velocity 60 in the bundle
// the zone plays.
SampleWaveform* specWaveform(InstrumentMultisample* multisample, SampledInstrument* instrument, int key)
{
    MultisampleZone* zone = multisample->findZone(key, 60, 1, nullptr, 0, nullptr);
    if (!zone)
        return nullptr;
    for (int b = 0; b < instrument->getHitBundleCount(); ++b) {
        HitBundle* bundle = instrument->getHitBundleAt(b);
        // Only the part below 1000 is compared, which is the lowest key of the range; the folder
        // imports add the group number times 1000. So 2036 and 36 both count as 36.
        if (bundle->bundleKind % 1000 != zone->hitKind % 1000 || bundle->getLayerHitStackCount() == 0)
            continue;
        // The first matching bundle decides. If its first stack has no waveform at velocity 60,
        // the result is null and later bundles are not tried.
        HitVelocity* layer = bundle->getLayerHitStack(0)->findHitVelocity(60);
        return layer && layer->getWaveformCount() > 0 ? layer->getWaveform(0) : nullptr;
    }
    return nullptr;
}

// Builds the "Specs" text from the base notes of the waveforms at keys 0 and 119 and the length of
// the one at key 48. Zones and bundles must be in place before the call, as specWaveform goes
// through both. A missing lowest or highest waveform gives "Not available."; a missing middle one
// only leaves out the length.
void writeSpecs(InstrumentMultisample* multisample, SampledInstrument* instrument)
{
    SampleWaveform* lowest = specWaveform(multisample, instrument, 0);
    SampleWaveform* highest = specWaveform(multisample, instrument, 119);
    SampleWaveform* middle = specWaveform(multisample, instrument, 48);
    const int low = lowest ? lowest->baseNote : -1;
    const int high = highest ? highest->baseNote : -1;
    SimpleString technical("");
    if (low < 0 || high < 0) {
        technical.append("Not available.");
    } else {
        int seconds = 0;
        if (middle) {
            int error = 0;
            // The file lookup gets a temporary waveform with just the path, owner and library, so
            // the instrument's own waveform object is not handed over.
            SampleWaveform probe;
            probe.audioFilePath.copyFrom(middle->audioFilePath);
            probe.ownerGroup = middle->ownerGroup;
            probe.library = middle->library;
            std::unique_ptr<SampleFile> file(getSampleFileInfo(&probe, &error));
            // Adding 0.5 before the cut rounds to the nearest second: 154350 frames at 44100 are
            // 3.5 seconds and give 4. Less than half a second gives 0, and the text then names no
            // length.
            if (file && file->sampleRate > 0.0f)
                seconds = static_cast<int>(file->frameCount / file->sampleRate + 0.5f);
        }
        technical.append("Sampled ");
        noteName(low, &technical, 4, 1, 1);  // octave note / 12 - 1: 60 is C4
        technical.append(" to ");
        noteName(high, &technical, 4, 1, 1);
        if (seconds >= 1)
            technical.appendFormat(", %d seconds.", seconds);
        else
            technical.append(".");
    }
    writeMultisampleAttribute(multisample, "Specs", technical.text());
}

} // namespace

// ---- the converter

void exsConverterPath(std::string& out)
{
    // The override is taken as it stands, with no check that a program is there.
    if (!exsConverterOverride().empty()) {
        out = exsConverterOverride();
        return;
    }
    SimpleString path;
    applicationSupportPath(path, "Note/parvix", 0);
    out = path.text() ? path.text() : "";
}

// A null or empty path removes the override, and the default location applies again.
void setExsConverterPath(const char* path) { exsConverterOverride() = path ? path : ""; }
double exsConverterTimeout() { return exsConverterSeconds; }
void setExsConverterTimeout(double seconds) { exsConverterSeconds = seconds; }

// True means that the converter ran to its end in time and left an output folder. It does not
// promise that linkFolder exists; readLinks tests that. commandText is only for messages and grows
// as the steps succeed, while the program gets its arguments as a separate list.
bool runExsConverter(const char* exsFile, std::string& linkFolder, std::string& outputRoot, std::string& commandText)
{
    std::string program;
    exsConverterPath(program);
    SimpleString temporary;
    temporaryPath(temporary, "brastel-exs-XXXXXX");
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy. The plus 1 takes
    // the terminating null along.
    std::vector<char> pattern(temporary.text(), temporary.text() + temporary.length() + 1);
    outputRoot.clear();
    const std::string exs = exsFile ? exsFile : "";
    commandText = "\"" + program + "\" \"" + exs + "\"";
    if (!mkdtemp(pattern.data())) {
        commandText += " (no temporary folder)";
        return false;
    }
    outputRoot = pattern.data();
    // This folder is not created here but left to the converter, which is why its presence after
    // the run serves as the sign of success below.
    const std::string output = outputRoot + "/out";
    commandText += " \"" + output + "\"";
    const ProcessResult run = runProgram(program, {exs, output}, exsConverterSeconds);
    if (!run.started || run.timedOut) {
        commandText += " (" + run.error + ")";
        return false;
    }
    if (!isFolder(output.c_str()))
        return false;
    // The links are expected in a subfolder named after the EXS file: for "/a/Piano.exs" it is
    // "Piano" below the output folder.
    linkFolder = output + "/" + exsNameWithoutExtension(exs.c_str());
    return true;
}

bool readZoneLink(const char* path, std::string& target)
{
    char buffer[512];
    const ssize_t length = readlink(path, buffer, sizeof buffer);
    // A negative length means that the path is no link or cannot be read. readlink cuts a long
    // target without telling, so a completely filled buffer counts as a failure, and 511 bytes is
    // the longest target accepted. It also adds no terminating null, hence the assign with a
    // length below.
    if (length < 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return false;
    target.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

// Cuts the keyboard wherever a zone starts or ends. Zones 36-40 and 38-45 give 36, 41, 38, 46,
// sorted 36, 38, 41, 46, which stands for the ranges 36-37, 38-40 and 41-45. Each range runs from
// one value to the next minus 1, so the list has one entry more than there are ranges, and no
// records give an empty list. A gap between two zones becomes a range of its own.
std::vector<int> keySplits(const std::vector<const ZoneRecord*>& records)
{
    std::vector<int> values;
    for (const ZoneRecord* record : records)
        splitsInto(values, record->minKey, record->maxKey);
    return sortedDistinct(values);
}

// Works like keySplits: layers 0-63 and 64-127 give 0, 64, 128, where the shared border appears
// once.
std::vector<int> velocitySplits(const std::vector<const ZoneRecord*>& records)
{
    std::vector<int> values;
    for (const ZoneRecord* record : records)
        splitsInto(values, record->minVelocity, record->maxVelocity);
    return sortedDistinct(values);
}

// ---- reading the links

std::int32_t ConversionJob::readLinks(LinkReader reader, const char* folder, const char* searchFolder, int group,
                                      int layer, int roundRobin, const char* exsFile,
                                      std::vector<ZoneRecord>* records)
{
    // Only a missing or empty folder, or a sublayer EXS file without a parent folder, fails the
    // whole call. A bad link is reported or passed over and the loop goes on, so kPhaseDone may
    // come back without a single record.
    if (!isFolder(folder)) {
        messages->appendFormat("Parvix program could not convert this EXS file; folder not found: %s",
                               sourcePath.text());
        return kPhaseFailed;
    }
    const std::vector<std::string> entries = exsFilesOf(folder);
    if (entries.empty()) {
        messages->appendFormat("No zone files in source folder %s", sourcePath.text());
        return kPhaseFailed;
    }
    std::vector<std::string> sublayerSamples;
    // Sublayer links are matched against the "samples" folder beside the EXS file, searched to all
    // depths. The listing is made once before the loop and serves all links.
    if (reader == LinkReader::Sublayer) {
        const std::string exsFolder = exsParentFolder(exsFile);
        if (exsFolder.empty()) {
            messages->appendFormat("Cannot find sample files: %s", exsFile);
            return kPhaseFailed;
        }
        StringList found;
        listFilesRecursively((exsFolder + "/samples").c_str(), found, 0);
        for (int i = 0; i < found.count(); ++i)
            sublayerSamples.push_back(found.textAt(i));
    }
    for (const std::string& name : entries) {
        // convertExsFile may copy a text file into the link folder; it is not a zone link.
        if (endsWithText(name, ".txt"))
            continue;
        // The result is not used, so an odd name leads at most to a message and the link is still
        // read.
        isValidFileName(name.c_str(), messages);
        const std::string entry = std::string(folder) + "/" + name;
        std::string target;
        if (!readZoneLink(entry.c_str(), target)) {
            messages->appendFormat("Stage 2 item is not a softlink - %s\n", entry.c_str());
            continue;
        }
        // A link that names itself leads to no file.
        if (target == entry) {
            messages->appendFormat(reader == LinkReader::Sublayer ? "Parvix output is not a softlink - %s\n"
                                                                  : "Stage 2 item is not a softlink - %s\n",
                                   entry.c_str());
            continue;
        }
        std::string samplePath;
        if (reader == LinkReader::Sublayer) {
            const std::string wanted = exsLastComponent(target);
            // Only the file names are compared, not the folders. If the same name occurs twice
            // below "samples", the first one listed is taken.
            for (const std::string& candidate : sublayerSamples)
                if (exsLastComponent(candidate) == wanted) {
                    samplePath = candidate;
                    break;
                }
            if (samplePath.empty()) {
                messages->appendFormat("Cannot find audio file - %s\n", wanted.c_str());
                continue;
            }
            if (!exsPathExists(samplePath)) {
                messages->appendFormat("Audio file not found - %s\n", samplePath.c_str());
                continue;
            }
        } else {
            // The returned path may be a last guess that was never tested, so the check that
            // follows is needed.
            samplePath = locateLinkedSample(searchFolder ? searchFolder : "", target, *messages);
            if (!exsPathExists(samplePath)) {
                messages->appendFormat("Audio file not found - %s %s\n", entry.c_str(), target.c_str());
                continue;
            }
        }
        if (sampleFileType(samplePath.c_str()) == 0) {
            messages->appendFormat("Stage 1 item is not an audio file %s - %s\n", entry.c_str(), samplePath.c_str());
            continue;
        }
        ZoneRecord record;
        record.samplePath.assign(samplePath.c_str());
        // Set before the parse as the name for a single EXS file, whose records become stacks by
        // layer name. The Group and Sublayer readers put their own layer name over it below.
        record.layerName.assign("Default Layer");
        // The zone's values are parsed from the name of the link; the link's target supplies just
        // the sample path.
        if (!parseZoneName(name.c_str(), record, *messages)) {
            messages->appendFormat("EXS zone has erroneous values: %s; skipping it.\n", name.c_str());
            continue;
        }
        // Reached only by links with a sample and a valid name. buildExsInstrument names the
        // instrument after this folder and refuses to go on if there is more than one, so a single
        // EXS file must draw its samples from one folder.
        packFolders.addIfAbsent(exsParentFolder(samplePath.c_str()).c_str(), 0);
        if (reader == LinkReader::Single) {
            records->push_back(record);
        } else if (reader == LinkReader::Group) {
            // For this reader exsFile is not an EXS file: readGroupStageTwo passes the layer
            // folder, and its last component is the layer name.
            record.layerName.assign(exsLastComponent(exsFile ? exsFile : "").c_str());
            if (!addZoneRecord(group, layer, roundRobin, record))
                continue;
        } else {
            record.layerName.assign(layerNames.textAt(layer));
            if (!addZoneRecord(group, layer, roundRobin, record))
                continue;
            std::printf("NEW zone: minP=%d maxP=%d; minV=%d mxv=%d, EXS file=%s\n", record.minKey, record.maxKey,
                        record.minVelocity, record.maxVelocity, exsFile);
        }
    }
    if (reader == LinkReader::Single) {
        // Several zones may play the same sample, so each path adds its size just once. The sum
        // becomes the "size" attribute in buildExsInstrument.
        std::set<std::string> distinct;
        for (const ZoneRecord& record : *records)
            if (distinct.insert(record.samplePath.text()).second)
                totalSampleBytes += static_cast<float>(fileSize64(record.samplePath.text()));
    }
    return kPhaseDone;
}

std::int32_t ConversionJob::convertExsFile()
{
    std::string linkFolder, outputRoot, commandText;
    // A copy is needed because sourcePath is pointed at the link folder further down, while the
    // paths beside the EXS file are still built from the old value.
    const std::string exsFile = sourcePath.text();
    if (!runExsConverter(exsFile.c_str(), linkFolder, outputRoot, commandText)) {
        messages->appendFormat("Stage1-to-Stage2 converter failed %s\n", commandText.c_str());
        return kPhaseFailed;
    }
    const std::string exsFolder = exsParentFolder(exsFile.c_str());
    const std::string base = exsNameWithoutExtension(exsFile.c_str());
    const std::string text = exsFolder + "/" + base + ".txt";
    // A text file with the EXS file's name travels along into the link folder. Without that folder
    // there is no place to copy to, and readLinks will report the failure.
    if (isFolder(linkFolder.c_str()) && exsPathExists(text))
        copyFile(text.c_str(), (linkFolder + "/" + base + ".txt").c_str(), 1);
    // From here on the link folder is the source: convertStageTwoFolder reads its links, and
    // buildExsInstrument takes its last component as the multisample name, so "Piano.exs" gives
    // "Piano". The old path is not put back.
    sourcePath.assign(linkFolder.c_str());
    const std::int32_t result = convertStageTwoFolder(exsFolder.c_str());
    // Has to wait until the conversion is over, as the links are read during it. It also runs
    // after a failed conversion, and the result was saved beforehand.
    if (isFolder(linkFolder.c_str()))
        deleteFolderContents(linkFolder.c_str(), 0, 0);
    return result;
}

// exsFolder serves twice: as the place where samples are looked for first and as the place of the
// metadata file. readLinks can succeed with all links skipped, so empty records are tested
// separately.
std::int32_t ConversionJob::convertStageTwoFolder(const char* exsFolder)
{
    std::vector<ZoneRecord> records;
    const std::int32_t read = readLinks(LinkReader::Single, sourcePath.text(), exsFolder, 0, 0, 0, nullptr, &records);
    if (read == kPhaseFailed || records.empty())
        return kPhaseFailed;
    return buildExsInstrument(records, exsFolder);
}

std::int32_t ConversionJob::convertRoundRobinFolder(int group, const char* groupName, const char* groupFolder,
                                                    int layer, int roundRobin)
{
    (void)groupName;
    SimpleString folderName;
    roundRobinFolderName(roundRobin, folderName);
    const std::string folder = std::string(groupFolder) + "/" + folderName.text();
    std::string exs;
    // The first file in listing order with the extension "exs" is used and others are ignored. The
    // comparison is case-sensitive, so "EXS" does not match.
    for (const std::string& name : exsFilesOf(folder)) {
        const char* extension = pathExtension(name.c_str());
        if (extension && std::strcmp(extension, "exs") == 0) {
            exs = folder + "/" + name;
            break;
        }
    }
    if (exs.empty()) {
        messages->appendFormat("No EXS file found in folder %s", folder.c_str());
        return kPhaseFailed;
    }
    std::string linkFolder, outputRoot, commandText;
    if (!runExsConverter(exs.c_str(), linkFolder, outputRoot, commandText)) {
        messages->appendFormat("Vexo activation of parvix failed %s\n", commandText.c_str());
        return kPhaseFailed;
    }
    return readGroupStageTwo(group, groupFolder, layer, roundRobin, linkFolder.c_str());
}

std::int32_t ConversionJob::readGroupStageTwo(int group, const char* groupFolder, int layer, int roundRobin,
                                              const char* linkFolder)
{
    SimpleString folderName;
    roundRobinFolderName(roundRobin, folderName);
    // This is the same round robin folder in which convertRoundRobinFolder found the EXS file, so
    // samples beside that file are found first.
    const std::string search = std::string(groupFolder) + "/" + folderName.text();
    // The layer folder (<source>/<layer>/<group>) names the records' layer.
    const std::string layerFolder = exsParentFolder(groupFolder);
    // For "Source/Close/Sustain" this is "Source/Close", from which readLinks takes the layer name
    // "Close". A group folder without a parent gives its own name.
    const std::string named = layerFolder.empty() ? std::string(groupFolder) : layerFolder;
    // No vector is passed, since this reader stores its records through addZoneRecord under group,
    // layer and round robin. buildFolderBundles fetches them from there with zonesAt.
    const std::int32_t result =
        readLinks(LinkReader::Group, linkFolder, search.c_str(), group, layer, roundRobin, named.c_str(), nullptr);
    return result == kPhaseFailed ? kPhaseFailed : kPhaseDone;
}

std::int32_t ConversionJob::convertSublayerExsFile(int group, const char* instrumentFolder, const char* exsFile,
                                                   int sublayer, int roundRobin)
{
    (void)instrumentFolder;
    std::string linkFolder, outputRoot, commandText;
    if (!runExsConverter(exsFile, linkFolder, outputRoot, commandText)) {
        messages->appendFormat("Separate activation of parvix failed %s\n", commandText.c_str());
        return kPhaseFailed;
    }
    return readSublayerStageTwo(group, exsFile, sublayer, roundRobin, linkFolder.c_str());
}

std::int32_t ConversionJob::readSublayerStageTwo(int group, const char* exsFile, int sublayer, int roundRobin,
                                                 const char* linkFolder)
{
    // There is no search folder because this reader derives the sample folder from the EXS file.
    // The sublayer number goes in as the layer and must be an index into layerNames, which
    // supplies the records' layer name.
    const std::int32_t result =
        readLinks(LinkReader::Sublayer, linkFolder, nullptr, group, sublayer, roundRobin, exsFile, nullptr);
    return result == kPhaseFailed ? kPhaseFailed : kPhaseDone;
}

// ---- building the instrument of a single EXS file

std::int32_t ConversionJob::buildExsInstrument(const std::vector<ZoneRecord>& records, const char* exsFolder)
{
    if (records.empty())
        return kPhaseFailed;
    StringList stackNames;
    for (const ZoneRecord& record : records)
        stackNames.addIfAbsent(record.layerName.text(), 0);
    if (!library && !openDestinationLibrary())
        return kPhaseFailed;
    const std::string multisampleName = exsLastComponent(sourcePath.text());
    // Exactly one sample folder must have been collected, since its name becomes the instrument's
    // name.
    if (packFolders.count() == 0) {
        messages->append("ERROR:  no Sampled Instr folders found.\n");
        return kPhaseFailed;
    }
    if (packFolders.count() > 1) {
        messages->appendFormat("ERROR: Two or more Sampled Instr folders are being converted .. not supported yet:  "
                               "%s %s\n",
                               packFolders.textAt(0), packFolders.textAt(1));
        return kPhaseFailed;
    }
    const std::string instrumentName = exsLastComponent(packFolders.textAt(0));
    const char* libraryName = library->name.text();
    const SimpleString metadataFolder(exsFolder ? exsFolder : "");
    const SimpleString metadataName(multisampleName.c_str());

    SampledInstrument* instrument = library->findSampledInstrument(instrumentName.c_str());
    // An instrument that already exists keeps its bundles and waveforms. Only a new multisample is
    // built then, with zones that point at the samples it has.
    const bool reuse = instrument != nullptr;
    if (reuse) {
        messages->appendFormat("NOTE: Sampled Instrument \"%s\" already exists in %s and will be reused. To rebuild "
                               "the MORVA audio files, delete the Sampled Instr from MORVA data and start again.\n",
                               instrumentName.c_str(), libraryName);
        // The folder list may be emptied only now, after instrumentName was taken from it.
        packFolders.clear();
        messages->appendFormat("Reusing Instrument %s and Adding Multisample %s into library %s\n",
                               instrumentName.c_str(), multisampleName.c_str(), libraryName);
    } else {
        instrument = new SampledInstrument(instrumentName.c_str());
        instrument->pitchedFlag = 1;
        instrument->loaded = 1;
        if (exsFolder)
            AttributeList::readMetadataFile(metadataFolder, instrument->attributeText, &metadataName, false);
        instrument->folder.copyFrom(destinationFolder);
        // The instrument is registered while still empty, and its bundles follow below. If that
        // fails it is deleted here; once it has succeeded, this function no longer deletes it,
        // even if adding the multisample fails later.
        if (!addSampledInstrument(instrument)) {
            delete instrument;
            messages->appendFormat("Unable to add new Sampled Instr %s into MORVA: %s\n", instrumentName.c_str(),
                                   libraryName);
            return kPhaseFailed;
        }
        messages->appendFormat("Adding instrument \"%s\" and zoneMap \"%s\" into library \"%s\"\n",
                               instrumentName.c_str(), multisampleName.c_str(), libraryName);
        isValidFileName(instrumentName.c_str(), messages);
    }

    std::vector<const ZoneRecord*> all;
    // The pointers lead into the caller's vector, which must not change while they are in use.
    for (const ZoneRecord& record : records)
        all.push_back(&record);
    const std::vector<int> splits = keySplits(all);
    if (!reuse && splits.size() > 1) {
        for (std::size_t k = 0; k + 1 < splits.size(); ++k) {
            const int low = splits[k];
            const int high = splits[k + 1] - 1;
            char bundleName[40];
            std::snprintf(bundleName, sizeof bundleName, "Pitch %d-%d", low, high);
            auto* bundle = new HitBundle(bundleName);
            // The lowest key doubles as the bundle's number. The zones made further down get the
            // same value as hitKind, and that is how a zone finds its bundle.
            bundle->bundleKind = low;
            instrument->bundles.addObject(bundle, 1);
            // Each bundle gets all stacks in the same order, even those that stay empty in this
            // key range, so the lookup by name below finds one for each record.
            for (int s = 0; s < stackNames.count(); ++s)
                bundle->addLayerHitStack(new LayerHitStack(stackNames.textAt(s)));
            for (const ZoneRecord& record : records) {
                // The usual overlap test. A record that spans several ranges enters each of them:
                // with the splits 36, 38, 41 a record for 36-40 lands in both 36-37 and 38-40.
                if (!(record.minKey <= high && record.maxKey >= low))
                    continue;
                LayerHitStack* stack = stackNamed(bundle, record.layerName.text());
                // The middle of the record's velocity range picks the layer. With equal limits the
                // record becomes a further round robin of that layer. With other limits there is a
                // warning and the waveform still joins the layer found: for a layer 0-80 and a
                // record 40-100 the middle is 70, so the sample goes into 0-80.
                HitVelocity* layer = stack->findHitVelocity((record.minVelocity + record.maxVelocity) / 2);
                if (layer && (layer->minimum != record.minVelocity || layer->maximum != record.maxVelocity)) {
                    messages->appendFormat(" WARNING: roundRobin vel zone limits dont match: %d-%d vs. %d-%d\n",
                                           layer->minimum, layer->maximum, record.minVelocity, record.maxVelocity);
                } else if (!layer) {
                    layer = new HitVelocity();
                    layer->minimum = record.minVelocity;
                    layer->maximum = record.maxVelocity;
                    stack->addHitVelocity(layer);
                }
                addRoundRobin(layer, newRecordWaveform(record, "AudioFiles/" + instrumentName + "/" +
                                                                   exsLastComponent(record.samplePath.text())));
            }
        }
        // Comes after the loop, when all waveforms are in their layers.
        instrument->linkSamples(library);
    }

    auto* multisample = new InstrumentMultisample(multisampleName.c_str());
    // The metadata is read before "size" and "Specs" are written, so the computed values replace
    // any of the same name that it brings. Missing metadata is only noted.
    if (!exsFolder || !AttributeList::readMetadataFile(metadataFolder, multisample->attributeText, &metadataName, false))
        messages->append("No metadata file found.\n");
    char size[48];
    std::snprintf(size, sizeof size, "%.0f", static_cast<double>(totalSampleBytes));
    writeMultisampleAttribute(multisample, "size", size);
    multisample->folder.copyFrom(destinationFolder);

    if (reuse) {
        // Done before the lookups by file name below, which need the existing instrument's
        // waveforms.
        if (database)
            database->loadSampledInstrumentSamples(instrument);
        for (const ZoneRecord& record : records) {
            HitBundle* bundle = nullptr;
            LayerHitStack* stack = nullptr;
            HitVelocity* layer = nullptr;
            SampleWaveform* waveform =
                instrument->findWaveformByFileName(record.samplePath.text(), &bundle, &stack, &layer);
            if (!waveform || !bundle || !layer) {
                messages->appendFormat("Zone map refers to non-existent sample file %s in Instrument %s\n",
                                       record.samplePath.text(), instrumentName.c_str());
                continue;
            }
            // Here each record becomes a zone with its own key and velocity range. A new
            // instrument instead gets one zone per key range and leaves the velocities to its
            // layers.
            MultisampleZone* zone = newKeyRangeZone(record.minKey, record.maxKey, 0, instrument);
            zone->minVelocity = record.minVelocity;
            zone->maxVelocity = record.maxVelocity;
            // The waveform carries the tuning and level of an earlier import, so the zone stores
            // the factor between the two: a record level of 0.5 over a waveform level of 0.25
            // gives a volume of 2. A stored zero would divide by zero and gives 1 instead.
            zone->pitch = waveform->a440 != 0.0f ? record.a440 / waveform->a440 : 1.0f;
            zone->volume = waveform->level != 0.0f ? record.level / waveform->level : 1.0f;
            // The lowest velocity stands for the layer that holds the sample, so for a layer
            // 64-127 the value is 64.
            zone->fixedVelocity = layer->minimum;
            // Keeps the thousands of hitKind, which are 0 here, and takes the key part of the
            // bundle's number: a bundleKind of 1036 gives 36.
            zone->hitKind = (zone->hitKind / 1000) * 1000 + bundle->bundleKind % 1000;
            multisample->addZone(zone, 0);
        }
    } else if (splits.size() > 1) {
        // Uses the same splits as the bundles above, so each bundle has exactly one zone and the
        // low key matches its bundleKind.
        for (std::size_t k = 0; k + 1 < splits.size(); ++k)
            multisample->addZone(newKeyRangeZone(splits[k], splits[k + 1] - 1, splits[k], instrument), 0);
    }
    // Follows both branches because it looks up keys through the finished zones.
    writeSpecs(multisample, instrument);
    // On failure the multisample still belongs to this function and is deleted. After success it
    // must not be, as pendingObject then refers to it.
    if (!addCreatedObject(multisample, true)) {
        messages->appendFormat("ERROR:  Unable to add new Multisample %s into library %s.  Already exists?\n",
                               multisampleName.c_str(), libraryName);
        delete multisample;
        return kPhaseFailed;
    }
    pendingObject = multisample;
    checkVelocityLayers(instrument, *messages);
    return remarksResult();
}

// ---- the folder imports

void ConversionJob::buildFolderBundles(SampledInstrument* instrument, InstrumentMultisample* multisample, int group,
                                       bool sublayerImport)
{
    // Limited to kLayers, so layer names beyond that number get no stack.
    const int layerCount = std::min(layerNames.count(), kLayers);
    std::vector<const ZoneRecord*> all;
    for (int layer = 0; layer < layerCount; ++layer)
        for (int rr = 0; rr < kRoundRobins; ++rr)
            if (const std::vector<ZoneRecord>* cell = zonesAt(group, layer, rr))
                for (const ZoneRecord& record : *cell)
                    all.push_back(&record);
    // The splits come from all layers and round robins of the group together, so a bundle covers
    // the same keys in each of its stacks.
    const std::vector<int> splits = keySplits(all);
    const std::string groupName = groupNames.textAt(group);
    const std::string folderPrefix = "../" + std::string(instrumentFolderName.text()) + "/AudioFiles/";
    for (std::size_t k = 0; k + 1 < splits.size(); ++k) {
        const int low = splits[k];
        const int high = splits[k + 1] - 1;
        char bundleName[160];
        if (sublayerImport)
            std::snprintf(bundleName, sizeof bundleName, "Pitch %d-%d", low, high);
        else
            std::snprintf(bundleName, sizeof bundleName, "Pitch %s-%d-%d", groupName.c_str(), low, high);
        auto* bundle = new HitBundle(bundleName);
        // Packs two numbers into one: group 2 with lowest key 36 gives 2036, and modulo 1000 gives
        // the key back. This works as long as keys stay below 1000.
        bundle->bundleKind = low + group * 1000;
        instrument->bundles.addObject(bundle, 1);
        for (int layer = 0; layer < layerCount; ++layer) {
            auto* stack = new LayerHitStack(layerNames.textAt(layer));
            bundle->addLayerHitStack(stack);
            std::vector<const ZoneRecord*> stackRecords;
            for (int rr = 0; rr < kRoundRobins; ++rr)
                if (const std::vector<ZoneRecord>* cell = zonesAt(group, layer, rr))
                    for (const ZoneRecord& record : *cell)
                        if (!sublayerImport || (record.minKey == low && record.maxKey == high))
                            stackRecords.push_back(&record);
            const std::vector<int> velocities = velocitySplits(stackRecords);
            for (std::size_t v = 0; v + 1 < velocities.size(); ++v) {
                auto* velocityLayer = new HitVelocity();
                velocityLayer->minimum = velocities[v];
                velocityLayer->maximum = velocities[v + 1] - 1;
                stack->addHitVelocity(velocityLayer);
                // Every record's key borders are among the splits, so a record covers a key range
                // wholly or not at all, and one key in the middle is enough to test. Keys 36-39
                // are tested at 37, and velocities 0-63 at 31.
                const int key = (low + high) / 2;
                const int velocity = (velocities[v] + velocities[v + 1] - 1) / 2;
                for (int rr = 0; rr < kRoundRobins; ++rr) {
                    const std::vector<ZoneRecord>* cell = zonesAt(group, layer, rr);
                    if (!cell)
                        continue;
                    for (const ZoneRecord& record : *cell) {
                        if (record.minKey > key || record.maxKey < key || record.minVelocity > velocity ||
                            record.maxVelocity < velocity)
                            continue;
                        std::string file = exsLastComponent(record.samplePath.text());
                        // In this mode the file name carries the layer name, so "Kick.wav" in
                        // layer "Close" becomes "Kick Close.wav". Layers that share a source file
                        // thus refer to different files.
                        if (importMode == kImportMultichannel) {
                            const char* extension = pathExtension(file.c_str());
                            const std::string stem = exsNameWithoutExtension(file.c_str());
                            file = stem + " " + record.layerName.text() + "." + (extension ? extension : "");
                        }
                        addRoundRobin(velocityLayer, newRecordWaveform(record, folderPrefix + file));
                        // At most one waveform per round robin goes into a velocity layer; the
                        // first matching record in the cell wins.
                        break;
                    }
                }
            }
        }
        // One zone per bundle, with the same number as its bundleKind and the full velocity range;
        // the choice by velocity is left to the bundle's layers.
        multisample->addZone(newKeyRangeZone(low, high, low + group * 1000, instrument), 0);
    }
    instrument->linkSamples(library);
}

SampledInstrument* ConversionJob::startFolderInstrument(const char* instrumentName)
{
    if (!library && !openDestinationLibrary())
        return nullptr;
    const char* libraryName = library->name.text();
    // Unlike buildExsInstrument, an existing instrument ends the work here: the null result makes
    // both callers return null without building a multisample.
    if (library->findSampledInstrument(instrumentName)) {
        messages->appendFormat("NOTE: Sampled Instrument \"%s\" already exists in %s; delete the Sampled Instr from "
                               "MORVA data and start again.\n",
                               instrumentName, libraryName);
        packFolders.clear();
        messages->appendFormat("Reusing Instrument %s in library %s\n", instrumentName, libraryName);
        return nullptr;
    }
    auto* instrument = new SampledInstrument(instrumentName);
    instrument->pitchedFlag = 1;
    instrument->loaded = 1;
    instrument->folder.copyFrom(destinationFolder);
    // The instrument goes into the library still empty, and the callers fill it with
    // buildFolderBundles. It is deleted here only if it could not be added.
    if (!addSampledInstrument(instrument)) {
        delete instrument;
        messages->appendFormat("Unable to add new Sampled Instr %s into MORVA: %s\n", instrumentName, libraryName);
        return nullptr;
    }
    messages->appendFormat("Adding instrument \"%s\"  into library \"%s\"\n", instrumentName, libraryName);
    isValidFileName(instrumentName, messages);
    return instrument;
}

SampledInstrument* ConversionJob::buildGroupInstrument(const char* instrumentName, int group)
{
    SampledInstrument* instrument = startFolderInstrument(instrumentName);
    if (!instrument)
        return nullptr;
    const char* libraryName = library->name.text();
    auto* multisample = new InstrumentMultisample(instrumentName);
    multisample->folder.copyFrom(destinationFolder);
    buildFolderBundles(instrument, multisample, group, false);
    tagGroupInstrument(multisample, group);
    // Bundles, zones and tags are complete before the multisample is handed over. If adding it
    // fails, only the multisample is deleted; the instrument was registered earlier and stays.
    if (!addCreatedObject(multisample, true)) {
        delete multisample;
        messages->appendFormat("ERROR:  Unable to add new Multisample %s into library %s.  Already exists?\n",
                               instrumentName, libraryName);
        return nullptr;
    }
    return instrument;
}

SampledInstrument* ConversionJob::buildSublayerInstrument(const char* instrumentName, int group)
{
    SampledInstrument* instrument = startFolderInstrument(instrumentName);
    if (!instrument)
        return nullptr;
    auto* multisample = new InstrumentMultisample(instrumentName);
    multisample->folder.copyFrom(destinationFolder);
    buildFolderBundles(instrument, multisample, group, true);
    tagSublayerInstrument(multisample);
    addCreatedObject(multisample, false);  // the commit adds it to the library
    return instrument;
}

void ConversionJob::tagGroupInstrument(InstrumentMultisample* multisample, int group)
{
    const std::string groupName = groupNames.textAt(group);
    writeMultisampleAttribute(multisample, "Cluster", groupName.c_str(), true);
    bool hasRelease = false;
    // Searches all groups of the import, not just this one. With a "Release" group present, the
    // "Sustain" group of folder "Piano" is given "Piano Release" as its ReleaseIM. The release
    // group itself gets no such tag.
    for (int i = 0; i < groupNames.count(); ++i)
        if (std::strcmp(groupNames.textAt(i), "Release") == 0)
            hasRelease = true;
    if (groupName != "Release" && hasRelease)
        writeMultisampleAttribute(multisample, "ReleaseIM",
                                   (std::string(instrumentFolderName.text()) + " Release").c_str(), true);
}

void ConversionJob::tagSublayerInstrument(InstrumentMultisample* multisample)
{
    const std::string folder = instrumentFolderName.text();
    // The order of the tests matters: a folder named "Legato Release" counts as "Release". The
    // search is case-sensitive, and a name with neither word gives "Sustain".
    const char* cluster = folder.find("Release") != std::string::npos  ? "Release"
                          : folder.find("Legato") != std::string::npos ? "Legato"
                                                                       : "Sustain";
    writeMultisampleAttribute(multisample, "Cluster", cluster, true);
    // A copy is sorted because the order of layerNames must stay: layer numbers are indexes into
    // it.
    StringList sorted;
    for (int i = 0; i < layerNames.count(); ++i)
        sorted.addCString(layerNames.textAt(i));
    sorted.sortNoCase();
    for (int i = 0; i < sorted.count(); ++i) {
        char name[24];
        // Numbers start at 1 and follow the sorted order, not the layer index: the layers "Room"
        // and "close" give Sublayer_1 "close" and Sublayer_2 "Room".
        std::snprintf(name, sizeof name, "Sublayer_%d", i + 1);
        writeMultisampleAttribute(multisample, name, sorted.textAt(i), true);
    }
}
