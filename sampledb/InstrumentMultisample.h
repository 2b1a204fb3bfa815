#pragma once
// InstrumentMultisample: a pitched sound source: its key and velocity zones,
// each naming the sound group and hit bundle it plays. Kept in a ".zmap"
// file of the library's "InstrumentMultisamples" class folder.
#include "SampleDbObjectList.h"
#include "SoundSourceObject.h"

class MultisampleZone;
class SampleChoiceList;
class SampleLibrary;
class SampleWaveform;
class PointerArray;

class InstrumentMultisample : public SoundSourceObject {
public:
    explicit InstrumentMultisample(const char* instrumentName = "dummyName");
    ~InstrumentMultisample() override;

    // <InstrumentMultisample ATTRIB_VALUE_DATA> with one MultisampleZone per zone.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "InstrumentMultisample"; }
    SampleDbObject* createEmpty() const override { return new InstrumentMultisample(); }
    int keepsOwnFolder() const override { return 1; }
    int isMultisample() const override { return 1; }

    int getZoneCount() const { return zones.count(); }
    MultisampleZone* getZone(int index) const;
    void removeZone(MultisampleZone* zone);
    void clearZones();
    // Folder, attribute text and a full copy of every zone (its zones go first).
    void copyFrom(const InstrumentMultisample& other);

    // Appends the zone; with moveIfOverlapping a zone that overlaps another
    // moves onto the first free key probed outward from 60 (59, 61, 58, ...).
    void addZone(MultisampleZone* zone, int moveIfOverlapping);

    // The zone for the key and velocity (the middle zone for a negative key,
    // the first zone of the key for a negative velocity). With a choice list
    // a zone counts only when it has samples to play, which the list then
    // receives. allowNearest takes the nearest zone in the same key range
    // (below 128 or from 128 on) when none contains the note. On the audio
    // thread: no allocation.
    MultisampleZone* findZone(int key, int velocity, int allowNearest, SampleChoiceList* choiceList, int mode3Only,
                              const void* voiceContext) const;
    MultisampleZone* selectSamplesForNote(int key, int velocity, SampleChoiceList* choiceList, int allowNearest) const;

    // Adds the sample file to the instrument behind the zone of (key,
    // velocity), making the instrument and zone when needed.
    SampleWaveform* insertSampleIntoInstrument(SampleLibrary* library, int key, int velocity, const char* path,
                                               int replaceFlag);

    int countWaveforms() const;
    // Bytes of the files of every waveform of every zone that can be found.
    float totalSampleBytes() const;
    // Stores totalSampleBytes as the attribute "size" in the attribute text.
    void updateSizeAttribute();
    SampleWaveform* getFirstWaveform() const;

    // Zone-editor operations.
    int collapseZoneRanges();
    void collectWaveforms(int key, int velocity, PointerArray& list) const;
    void removeWaveformEverywhere(int key, int velocity, SampleWaveform* waveform);
    void deleteWaveformAt(int key, int velocity, int mergeKeys);

    // The names the authoring tools call these by.
    int sampleCount() const { return countWaveforms(); }
    int shrinkZonesToOneNote() { return collapseZoneRanges(); }
    void collectSamplesAt(int key, int velocity, PointerArray& list) const { collectWaveforms(key, velocity, list); }
    void removeSampleAt(int key, int velocity, SampleWaveform* waveform)
    {
        removeWaveformEverywhere(key, velocity, waveform);
    }
    void deleteAt(int key, int velocity, int mergeKeys) { deleteWaveformAt(key, velocity, mergeKeys); }

    SampleDbObjectList zones;

private:
    // The zone selected into a temporary list; true when it has choices,
    // which then replace the caller's list.
    bool takeChoices(const MultisampleZone* zone, int velocity, SampleChoiceList* choiceList, int mode3Only,
                     const void* voiceContext) const;
    void removeAndDeleteZone(MultisampleZone* zone);
};
