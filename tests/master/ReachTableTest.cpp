// The reach table: one row per part parameter of a synthesis patch (both
// layers, the part's own group, the LFOs, the matrix rows and the
// modulation envelopes), each with its context patch, two values, a
// measure and the change it must give: a change inside the row's window,
// or, for parameters nothing in the part plays, no change at all (the
// renders then repeat to the bit). Every registered modulation target has
// a row of its own too: LFO 1 routed to it must swing a held note at the
// LFO's rate against the same patch with the row's depth at 0, unless the
// voice reads the target only at its start.
//
// Rows marked open show faults of the part: they are played and must still
// fall outside their windows; the printed "op" lines list them.
//
// The harmony places (oscillator places 102 to 148), the granular places
// 150 to 162 and the effect-rack slots have tables of their own.
#include "ReachTableSupport.h"

#include <deque>
#include <functional>
#include <set>

namespace reach_table {
namespace {

constexpr int kSawsquare = 5;
constexpr int kSine = 1;
constexpr int kOrganStep = 3;
// "HPF Crisp" as the type places store it (the kernel's type number).
constexpr int kHighPassStep = 7;

float stageKnob(double seconds) { return float(std::sqrt(seconds / 20.0)); }
float cutoffKnob(double hz) { return float(std::cbrt((hz - 50.0) / 18950.0)); }
// The rate knob of a free LFO at hz.
float lfoRateKnob(double hz) { return float(std::cbrt(hz / 48.0)); }
// The rate the contexts' LFOs swing at: two whole periods in the held note
// after its first 50 ms.
constexpr double kSwingHz = 20.0;
// A swing of at least this much (dB of a band or semitones of the pitch) is
// a movement; at most kStill is none.
constexpr double kMoves = 1.0;
constexpr double kStill = 0.3;

// Envelope places (offsets in an envelope group of 29).
enum EnvelopePlace {
    kTrigger = 0, kSimple = 1, kLoop = 3, kDepth = 7, kSpeed = 8, kSync = 11, kTriggerMode = 12,
    kVelocitySensitivity = 13, kAutoChaos = 15, kChaosTrigger = 16, kChaosLevels = 17, kChaosCurves = 18,
    kAttack = 19, kHold = 20, kDecay = 21, kSustain = 22, kRelease = 23,
};

// An envelope with the five stage values, built as a simple shape.
Settings envelopeStages(int first, double attack, double hold, double decay, float sustain, double release)
{
    return {{first + kAttack, stageKnob(attack)}, {first + kHold, stageKnob(hold)},
            {first + kDecay, stageKnob(decay)},   {first + kSustain, sustain},
            {first + kRelease, stageKnob(release)}, {first + kSimple, 1.0f}};
}

// The places of a layer that the table leaves to other tables.
bool elsewhere(int place)
{
    return (place >= 102 && place <= 148) || (place >= 150 && place <= 162) || (place >= 198 && place <= 265);
}

// The contexts of one layer, kept at fixed addresses while rows point at them.
struct LayerContexts {
    explicit LayerContexts(int l) : layer(l), f(layerFirst(l))
    {
        const std::string tag = l == 0 ? "A" : "B";
        auto add = [&](const char* name, int type, Settings s) -> const Context* {
            names.push_back(tag + " " + name);
            store.push_back({names.back().c_str(), layer, type, std::move(s)});
            return &store.back();
        };
        plain = add("plain", kSawsquare, {});
        sine = add("sine", kSine, {});
        filter = add("filter", kSawsquare, filterOn(800.0));
        // Filter 1's low-pass beside a high-pass in filter 2, in parallel,
        // mixed mostly to filter 2: the mix's ramp lets a row swing it by
        // about a tenth at the contexts' LFO rate, which moves the low band
        // the most where little of filter 1 is left.
        filterPair = add("filter pair", kSawsquare,
                         filterOn(800.0) + Settings{{f + 301, stepValue(1)}, {f + 317, 1.0f},
                                                    {f + 318, stepValue(kHighPassStep)}, {f + 302, 0.85f}});
        // Filter 2 the same low-pass as filter 1, after it.
        filterTwin = add("filter twin", kSawsquare,
                         filterOn(800.0) + Settings{{f + 317, 1.0f}, {f + 318, stepValue(15)}});
        sweep = add("sweep", kSawsquare,
                    filterOn(200.0) + Settings{{f + 308, 1.0f}} + envelopeStages(f + 270, 0.03, 0.0, 0.04, 0.5f, 0.05));
        shaped = add("ampenv", kSawsquare, envelopeStages(f + 166, 0.05, 0.02, 0.05, 0.5f, 0.05));
        pitchEnv = add("pitchenv", kSine,
                       Settings{{f + 379 + kDepth, 1.0f}} + envelopeStages(f + 379, 0.08, 0.0, 0.08, 0.0f, 0.05));
        fm = add("fm", kSine, {{f + 79, 1.0f}, {f + 80, 1.0f}, {f + 81, stepValue(0)}, {f + 82, 0.0f},
                               {f + 16, 0.25f}, {f + 17, 0.5f}});
        ring = add("ring", kSine, {{f + 86, 1.0f}, {f + 92, 1.0f}, {f + 93, stepValue(0)}, {f + 94, 0.0f},
                                   {f + 90, 0.25f}, {f + 91, 1.0f}});
        const Settings unisonSettings = {{f + 26, 1.0f}, {f + 25, stepValue(0)}, {f + 95, 1.0f}, {f + 96, 0.5f},
                                         {f + 98, 1.0f}, {f + 97, 0.0f}, {f + 99, stepValue(2)}, {f + 100, 0.0f},
                                         {f + 101, 1.0f}};
        unison = add("unison", kSine, unisonSettings);
        // The narrow detune range: the voices lie within a quarter of the
        // wide range's spread.
        unisonNarrow = add("unison narrow", kSine, unisonSettings + Settings{{f + 98, 0.0f}});
        Settings organSettings = {{f + 26, 1.0f}, {f + 25, stepValue(kOrganStep)}};
        for (int d = 0; d < 9; ++d)
            organSettings.push_back({f + 32 + d, d == 2 ? 1.0f : 0.0f});
        organ = add("organ", kSine, organSettings);
        const Settings shaperSettings = {{f + 409, 1.0f}, {f + 410, stepValue(12)}, {f + 411, stepValue(0)},
                                         {f + 412, 0.5f}, {f + 413, 1.0f}, {f + 414, 1.0f}, {f + 415, 0.5f},
                                         {f + 416, 0.0f}, {f + 417, 0.0f}, {f + 418, 0.0f}, {f + 419, 0.0f}};
        shaper = add("shaper", kSine, shaperSettings);
        // The bit crush at 0.5 (about 13 steps a unit), which the crush force
        // acts on, and the rate reduction at 0.7 (a hold of about 59 samples
        // at 48 kHz), which the animation jitters.
        shaperCrushed = add("shaper crushed", kSine, shaperSettings + Settings{{f + 416, 0.5f}});
        shaperReduced = add("shaper reduced", kSine, shaperSettings + Settings{{f + 417, 0.7f}});
        // The first fold curve (type step 0); step 12 passes the sine through
        // the drive alone, which at unity gain leaves it as it is.
        shaperFold = add("shaper fold", kSine, {{f + 409, 1.0f}, {f + 410, stepValue(0)}, {f + 411, stepValue(0)},
                                                {f + 412, 0.5f}, {f + 413, 1.0f}, {f + 414, 1.0f}, {f + 415, 0.5f},
                                                {f + 416, 0.0f}, {f + 417, 0.0f}, {f + 418, 0.0f}, {f + 419, 0.0f}});
        glide = add("glide", kSine, glideSettings(f));
        store.back().previousKey = 45;
    }

    // Glide on, with the part's glide time (a patch keeps the glide time
    // there, and loading it sets both layers'), and a short release, so the
    // previous key has faded before the held note is measured.
    static Settings glideSettings(int f)
    {
        return Settings{{f + 10, 1.0f}, {kPartBlock + 78, 0.5f}} + envelopeStages(f + 166, 0.0, 0.0, 0.01, 1.0f, 0.01);
    }

    Settings filterOn(double hz) const
    {
        // Both filters' offsets centred (a new part holds them at 0, the
        // bottom of their ranges).
        return {{f + 300, 1.0f},          {f + 312, 1.0f},          {f + 313, stepValue(15)},
                {f + 303, cutoffKnob(hz)}, {f + 304, 0.0f},         {f + 311, 0.5f},
                {f + 314, 0.5f},          {f + 315, 0.5f},          {f + 316, 0.5f},
                {f + 319, 0.5f},          {f + 320, 0.5f},          {f + 321, 0.5f},
                {f + 307, stepValue(2)}};
    }

