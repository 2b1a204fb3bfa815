// A part played by outside MIDI messages: the first bytes choose its play
// switches (latch, mono, sustain mode and pedal, glide legato, voice count,
// fixed velocity, bend ranges), the rest are four-byte events (status, two
// data bytes, source tag). Whatever arrives, the active voices stay a list
// of distinct taken places of the pool, never more than the pool holds, and
// the playback ratio stays a finite positive number.
#include "../tests/engine/VoicePartEngine.h"
#include "FuzzSupport.h"
#include "SynthVoice.h"
#include "ValueConversions.h"
#include "VoicePool.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kVoices = 8;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class MidiFuzzPart : public VoicePartEngine {
public:
    MidiFuzzPart() : VoicePartEngine(kVoices) {}
    void checkVoices()
    {
        int n = 0;
        const VoiceBase* seen[VoicePool::kPlaces] = {};
        for (VoiceBase* v = firstActive(); v != nullptr && v != listEnd(); v = v->next) {
            check(n < kVoices);
            const int place = voicePlace(v);
            check(place >= 0 && voicePool(1).placeFlag(place) != 0);
            for (int i = 0; i < n; ++i)
                check(seen[i] != v);
            check(v->next->previous == v);
            seen[n++] = v;
        }
        check(std::isfinite(playbackRatio()) && playbackRatio() > 0.0);
    }
};

MidiFuzzPart& part()
{
    static MidiFuzzPart engine;
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    MidiFuzzPart& p = part();
    p.stopVoices(1);
    p.setLatch(data[0] & 1);
    p.setSustainPedalSwitch((data[0] >> 1) & 1);
    p.setParameter(2520, 0, 0, (data[0] & 4) ? 1.0f : 0.0f);
    p.setParameter(2522, 0, 0, (data[0] & 8) ? 1.0f : 0.0f);
    p.setParameter(2521, 0, 0, (data[0] & 16) ? 1.0f : 0.0f);
    p.setParameter(2510, 0, 0, indexToParameterValue(data[1] & 3));
    p.setParameter(2496, 0, 0, indexToParameterValue(data[2] & 15));
    p.setFixedVelocity(data[3] & 0x80 ? data[3] & 0x7F : 0);
    p.setParameter(2508, 0, 0, indexToParameterValue(data[4] % 25));
    p.setParameter(2509, 0, 0, indexToParameterValue(data[5] % 25));
    for (size_t i = 8; i + 4 <= size; i += 4) {
        int status = data[i];
        if ((status & 0xF0) == 0xC0)
            status = 0xB0;  // program changes re-apply every parameter: too slow to fuzz
        const int tag = data[i + 3] >> 6;
        check(p.send(status, data[i + 1], data[i + 2], data[i + 3] & 0x3F, tag == 1 ? 54 : tag == 2 ? 7 : 0) == 1);
        if (data[i + 3] == 0xFF)
            p.applyVoiceLimit(data[i + 2] & 7);
        p.advanceVoiceAges(128);
        p.checkVoices();
    }
    return 0;
}
