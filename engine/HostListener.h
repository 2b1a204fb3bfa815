#pragma once
// How the engines reach the host: the plug-in shell implements this and hands
// it to the master, which hands it on to its parts. Every engine tolerates
// having none (it then runs on tempo 120, 4/4, transport stopped).
class HostListener {
public:
    virtual ~HostListener() = default;

    // Beats per minute.
    virtual float getTempo() = 0;
    // Fills the tempo, the samples to the next beat and to the next bar, the
    // samples per bar and whether the transport plays; answers the song
    // position in beats times the factor.
    virtual double getTimeInfo(float& tempo, int& samplesToNextBeat, int& samplesToNextBar, int& samplesPerBar,
                               int& playing, double factor) = 0;
    // Asks the host to refresh what it shows of the plug-in.
    virtual void updateDisplay() = 0;
    // True when the host gave a time signature (then filled in).
    virtual int getTimeSignature(int& numerator, int& denominator) = 0;
    virtual int isOffline() = 0;
    // A change made on the engine side that the host must record.
    virtual void parameterChanged(int index, int automate, int gesture, float value) = 0;
    // The frame the engines render now, counted from the first frame of the
    // host's current block (negative for frames of an earlier block still
    // being rendered): the song position getTimeInfo answers is the one at
    // that frame, so a render step is placed by its own frames rather than
    // by where the host began its block. Audio thread.
    virtual void setTransportOffset(int frames) { (void)frames; }
};
