#pragma once
// The granular pane's picture: the layer's waveform outline in 820 columns and, while
// the granular switch is on, the grains of up to 20 playing voices as short vertical
// lines over it.
//
// The outline (840 minima and maxima) is fetched again when the pane marks it stale.
// The voices' grains are copied from the engine at every draw, under the engine's
// locks, which the audio thread only ever tries (and the copy too): when one is held,
// the previous copy is drawn again. Nothing of a voice is kept but that copy, so a
// voice the audio thread frees or reuses between draws is never read. Main thread only.
#include "Control.h"
#include "GrainPicture.h"

#include <cstdint>

class GranularPane;

class GranularDisplay : public kit::Control {
public:
    static constexpr int kValueSlots = 8;
    static constexpr int kOutlinePoints = 840;
    static constexpr int kColumns = 820;
    static constexpr int kLeftMargin = 6;
    static constexpr int kTrackedVoices = 20;
    static constexpr int kOutlineKind = 4;
    static constexpr int kSoundSourceType = 10000;
    // Slots of the values, in the order of the tags (base + 151, 150, 155, 156, 153,
    // 152, 157, 154).
    enum Slot : int {
        kIntensity = 0,
        kDepth,
        kSmoothing,
        kSpread,
        kDetune,
        kGrains,
        kInterval,
        kGliding,
    };
    static const std::int32_t kSlotOffsets[kValueSlots];

    struct TrackedVoice {
        std::int32_t id = -1;
        std::int32_t index = 0;
        std::int32_t note = 60;
        // What the last copy held of the voice: the grain state chosen by the layer's
        // type, and the grain set the V1 switch reads.
        GrainPicture state;
        GrainPicture set;
    };

    // `pane` (not owned) gives the engine, the layer and the switches.
    GranularDisplay(const kit::Rect& size, GranularPane* pane, std::int32_t layerBase);
    const char* getTypeName() const override { return "GranularDisplay"; }

    // The slot of a value tag, or -1.
    int slotOfTag(std::int32_t tag) const;
    void setSlotValue(int slot, float value);
    float slotValue(int slot) const { return slot >= 0 && slot < kValueSlots ? values_[slot] : 0.0f; }

    // The outline: minima and maxima of 840 points.
    const float* outlineMinima() const { return minima_; }
    const float* outlineMaxima() const { return maxima_; }
    int outlineFetches() const { return fetches_; }
    float lastPeak() const { return peak_; }
    bool lastDrawnReversed() const { return reversed_; }
    const TrackedVoice& trackedVoice(int slot) const { return tracked_[slot]; }
    int trackedCount() const;
    // Grains drawn by the last draw; whether its copy found the engine busy.
    int lastGrainCount() const { return grainsDrawn_; }
    bool lastCopyBusy() const { return copyBusy_; }

    // The colour of grain k for the current values (alpha included).
    kit::Color grainColour(int k) const;
    // The x and the two ends of a grain at position q (in view coordinates).
    double grainX(float position) const;
    double grainHalfLength(int k) const;

    // The update of the tracked voices from the engine's listing: returns false,
    // keeping the previous copy, when the engine was busy.
    bool updateVoices(int layerType);
    // The two passes over a listing (of `count` records) as updateVoices runs them.
    void trackVoices(const GrainVoiceRecord* records, int count, int layerType);

    void draw(kit::DrawContext* context) override;

private:
    void fetchOutline();
    void drawOutline(kit::DrawContext* context, bool reversed);
    void drawGrains(kit::DrawContext* context, int layerType);
    double valueY(float v, double top, int half) const;

    GranularPane* pane_;
    std::int32_t tags_[kValueSlots];
    float values_[kValueSlots] = {0.0f, 0.75f, 0.5f, 1.0f, 0.0f, 0.15f, 1.0f, 1.0f};
    float minima_[kOutlinePoints + 20] = {};
    float maxima_[kOutlinePoints + 20] = {};
    float peak_ = 0.01f;
    bool reversed_ = false;
    int fetches_ = 0;
    TrackedVoice tracked_[kTrackedVoices];
    GrainVoiceRecord listing_[kTrackedVoices];
    int grainsDrawn_ = 0;
    bool copyBusy_ = false;
};
