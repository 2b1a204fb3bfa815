#pragma once
// SampledInstrument: the sound group of a pitched sound source, kept in its
// own folder of the library's "SampledInstruments" class folder.
//
// Its own file holds the short element (attribute text, pitched flag,
// level); the full element, used for instruments kept inside other files,
// also holds its name and every bundle in full.
#include "SoundGroup.h"

class HitVelocity;
class SampleWaveform;

class SampledInstrument : public SoundGroup {
public:
    explicit SampledInstrument(const char* instrumentName = "dummyName");
    ~SampledInstrument() override;

    // <SampledInstrument ATTRIB_VALUE_DATA PitchedInstr Level>
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "SampledInstrument"; }
    SampleDbObject* createEmpty() const override { return new SampledInstrument(); }
    int keepsOwnFolder() const override { return 1; }

    // With full: "Name" first and every bundle in full, waveform paths
    // relative to baseFolder. Read bundles get "_<pitch>_<variant>_<random>"
    // appended to their names; a bundle whose name repeats is dropped.
    int writeXmlFull(XmlElement& element, int full, const char* baseFolder);
    int readXmlFull(XmlElement& element, int full, const char* baseFolder);

    // Folder (when the other keeps one), level, attribute text, pitched flag
    // and a copy of each bundle; existing bundles stay.
    void copyFrom(const SampledInstrument& other);

    // The waveform whose file name (after the last '/' or '\') equals the
    // path's, with its bundle, stack and velocity layer.
    virtual SampleWaveform* findWaveformByFileName(const char* path, HitBundle** outBundle,
                                                   LayerHitStack** outStack, HitVelocity** outVelocityLayer);

    // Adds the sample file as a new round robin of the velocity layer for
    // (pitch, velocity), making bundle, stack and layer as needed. Files that
    // are no sample files or do not open get a "Notice" alert and null.
    SampleWaveform* addSampleFile(SampleLibrary* library, int pitch, int velocity, const char* path,
                                  int replaceFlag);

    SimpleString attributeText;
    int32_t pitchedFlag = 0;
};

// The data folder (<Application Support>/Quillmont/MORVA, links resolved).
void sampleDataFolder(SimpleString& out);
