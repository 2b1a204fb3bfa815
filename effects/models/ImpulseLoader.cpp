#include "ImpulseLoader.h"

#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "DspProcessorHost.h"
#include "EffectUnit.h"
#include "FileOperations.h"
#include "ImpulseFile.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr int kLoadPriority = 2;
constexpr int kGeneralPurposeSubPool = 0;
constexpr long long kPollMicroseconds = 1000;

// ---- slots that jobs may still reach
//
// A job taken from the queue can start after its slot's shutdown has
// cancelled the queued ones. It enters only through this set: shutdown
// removes the slot first, so such a job finds it gone and leaves without
// touching it; a job that did enter is counted, and shutdown waits for it.
// Jobs name their slot by a key given once per slot, never by its address:
// a new slot made at a freed slot's address is not the stale job's slot.
std::mutex& liveLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::pair<uintptr_t, ImpulseLoader*>>& liveLoaders()
{
    static std::vector<std::pair<uintptr_t, ImpulseLoader*>> loaders;
    return loaders;
}

uintptr_t nextJobKey()
{
    static std::atomic<uintptr_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// ---- the folder cache

struct FolderCacheEntry {
    SimpleString folderName;
    StringList files;
    int32_t hasBypassEntry = 0;
};

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

void deleteCacheEntries(PointerArray& entries)
{
    for (int i = 0; i < entries.count(); ++i)
        delete static_cast<FolderCacheEntry*>(entries.at(i));
    entries.clear();
}

// The listings live until the process ends; its exit frees them.
struct FolderCache {
    PointerArray entries;
    ~FolderCache() { deleteCacheEntries(entries); }
};

PointerArray& cacheEntries()
{
    static FolderCache cache;
    return cache.entries;
}

FolderCacheEntry* findCacheEntry(const char* folderName)
{
    PointerArray& entries = cacheEntries();
    for (int i = 0; i < entries.count(); ++i) {
        auto* entry = static_cast<FolderCacheEntry*>(entries.at(i));
        if (entry && std::strcmp(entry->folderName.text(), folderName) == 0)
            return entry;
    }
    return nullptr;
}

// The folder's choices, listed once per process; the cache lock is held.
// folderPath, when not empty, is the folder listed under the name folderName.
FolderCacheEntry& cachedListing(const char* folderName, int hasBypassEntry, const char* folderPath)
{
    if (FolderCacheEntry* found = findCacheEntry(folderName))
        return *found;
    auto* entry = new FolderCacheEntry;
    entry->folderName.assign(folderName);
    entry->hasBypassEntry = hasBypassEntry;
    cacheEntries().addPointer(entry);
    if (hasBypassEntry)
        entry->files.addCString("Bypass");
    SimpleString folder;
    if (folderPath && *folderPath) {
        folder.assign(folderPath);
    } else {
        impulseDataFolder(folder);
        appendPathComponent(folder, folderName);
    }
    // The folder menus show the files whose extension is exactly "wav", top
    // folder first, then each subfolder: the same order, so that a menu
    // position is a list index.
    StringList all;
    listFilesRecursively(folder.text(), all, 0, 0);
    for (int i = 0; i < all.count(); ++i) {
        const char* extension = pathExtension(all.textAt(i));
        if (extension && std::strcmp(extension, "wav") == 0)
            entry->files.addCString(all.textAt(i));
    }
    return *entry;
}

void listFolderChoices(const char* folderName, int hasBypassEntry, const char* folderPath, StringList& list)
{
    std::lock_guard<std::mutex> guard(cacheLock());
    list.appendAll(cachedListing(folderName, hasBypassEntry, folderPath).files, 1);
}

std::mutex& overrideLock()
{
    static std::mutex lock;
    return lock;
}

std::string& folderOverride()
{
    static std::string path;
    return path;
}

} // namespace

// ------------------------------------------------------------------ slot

ImpulseLoader::ImpulseLoader() : jobKey_(nextJobKey())
{
    std::lock_guard<std::mutex> guard(liveLock());
    liveLoaders().emplace_back(jobKey_, this);
}

