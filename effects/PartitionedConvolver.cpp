/*
 * Splits a long impulse over several ConvolutionStage objects and sums their outputs. A successful
 * configure has to come first, since it fixes the segment offsets by which loadImpulse fills the
 * stages that process then runs. A failed configure leaves no stages, and process answers that
 * with hop_ zeros.
 */
#include "PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int roundUp(int length, int partition) { return (length + partition - 1) / partition * partition; }

} // namespace

PartitionedConvolver::~PartitionedConvolver() { release(); }

void PartitionedConvolver::init()
{
    release();
    impulseLength_ = 0;
    padding_ = 0;
}

void PartitionedConvolver::release()
{
    for (ConvolutionStage*& s : stages_) {
        delete s;
        s = nullptr;
    }
    stageCount_ = 0;
}

bool PartitionedConvolver::configure(int B, int S, const int* M, int L, int H)
{
    release();
    if (H <= 0 || H > kMaxHop || !isPowerOfTwo(B) || B % H != 0 || S < 1 || S > kMaxStages || L <= 0 || !M)
        return false;
    hop_ = H;
    impulseLength_ = L;
    firstPartition_ = B;
    std::fill(std::begin(partitionSizes_), std::end(partitionSizes_), 0);
    std::fill(std::begin(segmentOffsets_), std::end(segmentOffsets_), 0);

    int sizes[kMaxStages];
    int lengths[kMaxStages];
    int count = 0;
    // With B = H = 32 and M0 = 4 this is 256, exactly 2 P1 for P1 = 128. When B differs from H it
    // falls 2 B short of 2 P1, and the later starts keep that same distance.
    const int first = B == H ? 2 * M[0] * H : (2 * M[0] - 2) * B;
    if (S == 1 || first >= L) {
        // Stage 0 alone takes the whole impulse.
        sizes[0] = B;
        lengths[0] = L;
        count = 1;
    } else {
        sizes[0] = B;
        lengths[0] = first;
        count = 1;
        int start = first;
        int P = M[0] * B;
        for (int k = 1; k < S; ++k) {
            const bool last = k == S - 1;
            // Keeps the next start in step with 2 P: from 256 with P = 128 and a multiplier of 4,
            // 256 + 768 = 1024 = 2 * 512. The multiplier is read for the last stage too, so M
            // needs S entries.
            const int segment = (2 * M[k] - 2) * P;
            sizes[k] = P;
            ++count;
            if (last || start + segment >= L) {
                lengths[k] = L - start;
                break;
            }
            lengths[k] = segment;
            start += segment;
            P *= M[k];
        }
    }

    int offset = 0;
    padding_ = 0;
    for (int k = 0; k < count; ++k) {
        // Multipliers are checked only through their product: 3 with B = 32 gives 96 and fails
        // here.
        if (!isPowerOfTwo(sizes[k]) || sizes[k] % H != 0)
            return (release(), false);
        auto* stage = new (std::nothrow) ConvolutionStage;
        if (!stage || !stage->configure(sizes[k], lengths[k], H)) {
            // This stage is not in stages_ yet, so release would not reach it.
            delete stage;
            release();
            return false;
        }
        stages_[k] = stage;
        segmentOffsets_[k] = offset;
        if (k > 0)
            partitionSizes_[k - 1] = sizes[k];
        offset += lengths[k];
        stageCount_ = k + 1;
    }
    // A last segment of 300 samples in partitions of 128 rounds up to 384, a padding of 84.
    padding_ = roundUp(lengths[count - 1], sizes[count - 1]) - lengths[count - 1];
    return true;
}

void PartitionedConvolver::loadImpulse(const float* samples, int available)
{
    const int given = available < 0 ? impulseLength_ : std::min(available, impulseLength_);
    for (int k = 0; k < stageCount_; ++k)
        stages_[k]->loadSegment(samples, segmentOffsets_[k], given);
}

void PartitionedConvolver::reset()
{
    for (int k = 0; k < stageCount_; ++k)
        stages_[k]->reset();
}

void PartitionedConvolver::process(float* out, const float* in)
{
    if (stageCount_ == 0) {
        std::memset(out, 0, hop_ * sizeof(float));
        return;
    }
    // Stage 0 writes out before the later stages read their input, so without this copy they would
    // read its output when in and out are the same array.
    float input[kMaxHop];
    std::memcpy(input, in, hop_ * sizeof(float));
    stages_[0]->process(input, out);
    for (int k = 1; k < stageCount_; ++k) {
        stages_[k]->process(input, scratch_);
        for (int i = 0; i < hop_; ++i)
            out[i] += scratch_[i];
    }
}
