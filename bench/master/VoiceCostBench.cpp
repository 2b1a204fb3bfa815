// What one sounding voice costs a block, beside a SoundFont player on the same
// notes: the product's master plays the bundle's built-in patch (and the same
// patch with layer A's filter on) and FluidSynth plays a General MIDI
// SoundFont from Debian (reverb and chorus off, a preset that sounds one
// voice a note), both at 48 kHz in 128-frame blocks, with 64, 128 and 256
// held notes (64 on each MIDI channel, one part a channel).
//
// A voice's cost is the block's time with the notes held less the block's
// time with nothing playing, over the number of voices. The two engines take
// turns, a short round each, many times over, so that a load on the machine
// falls on both; each engine's figure is the median of its rounds, measured
// in the processor time of the rendering thread (both render on the caller's
// thread; FluidSynth's OpenMP workers may spin beside it, and the process's
// time would charge that to both).
//
// Targets: the built-in patch at most 1.0x FluidSynth's cost a voice, the
// filtered voice at most 1.5x ("ratio" beside "target_ratio").
//
// Without FluidSynth's headers or a SoundFont (searched in
// /usr/share/sounds/sf2, or BRASTEL_BENCH_SOUNDFONT) the comparison is
// skipped with a note; the product's own figures are printed still.
#include "InputMapper.h"
#include "MasterPart.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VoicePool.h"
#include "VexoEngine.h"
#include "VstEventRecords.h"

#include <benchmark/benchmark.h>

#ifdef BRASTEL_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace voice_cost {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;
constexpr int kVoicesAPart = 64;
constexpr int kFirstKey = 30;
constexpr int kRounds = 15;
constexpr int kBlocksARound = 40;

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The i-th held note: its MIDI channel and key.
int channelOf(int i) { return i / kVoicesAPart; }
int keyOf(int i) { return kFirstKey + i % kVoicesAPart; }

// ---- the product

// The places of layer A's filter module: on, filter 1 on, its type, cutoff,
// resonance, the offsets centred and its slope step.
constexpr int kLayerA = 7;
const std::pair<int, float> kFilterOn[] = {
    {kLayerA + 300, 1.0f}, {kLayerA + 312, 1.0f}, {kLayerA + 304, 0.0f}, {kLayerA + 311, 0.5f},
    {kLayerA + 314, 0.5f}, {kLayerA + 315, 0.5f}, {kLayerA + 316, 0.5f}, {kLayerA + 319, 0.5f},
    {kLayerA + 320, 0.5f}, {kLayerA + 321, 0.5f}};
constexpr int kFilterType = kLayerA + 313;
constexpr int kFilterCutoff = kLayerA + 303;
constexpr int kFilterSlope = kLayerA + 307;
constexpr int kPartChannel = 313;
constexpr int kSynthVoicePool = 1;

class ProductPlayer {
public:
    ProductPlayer(int voices, bool filtered) : voices_(voices)
    {
        master_.constructPartEngines(nullptr);
        master_.reset();
        master_.setNumOutputs(16);
        master_.setSampleRate(kRate);
        master_.resume();
        const std::string patch = std::string(BRASTEL_BUNDLE_FOLDER) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
        parts_ = (voices + kVoicesAPart - 1) / kVoicesAPart;
        for (int p = 0; p < parts_; ++p) {
            MasterPart* part = master_.part(p);
            if (!part || part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()) != 0) {
                error_ = "the built-in patch does not load into part " + std::to_string(p);
                return;
            }
            master_.setParameter(kPartChannel + p, 0, 0, indexToParameterValue(p));
            if (filtered) {
                for (const auto& [index, value] : kFilterOn)
                    part->setParameter(index, 0, 0, value);
                part->setParameter(kFilterType, 0, 0, indexToParameterValue(15));
                part->setParameter(kFilterSlope, 0, 0, indexToParameterValue(2));
                // 2 kHz, as the knob's cube law places it.
                part->setParameter(kFilterCutoff, 0, 0, float(std::cbrt((2000.0 - 50.0) / 18950.0)));
            }
        }
        master_.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);
        for (int b = 0; b < 40; ++b)
            block();
    }

    const std::string& error() const { return error_; }

    void holdNotes()
    {
        std::vector<VstMidiEvent> records(static_cast<size_t>(voices_));
        std::vector<unsigned char> storage(sizeof(VstEvents) + size_t(voices_) * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = voices_;
        for (int i = 0; i < voices_; ++i) {
            VstMidiEvent& e = records[size_t(i)];
            std::memset(&e, 0, sizeof e);
            e.type = kVstMidiEventType;
            e.byteSize = sizeof e;
            e.midiData[0] = char(0x90 | channelOf(i));
            e.midiData[1] = char(keyOf(i));
            e.midiData[2] = 100;
            list->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
        master_.processEvents(list);
        // Past the attack: every voice at its held level.
        for (int b = 0; b < 40; ++b)
            block();
    }

    // The voices taken from the parts' pools.
    int sounding() const
    {
        int n = 0;
        for (int p = 0; p < parts_; ++p) {
            auto* engine = dynamic_cast<VexoEngine*>(master_.part(p));
            if (!engine)
                continue;
            const VoicePool& pool = engine->voicePool(kSynthVoicePool);
            for (int place = 0; place < pool.count(); ++place)
                n += pool.placeFlag(place) != 0;
        }
        return n;
    }

    void block()
    {
        master_.processReplacing(nullptr, pointers_, kBlock);
        benchmark::DoNotOptimize(outputs_[0][0]);
    }

private:
    int voices_;
    int parts_ = 0;
    std::string error_;
    VexoDadudOzuduv master_;
    float outputs_[16][kBlock] = {};
    float* pointers_[16] = {outputs_[0], outputs_[1], outputs_[2],  outputs_[3],  outputs_[4],  outputs_[5],
                            outputs_[6], outputs_[7], outputs_[8],  outputs_[9],  outputs_[10], outputs_[11],
                            outputs_[12], outputs_[13], outputs_[14], outputs_[15]};
};

// ---- the SoundFont player

#ifdef BRASTEL_HAVE_FLUIDSYNTH
std::string soundFont()
{
    if (const char* given = std::getenv("BRASTEL_BENCH_SOUNDFONT"))
        return access(given, R_OK) == 0 ? given : "";
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                             "/usr/share/sounds/sf2/default-GM.sf2"})
        if (access(path, R_OK) == 0)
            return path;
    return "";
}

