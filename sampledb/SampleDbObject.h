#pragma once
// SampleDbObject: the base of every object of a sound library (kits, modules,
// sessions, keymaps, instruments, multisamples, zones, hit bundles, velocity
// layers, waveforms and the records that name other objects).
//
// Each object writes itself as one XML element named after its class and
// reads itself back from such an element; the object-file functions
// (ObjectFiles.h) keep objects in files and folders of a library, using
// createEmpty as the factory of a class.
#include "SimpleString.h"

#include <cstdint>

class XmlElement;

class SampleDbObject {
public:
    explicit SampleDbObject(const char* objectName = "dummyName");
    virtual ~SampleDbObject();

    SampleDbObject(const SampleDbObject&) = delete;
    SampleDbObject& operator=(const SampleDbObject&) = delete;

    // Writes the object as one element into the writer; 1.
    virtual int writeXml(XmlElement& element) = 0;
    // Reads attributes (and for some classes children) from the element; 0
    // when a required attribute is missing.
    virtual int readXml(XmlElement& element) = 0;
    // The element name of the class.
    virtual const char* className() const = 0;
    // A new default object of the same class, named "dummyName".
    virtual SampleDbObject* createEmpty() const = 0;
    virtual int isModified() const { return modified; }
    // 1 for classes that remember the folder they were loaded from.
    virtual int keepsOwnFolder() const { return 0; }

    void setName(const char* text) { name.assign(text ? text : ""); }
    // Name, folder and modified flag of other.
    void copyIdentityFrom(const SampleDbObject& other);

    SimpleString name;
    SimpleString folder;
    int32_t modified = 0;
};
