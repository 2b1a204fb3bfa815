#pragma once
// MultisampleZone: one key and velocity range of an instrument multisample,
// naming the sound group it plays and the hit bundle of that group by kind
// (HitKind = pitch + 1000 x variant). Keys from 128 on form a second key
// range, which the nearest-zone search keeps apart.
#include "SampleDbObject.h"
#include "SoundGroupWithNames.h"

#include <atomic>

class HitBundle;
class SampleChoiceList;
class SoundGroup;

class MultisampleZone : public SampleDbObject {
public:
    MultisampleZone();
    ~MultisampleZone() override;

    // <MultisampleZone MinPitch MaxPitch MinVelocity MaxVelocity HitKind
    //  Volume Pitch fixVel> with its SoundGroupWithNames child.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "MultisampleZone"; }
    SampleDbObject* createEmpty() const override { return new MultisampleZone(); }

    bool contains(int key, int velocity) const
    {
        return minPitch <= key && key <= maxPitch && minVelocity <= velocity && velocity <= maxVelocity;
    }
    SoundGroup* group() const { return names.group; }
    // The bundle the zone plays in its resolved group; null without a group.
    HitBundle* getHitBundle() const;
    // Clears the list; with a resolved group, the samples of the zone's
    // bundle for the velocity (only waveforms with taps).
    void selectSamples(int velocity, SampleChoiceList& choiceList, int roundRobinMode, int advance, int mode3Only,
                       const void* voiceContext) const;
    // Ranges, kind, fixed velocity, volume, pitch, the group and the names.
    void copyFrom(const MultisampleZone& other);
    // bundle name + "-" + (session piece + "-" + kit session, or instrument).
    int getDisplayName(SimpleString& out) const;
    // 1 when other is null or plays another bundle or group.
    int isDifferentSound(const MultisampleZone* other) const;
    int countWaveforms(int* outWaveforms) const;

    int32_t hitKind = 0;
    int32_t minPitch = 0;
    int32_t maxPitch = 0;
    int32_t minVelocity = 0;
    int32_t maxVelocity = 0;
    int32_t fixedVelocity = -1;
    float volume = 1.0f;
    float pitch = 1.0f;
    // Volume and Pitch before any offset of the zone editor.
    float referenceVolume = 1.0f;
    float referencePitch = 1.0f;
    float runTimeValues[2] = {1.0f, 1.0f};
    // The zone editor's marks: 1 the lower key boundary moved, 2 the upper one.
    // Written by the editor while the map draws, so atomic; a copy starts clear.
    std::atomic<int32_t> editFlags{0};
    SoundGroupWithNames names;
};
