#pragma once
// The equalisers' second-order section, its direct-form-I step, the two
// coefficient designers and the filter banks built from them.
//
// A bank is designed on one side and run on the other: its setters design
// sections in the bank's design records (one designer at a time, the owning
// unit sees to that), publish() hands the whole set of coefficients and gains
// to processing at once, and processSample (audio thread) takes the newest
// published set before it filters. Designs never touch a section's history,
// so a change takes effect at the next sample with the old history.
#include "DesignExchange.h"

#include <atomic>
#include <cstdint>

// One biquad for two channels, all in doubles.
struct EqSection {
    double a0 = 0, a1 = 0, a2 = 0;
    double b0 = 0, b1 = 0, b2 = 0;
    double nb0 = 0, nb1 = 0, nb2 = 0;
    double na1 = 0, na2 = 0;
    double x[2] = {0, 0};
    double x1[2] = {0, 0}, x2[2] = {0, 0};
    double y[2] = {0, 0};
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    double frequency = 0;

    void clearHistory();
};

// Direct form I in doubles; the output is rounded to a float, and that
// rounded value is what the recursion remembers.
float tickSection(int channel, EqSection& section, float input);

// Types 0 peak, 1 low shelf, 2 high shelf (shelf slope 1, q unused); any
// other type keeps the raw coefficients. The normalised ones are derived in
// every case. A rate of 0 designs for 44100 Hz.
void designShelfPeak(EqSection& section, int type, float frequency, float gainDb, float q, int64_t sampleRate);

// Types 1 low-pass, 2 high-pass, 3 band-pass (0 dB peak), 4 all-pass,
// 5 notch, 6 peak, 7 low shelf, 8 high shelf. q is a bandwidth in octaves
// between the -3 dB points (bandwidthForm) or the section's Q.
void designMultiType(EqSection& section, int type, float frequency, float gainDb, float q, int64_t sampleRate,
                     bool bandwidthForm);

// The equalisers' output level: 0 at x = 0, 1 at 0.5 (exactly), 13 at 1.
float outputLevelCurve(float x);

// What processing runs with: per section the normalised coefficients and the
// gain that decides whether it is skipped (exactly 0 dB).
struct EqCoefficients {
    double nb0 = 1, nb1 = 0, nb2 = 0, na1 = 0, na2 = 0;
    float gainDb = 0;
};

// Up to twelve sections run in a fixed order. The banks below are this with
// their own setters.
class EqSectionChain {
public:
    static constexpr int kMaxSections = 12;

    // 0 means 44100.
    explicit EqSectionChain(int sections, int64_t sampleRate);

    // Design side.
    // A new rate for the designs that follow; nothing is redesigned here.
    void setSampleRate(int64_t rate) { sampleRate_ = rate > 0 ? rate : 44100; }
    int64_t sampleRate() const { return sampleRate_; }
    const EqSection& designed(int section) const { return design_[section]; }
    float gainOf(int section) const { return gain_[section]; }
    // Hands every section's coefficients and gain to processing at once.
    void publish();

    // Audio side.
    // x + 1e-24, then each section in order, skipping those at exactly 0 dB.
    void processSample(int channel, float* output, float input);
    void clearHistory();
    // The section processing runs (history and the coefficients last taken).
    const EqSection& running(int section) const { return live_[section]; }

protected:
    struct Set {
        EqCoefficients sections[kMaxSections];
    };

    // Which design section runs at each place of the order.
    void setOrder(const int* sections, int count);
    EqSection& design(int section) { return design_[section]; }
    void setGain(int section, float gainDb) { gain_[section] = gainDb; }

private:
    void take();

    int sections_;
    int64_t sampleRate_;
    EqSection design_[kMaxSections];
    float gain_[kMaxSections] = {};
    int order_[kMaxSections] = {};
    int orderCount_ = 0;
    PublishedSet<Set> published_;
    // Audio side: coefficients taken from the newest set, and the histories.
    EqSection live_[kMaxSections];
    float liveGain_[kMaxSections] = {};
};