    int layer, f;
    std::deque<std::string> names;
    std::deque<Context> store;
    const Context *plain, *sine, *filter, *filterPair, *filterTwin, *sweep, *shaped, *pitchEnv, *fm, *ring, *unison,
        *unisonNarrow, *organ, *shaper, *shaperFold, *shaperCrushed, *shaperReduced, *glide;
};

// Marks the row of each index open with the fault it shows.
void markOpen(std::vector<Row>& rows, const std::vector<int>& indices, const char* fault)
{
    for (int index : indices) {
        auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.index == index; });
        ASSERT_NE(found, rows.end()) << index;
        found->open = fault;
    }
}

class ReachTable : public ReachTableTest {
protected:
    // Rows for every place of layer l but those other tables cover.
    std::vector<Row> layerRows(const LayerContexts& c)
    {
        const int f = c.f;
        std::vector<Row> rows;
        auto at = [&](std::string name, int place, float a, float b, const Context* context, Measure m, double low,
                      double high, const char* why) {
            rows.push_back({std::move(name), f + place, a, b, context, m, low, high, why});
        };
        auto changes = [&](std::string name, int place, float a, float b, const Context* context, const char* why) {
            rows.push_back(differentRow(std::move(name), f + place, a, b, context, why));
        };
        auto same = [&](std::string name, int place, float a, float b, const Context* context, const char* why) {
            rows.push_back(sameRow(std::move(name), f + place, a, b, context, why));
        };

        // The oscillator's core places.
        at("type", 0, stepValue(kSawsquare), stepValue(kSine), c.plain, Measure::kCentroid, -kNone, -1.0,
           "a sine has no upper partials");
        at("level", 1, 0.75f, 0.375f, c.plain, Measure::kLevel, -kNone, -3.0, "the layer's level");
        same("zone left", 2, 0.0f, 0.9f, c.plain, "zone gains are read by no render path");
        same("zone left ramp", 3, 0.0f, 0.9f, c.plain, "zone gains are read by no render path");
        same("zone right ramp", 4, 0.0f, 0.9f, c.plain, "zone gains are read by no render path");
        same("zone right", 5, 0.0f, 0.9f, c.plain, "zone gains are read by no render path");
        at("tune", 6, 0.5f, 0.75f, c.sine, Measure::kCents, 2395.0, 2405.0, "coarse tune, 48 semitones a side");
        at("fine tune", 7, 0.5f, 0.75f, c.sine, Measure::kCents, 40.0, kNone,
           "fine tune raises the pitch (over the contexts' fine scale of one semitone)");
        same("fine scale", 8, stepValue(12), stepValue(2), c.sine, "scales the fine tune, which is centred here");
        at("semitones", 9, stepValue(24), stepValue(17), c.sine, Measure::kCents, 695.0, 705.0,
           "seven semitones up (24 minus the step)");
        at("glide on", 10, 1.0f, 0.0f, c.glide, Measure::kCents, 100.0, kNone, "without glide the note starts at its pitch");
        at("pan", 11, 0.5f, 1.0f, c.plain, Measure::kBalance, 20.0, kNone, "hard right");
        if (c.layer == 0)
            at("octave", 12, stepValue(2), stepValue(1), c.sine, Measure::kCents, 1195.0, 1205.0,
               "an octave up (2 minus the step)");
        else
            same("octave", 12, stepValue(2), stepValue(1), c.sine, "layer A's octave sets the octave of both layers");
        at("glide time", 13, 0.5f, 0.05f, c.glide, Measure::kCents, 100.0, kNone, "a short glide arrives sooner");
        changes("shape", 14, 0.0f, 0.9f, c.plain, "the waveform's shape");
        changes("symmetry", 15, 0.0f, 0.9f, c.plain, "the waveform's symmetry");
        at("fm frequency", 16, 0.25f, 0.5f, c.fm, Measure::kDifference, kDifferentAbove, kNone, "the FM ratio");
        at("fm depth", 17, 0.5f, 0.1f, c.fm, Measure::kDifference, kDifferentAbove, kNone, "less FM, weaker sidebands");
        changes("hard sync", 18, 1.0f, 0.1f, c.plain, "the synced oscillator's ratio");
        at("key track", 19, 1.0f, 0.0f, c.sine, Measure::kCents, 295.0, 305.0,
           "without key tracking A3 plays the centre note, C4");
        changes("synth phase", 20, 0.0f, 0.9f, c.plain, "the start phase");
        changes("synth analog", 21, 0.0f, 0.9f, c.plain, "analog drift of the pitch");
        // A linear gain, unity at 0.75, read at the note's start.
        at("amplitude", 22, 0.75f, 0.375f, c.plain, Measure::kLevel, -6.3, -5.7, "half the gain: -6.0 dB");
        at("amplitude", 22, 0.75f, 1.0f, c.plain, Measure::kLevel, 2.2, 2.8, "a third more gain: +2.5 dB");
        changes("start slope synth", 23, 0.0f, 1.0f, c.plain, "the synth's start switch");
        changes("start slope", 24, 0.0f, 1.0f, c.plain, "the start slope");
        at("multiplier type", 25, stepValue(0), stepValue(kOrganStep), c.unison, Measure::kDifference,
           kDifferentAbove, kNone, "unison becomes an organ");
        at("multiplier", 26, 1.0f, 0.0f, c.unison, Measure::kDifference, kDifferentAbove, kNone, "unison off");
        same("shape damping", 27, 0.0f, 0.9f, c.plain, "an editor knob of the custom-shape page");
        if (c.layer == 0)
            changes("flourish template", 28, 0.0f, stepValue(1), c.plain, "a flourish plays the note in steps");
        else
            same("flourish template", 28, 0.0f, stepValue(1), c.plain, "layer A's template chooses the flourish");
        same("flourish speed", 29, 0.5f, 0.1f, c.plain, "no flourish template is chosen");
        same("flourish looped", 30, 0.0f, 1.0f, c.plain, "no flourish template is chosen");
        same("toggle pitch/sync", 31, 0.0f, 1.0f, c.plain, "retargets matrix rows only; none targets tune");

        // The organ.
        const double footage[9] = {0.5, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0};
        for (int d = 0; d < 9; ++d) {
            if (d == 2)
                at("drawbar 3", 32 + d, 1.0f, 0.0f, c.organ, Measure::kLevel, -kNone, -20.0, "the only drawbar out");
            else
                changes("drawbar " + std::to_string(d + 1) + " (" + std::to_string(footage[d]) + ")", 32 + d, 0.0f,
                        1.0f, c.organ, "adds its footage");
        }
        same("organ place 9", 41, 0.0f, 0.9f, c.organ, "no organ value sits here");
        same("pedal drawbar 1", 42, 0.0f, 1.0f, c.organ, "pedals sound only below the split, A3 is above it");
        same("pedal drawbar 2", 43, 0.0f, 1.0f, c.organ, "pedals sound only below the split, A3 is above it");
        same("organ place 12", 44, 0.0f, 0.9f, c.organ, "no organ value sits here");
        same("organ speaker on", 45, 0.0f, 1.0f, c.organ, "the organ's speaker is not modelled");
        same("organ vibrato on", 46, 0.0f, 1.0f, c.organ, "the organ's vibrato is not modelled");
        same("organ vibrato choice", 47, 0.0f, 1.0f, c.organ, "the organ's vibrato is not modelled");
        changes("percussion on", 48, 0.0f, 1.0f, c.organ, "adds the percussion");
        same("percussion soft", 49, 0.0f, 1.0f, c.organ, "percussion is off");
        same("percussion fast", 50, 0.0f, 1.0f, c.organ, "percussion is off");
        same("percussion third", 51, 0.0f, 1.0f, c.organ, "percussion is off");
        same("speaker mode", 52, 0.0f, 1.0f, c.organ, "the organ's speaker is not modelled");
        same("key click", 53, 0.0f, 1.0f, c.organ, "click is not modelled");
        same("motor hum", 54, 0.0f, 1.0f, c.organ, "hum is not modelled");
        same("age", 55, 0.0f, 1.0f, c.organ, "age is not modelled");
        same("crosstalk", 56, 0.0f, 1.0f, c.organ, "crosstalk is not modelled");
        same("foldback lower", 57, 0.0f, 1.0f, c.organ, "A3 is above the folded range");
        same("percussion mutes drawbar 9", 58, 0.0f, 1.0f, c.organ, "percussion is off");
        same("percussion legato", 59, 0.0f, 1.0f, c.organ, "percussion is off");
        same("percussion damp", 60, 0.0f, 1.0f, c.organ, "percussion is off");
        same("place 61", 61, 0.0f, 0.9f, c.plain, "no group names it");
        for (int p = 62; p <= 78; ++p)
            same("wavetable start " + std::to_string(p - 62), p, 0.0f, 0.9f, c.plain,
                 "aligns a loaded wavetable; a synthesis waveform has none");

        // FM, ring modulation and unison.
        at("fm on", 79, 1.0f, 0.0f, c.fm, Measure::kDifference, kDifferentAbove, kNone, "FM off");
        at("fm key track", 80, 1.0f, 0.0f, c.fm, Measure::kDifference, kDifferentAbove, kNone, "a fixed modulator");
        at("fm waveform", 81, stepValue(0), stepValue(1), c.fm, Measure::kDifference, kDifferentAbove, kNone,
           "another modulator waveform");
        at("fm scale", 82, 0.0f, stepValue(2), c.fm, Measure::kDifference, kDifferentAbove, kNone, "the modulator's scale");
        same("fm shape", 83, 0.0f, 1.0f, c.fm, "shapes only loaded waveforms; the sine modulator is built in");
        same("fm pulse width", 84, 0.0f, 1.0f, c.fm, "shapes only loaded waveforms; the sine modulator is built in");
        same("fm hard sync", 85, 0.0f, 1.0f, c.fm, "shapes only loaded waveforms; the sine modulator is built in");
        at("ring on", 86, 1.0f, 0.0f, c.ring, Measure::kDifference, kDifferentAbove, kNone, "ring modulation off");
        same("ring shape", 87, 0.0f, 1.0f, c.ring, "shapes only loaded waveforms; the sine modulator is built in");
        same("ring pulse width", 88, 0.0f, 1.0f, c.ring, "shapes only loaded waveforms; the sine modulator is built in");
        same("ring hard sync", 89, 0.0f, 1.0f, c.ring, "shapes only loaded waveforms; the sine modulator is built in");
        at("ring frequency", 90, 0.25f, 0.5f, c.ring, Measure::kDifference, kDifferentAbove, kNone, "the ring ratio");
        at("ring depth", 91, 1.0f, 0.0f, c.ring, Measure::kDifference, kDifferentAbove, kNone, "no ring modulation");
        at("ring key track", 92, 1.0f, 0.0f, c.ring, Measure::kDifference, kDifferentAbove, kNone, "a fixed modulator");
        at("ring waveform", 93, stepValue(0), stepValue(2), c.ring, Measure::kDifference, kDifferentAbove, kNone,
           "another modulator waveform");
        at("ring scale", 94, 0.0f, stepValue(2), c.ring, Measure::kDifference, kDifferentAbove, kNone, "the modulator's scale");
        at("unison count", 95, 1.0f, 0.0f, c.unison, Measure::kDifference, kDifferentAbove, kNone, "fewer voices");
        at("unison spread", 96, 0.5f, 1.0f, c.unison, Measure::kDifference, kDifferentAbove, kNone, "wider detune");
        at("unison width", 97, 0.0f, 1.0f, c.unison, Measure::kDifference, kDifferentAbove, kNone, "voices spread in pan");
        at("unison range", 98, 1.0f, 0.0f, c.unison, Measure::kSpread, -kNone, -0.5,
           "the narrow range draws the detuned voices together");
        at("unison octave", 99, stepValue(2), stepValue(3), c.unison, Measure::kDifference, kDifferentAbove, kNone,
           "voices an octave up");
        rows.push_back(differentRow("unison drift", f + 100, 0.0f, 1.0f, c.unison, "drifting voices, with analog drift on",
                                    {{f + 21, 1.0f}}));
        at("phase sync", 101, 1.0f, 0.0f, c.unison, Measure::kDifference, kDifferentAbove, kNone, "free start phases");
        same("place 149", 149, 0.0f, 0.9f, c.plain, "no group names it");
        same("grain frame location", 163, 0.0f, 1.0f, c.plain, "granular is off");
        same("grain v1", 164, 0.0f, 1.0f, c.plain, "granular is off");
        same("place 165", 165, 0.0f, 0.9f, c.plain, "no group names it");

        // The amplitude envelope, the layer switch and the filter envelope.
        envelopeRows(rows, "amp env ", f + 166, c.shaped, false);
        same("place 195", 195, 0.0f, 0.9f, c.plain, "no group names it");
        at("layer on", 196, 1.0f, 0.0f, c.plain, Measure::kLevel, -kNone, -60.0, "the layer is switched off");
        same("place 197", 197, 0.0f, 0.9f, c.plain, "no group names it");
        same("place 266", 266, 0.0f, 0.9f, c.plain, "no group names it");
        at("aux send", 267, 0.0f, 1.0f, c.plain, Measure::kDifference, kDifferentAbove, kNone,
           "the layer's send into the part's aux bus");
        same("aux send ipof", 268, 0.0f, 1.0f, c.plain, "the editor's switch beside the send");
        same("link voices", 269, 0.0f, 1.0f, c.plain, "an editor link of the two layers' places");
        envelopeRows(rows, "filter env ", f + 270, c.sweep, false);
        same("place 299", 299, 0.0f, 0.9f, c.plain, "no group names it");

        // The filter module.
        at("filter on", 300, 1.0f, 0.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone, "the filter is bypassed");
        same("filters parallel", 301, 0.0f, 1.0f, c.filter, "filter 2 is off");
        // The mix balances two filters in parallel: filter 1's low-pass and
        // a high-pass in filter 2.
        at("filter mix", 302, 0.0f, 1.0f, c.filterPair, Measure::kDifference, kDifferentAbove, kNone,
           "from filter 1 alone to filter 2 alone");
        at("cutoff", 303, cutoffKnob(800.0), cutoffKnob(3000.0), c.filter, Measure::kDifference, kDifferentAbove, kNone,
           "a higher cutoff");
        at("resonance", 304, 0.0f, 0.8f, c.filter, Measure::kDifference, kDifferentAbove, kNone, "a resonant peak");
        at("key tracking", 305, 0.0f, 1.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone,
           "A3 is off the tracking centre");
        same("key tracking invert", 306, 0.0f, 1.0f, c.filter, "key tracking is off");
        same("key tracking centre", 307, stepValue(2), stepValue(0), c.filter, "key tracking is off");
        at("filter env depth", 308, 1.0f, 0.0f, c.sweep, Measure::kDifference, kDifferentAbove, kNone,
           "no sweep of the cutoff");
        at("filter env invert", 309, 0.0f, 1.0f, c.sweep, Measure::kDifference, kDifferentAbove, kNone,
           "the sweep turns down");
        same("filter name", 310, 0.0f, 0.9f, c.filter, "a name");
        at("filter variant", 311, 0.5f, 1.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone,
           "the filter's variant");
        at("filter 1 on", 312, 1.0f, 0.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone, "filter 1 off");
        at("filter 1 type", 313, stepValue(15), stepValue(23), c.filter, Measure::kDifference, kDifferentAbove, kNone,
           "another filter type");
        at("filter 1 cutoff offset", 314, 0.5f, 1.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone, "cutoff up");
        at("filter 1 resonance offset", 315, 0.5f, 1.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone,
           "more resonance");
        at("filter 1 variant offset", 316, 0.5f, 1.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone,
           "the variant moves");
        rows.push_back({"filter 2 on", f + 317, 0.0f, 1.0f, c.filter, Measure::kDifference, kDifferentAbove, kNone,
                        "a high-pass in series after filter 1", {{f + 318, stepValue(kHighPassStep)}}});
        same("filter 2 type", 318, stepValue(0), stepValue(2), c.filter, "filter 2 is off");
        changes("filter 2 cutoff offset", 319, 0.5f, 1.0f, c.filterTwin, "filter 2's cutoff up");
        changes("filter 2 resonance offset", 320, 0.5f, 1.0f, c.filterTwin, "more resonance in filter 2");
        changes("filter 2 variant offset", 321, 0.5f, 1.0f, c.filterTwin, "filter 2's variant moves");
        same("distortion post", 322, 0.0f, 1.0f, c.filter, "the filter module's built-in effects are not played");
        same("eq post", 323, 0.0f, 1.0f, c.filter, "the filter module's built-in effects are not played");
        for (int p = 324; p <= 377; ++p) {
            if (p == 331)
                same("filter gain", p, 0.5f, 1.0f, c.filter,
                     "the module's gain is a value of its built-in distortion, which is not played");
            else
                same(p >= 360   ? "2-band eq " + std::to_string(p - 360)
                     : p >= 342 ? "12-band eq " + std::to_string(p - 342)
                                : "distortion " + std::to_string(p - 324),
                     p, 0.0f, 0.9f, c.filter, "the filter module's built-in effects are not played");
        }
        same("place 378", 378, 0.0f, 0.9f, c.plain, "no group names it");
        // The layer's third envelope: no voice reads it.
        for (int p = 0; p < 29; ++p)
            rows.push_back(sameRow("third env " + std::to_string(p), f + 379 + p, p == kSustain ? 0.5f : 0.0f,
                                   p == kSustain ? 1.0f : 0.6f, c.pitchEnv, "the layer's third envelope has no reader"));
        same("place 408", 408, 0.0f, 0.9f, c.plain, "no group names it");

        // The waveshaper.
        at("shaper on", 409, 1.0f, 0.0f, c.shaperFold, Measure::kDifference, kDifferentAbove, kNone, "the shaper is bypassed");
        at("shaper type", 410, stepValue(12), stepValue(0), c.shaper, Measure::kDifference, kDifferentAbove, kNone,
           "another curve");
        changes("shaper position", 411, stepValue(0), stepValue(2), c.shaperFold, "after the pan the curve sees the panned level");
        at("shaper depth", 412, 0.5f, 0.9f, c.shaperFold, Measure::kDifference, kDifferentAbove, kNone, "a deeper fold");
        at("shaper gain", 413, 1.0f, 0.5f, c.shaper, Measure::kDifference, kDifferentAbove, kNone, "the input gain");
        at("shaper mix", 414, 1.0f, 0.0f, c.shaperFold, Measure::kDifference, kDifferentAbove, kNone, "dry only");
        same("shaper tone", 415, 0.5f, 0.9f, c.shaper, "no reader of the tone place");
        at("shaper bit crush", 416, 0.0f, 0.9f, c.shaper, Measure::kDifference, kDifferentAbove, kNone, "crushed bits");
        at("shaper rate reduce", 417, 0.0f, 0.9f, c.shaper, Measure::kDifference, kDifferentAbove, kNone,
           "a lower sample rate");
        changes("shaper animation", 418, 0.0f, 0.9f, c.shaperReduced, "jitters the rate reduction's hold");
        changes("shaper crush force", 419, 0.0f, 0.9f, c.shaperCrushed, "smooths the crushed steps by their residual");
        same("shaper name", 420, 0.0f, 0.9f, c.shaper, "a name");
        same("place 421", 421, 0.0f, 0.9f, c.plain, "no group names it");
        for (Row& row : rows)
            row.name = (c.layer == 0 ? "A " : "B ") + row.name;
        markOpenLayerRows(rows, c);
        return rows;
    }

