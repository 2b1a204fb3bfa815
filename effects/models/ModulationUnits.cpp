/*
 * Describes five modulation units as constant tables and hands them to shared base classes, which
 * do most of the work. A parameter table ties each knob to a processor parameter or to a marker
 * such as kValueOnly; the declaration adds the processor types, one per model, and the fixed
 * settings. Code is needed only where a unit goes beyond its table: the chorus shares one
 * equaliser among its processors, the flanger adds a second mix, and the vibrato changes a label.
 */
#include "ModulationUnits.h"

#include "BlockChunks.h"
#include "DspProcessor.h"
#include "DspProcessorHost.h"
#include "EqUnits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// ---- Analog Chorus: models 14, 15, 16
const signed char kChorusMixCodes[] = {2, 4, 2};
// "Mix" has a code per model: it drives parameter 4 of the middle model and parameter 2 of the
// other two. The sync switch differs in the same way, 6 against 4, as the fixed settings show.
const ModelParameterDeclaration kChorusParameters[] = {
    {"Mix", 2, kChorusMixCodes}, {"Rate", 0}, {"Depth", 1}, {"Warmth", kValueOnly},
    {"Select model", kModelSelector}, {"", kDrivesNothing}, {"Mono", kValueOnly},
};
const int kChorusModels[] = {14, 15, 16};
// Every model's parameter 2 at 0.5; the processors' own sync switches off.
const FixedProcessorSetting kChorusSettings[] = {{2, 0.5f}, {4, 0.0f, 0}, {6, 0.0f, 1}, {4, 0.0f, 2}};
// The 6 is the index of "Mono" in the parameter table, as in the other declarations here. The
// counts 7, 3 and 4 are written by hand and must follow their arrays when an entry is added or
// removed.
const ModelUnitDeclaration kChorus = {38, 7, kChorusParameters, 3, kChorusModels, 6, kChorusSettings, 4};
const signed char kChorusSyncRates[] = {3, 5, 3};
// The first two numbers are the indexes of "Rate" and "Sync"; -1 stands for the chorus having no
// "Sync" knob.
const TempoDeclaration kChorusTempo = {1, -1, 3, kChorusSyncRates};
// The warming equaliser's parameters 0..7.
const float kWarmthSettings[8] = {0.24f, 0.06f, 0.0f, 0.0f, 0.5f, 0.12f, 1.0f, 0.53f};

// ---- Analog Flanger: model 20
const ModelParameterDeclaration kFlangerParameters[] = {
    {"Mix", 5}, {"Rate", 0}, {"Depth", 1}, {"Sync", 10}, {"Color", 3}, {"Enhance", 4}, {"Mono", kValueOnly},
};
const int kFlangerModels[] = {20};
const FixedProcessorSetting kFlangerSettings[] = {{5, 0.5f}};
const ModelUnitDeclaration kFlanger = {42, 7, kFlangerParameters, 1, kFlangerModels, 6, kFlangerSettings, 1};
const signed char kFlangerSyncRates[] = {9};
const TempoDeclaration kFlangerTempo = {1, 3, 3, kFlangerSyncRates};

// ---- Analog Vibrato: models 25, 26
const ModelParameterDeclaration kVibratoParameters[] = {
    {"Rate", 0}, {"Depth", 1}, {"Sync", 4}, {"Model", kModelSelector}, {"Mono", kValueOnly}, {"Level", 2},
};
const int kVibratoModels[] = {25, 26};
const ModelUnitDeclaration kVibrato = {43, 6, kVibratoParameters, 2, kVibratoModels, 4, nullptr, 0};
const signed char kVibratoSyncRates[] = {3, 3};
// "Rate" comes first in this unit, so its index is 0 and not 1 as in the other synced units.
const TempoDeclaration kVibratoTempo = {0, 2, 2, kVibratoSyncRates};

// ---- Analog Phaser: models 22, 23, 24
const ModelParameterDeclaration kPhaserParameters[] = {
    {"Mix", 2}, {"Rate", 0}, {"Depth", 1}, {"Sync", 4}, {"Model", kModelSelector}, {"", kDrivesNothing},
    {"Mono", kValueOnly},
};
const int kPhaserModels[] = {22, 23, 24};
const FixedProcessorSetting kPhaserSettings[] = {{2, 0.5f}};
const ModelUnitDeclaration kPhaser = {44, 7, kPhaserParameters, 3, kPhaserModels, 6, kPhaserSettings, 1};
const signed char kPhaserSyncRates[] = {3, 3, 3};
const TempoDeclaration kPhaserTempo = {1, 3, 3, kPhaserSyncRates};

