#pragma once
// LayerHitStack: one of the parallel layers of a hit (a close microphone, a
// direct signal), holding its velocity layers. Its own file is
// <stack name>.xml in the folder of its hit bundle.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

class HitVelocity;

class LayerHitStack : public SampleDbObject {
public:
    explicit LayerHitStack(const char* stackName = "dummyName");
    ~LayerHitStack() override;

    // <LayerHitStack Level> with one HitVelocity per velocity layer.
    int writeXml(XmlElement& element) override;
    // Level, and every HitVelocity child (kept also when its reader fails).
    int readXml(XmlElement& element) override;
    const char* className() const override { return "LayerHitStack"; }
    SampleDbObject* createEmpty() const override { return new LayerHitStack(); }
    int writeXmlWithBase(XmlElement& element, const char* baseFolder);

    int getHitVelocityCount() const { return velocityLayers.count(); }
    HitVelocity* getHitVelocity(int index) const;
    void addHitVelocity(HitVelocity* layer);

    // Negative velocity: all layers (and all their waveforms in
    // *outWaveforms); else the layers covering the velocity.
    int countHitVelocities(int* outWaveforms, int velocity) const;
    HitVelocity* findHitVelocity(int velocity) const;
    // The covering layer, else a new layer filling the gap around the
    // velocity (1..127 in an empty stack); null when there is no room.
    HitVelocity* findOrAddHitVelocity(int velocity);
    void copyFrom(const LayerHitStack& other);

    float level = 1.0f;
    SampleDbObjectList velocityLayers;
};
