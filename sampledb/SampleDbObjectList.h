#pragma once
// SampleDbObjectList: a list of library objects that owns them: deleting the
// list deletes every object it holds.
#include "PointerArray.h"

class SampleDbObject;

class SampleDbObjectList : public PointerArray {
public:
    SampleDbObjectList() = default;
    ~SampleDbObjectList() override;

    SampleDbObject* getAt(int index) const;   // null out of range
    template <class T> T* at(int index) const { return static_cast<T*>(getAt(index)); }

    // 1 when appended; 0 for a null object, and with `unique` when an object
    // of the same name (case-sensitive) is in the list already.
    int addObject(SampleDbObject* object, int unique);
    // addObject, deleting the object when it is refused; 1 when appended.
    int addObjectOrDelete(SampleDbObject* object, int unique);
    // Removes the first element that is this object (deleting it when asked).
    void removeObject(SampleDbObject* object, int deleteObject);
    void remove(SampleDbObject* object, int deleteObject) { removeObject(object, deleteObject); }
    // The index of the element that is this very object, -1 when absent. (The
    // array's own byte-comparing indexOf stays visible for element copies.)
    using PointerArray::indexOf;
    int indexOf(const SampleDbObject* object) const;
    // First object of that exact name, else null.
    SampleDbObject* findByName(const char* objectName) const;
    // Empties the list and releases its storage; the objects are not deleted.
    void clear() override;
    // Deletes every object, then clears.
    void deleteAll();
};