ImpulseLoader::~ImpulseLoader() { shutdown(); }

void ImpulseLoader::configure(int bypassEntry, const char* folder, DspProcessorHost* processorHost)
{
    hasBypassEntry = bypassEntry;
    folderName.assign(folder ? folder : "");
    host = processorHost;
}

void ImpulseLoader::setFolderPath(const char* path) { folderPath_.assign(path ? path : ""); }

void ImpulseLoader::listImpulseFiles(StringList& list)
{
    listFolderChoices(folderName.text(), hasBypassEntry, folderPath_.text(), list);
}

void ImpulseLoader::selectImpulse(int index, float rate)
{
    if (index == selectedIndex.load(std::memory_order_acquire))
        return;
    sampleRate.store(rate, std::memory_order_relaxed);
    selectedIndex.store(index, std::memory_order_release);
    if (shuttingDown_.load(std::memory_order_acquire))
        return;
    const uint32_t requested = loadsRequested_.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (!ThreadPool::addJob(jobArgument(), loadJob, kLoadPriority, kGeneralPurposeSubPool, true, true)) {
        // No job will serve the choice (the pool drains): nothing to wait for.
        uint32_t served = loadsServed_.load(std::memory_order_acquire);
        while (served != requested && !loadsServed_.compare_exchange_weak(served, requested, std::memory_order_acq_rel))
            ;
    }
}

int ImpulseLoader::pendingLoadCount()
{
    std::lock_guard<std::mutex> guard(liveLock());
    int pending = 0;
    for (const auto& entry : liveLoaders())
        if (entry.second->loadPending())
            ++pending;
    return pending;
}

void ImpulseLoader::cancelPendingLoads()
{
    // A pool that never started holds no jobs (and is not started for this).
    if (ThreadPool::isStarted())
        ThreadPool::removeJobs(loadJob, jobArgument());
}

void* ImpulseLoader::jobArgument() const { return reinterpret_cast<void*>(jobKey_); }

void ImpulseLoader::loadJob(void* argument)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(argument);
    ImpulseLoader* loader = nullptr;
    {
        std::lock_guard<std::mutex> guard(liveLock());
        for (const auto& entry : liveLoaders())
            if (entry.first == key)
                loader = entry.second;
        if (!loader)
            return;
        loader->running_.fetch_add(1, std::memory_order_acq_rel);
    }
    loader->runJob();
    // The last touch: shutdown may free the slot as soon as this is seen.
    loader->running_.fetch_sub(1, std::memory_order_acq_rel);
}

void ImpulseLoader::runJob()
{
    // The choices made so far are this job's: it reads the chosen index
    // after this. The count is stored as served when the job ends, the
    // host set up again.
    const uint32_t serving = loadsRequested_.load(std::memory_order_acquire);
    struct Served {
        std::atomic<uint32_t>& served;
        uint32_t count;
        // Two jobs of the slot may overlap (one waits for the other's flag):
        // the count only moves forward.
        ~Served()
        {
            uint32_t now = served.load(std::memory_order_acquire);
            while (int32_t(count - now) > 0 && !served.compare_exchange_weak(now, count, std::memory_order_acq_rel))
                ;
        }
    } served{loadsServed_, serving};
    {
        std::unique_lock<std::mutex> guard(mutex);
        while (busy.load(std::memory_order_acquire) == 1) {
            if (shuttingDown_.load(std::memory_order_acquire))
                return;
            guard.unlock();
            sleepMicroseconds(kPollMicroseconds);
            guard.lock();
        }
        busy.store(1, std::memory_order_release);
    }

    StringList choices;
    listImpulseFiles(choices);
    const int index = selectedIndex.load(std::memory_order_acquire);
    if (unsigned(index) < unsigned(choices.count())) {
        const char* entry = choices.textAt(index);
        bool loadedAlready;
        {
            std::lock_guard<std::mutex> guard(fileLock_);
            loadedAlready = std::strcmp(entry, currentFile_.text()) == 0;
        }
        // An entry without a folder is the "Bypass" text, not a file.
        if (!loadedAlready && std::strchr(entry, '/')) {
            ImpulseFileData data;
            SimpleString error;
            if (readImpulseFile(entry, kMaxImpulseFrames, data, error)) {
                handOver(data);
                std::lock_guard<std::mutex> guard(fileLock_);
                currentFile_.assign(entry);
            } else {
                logMessage("Impulse file %s not loaded: %s\n", entry, error.text());
            }
        }
    }
    host->reset();
    host->setup(2, 2, sampleRate.load(std::memory_order_relaxed));
    busy.store(0, std::memory_order_release);
}

