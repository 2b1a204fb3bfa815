/*
 * Turns a suite folder and its LOOPSUITE element into lists of loops and recordings, and writes
 * them back. Reading scans the sub-folders first and then ties each LOOP child to a recording
 * found there. Loops hold plain pointers to recordings, and several loops may share one, so a
 * removed loop or recording moves to a second list and is deleted only with the suite. Imports and
 * audio removals change the folders on disk at once, but of the edits here only moveLoop rewrites
 * data.xml; after the others the caller has to call writeDataXml.
 */
#include "LoopSuite.h"

#include "ArchiveXmlDocument.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "Loop.h"
#include "MemoryAudioFile.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// Puts the result last, where setPathByAppending takes it in the middle, so calls here read
// folder, name, result.
void joinTo(const char* folder, const char* name, SimpleString& out)
{
    setPathByAppending(folder, out, name);
}

} // namespace

LoopSuite::LoopSuite() : authorInfo(SimpleString::reserve256) {}

LoopSuite::~LoopSuite()
{
    // Unloading goes through the loops, so it has to happen while both loops and recordings still
    // exist. The recordings' destructor unloads again and then finds nothing left to free.
    for (int i = 0; i < loops.count(); ++i)
        if (Loop* loop = loopAt(i); loop && loop->audio)
            loop->audio->unload();
    // A pointer may stand only once in these lists, or it would be deleted twice; the removal
    // methods therefore look in removedLoops before adding to it.
    for (PointerArray* list : {&loops, &removedLoops, &unmatchedLoops})
        for (int i = 0; i < list->count(); ++i)
            delete static_cast<Loop*>(list->at(i));
    for (PointerArray* list : {&audioFiles, &removedAudio})
        for (int i = 0; i < list->count(); ++i)
            delete static_cast<MemoryAudioFile*>(list->at(i));
}

// ---- data.xml -------------------------------------------------------------------------------

LoopSuite* LoopSuite::readXml(const XmlElement& element, const char* suiteFolder)
{
    LoopSuite* suite = new LoopSuite();
    element.getAttribute("AUTHORINFO", suite->authorInfo);
    suite->sortByName = element.intAttribute("NDSSRT", 1);
    // Must come before the LOOP children are read, because readSuiteLoop is handed the recordings
    // this scan finds.
    suite->scanAudioFolders(suiteFolder);
    MemoryAudioFile* const* files = static_cast<MemoryAudioFile* const*>(suite->audioFiles.items());
    XmlElement child;
    while (element.nextChild(child)) {
        if (child.name.compare("LOOP") != 0)
            continue;
        // A child ends in one of three ways: a loop with its recording, a loop set aside in
        // unmatched, or neither, in which case it is dropped.
        Loop* unmatched = nullptr;
        if (Loop* loop = Loop::readSuiteLoop(child, suite->audioFiles.count(), files, &unmatched))
            suite->loops.addPointer(loop);
        else if (unmatched)
            suite->unmatchedLoops.addPointer(unmatched);
    }
    // The unmatched loops are not sorted; they keep the order of the file.
    if (suite->sortByName)
        suite->sortLoopsByName();
    return suite;
}

void LoopSuite::writeXml(XmlElement& element) const
{
    // NAME is taken from the folder's last path component, so it follows a renamed folder. readXml
    // does not read it back.
    SimpleString suiteName;
    getName(suiteName);
    element.writeAttribute("NAME", suiteName.text());
    element.writeAttribute("AUTHORINFO", authorInfo.text());
    element.writeIntAttribute("NDSSRT", sortByName);
    element.endAttributes();
    // Unmatched loops are written after the others, so their place can change: with sorting off,
    // A, B, C with B's recording missing is written back as A, C, B.
    for (const PointerArray* list : {&loops, &unmatchedLoops}) {
        for (int i = 0; i < list->count(); ++i) {
            element.openTag("LOOP");
            static_cast<const Loop*>(list->at(i))->writeXml(element, nullptr, -1, 1);
            element.closeTag("LOOP");
        }
    }
}

