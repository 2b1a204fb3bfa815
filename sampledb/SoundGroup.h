#pragma once
// SoundGroup: the owner of hit bundles: a sampled instrument or a drum-kit
// session piece. Bundles are told apart by their kind, pitch + 1000 x variant.
//
// A group is read from its own file without bundles; its bundles live in a
// folder tree beside it and are read when the group is first needed:
//   <group folder>/<group file>.xml
//   <group folder>/<bundle name>/HitBundle.xml
//   <group folder>/<bundle name>/<stack name>.xml   (one per layer hit stack)
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

#include <functional>

class HitBundle;
class HitVelocity;
class LayerHitStack;
class SampleChoiceList;
class SampleLibrary;

class SoundGroup : public SampleDbObject {
public:
    explicit SoundGroup(const char* groupName = "dummyName");
    ~SoundGroup() override;

    const char* className() const override { return "SoundGroup"; }

    int getHitBundleCount() const { return bundles.count(); }
    HitBundle* getHitBundleAt(int index) const;
    // The first bundle of kind pitch + 1000 x variant, else null.
    HitBundle* getHitBundle(int pitch, int variant) const;
    // Removes and deletes the bundle.
    void removeHitBundle(HitBundle* bundle);

    // The velocity layers (for a negative velocity all, else those covering
    // it) over the stacks of the bundle of that kind; their waveform count in
    // *outWaveforms. 0 without such a bundle or without stacks.
    int countWaveforms(int pitch, int variant, int* outWaveforms, int velocity) const;

    // Reads the bundle folders below groupFolder once (each bundle named after
    // its folder, its stacks after their files); then attachOwners.
    void loadHitBundles(const char* groupFolder, SampleLibrary* library, int putMicFirst);
    // Every waveform gets this group and the library as its owners.
    void attachOwners(SampleLibrary* library);
    void unloadHitBundles();
    // Writes the group as <parentFolder>/<name>/<fileName>.xml with its bundle
    // folders, emptying an existing folder of a loaded group first (an
    // "AudioFiles" sub-folder is spared). Nothing when the folder cannot be made.
    void saveToFolder(const char* parentFolder, const char* fileName);

    // Stack names (case-sensitive) over the bundles.
    LayerHitStack* findLayerHitStack(const char* stackName, const HitBundle* bundle) const;
    // The n-th bundle (from 0) that holds a stack of that name.
    HitBundle* findBundleWithStack(int n, const char* stackName, LayerHitStack** outStack) const;
    int hasLayerHitStack(const char* stackName) const;
    int countStackNames() const;
    // 1 and the n-th distinct name in order of first appearance, else 0.
    int getStackName(int n, SimpleString& out) const;
    // 1 when every bundle has the first bundle's stack names in its order.
    int hasUniformBundles() const;

    // The names the authoring tools call these by.
    LayerHitStack* findLayerStack(const char* stackName, const HitBundle* bundle) const
    {
        return findLayerHitStack(stackName, bundle);
    }
    int haveSameLayers() const { return hasUniformBundles(); }
    void linkSamples(SampleLibrary* library) { attachOwners(library); }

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

    // Every velocity layer of every stack of every bundle, in order, until the
    // visitor answers true; that layer, or null.
    HitVelocity* visitVelocityLayers(
        const std::function<bool(HitBundle*, LayerHitStack*, HitVelocity*)>& visit) const;

    int32_t reservedInteger = 0;
    float level = 1.0f;
    SampleDbObjectList bundles;
    int32_t loaded = 0;
    // Set by the database while it looks for sounds still in use.
    int32_t inUseMark = 0;
};