    // The layer rows that show faults of the part (each still failing).
    static void markOpenLayerRows(std::vector<Row>& rows, const LayerContexts& c)
    {
        const int f = c.f;
        markOpen(rows, {f + 20, f + 21, f + 23, f + 24},
                 "renders to the bit as before on a plain saw-square note (not settled whether the Parts make it "
                 "audible there)");
    }

    // The rows of one envelope group from first. The amplitude envelope
    // always plays; the others play through their depth.
    static void envelopeRows(std::vector<Row>& rows, const std::string& prefix, int first, const Context* c,
                             bool depthPlays)
    {
        auto same = [&](const char* name, int place, float a, float b, const char* why) {
            rows.push_back(sameRow(prefix + name, first + place, a, b, c, why));
        };
        auto changes = [&](const char* name, int place, float a, float b, const char* why) {
            rows.push_back(differentRow(prefix + name, first + place, a, b, c, why));
        };
        same("action", kTrigger, 0.0f, 1.0f, "retriggers the envelope's shape, which is unchanged");
        same("simple", kSimple, 0.0f, 1.0f, "rebuilds the same simple shape from the same stages");
        same("place 2", 2, 0.0f, 0.9f, "no name");
        changes("loop", kLoop, 0.0f, 1.0f, "the shape loops while held");
        for (int p : {4, 5, 6, 9, 10, 14, 27})
            same(("place " + std::to_string(p)).c_str(), p, 0.0f, 0.9f, "no name");
        if (depthPlays)
            changes("depth", kDepth, 1.0f, 0.3f, "a shallower envelope");
        else
            same("depth", kDepth, 0.0f, 1.0f, "the layer's module sets this envelope's depth");
        same("speed", kSpeed, 0.5f, 0.9f, "the speed of modulation envelopes only");
        same("sync", kSync, 0.0f, 1.0f, "stage times in beats; the context's times are");
        same("trigger mode", kTriggerMode, 0.0f, 1.0f, "free running applies to modulation envelopes");
        changes("velocity sensitivity", kVelocitySensitivity, 0.0f, 1.0f, "velocity 100 scales the envelope");
        same("auto chaos", kAutoChaos, 0.0f, 1.0f, "deals chaos of amount zero");
        same("chaos trigger", kChaosTrigger, 0.0f, 1.0f, "deals chaos of amount zero");
        same("chaos levels", kChaosLevels, 0.0f, 0.5f, "used only when chaos is dealt");
        same("chaos curves", kChaosCurves, 0.0f, 0.5f, "used only when chaos is dealt");
        changes("attack", kAttack, stageKnob(0.08), stageKnob(0.01), "a faster attack");
        same("hold", kHold, 0.0f, stageKnob(0.05),
             "the simple shape is attack, decay and release: its second stage takes the decay's time");
        changes("decay", kDecay, stageKnob(0.05), stageKnob(0.2), "a slower decay");
        changes("sustain", kSustain, 0.5f, 1.0f, "a higher sustain");
        changes("release", kRelease, stageKnob(0.05), stageKnob(0.5), "a longer release");
        changes("attack trim", 24, 0.0f, 0.8f, "trims the attack");
        changes("hold trim", 25, 0.0f, 0.8f, "trims the hold");
        changes("decay trim", 26, 0.0f, 0.8f, "trims the decay");
        changes("release trim", 28, 0.0f, 0.8f, "trims the release");
    }
};

