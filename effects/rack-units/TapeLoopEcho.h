#pragma once
// The tape-loop echo (type 29): each channel runs a loop of tape past one
// head that reads what it wrote a lap earlier. The loop length (Echo Mode)
// and the tape speed (Vari-Speed) set the echo time, a raised-sine flutter
// wobbles the speed, a bit reducer and an envelope drive roughen the sound, a
// two-pole filter following the "Year" knob ages it, and Freeze keeps the loop
// circulating without new input.
#include "PendingSettings.h"
#include "RackUnit.h"

#include <cstdint>
#include <memory>

// The echo engine for both channels (0 left, 1 right). It is used by one
// thread at a time: the unit hands it settings at the start of a block.
class TapeLoopEcho {
public:
    static constexpr int kFlutterTableSize = 8192;

    // Builds the flutter table and both tapes (4 seconds each) at the rate
    // (0 means 44100).
    explicit TapeLoopEcho(float rate);
    virtual ~TapeLoopEcho();
    TapeLoopEcho(const TapeLoopEcho&) = delete;
    TapeLoopEcho& operator=(const TapeLoopEcho&) = delete;

    // Engine settings, each value clamped into 0..1 first: 0 speed, 1 year,
    // 2 feedback, 3 echo mode, 4 flutter rate, 5 flutter depth, 6 width,
    // 7 drive, 8 bits (28 v^3 + 4), 9 freeze.
    virtual void setParameter(int index, float value);
    // 0: 1 + 9 x Vari-Speed; 1 to 7: the stored settings; 0 otherwise.
    virtual float getDisplayValue(int index);
    virtual void processSample(int channel, float* result, float in);
    // A new rounded rate gives new zeroed tapes (off the audio thread only).
    virtual void setSampleRate(float rate);
    // Clears the filters, the drive and the recorded values. The tapes are not
    // zeroed here: until the head has passed over a tape position again, a
    // read of it gives silence, which is what a zeroed tape would give.
    virtual void reset();

    int sampleRate() const { return rate_; }
    int loopLength(int channel) const;
    const float* tape(int channel) const { return channels_[channel].tape.get(); }
    double headPosition(int channel) const { return channels_[channel].position; }
    float bits() const { return bits_; }
    bool frozen() const { return freeze_; }
    float flutterValue() const { return flutter_; }
    // The value the head read in the channel's last call.
    float lastRead(int channel) const { return channels_[channel].read; }
    float flutterTable(int index) const { return table_[index]; }

private:
    struct Channel {
        std::unique_ptr<float[]> tape;
        int length = 0;
        double position = 0.0;
        float last = 0.0f;
        float xPrev = 0.0f, yPrev = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        float read = 0.0f;
        // Since the last reset: how many positions the head has rewritten,
        // and whether reads may still meet positions older than the reset.
        int64_t covered = 0;
        bool stale = false;
    };

    void allocateTapes();

    int rate_ = 44100;
    Channel channels_[2];
    float table_[kFlutterTableSize];
    float phase_ = 0.0f;
    float flutter_ = 0.5f;
    float speed_ = 10.0f, year_ = 0.1f, yearFeedback_ = 0.0f, feedback_ = 0.0f, echoMode_ = 0.0f;
    float flutterRate_ = 0.01f, depth_ = 0.01f, width_ = 0.0f;
    float drive_ = 0.0f, driveFloor_ = 1.0f, driveGain_ = 1.0f;
    float bits_ = 32.0f, steps_ = 4294967296.0f;
    bool freeze_ = false;
    float envelope_ = 0.0f;
};

// Type 29: 12 parameters, 7 programs, over a TapeLoopEcho.
class Retroplex : public RackUnit {
public:
    Retroplex();
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    // 2 when Feedback is above 0.95 or Freeze is on, else 1.
    int getTailKind() override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;

    // Hands the values changed since the last call to the engine (the audio
    // thread does this at the start of each block).
    void applyPendingSettings();
    TapeLoopEcho& echo() { return echo_; }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;

private:
    TapeLoopEcho echo_;
    PendingSettings pending_;
};
