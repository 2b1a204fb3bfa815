#pragma once
// HitBundle: one playable hit (one key of an instrument, one articulation of
// a drum piece): its layer hit stacks, which sound together. Bundles of a
// sound group are told apart by their kind, pitch + 1000 x variant.
//
// Its own file HitBundle.xml holds the short element (kind and level); the
// stacks have files of their own. The full element, used for instruments kept
// inside other files, holds the name and the stacks too.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

class LayerHitStack;

class HitBundle : public SampleDbObject {
public:
    explicit HitBundle(const char* bundleName = "dummyName");
    ~HitBundle() override;

    // The short form <HitBundle BundleKind Level>.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "HitBundle"; }
    SampleDbObject* createEmpty() const override { return new HitBundle(); }

    // With full: <HitBundle Name BundleKind Level> and every stack (waveform
    // paths relative to baseFolder when one is given). Else the short form.
    int writeXmlFull(XmlElement& element, int full, const char* baseFolder);
    // Level and kind; with full also the name and every LayerHitStack child,
    // each named by its position ("0", "1", ...).
    int readXmlFull(XmlElement& element, int full, const char* baseFolder);

    int getLayerHitStackCount() const { return stacks.count(); }
    LayerHitStack* getLayerHitStack(int index) const;
    // 1 when added; refused (0) when a stack of that name exists.
    int addLayerHitStack(LayerHitStack* stack);
    // Level, kind, folder and a copy of every stack.
    void copyFrom(const HitBundle& other);
    // Two stacks "DI" then "Mic" (any case) change places.
    void putMicBeforeDI();

    int32_t bundleKind = 0;
    float level = 1.0f;
    SampleDbObjectList stacks;
};