// Every part parameter of a domain has a row.
void expectComplete(const std::vector<Row>& rows, const std::vector<int>& domain)
{
    std::set<int> covered;
    for (const Row& row : rows)
        covered.insert(row.index);
    for (int index : domain)
        EXPECT_TRUE(covered.count(index)) << "no row for part parameter " << index;
}

std::vector<int> layerDomain(int l)
{
    std::vector<int> d;
    for (int p = 0; p < kLayerStride; ++p)
        if (!elsewhere(p))
            d.push_back(layerFirst(l) + p);
    return d;
}

TEST_F(ReachTable, EveryPlaceOfLayerA)
{
    const LayerContexts contexts(0);
    const std::vector<Row> rows = layerRows(contexts);
    expectComplete(rows, layerDomain(0));
    runRows(rows);
}

TEST_F(ReachTable, EveryPlaceOfLayerB)
{
    const LayerContexts contexts(1);
    const std::vector<Row> rows = layerRows(contexts);
    expectComplete(rows, layerDomain(1));
    runRows(rows);
}


// LFO k running at kSwingHz, full swing around no offset, restarted by each
// note (a free-running LFO meets each note at another phase).
Settings lfoRunning(int k)
{
    const int l = kFirstLfo + kLfoSize * k;
    return {{l + 0, stepValue(0)}, {l + 1, 0.25f}, {l + 2, 1.0f}, {l + 3, lfoRateKnob(kSwingHz)}, {l + 11, 1.0f}};
}

// A row whose second value must (or must not) swing the held note at hz
// against the render with the reference settings.
Row swingRow(std::string name, int index, float a, float b, const Context* c, bool moves, const char* why,
             Settings extra, Settings reference, double hz = kSwingHz)
{
    Row row{std::move(name), index, a, b, c, Measure::kSwing, moves ? kMoves : -kNone, moves ? kNone : kStill, why,
            std::move(extra)};
    row.reference = std::move(reference);
    row.swingHz = hz;
    return row;
}

