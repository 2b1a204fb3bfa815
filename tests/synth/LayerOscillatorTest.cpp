/*
 * Exercises a layer oscillator in the ways it can sound: alone, with a unison stack, as an organ,
 * through a partial set and as a grain ensemble. A test usually builds the sub-oscillators, calls
 * configure, whose config and organ pointers select the mode, then attaches modulation sources or
 * settings and renders. Results are read from the samples, from the flags and frequencies that
 * rendering leaves behind, or from spectra returned as rows of peaks or amplitudes. Building has
 * to come before playing, since an unbuilt bank or ensemble adds no sound.
 */
#include "KnobCurves.h"
#include "LayerOscillator.h"
#include "ModOutput.h"
#include "OrganSettings.h"
#include "OscillatorAnalysis.h"
#include "PartialSet.h"
#include "TestSupport.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using oscillator_analysis::analyse;
using oscillator_analysis::writeFloats;

namespace {

// An oscillator with its sub-oscillators built, as its owner's main thread
// builds them before a note can play through them.
std::unique_ptr<LayerOscillator> builtOscillator() {
    auto osc = std::make_unique<LayerOscillator>();
    osc->buildSubs();
    return osc;
}

// Every note here has frequency 880, and the spectrum tests look for its own pitch at 440. The
// phase is a fraction of a 4096-step table, so 0.1 starts at 409.6. With config and organ both
// null, neither the partial set nor the organ is selected.
void configurePlain(LayerOscillator& osc, int kind, const float* config = nullptr, const float* organ = nullptr,
                    float phase = 0.0f) {
    osc.configure(kind, nullptr, 0, config, 1, 880.0f, 44100.0f, phase, 1.0f, 0.0f, 0.0f, 0.05f, organ, 1, nullptr);
}

// Renders in blocks of at most 128 frames and shortens the last one: 45124 frames make 352 full
// blocks and one of 68. Only the left channel is returned.
std::vector<float> renderLayer(LayerOscillator& osc, int frames) {
    std::vector<float> out(frames), right(frames);
    for (int done = 0; done < frames; done += 128)
        osc.render(out.data() + done, right.data() + done, std::min(128, frames - done), 0, nullptr, 0.0f, 0.0f,
                   1.0f);
    return out;
}

} // namespace

TEST(LayerOscillator, OrganSettingsReplaceTheOwnOutput) {
    auto osc = builtOscillator();
    // With all drawbars at zero the organ is silent, so a non-zero sample would be the
    // oscillator's own sound leaking through.
    std::vector<float> organ(OrganSettings::kParameterCount, 0.0f); // every drawbar down
    configurePlain(*osc, kSawsquareFat, nullptr, organ.data());
    EXPECT_EQ(osc->mode, LayerOscillator::kModeOrgan);
    for (float v : renderLayer(*osc, 512))
        ASSERT_EQ(v, 0.0f);
}

