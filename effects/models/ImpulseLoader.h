#pragma once
// One impulse-response slot of an effect unit: the unit's list of choices (a
// folder of WAV files inside the impulse folder, "Bypass" first when the
// slot has that entry), the choice made last, the file loaded last and the
// busy flag that guards the unit's convolution host.
//
// A choice queues a load job on the thread pool (sub-pool 0, priority 2,
// queued jobs of a slot collapse to one). The job takes the busy flag
// (polling every millisecond), reads the file, hands an interleaved stereo
// copy of its first 131072 frames to the host, resets the host and sets it
// up at the rate given with the choice, and gives the flag back. The audio
// thread only tries the flag (tryBeginProcessing) and leaves the host alone
// for the call when a job holds it.
//
// Also here: the process-wide cache of folder listings (made once per folder
// and process), the impulse folder, the lookup of an impulse by name and the
// "Impulses" element that stores a unit's choices by file name.
//
// Threads: the busy flag is an atomic; the slot's mutex guards only its
// test-and-set (the audio thread takes the mutex with a try-lock and skips
// when it cannot). The chosen index and rate are atomics read once by the
// job. The name of the file loaded last has a lock of its own, held only to
// copy it. A slot's owner calls shutdown before it deletes the host: queued
// jobs are cancelled, the flag is taken for good, and shutdown returns only
// when no job of the slot runs any more, so no job outlives the slot.
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class DspProcessorHost;
class EffectUnit;
struct ImpulseFileData;
class StringList;
class XmlElement;

// The longest impulse a slot reads, in frames per channel.
constexpr int kMaxImpulseFrames = 131072;

class ImpulseLoader {
public:
    ImpulseLoader();
    // Shuts the slot down when its owner has not.
    ~ImpulseLoader();
    ImpulseLoader(const ImpulseLoader&) = delete;
    ImpulseLoader& operator=(const ImpulseLoader&) = delete;

    // The owner's settings at construction: the bypass entry, the folder
    // inside the impulse folder, the host that receives the impulse.
    void configure(int bypassEntry, const char* folder, DspProcessorHost* processorHost);
    // Lists a folder of the unit's choosing instead of the impulse folder's
    // subfolder; folderName stays the name the listing is cached under.
    // Set at construction, before the first listing.
    void setFolderPath(const char* path);

    // Appends copies of the slot's choices to list (listing the folder on first use).
    void listImpulseFiles(StringList& list);
    // Chooses entry index for the next load at the rate; nothing when the
    // index is the chosen one already (whatever the rate).
    void selectImpulse(int index, float rate);
    // Removes the slot's queued load jobs; a running job goes on.
    void cancelPendingLoads();
    // The job body on a worker thread; its argument is the slot's
    // jobArgument(), a key no other slot ever has (a job that outlives its
    // slot finds no slot, even one made later at the same address).
    static void loadJob(void* argument);
    void* jobArgument() const;
    // The audio side: true when the host is the caller's until endProcessing.
    bool tryBeginProcessing();
    void endProcessing();
    // The owner's last step before it deletes the host.
    void shutdown();

    // Resets the host and sets it up for 2 inputs, 2 outputs at rate inside
    // the busy protocol; the rate also goes to the next load. When a load
    // (or another caller) holds the flag the set-up is owed, and
    // makeUpHostSetUp, called by the next holder of the flag, does it.
    void setUpHost(float rate);
    // Called with the flag held: the owed set-up, if any, at the slot's rate.
    void makeUpHostSetUp();
    bool hostSetUpOwed() const { return setUpOwed_.load(std::memory_order_acquire) != 0; }

    // The same operations under the names the impulse units use.
    void requestImpulse(int index, float rate) { selectImpulse(index, rate); }
    void cancelImpulseLoad() { cancelPendingLoads(); }
    static void loadImpulseJob(void* argument) { loadJob(argument); }