// Matrix row r from the modulator at position source + 1 to the target at
// position target + 1 of the part's table, at depth.
Settings matrixRow(int r, int source, int target, float depth)
{
    const int first = kFirstMatrixRow + kMatrixRowSize * r;
    return {{first, stepValue(source + 1)}, {first + 1, stepValue(target + 1)}, {first + 3, depth},
            {first + 2, 0.0f}, {first + 4, 0.0f}, {first + 5, 0.0f}, {first + 6, 0.0f}};
}

// The rows from first on play over the base context, with the routing as
// their extra settings: the base's patch is loaded once for all of them, and
// each render sets its routing as the host and the editor set it.
void routeOver(std::vector<Row>& rows, size_t first, const Context* base, const Settings& routing)
{
    for (size_t r = first; r < rows.size(); ++r) {
        rows[r].context = base;
        rows[r].extra = routing + rows[r].extra;
    }
}

TEST_F(ReachTable, EveryPlaceOfThePartGroup)
{
    const LayerContexts a(0), b(1);
    std::vector<Row> rows;
    auto at = [&](std::string name, int e, float from, float to, const Context* c, Measure m, double low, double high,
                  const char* why) { rows.push_back({std::move(name), kPartBlock + e, from, to, c, m, low, high, why}); };
    auto same = [&](std::string name, int e, float from, float to, const Context* c, const char* why) {
        rows.push_back(sameRow(std::move(name), kPartBlock + e, from, to, c, why));
    };
    auto changes = [&](std::string name, int e, float from, float to, const Context* c, const char* why) {
        rows.push_back(differentRow(std::move(name), kPartBlock + e, from, to, c, why));
    };
    // The send context: layer A sends all of itself into the part's aux bus.
    Context send{"A send", 0, kSawsquare, {{layerFirst(0) + 267, 1.0f}}};
    Context glide{"A glide", 0, kSine, LayerContexts::glideSettings(layerFirst(0))};
    glide.previousKey = 45;

    same("place 0", 0, 0.0f, 0.9f, a.plain, "no name");
    same("quad on", 1, 0.0f, 1.0f, a.plain, "the quad mixer is not played");
    same("quad mode", 2, 0.0f, 1.0f, a.plain, "the quad mixer is not played");
    same("quad fade", 3, 0.0f, 1.0f, a.plain, "the quad mixer is not played");
    at("share", 4, 0.0f, 1.0f, b.plain, Measure::kLevel, -kNone, -40.0, "layer B's bus is neither processed nor mixed");
    for (int i = 0; i < 8; ++i) {
        same("bias split " + std::to_string(i + 1), 5 + i, 0.75f, 0.1f, a.plain, "feeds a bias source no row uses");
        same("bias scale " + std::to_string(i + 1), 13 + i, 0.0f, 1.0f, a.plain, "feeds a bias source no row uses");
    }
    at("part pitch", 21, 0.5f, 0.75f, a.sine, Measure::kCents, 1195.0, 1205.0, "an octave up");
    at("velocity sensitivity", 22, 0.5f, 1.0f, a.plain, Measure::kLevel, -kNone, -0.5,
       "velocity 100 plays softer with more sensitivity");
    same("polyphony", 23, 1.0f, 0.3f, a.plain, "one key plays; any polyphony holds it");
    same("place 24", 24, 0.0f, 0.9f, a.plain, "no name");
    same("place 25", 25, 0.0f, 0.9f, a.plain, "no name");
    at("engine gain", 26, 0.75f, 0.375f, a.plain, Measure::kLevel, -kNone, -3.0, "the part's gain");
    same("place 27", 27, 0.0f, 0.9f, a.plain, "no name");
    same("place 28", 28, 0.0f, 0.9f, a.plain, "no name");
    same("poly limit", 29, 0.0f, 1.0f, a.plain, "one key plays; any limit holds it");
    same("last LFO poly", 30, 0.0f, 1.0f, a.plain, "no LFO is routed");
    same("last mod env poly", 31, 0.0f, 1.0f, a.plain, "no modulation envelope is routed");
    at("aux return", 32, 1.0f, 0.0f, &send, Measure::kDifference, kDifferentAbove, kNone, "the aux bus returns less");
    at("send", 33, 0.0f, 1.0f, a.plain, Measure::kDifference, kDifferentAbove, kNone, "the part's send");
    same("bypass", 34, 0.0f, 0.99f, a.plain, "acts only at exactly 1, on effect units the part has none of");
    same("pitch bend up", 35, 0.0f, 1.0f, a.plain, "no bend is sent");
    same("pitch bend down", 36, 0.0f, 1.0f, a.plain, "no bend is sent");
    same("sustain mode", 37, 0.0f, 1.0f, a.plain, "no pedal is pressed");
    same("repetition kill", 38, 0.0f, 1.0f, a.plain, "no key repeats");
    same("damper limit", 39, 0.0f, 1.0f, a.plain, "no pedal is pressed");
    same("place 40", 40, 0.0f, 0.9f, a.plain, "no name");
    at("velocity curve x", 41, 0.5f, 0.1f, a.plain, Measure::kLevel, 0.3, kNone, "velocity 100 maps higher");
    changes("velocity curve y", 42, 0.5f, 0.1f, a.plain, "velocity 100 maps lower");
    changes("velocity curve gain", 43, 0.5f, 0.1f, a.plain, "the curve's gain");
    changes("velocity curve bias", 44, 0.5f, 0.1f, a.plain, "the curve's bias");
    same("use legato", 45, 0.0f, 1.0f, a.plain, "one key plays");
    same("legato interval", 46, 0.0f, 1.0f, a.plain, "one key plays");
    same("solo", 47, 0.0f, 1.0f, a.plain, "one key plays");
    same("solo legato", 48, 1.0f, 0.0f, a.plain, "one key plays");
    same("glide legato", 49, 0.0f, 1.0f, a.plain, "glide is off");
    at("master filter", 50, 1.0f, 0.1f, a.plain, Measure::kCentroid, -kNone, -0.5, "the master low-pass closes");
    changes("master resonance", 51, 0.0f, 0.9f, a.plain, "a resonant master filter");
    at("master filter mode", 52, 0.0f, 1.0f, a.plain, Measure::kDifference, kDifferentAbove, kNone,
       "the master filter becomes a high-pass");
    same("time scale", 53, stepValue(3), stepValue(6), a.plain, "nothing in the context follows the tempo");
    same("dual source A", 54, 0.0f, 1.0f, a.plain, "the dual source is not routed");
    same("dual source B", 55, 0.0f, 1.0f, a.plain, "the dual source is not routed");
    same("dual source crossfade", 56, 0.0f, 1.0f, a.plain, "the dual source is not routed");
    for (int i = 0; i < 6; ++i)
        same("visualizer " + std::to_string(i + 1), 57 + i, 0.0f, 1.0f, a.plain, "the editor's display");
    same("vorl angle", 63, 0.0f, 0.5f, a.plain, "no scene is stored");
    same("vorl radius", 64, 0.0f, 0.5f, a.plain, "no scene is stored");
    same("vorl depth", 65, 0.0f, 0.5f, a.plain, "no scene is stored");
    for (int i = 0; i < 4; ++i)
        same("scene component " + std::to_string(i), 66 + i, 0.0f, 1.0f, a.plain, "no scene is stored");
    same("place 70", 70, 0.0f, 0.9f, a.plain, "no name");
    same("vorl animated", 71, 0.0f, 1.0f, a.plain, "no scene is stored");
    same("dice", 72, 0.0f, 0.5f, a.plain, "the Vorl is off");
    same("vorl on", 73, 0.0f, 1.0f, a.plain, "no scene is stored");
    same("inertia amount", 74, 0.0f, 1.0f, a.plain, "the Vorl is off");
    same("inertia status", 75, 0.0f, 1.0f, a.plain, "the Vorl is off");
    same("record", 76, 0.0f, stepValue(1), a.plain, "converts a recording there is none of");
    changes("audition", 77, 0.0f, 1.0f, a.plain, "plays the audition key beside the held one");
    at("glide time", 78, 0.5f, 0.05f, &glide, Measure::kCents, 100.0, kNone, "sets both layers' glide time");
    for (int i = 0; i < 72; ++i)
        same("custom control " + std::to_string(i), 79 + i, 0.0f, 1.0f, a.plain, "the control has no routing");
    same("place 151", 151, 0.0f, 0.9f, a.plain, "no name");
    for (int i = 0; i < 8; ++i)
        same("custom scene " + std::to_string(i), 152 + i, 0.0f, 1.0f, a.plain, "no scene is stored");
    for (int e = 160; e < 163; ++e)
        same("place " + std::to_string(e), e, 0.0f, 0.9f, a.plain, "no name");
    std::vector<int> domain;
    for (int e = 0; e < 163; ++e)
        domain.push_back(kPartBlock + e);
    expectComplete(rows, domain);
    runRows(rows);
}

