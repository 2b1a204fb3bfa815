/*
 * Keeps used SimpleString objects on one mutex-guarded stack for the whole process, so that lists
 * can reuse them. A PooledStringList takes an object for each text added through addCString, owns
 * it while it is listed and gives it back when the list is cleared or destroyed.
 */
#include "PooledStringList.h"

#include <cstring>
#include <strings.h>

// Looked at when a string comes back: switched off, giveBack deletes strings, while take still
// hands out those already kept.
std::atomic<bool> stringRecyclingEnabled{true};

StringObjectPool::StringObjectPool() : GrowableArray(static_cast<int>(sizeof(SimpleString*)))
{
    setGrowBy(4096);
}

StringObjectPool::~StringObjectPool()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i <= top_; ++i)
        delete entries_[i];
    top_ = -1;
    entries_ = nullptr;
    count_ = 0;
}

StringObjectPool& StringObjectPool::shared()
{
    // Never destroyed: lists in static objects may still give strings back
    // while the process exits.
    static StringObjectPool* pool = new StringObjectPool;
    return *pool;
}

SimpleString* StringObjectPool::take()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A kept string still has its old text, so the taker must assign a new one, as addCString
        // does.
        if (top_ >= 0)
            return entries_[top_--];
    }
    return new SimpleString(nullptr, SimpleString::zeroed);
}

void StringObjectPool::giveBack(SimpleString* string)
{
    if (!string)
        return;
    // Strings with large buffers are deleted, or the pool would hold on to their memory.
    if (!stringRecyclingEnabled.load(std::memory_order_relaxed)
        || string->capacity() > kLargestKeptCapacity) {
        delete string;
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Grows one slot early: at capacity 4 with three strings kept, top_ is 2 and 4 >= 4 holds.
    // Pushes do not update count_, so it is set to full before makeRoom.
    if (top_ + 2 >= capacity_) {
        count_ = capacity_;
        if (!makeRoom()) {
            delete string;
            return;
        }
        // Growing may move the storage, so the typed pointer is fetched again.
        entries_ = static_cast<SimpleString**>(data_);
    }
    entries_[++top_] = string;
}

int StringObjectPool::keptCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return top_ + 1;
}

PooledStringList::PooledStringList(const PooledStringList& other) : StringList()
{
    appendAll(other, 1);
}

PooledStringList& PooledStringList::operator=(const PooledStringList& other)
{
    // Without this test, assigning a list to itself would clear the source before the copy.
    if (&other != this) {
        clear();
        appendAll(other, 1);
    }
    return *this;
}

PooledStringList::~PooledStringList()
{
    giveBackStrings();
}

void PooledStringList::giveBackStrings()
{
    StringObjectPool& pool = StringObjectPool::shared();
    for (int i = 0; i < count_; ++i)
        pool.giveBack(item(i));
    count_ = 0;
}

void PooledStringList::freeAll()
{
    // The strings go back first, because destroying the array would lose the pointers to them.
    giveBackStrings();
    GrowableArray::destroy();
}

void PooledStringList::clear()
{
    freeAll();
}

void PooledStringList::add(const SimpleString& string, int allowDuplicates)
{
    if (!allowDuplicates && indexOf(string.text(), 1) >= 0)
        return;
    addCString(string.text());
}

void PooledStringList::addCString(const char* text)
{
    SimpleString* string = StringObjectPool::shared().take();
    string->assign(text);
    appendOwned(string);
}

// Answers 0 only when the text was added; a null text and one already listed both give 1.
int PooledStringList::addIfAbsent(const char* text, int)
{
    if (!text)
        return 1;
    if (indexOf(text, 1) >= 0)
        return 1;
    addCString(text);
    return 0;
}
