/*
 * Writers change the lists under one mutex, while walkers rely only on the order of the atomic
 * stores. New contents are therefore written first and made visible last, by an object pointer, a
 * count or a list pointer. Replaced lists wait in retired_ until the destructor, which needs all
 * walkers to have finished.
 */
#include "ListenerTable.h"

ListenerTable::ListenerTable(int listCount)
    : listCount_(listCount > 0 ? listCount : 0),
      lists_(new std::atomic<List*>[listCount > 0 ? listCount : 0])
{
    for (int i = 0; i < listCount_; ++i)
        lists_[i].store(nullptr, std::memory_order_relaxed);
}

ListenerTable::~ListenerTable()
{
    for (int i = 0; i < listCount_; ++i)
        delete lists_[i].load(std::memory_order_relaxed);
    for (List* l : retired_)
        delete l;
}

bool ListenerTable::add(int key, void* object, intptr_t context)
{
    if (key < 0 || key >= listCount_ || object == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(registration_);
    List* l = lists_[key].load(std::memory_order_relaxed);
    if (l != nullptr) {
        const int n = l->count.load(std::memory_order_relaxed);
        for (int k = 0; k < n; ++k) {
            if (l->places[k].object.load(std::memory_order_relaxed) == nullptr) {
                // The context goes in before the object, whose release store makes it visible to a
                // walker that finds the object.
                l->places[k].context.store(context, std::memory_order_relaxed);
                l->places[k].object.store(object, std::memory_order_release);
                return true;
            }
        }
        if (n < l->room) {
            l->places[n].context.store(context, std::memory_order_relaxed);
            l->places[n].object.store(object, std::memory_order_relaxed);
            // Walkers stop at count, so place n stays unseen until this store.
            l->count.store(n + 1, std::memory_order_release);
            return true;
        }
    }
    const int oldCount = l != nullptr ? l->count.load(std::memory_order_relaxed) : 0;
    // Room starts at 4 and doubles when full: 4, 8, 16.
    List* grown = new List(oldCount < 2 ? 4 : oldCount * 2);
    for (int k = 0; k < oldCount; ++k) {
        grown->places[k].object.store(l->places[k].object.load(std::memory_order_relaxed), std::memory_order_relaxed);
        grown->places[k].context.store(l->places[k].context.load(std::memory_order_relaxed),
                                       std::memory_order_relaxed);
    }
    grown->places[oldCount].context.store(context, std::memory_order_relaxed);
    grown->places[oldCount].object.store(object, std::memory_order_relaxed);
    grown->count.store(oldCount + 1, std::memory_order_relaxed);
    lists_[key].store(grown, std::memory_order_release);
    // A walker may still be reading the old list, so it is kept rather than deleted.
    if (l != nullptr)
        retired_.push_back(l);
    return true;
}

bool ListenerTable::remove(int key, void* object)
{
    if (key < 0 || key >= listCount_ || object == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(registration_);
    List* l = lists_[key].load(std::memory_order_relaxed);
    if (l == nullptr)
        return false;
    const int n = l->count.load(std::memory_order_relaxed);
    for (int k = 0; k < n; ++k) {
        if (l->places[k].object.load(std::memory_order_relaxed) == object) {
            // Count and the other places stay put, so a walker's position remains valid. An object
            // added twice keeps its second place.
            l->places[k].object.store(nullptr, std::memory_order_release);
            return true;
        }
    }
    return false;
}