TEST_F(ReachTable, EveryPlaceOfTheLfos)
{
    const ModSourceTable& table = part(player).modulationTable();
    const int tune = table.findEntryById(layerFirst(0) + 6);
    ASSERT_GE(tune, 0);
    // LFO k routed to layer A's tune by row 0, over the sine context.
    const LayerContexts a(0);
    const Context* c = a.sine;
    std::vector<Row> rows;
    for (int k = 0; k < 8; ++k) {
        const int source = table.indexOfModulator(&part(player).lfo(k)->output);
        ASSERT_GE(source, 0);
        const size_t first = rows.size();
        const int l = kFirstLfo + kLfoSize * k;
        const std::string p = "LFO " + std::to_string(k + 1) + " ";
        rows.push_back(differentRow(p + "type", l + 0, stepValue(0), stepValue(2), c, "another waveform"));
        rows.push_back(differentRow(p + "centre", l + 1, 0.25f, 0.75f, c, "an offset of the swing"));
        const Settings still = {{l + 2, 0.0f}};
        rows.push_back(swingRow(p + "depth", l + 2, 0.0f, 1.0f, c, true, "the LFO swings the pitch at its rate", {},
                                still));
        rows.push_back(swingRow(p + "rate", l + 3, lfoRateKnob(kSwingHz), lfoRateKnob(0.5 * kSwingHz), c, true,
                                "the swing follows the rate", {}, still, 0.5 * kSwingHz));
        rows.push_back(differentRow(p + "random trigger", l + 4, 0.0f, 1.0f, c, "the waveform's shape value"));
        rows.push_back(differentRow(p + "random range", l + 5, 0.0f, 1.0f, c, "the held level"));
        rows.push_back(differentRow(p + "random reverse", l + 6, 0.0f, 1.0f, c, "the reverse switch"));
        rows.push_back(differentRow(p + "pulse mix", l + 7, 0.0f, 0.8f, c, "mixes in the pulse oscillator"));
        rows.push_back(differentRow(p + "pulse rate", l + 8, 0.0f, 0.8f, c, "the second oscillator's rate"));
        rows.push_back(differentRow(p + "scale", l + 9, 0.0f, 0.5f, c, "scales the swing"));
        rows.push_back(differentRow(p + "sync", l + 10, 0.0f, 1.0f, c, "the rate follows the tempo"));
        rows.push_back(differentRow(p + "reset trigger", l + 11, 1.0f, 0.0f, c, "runs free of the notes"));
        rows.push_back(differentRow(p + "delay", l + 12, 0.0f, 0.8f, c, "the swing fades in"));
        rows.push_back(differentRow(p + "bipolar", l + 13, 0.0f, 1.0f, c, "the swing's polarity"));
        // The start phase is heard when each note restarts the LFO (the
        // "Note" choice of the reset trigger).
        rows.push_back(differentRow(p + "phase", l + 14, 0.0f, 0.5f, c, "the start phase", {{l + 11, stepValue(1)}}));
        rows.push_back(differentRow(p + "unidirectional", l + 15, 0.0f, 1.0f, c, "one-sided swing"));
        routeOver(rows, first, c, lfoRunning(k) + matrixRow(0, source, tune, 0.05f));
    }
    std::vector<int> domain;
    for (int i = kFirstLfo; i < kFirstLfo + 8 * kLfoSize; ++i)
        domain.push_back(i);
    expectComplete(rows, domain);
    runRows(rows);
}

// The matrix rows in four tests, which the test shards share out.
class ReachTableMatrix : public ReachTable {
protected:
    void rowsFrom(int firstRow, int lastRow);
};

TEST_F(ReachTableMatrix, EveryPlaceOfMatrixRows0To11) { rowsFrom(0, 11); }
TEST_F(ReachTableMatrix, EveryPlaceOfMatrixRows12To23) { rowsFrom(12, 23); }
TEST_F(ReachTableMatrix, EveryPlaceOfMatrixRows24To35) { rowsFrom(24, 35); }
TEST_F(ReachTableMatrix, EveryPlaceOfMatrixRows36To47) { rowsFrom(36, 47); }

void ReachTableMatrix::rowsFrom(int firstRow, int lastRow)
{
    const ModSourceTable& table = part(player).modulationTable();
    const int tune = table.findEntryById(layerFirst(0) + 6);
    const int lfo = table.indexOfModulator(&part(player).lfo(0)->output);
    ASSERT_GE(tune, 0);
    ASSERT_GE(lfo, 0);
    // Row r routes LFO 1 to layer A's tune over the sine context; the
    // reference is the same with the row's depth at 0.
    const LayerContexts a(0);
    const Context* c = a.sine;
    std::vector<Row> rows;
    for (int r = firstRow; r <= lastRow; ++r) {
        const int first = kFirstMatrixRow + kMatrixRowSize * r;
        const size_t firstOfRow = rows.size();
        const std::string p = "row " + std::to_string(r) + " ";
        const Settings still = {{first + 3, 0.0f}};
        rows.push_back(swingRow(p + "depth", first + 3, 0.0f, 0.05f, c, true, "the row swings the pitch", {}, still));
        rows.push_back(swingRow(p + "source", first, stepValue(lfo + 1), 0.0f, c, false, "no source", {}, still));
        rows.push_back(swingRow(p + "target", first + 1, stepValue(tune + 1), 0.0f, c, false, "no target", {}, still));
        rows.push_back(swingRow(p + "mute", first + 4, 0.0f, 1.0f, c, false, "the row is muted", {}, still));
        rows.push_back(differentRow(p + "invert", first + 2, 0.0f, 1.0f, c, "the swing turns over"));
        rows.push_back(differentRow(p + "smoothing", first + 5, 0.0f, 1.0f, c, "the swing is smoothed"));
        rows.push_back(differentRow(p + "all", first + 6, 0.0f, 1.0f, c,
                                    "the row takes the part-wide LFO instead of the voice's own"));
        routeOver(rows, firstOfRow, c, lfoRunning(0) + matrixRow(r, lfo, tune, 0.05f));
    }
    std::vector<int> domain;
    for (int i = kFirstMatrixRow + kMatrixRowSize * firstRow; i < kFirstMatrixRow + kMatrixRowSize * (lastRow + 1); ++i)
        domain.push_back(i);
    expectComplete(rows, domain);
    runRows(rows);
}

