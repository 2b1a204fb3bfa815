/*
 * Keeps library objects in a pointer array and owns them: refused, removed or leftover objects are
 * deleted through the methods here, while clear() drops the pointers and leaves the objects alive.
 */
#include "SampleDbObjectList.h"

#include "SampleDbObject.h"

#include <cstring>

SampleDbObjectList::~SampleDbObjectList()
{
    deleteAll();
}

SampleDbObject* SampleDbObjectList::getAt(int index) const
{
    return static_cast<SampleDbObject*>(PointerArray::at(index));
}

int SampleDbObjectList::addObject(SampleDbObject* object, int unique)
{
    if (!object)
        return 0;
    if (unique && findByName(object->name.text()))
        return 0;
    addPointer(object);
    return 1;
}

int SampleDbObjectList::addObjectOrDelete(SampleDbObject* object, int unique)
{
    if (addObject(object, unique))
        return 1;
    delete object;
    return 0;
}

void SampleDbObjectList::removeObject(SampleDbObject* object, int deleteObject)
{
    int index = indexOf(object);
    if (index < 0)
        return;
    // The index was found before the delete, so the removal goes by position and does not have to
    // compare the dead pointer.
    if (deleteObject)
        delete object;
    removeAt(index);
}

int SampleDbObjectList::indexOf(const SampleDbObject* object) const
{
    if (!object)
        return -1;
    return indexOfPointer(object);
}

SampleDbObject* SampleDbObjectList::findByName(const char* objectName) const
{
    // A null name is looked up as the empty name, so strcmp is not handed a null here.
    const char* wanted = objectName ? objectName : "";
    for (int i = 0; i < count(); ++i) {
        SampleDbObject* object = getAt(i);
        if (object && std::strcmp(object->name.text(), wanted) == 0)
            return object;
    }
    return nullptr;
}

void SampleDbObjectList::clear()
{
    GrowableArray::freeAll();
}

void SampleDbObjectList::deleteAll()
{
    for (int i = 0; i < count(); ++i)
        delete getAt(i);
    clear();
}
