/*
 * Holds a bundle of equally long, circular waveform frames in one page-aligned buffer, fills it
 * from a file or from memory, writes it out and rotates the frames to change their phase. The name
 * and the loaded state are guarded by a busy flag, which is itself guarded by a mutex. Changes to
 * the frames are not covered by either, so callers must keep loading, rotating, writing and
 * clearing from overlapping.
 */
#include "TableWaveform.h"

#include "DiagnosticsLog.h"
#include "FileReader.h"

#include <cmath>
#include <cstring>

TableWaveform::TableWaveform() {
    clear();
}

TableWaveform::~TableWaveform() {
    clear();
}

void TableWaveform::takeBusy() {
    lock.lock();
    while (busy) {
        // The mutex is dropped during the sleep because releaseBusy needs it to reset the flag;
        // holding on to it would make this wait endless.
        lock.unlock();
        sleepMicroseconds(1000);
        lock.lock();
    }
    busy = 1;
    lock.unlock();
}

void TableWaveform::releaseBusy() {
    std::lock_guard<std::mutex> guard(lock);
    busy = 0;
}

void TableWaveform::clear() {
    takeBusy();
    name.assign("");
    loaded = 0;
    releaseBusy();
    // frames points into the buffer, so it is nulled before the memory goes.
    frames = nullptr;
    frameCount = 0;
    freeBuffer();
    phaseOffset = 0;
}

void TableWaveform::setName(const char* text) {
    takeBusy();
    name.assign(text ? text : "");
    // Here loaded follows the name alone, while forgetName derives it from the frames, so a bundle
    // that loses its name still counts as loaded if it has frames.
    loaded = name.isEmpty() ? 0 : 1;
    releaseBusy();
}

void TableWaveform::forgetName() {
    takeBusy();
    name.assign("");
    loaded = frames && frameCount > 0 ? 1 : 0;
    releaseBusy();
}

// Gives up at once with 0, leaving out untouched, when the flag is taken. The inner scope must end
// before releaseBusy, which locks the same non-recursive mutex.
int TableWaveform::copyName(SimpleString& out) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (busy)
            return 0;
        busy = 1;
    }
    out.assign(name.text());
    releaseBusy();
    return 1;
}

bool TableWaveform::ensureBuffer() {
    if (!buffer.data)
        PageAlignedBuffer::allocate(&buffer, kBundleBytes, 0);
    return buffer.data != nullptr;
}

void TableWaveform::freeBuffer() {
    PageAlignedBuffer::release(&buffer);
    buffer = PageAlignedBuffer();
}

// A closed reader leaves the present frames alone. Once reading starts the old ones are
// overwritten, so a short file ends with a frame count of 0 rather than a mix of old and new.
int TableWaveform::readFrames(FileReader& reader) {
    if (!reader.isOpen())
        return 0;
    if (!ensureBuffer()) {
        logMessage("Waveform bundle: no memory for the frames\n");
        frames = nullptr;
        frameCount = 0;
        return 0;
    }
    frames = static_cast<float*>(buffer.data);
    phaseOffset = 0;
    int total = 0;
    while (total < kBundleBytes) {
        // A read may deliver less than was asked for, so the loop continues at the byte reached
        // until the bundle is full or nothing more comes.
        const int n = reader.read(reinterpret_cast<char*>(frames) + total, kBundleBytes - total);
        if (n <= 0)
            break;
        total += n;
    }
    if (total < kBundleBytes) {
        frameCount = 0;
        return 0;
    }
    // The buffer holds 64 frames; anything after them is not part of a bundle.
    char extra;
    if (reader.read(&extra, 1) > 0)
        logMessage("Waveform bundle: bytes after the 64th frame ignored\n");
    frameCount = kMaxFrames;
    return 1;
}

void TableWaveform::setFrames(const float* source) {
    if (!ensureBuffer()) {
        logMessage("Waveform bundle: no memory for the frames\n");
        return;
    }
    frames = static_cast<float*>(buffer.data);
    // source must supply a whole bundle and must not overlap this object's own buffer, as memcpy
    // requires.
    std::memcpy(frames, source, kBundleBytes);
    frameCount = kMaxFrames;
    phaseOffset = 0;
}

bool TableWaveform::writeTo(FILE* file) const {
    const size_t bytes = static_cast<size_t>(frameCount) * kFrameBytes;
    return !frames || std::fwrite(frames, 1, bytes, file) == bytes;
}

