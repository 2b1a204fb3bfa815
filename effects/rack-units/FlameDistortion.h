#pragma once
// Rerar Ivovozuzer (type 17): a thin rack unit around one curve distortion
// engine. It keeps one program of the eight rack parameters and "Quality",
// maps its parameter indices onto the engine's, decodes the shape choice and
// forwards processing, reset and every text to the engine.
#include "CurveDistortion.h"
#include "RackUnit.h"

class FlameDistortion : public RackUnit {
public:
    static constexpr int kQuality = 8;

    FlameDistortion();
    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void processAccumulating(float* const* inputs, float* const* outputs, int frames) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void setSampleRate(float rate) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    // The first reset resumes the engine and hands it the current program
    // again (the engine's first resume sets its parameters to 0), so what the
    // unit answers is what the engine runs; later resets clear the engine's
    // filters and oversampling state.
    void reset() override;
    void setProgram(int index) override;
    void setProgramName(const char* text) override;
    bool getProductString(char* text) override;
    void clearState() { engine_.clearState(); }
    // -1 for event input, 1 as a channel insert or send, -1 otherwise.
    int canDo(const char* capability) const;
    // "Quality", the program's ninth value, which the rack does not reach:
    // stored and handed to the engine.
    void setProgramQuality(float value);
    float programQuality() const { return quality_; }

    CurveDistortion& engine() { return engine_; }
    // The engine index of a unit parameter (0..8).
    static int engineIndex(int index);

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    // "Shaper" beyond the shapes keeps the shape before it, and answers the
    // value that selects that shape.
    float readParameter(int index) override;

private:
    CurveDistortion engine_;
    float quality_ = 0.0f;
    bool forwarding_ = false;
};
