/*
 * Supplies the default behaviour of an effect: parameters kept in an array, plain setters, empty
 * names and hooks, and static helpers that turn knob positions into rates, texts and mix gains.
 * Audio can enter through processBlock or processChannels, whose defaults forward to each other,
 * so a derived class that overrides neither would recurse without end. Parameter values go into
 * the array or, once a host is bound, out to it through setBlockParameter. The synced rate and its
 * text share noteValueIndex, so they agree on the note value.
 */
#include "EffectUnit.h"

#include "AudioBlock.h"
#include "ParameterHost.h"
#include "ValueText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

std::atomic<int> effectOfflineFlag{0};

namespace {

// beats counts quarter notes: "1/4" is 1.0, a dot makes it 1.5 and a triplet two thirds. Knobs
// select entries by position, so reordering the table changes what a stored knob means.
struct NoteValue {
    const char* name;
    float beats;
};

// Entry n - 1 is note value n of the synced rates. "1/96" lasts 0.005102041
// beats: stored presets and units depend on that rate, so it stays.
const NoteValue kNoteValues[27] = {
    {"32X", 128.0f},        {"16X", 64.0f},          {"8X", 32.0f},
    {"7X", 28.0f},          {"6X", 24.0f},           {"5X", 20.0f},
    {"4X", 16.0f},          {"3X", 12.0f},           {"2X", 8.0f},
    {"1/1", 4.0f},          {"1/2", 2.0f},           {"1/4", 1.0f},
    {"1/8", 0.5f},          {"1/16", 0.25f},         {"1/32", 0.125f},
    {"1/64", 0.0625f},      {"1/96", 0.005102041f},  {"1/1 dot", 6.0f},
    {"1/2 dot", 3.0f},      {"1/4 dot", 1.5f},       {"1/8 dot", 0.75f},
    {"1/16 dot", 0.375f},   {"1/1 triplet", 8.0f / 3.0f}, {"1/2 triplet", 4.0f / 3.0f},
    {"1/4 triplet", 2.0f / 3.0f}, {"1/8 triplet", 1.0f / 3.0f}, {"1/16 triplet", 1.0f / 6.0f},
};

} // namespace

// Stores just the counts; the member initialisers supply the same defaults that reinitialise sets,
// so no virtual setter runs before the derived part exists.
EffectUnit::EffectUnit(int programs, int parameters) : numPrograms(programs), numParams(parameters) {}

EffectUnit::EffectUnit(int parameters) : EffectUnit(1, parameters) {}

EffectUnit::~EffectUnit() = default;

void EffectUnit::reinitialise(int programs, int parameters)
{
    // The setters below are virtual, so a derived unit sees the new block size, rate and tempo.
    // The parameters are cleared directly, all 15 whatever the count, and the host binding stays.
    numPrograms = programs;
    numParams = parameters;
    curProgram = 0;
    tailKind = 0;
    setBlockSize(4096);
    for (float& p : params)
        p = 0.0f;
    setSampleRate(44100.0f);
    setTempo(120.0f);
    processingMode = 0;
}

void EffectUnit::processBlock(AudioBlock& block)
{
    float* channels[2] = {block.channel(0), block.channel(1)};
    processChannels(channels, channels, static_cast<int>(block.frameCount));
}

void EffectUnit::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    // A block holds kAudioBlockFrames frames: longer arrays go through in pieces.
    for (int done = 0; done < frames; done += int(kAudioBlockFrames)) {
        // 300 frames go through as 128, 128 and 44; a count of zero or less never enters the loop.
        const unsigned n = std::min(kAudioBlockFrames, static_cast<unsigned>(frames - done));
        const float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        AudioBlock block;
        block.setFromChannels(in, 2, n);
        processBlock(block);
        unsigned channels = 0, written = 0;
        block.copyToChannels(out, channels, written);
    }
}

void EffectUnit::setSampleRate(float rate) { sampleRate = rate; }
float EffectUnit::getSampleRate() { return sampleRate; }

void EffectUnit::getParameterDisplay(int index, char* text, float value)
{
    // An exact comparison works because FLT_MIN is passed as a marker and not computed. An index
    // out of range then shows the base's 0, as "0.000".
    if (value == FLT_MIN)
        value = getParameter(index);
    formatFixedDecimals(text, 3, value);
}

void EffectUnit::getParameterLabel(int, char* text) { text[0] = 0; }

void EffectUnit::setParameter(int index, float value)
{
    // Out-of-range indices are dropped silently; the value itself is not clamped.
    if (indexInRange(index))
        params[index] = value;
}