int TableWaveform::writeFrames(FileWriter& writer) const {
    if (!frames || frameCount <= 0)
        return 0;
    FILE* file = writer.open("wb");
    if (!file) {
        logMessage("Waveform bundle: cannot create %s\n", writer.pathText());
        return 0;
    }
    const bool written = writeTo(file);
    // Closed before either result is tested, so a failed write does not leave the file open.
    const bool closed = writer.close();
    if (!written || !closed) {
        logMessage("Waveform bundle: writing %s failed\n", writer.pathText());
        return 0;
    }
    return 1;
}

// Rotates to the left, which needs the copy because samples wrap round. The mask works only for a
// power-of-two length: with 8 samples and shift 3, sample 0 comes from 3 and sample 6 from (6 + 3)
// & 7 = 1.
void TableWaveform::rotateFrame(float* frame, int shift) {
    float old[kFrameLength];
    std::memcpy(old, frame, sizeof old);
    for (int h = 0; h < kFrameLength; ++h)
        frame[h] = old[(h + shift) & (kFrameLength - 1)];
}

void TableWaveform::setPhaseOffset(int offset) {
    const int from = phaseOffset;
    if (offset == from)
        return;
    // The offset is absolute, so only the difference is applied. Going from 100 to 40 gives the
    // frame length minus 60, a left turn equal to 60 steps right.
    const int shift = offset - from + (offset < from ? kFrameLength : 0);
    for (int f = 0; f < frameCount; ++f)
        rotateFrame(frames + f * kFrameLength, shift);
    phaseOffset = offset;
}

void TableWaveform::alignFrames(int alignEachFrame) {
    constexpr int N = kFrameLength;
    constexpr int mask = N - 1;
    if (alignEachFrame && frameCount >= 2) {
        // Order matters: each frame is matched to its predecessor after that one was rotated, so
        // the alignment passes down the chain. All shifts are tried, and the smallest sum of
        // absolute differences wins, the lowest shift on a tie.
        for (int f = 1; f < frameCount; ++f) {
            const float* previous = frames + (f - 1) * N;
            float* q = frames + f * N;
            double best = 10000.0;
            int bestShift = 0;
            for (int s = 0; s < N; ++s) {
                double d = 0.0;
                for (int k = 0; k < N; ++k)
                    d += std::fabs(q[(k + s) & mask] - previous[k]);
                if (d < best) {
                    best = d;
                    bestShift = s;
                }
            }
            rotateFrame(q, bestShift);
        }
    }
    // The sum of the frames, and the start j of the half-cycle with the
    // largest surplus over the half after it (through sliding window sums).
    double sum[N];
    for (int l = 0; l < N; ++l) {
        double s = 0.0;
        for (int f = 0; f < frameCount; ++f)
            s += frames[f * N + l];
        sum[l] = s;
    }
    double total = 0.0, window = 0.0;
    for (int l = 0; l < N; ++l)
        total += sum[l];
    for (int k = 0; k < N / 2; ++k)
        window += sum[k];
    double bestE = -10000.0;
    int j = 0;
    for (int start = 0; start < N; ++start) {
        // Window minus the rest, which is window - (total - window). For sums 1 1 1 1 -1 -1 -1 -1
        // the window at 0 is 4 and e is 8; one step on they are 2 and 4, so j stays 0.
        const double e = 2.0 * window - total;
        if (e > bestE) {
            bestE = e;
            j = start;
        }
        window += sum[(start + N / 2) & mask] - sum[start];
    }
    if (frameCount > 0) {
        const float* q0 = frames;
        logMessage("%d %f %f %f %f %f\n", j, q0[j], q0[(j + 1) & mask], q0[(j + 2) & mask], q0[(j + 4095) & mask],
                   q0[(j + 4094) & mask]);
    }
    // The sign change of the sum nearest to j, looking forward first.
    int g = j;
    // Going forward, g is the sample before the change; going backward, the one after it. A
    // product of exactly 0 is no change, and if none is found g stays at j.
    for (int t = 0; t < N / 2; ++t) {
        if (sum[(j + t) & mask] * sum[(j + t + 1) & mask] < 0.0) {
            g = (j + t) & mask;
            break;
        }
        if (sum[(j - t) & mask] * sum[(j - t - 1) & mask] < 0.0) {
            g = (j - t) & mask;
            break;
        }
    }
    logMessage("%d\n", g);
    // One common shift keeps the frames aligned with each other.
    for (int f = 0; f < frameCount; ++f)
        rotateFrame(frames + f * N, g);
}
