#pragma once
// The 16 parameters of one of a part's eight LFOs (LFO n owns part parameters
// 2169 + 16 n onwards): their short keys and display names, their attributes
// in an "LFO" element or an "LFOModule" preset file, how each value drives the
// LFO unit the voices run, and the frequency and text of the rate. A
// descriptor: the engine builds one whenever it needs it.
#include "EngineObservers.h"
#include "ParamBlock.h"

struct LfoUnit;
class RhEngine;
class SimpleString;
class StringList;
class XmlElement;

class LFOModule : public ParamBlock, public XmlSerializable {
public:
    enum {
        kType, kCenter, kSwing, kRate, kRandomTrigger, kRandomRange, kRandomReverse, kPulseMix, kPulseRate, kScale,
        kSync, kResetTrigger, kDelay, kBipolar, kPhase, kUnidirectional, kParameterCount
    };
    static constexpr int kFirstPartParameter = 2169;
    static constexpr int kLfoCount = 8;
    static constexpr int kNoteValueCount = 27;

    LFOModule();

    StringList* shortKeyList() override;
    StringList* displayNameList() override;
    // The lists are complete from their first use.
    void defineNames() override {}

    // Writes (16 attributes in key order, then the end of the start tag) or
    // reads the LFO whose first parameter is base; reading takes values only
    // under load-flag bit 0 and then sets all 16, missing ones to their
    // defaults (1.0 for "rndtr" and "bpolar", 0 for the rest).
    void serialize(XmlElement& element, int base, int writing, RhEngine* engine);
    // The preset-file form: the block's base index.
    int serializeXml(XmlElement& element, int flags, int writing, RhEngine* engine) override;

    // Parameter k's value v into the unit. The rate (k 3, its own value) and
    // the sync switch (k 10, with the rate value beside it) set the frequency
    // from the synced decision and the tempo.
    static void applyParameter(int k, LfoUnit& lfo, bool synced, float value, float tempo, float rateValue);
    // Synced: the tempo over the beats of note value int(r x 27 + 0.001)
    // (1 .. 27); free: 48 r^3 Hz.
    static float rateToHertz(bool synced, float rateValue, float tempo);
    // The note value's text, or "%.2f Hz" of the free rate.
    static void rateText(bool synced, SimpleString& out, float value);
    // The note value a synced rate selects, 1 .. 27.
    static int noteValueIndex(float rateValue);
    // Beats of note values 1 .. 27 (float32), and their texts.
    static float noteValueBeats(int n);
    static const char* noteValueText(int n);
    // The defaults a read gives missing attributes.
    static float readDefault(int k);
};
