/*
 * Holds the loaded impulse at 44100 Hz and convolves up to two channels with a resampled copy of
 * it. loadImpulse fills the stores and picks the engines for its length, setup reconfigures the
 * engines when the rate changes, and both paths end in reload, which resamples the stores into the
 * current pair of engines. process runs audio through that pair and the output gain, or writes
 * zeros while the flags say so.
 */
#include "ImpulseConvolver.h"

#include "ResamplingConvolver.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct Layout {
    int stages;
    int multipliers[3];
};

const Layout kLayouts[ImpulseConvolver::kLayoutCount] = {
    {2, {4, 4, 0}},
    {3, {4, 4, 2}},
    {3, {4, 4, 4}},
    {3, {8, 16, 8}},
};

} // namespace

constexpr int ImpulseConvolver::kLayoutLengths[];

const ParamEntry ImpulseConvolver::kParams[kParamCount] = {
    {{2, 0.0f, 3.0f}, "Imp Size", nullptr},
    {{0, -20.0f, 20.0f}, "Level", "dB"},
};

ImpulseConvolver::ImpulseConvolver() : TableDspProcessor(kParams, kParamCount, 0, 0)
{
    // loadImpulse clears only what the previous impulse covered, which is enough only if the
    // stores start as zeros.
    std::memset(stores_, 0, sizeof stores_);
    for (auto& layout : engines_)
        for (PartitionedConvolver& e : layout)
            e.init();
    current_[0] = &engines_[0][0];
    current_[1] = &engines_[0][1];
    // current_ is set first because setup leads to reload, which uses it. The initial sampleRate_
    // of 1 forces the reconfiguration, and the output count of -1 leaves process without channels
    // until the next setup.
    setup(1, -1, 44100.0f);
}

ImpulseConvolver::~ImpulseConvolver()
{
    for (auto& layout : engines_)
        for (PartitionedConvolver& e : layout)
            e.release();
}

void ImpulseConvolver::reset()
{
    for (auto& layout : engines_)
        for (PartitionedConvolver& e : layout)
            e.reset();
    for (int c = 0; c < 2; ++c) {
        decimators_[c].reset();
        upsamplers_[c] = Upsampler2xCubic();
    }
}

void ImpulseConvolver::setup(int, int numOutputs, float rate)
{
    channelCount_ = numOutputs;
    if (std::fabs(sampleRate_ - rate) > 1.0f)
        reconfigure(rate);
}

void ImpulseConvolver::reconfigure(float rate)
{
    sampleRate_ = rate;
    halfRate_ = rate > 48000.0f;
    const int block = halfRate_ ? 16 : 32;
    // Every layout is configured, not just the current one, so that a later load can change length
    // by switching pointers.
    for (int l = 0; l < kLayoutCount; ++l)
        for (PartitionedConvolver& e : engines_[l])
            e.configure(block, kLayouts[l].stages, kLayouts[l].multipliers, kLayoutLengths[l], block);
    reload();
}

void ImpulseConvolver::reload()
{
    ++reloads_;
    for (PartitionedConvolver* e : current_)
        e->reset();
    for (int c = 0; c < 2; ++c) {
        decimators_[c].reset();
        upsamplers_[c] = Upsampler2xCubic();
    }
    const float rate = halfRate_ ? sampleRate_ * 0.5f : sampleRate_;
    const float step = rate > 0.0f ? 44100.0f / rate : 1.0f;

    // A resampled sample reads the four stored ones from its position on, and
    // the stores are zeros past the impulse: beyond its reach (and a margin)
    // the resampled impulse is zeros as well, and the engines take it as such.
    const double reach = std::ceil(double(storeUsed_) / double(step)) + 8.0;
    // For 1000 stored samples at 48000 Hz the step is 0.91875, so 1089 + 8 = 1097 samples are
    // made, capped at the layout's taps. An empty store gives 8 zeros.
    const int resampled = int(std::min<double>(reach, impulseLength_));
    std::unique_ptr<float[]> scratch(new float[static_cast<size_t>(resampled)]);
    for (int c = 0; c < 2; ++c) {
        resampleImpulse(scratch.get(), resampled, stores_[c], kStoreLength, step);
        current_[c]->loadImpulse(scratch.get(), resampled);
    }
}

void ImpulseConvolver::loadImpulse(int which, float* frames, int frameCount)
{
    if (which != 0)
        return;
    loaded_.store(1, std::memory_order_release);
    busy_.store(1, std::memory_order_release);

    // A null pointer counts as an empty impulse: the old one is cleared and the 2048 layout
    // chosen.
    const int n = frames ? std::clamp(frameCount, 0, kMaxImpulse) : 0;
    // Past the last impulse the stores are zeros already: only what it
    // covered beyond the new one needs clearing, not the whole 1.1 MB.
    const int stale = std::max(n, storeUsed_);
    for (int c = 0; c < 2; ++c) {
        float* store = stores_[c];
        for (int i = 0; i < n; ++i)
            store[i] = frames[2 * i + c];
        std::fill(store + n, store + stale, 0.0f);
    }
    storeUsed_ = n;

    int length = kLayoutLengths[kLayoutCount - 1];
    int layout = kLayoutCount - 1;
    // Takes the shortest layout that holds the impulse: 5000 samples get 8192 taps. The clamp
    // above ensures that the last layout fits.
    for (int l = 0; l < kLayoutCount; ++l)
        if (n <= kLayoutLengths[l]) {
            length = kLayoutLengths[l];
            layout = l;
            break;
        }
    if (length != impulseLength_) {
        impulseLength_ = length;
        current_[0] = &engines_[layout][0];
        current_[1] = &engines_[layout][1];
    }
    reload();
    // The release pairs with the acquire in process: a block that reads this 0 also sees the
    // engines and pointers written above.
    busy_.store(0, std::memory_order_release);
}

void ImpulseConvolver::apply(int index, float value, float)
{
    // "Imp Size" is converted but stored nowhere: the layout follows the
    // loaded impulse.
    if (index == 1)
        gain_ = float(std::pow(10.0, double(value) / 20.0));
}

void ImpulseConvolver::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    const int channels = std::min(channelCount_, 2);
    const bool silent = !loaded_.load(std::memory_order_acquire) || busy_.load(std::memory_order_acquire);
    for (int c = 0; c < channels; ++c) {
        float* out = outputs[c].data;
        const float* in = inputs[c].data;
        if (silent) {
            std::fill(out, out + 32, 0.0f);
            continue;
        }
        if (halfRate_) {
            float half[16];
            // 32 samples become 16 at half rate, the block size the engines were configured with,
            // and return as 32.
            Downsampler2x::process(decimators_[c], half, in, 16);
            current_[c]->process(scratch_[c], half);
            upsamplers_[c].process(out, scratch_[c], 16);
        } else {
            current_[c]->process(out, in);
        }
        for (int i = 0; i < 32; ++i)
            out[i] *= gain_;
    }
}
