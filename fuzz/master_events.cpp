// Host event lists through the master's MIDI path, between renders of a few
// frames, with learns, mixing settings, MPE and capture modes taken from the
// input. Input: records of a kind byte and its bytes:
//   0 MIDI event (3 bytes)      1 SysEx dump (length byte, that many bytes)
//   2 learn (target choice, kind, number, channel)
//   3 mixing place (index choice, value byte)
//   4 switches (MPE on, capture mode, map mode)
//   5 hand over the list so far, then render (frames byte x 8 + 1)
#include "DadudOzuduv.h"
#include "FuzzSupport.h"
#include "../tests/master/StandInPart.h"
#include "MidiLearn.h"
#include "VstEventRecords.h"

#include <cstring>
#include <vector>

namespace {

// Stands in for a sounding part: it fills both channels of every active block with its level times
// the gain, so the master has a signal without a synth engine behind it.
class FuzzPart : public StandInPart {
public:
    explicit FuzzPart(float level) : level_(level) {}
    int renderPart(AudioBlockList& out, int, int, int*, int, float gain, float) override
    {
        for (int b = 0; b < out.activeBlockCount(); ++b) {
            AudioBlock* block = out.blockAt(b);
            for (unsigned s = 0; s < block->frameCount; ++s)
                block->channel(0)[s] = block->channel(1)[s] = level_ * gain;
        }
        return 1;
    }

private:
    float level_;
};

class FuzzMulti : public DadudOzuduv {
public:
    FuzzMulti() : DadudOzuduv(8) {}
    ~FuzzMulti() override { cleanup(); }
    // Parts get different levels so that they can be told apart: part 0 gives 0.1, part 7 gives
    // 0.8.
    MasterPart* createPartEngine(int i, void*) override { return new FuzzPart(0.1f * float(i + 1)); }
};

FuzzMulti& multi()
{
    // Built on the first input and kept for the whole process, since it is held by a plain pointer
    // that is not deleted. State therefore lasts from one input to the next, which is why the
    // entry point first clears the learns, the capture mode and the MPE settings.
    static FuzzMulti* m = [] {
        auto* made = new FuzzMulti;
        made->constructPartEngines(nullptr);
        made->reset();
        made->setNumOutputs(16);
        made->setSampleRate(48000.0f);
        made->resume();
        return made;
    }();
    return *m;
}

// Learn targets: master places, part places, and the load targets.
int learnTarget(int choice, int extra)
{
    switch (choice % 6) {
    case 0: return 86 + extra * 3;                 // mixing and settings
    case 1: return 1 + extra % 84;                 // the input mapper's places
    // The factor picks one of eight part ranges. For extra 9 that is range 1, so the target is 756
    // + 2974 + 7 + 9 = 3746.
    case 2: return 756 + 2974 * (extra % 8) + 7 + extra;
    case 3: return kLearnMultiTarget;
    case 4: return kLearnPatchTargetBase + extra % 50;
    default: return kLearnVoiceTargetBase + extra * 25;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzMulti& m = multi();
    m.clearLearns(0, 0);
    m.setLearnCaptureMode(0);
    m.mpeSettings() = MPE();

    std::vector<VstMidiEvent> midi;
    std::vector<VstSysExEventRecord> sysex;
    std::vector<std::vector<char>> dumps;
    std::vector<std::pair<int, int>> order;  // (0 midi / 1 sysex, index)
    // Every record uses up at least one input byte, so size bounds the number of records and these
    // vectors don't reallocate while the input is read.
    midi.reserve(size);
    sysex.reserve(size);
    dumps.reserve(size);
    static float channels[16][600];
    float* outputs[16];
    for (int c = 0; c < 16; ++c)
        outputs[c] = channels[c];
    LibraryItemRef item;
    item.name.assign("Item");
    item.library.assign("Factory");

    // Builds a host event list from order and passes it on, even when it is empty. Only order is
    // cleared afterwards; the records and dumps stay until the input ends, so addresses already
    // handed over remain valid and new indexes go on counting.
    auto handOver = [&] {
        // The event list ends in an array of pointers that is longer than its declared size, so
        // its memory comes from a vector of pointers, which gives the right alignment and zeroed
        // fields. The extra entry covers the rounding down of the division.
        std::vector<VstEvent*> pointers(sizeof(VstEvents) / sizeof(VstEvent*) + order.size() + 1);
        auto* list = reinterpret_cast<VstEvents*>(pointers.data());
        list->numEvents = int(order.size());
        VstEvent** slots = list->events;
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i].first == 0) {
                slots[i] = reinterpret_cast<VstEvent*>(&midi[size_t(order[i].second)]);
            } else {
                // A SysEx record and its dump are pushed together, so one index finds both. The
                // dump address is filled in here, once the bytes are in their final place.
                VstSysExEventRecord& e = sysex[size_t(order[i].second)];
                e.sysexDump = dumps[size_t(order[i].second)].data();
                slots[i] = reinterpret_cast<VstEvent*>(&e);
            }
        }
        m.processEvents(list);
        order.clear();
    };

    size_t at = 0;
    // Past the end of the input this gives 0, so a record cut short is completed with zeros.
    auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        switch (next() % 6) {
        case 0: {
            VstMidiEvent e{};
            e.type = kVstMidiEventType;
            e.byteSize = 32;
            for (int b = 0; b < 3; ++b)
                e.midiData[b] = char(next());
            midi.push_back(e);
            order.push_back({0, int(midi.size()) - 1});
            break;
        }
        case 1: {
            const int n = next();
            std::vector<char> dump;
            for (int b = 0; b < n && at < size; ++b)
                dump.push_back(char(next()));
            dump.push_back(0);  // never empty
            VstSysExEventRecord e{};
            e.type = kVstSysExEventType;
            // Keeps the length within the bytes held, the added zero included. A length byte of 5
            // with five bytes following gives 5; with only two left the dump holds 3 and the
            // length is 3; a length of 0 gives 0.
            e.dumpBytes = n < int(dump.size()) ? n : int(dump.size());
            dumps.push_back(std::move(dump));
            sysex.push_back(e);
            order.push_back({1, int(sysex.size()) - 1});
            break;
        }
        case 2: {
            const int choice = next(), extra = next();
            const int kinds[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0x10};
            const int kind = kinds[next() % 8];
            // When bit 0 of extra is set a second byte adds higher bits, so the number can reach
            // 32767 instead of 255.
            const int number = next() | (extra & 1 ? next() << 7 : 0);
            // Gives -1 to 16, so values on both sides of the sixteen channels 0 to 15 are tried.
            const int channel = int(next() % 18) - 1;
            // The bits of extra serve twice, as the offset of the target and as the switches
            // passed here.
            m.addLearn(learnTarget(choice, extra), kind, number, channel, extra & 2 ? 1 : 0, extra & 4 ? 1 : 0, 0,
                       extra & 8 ? 1 : 0, choice & 0x40 ? &item : nullptr, 0, 0);
            break;
        }
        case 3: {
            const int index = 86 + next() % 300;
            // The byte maps to -1.28 up to 1.27, so values outside 0 to 1 are sent too.
            const float value = float(int(next()) - 128) / 100.0f;
            m.setParameter(index, 0, 0, value);
            break;
        }
        case 4: {
            // One byte carries three settings. For 27, bit 0 turns MPE on, 13 % 3 gives capture
            // mode 1, and 3 % 4 gives 3 / 50 = 0.06 for parameter 4.
            const int switches = next();
            m.mpeSettings().masterValues[0] = switches & 1;
            m.setLearnCaptureMode((switches >> 1) % 3);
            m.setParameter(4, 0, 0, float((switches >> 3) % 4) / 50.0f);
            break;
        }
        default: {
            handOver();
            // Between 1 and 511 frames, which fits the 600 frames of each output channel. Raising
            // the factor means enlarging those arrays.
            const int frames = 1 + next() * 2;
            m.processReplacing(nullptr, outputs, frames);
            break;
        }
        }
    }
    // Events that came after the last render record are still in order and would otherwise be
    // dropped.
    handOver();
    // What the main thread does between blocks.
    m.drainAudioNotices();
    m.deliverPendingNotices();
    DadudOzuduv::drainMidiLog();
    return 0;
}
