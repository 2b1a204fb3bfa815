#pragma once
// SoundGroup: the owner of hit bundles: a sampled instrument or a drum-kit
// session piece. Bundles are told apart by their kind, pitch + 1000 x variant.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

class HitBundle;
class SampleChoiceList;

class SoundGroup : public SampleDbObject {
public:
    explicit SoundGroup(const char* groupName = "dummyName");
    ~SoundGroup() override;

    const char* className() const override { return "SoundGroup"; }

    int getHitBundleCount() const { return bundles.count(); }
    HitBundle* getHitBundleAt(int index) const;
    // The first bundle of kind pitch + 1000 x variant, else null.
    HitBundle* getHitBundle(int pitch, int variant) const;

    // Fills the list with one entry per layer hit stack of the bundle (the
    // group's first bundle for pitch -1), each with the velocity layer
    // nearest to the velocity and the runner-up and one round robin, the same
    // round robin for every stack. fixedVelocity (a zone's, -1 for none)
    // prefers the layer containing it. Nothing without a bundle or stacks.
    // Runs on the audio thread: no allocation, no waiting.
    void selectSamples(int mode, int velocity, int pitch, int loadedOnly, SampleChoiceList& choiceList,
                       int fixedVelocity, int variant, int advance, int mode3Only,
                       const void* voiceContext) const;

    // Reserves round-robin records for that many voice contexts in every
    // velocity layer (off the audio thread).
    void reserveRoundRobinStates(int contexts);

    int32_t reservedInteger = 0;
    float level = 1.0f;
    SampleDbObjectList bundles;
    int32_t loaded = 0;
};
