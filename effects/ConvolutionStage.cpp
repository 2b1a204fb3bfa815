/*
 * Convolves a stream with one segment of an impulse response, cut into K_ partitions of P_ samples
 * and multiplied as transforms of twice that length. Input is gathered over a period of steps_
 * calls, transformed and multiplied during the next period, and delivered in the one after, with
 * the work spread over the calls by a schedule. When one call fills a period, everything happens
 * at once without that delay. loadSegment prepares new transforms in the idle one of two sets, and
 * process swaps it in through the atomic newTransforms_.
 */
#include "ConvolutionStage.h"

#include "SignalBlock.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

float* zeroedFloats(size_t count)
{
    auto* p = static_cast<float*>(alignedAlloc(count * sizeof(float), 16));
    if (p)
        std::memset(p, 0, count * sizeof(float));
    return p;
}

int32_t* zeroedInts(size_t count)
{
    auto* p = static_cast<int32_t*>(alignedAlloc(count * sizeof(int32_t), 16));
    if (p)
        std::memset(p, 0, count * sizeof(int32_t));
    return p;
}

template <class T>
void freeAligned(T*& p)
{
    if (p)
        alignedFree(p);
    p = nullptr;
}

// acc += a x b over bins [first, first + count) of packed transforms: bin 0
// holds the zero-frequency and half-rate values (real), every other bin is
// complex. Four floats (two bins) per round where the bins allow.
void multiplyAddBins(float* acc, const float* a, const float* b, int first, int count)
{
    if (count <= 0)
        return;
    // Bin 0 packs two independent real values, so a complex product would mix them. It is
    // multiplied value by value, and the loop starts at bin 1.
    if (first == 0) {
        acc[0] += a[0] * b[0];
        acc[1] += a[1] * b[1];
        ++first;
        --count;
    }
    int i = 2 * first;
    const int end = 2 * (first + count);
    for (; i + 4 <= end; i += 4) {
        const float ar0 = a[i], ai0 = a[i + 1], ar1 = a[i + 2], ai1 = a[i + 3];
        const float br0 = b[i], bi0 = b[i + 1], br1 = b[i + 2], bi1 = b[i + 3];
        acc[i] += ar0 * br0 - ai0 * bi0;
        acc[i + 1] += ar0 * bi0 + ai0 * br0;
        acc[i + 2] += ar1 * br1 - ai1 * bi1;
        acc[i + 3] += ar1 * bi1 + ai1 * br1;
    }
    if (i < end) {
        acc[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
        acc[i + 1] += a[i] * b[i + 1] + a[i + 1] * b[i];
    }
}

// Every sample +0.0f: the first one is, and each equals the next (memcmp
// runs at the library's speed where a loop would not).
bool isAllZeros(const float* samples, int count)
{
    const float zero = 0.0f;
    return count <= 0 || (std::memcmp(samples, &zero, sizeof zero) == 0 &&
                          std::memcmp(samples, samples + 1, size_t(count - 1) * sizeof(float)) == 0);
}

} // namespace

ConvolutionStage::~ConvolutionStage() { release(); }

// Frees the buffers without taking loadMutex_, so neither process nor loadSegment may be running.
// The null sets_[0] it leaves makes process output silence and loadSegment return.
void ConvolutionStage::release()
{
    freeAligned(inputs_[0]);
    freeAligned(inputs_[1]);
    freeAligned(output_);
    freeAligned(window_);
    freeAligned(accumulators_);
    freeAligned(sets_[0]);
    freeAligned(sets_[1]);
    freeAligned(silent_[0]);
    freeAligned(silent_[1]);
    freeAligned(kinds_);
    freeAligned(amounts_);
    freeAligned(binOffsets_);
    K_ = P_ = twoP_ = steps_ = 0;
}

