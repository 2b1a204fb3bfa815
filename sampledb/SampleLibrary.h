#pragma once
// SampleLibrary: the in-memory image of one sound-library folder. Its name is
// the last component of its path; each kind of object lives in a class
// folder of the library (<path>/<class name>s).
//
// This is the library as far as its objects need it: the path their audio
// files are found under and the sampled instruments new samples go into.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

class SampledInstrument;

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

    // Gives an instrument without folder the library's "SampledInstrument"
    // class folder, marks the library changed and appends the instrument
    // unless one of that name exists; 1 when added (the caller keeps a
    // refused one).
    int addSampledInstrument(SampledInstrument* instrument);
    SampledInstrument* findSampledInstrument(const char* instrumentName) const;
    int getSampledInstrumentCount() const { return sampledInstruments.count(); }
    SampledInstrument* getSampledInstrument(int index) const;

    SimpleString path;
    int32_t readOnly = 0;
    int32_t version = 9999;
    SampleDbObjectList sampledInstruments;
};
