#pragma once
// The process-wide cache of parsed archive tables of contents.
//
// Entries are shared: a walk holds its entry for as long as it reads the table,
// so clearing the cache (after archives were rewritten on disk) or evicting a
// large table never frees a table that another thread is still walking; the
// last holder frees it. `refCount` counts the walks in progress and decides
// which large tables are idle enough to be evicted.
#include "ArchiveTable.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ArchiveTableEntry {
    std::string archivePath;              // exactly as looked up (case-sensitive)
    std::unique_ptr<ArchiveTable> table;
    bool large = false;                   // table text longer than 1,000,000 characters
    int refCount = 0;                     // walks in progress; guarded by the cache's lock
    uint64_t dataStart = 0;

    // Frees the parsed table and zeroes dataStart.
    void clear();
};

using ArchiveTableHandle = std::shared_ptr<ArchiveTableEntry>;

class ArchiveTableCache {
public:
    ArchiveTableCache() = default;
    virtual ~ArchiveTableCache();

    // The cached table of the archive file, read and parsed on a miss; its
    // refCount is raised by one. Null when the file is no archive. Pair every
    // non-null result with release().
    ArchiveTableHandle acquire(const std::string& archivePath);
    void release(const ArchiveTableHandle& entry);

    // Finds a cached table by path without reading the file (refCount raised).
    ArchiveTableHandle retain(const std::string& archivePath);
    // Lowers the refCount of the cached table of that path.
    void release(const std::string& archivePath);

    // Drops every table from the cache; tables in use live on until released.
    void clear();

    // Inserts a freshly parsed entry (see the eviction rule in the source).
    // Answers the entry that is cached under the path afterwards.
    ArchiveTableHandle insert(ArchiveTableHandle entry);

    size_t entryCount();
    bool isCached(const std::string& archivePath);

    static ArchiveTableCache& shared();

private:
    ArchiveTableHandle findLocked(const std::string& archivePath) const;

    std::vector<ArchiveTableHandle> entries_; // newest last
    std::mutex lock_;                         // guards entries_ and every refCount
    std::mutex openLock_;                     // held from the search through parse and insert
};
