#pragma once
// The harness of the reach table: a context patch made on the player's
// part 1, saved as the product saves patches and loaded into the player's part
// 0; each row sets one part parameter of the playing part to two values (as
// the host and the editor set it), renders a short held note at each and
// compares the two renders with the row's measure.
//
// The renders are exact: every render loads the context afresh, plays a
// short note to leave the part's running state as the measured note will
// find it, and sets the process-wide random generator of the voices to the
// same state before each note, so two renders of equal settings repeat to
// the bit and a row that changes nothing gives minus infinity.
#include "MasterTestEngine.h"
#include "MatrixRows.h"
#include "SavedPatchPlayer.h"
#include "ToneMeasures.h"
#include "VexoMasterAudio.h"

#include "ModSourceTable.h"
#include "RandomNumbers.h"
#include "PartLfo.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace reach_table {

// Short notes keep the tables' renders cheap.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr uint32_t kRandomSeed = 0x5eed1234u;
constexpr int kLayerStride = 422;
constexpr int kPartBlock = 2473;   // the engine's own group
constexpr int kFirstLfo = 2169;    // LFO k at kFirstLfo + 16 k
constexpr int kLfoSize = 16;
constexpr int kFirstModEnvelope = 2298;
constexpr int kLaterModEnvelopes = 2754;  // envelopes 2 to 6, 37 apart
constexpr double kNone = 1e9;
constexpr int kParameterCount = 2974;

// The first part parameter of layer l (0 or 1).
constexpr int layerFirst(int l) { return 7 + kLayerStride * l; }
// The first place of modulation envelope e (0 to 5).
constexpr int modEnvelopeFirst(int e) { return e == 0 ? kFirstModEnvelope : kLaterModEnvelopes + 37 * (e - 1); }

using Settings = std::vector<std::pair<int, float>>;

inline Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The value of a menu step.
inline float stepValue(int step) { return indexToParameterValue(step); }

struct Stereo {
    std::vector<float> left, right;
};

// How a row compares the render at its second value with that at its first.
enum class Measure {
    kDifference,  // dB of the difference of the renders against the louder one
    kLevel,       // dB of the held note's level, second over first
    kCents,       // cents of the held sine's pitch, second over first
    kBalance,     // dB of right over left, second minus first
    kCentroid,    // octaves of the held note's centroid, second over first
    kOnset,       // dB of the first 20 ms, second over first
    kTail,        // dB of the release tail, second over first
    kSwing,       // the swing of the held note at the row's rate against its reference render
    kSpread,      // octaves of the spread of the held note's spectrum about the key's pitch, second over first
};

// A context: the synthesis waveform of a layer and the settings that make
// the rows on it audible. The settings are saved with the patch.
struct Context {
    const char* name;
    int layer;     // the layer that plays (the other is switched off)
    int typeStep;  // its synthesis waveform
    Settings settings;
    int key = 57;
    int velocity = 100;
    int previousKey = -1;  // a key played and released just before, when not -1
};

// Rows that expect no change use the difference of the two renders, which
// must stay below this. The renders nearly always repeat to the bit; what
// the part played before reaches a render, now and then, by -105 to -120 dB.
constexpr double kSameBelow = -100.0;
// A row whose difference measure is its change expects at least this.
constexpr double kDifferentAbove = -60.0;

struct Row {
    std::string name;
    int index;
    float a, b;
    const Context* context;
    Measure measure;
    double low, high;     // the window of the change
    const char* reason;   // why the row expects what it does
    Settings extra = {};  // set on the player before both renders (matrix rows and the like)
    // For kSwing: the settings (after extra) of the reference render, which
    // does not swing, and the rate the second render must swing at.
    Settings reference = {};
    double swingHz = 0.0;
    // A fault of the part the row shows: the row is played and must still
    // fall outside its window (when it falls inside, the fault is mended and
    // the row goes back to the table's plain rows).
    const char* open = nullptr;
    bool expectsChange() const
    {
        return measure == Measure::kDifference ? low > kSameBelow : !(low <= 0.0 && high >= 0.0);
    }
};