int LoopSuite::writeDataXml() const
{
    SimpleString path;
    joinTo(folder.text(), "data.xml", path);
    // The elements go to data.xml.writing beside the target, so data.xml stays whole while they
    // are being written.
    SimpleString temporary(path);
    temporary.append(".writing");
    ArchiveXmlDocument document(temporary);
    XmlElement element;
    if (!document.beginWriting(element))
        return 0;
    element.openTag("LOOPSUITE");
    writeXml(element);
    element.closeTag("LOOPSUITE");
    // The document is closed before the replacement, so that a file whose writing failed at the
    // end never takes the place of data.xml.
    if (!document.close() || !commitFileReplacement(temporary, path.text())) {
        deleteFile(temporary.text());
        return 0;
    }
    return 1;
}

void LoopSuite::scanAudioFolders(const char* suiteFolder)
{
    folder.assign(suiteFolder ? suiteFolder : "");
    // Files of an earlier scan stay owned until the suite goes.
    for (int i = 0; i < audioFiles.count(); ++i)
        removedAudio.addPointer(audioFiles.at(i));
    // Loops read earlier may still point at the old records, which is why these were moved to
    // removedAudio and not deleted.
    audioFiles.clear();
    if (!isFolder(folder.text()))
        return;
    StringList names;
    listFolder(folder.text(), names, 1);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        SimpleString sub, audioPath, capitalPath;
        joinTo(folder.text(), name, sub);
        joinTo(sub.text(), "audio", audioPath);
        // Where file names are case-sensitive, a recording stored as "Audio" is missed by this
        // test and is looked for separately below.
        if (!pathExists(audioPath.text())) {
            joinTo(sub.text(), "Audio", capitalPath);
            if (pathExists(capitalPath.text())) {
                // Copying first and deleting after a successful copy means one complete file
                // exists at each moment.
                if (copyFile(capitalPath.text(), audioPath.text(), 1))
                    deleteFile(capitalPath.text());
                else
                    audioPath.assign(capitalPath.text()); // read-only place: read it where it is
            }
        }
        // The record is added even when no file was found. The constructor reads just the file's
        // properties, not its samples, and a missing file leaves frameCount at 0.
        audioFiles.addPointer(new MemoryAudioFile(audioPath.text(), name));
    }
}

void LoopSuite::audioFolderOf(const char* audioName, SimpleString& out) const
{
    joinTo(folder.text(), audioName, out);
}

// Only the stored paths change: no file is moved, and samples already loaded stay in memory. Later
// loads read from the new place. Records in removedAudio keep their old paths.
void LoopSuite::setFolder(const char* newFolder)
{
    folder.assign(newFolder ? newFolder : "");
    // Every recording lives in the sub-folder named after it.
    for (PointerArray* list : {&audioFiles})
        for (int i = 0; i < list->count(); ++i) {
            MemoryAudioFile* file = static_cast<MemoryAudioFile*>(list->at(i));
            SimpleString sub, audioPath;
            audioFolderOf(file->nameText(), sub);
            joinTo(sub.text(), "audio", audioPath);
            file->setPath(audioPath.text());
        }
}

// ---- lookups --------------------------------------------------------------------------------

void LoopSuite::getName(SimpleString& out) const
{
    copyLastPathComponent(folder.text(), out);
}

// Gives the first exact match. Letter case counts here, unlike in the sort, so "Kick" and "kick"
// are two different names.
int LoopSuite::findLoopIndex(const char* loopName) const
{
    if (!loopName)
        return -1;
    for (int i = 0; i < loops.count(); ++i)
        if (std::strcmp(loopAt(i)->name.text(), loopName) == 0)
            return i;
    return -1;
}

Loop* LoopSuite::findLoop(const char* loopName) const
{
    // A name that is not found passes -1 on, so this relies on PointerArray::at answering null for
    // it.
    return loopAt(findLoopIndex(loopName));
}

MemoryAudioFile* LoopSuite::findAudioFile(const char* audioName) const
{
    for (int i = 0; audioName && i < audioFiles.count(); ++i) {
        MemoryAudioFile* file = getAudioFile(i);
        if (std::strcmp(file->nameText(), audioName) == 0)
            return file;
    }
    return nullptr;
}

MemoryAudioFile* LoopSuite::getAudioFile(int index) const
{
    return static_cast<MemoryAudioFile*>(audioFiles.at(index));
}

