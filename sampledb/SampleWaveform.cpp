/*
 * Finds, opens, reads and writes the audio file reference of one waveform. A relative path goes
 * through searchFolders, which hands each candidate to a callback: resolveAudioFilePath only asks
 * whether it exists, while getSampleFileInfo tries to open it and then stores the full path that
 * worked. Writing turns a full path back into a relative one, against a given base folder or the
 * folders from collectSearchFolders. The searches share one process-wide hint, so a search for one
 * waveform can change the folder order for the next. Owner group and library must be set
 * beforehand, or their folders are left out.
 */
#include "SampleWaveform.h"

#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "PathTexts.h"
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SoundGroup.h"
#include "StringList.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <cstring>

namespace {

// Relaxed access is enough because no other data is published through the hint: a stale value only
// changes which folder is tried first.
std::atomic<int32_t> libraryPathHint{0};

// A group or library folder as the searches use it: links resolved.
SimpleString resolvedFolder(const SimpleString& folder)
{
    SimpleString resolved(folder);
    resolveSymbolicLink(resolved);
    return resolved;
}

SimpleString joined(const SimpleString& folder, const char* path)
{
    SimpleString out(folder);
    appendPathComponent(out, path);
    return out;
}

// The candidate paths of one search, in order, each tagged with whether it
// came through the library folder (which sets the hint) and whether it belongs
// to the folder attempts whose error codes tell the most.
struct SearchStep {
    enum Kind { kHintedLibrary, kGroup, kLibrary, kExtra };
};

// Walks the search of a waveform with a relative path; `attempt` answers 0 on
// success or an error code (1: not there). Returns the step kind that found
// it, or -1; lastCode/tellingCode collect the error rule of the file search.
template <class Attempt>
int searchFolders(const SampleWaveform& waveform, SimpleString& out, Attempt attempt)
{
    // This points into the waveform's own text, so a callback must not change audioFilePath;
    // getSampleFileInfo stores the found path only after the search has ended.
    const char* path = waveform.audioFilePath.text();
    SimpleString libraryFolder;
    if (waveform.library)
        libraryFolder = resolvedFolder(waveform.library->path);
    // With the hint on, a file in the library wins over one with the same relative path in the
    // group's folders; with it off, the group comes first.
    if (libraryPathHint.load(std::memory_order_relaxed) && waveform.library) {
        out = joined(libraryFolder, path);
        if (attempt(out, SearchStep::kHintedLibrary) == 0)
            return SearchStep::kHintedLibrary;
    }
    // Reached with the hint off, after a hinted miss, or for a waveform without a library; the
    // hint then stays off until a library step succeeds again.
    libraryPathHint.store(0, std::memory_order_relaxed);
    const SoundGroup* group = waveform.ownerGroup;
    if (group && group->keepsOwnFolder()) {
        // Group folder /G and group name Kit give /G/Kit/a.wav first, then /G/a.wav.
        SimpleString groupFolder = resolvedFolder(group->folder);
        SimpleString own(groupFolder);
        appendPathComponent(own, group->name.text());
        out = joined(own, path);
        if (attempt(out, SearchStep::kGroup) == 0)
            return SearchStep::kGroup;
        out = joined(groupFolder, path);
        if (attempt(out, SearchStep::kGroup) == 0)
            return SearchStep::kGroup;
    }
    if (waveform.library) {
        out = joined(libraryFolder, path);
        if (attempt(out, SearchStep::kLibrary) == 0) {
            libraryPathHint.store(1, std::memory_order_relaxed);
            return SearchStep::kLibrary;
        }
    }
    for (int i = 0; i < audioSearchFolders.count(); ++i) {
        out = joined(SimpleString(audioSearchFolders.textAt(i)), path);
        if (attempt(out, SearchStep::kExtra) == 0)
            return SearchStep::kExtra;
    }
    // After a failed search out holds the last candidate, or its old text if there was no folder
    // to try.
    return -1;
}

// path relative to base when it lies inside it (a whole component), else null.
const char* insideFolder(const char* path, const char* base)
{
    if (!path || !base || !*base)
        return nullptr;
    // Trailing slashes are dropped so that /lib/ and /lib act alike. For both, /lib/a.wav gives
    // a.wav, while /library/a.wav fails the '/' test and /lib/ has nothing left to return.
    std::size_t baseLength = std::strlen(base);
    while (baseLength > 1 && base[baseLength - 1] == '/')
        --baseLength;
    if (std::strncmp(path, base, baseLength) != 0 || path[baseLength] != '/' || !path[baseLength + 1])
        return nullptr;
    return path + baseLength + 1;
}

} // namespace

bool libraryPathHintIsSet()
{
    return libraryPathHint.load(std::memory_order_relaxed) != 0;
}

void setLibraryPathHint(bool on)
{
    libraryPathHint.store(on ? 1 : 0, std::memory_order_relaxed);
}

SampleWaveform::SampleWaveform() : audioFilePath("") {}

SampleWaveform::~SampleWaveform() = default;

bool SampleWaveform::isPlayable(int mode3Only) const
{
    // The tap is read once, so the null test and the mode test see the same pointer even if setTap
    // runs in between.
    SampleFileSpigot* spigot = getTap();
    if (!spigot)
        return false;
    return !mode3Only || spigot->mode == kSpigotWholeWithReversed;
}

int SampleWaveform::writeXml(XmlElement& element)
{
    return writeXmlWithBase(element, nullptr);
}

