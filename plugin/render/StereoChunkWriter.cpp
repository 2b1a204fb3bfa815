#include "StereoChunkWriter.h"

#include "WavFile.h"

#include <algorithm>
#include <cstdint>

namespace {

// Adding and taking away 1.5 x 2^52 leaves a double rounded to an integer in
// the current rounding mode (nearest, ties to even), as lrint does, without a
// library call per sample; exact for every clipped sample.
inline std::int32_t roundedSample(float x)
{
    constexpr double kRounder = 6755399441055744.0;
    const double scaled = std::clamp(static_cast<double>(x) * 8388608.0, -8388608.0, 8388607.0);
    return static_cast<std::int32_t>((scaled + kRounder) - kRounder);
}

} // namespace

void packStereo24(const float* left, const float* right, int frames, unsigned char* out)
{
    for (int i = 0; i < frames; ++i) {
        const std::int32_t l = roundedSample(left[i]);
        const std::int32_t r = roundedSample(right[i]);
        out[0] = static_cast<unsigned char>(l);
        out[1] = static_cast<unsigned char>(l >> 8);
        out[2] = static_cast<unsigned char>(l >> 16);
        out[3] = static_cast<unsigned char>(r);
        out[4] = static_cast<unsigned char>(r >> 8);
        out[5] = static_cast<unsigned char>(r >> 16);
        out += 6;
    }
}

StereoChunkWriter::StereoChunkWriter(WavFile& wav, int chunkFrames)
    : wav_(wav), bytes_(static_cast<size_t>(std::max(1, chunkFrames)) * kBytesPerFrame),
      capacity_(std::max(1, chunkFrames))
{
}

bool StereoChunkWriter::append(const float* left, const float* right, int frames)
{
    while (ok_ && frames > 0) {
        if (frames_ == capacity_ && !flush())
            break;
        const int now = std::min(frames, capacity_ - frames_);
        packStereo24(left, right, now, bytes_.data() + static_cast<size_t>(frames_) * kBytesPerFrame);
        frames_ += now;
        left += now;
        right += now;
        frames -= now;
    }
    return ok_;
}

bool StereoChunkWriter::flush()
{
    if (ok_ && frames_ > 0)
        ok_ = wav_.writeFrames(bytes_.data(), frames_) == 1;
    frames_ = 0;
    return ok_;
}
