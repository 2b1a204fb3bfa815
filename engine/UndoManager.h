#pragma once
// The undo history of a multi: one list shared by the master and its eight
// part engines. A step records one host parameter change (values before and
// after), a change identified by part and key, or a whole engine state held in
// state files "undo_N.dat" of a ring in a folder of the temporary folder that
// only the user can read (0700, files 0600).
//
// A state file is written beside its name and renamed into place once whole;
// a step remembers the size and a fingerprint of what it wrote, and a file
// that is not the user's own, or whose size or fingerprint differs, is refused
// (with a log line) instead of being loaded. When a state cannot be written
// (a full disk) the edit is not entered, and since the state before it is
// lost, no step before it can be undone either.
//
// The ring has more names (2 x 60 + 1) than the steps of a full history can
// refer to, and every file taken is numbered: a step whose file has since been
// taken again (by this history or another one in the process) is dropped, and
// is never restored.
#include "PointerArray.h"
#include "SimpleString.h"

#include <cstdint>
#include <mutex>

class HostListener;
class RhEngine;

struct UndoStep {
    UndoStep();

    int kind = 0;         // 0 parameter change, 1 part and key, 2 engine state
    int part = 0;
    int changeId = 0;     // kind 0: the parameter index
    SimpleString label;
    int key = -1;
    RhEngine* engine = nullptr;
    int restoreAll = 0;
    SimpleString beforePath;
    SimpleString afterPath;
    uint64_t beforeSerial = 0;  // ring numbers of the two files
    uint64_t afterSerial = 0;
    // What the ring wrote into the two files: size (-1: no file, the engine had
    // no state) and fingerprint of the bytes.
    int64_t beforeSize = -1;
    int64_t afterSize = -1;
    uint64_t beforePrint = 0;
    uint64_t afterPrint = 0;
    float valueBefore = 0.0f;
    float valueAfter = -1.0f;
};

class UndoManager {
public:
    static constexpr int kMaxSteps = 60;
    static constexpr int kRingSize = 2 * kMaxSteps + 1;
    // Load flags of a restored state that keeps the patch's sound sources.
    static constexpr uint32_t kRestoreFlags = 0xffff7fffu;

    UndoManager();
    virtual ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // The last step learns its state after the change: the master fills in a
    // parameter step's value after, or an engine step's after-state file (the
    // given one, or a new ring file it writes).
    virtual void completeLastStep(const char* path) = 0;

    // An engine-state step; equal changes in a row keep one step (the first).
    void recordStep(const char* label, RhEngine* engine, int part, int changeId, int noMerge, int restoreAll);
    // A prepared step (taken over: deleted when not kept).
    void addStep(UndoStep* step, int merge);
    // Every step (part < 0) or the steps of one part.
    void removeSteps(int part);
    // The caller holds the mutex.
    void removeStepAt(int index);
    UndoStep* getStep(int index) const;
    int stepCount() const { return steps_.count(); }

    UndoStep* undoTarget();
    UndoStep* redoTarget();
    // The same walks, for callers that hold the mutex.
    UndoStep* stepBeforeCurrent() const;
    UndoStep* stepAfterCurrent() const;

    // Restores the undo (redo = 0) or redo target: an engine state from its
    // file (every load flag for a restore-all step, all but the sound sources
    // otherwise; the flags return to all bits after), a parameter through the
    // host listener. Recording is suspended meanwhile. 0 when there is no
    // target or its state file was taken again since (the step is dropped).
    int restoreStep(int redo, HostListener* host);

    void suspend(int token);
    void resume(int token);
    bool isSuspended() const { return suspended_ != 0; }

    // The next ring file: deletes any file of that name and advances the
    // process-wide counter; answers the file's ring number.
    static uint64_t takeRingFile(SimpleString& out);
    // The ring's folder inside the temporary folder, made (0700) when missing;
    // one that is not a folder of the user's own is never used (a private
    // folder of this process takes its place).
    static void ringFolder(SimpleString& out);

    // The outcome of writing an engine's state into a ring file.
    enum RingWrite { kRingWritten, kRingNoState, kRingFailed };
    // Writes the engine's state into path (mode 0600), whole or not at all;
    // size and fingerprint receive what was written.
    static RingWrite writeRingFile(RhEngine& engine, const char* path, int64_t& size, uint64_t& print);
    // The bytes of a ring file, when it is a regular file of the user's own
    // with the size and fingerprint written; otherwise false and a log line.
    static bool readRingFile(const char* path, int64_t size, uint64_t print, SimpleString& out);
    // Whether a file taken with that number still holds what was written then.
    static bool isRingFileCurrent(uint64_t serial);
    // The counter the next file name takes (0 .. kRingSize - 1).
    static int ringCounter();

    void trimSteps();
    void dropStepsAfterCurrent();
    int indexOfCurrent() const;
    int indexOfStep(const UndoStep* step) const;

    std::recursive_mutex& mutex() { return mutex_; }
    UndoStep* currentStep() const { return current_; }
    // The window that applies a step itself makes it the current one, with the
    // direction it was applied in (redo 1); a step no longer in the history is
    // refused. False when refused.
    bool setCurrentStep(UndoStep* step, int redo);
    // The token the present suspension waits for (-1 when none was given).
    int suspensionToken() const { return token_; }
    // 0 when the current step was reached by an undo, 1 by a redo.
    int lastAction() const { return lastAction_; }

protected:
    // Drops the steps whose state files were taken again since.
    void dropStaleSteps();
    // The ring number of the file whose path recordStep hands to completeLastStep.
    uint64_t passedPathSerial() const { return passedSerial_; }
    // Sets a step's after-state file and its ring number (the file recordStep
    // just wrote, whose size and fingerprint it knows).
    void setAfterState(UndoStep* step, const char* path, uint64_t serial);
    // Takes a ring file and writes the step engine's state into it as the
    // step's after-state; false when it could not be written.
    bool writeAfterState(UndoStep* step);
    // The engine-state part of completeLastStep: the given file (the one
    // recordStep just wrote) or a new one becomes the step's after-state.
    void completeEngineStep(UndoStep* step, const char* path);
    // A state could not be written into the ring (the edit was not entered);
    // the master posts its notice. Logs by default.
    virtual void ringWriteFailed(const char* path);
    UndoStep* lastStep() const { return getStep(stepCount() - 1); }

private:
    static bool equalSteps(const UndoStep& a, const UndoStep& b, bool againstCurrent);
    void deleteFrom(int index);

    std::recursive_mutex mutex_;
    int suspended_ = 0;
    int token_ = -1;
    PointerArray steps_;
    UndoStep* current_ = nullptr;
    int lastAction_ = 0;
    uint64_t passedSerial_ = 0;
    int64_t passedSize_ = -1;
    uint64_t passedPrint_ = 0;
};
