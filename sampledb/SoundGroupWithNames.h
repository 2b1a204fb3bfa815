#pragma once
// SoundGroupWithNames: a zone's reference to the sound group it plays: a
// sampled instrument (library and instrument names) or a drum-kit session
// piece (library, session-piece and kit-session names), with the group once
// the database resolved it.
#include "SampleDbObject.h"

class SoundGroup;

class SoundGroupWithNames : public SampleDbObject {
public:
    SoundGroupWithNames();
    ~SoundGroupWithNames() override;

    // Only the names of the current kind are written and read; the others
    // keep their values.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "SoundGroupWithNames"; }
    SampleDbObject* createEmpty() const override { return new SoundGroupWithNames(); }

    // The group, the kind and the four names.
    void copyFrom(const SoundGroupWithNames& other);

    SoundGroup* group = nullptr;
    int32_t underKitSession = 0;
    SimpleString libraryName;
    SimpleString sampledInstrumentName;
    SimpleString sessionPieceName;
    SimpleString kitSessionName;
};