// The convolution processor takes the first frame it is given as its lead
// frame (the left neighbour of its resampler's first output), not as part of
// the impulse: a silent frame goes first, so that the impulse's own first
// frame, the direct sound, is heard.
void ImpulseLoader::handOver(const ImpulseFileData& data)
{
    const int frames = std::min(data.frames + 1, kMaxImpulseFrames);
    float* buffer = new (std::nothrow) float[size_t(frames) * 2];
    if (!buffer) {
        logMessage("Impulse not loaded: there is not enough memory for the impulse\n");
        return;
    }
    buffer[0] = buffer[1] = 0.0f;
    std::memcpy(buffer + 2, data.interleaved, size_t(frames - 1) * 2 * sizeof(float));
    host->loadImpulse(0, buffer, frames);
    delete[] buffer;
}

bool ImpulseLoader::tryBeginProcessing()
{
    std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
    if (!guard.owns_lock() || busy.load(std::memory_order_acquire) == 1)
        return false;
    busy.store(1, std::memory_order_release);
    return true;
}

void ImpulseLoader::endProcessing() { busy.store(0, std::memory_order_release); }

void ImpulseLoader::setUpHost(float rate)
{
    // A load running now sets the host up at this rate when it ends.
    sampleRate.store(rate, std::memory_order_relaxed);
    setUpOwed_.store(1, std::memory_order_release);
    if (!tryBeginProcessing())
        return;
    makeUpHostSetUp();
    endProcessing();
}

void ImpulseLoader::makeUpHostSetUp()
{
    if (!setUpOwed_.exchange(0, std::memory_order_acq_rel) || !host)
        return;
    host->reset();
    host->setup(2, 2, sampleRate.load(std::memory_order_relaxed));
}

void ImpulseLoader::takeBusyPolling()
{
    std::unique_lock<std::mutex> guard(mutex);
    while (busy.load(std::memory_order_acquire) == 1) {
        guard.unlock();
        sleepMicroseconds(kPollMicroseconds);
        guard.lock();
    }
    busy.store(1, std::memory_order_release);
}

void ImpulseLoader::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    shuttingDown_.store(1, std::memory_order_release);
    cancelPendingLoads();
    takeBusyPolling();  // never given back: nothing reaches the host any more
    {
        std::lock_guard<std::mutex> guard(liveLock());
        auto& live = liveLoaders();
        live.erase(std::remove_if(live.begin(), live.end(), [this](const auto& entry) { return entry.second == this; }),
                   live.end());
    }
    while (running_.load(std::memory_order_acquire) > 0)
        sleepMicroseconds(kPollMicroseconds);
}

void ImpulseLoader::getCurrentFile(SimpleString& out) const
{
    std::lock_guard<std::mutex> guard(fileLock_);
    out.assign(currentFile_.text());
}

void ImpulseLoader::getChosenFile(SimpleString& out)
{
    const int index = selectedIndex.load(std::memory_order_acquire);
    if (index > 0 || (index == 0 && !hasBypassEntry)) {
        StringList choices;
        listImpulseFiles(choices);
        // An entry without a folder is the "Bypass" text, not a file.
        if (index < choices.count() && std::strchr(choices.textAt(index), '/')) {
            out.assign(choices.textAt(index));
            return;
        }
    }
    getCurrentFile(out);
}

// ------------------------------------------------------------------ folders

