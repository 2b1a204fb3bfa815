#pragma once
// The interfaces between the sample database and the engines that play its
// sounds: a listener registers with the database and answers which sounds it
// uses, how it wants them thinned and where messages go; a load reporter
// carries the requesting layer's progress sink into one load.
#include "PointerArray.h"

#include <cstdint>

class LibraryItemRef;
class SoundSourceObject;
class ThinRule;

class SampleDatabaseListener {
public:
    virtual ~SampleDatabaseListener();
    // Adds every sound source (kit or instrument multisample) the engine uses
    // now, once each.
    virtual void collectSoundsInUse(PointerArray& sounds) = 0;
    // Walks the engine's uses of the sound: the first use anywhere (count 0)
    // copies its rule into rule, later ones combine by
    // ThinRule::combineMinimum; each use raises count, a reversed use sets
    // reverse to 1 and each use's enabled layers go into the rule's flags.
    virtual void getThinInformationFromAll(const LibraryItemRef& sound, int& count, ThinRule& rule,
                                           int& reverse) = 0;
    virtual void showMessage(const char* text, int flag) = 0;
    // Told before the instrument index is built, with its LibraryIndex list.
    virtual void indexesLoaded(PointerArray& libraryIndexes) = 0;
};

struct LoadReporter;

class LoadProgressSink {
public:
    virtual ~LoadProgressSink();
    // fraction 0..1 (2.0 once the load is done and unlocked); -1.0 only asks
    // whether to cancel. An answer above 0 cancels the load.
    virtual int reportProgress(SoundSourceObject* sound, LoadReporter* reporter, float fraction) = 0;
    virtual void loadFailed(int code) = 0;
    virtual void showMessage(const char* text, int flag) = 0;
    virtual void reportMemoryInUse(int flag, float bytes) = 0;
};

// The requester of one load: its layer and sound-slot numbers and its sink.
struct LoadReporter {
    int32_t layer = 0;
    int32_t slot = 0;
    LoadProgressSink* sink = nullptr;
};
