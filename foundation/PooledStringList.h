#pragma once
// PooledStringList: a StringList whose string objects come from and go back to
// the process-wide StringObjectPool instead of being allocated each time.
#include <atomic>
#include <mutex>

#include "StringList.h"

// While on (the default), string objects given back to the pool are kept for
// reuse; once off, they are deleted.
extern std::atomic<bool> stringRecyclingEnabled;

// Recycles small SimpleString objects (buffers of at most 19 bytes) between
// the pooled lists of every thread. One process-wide instance (shared()).
class StringObjectPool : public GrowableArray {
public:
    static constexpr unsigned kLargestKeptCapacity = 19;

    StringObjectPool();
    ~StringObjectPool() override;
    StringObjectPool(const StringObjectPool&) = delete;
    StringObjectPool& operator=(const StringObjectPool&) = delete;

    static StringObjectPool& shared();

    // A kept object (with its old buffer and text) or a new unallocated one.
    SimpleString* take();
    // Keeps the object when recycling is on and its capacity is at most 19
    // bytes; otherwise deletes it. Null is ignored.
    void giveBack(SimpleString* string);

    int keptCount() const;

private:
    int top_ = -1;
    SimpleString** entries_ = nullptr;
    mutable std::mutex mutex_;
};

class PooledStringList : public StringList {
public:
    PooledStringList() = default;
    PooledStringList(const PooledStringList& other);
    PooledStringList& operator=(const PooledStringList& other);
    ~PooledStringList() override;

    void freeAll() override;             // gives every string back
    void clear() override;               // the same
    // allowDuplicates clear: nothing is added when an entry equals the text
    // ignoring case.
    void add(const SimpleString& string, int allowDuplicates) override;
    using StringList::add;
    void addCString(const char* text) override;
    // Present when an entry equals the text ignoring case, whatever the mode.
    int addIfAbsent(const char* text, int mode) override;
    using StringList::addIfAbsent;

private:
    void giveBackStrings();
};
