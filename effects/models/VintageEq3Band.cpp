/*
 * Filters stereo audio through three equaliser bands whose frequencies come from fixed tables.
 * Setting a parameter stores either a table index or a converted gain in an atomic; redesign turns
 * those into band settings for the bank, and processSamples runs each sample through the bank with
 * the output gain. Reading a frequency parameter goes back from the stored index to a parameter
 * value.
 */
#include "VintageEq3Band.h"

#include "BlockChunks.h"
#include "ValueConversions.h"

namespace {

const char* const kNames[] = {"LF Freq", "LF Gain", "MF Freq", "MF Gain", "HF Freq", "HF Gain", "Output"};
const char* const kLabels[] = {"HZ", "dB", "HZ", "dB", "HZ", "dB", "dB"};

const float kLow[] = {20, 30, 50, 60, 75, 100, 200};
const float kMid[] = {300, 500, 800, 1200, 1600};
const float kHigh[] = {2000, 3000, 4000, 5000, 8000, 10000, 12000, 14000, 16000, 18000};

// Keeps a frequency list together with its length, the bound that choices are checked against.
struct Table {
    const float* entries;
    int count;
};

const Table kTables[3] = {{kLow, 7}, {kMid, 5}, {kHigh, 10}};

// Frequency parameters 0, 2, 4 -> table 0, 1, 2.
int tableOf(int index) { return index == 0 || index == 2 || index == 4 ? index / 2 : -1; }

// Every program: flat gains and output, and the frequency choices that 0.5
// falls into (60 Hz, 800 Hz, 10000 Hz) stored as the values that select them.
float programValue(int index)
{
    const int t = tableOf(index);
    // For the low table int(0.5 * 7) is 3, the fourth entry. Storing the value made from the
    // index, not 0.5 itself, matches what readParameter returns for that choice.
    return t < 0 ? 0.5f : indexToParameterValue(int(0.5f * float(kTables[t].count)));
}

} // namespace

VintageEq3Band::VintageEq3Band()
    : EqUnit(8, 7, kNames, kLabels, "Vintage 3-Band EQ"), bank_(ParametricEqBank::Vintage, 44100)
{
    float program[7];
    for (int i = 0; i < 7; ++i)
        program[i] = programValue(i);
    finishConstruction(program, "EQ Reset");
}

void VintageEq3Band::initPrograms()
{
    float program[7];
    for (int i = 0; i < 7; ++i)
        program[i] = programValue(i);
    setFactoryProgram(1, "3 Band EQ", program);
}

float VintageEq3Band::tableFrequency(int index, int choice)
{
    const int t = tableOf(index);
    if (t < 0 || choice < 0 || choice >= kTables[t].count)
        return -1.0f;
    return kTables[t].entries[choice];
}

float VintageEq3Band::frequency(int index) const
{
    const int t = tableOf(index);
    if (t < 0)
        return 0.0f;
    // Before any choice the index is -1, which tableFrequency rejects with -1; callers get 0
    // instead of a negative frequency.
    const float f = tableFrequency(index, choices_[t].load(std::memory_order_relaxed));
    return f < 0.0f ? 0.0f : f;
}

void VintageEq3Band::applyParameter(int index, float value)
{
    const int t = tableOf(index);
    if (t >= 0) {
        const int choice = parameterValueToIndex(value);
        if (choice >= 0 && choice < kTables[t].count)
            choices_[t].store(choice, std::memory_order_relaxed);
    } else if (index == kLowGain) {
        // The exact comparisons work because frequency() returns the table entry unchanged. At 20
        // Hz a value of 1 gives 70 - 20 = 50 dB; at 60 Hz it gives 20 dB, and 0.5 is flat. A later
        // frequency change leaves the stored dB figure as it was.
        const float f = frequency(kLowFrequency);
        const float range = f == 20.0f ? 70.0f : f == 30.0f ? 60.0f : 40.0f;
        lowGainDb_.store(range * value - 20.0f, std::memory_order_relaxed);
    } else if (index == kMidGain) {
        midGainDb_.store(40.0f * value - 20.0f, std::memory_order_relaxed);
    } else if (index == kHighGain) {
        highGainDb_.store(40.0f * value - 20.0f, std::memory_order_relaxed);
    } else if (index == kOutput) {
        outputGain_.store(outputLevelCurve(value), std::memory_order_relaxed);
    }
    // Runs last, when the new choice or gain is already in its atomic.
    EqUnit::applyParameter(index, value);
}

float VintageEq3Band::readParameter(int index)
{
    const int t = tableOf(index);
    if (t < 0)
        return field(index);
    const int choice = choices_[t].load(std::memory_order_relaxed);
    return choice >= 0 ? indexToParameterValue(choice) : 0.0f;
}

void VintageEq3Band::redesign()
{
    // The rate is set before the bands, and publish is called once, after all three have their new
    // settings.
    bank_.setSampleRate(designRate());
    bank_.setBand(6, 0, midGainDb_.load(), frequency(kMidFrequency), 1.0f);
    bank_.setBand(7, 0, lowGainDb_.load(), frequency(kLowFrequency), 1.0f);
    bank_.setBand(8, 0, highGainDb_.load(), frequency(kHighFrequency), 1.0f);
    bank_.publish();
}

void VintageEq3Band::displayText(int index, char* text)
{
    if (tableOf(index) >= 0)
        formatUnitText(text, "%.1f", frequency(index));
    else if (index == kOutput)
        formatUnitText(text, "%.1f", outputGain());
    else
        formatUnitText(text, "%.1f", 40.0f * field(index) - 20.0f);
}

void VintageEq3Band::reset() { bank_.clearHistory(); }

void VintageEq3Band::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    // The output gain is read once as an argument, so a change made during the call is heard from
    // the next call on. The channel number goes to the bank with each sample.
    forEachStereoSample(inputs, outputs, frames, replace, outputGain(), [this](int c, float x) {
        float y;
        bank_.processSample(c, &y, x);
        return y;
    });
}