void EffectUnit::setParameterFromHex(int index, const char* text)
{
    if (!indexInRange(index) || !text)
        return;
    unsigned bits = 0;
    // Text without hexadecimal digits leaves the parameter as it was.
    if (std::sscanf(text, "%x", &bits) != 1)
        return;
    float value;
    // Copies the bit pattern, not the number: "3f800000" gives 1.0. The result goes straight into
    // the array, without a call to setParameter.
    std::memcpy(&value, &bits, sizeof value);
    params[index] = value;
}

float EffectUnit::getParameter(int index) { return indexInRange(index) ? params[index] : 0.0f; }

int EffectUnit::transferExtraState(XmlElement&, int, bool) { return 0; }

int EffectUnit::getEffectName(char* text)
{
    text[0] = 0;
    return 1;
}

void EffectUnit::getParameterName(int, char* text) { text[0] = 0; }
void EffectUnit::setTempo(float bpm) { tempo = bpm; }
void EffectUnit::reset() {}
void EffectUnit::setCapabilityA() {}
void EffectUnit::setCapabilityB() {}
int EffectUnit::getBlockSize() { return blockSize; }
void EffectUnit::setBlockSize(int size) { blockSize = size; }
// Goes through the virtual setParameter, so a unit that overrides that one gets automated changes
// too.
void EffectUnit::setParameterAutomated(int index, float value) { setParameter(index, value); }
int EffectUnit::getTailKind() { return tailKind; }
void EffectUnit::setProcessingMode(int mode) { processingMode = mode; }
void EffectUnit::spareHookA() {}
void EffectUnit::spareHookB() {}
float EffectUnit::getMeterValue() { return 0.0f; }
void EffectUnit::setTailKind(int kind) { tailKind = kind; }

void EffectUnit::bindParameterHost(ParameterHost* host, int firstParameter)
{
    // The host is borrowed, never deleted here, so it must outlive the binding. Binding null makes
    // setBlockParameter answer false again.
    host_ = host;
    firstEngineParameter_ = firstParameter;
}

bool EffectUnit::setBlockParameter(int localIndex, float value)
{
    if (!host_)
        return false;
    host_->setBlockParameter(localIndex, firstEngineParameter_, value);
    return true;
}

void EffectUnit::formatInteger(long value, char* text)
{
    if (value < 100000000L)
        std::snprintf(text, kEffectTextSize, "%7ld", value);
    else
        std::snprintf(text, kEffectTextSize, " Huge!  ");
}

void EffectUnit::formatFloat(char* text, float value)
{
    std::snprintf(text, kEffectTextSize, "%.3f", static_cast<double>(value));
}

void EffectUnit::formatDecibels(char* text, float gain)
{
    // A gain of 0.5 gives "-6.021". Zero, negative and NaN gains fail the test and never reach the
    // logarithm.
    if (gain > 0.0f)
        std::snprintf(text, kEffectTextSize, "%.3f", static_cast<double>(20.0f * std::log10(gain)));
    else
        std::snprintf(text, kEffectTextSize, "   -inf   ");
}

int EffectUnit::noteValueIndex(float knob)
{
    // knob x 27 in single precision, plus 0.001 in double, back to single, truncated.
    const float scaled = knob * 27.0f;
    // A knob stored as n / 27 can multiply back to just under n; the nudge keeps truncation from
    // choosing the entry before. Knob 0.5 gives 13.501, hence entry 13, "1/8".
    const float nudged = static_cast<float>(static_cast<double>(scaled) + 0.001);
    // Written as a negation so that NaN also lands on entry 1.
    if (!(nudged >= 1.0f))
        return 1;
    if (nudged >= 27.0f)
        return 27;
    return static_cast<int>(nudged);
}

float EffectUnit::syncedRate(int sync, float knob, float bpm)
{
    if (sync == 0)
        return knob * 15.0f;
    // Beats per second divided by beats per cycle: at 120 bpm, knob 0.5 selects 0.5 beats, so 2 /
    // 0.5 = 4 Hz.
    return bpm / 60.0f / kNoteValues[noteValueIndex(knob) - 1].beats;
}

void EffectUnit::formatRate(int sync, char* text, float knob)
{
    if (sync == 0)
        std::snprintf(text, kEffectTextSize, "%.3f Hz", static_cast<double>(knob * 15.0f));
    else
        std::snprintf(text, kEffectTextSize, "%s", kNoteValues[noteValueIndex(knob) - 1].name);
}

void EffectUnit::mixGains(float mix, float& wet, float& dry)
{
    if (mix < 0.0f)
        mix = 0.0f;
    if (mix > 1.0f)
        mix = 1.0f;
    // Both gains stay high in the middle: mix 0.5 gives 0.75 each, while 0 gives wet 0, dry 1 and
    // 1 gives the reverse.
    const float rest = 1.0f - mix;
    wet = 1.0f - rest * rest;
    dry = 1.0f - mix * mix;
}