int SampleWaveform::writeXmlWithBase(XmlElement& element, const char* baseFolder)
{
    // A skipped waveform answers 1 as well, so it does not count as a failure.
    if (baseFolder && !getTap())
        return 1;
    SimpleString written(audioFilePath);
    if (baseFolder) {
        if (const char* relative = insideFolder(audioFilePath.text(), baseFolder))
            written.assign(relative);
    } else if (isAbsolutePath(audioFilePath.text())) {
        // Only the written text becomes relative, and audioFilePath keeps the full path. When no
        // search folder matches, the full path is written.
        StringList folders;
        collectSearchFolders(folders);
        SimpleString relative;
        if (findPathInFolderList(audioFilePath.text(), 0, folders, relative))
            written.copyFrom(relative);
    }
    element.openTag(className());
    element.writeIntAttribute("RoundRobinSequenceNum", roundRobinSequenceNum);
    element.writeIntAttribute("BaseNote", baseNote);
    element.writeAttribute("AudioFilePath", written.text());
    element.writeFloatAttribute("Level", level);
    element.writeFloatAttribute("A440", a440);
    element.endAttributes();
    element.closeTag(className());
    return 1;
}

int SampleWaveform::readXml(XmlElement& element)
{
    element.getIntAttribute("BaseNote", baseNote);
    element.getAttribute("AudioFilePath", audioFilePath);
    element.getFloatAttribute("Level", level);
    element.getFloatAttribute("A440", a440);
    element.getIntAttribute("RoundRobinSequenceNum", roundRobinSequenceNum);
    return 1;
}

void SampleWaveform::copyFrom(const SampleWaveform& other)
{
    level = other.level;
    audioFilePath.copyFrom(other.audioFilePath);
    baseNote = other.baseNote;
    a440 = other.a440;
    roundRobinSequenceNum = other.roundRobinSequenceNum;
    // The copy belongs to nobody yet: until its owners are set, a relative path is looked for in
    // the extra sample folders only. The reference and run-time values of the target stay as they
    // were.
    setTap(nullptr);
    ownerGroup = nullptr;
    library = nullptr;
}

void SampleWaveform::collectSearchFolders(StringList& list) const
{
    // The group's own folder goes first, as in a search without the hint. Its parent folder, which
    // searchFolders also tries, is not listed.
    if (ownerGroup && ownerGroup->keepsOwnFolder()) {
        SimpleString own = resolvedFolder(ownerGroup->folder);
        appendPathComponent(own, ownerGroup->name.text());
        if (pathExists(own.text()))
            list.addCopy(own);
    }
    if (library) {
        SimpleString libraryFolder = resolvedFolder(library->path);
        if (pathExists(libraryFolder.text()))
            list.addCopy(libraryFolder);
    }
    // Unlike the folders above, these are added without testing that they exist.
    for (int i = 0; i < audioSearchFolders.count(); ++i)
        list.addCString(audioSearchFolders.textAt(i));
}

int SampleWaveform::resolveAudioFilePath(SimpleString& out) const
{
    // A full path is tested as it stands: there is no fallback to the search folders, and the hint
    // is left alone.
    if (isAbsolutePath(audioFilePath.text())) {
        out.copyFrom(audioFilePath);
        return pathExists(out.text()) ? 1 : 0;
    }
    int found = searchFolders(*this, out, [](const SimpleString& candidate, int) {
        return pathExists(candidate.text()) ? 0 : 1;
    });
    return found >= 0 ? 1 : 0;
}

SampleFile* getSampleFileInfo(SampleWaveform* waveform, int* outError)
{
    if (outError)
        *outError = 0;
    if (!waveform)
        return nullptr;
    if (isAbsolutePath(waveform->audioFilePath.text())) {
        int ignored = 0;
        return openSampleFile(waveform->audioFilePath.text(), &ignored);
    }
    SampleFile* opened = nullptr;
    int tellingCode = 0;      // latest folder attempt that failed other than "not found"
    bool folderAttempts = false;
    int lastCode = 1;
    SimpleString candidate;
    int found = searchFolders(*waveform, candidate, [&](const SimpleString& path, int kind) {
        int code = 0;
        opened = openSampleFile(path.text(), &code);
        if (opened)
            return 0;
        // searchFolders takes 0 for success, so a failed open that gave no code must be turned
        // into 1.
        if (code == 0)
            code = 1;
        lastCode = code;
        // Failures in the extra folders reach lastCode only, so a plain miss there cannot hide why
        // a file in the group or library folder did not open.
        if (kind != SearchStep::kExtra) {
            folderAttempts = true;
            if (code != 1)
                tellingCode = code;
        }
        return code;
    });
    if (found >= 0) {
        // Later calls take the absolute-path branch and search no more; writeXml makes the path
        // relative again where it can.
        waveform->audioFilePath.copyFrom(candidate);
        return opened;
    }
    logMessage("SampleWaveform::getSampleFileInfo - exhausted path search %s", waveform->audioFilePath.text());
    // If the group attempts give 1, the library 4 and an extra folder 1, the result is 4. If group
    // and library gave nothing but 1, the result is 1 whatever the extra folders answered.
    // lastCode counts only without such attempts, and is still 1 when nothing was tried.
    if (outError)
        *outError = tellingCode ? tellingCode : (folderAttempts ? 1 : lastCode);
    return nullptr;
}