// The graphic equalisers: band 0 a low shelf, the last band a high shelf,
// peaks between them with one shared Q.
class GraphicEqBank : public EqSectionChain {
public:
    // 7 bands: 50 .. 15000 Hz; 12 bands: 63 .. 16000 Hz.
    GraphicEqBank(int bands, int64_t sampleRate);

    int bandCount() const { return bands_; }
    void setLowShelfGain(float gainDb);
    void setHighShelfGain(float gainDb);
    // Bands 1 .. bands - 2 as peaks with the shared Q.
    void setBandGain(int band, float gainDb);
    // Q = 0.1 + 1.9 x, for the peaks designed after this.
    void setQ(float x) { q_ = 0.1f + 1.9f * x; }
    float q() const { return q_; }
    // The shelf/peak designer on a band (types 0..2; others keep it).
    void designSection(int type, int band, float frequency, float gainDb, float q);

private:
    int bands_;
    float q_ = 0.0f;
};

// Five gains and ten sections: low shelf, high shelf, peaks 0..2, low-pass,
// high-pass, all-pass, band-pass, notch.
class ParametricEqBank : public EqSectionChain {
public:
    enum Variant { ThreeBand, TwoBand, Vintage };
    enum Section { LowShelf, HighShelf, Peak0, Peak1, Peak2, LowPass, HighPass, AllPass, BandPass, Notch };

    ParametricEqBank(Variant variant, int64_t sampleRate);

    // kind 0 mix; 1..5 low-pass, high-pass, band-pass, all-pass, notch at
    // frequency (not in the vintage variant); 6 peak `index` (0..2; others
    // do nothing); 7 low shelf, 8 high shelf (q 1). Every design is at once.
    void setBand(int kind, int index, float gainDb, float frequency, float q);
    // mix for flag 0, else 0.
    float getMix(int flag) const { return flag == 0 ? mix_ : 0.0f; }
    float dry() const { return dry_; }
    float wet() const { return wet_; }
    // The multi-type designer in this variant's form.
    void designSection(int type, int section, float frequency, float gainDb, float q);

private:
    Variant variant_;
    float mix_ = 0.0f, dry_ = 0.0f, wet_ = 0.0f;
};

// The Vintage 2-Band EQ's four sections: low boost (peak), low attenuation
// (low shelf), high boost (peak), high attenuation (high shelf). The setters
// take the unit's knob values.
class VintageEq2BandFilter : public EqSectionChain {
public:
    enum Section { LowBoost, LowAtten, HighBoost, HighAtten };

    explicit VintageEq2BandFilter(int64_t sampleRate);

    void setLowBoost(float x);
    void setLowAtten(float x);
    // int(7 x) selects 20 .. 200 Hz; outside the table nothing changes.
    void setLowFrequency(float x);
    float getLowFrequency() const { return lowFrequency_.load(std::memory_order_relaxed); }
    void setHighBoost(float x);
    // int(10 x) selects 2000 .. 18000 Hz.
    void setHighFrequency(float x);
    float getHighFrequency() const { return highFrequency_.load(std::memory_order_relaxed); }
    // Q of the high boost = 0.1 + 0.9 x.
    void setBandwidth(float x);
    float highBoostQ() const { return highBoostQ_; }
    void setHighAtten(float x);
    // 5000 + 13000 x Hz.
    void setHighAttenFrequency(float x);
    float getHighAttenFrequency() const { return highAttenFrequency_.load(std::memory_order_relaxed); }
    void designSection(int type, int section, float frequency, float gainDb, float q);

    // The frequency of a choice; `otherwise` for a choice outside the table.
    static float lowFrequencyOf(int choice, float otherwise);
    static float highFrequencyOf(int choice, float otherwise);
    // The low gain range: 40 dB at 20 Hz, 30 at 30 Hz, else 20.
    static float lowGainRange(double frequency);

private:
    float highBoostQ_ = 1.0f;
    // Copies of the frequencies for the display texts (any thread).
    std::atomic<float> lowFrequency_{0.0f};
    std::atomic<float> highFrequency_{0.0f};
    std::atomic<float> highAttenFrequency_{0.0f};
};
