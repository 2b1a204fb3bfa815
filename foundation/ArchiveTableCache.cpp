#include "ArchiveTableCache.h"

void ArchiveTableEntry::clear()
{
    table.reset();
    dataStart = 0;
}

ArchiveTableCache::~ArchiveTableCache()
{
    clear();
}

ArchiveTableCache& ArchiveTableCache::shared()
{
    // Never destroyed: lookups may still run from other static destructors at exit.
    static ArchiveTableCache* cache = new ArchiveTableCache;
    return *cache;
}

ArchiveTableHandle ArchiveTableCache::findLocked(const std::string& archivePath) const
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if ((*it)->archivePath == archivePath)
            return *it;
    return nullptr;
}

ArchiveTableHandle ArchiveTableCache::acquire(const std::string& archivePath)
{
    std::lock_guard<std::mutex> opening(openLock_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (ArchiveTableHandle hit = findLocked(archivePath)) {
            ++hit->refCount;
            return hit;
        }
    }
    std::unique_ptr<ArchiveTable> table = ArchiveTable::read(archivePath);
    if (!table)
        return nullptr; // failures are not cached: the next lookup tries again
    auto entry = std::make_shared<ArchiveTableEntry>();
    entry->archivePath = archivePath;
    entry->large = table->textLength() > 1000000;
    entry->dataStart = table->dataStart();
    entry->table = std::move(table);
    entry->refCount = 1;
    return insert(std::move(entry));
}

void ArchiveTableCache::release(const ArchiveTableHandle& entry)
{
    if (!entry)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    --entry->refCount;
}

ArchiveTableHandle ArchiveTableCache::retain(const std::string& archivePath)
{
    std::lock_guard<std::mutex> guard(lock_);
    ArchiveTableHandle hit = findLocked(archivePath);
    if (hit)
        ++hit->refCount;
    return hit;
}

void ArchiveTableCache::release(const std::string& archivePath)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (ArchiveTableHandle hit = findLocked(archivePath))
        --hit->refCount;
}

void ArchiveTableCache::clear()
{
    std::vector<ArchiveTableHandle> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped.swap(entries_);
    }
    // `dropped` lets go here; a table still walked is freed by its last holder.
}

ArchiveTableHandle ArchiveTableCache::insert(ArchiveTableHandle entry)
{
    ArchiveTableHandle evicted; // freed after the lock is released
    std::lock_guard<std::mutex> guard(lock_);
    if (ArchiveTableHandle present = findLocked(entry->archivePath)) {
        // The table already cached wins; the caller's hold moves over to it.
        ++present->refCount;
        return present;
    }
    if (entry->large) {
        // Whenever three idle large tables are cached, the oldest of them makes
        // room: the other two move up one place and the new table takes the
        // third one's place, so the array keeps its length.
        size_t idle[3];
        int found = 0;
        for (size_t i = 0; i < entries_.size() && found < 3; ++i)
            if (entries_[i]->large && entries_[i]->refCount <= 0)
                idle[found++] = i;
        if (found == 3) {
            evicted = entries_[idle[0]];
            entries_[idle[0]] = entries_[idle[1]];
            entries_[idle[1]] = entries_[idle[2]];
            entries_[idle[2]] = entry;
            return entry;
        }
    }
    entries_.push_back(entry);
    return entry;
}

size_t ArchiveTableCache::entryCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

bool ArchiveTableCache::isCached(const std::string& archivePath)
{
    std::lock_guard<std::mutex> guard(lock_);
    return findLocked(archivePath) != nullptr;
}