bool ConvolutionStage::configure(int partition, int segmentLength, int hop)
{
    release();
    if (partition < 8 || (partition & (partition - 1)) != 0 || hop <= 0 || partition % hop != 0 ||
        segmentLength <= 0)
        return false;
    P_ = partition;
    twoP_ = 2 * partition;
    hop_ = hop;
    segmentLength_ = segmentLength;
    // Rounded up: a segment of 1000 with partitions of 256 gives 4 partitions, the last with 24
    // samples of padding.
    K_ = (segmentLength + partition - 1) / partition;
    lastPartitionPadding_ = K_ * partition - segmentLength;
    steps_ = partition / hop;
    passes_ = P_ >= 2048 ? RealFft::passCountOf(twoP_) : 0;
    // Split transforms need a step for each forward pass, a step for each inverse pass, and at
    // least one between them for the multiplying.
    if (passes_ > 0 && steps_ < 2 * passes_ + 1)
        return false;
    // The loader has a transform object of its own, as loadSegment may run while process is using
    // fft_.
    if (!fft_.init(twoP_) || !loadFft_.init(twoP_))
        return false;
    const size_t setFloats = size_t(K_) * twoP_;
    inputs_[0] = zeroedFloats(P_);
    inputs_[1] = zeroedFloats(P_);
    output_ = zeroedFloats(P_);
    window_ = zeroedFloats(twoP_);
    accumulators_ = zeroedFloats(setFloats);
    sets_[0] = zeroedFloats(setFloats);
    sets_[1] = zeroedFloats(setFloats);
    // Both sets start as zeros: every partition silent.
    for (uint8_t*& flags : silent_) {
        flags = static_cast<uint8_t*>(alignedAlloc(size_t(K_), 16));
        if (flags)
            std::memset(flags, 1, size_t(K_));
    }
    kinds_ = zeroedInts(steps_);
    amounts_ = zeroedInts(steps_);
    binOffsets_ = zeroedInts(steps_);
    if (!inputs_[0] || !inputs_[1] || !output_ || !window_ || !accumulators_ || !sets_[0] || !sets_[1] ||
        !silent_[0] || !silent_[1] || !kinds_ || !amounts_ || !binOffsets_) {
        release();
        return false;
    }
    activeSet_ = 0;
    newTransforms_.store(0);
    buildSchedule();
    reset();
    return true;
}

void ConvolutionStage::buildSchedule()
{
    if (passes_ == 0) {
        // Partitions per step: K / steps each, and the rest one each to steps
        // 1, 1 + h, 1 + 2h, ... (h = steps / rest).
        const int each = K_ / steps_;
        const int rest = K_ % steps_;
        for (int s = 0; s < steps_; ++s)
            amounts_[s] = each;
        // The extras start at step 1 because step 0 already carries the forward transform. With 10
        // partitions and 8 steps, each is 1, rest is 2 and h is 4, so steps 1 and 5 take two
        // partitions.
        if (rest > 0) {
            const int h = steps_ / rest;
            for (int i = 0; i < rest; ++i)
                ++amounts_[std::min(1 + i * h, steps_ - 1)];
        }
        for (int s = 0; s < steps_; ++s)
            kinds_[s] = amounts_[s] > 0 ? kNextPartition : kNoWork;
        return;
    }

    // Forward passes first, inverse passes last, the bins of the
    // multiply-accumulate between them in power-of-two chunks.
    const int g = passes_;
    for (int p = 0; p < g; ++p) {
        kinds_[p] = kForwardPass;
        amounts_[p] = p;
        kinds_[steps_ - g + p] = kInversePass;
        amounts_[steps_ - g + p] = p;
    }
    const int middle = steps_ - 2 * g;
    const int64_t total = int64_t(K_) * P_;
    // The average number of bins per middle step lies between r, the power of two at or below it,
    // and o, twice that; mixing both sizes fills the steps while chunks still divide a partition
    // evenly.
    const int64_t m = total / middle;
    int64_t r = 1;
    while (r * 2 <= m)
        r *= 2;
    r = std::min<int64_t>(r, P_);
    const int64_t o = std::min<int64_t>(2 * r, P_);
    // Solves for how many whole partitions go in small chunks. With P_ 2048, K_ 10 and 56 middle
    // steps, r is 256 and o is 512; (56 - 40) / 4 = 4 partitions take 32 small steps, and the
    // other 6 take 24 large ones.
    int64_t firstBins = int64_t(P_) * ((middle - total / o) / (P_ / o));
    firstBins = std::clamp<int64_t>(firstBins, 0, total);
    int64_t position = 0;
    int lastWork = -1;
    for (int s = g; s < steps_ - g; ++s) {
        if (position >= total) {
            kinds_[s] = kNoWork;
            continue;
        }
        int64_t chunk = position < firstBins ? r : o;
        // A chunk stops at the end of its partition, so an ordinary work step needs just one
        // impulse transform and one accumulator.
        chunk = std::min<int64_t>({chunk, total - position, P_ - position % P_});
        kinds_[s] = position % P_ == 0 ? kNextPartition : kContinuePartition;
        amounts_[s] = int32_t(chunk);
        binOffsets_[s] = int32_t(position % P_);
        position += chunk;
        lastWork = s;
    }
    // Whatever did not fit (only with unusual layouts) goes to the last work step.
    if (position < total && lastWork >= 0)
        amounts_[lastWork] += int32_t(total - position);
}

