// The arpeggiator's element of a patch: attributes, pattern ("ARPSEQ2" or
// "ARPSEQ") with its span markers and the feel sequence, read on a full load;
// then the pattern played for a while (steps, slides, late notes, a
// recording), the span moved both ways, and a write of what was read read back.
#include "../tests/master/ArpStandInPart.h"
#include "FuzzSupport.h"

#include <cstdlib>

namespace {

void play(Arpeggiator& arp, ArpStandInPart& part)
{
    const SliceSequence& pattern = arp.workingSequence();
    const int steps = pattern.count() < 40 ? pattern.count() : 40;
    for (int i = 0; i + 1 < steps; ++i) {
        const SliceSequenceStep* s = pattern.stepAt(i);
        part.songPosition = 0.25f * static_cast<float>(i);
        part.setChoice(kArpMode, i % kArpModeCount);
        part.setChoice(kArpOct, i % 7);
        arp.onPlayerEvent(2, -s->sliceIndex, s->velocity, 6000.0f * static_cast<float>(1 + i % 3),
                          0.25f * static_cast<float>(i), 6000.0f * static_cast<float>(i), 0);
    }
    arp.catchLateNote();
    for (const StartedArpNote& n : part.started)
        if (n.note < 0 || n.note > 127 || n.stepVelocity < 0 || n.stepVelocity > 127 || n.playedVelocity < 0)
            std::abort();   // notes and velocities reach the part in range
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArpStandInPart host;
    host.hold({60, 64, 67}, 90);
    host.playerStep = ArpPlayerStep{0, 57 - Arpeggiator::kValueBias, 24000.0f, 20000.0f};
    Arpeggiator arp(&host);
    readArpElement(arp, brastel::fuzz::inputText(data, size));
    // The span as a patch may hold it, kept to a size a part can play.
    if (arp.getSpanChoice() > 256)
        host.setChoice(kArpSpan, 256);

    const std::string saved = writeArpElement(arp);
    arp.startRecording(nullptr, 1);
    play(arp, host);
    host.songPosition = 100.0f;
    arp.pollRecording(nullptr);

    const int span = arp.getSpanChoice();
    host.setChoice(kArpSpan, span / 2);
    arp.spanChanged();
    host.setChoice(kArpSpan, span);
    arp.spanChanged();
    SliceSequence copy;
    if (arp.copyPatternSteps(copy, 2)) {
        for (int i = 0; i + 1 < copy.count(); ++i)
            if (copy.stepAt(i)->velocity >= Arpeggiator::kCutMarker)
                std::abort();   // the working pattern never carries the cut marker
    }

    ArpStandInPart again;
    again.hold({48, 72}, 127);
    Arpeggiator back(&again);
    readArpElement(back, saved);
    play(back, again);
    return 0;
}
