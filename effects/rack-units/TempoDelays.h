#pragma once
// The tempo delays of the rack: RIZ Izave (type 26, a stereo echo with
// ping-pong spread), RIZ Izave X2 (27, two voices placed by pans) and X3 (28,
// three voices left, centre and right), built on one delay design: the note
// values, the delay length rule, the lines, the delay-time cross-fade, the
// colour chain (one- and two-sided clip steps, tone filter, feedback limiter)
// and the output stage.
//
// The audio thread applies every setting at the start of a block; setters only
// store, so the rack's display probe never touches the DSP objects. The lines
// are allocated by the first reset (off the audio thread); a later reset clears
// nothing at once: taps read silence until the line has been written again.
#include "CrossfadeSwitch.h"
#include "RackUnit.h"
#include "ResizableBuffer.h"
#include "SoftClipper.h"
#include "SweepFilter.h"

#include <cstdint>

namespace tempodelay {

constexpr int kLineLength = 384000;
constexpr int kMaxFrames = 4096;
constexpr int kNoteCount = 18;

// Beats of note value 0..17 and the text a Beat parameter's label shows.
float noteBeats(int choice);
const char* noteLabel(int choice);
// The note value a Beat setting selects (values of 1.0 or more: the last).
int noteChoice(float value);
// trunc(rate / (tempo / 60) x beats) in single precision, within the line
// (at most its length - 1, so a tap never reads the sample just written).
int32_t computeDelaySamples(float sampleRate, float tempo, float beatValue);
// A quadratic knee from 0.95 that reaches 1.0 with zero slope at 1.05.
float limitFeedback(float x);

} // namespace tempodelay

// One voice: its line, clipper, tone filter and cross-fade.
struct TempoDelayVoice {
    ResizableBuffer line;
    SoftClipper clipper;
    SweepFilter tone;
    CrossfadeSwitch fade;
    // Samples written since the last reset, up to the line length: older
    // taps read silence.
    int32_t fresh = 0;
    // Set by a reset: the next block takes its delay at once, since a line
    // with nothing written has nothing to fade from.
    bool settle = true;
    // The block's taps: delays and gains from the cross-fade.
    int32_t oldDelay = 0, newDelay = 0;
    float oldGain = 1.0f, newGain = 0.0f;

    TempoDelayVoice();
    bool hasLine() const { return line.data != nullptr; }
    // The sample `delay` behind the newest one.
    float read(int32_t delay) const;
    float tap() const { return oldGain * read(oldDelay) + newGain * read(newDelay); }
    void write(float v);
    // One-sided clip step (only while the clipper is enabled).
    void clipOneSided(float* x, int count);
};

class TempoDelayUnit : public RackUnit {
public:
    ~TempoDelayUnit() override;

    // Tone filters and cross-fade lengths follow the rate.
    void setSampleRate(float rate) override;
    // Allocates the lines on the first call; later calls make them read silence.
    void reset() override;
    // 2 when Feedback is above 0.95, else 1.
    int getTailKind() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;
    // In pieces of at most 4096 frames; before the first reset the input passes.
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // These units only replace.
    void processAccumulating(float* const*, float* const*, int) override {}
    // In the unit's order of its program record.
    void setProgram(int index) override;
    // At most 23 characters.
    void setProgramName(const char* text) override;
    // "Init 1" for the program named "Init".
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(int category, int index, char* text) override;
    bool getProductString(char* text) override;

    TempoDelayVoice voice[3];

    // What each parameter is, in index order.
    enum Role {
        Mix, Level, Pan, Spread, Beat, Tone, Emphasis, Feedback, FeedbackLoop, Distortion, Drive, PrePost, Gain
    };
    struct Parameter {
        const char* name;
        Role role;
        int voice;  // for Level, Pan and Beat
    };

protected:
    TempoDelayUnit(int type, const Parameter* table, const int* programOrder, const char* product, int voices,
                   const float* initValues);

    void applyParameter(int index, float value) override;
    float readParameter(int index) override;
    void displayText(int index, char* text) override;
    // One piece of at most 4096 frames, with the lines present.
    virtual void processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n) = 0;

    // The block's shared settings: clippers and tone filters take Drive,
    // Distortion, Tone and Emphasis; the voices' delays and gains advance.
    void beginPiece(int n);
    float value(Role role, int voice = 0) const;
    bool loopColour() const { return value(FeedbackLoop) > 0.5f; }
    bool post() const { return value(PrePost) >= 0.5f; }
    // Colours the line input of a piece once (Feedback Loop off), with
    // voice 0's objects.
    void colourInput(float* in, int n);
    // Colours one tap inside the loop (Feedback Loop on).
    float colourTap(TempoDelayVoice& v, float t);

    // What a piece of the voices fed from the mono sum shares: the channel
    // pointers, the mono line input (coloured once when Feedback Loop is
    // off), the mix gains, the output gain and the feedback.
    struct MonoPiece {
        const float* L;
        const float* R;
        float* outL;
        float* outR;
        const float* in;
        float wet, dry, outputGain, feedback;
        bool loop;
    };
    MonoPiece beginMonoPiece(float* const* inputs, float* const* outputs, int64_t offset, int n);

    int voiceCount_;
    float work_[2][tempodelay::kMaxFrames] = {};

private:
    int indexOf(Role role, int voice) const;

    const Parameter* table_;
    const int* programOrder_;
    const char* product_;
};

class BpmDelay : public TempoDelayUnit {
public:
    BpmDelay();

protected:
    void processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n) override;
};

class BpmDelayX2 : public TempoDelayUnit {
public:
    BpmDelayX2();

protected:
    void processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n) override;
};

class BpmDelayX3 : public TempoDelayUnit {
public:
    BpmDelayX3();

protected:
    void processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n) override;
};