void impulseDataFolder(SimpleString& path)
{
    {
        std::lock_guard<std::mutex> guard(overrideLock());
        if (!folderOverride().empty()) {
            path.assign(folderOverride().c_str());
            return;
        }
    }
    applicationSupportPath(path, "Quillmont", 1);
    appendPathComponent(path, "MORVA");
    resolveSymbolicLink(path);
    for (const char* folder : {"Brastel", "Settings Library", "Presets", "Factory", "Effects", "Impulse Data"})
        appendPathComponent(path, folder);
}

void setImpulseDataFolderOverride(const char* path)
{
    std::lock_guard<std::mutex> guard(overrideLock());
    folderOverride() = path ? path : "";
}

void releaseImpulseFolderCache()
{
    std::lock_guard<std::mutex> guard(cacheLock());
    deleteCacheEntries(cacheEntries());
}

void bareImpulseName(const char* path, SimpleString& out)
{
    const char* start = path ? path : "";
    for (const char* p = start; *p; ++p)
        if (*p == '/' || *p == '\\')
            start = p + 1;
    const char* dot = std::strrchr(start, '.');
    if (dot) {
        out.assign("");
        out.appendN(start, int(dot - start));
    } else {
        out.assign(start);
    }
}

int findImpulseIndex(const char* folderName, const char* impulseName)
{
    if (!folderName || !impulseName)
        return -1;
    std::lock_guard<std::mutex> guard(cacheLock());
    const FolderCacheEntry* entry = findCacheEntry(folderName);
    if (!entry)
        return -1;
    if (entry->hasBypassEntry && std::strcmp(impulseName, "Bypass") == 0)
        return 0;
    SimpleString bare;
    for (int j = 0; j < entry->files.count(); ++j) {
        bareImpulseName(entry->files.textAt(j), bare);
        if (std::strcmp(bare.text(), impulseName) == 0)
            return j;
    }
    return -1;
}

int findImpulseIndexByTypeName(const SimpleString& typeName, const char* impulseName)
{
    return findImpulseIndex(typeName.text(), impulseName);
}

// ------------------------------------------------------------------ saved choices

int transferImpulseChoices(EffectUnit& unit, XmlElement& element, bool writing, int count, ImpulseLoader* loaders,
                           const int32_t* inUse, int parameter0, int parameter1, int parameter2,
                           const char* folderName)
{
    count = std::clamp(count, 0, 3);
    char attribute[16];
    SimpleString file, bare;
    if (writing) {
        element.openTag("Impulses");
        for (int i = 0; i < count; ++i) {
            if (!inUse[i])
                continue;
            loaders[i].getChosenFile(file);
            bareImpulseName(file.text(), bare);
            if (bare.isEmpty())
                continue;
            std::snprintf(attribute, sizeof attribute, "File%d", i);
            element.writeAttribute(attribute, bare.text());
        }
        element.endAttributes();
        element.closeTag("Impulses");
        return 1;
    }

    XmlElement child;
    if (!element.nextChild(child))
        return 0;
    const int parameters[3] = {parameter0, parameter1, parameter2};
    StringList choices;
    bool listed = false;
    for (int i = 0; i < count; ++i) {
        const int p = parameters[i];
        unit.EffectUnit::setParameter(p, 0.0f);
        std::snprintf(attribute, sizeof attribute, "File%d", i);
        SimpleString name;
        if (!child.getAttribute(attribute, name) || name.isEmpty())
            continue;
        if (!listed) {
            // The slots' own folder when the name is theirs (a unit may list
            // a folder outside the impulse folder under that name).
            if (folderName && std::strcmp(folderName, loaders[0].folderName.text()) == 0)
                loaders[0].listImpulseFiles(choices);
            else
                listFolderChoices(folderName, loaders[0].hasBypassEntry, nullptr, choices);
            listed = true;
        }
        for (int j = 0; j < choices.count(); ++j) {
            bareImpulseName(choices.textAt(j), bare);
            if (strcasecmp(bare.text(), name.text()) == 0) {
                unit.EffectUnit::setParameter(p, indexToParameterValue(j));
                break;
            }
        }
    }
    return 1;
}
