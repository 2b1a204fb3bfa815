/*
 * Runs a stereo signal through a multimode kernel at twice the sample rate. The setters store
 * values in kernelParameters, which runChunk turns into input gain and packed control words. Input
 * samples are doubled into work buffers, the kernel handles whole blocks of them, and the
 * decimator returns to the caller's rate; readPosition and writePosition carry the remainders
 * between calls. setFilterType has to allocate the buffers first, otherwise the oversampled path
 * returns without touching the output. Type 0 leaves the signal alone and type 4 goes to the base
 * class.
 */
#include "SynthFilter.h"

#include "FilterWorkBuffers.h"
#include "MultimodeFilter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kKernelBlock = MultimodeFilter::kBlock;

int clampIndex(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace

SynthFilter::SynthFilter() {
    kernel = new MultimodeFilter;
    // The kernel is given the address of a member, so it must go before the table does; the
    // destructor deletes it in its body, ahead of the members.
    kernel->setCutoffTable(&cutoffTable);
    setSampleRate(44100.0f);
}

SynthFilter::~SynthFilter() {
    delete decimator;
    releaseBuffers();
    delete kernel;
}

void SynthFilter::setPoles(int n) {
    if (poles == n)
        return;
    SynthFilterBase::setPoles(n);
    const int previous = type;
    // Going through type 0 and back makes the base class set the current type up again with the
    // new pole count. The qualified calls bypass setFilterType, so the buffers are not
    // reallocated.
    SynthFilterBase::setType(0);
    SynthFilterBase::setType(previous);
}

void SynthFilter::setSpread(float spread) {
    SynthFilterBase::setSpread(spread);
    // Maps -1..1 to 0..1; a spread of 0 gives 0.5, which runChunk turns into an offset of 0.
    kernelParameters[2] = 0.5f + 0.5f * spread;
}

void SynthFilter::setDrive(float drive) {
    SynthFilterBase::setDrive(drive);
    // The floor keeps the input gain in runChunk at 0.02 or more.
    kernelParameters[0] = std::max(0.01f, drive);
}

void SynthFilter::setCutoffResonance(float knob, float res) {
    SynthFilterBase::setCutoffResonance(knob, res);
    kernelParameters[1] = knob;
    kernelParameters[3] = res;
}

void SynthFilter::setSampleRate(float rate) {
    cutoffTable.setSampleRate(rate);
    SynthFilterBase::setSampleRate(rate);
}

void SynthFilter::reset(float rate) {
    SynthFilterBase::reset(rate);
    if (work != nullptr) {
        readPosition = 64;
        writePosition = 0;
        std::memset(work, 0, static_cast<size_t>(bufferBytes));
        kernel->requestReset(1);
        if (decimator != nullptr)
            decimator->clear();
    }
}

void SynthFilter::setKernelParameter(int index, float value) {
    if (index < 0 || index > 6)
        return;
    value = std::min(1.0f, std::max(0.0f, value));
    kernelParameters[index] = value;
    // A value of 0.5 selects model 4, and just a full 1 reaches model 9.
    if (index == 4)
        model = static_cast<int>(9.0f * value);
}

void SynthFilter::allocateBuffers(int longest) {
    releaseBuffers();
    if (longest < 1)
        longest = 1;
    // Four channels of n floats, hence 16 * n bytes. The pointers start 64 floats in, because up
    // to 64 output samples still to be decimated lie below index 0.
    const int n = 2 * longest + 130;
    work = new (std::nothrow) float[4 * static_cast<size_t>(n)];
    // Enough words for the blocks of a longest chunk plus a remainder of up to 63 samples.
    controlWords = new (std::nothrow) uint32_t[(2 * longest + 63) / kKernelBlock];
    // If either allocation fails both are dropped. longestBlock is then 0, so the next change to a
    // nonzero type tries again.
    if (work == nullptr || controlWords == nullptr) {
        releaseBuffers();
        return;
    }
    bufferBytes = 16 * n;
    longestBlock = longest;
    inputLeft = work + 64;
    inputRight = inputLeft + n;
    outputLeft = inputRight + n;
    outputRight = outputLeft + n;
    resetBuffers();
}

void SynthFilter::resetBuffers() {
    if (work == nullptr)
        return;
    // The decimator is created on first use and kept. If that fails it stays null, processing does
    // nothing, and the next resetBuffers retries.
    if (decimator == nullptr) {
        decimator = new (std::nothrow) FilterWorkBuffers;
        if (decimator != nullptr && !decimator->init()) {
            delete decimator;
            decimator = nullptr;
        }
    }
    if (decimator != nullptr)
        decimator->clear();
    readPosition = 64;
    writePosition = 0;
    std::memset(work, 0, static_cast<size_t>(bufferBytes));
    kernel->requestReset(1);
}

void SynthFilter::releaseBuffers() {
    delete[] work;
    delete[] controlWords;
    work = nullptr;
    controlWords = nullptr;
    inputLeft = inputRight = outputLeft = outputRight = nullptr;
    bufferBytes = 0;
    longestBlock = 0;
}

void SynthFilter::setFilterType(int newType, int longest) {
    // A new longest alone changes nothing; it counts when the type changes too.
    if (type == newType)
        return;
    SynthFilterBase::setType(newType);
    if (newType == 0) {
        model = 9;
        return;
    }
    if (work == nullptr || longest != longestBlock)
        allocateBuffers(longest);
    resetBuffers();
    // Type 2 gives model 1 with 4 poles and model 4 otherwise. Type 4 leaves model as it was.
    if (newType >= 1 && newType <= 3)
        model = (newType - 1) + (poles == 4 ? 0 : 3);
    else if (newType >= 5 && newType <= 13)
        model = newType - 5;
    kernelParameters[5] = std::min(1.0f, 0.2f * (1.0f - kernelParameters[0]) + 0.025f);
}

float SynthFilter::cutoffHz(float knob) const {
    return CutoffTable::kCutoffHz[clampIndex(static_cast<int>(255.0f * knob))];
}

void SynthFilter::process(float* left, float* right, int count) {
    // Replaces the value setFilterType put in slot 5, even when the type is 0.
    setKernelParameter(5, 0.33f * level);
    if (type == 0)
        return;
    if (type == 4) {
        SynthFilterBase::process(left, right, count);
        return;
    }
    // In place works because runChunk copies the whole chunk of input before the decimator writes
    // output.
    float* const channels[2] = {left, right};
    processReplacing(channels, channels, count);
}

void SynthFilter::processAdding(float* const inputs[2], float* const outputs[2], int count) {
    processOversampled(inputs, outputs, count, 0);
}

void SynthFilter::processReplacing(float* const inputs[2], float* const outputs[2], int count) {
    processOversampled(inputs, outputs, count, 1);
}

void SynthFilter::processOversampled(float* const inputs[2], float* const outputs[2], int count, int mode) {
    if (work == nullptr || decimator == nullptr)
        return;
    // Longer calls than the buffers were made for run in chunks.
    for (int done = 0; done < count;) {
        // longestBlock is at least 1 whenever work exists, so the loop advances.
        const int n = std::min(count - done, longestBlock);
        float* const in[2] = {inputs[0] + done, inputs[1] + done};
        float* const out[2] = {outputs[0] + done, outputs[1] + done};
        runChunk(in, out, n, mode);
        done += n;
    }
}

void SynthFilter::runChunk(float* const inputs[2], float* const outputs[2], int count, int mode) {
    const int w = writePosition;
    const int blocks = (w + 2 * count) / kKernelBlock;
    const float gain = 2.0f * kernelParameters[0];
    for (int i = 0; i < count; ++i) {
        // Writing each sample twice doubles the rate, after the w samples left over from the last
        // chunk.
        inputLeft[w + 2 * i] = inputLeft[w + 2 * i + 1] = inputs[0][i] * gain;
        inputRight[w + 2 * i] = inputRight[w + 2 * i + 1] = inputs[1][i] * gain;
    }
    if (blocks > 0) {
        const int c = static_cast<int>(255.0f * kernelParameters[1]);
        // The offset runs from -32 to 32 table steps and moves the two cutoffs apart. With cutoff
        // 0.5 and slot 2 at 0.75, c is 127, s is 16, a is 111 and b is 143.
        const int s = static_cast<int>(64.0f * kernelParameters[2] + 0.5f) - 32;
        const uint32_t a = static_cast<uint32_t>(clampIndex(c - s));
        const uint32_t b = static_cast<uint32_t>(clampIndex(c + s));
        // Resonance is inverted: 0 gives 255 and 1 gives 0. It must lie in 0..1, or d would spill
        // into the neighbouring bytes of the word.
        const uint32_t d = static_cast<uint32_t>(255 - static_cast<int>(255.0f * kernelParameters[3]));
        const uint32_t word = a + 256u * d + 65536u * b + 16777216u * d;
        for (int j = 0; j < blocks; ++j)
            controlWords[j] = word;
        float* const buffers[4] = {inputLeft, outputLeft, inputRight, outputRight};
        const uint32_t* const words[2] = {controlWords, controlWords};
        kernel->process(buffers, words, 3, blocks, model);
    }
    decimator->decimate(outputLeft, outputRight, readPosition, outputs[0], outputs[1], count, mode,
                        kernelParameters[5]);
    // The two positions move by opposite amounts, so their sum stays 64. That reserve, zeroed on
    // reset, lets the decimator run even when no block was completed, and delays the output by 64
    // doubled samples. With a block of 64, a count of 48 from reset runs one block and leaves both
    // at 32.
    readPosition += kKernelBlock * blocks - 2 * count;
    writePosition += 2 * count - kKernelBlock * blocks;
    if (blocks > 0) {
        // The unprocessed input moves to start at 0, the undecimated output to end at 0.
        for (float* buffer : {inputLeft, inputRight, outputLeft, outputRight})
            std::memmove(buffer - readPosition, buffer + kKernelBlock * blocks - readPosition,
                         sizeof(float) * kKernelBlock);
    }
}
