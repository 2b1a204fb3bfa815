#pragma once
// What the arpeggiator of a layered part reaches of its engine: parameters
// and their modulated values, the held and sounding notes, the arpeggiated
// notes queued as engine notes, the pitch-bend curve of slides, and the
// groove player of the part's arpeggiator voice as its clock.
#include "Arpeggiator.h"

class RhLayeredSynth;

class LayeredArpHost : public ArpeggiatorHost {
public:
    explicit LayeredArpHost(RhLayeredSynth& engine) : engine_(engine) {}

    float arpParameter(int index) override;
    void setArpParameter(int index, float value) override;
    float arpModulatedGate() override;
    float arpModulatedSpeed() override;
    ParamBlockEngine* arpParameterSerializer() override;
    bool arpIsFullLoad() override;
    float arpTempo() override;
    float arpSampleRate() override;
    float arpSongPosition() override;
    void collectHeldNotes(SmallNoteList& out, bool sorted) override;
    void collectSoundingNotes(SmallNoteList& out) override;
    void startArpNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples) override;
    void arpStopVoices(int mode) override;
    void resetPlaybackRate() override;
    void clearBendCurve(float startValue) override;
    bool addBendPoint(float samples, float value) override;
    void startSlideCurve(int samples) override;
    void setFullBendRange() override;
    // Starts the arpeggiator voice's player over the loop (nothing without
    // an arpeggiator voice), from the phase offset of the voice's start.
    void startArpPlayer(Loop* loop, float lengthBeats, float rate, GrooveListener* listener, int playMode) override;
    void updateArpPlayer(Loop* loop, float lengthBeats) override;
    void prepareArpPlayers(const Loop& loop) override;
    bool arpPlayerStep(ArpPlayerStep& out) override;
    GrooveSettings* feelSettings() override;
    bool grooveAvailable() override;
    void patchName(SimpleString& out) override;
    void lockEngine() override;
    void unlockEngine() override;

    // The clock's length in beats as last handed over (span x clock beats).
    float playerLengthBeats() const { return lengthBeats_; }
    int playerStarts() const { return starts_; }

private:
    RhLayeredSynth& engine_;
    float lengthBeats_ = 0.0f;
    int starts_ = 0;
};