bool LoopSuite::holdsAudio(const MemoryAudioFile* file) const
{
    if (!file)
        return false;
    for (const PointerArray* list : {&audioFiles, &removedAudio})
        if (list->indexOfPointer(file) >= 0)
            return true;
    // The audio lists alone do not settle it: appendLoop takes a loop whatever recording it points
    // to, so the loops are asked too.
    for (const PointerArray* list : {&loops, &removedLoops, &unmatchedLoops})
        for (int i = 0; i < list->count(); ++i)
            if (static_cast<const Loop*>(list->at(i))->audio == file)
                return true;
    return false;
}

// Removed and unmatched loops do not count. removeLoop depends on this when it asks whether the
// loop just taken out was the last user.
int LoopSuite::countLoopsUsingAudio(const MemoryAudioFile* file) const
{
    int n = 0;
    for (int i = 0; i < loops.count(); ++i)
        if (loopAt(i)->audio == file)
            ++n;
    return n;
}

Loop* LoopSuite::getNthLoopUsingAudio(const MemoryAudioFile* file, int n) const
{
    // n counts from 0 and goes down only on a match, since the audio test comes first. With
    // recordings A, B, A and n 1, index 0 lowers n to 0, index 1 is passed over and index 2 is
    // returned. A negative n finds nothing.
    for (int i = 0; i < loops.count(); ++i)
        if (loopAt(i)->audio == file && n-- == 0)
            return loopAt(i);
    return nullptr;
}

// Returns the number of matches, while *inOutCount receives how many fitted. With 5 matches and
// room for 3, out gets 3 loops, *inOutCount becomes 3 and the result is 5. A null inOutCount means
// no room, so nothing is stored.
int LoopSuite::listLoopsUsingAudio(const MemoryAudioFile* file, Loop** out, int* inOutCount) const
{
    const int room = inOutCount ? *inOutCount : 0;
    int n = 0;
    for (int i = 0; i < loops.count(); ++i) {
        if (loopAt(i)->audio != file)
            continue;
        if (out && n < room)
            out[n] = loopAt(i);
        ++n;
    }
    if (inOutCount)
        *inOutCount = std::min(n, room);
    return n;
}

// ---- loading --------------------------------------------------------------------------------

int LoopSuite::loadLoopAudio(int index)
{
    if (Loop* loop = loopAt(index); loop && loop->audio) {
        // Asking for a channel is what reads the samples, so the returned pointers are ignored.
        // Once the first call has loaded the file, the second reads nothing more; for a mono
        // recording it just gives null.
        loop->audio->getChannel(0);
        loop->audio->getChannel(1);
    }
    return loops.count();
}

void LoopSuite::loadAllAudio()
{
    for (int i = 0; i < loops.count(); ++i)
        loadLoopAudio(i);
}

int LoopSuite::unloadAllAudio()
{
    // One bad result does not stop the loop: the remaining recordings are still unloaded, and the
    // last result other than 1 is returned.
    int status = 1;
    for (int i = 0; i < loops.count(); ++i)
        if (MemoryAudioFile* file = loopAt(i)->audio) {
            const int result = file->unload();
            if (result != 1)
                status = result;
        }
    return status;
}

void LoopSuite::lockAllAudio()
{
    for (int i = 0; i < loops.count(); ++i)
        if (MemoryAudioFile* file = loopAt(i)->audio) {
            // The request has to come first, because lockMemory does nothing without it.
            // lockMemory then also loads samples that are not in memory yet, so this call can read
            // many files.
            file->requestMemoryLock();
            file->lockMemory();
        }
}

void LoopSuite::unlockAllAudio()
{
    for (int i = 0; i < loops.count(); ++i)
        if (MemoryAudioFile* file = loopAt(i)->audio)
            file->unlockMemory();
}

long long LoopSuite::getAudioMemorySize() const
{
    long long bytes = 0;
    // Goes over the recordings and not the loops, so one shared by several loops is counted once.
    // Unloaded recordings add 0, and removed ones are left out.
    for (int i = 0; i < audioFiles.count(); ++i)
        bytes += getAudioFile(i)->getMemorySize();
    return bytes;
}

// ---- listing --------------------------------------------------------------------------------

void LoopSuite::listLoopNames(StringList& names) const
{
    names.clear();
    for (int i = 0; i < loops.count(); ++i)
        names.addCString(loopAt(i)->name.text());
}