// Transforms the segment into the set process is not reading, then marks it ready. State 0 means
// no set is waiting, 1 that one is ready, and 2 that process is swapping. The wait for state 0
// comes before activeSet_ is read, since a swap would change which set is idle.
void ConvolutionStage::loadSegment(const float* impulse, int segmentStart, int available)
{
    if (!sets_[0])
        return;
    std::lock_guard<std::mutex> guard(loadMutex_);
    // Withdraw a ready set that was not swapped in; wait out a swap in progress.
    for (;;) {
        int32_t state = newTransforms_.load(std::memory_order_acquire);
        if (state == 0)
            break;
        if (state == 1 && newTransforms_.compare_exchange_strong(state, 0, std::memory_order_acquire))
            break;
        if (state == 2)
            std::this_thread::yield();
    }
    float* target = sets_[activeSet_ ^ 1];
    uint8_t* silent = silent_[activeSet_ ^ 1];
    for (int j = 0; j < K_; ++j) {
        float* t = transform(target, j);
        // Clears the previous transform and also leaves the upper P_ samples zero; without that
        // padding the circular convolution would wrap into the half that is delivered.
        std::memset(t, 0, twoP_ * sizeof(float));
        const int offset = j * P_;
        const int start = segmentStart + offset;
        // Limited by the partition, the segment and the impulse. In a segment of 1000 with P_ 256,
        // partition 3 starts at 768 and takes at most 232 samples; a count of zero or less reads
        // nothing.
        const int count = std::min({P_, segmentLength_ - offset, available - start});
        // A partition of zeros (an impulse shorter than the layout) transforms
        // to zeros: it is left as cleared and marked silent, which saves most
        // of the load, and of the multiplying, of a short impulse in a long
        // layout.
        silent[j] = count <= 0 || isAllZeros(impulse + start, count);
        if (!silent[j]) {
            std::memcpy(t, impulse + start, count * sizeof(float));
            loadFft_.forward(t);
        }
    }
    // The release store publishes the transforms and silent flags to the acquire in swapIfReady,
    // so it has to come after the last write to the set.
    newTransforms_.store(1, std::memory_order_release);
}

// Does not wait: if the exchange fails because the loader withdrew the set, the current one stays
// in use and a later call tries again.
void ConvolutionStage::swapIfReady()
{
    if (newTransforms_.load(std::memory_order_relaxed) != 1)
        return;
    int32_t expected = 1;
    if (newTransforms_.compare_exchange_strong(expected, 2, std::memory_order_acquire)) {
        activeSet_ ^= 1;
        newTransforms_.store(0, std::memory_order_release);
    }
}

// Forgets the signal but keeps both impulse sets, so playback can restart without another load. It
// shares unguarded state with process and must not overlap it.
void ConvolutionStage::reset()
{
    if (!sets_[0])
        return;
    std::memset(accumulators_, 0, size_t(K_) * twoP_ * sizeof(float));
    std::memset(inputs_[0], 0, P_ * sizeof(float));
    std::memset(inputs_[1], 0, P_ * sizeof(float));
    std::memset(output_, 0, P_ * sizeof(float));
    std::memset(window_, 0, twoP_ * sizeof(float));
    ring_ = 0;
    step_ = 0;
    currentInput_ = 0;
    cursor_ = 0;
    binOffset_ = 0;
}

void ConvolutionStage::multiplyAccumulate(int partition, int first, int count)
{
    if (silent_[activeSet_][partition])
        return;  // adds only zeros
    const float* impulse = transform(sets_[activeSet_], partition);
    // Partition i affects the output i periods later, so its product goes i slots ahead in the
    // ring. The input transform can therefore be discarded after one period.
    multiplyAddBins(accumulator((ring_ + partition) % K_), window_, impulse, first, count);
}