inline Row sameRow(std::string name, int index, float a, float b, const Context* context, const char* reason)
{
    return {std::move(name), index, a, b, context, Measure::kDifference, -kNone, kSameBelow, reason};
}

inline Row differentRow(std::string name, int index, float a, float b, const Context* context, const char* reason,
                        Settings extra = {})
{
    return {std::move(name), index, a, b, context, Measure::kDifference, kDifferentAbove, kNone, reason,
            std::move(extra)};
}

inline double rms(const std::vector<float>& s, size_t first, size_t count)
{
    double sum = 0.0;
    const size_t last = std::min(s.size(), first + count);
    for (size_t i = first; i < last; ++i)
        sum += double(s[i]) * double(s[i]);
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

inline double decibels(double x) { return 20.0 * std::log10(x + 1e-12); }

// The spread (Hz) of the spectrum of count samples from first about its
// centre, over the octave band from half to one and a half times hz: the
// power-weighted standard deviation of a Hann-windowed transform read every
// 2 Hz. A detuned stack of voices around hz spreads wider the further apart
// its voices are.
inline double spectralSpreadHz(const std::vector<float>& s, size_t first, size_t count, double rate, double hz)
{
    std::vector<double> frequencies, powers;
    for (double f = 0.5 * hz; f <= 1.5 * hz; f += 2.0) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count && first + i < s.size(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count));
            const double phase = 2.0 * M_PI * f * double(i) / rate;
            re += w * s[first + i] * std::cos(phase);
            im -= w * s[first + i] * std::sin(phase);
        }
        frequencies.push_back(f);
        powers.push_back(re * re + im * im);
    }
    double total = 0.0, mean = 0.0;
    for (size_t k = 0; k < powers.size(); ++k) {
        total += powers[k];
        mean += powers[k] * frequencies[k];
    }
    if (total <= 0.0)
        return 0.0;
    mean /= total;
    double variance = 0.0;
    for (size_t k = 0; k < powers.size(); ++k)
        variance += powers[k] * (frequencies[k] - mean) * (frequencies[k] - mean);
    return std::sqrt(variance / total);
}

class ReachTableTest : public saved_patch::SavedPatchTest {
protected:
    static constexpr double kHoldSeconds = 0.15;  // seconds the key is held
    static constexpr double kTailSeconds = 0.05;

    // One master a table: the contexts are written on the player's part 1,
    // which listens on channel 16 and is muted, so the notes on channel 1
    // reach part 0 alone. Starting a master builds every part's voices and
    // is most of what a short table costs; the fixture's second master is
    // not started.
    static constexpr int kWriterPart = 1;

    void SetUp() override
    {
        startPlaying(player);
        folder = brastel::test::makeTempDir("savedpatch");
        // startPlaying runs the master at 48 kHz.
        if (kRate != 48000.0) {
            player.setSampleRate(float(kRate));
            player.resume();
        }
        player.setParameter(313 + kWriterPart, 0, 0, indexToParameterValue(15));
        player.setParameter(180 + kWriterPart, 0, 0, 1.0f);
    }

    VexoEngine& writerPart() { return *static_cast<VexoEngine*>(player.part(kWriterPart)); }

    // Every place the contexts set, at its neutral value first, so a context
    // that leaves a place alone plays it as the other contexts do.
    Settings neutral(int layer) const
    {
        const int f = layerFirst(layer), o = layerFirst(1 - layer);
        return {{o + 196, 0.0f},       // the other layer off
                {f + 196, 1.0f},       // this layer on
                {f + 1, 0.75f},        // level
                {f + 19, 1.0f},        // key tracking
                {f + 9, stepValue(24)},  // no semitone shift
                {f + 12, stepValue(2)},  // no octave shift
                {f + 18, 1.0f},        // hard sync
                {f + 22, 0.75f},       // amplitude at unity gain
                {f + 11, 0.5f},        // pan centre
                {f + 6, 0.5f},         // tune
                {f + 7, 0.5f},         // fine tune
                {f + 13, 0.0f},        // glide time
                {f + 10, 0.0f},        // glide off
                {f + 8, stepValue(1)}, // a fine scale of one semitone
                // The modules a context turns on, off: the saved patch names
                // only layer A's oscillator and amplitude envelope, so the
                // writer's part keeps what an earlier context set elsewhere.
                {f + 26, 0.0f},        // no unison or organ
                {f + 79, 0.0f},        // no FM
                {f + 86, 0.0f},        // no ring modulation
                {f + 300, 0.0f},       // the filter module off
                {f + 301, 0.0f},       // its filters in series
                {f + 317, 0.0f},       // filter 2 off
                {f + 409, 0.0f},       // the waveshaper off
                {f + 416, 0.0f},       // no bit crush
                {f + 417, 0.0f}};      // no rate reduction
    }

