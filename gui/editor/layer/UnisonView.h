#pragma once
// The unison page's picture: eleven traces of the layer's waveform over one another,
// from the back (dim, spread apart, stretched by the octave) to the front (the
// picture colour). Each of ten voices has a random phase 0.1 + 0.3 r and rate
// 3 + 10 r, drawn once from the process's generator when the view is made, so one
// seed gives one picture. Drawing is anti-aliased and clipped to the view inset by
// 20 left, 15 top, 10 right and 20 bottom. Main thread only.
#include "Control.h"

#include <cstdint>
#include <vector>

class UnisonPage;

class UnisonView : public kit::Control {
public:
    static constexpr int kTraces = 11;
    static constexpr int kVoices = 10;
    enum Value : int { kDepth = 0, kSpread, kDetune, kDrift, kAnalog, kOctave, kValueCount };

    // `page` (not owned) fetches the waveform; null leaves it flat.
    UnisonView(const kit::Rect& size, UnisonPage* page, const kit::Color& colour, std::int32_t tag);
    const char* getTypeName() const override { return "UnisonView"; }

    void setPictureValue(int which, float value);
    float pictureValue(int which) const;
    // The waveform from the page's engine and layer (kind 2, one per point).
    void fetchWaveform();
    // Sets the waveform directly (for a view without an engine).
    void setWaveform(const float* samples, int count);
    int pointCount() const { return static_cast<int>(points_.size()); }

    float voicePhase(int voice) const { return phases_[voice % kVoices]; }
    float voiceRate(int voice) const { return rates_[voice % kVoices]; }
    // The traces the last draw drew (those whose colour equals the front's are skipped).
    int lastTraceCount() const { return lastTraces_; }
    // The colour of trace n (0 the farthest back, 10 the front).
    kit::Color traceColour(int n) const;
    // The inner rectangle every trace is clipped to.
    kit::Rect clipRect() const;
    // Where point i of trace n lies.
    kit::Point tracePoint(int n, int i) const;

    void draw(kit::DrawContext* context) override;

private:
    UnisonPage* page_;
    kit::Color colour_;
    // (width - 20) x 3 floats: the samples, then the scaled values the traces use.
    std::vector<float> points_;
    float values_[kValueCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    float phases_[kVoices];
    float rates_[kVoices];
    float sign_;
    float peak_ = 0.01f;
    int lastTraces_ = 0;
};
