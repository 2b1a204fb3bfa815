#pragma once
// Wah-Wah (type 13): a swept band-pass filter. The sweep position comes from
// a raised-cosine LFO (free in Hz or synced to the host tempo in note values)
// or from an envelope follower on the input ("AUTO"), and picks precomputed
// band-pass coefficients from tables spanning the range that "Cutoff" and
// "Q" set. "Mode" makes the left channel sweep against the right.
//
// The coefficient tables come in two sets. A "Cutoff", "Q" or rate change
// asks for a new design; the audio thread designs it into the spare set a
// bounded slice per block and puts it in use with one pointer store when it
// is complete, so the set being read is never rewritten and no block pays for
// a whole design. Controls are atomics: the editor may set them while the
// audio thread runs.
#include "RackUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

class WahFilter {
public:
    static constexpr int kTableSize = 8192;
    static constexpr int kSyncEntries = 23;
    // Designed entries per slice; the copies above entry 4096 count an eighth.
    static constexpr int kSliceBudget = 2048;

    struct SweepTables {
        double b0[kTableSize] = {}, b1[kTableSize] = {}, b2[kTableSize] = {}, a1[kTableSize] = {}, a2[kTableSize] = {};
        // What the set was designed from.
        float cutoff = -1.0f, q = -1.0f;
        int64_t sampleRate = 0;
    };

    explicit WahFilter(int64_t sampleRate);
    virtual ~WahFilter();
    WahFilter(const WahFilter&) = delete;
    WahFilter& operator=(const WahFilter&) = delete;

    // Clears the band-pass history; phases, envelopes and positions stay.
    virtual void reset();
    // Controls (value clamped to 0..1): 0 source, 1 sync, 2 rate, 3 depth,
    // 4 mode, 5 cutoff, 6 q, 7 threshold, 8 attack, 9 release, 10 direction.
    virtual void setControl(int control, float value);
    // What the displays show (8 and 9 in hundreds of milliseconds).
    virtual float getControl(int control) const;
    // One sample of channel c.
    virtual void processSample(int channel, float* output, float input);
    virtual void setBeatsPerSecond(float value);
    // The LFO steps take the rate at once; the follower and the tables are
    // designed again for it.
    virtual void setSampleRate(int64_t rate);

    // Designs entries [from, to) of `into` for the given controls and rate.
    static void buildSweepTables(SweepTables& into, float cutoff, float q, int64_t sampleRate, int from, int to);
    // Designs the current controls into the spare set and puts it in use at
    // once: for construction, before any audio runs.
    void buildSweepTables();
    // Audio side: one slice of a requested design (started from the
    // controls of the moment), put in use when complete. Returns true while
    // a design is unfinished.
    bool advanceDesign(int budget = kSliceBudget);
    // Finishes every requested design now (owner's audio thread, or before
    // processing starts).
    void completeDesigns();
    bool designPending() const;

    const SweepTables& tables() const { return *active_.load(std::memory_order_acquire); }
    float lfoTable(int i) const { return lfoTable_[i]; }
    float position(int channel) const { return position_[channel]; }
    int64_t tableIndex() const { return tableIndex_; }
    int64_t sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    double cyclesPerBeat() const { return cyclesPerBeat_.load(std::memory_order_relaxed); }
    float freeRateHz() const { return freeRateHz_.load(std::memory_order_relaxed); }
    double attackCoefficient() const { return attackCoefficient_.load(std::memory_order_relaxed); }
    double releaseCoefficient() const { return releaseCoefficient_.load(std::memory_order_relaxed); }
    double envelopeGain(int channel) const { return envelopeGain_[channel]; }
    double phase(int channel) const { return phase_[channel]; }

    // The note value of a sync index (0..22) and its cycles per beat.
    static const char* syncName(int index);
    static double syncCyclesPerBeat(int index);
    // 7 (1.5 - 0.65 (1 - q)): the fixed output gain at q.
    static float fixedGain(float q);

private:
    void followerCoefficients();

    std::atomic<int64_t> sampleRate_;
    std::atomic<float> syncOn_{0}, freeRateHz_{0}, depth_{0}, mode_{0}, sourceAuto_{0};
    std::atomic<float> cutoff_{0}, q_{0}, inverseThreshold_{0}, attackMs_{0}, releaseMs_{0}, direction_{0};
    std::atomic<float> beatsPerSecond_{0}, rateValue_{0}, threshold_{0};
    std::atomic<double> cyclesPerBeat_{0}, attackCoefficient_{0}, releaseCoefficient_{0};
    float position_[2] = {0, 0};
    float lfoTable_[kTableSize];
    double phase_[2] = {0, 0}, increment_[2] = {0, 0};
    const float outputScale_ = 7.0f;
    double x_[2] = {0, 0}, x1_[2] = {0, 0}, x2_[2] = {0, 0}, out_[2] = {0, 0}, y1_[2] = {0, 0}, y2_[2] = {0, 0};
    int64_t tableIndex_ = 0;
    double envelope_[2] = {0, 0};
    double envelopeGain_[2] = {1.0, 1.0};

    // The two table sets; active_ points at the one processing reads.
    std::unique_ptr<SweepTables> sets_[2];
    std::atomic<SweepTables*> active_;
    // Design requests (bumped by the setters) and the audio side's progress.
    std::atomic<uint32_t> requested_{0};
    uint32_t started_ = 0;
    bool designing_ = false;
    int next_ = 0;
    SweepTables* target_ = nullptr;
};

class WahWah : public RackUnit {
public:
    static constexpr int kRate = 0, kDepth = 1, kSync = 2, kCutoff = 3, kQ = 4, kMode = 5, kUnused = 6,
                         kThreshold = 7, kAttack = 8, kRelease = 9, kDirection = 10, kSource = 11, kLevel = 12;

    WahWah();
    ~WahWah() override;

    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;
    // Parameter 6 has no text to take.
    bool setParameterFromText(int index, const char* text) override;
    // 1 for "receiveVstTimeInfo", -1 otherwise.
    int canDo(const char* capability) const;

    WahFilter& filter() { return filter_; }
    float outputGain() const { return outputGain_.load(std::memory_order_relaxed); }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    // "Source" reads back as the value that selects its choice; 6 as 0.
    float readParameter(int index) override;

private:
    WahFilter filter_;
    std::atomic<float> outputGain_{0.0f};
};