int LoopSuite::countSubfolders() const
{
    // The leading :: selects the free function; without it the name would find this method, which
    // takes no argument.
    return ::countSubfolders(folder.text());
}

int LoopSuite::listSubfolders(SimpleString* texts, int count) const
{
    StringList names;
    listFolder(folder.text(), names, 1);
    // The return value is the full number of names, whatever count allows, so a call with null
    // texts can be used to learn the size needed.
    for (int i = 0; texts && i < count && i < names.count(); ++i)
        texts[i].assign(names.textAt(i));
    return names.count();
}

// ---- editing --------------------------------------------------------------------------------

void LoopSuite::sortLoopsByName()
{
    Loop** first = static_cast<Loop**>(loops.items());
    if (!first)
        return;
    // Names differing only in letter case compare equal and keep their present order: beat, Alpha,
    // Beat becomes Alpha, beat, Beat.
    std::stable_sort(first, first + loops.count(),
                     [](const Loop* a, const Loop* b) { return strcasecmp(a->name.text(), b->name.text()) < 0; });
}

// The suite deletes the loop from here on, so the caller gives up ownership and must not append a
// loop the suite already holds. The loop goes to the end; sorting is left to the caller.
void LoopSuite::appendLoop(Loop* loop)
{
    if (loop)
        loops.addPointer(loop);
}

int LoopSuite::renameLoopAudio(MemoryAudioFile* file, const char* newName)
{
    if (!file || !newName || !*newName)
        return 0;
    SimpleString newFolder;
    audioFolderOf(newName, newFolder);
    // An existing folder is refused, so two recordings are never merged. This also refuses the
    // name the recording already has.
    if (pathExists(newFolder.text()))
        return 0;
    // The file is always called "audio", so renaming a recording means renaming its parent folder.
    // Path and name change only after that has succeeded, which keeps the record in step with the
    // disk.
    std::unique_ptr<SimpleString> oldFolder(parentFolder(file->pathText()));
    if (!oldFolder || !renameFile(oldFolder->text(), newFolder.text()))
        return 0;
    SimpleString audioPath;
    joinTo(newFolder.text(), "audio", audioPath);
    file->setPath(audioPath.text());
    file->setName(newName);
    return 1;
}

int LoopSuite::renameLoop(Loop* loop, const char* newName, int renameAudio)
{
    if (!loop || !newName || loops.indexOfPointer(loop) < 0)
        return 0;
    const int other = findLoopIndex(newName);
    // The loop's own present name is allowed, so it can be renamed to itself.
    if (other >= 0 && loopAt(other) != loop)
        return 0;
    loop->name.assign(newName);
    // The loop's new name stands whatever renameLoopAudio answers. A shared recording gets the new
    // name for all the loops that use it.
    if (renameAudio && loop->audio)
        renameLoopAudio(loop->audio, newName);
    return 1;
}

void LoopSuite::removeLoop(Loop* loop, int removeUnusedAudio)
{
    if (!loop)
        return;
    bool found = false;
    // Runs from the end, so removeAt does not shift entries still to be visited.
    for (int i = loops.count() - 1; i >= 0; --i)
        if (loops.at(i) == loop) {
            loops.removeAt(i);
            found = true;
        }
    // A loop that was not in the list is left alone and does not become the suite's property.
    if (!found)
        return;
    if (removedLoops.indexOfPointer(loop) < 0)
        removedLoops.addPointer(loop);
    // The loop is already out of the list here, so a count of 0 means no other current loop uses
    // the recording.
    if (removeUnusedAudio && loop->audio && countLoopsUsingAudio(loop->audio) == 0)
        removeAudioFile(loop->audio);
}

void LoopSuite::removeAudioFile(MemoryAudioFile* file)
{
    const int index = audioFiles.indexOfPointer(file);
    if (index >= 0)
        removeAudioAt(index);
}