    // The file loaded last (a full path), "" before the first load.
    void getCurrentFile(SimpleString& out) const;
    // The file the slot plays once its loads are done: the chosen entry when
    // it is a file (its load may still be queued), else the file loaded last.
    // Lists the folder on first use (main thread).
    void getChosenFile(SimpleString& out);
    // Load jobs running now (tests and shutdown).
    int runningJobCount() const { return running_.load(std::memory_order_acquire); }
    // True from a choice that queued a load until a job that started after
    // it has ended.
    bool loadPending() const
    {
        return loadsServed_.load(std::memory_order_acquire) != loadsRequested_.load(std::memory_order_acquire);
    }
    // The slots of the process whose loads are pending: a host that waits
    // for the plug-in's loads before it renders waits for these too, since
    // a unit leaves its host alone while a load holds it and takes the new
    // impulse when the load ends.
    static int pendingLoadCount();

    int32_t hasBypassEntry = 1;
    std::atomic<int32_t> selectedIndex{-1};
    SimpleString folderName;
    std::atomic<int32_t> busy{0};
    std::mutex mutex;  // guards the test-and-set of busy
    DspProcessorHost* host = nullptr;
    std::atomic<float> sampleRate{44100.0f};

private:
    void runJob();
    void handOver(const ImpulseFileData& data);
    void takeBusyPolling();

    std::atomic<int32_t> setUpOwed_{0};
    SimpleString folderPath_;  // empty: the impulse folder + folderName
    mutable std::mutex fileLock_;
    SimpleString currentFile_{"", SimpleString::reserve1024};
    const uintptr_t jobKey_;
    std::atomic<int32_t> running_{0};
    // Choices that queued a load, and the count a job read as it started,
    // stored when it ended.
    std::atomic<uint32_t> loadsRequested_{0};
    std::atomic<uint32_t> loadsServed_{0};
    std::atomic<int32_t> shuttingDown_{0};
    bool shutDown_ = false;
};

// The impulse units' name for a slot.
using ImpulseSlot = ImpulseLoader;

// ---- the impulse folder and its listings

// The impulse folder: the Application Support folder, "Quillmont" (made when
// missing), "MORVA" (a symbolic link resolved), "Brastel", "Settings Library",
// "Presets", "Factory", "Effects", "Impulse Data"; or the override when one is set.
void impulseDataFolder(SimpleString& path);
inline void factoryImpulseFolder(SimpleString& path) { impulseDataFolder(path); }
// Replaces the impulse folder (tests point it at a temporary folder); null
// goes back to the real one.
void setImpulseDataFolderOverride(const char* path);
// Frees every cached listing (the exit handler's work; afterwards folders are
// listed afresh on their next use).
void releaseImpulseFolderCache();

// The position of a bare impulse name (last path component without its
// extension, compared exactly) in the cached listing of folderName; 0 for
// "Bypass" in a listing with that entry; -1 when the folder has not been
// listed yet or the name is not in it.
int findImpulseIndex(const char* folderName, const char* impulseName);
// The same with an effect type's name as the folder: the lookup the engine
// takes when a unit parameter is given by impulse name.
int findImpulseIndexByTypeName(const SimpleString& typeName, const char* impulseName);

// The bare name of a path: its last component with the extension cut (only a
// '.' after the last '/' or '\' counts).
void bareImpulseName(const char* path, SimpleString& out);

// Writes (answers 1) or reads the "Impulses" element of a unit's saved state:
// the attribute "File<i>" of each slot i in use holds the bare name of the
// file it plays (getChosenFile: a state saved while a chosen file is still
// loading keeps that choice). Reading takes the element's first child: each slot's
// parameter first becomes 0 (stored only, nothing loads), then the index of
// the listed file whose bare name equals the attribute without regard to
// case. Reading answers 1 when there was an element to read (the unit's
// parameters then hold the choices), 0 when there was none.
int transferImpulseChoices(EffectUnit& unit, XmlElement& element, bool writing, int count, ImpulseLoader* loaders,
                           const int32_t* inUse, int parameter0, int parameter1, int parameter2,
                           const char* folderName);
inline int transferImpulseFileNames(EffectUnit& unit, XmlElement& element, bool writing, int count,
                                    ImpulseLoader* loaders, const int32_t* inUse, int parameter0, int parameter1,
                                    int parameter2, const char* folderName)
{
    return transferImpulseChoices(unit, element, writing, count, loaders, inUse, parameter0, parameter1, parameter2,
                                  folderName);
}