TEST(LayerOscillator, OrganSpectrumHoldsTheFootagesAtTheirDrawbarLevels) {
    auto osc = builtOscillator();
    std::vector<float> organ(OrganSettings::kParameterCount);
    OrganSettings::defaultValues(organ.data());
    const float drawbars[9] = {1.0f, 0.9f, 0.8f, 0.75f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
    for (int i = 0; i < 9; ++i)
        organ[i] = drawbars[i];
    configurePlain(*osc, kSineTable, nullptr, organ.data());
    std::vector<float> out = renderLayer(*osc, 1024 + 44100);
    // Skipping 1024 frames keeps the start of the note out of the measurement. What remains is
    // exactly one second, in which each whole-hertz footage completes whole cycles.
    std::vector<float> tail(out.begin() + 1024, out.end());
    // Drawbar order is not pitch order: the second drawbar sounds at 1.5 x 440 = 660 Hz, above the
    // third at 440.
    const float ratios[9] = {0.5f, 1.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
    std::string freqs;
    for (float r : ratios)
        freqs += " " + std::to_string(static_cast<int>(r * 440.0f));
    const auto rows = analyse("amplitudes '" + writeFloats("organ.f32", tail.data(), tail.size()) + "' 44100" + freqs);
    ASSERT_EQ(rows.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const double expected = 0.6061 * knobToGain(drawbars[i]) * 0.1875;
        // The margin is 2% of the expected level plus 1e-4, so a quiet drawbar is not held to a
        // vanishingly small difference.
        EXPECT_NEAR(rows[i][1], expected, 0.02 * expected + 1e-4) << "drawbar " << i + 1;
    }
}

TEST(LayerOscillator, WithoutAPartialSetTheUnisonStackPlays) {
    auto osc = builtOscillator();
    configurePlain(*osc, kSawsquareThin);
    EXPECT_EQ(osc->mode, LayerOscillator::kModeNone);
    // No unison sources: the stack leaves the own output as it is.
    std::vector<float> plain = renderLayer(*osc, 256);
    for (int i = 0; i < LayerOscillator::kSubs; ++i)
        EXPECT_EQ(osc->subStarted[i], 0);

    // A count of 1.0 must start eight voices, in subs 0 to 7, while sub 8 stays idle. The spread
    // puts the first voice above 880 and the second below it.
    ModSource count, spread, width;
    count.base = 1.0f;
    spread.base = 0.2f;
    width.base = 0.5f;
    configurePlain(*osc, kSawsquareThin);
    osc->modSources[LayerOscillator::kVoiceCount] = &count;
    osc->modSources[LayerOscillator::kSpread] = &spread;
    osc->modSources[LayerOscillator::kWidth] = &width;
    renderLayer(*osc, 256);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(osc->subStarted[i], 1) << i;
        // Voice i of the stack plays through sub i, so the sub must run at the frequency the
        // unison worked out for that voice.
        EXPECT_NEAR(osc->sub(i).getFrequency(), osc->unison.lastFrequencies[i], 1e-3) << i;
    }
    EXPECT_EQ(osc->subStarted[8], 0);
    EXPECT_GT(osc->unison.lastFrequencies[0], 880.0f);
    EXPECT_LT(osc->unison.lastFrequencies[1], 880.0f);
}

// Until its sub-oscillators are built, the bank is silent: a unison note
// plays no partial (none is started, positions stay at 0) and adds nothing
// to the oscillator's own sound; built, the same note adds its stack.
TEST(LayerOscillator, AnUnbuiltBankPlaysNoPartial) {
    ModSource count, spread, width;
    count.base = 1.0f;
    spread.base = 0.2f;
    width.base = 0.5f;
    // Plays the same note on a bank with or without subs, so the two renders differ only through
    // the build. Partial 3 is also restarted and tuned directly, which must have no effect on an
    // unbuilt bank.
    auto play = [&](LayerOscillator& osc) {
        configurePlain(osc, kSawsquareThin);
        osc.modSources[LayerOscillator::kVoiceCount] = &count;
        osc.modSources[LayerOscillator::kSpread] = &spread;
        osc.modSources[LayerOscillator::kWidth] = &width;
        osc.restartPartial(3, 0, 0, 0, 0.5f);
        osc.setPartialFrequency(3, 1000.0f);
        return renderLayer(osc, 4096);
    };
    auto osc = std::make_unique<LayerOscillator>();
    EXPECT_FALSE(osc->subsBuilt());
    const std::vector<float> unbuilt = play(*osc);
    // The restart asked for 0.5, so a position of 0 shows that the request was dropped.
    EXPECT_FLOAT_EQ(osc->partialPosition(3), 0.0f);
    for (int i = 0; i < LayerOscillator::kSubs; ++i)
        EXPECT_EQ(osc->subStarted[i], 0) << i;
    // Only the partials of the plain oscillator: the stack's detuned voices
    // are absent.
    auto plainOsc = std::make_unique<LayerOscillator>();
    configurePlain(*plainOsc, kSawsquareThin);
    const std::vector<float> plain = renderLayer(*plainOsc, 4096);
    // Cuts the first 1024 of the 4096 frames and returns one row per peak, frequency first.
    const auto peaks = [](const std::vector<float>& s, const char* name) {
        return analyse("spread '" + writeFloats(name, s.data() + 1024, 3072) + "' 44100 100 2000");
    };
    const auto plainRows = peaks(plain, "plain.f32");
    const auto rows = peaks(unbuilt, "unbuilt.f32");
    // Two empty results would match and prove nothing, so the plain oscillator must show peaks
    // first. The sizes have to agree before the loop because it indexes both lists with k.
    ASSERT_FALSE(plainRows.empty());
    ASSERT_EQ(rows.size(), plainRows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        EXPECT_NEAR(rows[k][0], plainRows[k][0], 1.0) << "a partial at " << rows[k][0];

    auto built = builtOscillator();
    EXPECT_TRUE(built->subsBuilt());
    // More peaks than the plain note has show that the stack is audible once built.
    EXPECT_GT(peaks(play(*built), "built.f32").size(), plainRows.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(built->subStarted[i], 1) << i;
}

TEST(LayerOscillator, UnisonSpectrumSpreadsAroundThePitch) {
    auto osc = builtOscillator();
    ModSource count, spread, width, range;
    count.base = 1.0f;
    spread.base = 1.0f;
    width.base = 0.0f;
    range.base = 1.0f; // wide: an octave either way
    configurePlain(*osc, kSineTable);
    osc->modSources[LayerOscillator::kVoiceCount] = &count;
    osc->modSources[LayerOscillator::kSpread] = &spread;
    osc->modSources[LayerOscillator::kSpreadRange] = &range;
    osc->modSources[LayerOscillator::kWidth] = &width;
    std::vector<float> out = renderLayer(*osc, 1024 + 44100);
    std::vector<float> tail(out.begin() + 1024, out.end());
    const auto rows = analyse("spread '" + writeFloats("unison.f32", tail.data(), tail.size()) + "' 44100 100 1000");
    ASSERT_FALSE(rows.empty());
    // The own pitch and the eight voices: 440 and f_j / 2 for every stack voice.
    std::vector<double> expected = {440.0};
    // Set frequencies are halved to compare them with the sound, since 880 is heard at 440. The
    // first stack voice lands at expected[1] because the own pitch takes index 0.
    for (float f : osc->unison.lastFrequencies)
        expected.push_back(f / 2.0);
    for (double e : expected) {
        // Looks for a peak within 2 Hz of each expected pitch. Missing peaks fail the test, extra
        // ones do not.
        bool found = false;
        for (const auto& r : rows)
            found = found || std::fabs(r[0] - e) < 2.0;
        EXPECT_TRUE(found) << "no peak near " << e;
    }
    EXPECT_NEAR(expected[1], 880.0, 2.0); // an octave up
    EXPECT_NEAR(expected[2], 220.5, 2.0); // an octave down
}

TEST(LayerOscillator, APartialStartsWithTheRestartedPhaseAdded) {
    auto osc = builtOscillator();
    configurePlain(*osc, kSawsquareFat, nullptr, nullptr, 0.1f);
    osc->restartPartial(5, 0, 0, 0, 0.25f);
    // Before the partial has started, its position is the restart value alone, without the 0.1
    // given to configure.
    EXPECT_FLOAT_EQ(osc->partialPosition(5), 0.25f);
    osc->setPartialFrequency(5, 1000.0f);
    AudioBlock block;
    block.initStereo();
    // Starting the sub adds both phases in table steps: 0.1 x 4096 = 409.6 plus 0.25 x 4096 = 1024
    // gives 1433.6.
    EXPECT_EQ(osc->renderPartial(5, &block, 0, 0, nullptr, 0, 0), 1);
    EXPECT_NEAR(osc->sub(5).phase, 409.6f + 1024.0f, 1e-2);
    EXPECT_FLOAT_EQ(osc->sub(5).getFrequency(), 1000.0f); // tuned before its start, kept after
    EXPECT_EQ(osc->sub(5).kind, kSawsquareFat);
    // Wrapped once past the end of the table.
    osc->restartPartial(6, 0, 0, 0, 0.95f);
    osc->renderPartial(6, &block, 0, 0, nullptr, 0, 0);
    // 0.95 x 4096 = 3891.2, and 409.6 more makes 4300.8, past the 4096 steps; one wrap brings it
    // to 204.8.
    EXPECT_NEAR(osc->sub(6).phase, 409.6f + 0.95f * 4096.0f - 4096.0f, 1e-2);
    // Tuning partial 5 to 1000 must not move the layer's own frequency.
    EXPECT_FLOAT_EQ(osc->baseFrequency(), 880.0f);
    EXPECT_FLOAT_EQ(osc->sampleRate(), 44100.0f);
}

TEST(LayerOscillator, PartialSetVoicesTakeTheirKindOverrideAndTheMixSplitsThreeQuarters) {
    std::vector<float> config(kPartialSetConfigSize, 0.0f);
    // The configuration keeps its fields in groups of four, one entry per voice, so 4 + i and 36 +
    // i both belong to voice i. The entries of voices 2 and 3 stay zero, which is why sub 2 must
    // not start.
    for (int i = 0; i < 2; ++i) {
        config[i] = 1.0f;
        config[4 + i] = 0.75f;
        config[8 + i] = 0.5f;
        config[12 + i] = 1.0f;
        config[20 + i] = 1.0f;
        config[24 + i] = config[28 + i] = config[32 + i] = 0.5f;
    }
    config[36] = 0.0f; // voice 0: the layer's kind
    config[37] = 3.0f; // voice 1: "Triangle"
    auto osc = builtOscillator();
    configurePlain(*osc, kSawsquareThin, config.data());
    EXPECT_EQ(osc->mode, LayerOscillator::kModePartialSet);
    osc->settings = config.data(); // the voice sets the configuration after configure
    osc->mixValue = 0.5f;
    renderLayer(*osc, 128);
    // A mix of 0.5 gives the oscillator and the partial set three quarters each, not a half.
    EXPECT_FLOAT_EQ(osc->lastMainLevel, 0.75f);
    EXPECT_FLOAT_EQ(osc->partialSet.lastLevel, 0.75f);
    EXPECT_EQ(osc->sub(0).kind, kSawsquareThin);
    EXPECT_EQ(osc->sub(1).kind, kTriangleTables);
    // The override has to change the table along with the kind, and the table must be the one that
    // belongs to 880.
    EXPECT_EQ(osc->sub(1).table, wavetableAt(kTriangleTables, wavetableIndexFor(880)));
    EXPECT_EQ(osc->subStarted[2], 0);
}

TEST(LayerOscillator, EnsembleSetUpAndPlay) {
    auto osc = builtOscillator();
    configurePlain(*osc, kSineTable);
    // Without inputs there is no ensemble and the last argument comes back unchanged. 7.5 cannot
    // be mistaken for the answers 0 and 1 that the later calls give.
    EXPECT_EQ(osc->setUpEnsemble(nullptr, 0, -1, 0, 0, nullptr, 7.5f), 7.5f);
    EXPECT_EQ(osc->ensembleOn, 0);
    ModSource e[11];
    for (auto& f : e)
        f.base = 0.0f;
    e[0].base = 0.6f;
    e[1].base = 1.0f;
    ModSource* inputs[11];
    for (int i = 0; i < 11; ++i)
        inputs[i] = &e[i];
    ModSource spread;
    spread.base = 0.5f;
    // Until its owner's main thread builds the ensemble, setting it up
    // answers 0 and the oscillator plays its plain sound.
    EXPECT_EQ(osc->setUpEnsemble(inputs, 0, -1, 0, 0, &spread, 7.5f), 0.0f);
    EXPECT_FALSE(osc->ensembleBuilt());
    EXPECT_EQ(osc->ensembleOn, 0);
    auto plainOsc = builtOscillator();
    configurePlain(*plainOsc, kSineTable);
    // Exact equality can be asked for because both oscillators are configured alike and have
    // rendered nothing yet; the refused set-up must leave no trace in the samples.
    EXPECT_EQ(renderLayer(*osc, 256), renderLayer(*plainOsc, 256));
    osc->buildEnsemble();
    EXPECT_TRUE(osc->ensembleBuilt());
    // The same call now succeeds and answers 1. It switches the mode itself, with no second
    // configure.
    EXPECT_EQ(osc->setUpEnsemble(inputs, 0, -1, 0, 0, &spread, 7.5f), 1.0f);
    EXPECT_EQ(osc->mode, LayerOscillator::kModeEnsemble);
    std::vector<float> out = renderLayer(*osc, 2048);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    int started = 0;
    // The flags are 0 or 1, so their sum counts the subs; more than one must have started within
    // 2048 frames.
    for (int s : osc->subStarted)
        started += s;
    EXPECT_GT(started, 1);
}

TEST(LayerOscillator, RenderingDoesNotAllocate) {
    auto osc = builtOscillator();
    // Subs, ensemble and buffers are all prepared before any counting starts.
    osc->buildEnsemble();
    std::vector<float> organ(OrganSettings::kParameterCount, 1.0f);
    ModSource count, spread, width;
    count.base = 1.0f;
    spread.base = 0.4f;
    width.base = 0.8f;
    ModSource e[11];
    ModSource* inputs[11];
    for (int i = 0; i < 11; ++i) {
        e[i].base = 0.5f;
        inputs[i] = &e[i];
    }
    // Four voices of a partial set, the last two with other kinds.
    std::vector<float> config(kPartialSetConfigSize, 0.5f);
    for (int i = 0; i < 4; ++i) {
        config[i] = 1.0f;
        config[12 + i] = 1.0f + 0.5f * static_cast<float>(i);
        config[20 + i] = 1.0f;
        config[36 + i] = static_cast<float>(i % 3);
    }
    std::vector<float> left(128), right(128), fm(128, 700.0f);
    // Unison, organ, grain ensemble and partial set.
    for (int variant = 0; variant < 4; ++variant) {
        configurePlain(*osc, kSawsquareFat, variant == 3 ? config.data() : nullptr,
                       variant == 1 ? organ.data() : nullptr);
        osc->modSources[LayerOscillator::kVoiceCount] = &count;
        osc->modSources[LayerOscillator::kSpread] = &spread;
        osc->modSources[LayerOscillator::kWidth] = &width;
        if (variant == 2)
            osc->setUpEnsemble(inputs, 0, 3, 1, 0, &spread, 0.0f);
        if (variant == 3) {
            osc->settings = config.data();
            osc->mixValue = 0.6f;
        }
        // Counting begins after configure and the ensemble set-up, so only render is held to zero
        // allocations.
        brastel::test::AllocationCounter counter;
        // The flag argument b & 1 alternates over the eight blocks, so both of its values are
        // covered.
        for (int b = 0; b < 8; ++b)
            osc->render(left.data(), right.data(), 128, b & 1, fm.data(), 0.3f, 0.2f, 0.9f);
        EXPECT_EQ(counter.heapAllocations(), 0u) << variant;
        if (variant == 3) {
            // A partial set that stayed silent could pass the allocation check too, so the last of
            // its four voices must have started.
            EXPECT_EQ(osc->subStarted[3], 1); // the partial set played
        }
    }
}