TEST_F(ReachTable, EveryPlaceOfTheModulationEnvelopes)
{
    const ModSourceTable& table = part(player).modulationTable();
    const int tune = table.findEntryById(layerFirst(0) + 6);
    ASSERT_GE(tune, 0);
    // The envelope's shape is built from its stages as the patch loads, so
    // each envelope has a context patch of its own.
    std::deque<std::string> names;
    std::deque<Context> contexts;
    std::vector<Row> rows;
    for (int e = 0; e < 6; ++e) {
        const int source = table.indexOfModulator(part(player).getModEnvelopeSource(e));
        ASSERT_GE(source, 0) << e;
        const int b = modEnvelopeFirst(e);
        names.push_back("mod env " + std::to_string(e + 1));
        // The base patch leaves the speed at 0, a tenth of the pace: the
        // context plays the stages at their own times.
        contexts.push_back({names.back().c_str(), 0, kSine,
                            Settings{{b + kDepth, 1.0f}, {b + kSpeed, 0.5f}} +
                                envelopeStages(b, 0.08, 0.0, 0.08, 0.0f, 0.05) +
                                matrixRow(0, source, tune, 0.05f)});
        const Context* c = &contexts.back();
        const std::string p = names.back() + " ";
        auto same = [&](const char* name, int place, float x, float y, const char* why) {
            rows.push_back(sameRow(p + name, b + place, x, y, c, why));
        };
        auto changes = [&](const char* name, int place, float x, float y, const char* why) {
            rows.push_back(differentRow(p + name, b + place, x, y, c, why));
        };
        same("action", kTrigger, 0.0f, 1.0f, "retriggers the same shape");
        same("simple", kSimple, 0.0f, 1.0f, "rebuilds the same simple shape");
        same("auto chaos", kAutoChaos, 0.0f, 1.0f, "deals chaos of amount zero");
        same("chaos trigger", kChaosTrigger, 0.0f, 1.0f, "deals chaos of amount zero");
        same("chaos levels", kChaosLevels, 0.0f, 0.5f, "used only when chaos is dealt");
        same("chaos curves", kChaosCurves, 0.0f, 0.5f, "used only when chaos is dealt");
        for (int t : {24, 25, 26, 27, 28})
            same(("trim " + std::to_string(t)).c_str(), t, 0.0f, 0.8f, "trims apply to a layer's envelopes only");
        for (int u : {2, 4, 5, 6, 9, 10, 14})
            same(("place " + std::to_string(u)).c_str(), u, 0.0f, 0.9f, "no name");
        // A modulation envelope holds its level while any key voice sounds,
        // the measured note's own release tail among them.
        same("release", kRelease, stageKnob(0.05), stageKnob(0.5),
             "the envelope releases only once no key voice sounds, after the note's tail");
        // With no other key down the note finds, a free-running envelope
        // restarts at the note as a retriggered one does.
        same("trigger mode", kTriggerMode, 0.0f, stepValue(3),
             "with no key held before the note, a free-running envelope restarts as a retriggered one");
        same("velocity sensitivity", kVelocitySensitivity, 0.0f, 1.0f,
             "velocity sensitivity belongs to a layer's envelopes; a modulation envelope has its depth");
        if (e >= 4) {
            // Envelopes beyond the part's four play the controller
            // recordings: their stage places shape nothing, and the shape
            // they hold is flat until a recording fills it.
            const char* why = "an envelope beyond the part's four plays only a controller recording";
            same("loop", kLoop, 0.0f, 1.0f, why);
            same("speed", kSpeed, 0.5f, 0.9f, why);
            same("sync", kSync, 0.0f, 1.0f, why);
            same("attack", kAttack, stageKnob(0.08), stageKnob(0.01), why);
            same("hold", kHold, 0.0f, stageKnob(0.05), why);
            same("decay", kDecay, stageKnob(0.08), stageKnob(0.3), why);
            same("sustain", kSustain, 0.0f, 1.0f, why);
            changes("depth", kDepth, 1.0f, 0.3f, "a shallower sweep of the flat shape");
            rows.push_back(differentRow(p + "routed", kFirstMatrixRow + 3, 0.0f, 0.05f, c,
                                        "the envelope's flat shape moves the pitch"));
            continue;
        }
        changes("loop", kLoop, 0.0f, 1.0f, "the shape loops while held");
        changes("depth", kDepth, 1.0f, 0.3f, "a shallower sweep");
        changes("speed", kSpeed, 0.5f, 0.9f, "the envelope runs faster");
        changes("sync", kSync, 0.0f, 1.0f, "stage times in beats");
        changes("attack", kAttack, stageKnob(0.08), stageKnob(0.01), "a faster attack");
        // The stage controls build the simple four-point shape, which has
        // no hold stage.
        same("hold", kHold, 0.0f, stageKnob(0.05), "the simple shape the stages build has no hold");
        changes("decay", kDecay, stageKnob(0.08), stageKnob(0.3), "a slower decay");
        changes("sustain", kSustain, 0.0f, 1.0f, "a higher sustain");
        // The context itself: the row's depth brings in the envelope's sweep.
        rows.push_back(differentRow(p + "routed", kFirstMatrixRow + 3, 0.0f, 0.05f, c, "the envelope sweeps the pitch"));
    }
    std::vector<int> domain;
    for (int e = 0; e < 6; ++e)
        for (int i = 0; i < 29; ++i)
            domain.push_back(modEnvelopeFirst(e) + i);
    expectComplete(rows, domain);
    runRows(rows);
}

// Each registered target of the layers and the part (rack parameters and
// the harmony and granular targets aside) with LFO 1 routed to it: the
// held note moves within itself, unless the voice reads the target only
// as it starts ("atrm" and the note volume), when the note holds still.
// Targets whose context cannot let them swing the note: the modulators'
// shapes reach only loaded waveforms (the sine modulator is built in).
void expectStill(std::vector<Row>& rows)
{
    const std::set<std::string> names = {
        "target A modulator 83", "target A modulator 84", "target A modulator 85", "target A modulator 87",
        "target A modulator 88", "target A modulator 89", "target B modulator 83", "target B modulator 84",
        "target B modulator 85", "target B modulator 87", "target B modulator 88", "target B modulator 89"};
    for (Row& row : rows)
        if (names.count(row.name)) {
            row.low = -kNone;
            row.high = kStill;
            row.reason = "the context cannot let it swing the note";
        }
    // Targets read as the voice starts: the trims shape the layer's
    // envelopes as they are built for the note, and the oscillators take
    // their start phase and analog drift as they start. The pedal drawbars
    // sound only below the split, and A3 is above it.
    const std::map<std::string, const char*> atStart = {
        {"filter env trim", "the trims shape the envelope as the note builds it"},
        {"amp env trim", "the trims shape the envelope as the note builds it"},
        {"synth phase", "the oscillators take their start phase as they start"},
        {"synth analog", "the oscillators take their analog drift as they start"},
        {"organ 10", "pedal drawbars sound only below the split, A3 is above it"},
        {"organ 11", "pedal drawbars sound only below the split, A3 is above it"},
        {"filter env depth", "the part's filter-envelope depth has no reader: each layer's filter module has its own"}};
    for (Row& row : rows)
        for (const auto& [part, why] : atStart)
            if (row.name.find(part) != std::string::npos) {
                row.low = -kNone;
                row.high = kStill;
                row.reason = why;
            }
}

// The targets in three tests (layer A's, layer B's, the part's), which the
// test shards share out.
class ReachTableTargets : public ReachTable {
protected:
    void targets(int which);
};

TEST_F(ReachTableTargets, EveryTargetOfLayerAMovesAHeldNote) { targets(0); }
TEST_F(ReachTableTargets, EveryTargetOfLayerBMovesAHeldNote) { targets(1); }
TEST_F(ReachTableTargets, EveryTargetOfThePartMovesAHeldNote) { targets(2); }