void LoopSuite::removeAudioAt(int index)
{
    MemoryAudioFile* file = getAudioFile(index);
    if (!file)
        return;
    // Loops go along with their recording. They keep their pointer to it, which stays valid
    // because the record itself is kept in removedAudio.
    for (int i = loops.count() - 1; i >= 0; --i) {
        Loop* loop = loopAt(i);
        if (loop->audio != file)
            continue;
        loops.removeAt(i);
        if (removedLoops.indexOfPointer(loop) < 0)
            removedLoops.addPointer(loop);
    }
    // The whole sub-folder is deleted from disk, not just the file in it.
    std::unique_ptr<SimpleString> audioFolder(parentFolder(file->pathText()));
    if (audioFolder)
        deleteFolder(audioFolder->text(), 0);
    file->unload();
    removedAudio.addPointer(file);
    // Nothing above changes audioFiles, so index still names this recording.
    audioFiles.removeAt(index);
}

MemoryAudioFile* LoopSuite::importAudio(const char* sourcePath, const char* audioName, const LoopParts* parts,
                                        int link, int reuse)
{
    if (!sourcePath || !audioName || !*audioName)
        return nullptr;
    SimpleString sub, destination;
    audioFolderOf(audioName, sub);
    joinTo(sub.text(), "audio", destination);
    // A recording of the suite already at the destination is never written over.
    for (int i = 0; i < audioFiles.count(); ++i)
        if (std::strcmp(getAudioFile(i)->pathText(), destination.text()) == 0)
            return reuse ? getAudioFile(i) : nullptr;
    // Has to be noted before makeFolder runs: after a failed copy, only a folder made here is
    // deleted, not one that was there before.
    const bool madeFolder = !pathExists(sub.text());
    makeFolder(folder.text());
    makeFolder(sub.text());
    const int done = link ? makeLinkFile(destination.text(), sourcePath, 1)
                          : copyFile(sourcePath, destination.text(), 1);
    if (!done) {
        if (madeFolder)
            deleteFolder(sub.text(), 0);
        return nullptr;
    }
    MemoryAudioFile* file = new MemoryAudioFile(destination.text(), audioName);
    audioFiles.addPointer(file);
    // Without slices the recording joins the suite with no loop, as importAudioForLoop needs,
    // whose caller builds the loop itself.
    if (parts && parts->slices) {
        Loop* loop = new Loop(file, 1, parts->slices, parts->sliceCount, parts->stepCount, parts->tempo,
                              parts->stepBegins, parts->stepEnds, parts->stepSlices, parts->ticksPerQuarter,
                              parts->numerator, parts->denominator);
        loop->name.assign(audioName);
        // A tempo below 1 asks for the tempo in the first three characters of the name, held to 20
        // to 300: "128 funk" gives 128, "95_beat" gives 95, and "beat" reads as 0 and becomes 20.
        // The fourth, zeroed character ends the text.
        if (parts->tempo < 1.0f && loop->sequence) {
            char digits[4] = {};
            std::strncpy(digits, audioName, 3);
            loop->sequence->tempo = (float)std::clamp(std::atoi(digits), 20, 300);
        }
        appendLoop(loop);
    }
    return file;
}

MemoryAudioFile* LoopSuite::importAudioNamed(const char* sourcePath, const LoopParts* parts)
{
    if (!sourcePath)
        return nullptr;
    std::unique_ptr<SimpleString> audioName(pathWithoutExtension(sourcePath));
    return importAudio(sourcePath, audioName->text(), parts, 0, 0);
}

MemoryAudioFile* LoopSuite::importAudioForLoop(MemoryAudioFile* file, const char* audioName, int link, int reuse)
{
    if (!file)
        return nullptr;
    return importAudio(file->pathText(), audioName, nullptr, link, reuse);
}

Loop* LoopSuite::addLoopCopy(const Loop& source, const char* newName, int link, int uniqueName)
{
    const char* base = newName ? newName : source.name.text();
    SimpleString candidate(base);
    if (uniqueName)
        for (int n = 1; findLoopIndex(candidate.text()) >= 0; ++n) {
            // The number is added to the base each time, not to the last candidate: with Funk and
            // Funk_1 taken, the copy becomes Funk_2.
            candidate.assign("");
            candidate.appendFormat("%s_%d", base, n);
        }
    // uniqueName also serves as reuse: with it, a recording of the suite already at the
    // destination is shared; without it, the copy is refused.
    MemoryAudioFile* file = importAudioForLoop(source.audio, candidate.text(), link, uniqueName);
    if (!file)
        return nullptr;
    Loop* copy = new Loop(source, file, 0);
    copy->name.assign(candidate.text());
    appendLoop(copy);
    if (sortByName)
        sortLoopsByName();
    return copy;
}

