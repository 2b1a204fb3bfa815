#pragma once
// Lists of (object, context) places, one list per key (a parameter index, or
// the single list of an engine's value hooks). Registration happens on the
// main thread; any thread may walk a list at the same time without a lock.
//
// A list is an array published through an atomic pointer. Adding stores into
// the first free place, else appends within the array's room; a full array is
// replaced by a larger copy and the old one is kept until the table is
// destroyed, so a walker that still holds it never reads freed memory.
// Removing clears the first place holding the object; lists never shrink.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ListenerTable {
public:
    struct Place {
        std::atomic<void*> object{nullptr};
        std::atomic<intptr_t> context{0};
    };
    struct List {
        explicit List(int room) : room(room), places(new Place[room]) {}
        const int room;
        std::atomic<int> count{0};
        std::unique_ptr<Place[]> places;
    };

    explicit ListenerTable(int listCount);
    ~ListenerTable();
    ListenerTable(const ListenerTable&) = delete;
    ListenerTable& operator=(const ListenerTable&) = delete;

    // False for a key outside the table or a null object.
    bool add(int key, void* object, intptr_t context);
    // Clears the first place of the key's list holding the object; false when none does.
    bool remove(int key, void* object);

    // The key's current list (null when nothing was ever added). Walkers read
    // `count` again after each call, so a called object may add places.
    const List* list(int key) const
    {
        return key >= 0 && key < listCount_ ? lists_[key].load(std::memory_order_acquire) : nullptr;
    }
    int listCount() const { return listCount_; }

private:
    const int listCount_;
    std::unique_ptr<std::atomic<List*>[]> lists_;
    std::vector<List*> retired_;
    std::mutex registration_;
};

// Walks the places of one list in order, calling f(object, context) for each
// occupied place; the list and its count are read again after every call.
template <typename F>
void forEachPlace(const ListenerTable& table, int key, F&& f)
{
    for (int k = 0;; ++k) {
        const ListenerTable::List* l = table.list(key);
        if (l == nullptr || k >= l->count.load(std::memory_order_acquire))
            return;
        void* object = l->places[k].object.load(std::memory_order_acquire);
        if (object != nullptr)
            f(object, l->places[k].context.load(std::memory_order_relaxed));
    }
}
