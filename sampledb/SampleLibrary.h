#pragma once
// SampleLibrary: the in-memory image of one sound-library folder. Its name is
// the last component of its path; each kind of object lives in a class
// folder of the library (<path>/<class name>s).
//
// This is the library as far as its objects need it: the path their audio
// files are found under.
#include "SampleDbObject.h"

class SampleLibrary : public SampleDbObject {
public:
    explicit SampleLibrary(const char* libraryPath = nullptr, int readOnlyFlag = 0);
    ~SampleLibrary() override;

    // <SampleLibrary Version="4">
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "SampleLibrary"; }
    SampleDbObject* createEmpty() const override { return new SampleLibrary(); }

    // The path, and the name as its last component.
    void setPath(const char* libraryPath);

    SimpleString path;
    int32_t readOnly = 0;
    int32_t version = 9999;
};