Loop* LoopSuite::addSliceAsLoop(const Loop& loop, int sliceIndex, const char* newName, int keepClass,
                                int classNumber, int drumKitLoopValue)
{
    if (!loop.audio || !newName || !*newName)
        return nullptr;
    std::unique_ptr<Loop> single(loop.makeSliceLoop(sliceIndex, newName, keepClass, classNumber, drumKitLoopValue));
    if (!single)
        return nullptr;
    LoopSlice* slice = single->getSlice(0);
    // The slice's range is held to the recording.
    const int frames = loop.audio->frameCount;
    // With 1000 frames, a slice from 900 to 1200 becomes 900 to 1000. A slice wholly past the end
    // becomes 1000 to 1000, which exportRange refuses as empty.
    const int begin = std::clamp(slice->begin, 0, frames);
    const int end = std::clamp(slice->end, begin, frames);
    SimpleString sub, destination;
    audioFolderOf(newName, sub);
    // Checked before any folder is made, so the clean-up after a failed export deletes a folder
    // that did not exist before this call.
    if (findAudioFile(newName) || pathExists(sub.text()))
        return nullptr;
    makeFolder(folder.text());
    makeFolder(sub.text());
    joinTo(sub.text(), "audio", destination);
    MemoryAudioFile* file = loop.audio->exportRange(destination.text(), newName, begin, end, 1);
    if (!file) {
        deleteFolder(sub.text(), 0);
        return nullptr;
    }
    audioFiles.addPointer(file);
    // The new file starts where the slice did, so 900 to 1000 becomes 0 to 100. This must precede
    // the copy below, which takes its slice from single.
    slice->begin = 0;
    slice->end = end - begin;
    Loop* copy = new Loop(*single, file, 0);
    copy->name.assign(newName);
    appendLoop(copy);
    if (sortByName)
        sortLoopsByName();
    return copy;
}

Loop* LoopSuite::combineLoops(const char* newName, Loop* const* list, int count, bool layer)
{
    if (!list || count <= 0)
        return nullptr;
    Loop* base = list[0];
    // The copy gets its recording from the base, so the first loop with more than one channel is
    // preferred; otherwise the first entry serves.
    for (int i = 0; i < count; ++i)
        if (list[i] && list[i]->audio && list[i]->audio->channelCount > 1) {
            base = list[i];
            break;
        }
    if (!base)
        return nullptr;
    Loop* copy = addLoopCopy(*base, newName, 0, 0);
    if (!copy)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        // The base is already in the copy. The rest follow in list order, so chaining mono A,
        // stereo B and mono C gives B, A, C.
        if (!list[i] || list[i] == base)
            continue;
        if (layer)
            copy->layerLoop(*list[i]);
        else
            copy->chainLoop(*list[i]);
    }
    return copy;
}

Loop* LoopSuite::layerLoops(const char* newName, Loop* const* list, int count)
{
    return combineLoops(newName, list, count, true);
}

Loop* LoopSuite::chainLoops(const char* newName, Loop* const* list, int count)
{
    return combineLoops(newName, list, count, false);
}

int LoopSuite::moveLoop(Loop* loop, int delta)
{
    if (loops.count() < 2)
        return 0;
    const int index = loops.indexOfPointer(loop);
    const int other = index + delta;
    // index needs its own test: an unknown loop gives -1, and with delta 1 other would be 0 and
    // pass. A loop at either end does not wrap round.
    if (index < 0 || other < 0 || other >= loops.count())
        return 0;
    loops.swap(index, other);
    // The swap stays in memory even when writing fails and 0 is returned. With sortByName set, the
    // next readXml sorts by name again.
    return writeDataXml();
}

int LoopSuite::moveLoopUp(Loop* loop)
{
    return moveLoop(loop, -1);
}

int LoopSuite::moveLoopDown(Loop* loop)
{
    return moveLoop(loop, 1);
}

int LoopSuite::getLoopKey(int index) const
{
    const Loop* loop = loopAt(index);
    return loop ? loop->getKey() : 129;
}