void ConvolutionStage::startPeriod()
{
    // The window: the period before the last, then the period just completed;
    // the older buffer then takes the new period.
    const int completed = currentInput_;
    const int older = completed ^ 1;
    std::memcpy(window_, inputs_[older], P_ * sizeof(float));
    std::memcpy(window_ + P_, inputs_[completed], P_ * sizeof(float));
    currentInput_ = older;
    // The farthest slot is the one delivered at the end of the previous period. It is cleared
    // before the last partition adds the first product of a new sum to it.
    std::memset(accumulator((ring_ + K_ - 1) % K_), 0, twoP_ * sizeof(float));
    cursor_ = 0;
    if (passes_ == 0)
        fft_.forward(window_);
}

void ConvolutionStage::finishPeriod()
{
    float* slot = accumulator(ring_);
    if (passes_ == 0)
        fft_.inverse(slot);
    // With a window of two periods, the first half of the result is spoiled by circular wrap; the
    // second half is the valid output for the newer period.
    std::memcpy(output_, slot + P_, P_ * sizeof(float));
    ring_ = (ring_ + 1) % K_;
    step_ = 0;
}

void ConvolutionStage::process(const float* in, float* out)
{
    if (!sets_[0]) {
        std::memset(out, 0, hop_ * sizeof(float));
        return;
    }
    swapIfReady();

    if (steps_ == 1) {
        // One call per period: transform, multiply, transform back at once.
        std::memcpy(window_, inputs_[0], P_ * sizeof(float));
        std::memcpy(window_ + P_, in, P_ * sizeof(float));
        // The stored period may be replaced only after it has been copied into the window's first
        // half.
        std::memcpy(inputs_[0], in, P_ * sizeof(float));
        fft_.forward(window_);
        std::memset(accumulator((ring_ + K_ - 1) % K_), 0, twoP_ * sizeof(float));
        for (int i = 0; i < K_; ++i)
            multiplyAccumulate(i, 0, P_);
        float* slot = accumulator(ring_);
        fft_.inverse(slot);
        std::memcpy(out, slot + P_, P_ * sizeof(float));
        ring_ = (ring_ + 1) % K_;
        return;
    }

    if (step_ == 0)
        startPeriod();
    // This follows startPeriod, which has saved the older buffer into the window before the new
    // samples overwrite it.
    std::memcpy(inputs_[currentInput_] + step_ * hop_, in, hop_ * sizeof(float));

    const int amount = amounts_[step_];
    switch (kinds_[step_]) {
    case kForwardPass:
        fft_.transformPass(1, window_, amount);
        break;
    case kInversePass: {
        float* slot = accumulator(ring_);
        // The scale belongs to the inverse as a whole, so it is applied once, ahead of pass 0. By
        // then the multiplying steps have completed this slot's sum.
        if (amount == 0) {
            const float scale = 1.0f / float(P_);  // 2 / (2P)
            for (int i = 0; i < twoP_; ++i)
                slot[i] *= scale;
        }
        fft_.transformPass(-1, slot, amount);
        break;
    }
    case kNextPartition:
    case kContinuePartition:
        if (passes_ == 0) {
            for (int i = 0; i < amount && cursor_ < K_; ++i)
                multiplyAccumulate(cursor_++, 0, P_);
        } else {
            // cursor_ counts bins over all partitions here.
            int left = amount;
            // An amount enlarged by the schedule's leftover bins can span partitions, so it is
            // split again here at their boundaries.
            while (left > 0 && cursor_ < K_ * P_) {
                const int partition = cursor_ / P_, first = cursor_ % P_;
                const int count = std::min(left, P_ - first);
                multiplyAccumulate(partition, first, count);
                cursor_ += count;
                left -= count;
            }
        }
        break;
    default:
        break;
    }

    // Copied before finishPeriod, which overwrites output_ with the next period; the other order
    // would lose the last hop of this one.
    std::memcpy(out, output_ + step_ * hop_, hop_ * sizeof(float));
    if (step_ == steps_ - 1)
        finishPeriod();
    else
        ++step_;
}