    // The path of the saved patch of the context (made once).
    const std::string& contextFile(const Context& c)
    {
        auto found = files.find(c.name);
        if (found != files.end())
            return found->second;
        loadVoicePatch(player, "reachbase", synthesisPatch(c.typeStep), kWriterPart);
        VexoEngine& w = writerPart();
        const int f = layerFirst(c.layer);
        w.setParameter(f, 0, 0, stepValue(c.typeStep));
        // The writer keeps what earlier contexts routed: every matrix row
        // starts empty.
        for (int i = kFirstMatrixRow; i < kFirstMatrixRow + 48 * kMatrixRowSize; ++i)
            w.setParameter(i, 0, 0, 0.0f);
        for (const auto& [index, value] : neutral(c.layer) + c.settings)
            w.setParameter(index, 0, 0, value);
        return files[c.name] = saved_patch::saveWriterPatch(player, folder, saved, 2, kWriterPart);
    }

    // The player's part 0 plays the context's saved patch afresh.
    void loadContext(const Context& c)
    {
        const std::string& path = contextFile(c);
        MasterPart* p = player.part(0);
        ASSERT_EQ(p->loadPatchFile(path.c_str(), "", p->patchLoadFlags()), 0) << path;
        player.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);
        player.setParameter(313, 0, 0, 0.0f);
        settle(player, 4);
        pristine = c.name;
    }

    // Both channels while the context's key is held, then its release tail
    // (unless no row reads it), from the note's first frame on.
    Stereo play(const Context& c, bool tail = true)
    {
        Stereo played;
        HostOutputs out(kBlock);
        auto run = [&](double seconds) {
            const int blocks = int(seconds * kRate / kBlock) + 1;
            for (int b = 0; b < blocks; ++b) {
                player.processReplacing(nullptr, out.pointers, kBlock);
                played.left.insert(played.left.end(), out.data[0].begin(), out.data[0].end());
                played.right.insert(played.right.end(), out.data[1].begin(), out.data[1].end());
            }
        };
        // A short note first leaves the part as the measured note will
        // leave it (the layers' last gains, the voices' ramps), so that what
        // the part played before, another context or the other value, does
        // not reach into the measured note's start.
        randomState.store(kRandomSeed, std::memory_order_relaxed);
        sendNotes(player, {{0x90, c.key, c.velocity, 0}});
        run(0.02);
        sendNotes(player, {{0x80, c.key, 0, 0}});
        run(0.06);
        played.left.clear();
        played.right.clear();
        randomState.store(kRandomSeed, std::memory_order_relaxed);
        if (c.previousKey >= 0) {
            sendNotes(player, {{0x90, c.previousKey, c.velocity, 0}});
            run(0.06);
            sendNotes(player, {{0x80, c.previousKey, 0, 0}});
            played.left.clear();
            played.right.clear();
        }
        sendNotes(player, {{0x90, c.key, c.velocity, 0}});
        run(kHoldSeconds);
        sendNotes(player, {{0x80, c.key, 0, 0}});
        if (tail)
            run(kTailSeconds);
        const auto latency = std::min<std::ptrdiff_t>(player.renderLatency(), std::ptrdiff_t(played.left.size()));
        played.left.erase(played.left.begin(), played.left.begin() + latency);
        played.right.erase(played.right.begin(), played.right.begin() + latency);
        return played;
    }

    // The values the context's patch gives the part, by index.
    const std::vector<float>& contextValues(const Context& c)
    {
        auto found = values.find(c.name);
        if (found != values.end())
            return found->second;
        loadContext(c);
        std::vector<float> v(kParameterCount, 0.0f);
        for (int i = 0; i < kParameterCount; ++i)
            v[size_t(i)] = part(player).getParameter(i);
        restartsWithNotes[c.name] = modulatorsRestartWithNotes();
        return values[c.name] = v;
    }

    // Whether every LFO and modulation envelope the loaded context routes
    // starts afresh with each note: then what the part played before reaches
    // a render by a hair at most. A free-running one carries its phase from
    // one render into the next.
    bool modulatorsRestartWithNotes()
    {
        VexoEngine& p = part(player);
        const ModSourceTable& table = p.modulationTable();
        for (int k = 0; k < 8; ++k)
            if (table.isSourceInUse(&p.lfo(k)->output) &&
                parameterValueToIndex(p.getParameter(kFirstLfo + kLfoSize * k + 11)) != 1)
                return false;
        for (int e = 0; e < 6; ++e)
            if (table.isSourceInUse(p.getModEnvelopeSource(e)) &&
                parameterValueToIndex(p.getParameter(modEnvelopeFirst(e) + 12)) != 0)
                return false;
        return true;
    }

    // The render of the context with the extra settings, then the values
    // set; renders of equal settings are shared. A context is loaded as its
    // turn comes; its renders then set their values as the host and the
    // editor set them, and put the context's values back afterwards, with
    // the host's resume before the next render (a load costs more than the
    // note). A render that a row compares to the bit starts from the
    // context as loaded: a value put back can leave what the part derives
    // from it (an envelope's shape) as the edit built it, not as the load
    // did. A render that no row compares to the bit may follow another
    // context's render, and then primes its own. A render whose rows read
    // only the held note (heldOnly) stops at the release when every
    // modulator the part routes restarts with each note: what follows then
    // finds the part as a full render leaves it, once its own short note
    // has played. A free-running one would meet the next note at another
    // phase, so its renders keep their tails.
    const Stereo& render(const Context& c, const Settings& extra, const Settings& set, bool primes = false,
                         bool exact = false, bool heldOnly = false)
    {
        Settings changed;
        const std::string key = renderKey(c, extra, set, changed);
        auto found = renders.find(key);
        if (found != renders.end())
            return found->second;
        bool load = lastContext != c.name || (exact && pristine != c.name);
        if (!load && pristine != c.name && !holdsContext(c))
            load = true;
        if (load) {
            if (pristine != c.name) {
                loadContext(c);
                reloads += lastContext == c.name;
            }
            // What another context left in the part (beyond what the short
            // note settles) reaches a render by a hair; a play of the
            // context itself first makes every render follow one of its own.
            if (lastContext != c.name && !primes) {
                play(c);
                ++primers;
            }
            lastContext = c.name;
        }
        player.resume();
        VexoEngine& p = part(player);
        for (const auto& [i, v] : extra)
            p.setParameter(i, 0, 0, v);
        for (const auto& [i, v] : changed)
            p.setParameter(i, 0, 0, v);
        settle(player, 2);
        const bool tail = !heldOnly || !modulatorsRestartWithNotes();
        heldRenders += !tail;
        const Stereo& played = renders.emplace(key, play(c, tail)).first->second;
        // The context's own values back where the render set others.
        if (!extra.empty() || !changed.empty()) {
            const std::vector<float>& held = contextValues(c);
            for (const Settings* s : {static_cast<const Settings*>(&changed), &extra})
                for (const auto& [i, v] : *s)
                    p.setParameter(i, 0, 0, held[size_t(i)]);
            pristine.clear();
        }
        return played;
    }

    // Whether the playing part holds every value of the context's patch: a
    // place whose setting moved others (or that a render could not put
    // back) has the context loaded afresh.
    bool holdsContext(const Context& c)
    {
        const std::vector<float>& held = contextValues(c);
        VexoEngine& p = part(player);
        for (int i = 0; i < kParameterCount; ++i)
            if (p.getParameter(i) != held[size_t(i)])
                return false;
        return true;
    }

    // The name renders are shared by, and the values of set that differ
    // from the context's: a value the part already holds plays as the
    // context does.
    std::string renderKey(const Context& c, const Settings& extra, const Settings& set, Settings& changed)
    {
        std::ostringstream key;
        key << std::setprecision(9) << c.name;
        for (const auto& [i, v] : extra)
            key << ' ' << i << '=' << v;
        key << " |";
        changed.clear();
        for (const auto& [i, v] : set)
            if (heldValue(c, extra, i) != v) {
                changed.push_back({i, v});
                key << ' ' << i << '=' << v;
            }
        return key.str();
    }

    // The value of index the part holds with the context's extra settings.
    float heldValue(const Context& c, const Settings& extra, int index)
    {
        float value = contextValues(c)[size_t(index)];
        for (const auto& [i, v] : extra)
            if (i == index)
                value = v;
        return value;
    }

    const Stereo& render(const Row& row, float value) { return render(*row.context, row.extra, {{row.index, value}}); }

    // The row's measure of the second render against the first (and the
    // reference render, for a swing).
    double change(const Row& row, const Stereo& a, const Stereo& b)
    {
        const size_t n = std::min(a.left.size(), b.left.size());
        const size_t heldFirst = size_t(0.05 * kRate), heldCount = size_t(0.09 * kRate);
        auto level = [&](const Stereo& s, size_t first, size_t count) {
            return decibels(std::hypot(rms(s.left, first, count), rms(s.right, first, count)));
        };
        switch (row.measure) {
        case Measure::kDifference: {
            double d = 0.0, ea = 0.0, eb = 0.0;
            for (size_t i = 0; i < n; ++i) {
                const double l = double(b.left[i]) - a.left[i], r = double(b.right[i]) - a.right[i];
                d += l * l + r * r;
                ea += double(a.left[i]) * a.left[i] + double(a.right[i]) * a.right[i];
                eb += double(b.left[i]) * b.left[i] + double(b.right[i]) * b.right[i];
            }
            if (d == 0.0)
                return -400.0;
            return 10.0 * std::log10(d / std::max({ea, eb, 1e-30}));
        }
        case Measure::kLevel:
            return level(b, heldFirst, heldCount) - level(a, heldFirst, heldCount);
        case Measure::kCents:
            return 1200.0 * std::log2(sinePitch(b.left, heldFirst, heldCount, kRate) /
                                      sinePitch(a.left, heldFirst, heldCount, kRate));
        case Measure::kBalance: {
            auto balance = [&](const Stereo& s) {
                return decibels(rms(s.right, heldFirst, heldCount)) - decibels(rms(s.left, heldFirst, heldCount));
            };
            return balance(b) - balance(a);
        }
        case Measure::kCentroid: {
            auto centroid = [&](const Stereo& s) {
                return std::log2(centroidHz(s.left, heldFirst, size_t(0.04 * kRate), kRate, 12000.0) + 1e-9);
            };
            return centroid(b) - centroid(a);
        }
        case Measure::kOnset:
            return level(b, 0, size_t(0.02 * kRate)) - level(a, 0, size_t(0.02 * kRate));
        case Measure::kTail: {
            const size_t first = size_t((kHoldSeconds + 0.02) * kRate);
            return level(b, first, size_t(0.04 * kRate)) - level(a, first, size_t(0.04 * kRate));
        }
        case Measure::kSwing:
            return swing(b, render(*row.context, row.extra, row.reference), row.swingHz);
        case Measure::kSpread: {
            // The whole held note but its first 10 ms, for the finest reading.
            const size_t first = size_t(0.01 * kRate), count = size_t((kHoldSeconds - 0.01) * kRate);
            const double hz = 440.0 * std::pow(2.0, (row.context->key - 69) / 12.0);
            return std::log2(spectralSpreadHz(b.left, first, count, kRate, hz) /
                             spectralSpreadHz(a.left, first, count, kRate, hz));
        }
        }
        return double(NAN);
    }

    // The features of the held note over 10 ms frames from 50 ms to the
    // release: the level of each octave band of each channel (dB, floored
    // 90 dB below the frame) and the pitch of the left channel's zero
    // crossings (semitones).
    static std::vector<std::vector<double>> trajectories(const Stereo& s)
    {
        const size_t frame = size_t(0.01 * kRate);
        const int bands = 7;  // bins 1, 2-3, 4-7, ... of a 100 Hz frame
        const size_t topFirst = size_t(1) << (bands - 1);
        std::vector<std::vector<double>> t(size_t(2 * bands + 1));
        const std::vector<float>* channels[2] = {&s.left, &s.right};
        // The window and one period of the transform's cosine and sine,
        // made once: the phase of bin k at sample i is (k i mod frame) steps.
        static const std::vector<double> window = [] {
            const size_t n = size_t(0.01 * kRate);
            std::vector<double> w(n);
            for (size_t i = 0; i < n; ++i)
                w[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
            return w;
        }();
        static const std::vector<std::pair<double, double>> turn = [] {
            const size_t n = size_t(0.01 * kRate);
            std::vector<std::pair<double, double>> t(n);
            for (size_t j = 0; j < n; ++j)
                t[j] = {std::cos(2.0 * M_PI * double(j) / double(n)), std::sin(2.0 * M_PI * double(j) / double(n))};
            return t;
        }();
        std::vector<double> windowed(frame);
        for (size_t first = size_t(0.05 * kRate); first + frame <= size_t(kHoldSeconds * kRate); first += frame) {
            for (int c = 0; c < 2; ++c) {
                const std::vector<float>& x = *channels[c];
                std::vector<double> energy(size_t(bands), 0.0);
                double power = 0.0, dc = 0.0, nyquist = 0.0;
                for (size_t i = 0; i < frame; ++i) {
                    windowed[i] = window[i] * x[first + i];
                    power += windowed[i] * windowed[i];
                    dc += windowed[i];
                    nyquist += (i % 2 ? -1.0 : 1.0) * windowed[i];
                }
                // Plain pointers: the tests build without optimisation.
                const double* in = windowed.data();
                const std::pair<double, double>* unit = turn.data();
                double below = 0.0;
                for (size_t k = 1; k < topFirst; ++k) {
                    double re = 0.0, im = 0.0;
                    for (size_t i = 0, j = 0; i < frame; ++i) {
                        re += in[i] * unit[j].first;
                        im -= in[i] * unit[j].second;
                        j += k;
                        if (j >= frame)
                            j -= frame;
                    }
                    energy[size_t(int(std::log2(double(k))))] += re * re + im * im;
                    below += re * re + im * im;
                }
                // The top band, bins 64 to half the frame less one, from the
                // frame's whole energy (Parseval: the bins of a real frame
                // sum to frame times its power, each bin but 0 and the half
                // counted twice) less the bins below.
                const double total = 0.5 * (double(frame) * power - dc * dc - nyquist * nyquist);
                energy[size_t(bands - 1)] = std::max(0.0, total - below);
                for (int band = 0; band < bands; ++band)
                    t[size_t(c * bands + band)].push_back(10.0 * std::log10(energy[size_t(band)] + 1e-9 * total + 1e-20));
            }
            t.back().push_back(12.0 * std::log2(sinePitch(s.left, first, frame, kRate) + 1.0));
        }
        return t;
    }

    // The trajectories of a render, worked out once: a swing row and the
    // rows that share its reference ask for them again.
    const std::vector<std::vector<double>>& trajectoriesOf(const Stereo& s)
    {
        auto found = featureCache.find(&s);
        if (found == featureCache.end())
            found = featureCache.emplace(&s, trajectories(s)).first;
        return found->second;
    }

    // How far the held note of `with` swings at hz against `without`: of the
    // features whose difference between the two renders follows a sine at hz
    // (its part of the difference's variance at least half), the largest
    // swing (half its peak-to-peak, dB or semitones); 0 when none does.
    double swing(const Stereo& with, const Stereo& without, double hz)
    {
        const auto& a = trajectoriesOf(with);
        const auto& b = trajectoriesOf(without);
        const double step = 0.01;
        // Whole periods of the rate only, so the fit sees no part-cycle.
        const size_t frames = a.front().size();
        const size_t whole = std::max<size_t>(1, size_t(std::floor(double(frames) * step * hz)));
        const size_t n = std::min(frames, size_t(std::lround(double(whole) / hz / step)));
        double largest = 0.0;
        for (size_t f = 0; f < a.size(); ++f) {
            std::vector<double> d(n);
            double mean = 0.0;
            for (size_t k = 0; k < n; ++k)
                mean += d[k] = a[f][k] - b[f][k];
            mean /= double(n);
            double variance = 0.0, re = 0.0, im = 0.0;
            for (size_t k = 0; k < n; ++k) {
                const double x = d[k] - mean, phase = 2.0 * M_PI * hz * step * double(k);
                variance += x * x / double(n);
                re += x * std::cos(phase);
                im += x * std::sin(phase);
            }
            const double amplitude = 2.0 * std::hypot(re, im) / double(n);
            if (variance > 0.0 && 0.5 * amplitude * amplitude >= 0.5 * variance)
                largest = std::max(largest, amplitude);
        }
        return largest;
    }

    // A render a row needs: its context, the extra settings and the values
    // set, and whether the row compares it to the bit (a row expecting no
    // change) or by a measure that a hair cannot move.
    struct Wanted {
        const Context* context;
        Settings extra, set;
        bool exact;
        bool tail = true;  // a row reads the release tail (or the whole render)
    };

    // Makes the wanted renders context by context, in the order their
    // contexts first appear, so that each follows a render of its own
    // context. The first of a context stands as the primer the others need
    // when no row compares it to the bit and the context's modulators
    // restart with each note (what another context left then reaches it by
    // a hair at most); otherwise render() plays the context once first.
    void renderByContext(const std::vector<Wanted>& wanted)
    {
        std::vector<std::string> order;
        std::map<std::string, std::vector<const Wanted*>> byContext;
        for (const Wanted& w : wanted) {
            auto& list = byContext[w.context->name];
            if (list.empty())
                order.push_back(w.context->name);
            list.push_back(&w);
        }
        for (const std::string& name : order) {
            // One entry a render, compared to the bit when any row compares
            // it. The context is read (loaded once) as its turn comes.
            std::vector<Wanted> list;
            std::map<std::string, size_t> at;
            Settings changed;
            for (const Wanted* w : byContext[name]) {
                const auto [known, fresh] = at.emplace(renderKey(*w->context, w->extra, w->set, changed), list.size());
                if (fresh)
                    list.push_back(*w);
                else {
                    list[known->second].exact = list[known->second].exact || w->exact;
                    list[known->second].tail = list[known->second].tail || w->tail;
                }
            }
            std::stable_partition(list.begin(), list.end(), [](const Wanted& w) { return !w.exact; });
            // Extra settings may route a free-running modulator.
            bool restarts = restartsWithNotes[name];
            for (const Wanted& w : list)
                restarts = restarts && w.extra.empty();
            // A render just before one compared to the bit keeps its tail:
            // the exact pair then follows full renders alike.
            for (size_t k = 0; k < list.size(); ++k) {
                const Wanted& w = list[k];
                const bool beforeExact = k + 1 < list.size() && list[k + 1].exact;
                render(*w.context, w.extra, w.set, !w.exact && restarts, w.exact, !w.exact && !w.tail && !beforeExact);
            }
        }
    }

    // Runs the rows: each is measured, printed, and checked against its
    // window. Rows that expect no change on one context are first played
    // all at once: when that render equals the context's, none of them
    // changes anything; otherwise each is played on its own.
    void runRows(const std::vector<Row>& rows)
    {
        std::vector<double> changes(rows.size(), double(NAN));
        std::map<std::string, std::vector<size_t>> groups;
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            if (row.expectsChange() || row.measure != Measure::kDifference ||
                heldValue(*row.context, row.extra, row.index) != row.a)
                continue;
            std::ostringstream key;
            key << std::setprecision(9) << row.context->name;
            for (const auto& [i, v] : row.extra)
                key << ' ' << i << '=' << v;
            groups[key.str()].push_back(r);
        }
        // The renders of the grouped rows and of every other row, made
        // before any is measured.
        std::vector<Wanted> wanted;
        std::vector<bool> grouped(rows.size(), false);
        for (const auto& [key, members] : groups) {
            if (members.size() < 2)
                continue;
            const Row& first = rows[members.front()];
            Settings all;
            for (size_t r : members) {
                all.push_back({rows[r].index, rows[r].b});
                grouped[r] = true;
            }
            wanted.push_back({first.context, first.extra, {}, true});
            wanted.push_back({first.context, first.extra, all, true});
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            if (grouped[r])
                continue;
            const bool exact = row.measure == Measure::kDifference && !row.expectsChange();
            const bool tail = row.measure == Measure::kDifference || row.measure == Measure::kTail;
            wanted.push_back({row.context, row.extra, {{row.index, row.a}}, exact, tail});
            wanted.push_back({row.context, row.extra, {{row.index, row.b}}, exact, tail});
            if (row.measure == Measure::kSwing)
                wanted.push_back({row.context, row.extra, row.reference, false, false});
        }
        renderByContext(wanted);
        for (const auto& [key, members] : groups) {
            if (members.size() < 2)
                continue;
            const Row& first = rows[members.front()];
            Settings all;
            for (size_t r : members)
                all.push_back({rows[r].index, rows[r].b});
            const double c = change(first, render(*first.context, first.extra, {}),
                                    render(*first.context, first.extra, all));
            if (c <= kSameBelow)
                for (size_t r : members)
                    changes[r] = c;
        }
        int failed = 0, open = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            if (std::isnan(changes[r])) {
                const Stereo& a = render(row, row.a);
                const Stereo& b = render(row, row.b);
                ASSERT_GT(rms(a.left, 0, a.left.size()) + rms(a.right, 0, a.right.size()) +
                              rms(b.left, 0, b.left.size()) + rms(b.right, 0, b.right.size()),
                          1e-5)
                    << row.name << " (" << row.index << "): the context plays nothing";
                changes[r] = change(row, a, b);
            }
            const double c = changes[r];
            const bool inside = c >= row.low && c <= row.high;
            std::printf("reach %s %-24s %5d %-10s %.3f -> %.3f  %9.2f  [%g, %g]  %s%s%s\n",
                        row.open ? (inside ? "!!" : "op") : (inside ? "  " : "!!"), row.name.c_str(), row.index,
                        row.context->name, double(row.a), double(row.b), c, row.low, row.high, row.reason,
                        row.open ? "; open: " : "", row.open ? row.open : "");
            if (row.open) {
                ++open;
                EXPECT_FALSE(inside) << row.name << " (" << row.index << ", " << row.context->name
                                     << ") now plays as it should: " << row.open;
                continue;
            }
            if (!inside)
                ++failed;
            EXPECT_GE(c, row.low) << row.name << " (" << row.index << ", " << row.context->name << "): " << row.reason;
            EXPECT_LE(c, row.high) << row.name << " (" << row.index << ", " << row.context->name << "): " << row.reason;
        }
        std::printf("reach: %zu rows, %d outside their windows, %d open, %zu renders after %d plays of their contexts, "
                    "%d loads again, %d without their tails\n",
                    rows.size(), failed, open, renders.size(), primers, reloads, heldRenders);
    }

    std::map<std::string, std::string> files;
    std::string lastContext;
    std::string pristine;  // the context the part holds as loaded, nothing set since
    int primers = 0;  // plays of a context before its renders
    int reloads = 0;  // loads of a context again within its renders
    int heldRenders = 0;  // renders that stopped at the release
    std::map<std::string, Stereo> renders;
    std::map<const Stereo*, std::vector<std::vector<double>>> featureCache;
    std::map<std::string, std::vector<float>> values;
    std::map<std::string, bool> restartsWithNotes;
};

} // namespace reach_table