// ---- Solina Ensemble: model 13
const ModelParameterDeclaration kEnsembleParameters[] = {
    {"Mix", 2}, {"Rate ", 0}, {"Depth", 1}, {"Mono", kValueOnly},
};
const int kEnsembleModels[] = {13};
const FixedProcessorSetting kEnsembleSettings[] = {{0, 0.5f}};
const ModelUnitDeclaration kEnsemble = {37, 4, kEnsembleParameters, 1, kEnsembleModels, 3, kEnsembleSettings, 1};

} // namespace

// ---------------------------------------------------------------- chorus

AnalogChorus::AnalogChorus() : DeclaredTempoSyncUnit(kChorus, kChorusTempo), equaliser_(new VintageEq2Band)
{
    for (int i = 0; i < 8; ++i)
        equaliser_->setParameter(i, kWarmthSettings[i]);
    equaliser_->setSampleRate(sampleRate);
    equaliser_->reset();
    // Attached last, so the processors are given an equaliser that already has its settings and
    // rate.
    attach(true);
}

// Members are destroyed before the base part that holds the hosts, so the hosts would otherwise
// outlive the equaliser they point to.
AnalogChorus::~AnalogChorus()
{
    // No processor may keep a pointer to the equaliser once it is gone.
    attach(false);
}

EffectUnit& AnalogChorus::warmthEqualiser() { return *equaliser_; }

// All hosts get the same raw pointer, while ownership stays with equaliser_. The flag only reports
// the state to warmthAttached and orders no other data, so relaxed access is enough.
void AnalogChorus::attach(bool on)
{
    for (int k = 0; k < usedHostCount(); ++k)
        hosts[k]->processor->insertUnit = on ? equaliser_.get() : nullptr;
    attached_.store(on, std::memory_order_relaxed);
}

void AnalogChorus::setParameter(int index, float value)
{
    DeclaredTempoSyncUnit::setParameter(index, value);
    if (index == kWarmth)
        attach(value > 0.5f);
}

void AnalogChorus::setSampleRate(float rate)
{
    DeclaredTempoSyncUnit::setSampleRate(rate);
    equaliser_->setSampleRate(rate);
    equaliser_->reset();
    // None of these three is "Warmth", so sending them again leaves the equaliser attached or
    // detached as it was.
    for (int i : {kMix, kRate, kDepth})
        setParameter(i, getParameter(i));
}

void AnalogChorus::reset()
{
    DeclaredTempoSyncUnit::reset();
    for (int k = 0; k < usedHostCount(); ++k)
        if (hosts[k]->processor->insertUnit == equaliser_.get()) {
            // The hosts share one equaliser, so the first match is enough and a second reset would
            // be wasted. While it is detached no host matches and it is left alone.
            equaliser_->reset();
            break;
        }
}

// ---------------------------------------------------------------- flanger

AnalogFlanger::AnalogFlanger() : DeclaredTempoSyncUnit(kFlanger, kFlangerTempo) { dry.initStereo(); }

void AnalogFlanger::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    // The input is copied before the base runs because outputs may be the same buffers as inputs.
    forEachBlockPiece(inputs, outputs, frames, [this](float* const* in, float* const* out, int n) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(dry.samples[c], in[c], size_t(n) * sizeof(float));
        dry.frameCount = uint32_t(n);
        // The qualified call matters: an unqualified one would dispatch back to this override and
        // recurse.
        DeclaredTempoSyncUnit::processChannels(in, out, n);
        float wet, dryGain;
        // The gains are read once per piece, so a change of "Mix" takes effect at a piece
        // boundary.
        mixGains(params[0], wet, dryGain);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[c][i] = out[c][i] * wet + dry.samples[c][i] * dryGain;
    });
}

// ---------------------------------------------------------------- vibrato, phaser, ensemble

AnalogVibrato::AnalogVibrato() : DeclaredTempoSyncUnit(kVibrato, kVibratoTempo) {}

void AnalogVibrato::getParameterLabel(int index, char* text)
{
    if (index == kLevel) {
        // The doubled sign is the format's escape; a single percent sign is written.
        std::snprintf(text, kEffectTextSize, "%%");
        return;
    }
    DeclaredTempoSyncUnit::getParameterLabel(index, text);
}

AnalogPhaser::AnalogPhaser() : DeclaredTempoSyncUnit(kPhaser, kPhaserTempo) {}

SolinaEnsemble::SolinaEnsemble() : DeclaredModelUnit(kEnsemble) {}
