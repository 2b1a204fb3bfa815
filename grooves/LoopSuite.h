#pragma once
// LoopSuite: the loops of one loop suite together with the suite's audio
// files. A suite is a folder holding "data.xml" (the list of loops) and one
// sub-folder per recording, named after it, holding the file "audio".
//
// The suite owns its loops and audio files, also those taken out of it, and
// deletes them with itself. Loops whose recording was missing when the suite
// was read are kept aside and written back, so a later rewrite loses nothing.
#include "PointerArray.h"
#include "SimpleString.h"

class Loop;
class MemoryAudioFile;
class StringList;
class XmlElement;
struct LoopSlice;

// The optional slices and steps an imported recording becomes a loop with.
struct LoopParts {
    const LoopSlice* slices = nullptr;
    int sliceCount = 0;
    int stepCount = 0;
    float tempo = 120.0f;
    const int* stepBegins = nullptr;   // stepCount + 1 entries (the last: the length)
    const int* stepEnds = nullptr;
    const int* stepSlices = nullptr;
    int ticksPerQuarter = 980;
    int numerator = 4;
    int denominator = 4;
};

class LoopSuite {
public:
    LoopSuite();
    virtual ~LoopSuite();

    LoopSuite(const LoopSuite&) = delete;
    LoopSuite& operator=(const LoopSuite&) = delete;

    // A new suite from a LOOPSUITE element, its audio from the folder.
    static LoopSuite* readXml(const XmlElement& element, const char* folder);
    // Rewrites "data.xml" in the suite folder (in one step: on failure the
    // old file stays). 1 when written.
    int writeDataXml() const;
    // The LOOPSUITE attributes and the LOOP children (the caller opens and
    // closes the LOOPSUITE tag).
    void writeXml(XmlElement& element) const;
    void scanAudioFolders(const char* folder);
    void setFolder(const char* folder);

    // ---- lookups
    void getName(SimpleString& out) const;
    int loopCount() const { return loops.count(); }
    Loop* loopAt(int index) const { return static_cast<Loop*>(loops.at(index)); }
    int audioCount() const { return audioFiles.count(); }
    int findLoopIndex(const char* loopName) const;
    Loop* findLoop(const char* loopName) const;
    MemoryAudioFile* findAudioFile(const char* audioName) const;
    MemoryAudioFile* getAudioFile(int index) const;
    // Loops whose recording is missing, kept for writing back.
    int unmatchedLoopCount() const { return unmatchedLoops.count(); }
    // True when the file is one of the suite's (current or removed) or any of
    // its loops points at it.
    bool holdsAudio(const MemoryAudioFile* file) const;

    int countLoopsUsingAudio(const MemoryAudioFile* file) const;
    Loop* getNthLoopUsingAudio(const MemoryAudioFile* file, int n) const;
    int listLoopsUsingAudio(const MemoryAudioFile* file, Loop** out, int* inOutCount) const;

    // ---- loading
    int loadLoopAudio(int index);
    void loadAllAudio();
    int unloadAllAudio();
    void lockAllAudio();
    void unlockAllAudio();
    long long getAudioMemorySize() const;

    // ---- listing
    void listLoopNames(StringList& names) const;
    int countSubfolders() const;
    int listSubfolders(SimpleString* texts, int count) const;

    // ---- editing
    void appendLoop(Loop* loop);
    int renameLoop(Loop* loop, const char* newName, int renameAudio);
    void removeLoop(Loop* loop, int removeUnusedAudio);
    void removeAudioFile(MemoryAudioFile* file);
    void removeAudioAt(int index);
    int renameLoopAudio(MemoryAudioFile* file, const char* newName);
    Loop* addLoopCopy(const Loop& source, const char* newName, int link, int uniqueName);
    Loop* addSliceAsLoop(const Loop& loop, int sliceIndex, const char* newName, int keepClass, int classNumber,
                         int drumKitLoopValue);
    MemoryAudioFile* importAudio(const char* sourcePath, const char* audioName, const LoopParts* parts, int link,
                                 int reuse);
    MemoryAudioFile* importAudioNamed(const char* sourcePath, const LoopParts* parts);
    MemoryAudioFile* importAudioForLoop(MemoryAudioFile* file, const char* audioName, int link, int reuse);
    Loop* layerLoops(const char* newName, Loop* const* list, int count);
    Loop* chainLoops(const char* newName, Loop* const* list, int count);
    int moveLoopUp(Loop* loop);
    int moveLoopDown(Loop* loop);

    // ---- keys
    int getFirstKey(int limit) const { return loops.count() < limit ? 60 : 36; }
    int getLoopKey(int index) const;

    int isBusy() const { return 0; }
    void releaseResources() {}

    SimpleString folder;
    SimpleString authorInfo;
    int sortByName = 1;

private:
    void sortLoopsByName();
    Loop* combineLoops(const char* newName, Loop* const* list, int count, bool layer);
    int moveLoop(Loop* loop, int delta);
    void audioFolderOf(const char* audioName, SimpleString& out) const;

    PointerArray loops;            // Loop*, owned
    PointerArray removedLoops;     // Loop*, owned
    PointerArray unmatchedLoops;   // Loop*, owned
    PointerArray audioFiles;       // MemoryAudioFile*, owned
    PointerArray removedAudio;     // MemoryAudioFile*, owned
};