class FontPlayer {
public:
    FontPlayer(int voices, int program) : voices_(voices)
    {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.polyphony", 1024);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        synth_ = new_fluid_synth(settings_);
        if (fluid_synth_sfload(synth_, soundFont().c_str(), 1) == FLUID_FAILED) {
            error_ = "the SoundFont does not load";
            return;
        }
        for (int c = 0; c < 16; ++c)
            if (c != 9)
                fluid_synth_program_change(synth_, c, program);
        for (int b = 0; b < 40; ++b)
            block();
    }
    ~FontPlayer()
    {
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
    }
    const std::string& error() const { return error_; }
    void holdNotes()
    {
        for (int i = 0; i < voices_; ++i)
            fluid_synth_noteon(synth_, channelOf(i), keyOf(i), 100);
        for (int b = 0; b < 40; ++b)
            block();
    }
    int sounding() const { return fluid_synth_get_active_voice_count(synth_); }
    void block()
    {
        fluid_synth_write_float(synth_, kBlock, left_, 0, 1, right_, 0, 1);
        benchmark::DoNotOptimize(left_[0]);
    }

private:
    int voices_;
    std::string error_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    float left_[kBlock] = {}, right_[kBlock] = {};
};

// The first General MIDI program that sounds one voice a note over the held
// keys and holds it (an organ or a pad, in most fonts); -1 when none does.
int oneVoiceProgram()
{
    static int found = [] {
        for (int program : {16, 17, 19, 52, 48, 89, 80, 0}) {
            FontPlayer player(kVoicesAPart, program);
            if (!player.error().empty())
                return -1;
            player.holdNotes();
            for (int b = 0; b < 200; ++b)
                player.block();
            if (player.sounding() == kVoicesAPart)
                return program;
        }
        return -1;
    }();
    return found;
}
#endif

// Seconds of processor time a block, over one round of blocks.
template <typename Player>
double roundSeconds(Player& player)
{
    const double start = processorSeconds();
    for (int b = 0; b < kBlocksARound; ++b)
        player.block();
    return (processorSeconds() - start) / kBlocksARound;
}

void BM_VoiceCostBesideSoundFontPlayer(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const bool filtered = state.range(1) != 0;
    ProductPlayer idle(voices, filtered), held(voices, filtered);
    if (!held.error().empty()) {
        state.SkipWithError(held.error().c_str());
        return;
    }
    held.holdNotes();
    if (held.sounding() != voices) {
        state.SkipWithError(("the product sounds " + std::to_string(held.sounding()) + " voices").c_str());
        return;
    }
#ifdef BRASTEL_HAVE_FLUIDSYNTH
    const bool compare = !soundFont().empty() && oneVoiceProgram() >= 0;
    std::unique_ptr<FontPlayer> fontIdle, fontHeld;
    if (compare) {
        fontIdle = std::make_unique<FontPlayer>(voices, oneVoiceProgram());
        fontHeld = std::make_unique<FontPlayer>(voices, oneVoiceProgram());
        fontHeld->holdNotes();
        if (fontHeld->sounding() != voices) {
            state.SkipWithError(("FluidSynth sounds " + std::to_string(fontHeld->sounding()) + " voices").c_str());
            return;
        }
    }
#else
    const bool compare = false;
#endif
    std::vector<double> product, productIdle, font, fontIdleTimes;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            product.push_back(roundSeconds(held));
            productIdle.push_back(roundSeconds(idle));
#ifdef BRASTEL_HAVE_FLUIDSYNTH
            if (compare) {
                font.push_back(roundSeconds(*fontHeld));
                fontIdleTimes.push_back(roundSeconds(*fontIdle));
            }
#endif
        }
    }
    const double productVoice = (median(product) - median(productIdle)) / voices;
    state.counters["brastel_us_a_voice"] = 1e6 * productVoice;
    state.counters["voices"] = voices;
    if (compare) {
        const double fontVoice = (median(font) - median(fontIdleTimes)) / voices;
        state.counters["fluidsynth_us_a_voice"] = 1e6 * fontVoice;
        state.counters["ratio"] = productVoice / fontVoice;
        state.counters["target_ratio"] = filtered ? 1.5 : 1.0;
    } else {
        state.SetLabel("no FluidSynth or no SoundFont: the product alone");
    }
}
BENCHMARK(BM_VoiceCostBesideSoundFontPlayer)
    ->ArgNames({"voices", "filtered"})
    ->ArgsProduct({{64, 128, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace voice_cost
