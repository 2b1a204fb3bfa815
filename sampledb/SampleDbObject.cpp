#include "SampleDbObject.h"

// Exact-size strings: a library holds tens of thousands of objects.
SampleDbObject::SampleDbObject(const char* objectName) : name(objectName ? objectName : ""), folder("") {}

SampleDbObject::~SampleDbObject() = default;

void SampleDbObject::copyIdentityFrom(const SampleDbObject& other)
{
    name.copyFrom(other.name);
    folder.copyFrom(other.folder);
    modified = other.modified;
}