void ReachTableTargets::targets(int which)
{
    const ModSourceTable& table = part(player).modulationTable();
    const int lfo = table.indexOfModulator(&part(player).lfo(0)->output);
    ASSERT_GE(lfo, 0);
    const LayerContexts a(0), b(1);
    std::vector<Row> rows;
    // Each target plays over its base context with LFO 1 and the row set as
    // the host and the editor set them; the reference is the same with the
    // row's depth at 0.
    auto target = [&](const std::string& name, int entry, const Context* c, float depth, bool atStart) {
        ASSERT_GE(entry, 0) << name << " is not registered";
        // A row from a bipolar source adds 2 d x - d for the source's value
        // x held to 0..1: an LFO swinging around 0 (the centre 0.25) only
        // pulls its target down, which leaves a target resting at 0 where
        // it is. The LFO swings around the middle of the row's input (the
        // centre 0.5) instead, up and down; a target resting near its top
        // keeps the downward swing, which the top would clip, and so do the
        // filter variants, whose downward swing crosses their choices.
        // Each note restarts the LFO (the "Note" choice of its reset
        // trigger), so the swing meets every note at the same phase.
        const int id = table.getEntryId(entry);
        float rest = 0.0f;
        for (const auto& [index, value] : neutral(c->layer) + c->settings)
            if (index == id)
                rest = value;
        const bool variant = name.find("variant") != std::string::npos;
        const Settings routing = lfoRunning(0) +
                                 Settings{{kFirstLfo + 1, rest > 0.75f || variant ? 0.25f : 0.5f},
                                          {kFirstLfo + 11, stepValue(1)}} +
                                 matrixRow(0, lfo, entry, depth);
        const int depthPlace = kFirstMatrixRow + 3;
        rows.push_back(swingRow("target " + name, depthPlace, 0.0f, depth, c, !atStart,
                                atStart ? "read only as the voice starts" : "swings the held note", routing,
                                {{depthPlace, 0.0f}}));
    };
    for (const LayerContexts* l : {&a, &b}) {
        if (l->layer != which)
            continue;
        const int f = l->f;
        const std::string t = l->layer == 0 ? "A " : "B ";
        auto id = [&](const std::string& name, int place, const Context* c, float depth, bool atStart = false) {
            target(t + name, table.findEntryById(f + place), c, depth, atStart);
        };
        id("pan", 11, l->plain, 1.0f);
        id("cutoff", 303, l->filter, 0.3f);
        id("resonance", 304, l->filter, 1.0f);
        id("filter 1 variant offset", 316, l->filter, 1.0f);
        id("filter 2 variant offset", 321, l->filterTwin, 1.0f);
        id("variant", 311, l->filter, 1.0f);
        id("filter mix", 302, l->filterPair, 1.0f);
        id("filter 1 cutoff offset", 314, l->filter, 1.0f);
        id("filter 2 cutoff offset", 319, l->filterTwin, 1.0f);
        id("filter 1 resonance offset", 315, l->filter, 1.0f);
        id("filter 2 resonance offset", 320, l->filterTwin, 1.0f);
        id("tune", 6, l->sine, 0.05f);
        id("fine tune", 7, l->sine, 0.5f);
        // The shape bends a sine's waveform further than it changes the
        // saw-square's partials (which a row swings by less than 1 dB).
        id("shape", 14, l->sine, 1.0f);
        id("symmetry", 15, l->plain, 1.0f);
        for (int p = 294; p <= 298; ++p)
            id("filter env trim " + std::to_string(p - 270), p, l->sweep, 1.0f);
        for (int p = 190; p <= 194; ++p)
            id("amp env trim " + std::to_string(p - 166), p, l->shaped, 1.0f);
        // The mix and the fold depth act on a fold curve; the animation
        // jitters a reduced rate and the force acts on crushed bits.
        id("shaper 5", 414, l->shaperFold, 1.0f);
        id("shaper 3", 412, l->shaperFold, 1.0f);
        id("shaper 7", 416, l->shaper, 1.0f);
        id("shaper 8", 417, l->shaper, 1.0f);
        // The animation jitters the reduction's hold at random, by as much
        // as the row gives it: the held note changes, though not in step
        // with the LFO, so the measure is the difference from the unrouted
        // render.
        id("shaper 9", 418, l->shaperReduced, 1.0f);
        rows.back().measure = Measure::kDifference;
        rows.back().low = kDifferentAbove;
        rows.back().high = kNone;
        rows.back().reason = "jitters the held note's reduced rate";
        id("shaper 10", 419, l->shaperCrushed, 1.0f);
        for (int p : {32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43})
            id("organ " + std::to_string(p - 32), p, l->organ, 1.0f);
        for (int p : {16, 17})
            id("fm " + std::to_string(p), p, l->fm, 1.0f);
        for (int p : {90, 91, 83, 84, 85, 87, 88, 89})
            id("modulator " + std::to_string(p), p, p >= 86 ? l->ring : l->fm, 1.0f);
        // The octave is a choice of five steps: the row's depth spans two
        // steps either way (a full depth would swing it past its last step).
        for (int p : {95, 96, 97, 99})
            id("unison " + std::to_string(p), p, l->unison, p == 99 ? stepValue(2) : 1.0f);
        // The detune range is a switch between the narrow range (at 0) and the
        // wide one: the row swings it off the narrow range for the held note,
        // which spreads the voices' detune (the switch does not follow a
        // sine, so the measure is the spectrum's spread, not a swing).
        id("unison 98", 98, l->unisonNarrow, 1.0f);
        rows.back().measure = Measure::kSpread;
        rows.back().low = 0.5;
        rows.back().high = kNone;
        rows.back().reason = "the row lifts the range off its narrow setting: the voices spread apart";
        id("hard sync", 18, l->plain, 1.0f);
        id("synth phase", 20, l->plain, 1.0f);
        id("synth analog", 21, l->plain, 1.0f);
        id("amplitude", 22, l->plain, 1.0f, true);
        {
            // What a row adds to the amplitude counts as the note starts: a
            // constant row of 0.375 on an amplitude of 0.375 doubles the gain.
            const int constant = table.findModulatorByName("Constant");
            ASSERT_GE(constant, 0);
            rows.push_back({"target " + t + "amplitude from a constant row", kFirstMatrixRow + 3, 0.0f, 0.375f,
                            l->plain, Measure::kLevel, 5.7, 6.3, "the row doubles the gain: +6.0 dB",
                            Settings{{f + 22, 0.375f}} + matrixRow(0, constant, table.findEntryById(f + 22), 0.0f)});
        }
        id("aux send", 267, l->plain, 1.0f);
    }
    expectStill(rows);
    if (which != 2) {
        runRows(rows);
        return;
    }
    target("send", table.findEntryById(2506), a.plain, 1.0f, false);
    Context send{"A send", 0, kSawsquare, {{layerFirst(0) + 267, 1.0f}}};
    target("aux return", table.findEntryById(2505), &send, 1.0f, false);
    target("part pitch", table.findEntryById(2494), a.sine, 0.05f, false);
    // The note-volume target is the table's first entry (it is registered
    // before the layers' targets), a row's target step 1.
    const int noteVolume = table.findEntryByName("Note volume", 0);
    EXPECT_EQ(noteVolume, 0) << "the note-volume target is the first a row can choose";
    target("note volume", noteVolume, a.plain, 1.0f, true);
    target("filter env depth", table.findEntryByName("FilterEnvDepth", 0) > 0 ? table.findEntryByName("FilterEnvDepth", 0) : -1,
           a.sweep, 1.0f, false);
    expectStill(rows);
    runRows(rows);
}

} // namespace
} // namespace reach_table

namespace reach_table {
namespace {

// The premise of the tables: a render repeats to the bit whatever the part
// played before it (another context, the same one at another value).
TEST_F(ReachTable, RendersOfEqualSettingsRepeatToTheBit)
{
    const LayerContexts a(0);
    const Row probe = sameRow("repeat", a.f + 1, 0.0f, 0.0f, a.plain, "");
    const Stereo first = render(*a.plain, {}, {});
    // Within a context: another value, then the context's own again, with
    // no load between them.
    render(*a.plain, {}, {{a.f + 1, 0.2f}});
    renders.clear();
    const Stereo within = render(*a.plain, {}, {});
    render(*a.sine, {}, {{a.f + 6, 0.75f}});
    render(*a.shaper, {}, {});
    renders.clear();
    const Stereo again = render(*a.plain, {}, {});
    ASSERT_EQ(first.left.size(), again.left.size());
    ASSERT_EQ(first.left.size(), within.left.size());
    EXPECT_GT(rms(first.left, 0, first.left.size()), 0.01);
    EXPECT_EQ(change(probe, first, within), -400.0) << "the render after another value differs";
    EXPECT_EQ(change(probe, first, again), -400.0) << "the renders differ";
    EXPECT_EQ(reloads, 0) << "a value put back left the part off its context";
    // And a render at another value differs by far more than nothing.
    EXPECT_GT(change(probe, first, render(*a.plain, {}, {{a.f + 1, 0.74f}})), -140.0);
}

} // namespace
} // namespace reach_table
namespace reach_table {
namespace {

// The filtered contexts at rates below 48 kHz: the sweep's filter envelope
// lifts the 200 Hz cutoff to the top of its knob (19 kHz, past the Nyquist
// frequency of these rates), and the writer keeps that envelope in the
// filter context saved after it. Every render must stay finite and in range.
TEST_F(ReachTable, FilterSweepsPastTheNyquistFrequencyPlayCleanlyAtLowRates)
{
    const LayerContexts contexts(0);
    contextFile(*contexts.sweep);
    contextFile(*contexts.filter);
    for (float rate : {22050.0f, 24000.0f, 32000.0f}) {
        player.setSampleRate(rate);
        player.resume();
        for (const Context* c : {contexts.sweep, contexts.filter}) {
            loadContext(*c);
            const Stereo s = play(*c);
            size_t bad = 0, first = s.left.size();
            float peak = 0.0f;
            for (size_t i = 0; i < s.left.size(); ++i) {
                const bool finite = std::isfinite(s.left[i]) && std::isfinite(s.right[i]);
                if (!finite) {
                    ++bad;
                    first = std::min(first, i);
                } else {
                    peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
                }
            }
            EXPECT_EQ(bad, 0u) << c->name << " at " << rate << " Hz, first at frame " << first;
            EXPECT_GT(peak, 0.01f) << c->name << " at " << rate << " Hz";
            EXPECT_LT(peak, 4.0f) << c->name << " at " << rate << " Hz";
        }
    }
}

} // namespace
} // namespace reach_table
