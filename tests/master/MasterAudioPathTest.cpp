// The master's audio and MIDI path over stand-in parts that render a
// constant level: mute and solo, output pairs, aux sends and returns, the
// master gain and meters, long blocks; controller preparation, MPE, learn
// capture, learned notes and loads by name; no allocation on the audio path.
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "DiagnosticsLogFixture.h"
#include "HostListener.h"
#include "Index.h"
#include "InputMapper.h"
#include "KnobCurves.h"
#include "MasterTestEngine.h"
#include "MidiEventList.h"
#include "MidiLearn.h"
#include "MidiPort.h"
#include "PathTexts.h"
#include "SysExConverter.h"
#include "TestSupport.h"
#include "StandInPart.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VstEventRecords.h"
#include "WavFile.h"
#include "WellKnownFolders.h"

#include "../sampledb/IndexFixtures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using brastel::test::runCommand;

// The diagnostics log is switched on before the first test, so that the
// controller lines of the MIDI path can be read back.
testing::Environment* const diagnosticsOn = testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);
const auto logText = brastel::test::diagnosticsLogText;

// The search goes on one character after each hit, so overlapping matches count as well.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A part that renders a constant level (its own, times the gain it is
// given) on both channels and records what the master hands it.
class LevelPart : public StandInPart {
public:
    explicit LevelPart(float level) : level(level) {}
    // Adds the flag itself, so a stop that does not wait (0) leaves the count as it was.
    void stopBackgroundJobs(int wait) override { backgroundStops += wait; }

    // Overwrites the list instead of adding to it, so the sum of parts on a shared pair is the
    // master's work. The pan is recorded but not applied, which keeps both channels equal and the
    // expected levels simple.
    int renderPart(AudioBlockList& out, int frames, int first, int*, int isMuted, float g, float p) override
    {
        ++renders;
        firstOnPair = first;
        muted = isMuted;
        gain = g;
        pan = p;
        renderedFrames += frames;
        for (int b = 0; b < out.activeBlockCount(); ++b) {
            AudioBlock* block = out.blockAt(b);
            // The block's own frameCount is the limit, because the last block of a list may be
            // only partly filled.
            for (unsigned s = 0; s < block->frameCount; ++s) {
                block->channel(0)[s] = level * g;
                block->channel(1)[s] = level * g;
            }
        }
        return 1;
    }
    // Halving makes an adjusted value easy to tell from the raw one: a controller at 127 arrives
    // as 1.0 and is stored as 0.5.
    float adjustLearnValue(const MidiLearn*, int index, float value) override
    {
        adjustedIndex = index;
        return value * 0.5f;
    }
    // Records the tempo, then hands the call on, so the base engine's transport state is kept up
    // as well.
    void setTransport(int toBeat, int toBar, int perBeat, int perBar, float tempo, float beats) override
    {
        transportTempo = tempo;
        ++transports;
        RhEngine::setTransport(toBeat, toBar, perBeat, perBar, tempo, beats);
    }
    void setAuxSendLevels(const float* l) override { std::copy(l, l + 4, sends.begin()); }
    void setExpressionSwitch(int on) override { expression = on; }
    void markLatchedStop() override { ++latchedStops; }
    void transportStarted(int, int latch) override { startLatches.push_back(latch); }
    // Keeps the status byte of each MIDI event and skips SysEx. In the VST layout the note length
    // and offset fill the first 8 bytes of data, so data[8] is the first MIDI byte. The array is
    // fixed at 64 entries and further events are dropped, which keeps this callback free of
    // allocation.
    int processEvents(VstEvents* events) override
    {
        VstEvent* const* all = events->events;
        for (int e = 0; e < events->numEvents && eventCount < int(statuses.size()); ++e)
            if (all[e]->type == kVstMidiEventType)
                statuses[eventCount++] = static_cast<unsigned char>(all[e]->data[8]);
        return 1;
    }
    // Stores the path and answers what the test has set; the push may allocate, so this belongs to
    // the loading thread and not to the audio path.
    int loadPatchFile(const char* path, const char*, uint32_t) override
    {
        patchLoads.push_back(path);
        return patchAnswer;
    }
    // The name is copied into a string, so the record stays valid after the item is gone. The
    // thread is noted too, so that a test can show the load left the audio thread.
    int setLayerSoundSource(int layer, LibraryItemRef* item, ThinRule* rule, int known, int stopJobs) override
    {
        layerLoads.push_back({layer, std::string(item->name.text())});
        layerLoadThread = std::this_thread::get_id();
        layerLoadArgs = {rule == nullptr ? 0 : 1, known, stopJobs};
        return 1;
    }

    float level;
    int renders = 0, firstOnPair = -1, muted = -1, expression = -1, latchedStops = 0, backgroundStops = 0;
    long renderedFrames = 0;
    float gain = -1.0f, pan = -1.0f;
    std::array<float, 4> sends{};
    std::vector<int> startLatches;
    std::array<int, 64> statuses{};
    int eventCount = 0;
    int patchAnswer = 0;
    int adjustedIndex = -1, transports = 0;
    float transportTempo = 0.0f;
    std::vector<std::string> patchLoads;
    std::vector<std::pair<int, std::string>> layerLoads;
    std::thread::id layerLoadThread;
    std::array<int, 3> layerLoadArgs{};
};

class AudioMulti : public DadudOzuduv, public HostListener {
public:
    AudioMulti() : DadudOzuduv(8) {}
    // Runs while this class's overrides and its host listener side still exist; by the time the
    // base destructor runs, both are gone.
    ~AudioMulti() override { cleanup(); }
    // Part i plays 0.1 x (i + 1), from 0.1 for part 0 to 0.8 for part 7, so a level found in the
    // output tells which part it came from.
    MasterPart* createPartEngine(int i, void*) override { return new LevelPart(0.1f * float(i + 1)); }
    LevelPart& level(int i) { return *static_cast<LevelPart*>(part(i)); }
    // The indexes are borrowed: a test that sets them must keep them alive as long as loads can
    // run. Both are null until then.
    Index* searchIndex(int patches) override { return patches ? patchIndex : multiIndex; }
    // Opens nothing; it notes the request as path, library and kind joined by bars, so one string
    // comparison checks all three.
    int openMulti(const char* path, const char* library, int kind) override
    {
        multiOpens.push_back(std::string(path) + "|" + library + "|" + std::to_string(kind));
        return 1;
    }
    // Counts each record on its way through and then lets the real master apply it, so tests can
    // tell how often learns fired without losing their effect.
    int applyParameterRecord(int kind, float* value, const char* choice, MidiLearn* learn, int raw) override
    {
        ++records;
        return DadudOzuduv::applyParameterRecord(kind, value, choice, learn, raw);
    }
    // ---- host listener
    float getTempo() override { return 120.0f; }
    // Only the tempo and the playing flag are filled in; the other references keep what the caller
    // put there.
    double getTimeInfo(float& tempo, int&, int&, int&, int& playing, double) override
    {
        tempo = 120.0f;
        playing = hostPlaying;
        return 0.0;
    }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return offline; }
    void parameterChanged(int index, int, int, float value) override { reports.push_back({index, value}); }

    Index* patchIndex = nullptr;
    Index* multiIndex = nullptr;
    std::vector<std::string> multiOpens;
    std::vector<std::pair<int, float>> reports;
    int records = 0;
    int offline = 0;
    int hostPlaying = 0;
};

// The host's side: sixteen output channels of up to 9000 frames.
struct HostBuffers {
    // The buffers start at 7, a value no test expects, so a channel the master fails to write
    // cannot pass for silence.
    explicit HostBuffers(int frames = 9000) : data(16, std::vector<float>(size_t(frames), 7.0f))
    {
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[c].data();
    }
    // Channels lie in pairs: the right channel of pair 2 is host channel 2 x 2 + 1 = 5.
    float at(int pair, int channel, int frame) const { return data[size_t(2 * pair + channel)][size_t(frame)]; }
    float peak(int pair, int frames) const
    {
        float m = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < frames; ++f)
                m = std::max(m, std::fabs(at(pair, c, f)));
        return m;
    }
    std::vector<std::vector<float>> data;
    float* pointers[16];
};

// Event storage in the host's layout.
struct EventList {
    void midi(int status, int d1, int d2)
    {
        VstMidiEvent e{};
        e.type = kVstMidiEventType;
        e.byteSize = 32;
        e.midiData[0] = char(status);
        e.midiData[1] = char(d1);
        e.midiData[2] = char(d2);
        midiEvents.push_back(e);
        // A MIDI event is noted by its index, zero or above; SysEx events use negative numbers, so
        // one list keeps the order of both kinds.
        order.push_back(int(midiEvents.size()) - 1);
    }
    void sysex(const std::vector<unsigned char>& bytes)
    {
        dumps.push_back(bytes);
        VstSysExEventRecord e{};
        e.type = kVstSysExEventType;
        e.byteSize = int(sizeof(VstSysExEventRecord)) - 8;
        e.dumpBytes = int(bytes.size());
        sysexEvents.push_back(e);
        // The size after the push gives -1 for the first dump, -2 for the second. Starting at -1
        // keeps index 0 free for MIDI; build turns -1 back into 0 with -order - 1.
        order.push_back(-int(sysexEvents.size()));
    }
    // Pointers are taken only here, after the last event is in, because adding to the vectors may
    // move their contents. The result points into this object, so it is valid until another event
    // is added or the object goes away; after a change, build must run again.
    VstEvents* build()
    {
        midiEvents.reserve(midiEvents.size());
        // The header's size plus one pointer for each event is enough room whatever length the
        // header's own array is declared with.
        storage.assign(sizeof(VstEvents) + order.size() * sizeof(VstEvent*), 0);
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = int(order.size());
        VstEvent** slots = list->events;
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] >= 0) {
                slots[i] = reinterpret_cast<VstEvent*>(&midiEvents[size_t(order[i])]);
            } else {
                VstSysExEventRecord& e = sysexEvents[size_t(-order[i] - 1)];
                // Set at build time, so that a copied EventList points to its own bytes and not to
                // those of the list it was copied from.
                e.sysexDump = reinterpret_cast<char*>(dumps[size_t(-order[i] - 1)].data());
                slots[i] = reinterpret_cast<VstEvent*>(&e);
            }
        }
        return list;
    }
    std::vector<VstMidiEvent> midiEvents;
    std::vector<VstSysExEventRecord> sysexEvents;
    std::vector<std::vector<unsigned char>> dumps;
    std::vector<int> order;
    std::vector<unsigned char> storage;
};

struct AudioPath : ::testing::Test {
    // The parts are built before the sample rate is set, because a rate given to a master without
    // parts is dropped. The master also serves as its own host listener, which is how the tests
    // see its reports and steer the transport and the offline flag.
    void SetUp() override
    {
        multi.reset(new AudioMulti);
        multi->constructPartEngines(nullptr);
        multi->reset();
        multi->setHostListener(multi.get());
        multi->setNumOutputs(16);
        multi->setSampleRate(48000.0f);
        multi->resume();
    }
    // The output pair is a choice parameter, so the pair number goes through
    // indexToParameterValue; part 2 uses parameter 298.
    void route(int partIndex, int pair) { multi->setParameter(296 + partIndex, 0, 0, indexToParameterValue(pair)); }
    void render(int frames) { multi->processReplacing(nullptr, host.pointers, frames); }
    // The list is built anew on each call, so one EventList can be sent again or extended between
    // sends.
    void send(EventList& list) { multi->processEvents(list.build()); }
    // Declared before the master, so it is made first and is still there while the master is torn
    // down.
    ScopedStore store;
    std::unique_ptr<AudioMulti> multi;
    HostBuffers host;
};

TEST_F(AudioPath, SoloSilencesTheOtherPartsElseOnlyMutedPartsAreSilent)
{
    // Each part gets its own pair, so pair i of the host shows part i alone.
    for (int i = 0; i < 8; ++i)
        route(i, i);
    struct Case {
        std::vector<int> soloed, muted, audible;
    };
    const Case cases[] = {
        {{0, 1}, {}, {0, 1}},
        {{0, 1}, {0, 4}, {0, 1}},  // solo overrides mute
        {{}, {3, 5}, {0, 1, 2, 4, 6, 7}},
        {{}, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{6}, {2}, {6}},
    };
    for (const Case& c : cases) {
        // The cases share one master, so both groups of switches (197 on for solo, 180 on for
        // mute) go back to off before each case.
        for (int i = 0; i < 8; ++i) {
            multi->setParameter(197 + i, 0, 0, 0.0f);
            multi->setParameter(180 + i, 0, 0, 0.0f);
        }
        for (int i : c.soloed)
            multi->setParameter(197 + i, 0, 0, 1.0f);
        for (int i : c.muted)
            multi->setParameter(180 + i, 0, 0, 1.0f);
        render(512);
        for (int i = 0; i < 8; ++i) {
            const bool audible = std::find(c.audible.begin(), c.audible.end(), i) != c.audible.end();
            SCOPED_TRACE("part " + std::to_string(i));
            // The part is still told its state when it is silenced, so it can act on it; the
            // output is checked separately below.
            EXPECT_EQ(multi->level(i).muted, audible ? 0 : 1);
            if (audible) {
                // Level 0.75 is unity; pair A also passes the master gain (0.75).
                const float expected = 0.1f * float(i + 1) * knobToGain(0.75f) * (i == 0 ? knobToGain(0.75f) : 1.0f);
                EXPECT_NEAR(host.at(i, 0, 0), expected, 1e-5);
                EXPECT_NEAR(host.at(i, 1, 511), expected, 1e-5);
            } else {
                // Exactly zero, and the buffers began at 7, so the master has to write silence and
                // not just skip the pair.
                EXPECT_EQ(host.peak(i, 512), 0.0f);
            }
        }
    }
}

TEST_F(AudioPath, ThirdPairCarriesTheDryPartAndPairATheAuxReturn)
{
    // Only part 2 plays: on the third pair, with a send to aux 2.
    for (int i = 0; i < 8; ++i)
        if (i != 2)
            multi->setParameter(180 + i, 0, 0, 1.0f);
    route(2, 2);
    // With the master gain away from unity, a gain wrongly applied to the third pair would show in
    // its dry level.
    multi->setParameter(88, 0, 0, 0.5f);  // master gain well below unity
    const float dry = 0.3f * knobToGain(0.75f);
    const float master = knobToGain(0.5f);
    struct Case {
        float send;
        float pairA;
    };
    // A send may be negative and then inverts the return. Sizes as small as 0.0005 count as no
    // send at all, on either side of zero.
    const Case cases[] = {{0.5f, 0.5f * dry * master}, {0.0005f, 0.0f}, {-0.0005f, 0.0f}, {-0.5f, -0.5f * dry * master},
                          {1.0f, dry * master}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.send);
        // Sends lie four to a part from 231 on: part 2's second send is 231 + 8 + 1 = 240.
        multi->setParameter(231 + 4 * 2 + 1, 0, 0, c.send);
        render(512);
        for (int f : {0, 100, 511}) {
            EXPECT_NEAR(host.at(2, 0, f), dry, 1e-6);  // no rack, no master gain
            EXPECT_NEAR(host.at(2, 1, f), dry, 1e-6);
            EXPECT_NEAR(host.at(0, 0, f), c.pairA, 1e-6);
            EXPECT_NEAR(host.at(0, 1, f), c.pairA, 1e-6);
        }
        // The seven muted parts are routed nowhere special, so any leak from them or from the aux
        // return would appear on one of these pairs.
        for (int pair : {1, 3, 4, 5, 6, 7})
            EXPECT_EQ(host.peak(pair, 512), 0.0f);
        // The part receives the send as it was set, even a value so small that the master's own
        // mix drops it.
        EXPECT_FLOAT_EQ(multi->level(2).sends[1], c.send);
    }
}

TEST_F(AudioPath, PartsOnOnePairAddUpAndOnlyTheFirstIsToldSo)
{
    route(3, 1);
    route(5, 1);
    for (int i : {0, 1, 2, 4, 6, 7})
        multi->setParameter(180 + i, 0, 0, 1.0f);
    multi->setParameter(112 + 5, 0, 0, 0.5f);  // part 5's level
    multi->setParameter(95 + 3, 0, 0, 0.2f);   // part 3's pan reaches the part
    multi->setParameter(214 + 5, 0, 0, 1.0f);  // expression of part 5 only
    render(256);
    // The flag goes to the lowest numbered part on the pair, and the next part on the same pair
    // gets 0.
    EXPECT_EQ(multi->level(3).firstOnPair, 1);
    EXPECT_EQ(multi->level(5).firstOnPair, 0);
    EXPECT_FLOAT_EQ(multi->level(3).pan, 0.2f);
    EXPECT_EQ(multi->level(3).expression, 0);
    EXPECT_EQ(multi->level(5).expression, 1);
    EXPECT_FLOAT_EQ(multi->level(5).gain, knobToGain(0.5f));
    // Part 3 gives 0.4 at the default level and part 5 gives 0.6 at its own lower one. No master
    // gain enters, as this is not pair A.
    EXPECT_NEAR(host.at(1, 0, 17), 0.4f * knobToGain(0.75f) + 0.6f * knobToGain(0.5f), 1e-6);
    // A pair index beyond the outputs goes to the last pair.
    multi->setNumOutputs(4);
    // Four channels make two pairs, so pair 7 becomes pair 1, where part 5 already plays. Part 3
    // is again first and part 5 is not, which shows that the two still share a pair.
    route(3, 7);
    render(256);
    EXPECT_EQ(multi->level(3).firstOnPair, 1);
    EXPECT_EQ(multi->level(5).firstOnPair, 0);
}

TEST_F(AudioPath, BlocksLongerThanTheBuffersAreRenderedWhole)
{
    for (int i = 1; i < 8; ++i)
        multi->setParameter(180 + i, 0, 0, 1.0f);
    const int frames = 8192 + 640;
    // This call must not reach the parts either, since the count of renders checked at the end has
    // no place for it.
    multi->render(nullptr, 0, 0, 0, 0, 0);  // nothing to render into
    // Straight into lists of the full length, as a host with one long block.
    AudioBlockList lists[8];
    AudioBlockList* outputs[8];
    for (int i = 0; i < 8; ++i) {
        lists[i].setLength(frames);
        outputs[i] = &lists[i];
    }
    multi->render(outputs, frames, 1.0f, 0.5f, 1, 0);
    const float expected = 0.1f * knobToGain(0.75f) * knobToGain(0.75f);
    // Counts every sample of the right channel that is off the expected level, so gaps and wrong
    // gains both show, not silence alone.
    int silent = 0;
    for (int b = 0; b < lists[0].activeBlockCount(); ++b) {
        AudioBlock* block = lists[0].blockAt(b);
        for (unsigned s = 0; s < block->frameCount; ++s)
            silent += std::fabs(block->channel(1)[s] - expected) > 1e-6f;
    }
    EXPECT_EQ(silent, 0);
    // 8832 frames make 69 blocks of 128 with nothing left over (64 + 5).
    EXPECT_EQ(lists[0].activeBlockCount(), (frames + 127) / 128);
    EXPECT_EQ(multi->level(0).renderedFrames, frames);
    // The part gets slices of at most 4096 frames, so the long request arrives as three calls,
    // while the frame total above shows that none were lost or repeated.
    EXPECT_EQ(multi->level(0).renders, 3);  // 4096 + 4096 + 640
}

TEST_F(AudioPath, PairAKeepsStepWithTheRacksAndResumeStartsTheFeedersAgain)
{
    for (int i = 1; i < 8; ++i)
        multi->setParameter(180 + i, 0, 0, 1.0f);
    const float level = 0.1f * knobToGain(0.75f) * knobToGain(0.75f);
    render(512);
    EXPECT_NEAR(host.at(0, 0, 0), level, 1e-6);  // whole 32-sample blocks: no delay
    // A block that is no multiple of 32: the racks' blocks lag by 32 samples
    // from here on, and nothing is lost on the way.
    render(100);
    // 100 frames hold three blocks of 32 and 4 frames more. The output starts with 32 silent
    // samples, and the 68 after them carry the full level.
    for (int f = 0; f < 100; ++f)
        ASSERT_NEAR(host.at(0, 1, f), f < 32 ? 0.0f : level, 1e-6) << f;
    render(512);
    // The lag stays but is not added again: with a constant input, a second gap would show as
    // zeros somewhere in these 512 samples.
    for (int f = 0; f < 512; ++f)
        ASSERT_NEAR(host.at(0, 0, f), level, 1e-6) << f;
    // Resume drops the lag, so the first sample afterwards is at full level again, as in the first
    // render of this test.
    multi->resume();
    render(512);
    EXPECT_NEAR(host.at(0, 0, 0), level, 1e-6);
    EXPECT_NEAR(host.at(0, 0, 511), level, 1e-6);
}

TEST_F(AudioPath, APartAdjustsTheValueOfALearnOnItsParameter)
{
    // The learn takes the global index, the part's base plus 300, while the part itself is later
    // asked about its own index 300. Channel -1 accepts any channel, so the message on channel
    // index 2 matches.
    multi->addLearn(multi->partParameterBase(1) + 300, 0xB0, 50, -1, 0, 0, 0, 0, nullptr, 0, 0);
    EventList events;
    events.midi(0xB2, 50, 127);
    send(events);
    EXPECT_EQ(multi->level(1).adjustedIndex, 300);
    // 127 becomes 1.0 and the part's adjustment halves it before it is stored.
    EXPECT_FLOAT_EQ(multi->level(1).getParameter(300), 0.5f);
    // Notices raised while events are processed are set aside and become pending only through this
    // call, so it must come before the checks.
    multi->drainAudioNotices();
    EXPECT_TRUE(multi->isPending(4));
    EXPECT_EQ(multi->noticeNumber(), 300.0f);  // the part's own index
}

TEST_F(AudioPath, MetersTakeTheLargestSampleOfTheBlockAndTheEditorClearsThem)
{
    for (int i = 0; i < 8; ++i)
        multi->setParameter(180 + i, 0, 0, 1.0f);
    multi->setParameter(180 + 6, 0, 0, 0.0f);
    route(6, 1);
    // Part 6 plays on pair B; its inverted aux send is the only thing that reaches pair A, where
    // its level of 0.7 passes the part level and the master gain.
    multi->setParameter(231 + 4 * 6 + 0, 0, 0, -1.0f);  // part 6 inverted through aux 1 into pair A
    render(128);
    const float level = 0.7f * knobToGain(0.75f) * knobToGain(0.75f);
    EXPECT_NEAR(host.at(0, 0, 5), -level, 1e-6);
    EXPECT_NEAR(multi->takePeak(0), level, 1e-6);  // the size counts, not the sign
    EXPECT_NEAR(multi->takePeak(1), level, 1e-6);
    // Reading a peak clears it, so a second read without a render in between finds 0.
    EXPECT_EQ(multi->takePeak(0), 0.0f);
    // Stays at 0 even though pair B carries the dry part at this moment.
    EXPECT_EQ(multi->takePeak(2), 0.0f);
}

TEST_F(AudioPath, OfflineFlagAndTransportReachTheParts)
{
    multi->offline = 1;
    render(128);
    EXPECT_EQ(effectOfflineFlag.load(), 1);
    multi->offline = 0;
    // The global flag is refreshed by the render, so a change on the host's side is seen only
    // after the next block.
    render(128);
    EXPECT_EQ(effectOfflineFlag.load(), 0);

    multi->setParameter(129 + 2, 0, 0, 1.0f);  // latch of part 2
    // The master compares the playing state from block to block: going from 0 to 1 starts the
    // transport in the parts once, and the stop that follows adds no second start.
    multi->hostPlaying = 1;
    render(128);
    multi->hostPlaying = 0;
    render(128);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(multi->level(i).startLatches.size(), 1u);
        // Each part gets its own latch setting with the start, and only the latched part is marked
        // for the stop.
        EXPECT_EQ(multi->level(i).startLatches[0], i == 2 ? 1 : 0);
        EXPECT_EQ(multi->level(i).latchedStops, i == 2 ? 1 : 0);
    }
    multi->tempoChanged(133.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(multi->level(i).transportTempo, 133.0f);
    EXPECT_EQ(multi->tempoChanged(120.0f), 1);
    multi->setSampleRate(44100.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(multi->level(i).getSampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(multi->getSampleRate(), 44100.0f);
}

// A rate given before the parts exist is not kept for later: it still reads 0. A caller has to set
// it again once the parts are built.
TEST(AudioPathBeforeParts, SampleRateWaitsForTheParts)
{
    ScopedStore store;
    AudioMulti m;
    m.setSampleRate(96000.0f);
    EXPECT_EQ(m.getSampleRate(), 0.0f);
}

TEST_F(AudioPath, NothingIsAllocatedOnTheAudioPath)
{
    multi->addLearn(88, 0xB0, 20, -1, 0, 0, 0, 0, nullptr, 0, 0);
    multi->addLearn(183, 0x90, 60, -1, 0, 0, 0, 0, nullptr, 0, 0);
    multi->setParameter(231 + 1, 0, 0, 0.4f);
    // The events cover the different ways through the MIDI code in one list: a learned controller,
    // a complete NRPN, a learned note with its release, and the SysEx that raises a notice.
    EventList events;
    events.midi(0xB0, 20, 90);
    events.midi(0xB0, 99, 1);
    events.midi(0xB0, 98, 2);
    events.midi(0xB0, 6, 10);
    events.midi(0xB0, 38, 3);
    events.midi(0x90, 60, 100);
    events.midi(0x80, 60, 0);
    events.sysex({0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 1, 2, 0xF7});
    // Built once outside the counted section, because building allocates in the test's own
    // vectors.
    VstEvents* list = events.build();
    // One round before counting, so that storage set up on first use is not charged to the audio
    // path.
    multi->processEvents(list);
    render(512);
    // The sizes cover one block, one and two full slices of 4096, and 100, which is no multiple of
    // the racks' 32. The host buffers hold 9000 frames, so larger sizes would need larger buffers.
    for (int frames : {128, 512, 4096, 8192, 100}) {
        brastel::test::AllocationCounter counter;
        multi->processEvents(list);
        render(frames);
        EXPECT_EQ(counter.count(), 0u) << frames;
        EXPECT_EQ(counter.heapAllocations(), 0u) << frames;
    }
}

// ---- MIDI path

TEST_F(AudioPath, AnNrpnReachesTheLearnsOnceWhenComplete)
{
    // The learn's number is the two NRPN halves together: 1 x 128 + 2 = 130. The 1 among the later
    // arguments makes it an NRPN learn; plain controller learns pass 0 there.
    multi->addLearn(88, 0xB0, 1 * 128 + 2, -1, 0, 0, 0, 1, nullptr, 0, 0);
    // Empties what earlier tests left waiting, so that those lines are already in the text that is
    // cut off below.
    DadudOzuduv::drainMidiLog();
    const std::string before = logText();
    EventList events;
    events.midi(0xB3, 99, 1);
    events.midi(0xB3, 98, 2);
    events.midi(0xB3, 6, 100);
    events.midi(0xB3, 38, 5);
    send(events);
    EXPECT_EQ(multi->records, 1);
    multi->runMainThreadTasks();  // the lines reach the log from the main thread
    const std::string log = logText().substr(before.size());
    EXPECT_EQ(countOf(log, "MIDI CC event:  v1="), 4);
    // The two number halves and the first value half only prepare the message. The fourth
    // completes it with 100 x 128 + 5 = 12805, and only that one is passed to the learns.
    EXPECT_EQ(countOf(log, "ProcessIt=0"), 3);
    EXPECT_EQ(countOf(log, "MIDI CC event:  v1=38 (NRPN -> 130) v2=12805 ProcessIt=1"), 1);
    // The learn table takes a completed NRPN's 14-bit value over 0..16383.
    EXPECT_FLOAT_EQ(multi->getParameter(88), 12805.0f / 16383.0f);
    // The input mapper's table has the plain controllers, not the NRPN.
    EventList plain;
    plain.midi(0xB0, 74, 33);
    send(plain);
    EXPECT_EQ(multi->inputMapper()->controllerValue(74), 33);
    EXPECT_EQ(multi->inputMapper()->controllerValue(38), 0);
}

TEST_F(AudioPath, LearnedNoteOnIsTakenFromThePartsUnlessItsVelocityIsZero)
{
    // Parameter 183 is the mute switch of part 3 (180 + 3), so the learn toggles something that
    // can be read back.
    multi->addLearn(183, 0x90, 60, -1, 0, 0, 0, 0, nullptr, 0, 0);
    EventList events;
    events.midi(0x90, 60, 100);
    events.midi(0x90, 60, 0);
    events.midi(0x90, 61, 100);
    events.midi(0x80, 60, 0);
    send(events);
    for (int i = 0; i < 8; ++i) {
        const LevelPart& p = multi->level(i);
        // The count is still four: a taken note keeps its place in the list with its status set to
        // 0, and is not removed.
        ASSERT_EQ(p.eventCount, 4);
        EXPECT_EQ(p.statuses[0], 0);     // taken by the learn
        EXPECT_EQ(p.statuses[1], 0x90);  // velocity 0: passed on
        EXPECT_EQ(p.statuses[2], 0x90);  // no learn
        EXPECT_EQ(p.statuses[3], 0x80);
    }
    EXPECT_EQ(multi->getParameter(183), 0.0f);  // the release set the learn's target back
}

TEST_F(AudioPath, HeldNotesCountChannelsByNoteAndNotesByVelocityUntilReleased)
{
    multi->addLearn(183, 0x90, 50, -1, 0, 0, 0, 0, nullptr, 0, 0);
    EventList events;
    events.midi(0x90, 60, 100);
    events.midi(0x93, 60, 100);
    events.midi(0x91, 64, 7);
    events.midi(0x90, 50, 90);   // taken by its learn: no part holds it
    events.midi(0x95, 70, 120);
    events.midi(0x85, 70, 64);   // released by a note-off
    events.midi(0x92, 72, 33);
    events.midi(0x92, 72, 0);    // released by velocity 0
    send(events);
    // Filled with -1 first, so an entry that getHeldNotes does not write cannot pass for a count
    // of 0.
    int notes[128], velocities[128];
    std::fill(notes, notes + 128, -1);
    std::fill(velocities, velocities + 128, -1);
    multi->getHeldNotes(notes, velocities);
    struct Case {
        int index, note, velocity;
    };
    // Note 60 is held on channels 0 and 3 with velocity 100, so it counts 2 under note 60 and 2
    // under velocity 100. Index 64 serves as a note here, and the release velocity 64 of note 70
    // must not turn up in the other table.
    const Case cases[] = {{60, 2, 0}, {64, 1, 0}, {50, 0, 0}, {70, 0, 0}, {72, 0, 0}, {100, 0, 2},
                          {7, 0, 1},  {90, 0, 0}, {120, 0, 0}, {33, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(notes[c.index], c.note) << c.index;
        EXPECT_EQ(velocities[c.index], c.velocity) << c.index;
    }
    // Only notes 60 and 64 are left, which covers the indexes that the cases do not name.
    EXPECT_EQ(std::count_if(notes, notes + 128, [](int n) { return n != 0; }), 2);

    // "All notes off" releases its channel only.
    EventList off;
    // Channel 3 lets go of its note 60 and channel 0 keeps its own, so the count falls from 2 to
    // 1.
    off.midi(0xB3, 123, 0);
    send(off);
    multi->getHeldNotes(notes, velocities);
    EXPECT_EQ(notes[60], 1);
    EXPECT_EQ(notes[64], 1);
    EXPECT_EQ(velocities[100], 1);
    EventList sound;
    // Controller 120 releases channel 0, and an ordinary note-off releases the last note on
    // channel 1. After both, the two tables must be back to zero, with no count left behind or
    // gone negative.
    sound.midi(0xB0, 120, 0);
    sound.midi(0x81, 64, 0);
    send(sound);
    multi->getHeldNotes(notes, velocities);
    EXPECT_EQ(std::count_if(notes, notes + 128, [](int n) { return n != 0; }), 0);
    EXPECT_EQ(std::count_if(velocities, velocities + 128, [](int n) { return n != 0; }), 0);
}

TEST_F(AudioPath, MpeZonesAndBendRanges)
{
    multi->mpeSettings().masterValues[0] = 1;
    EventList events;
    // A registered parameter takes three controllers: 101 and 100 select the number, then 6
    // carries the value. Number 6 sets up an MPE zone and number 0 a channel's pitch bend range.
    auto rpn = [&](int channel, int number, int value) {
        events.midi(0xB0 | channel, 101, 0);
        events.midi(0xB0 | channel, 100, number);
        events.midi(0xB0 | channel, 6, value);
    };
    rpn(0, 6, 40);  // lower zone, the count clamped to 15 members
    send(events);
    // A reference to the live settings, so it also shows what the second list changes.
    const MPE& mpe = multi->mpeSettings();
    EXPECT_EQ(mpe.lower.memberCount, 15);
    EXPECT_FALSE(mpe.upper.isActive());

    // Starts an empty list; otherwise the first zone message would be sent a second time.
    events = EventList();
    rpn(9, 6, 5);     // channel index 9: the upper zone, five members
    rpn(15, 0, 120);  // bend range clamped to 96
    rpn(2, 0, 1);     // clamped to 2
    rpn(3, 0, 24);
    send(events);
    EXPECT_EQ(mpe.upper.memberCount, 5);
    // The master channel of the upper zone is 15 although the message came in on channel index 9.
    EXPECT_EQ(mpe.upper.master, 15);
    EXPECT_EQ(mpe.channels[15].pitchBendRange, 96);
    EXPECT_EQ(mpe.channels[2].pitchBendRange, 2);
    EXPECT_EQ(mpe.channels[3].pitchBendRange, 24);
    // Channel 4 got no bend message and keeps 48, so a range set on one member does not spread to
    // the others.
    EXPECT_EQ(mpe.channels[4].pitchBendRange, 48);
    // MPE messages do not reach the learns.
    EXPECT_EQ(multi->records, 0);
}

TEST_F(AudioPath, SysExNoticeOnlyForTheTenByteDump)
{
    // One dump is a byte too short and another differs only in its fifth byte, so both the length
    // and the header are put to the test.
    EventList nine, ten, other;
    nine.sysex({0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 1, 0xF7});
    ten.sysex({0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 1, 2, 0xF7});
    other.sysex({0xF0, 0x00, 0x96, 0x97, 0x02, 0x00, 0x00, 1, 2, 0xF7});
    // The rejected dumps go first, because a notice left pending by the good one would hide a
    // wrong result.
    for (EventList* e : {&nine, &other}) {
        send(*e);
        multi->drainAudioNotices();
        EXPECT_FALSE(multi->isPending(6));
    }
    send(ten);
    multi->drainAudioNotices();
    EXPECT_TRUE(multi->isPending(6));
    // The notice only says that such a dump came; it carries neither a value nor a number.
    EXPECT_EQ(multi->noticeValue(), nullptr);
    EXPECT_EQ(multi->noticeNumber(), 0.0f);
}

TEST_F(AudioPath, LearnCaptureModesAndNotices)
{
    // Binding a waiting learn.
    multi->armLearn(0, 0xB0);
    multi->beginLearn(88, nullptr, 0, nullptr);
    EventList bind;
    bind.midi(0xB1, 21, 64);
    send(bind);
    multi->drainAudioNotices();
    SimpleString text;
    // Taking the notice returns its text and clears it, so a later check starts clean.
    EXPECT_TRUE(multi->takeNotice(0, text));
    EXPECT_STREQ(text.text(), "Learn done");
    EXPECT_EQ(multi->records, 0);  // the binding message sets nothing

    // Mode 1 reports each controller through value notice 5.
    multi->setLearnCaptureMode(1);
    EventList cc;
    cc.midi(0xB3, 74, 10);
    send(cc);
    multi->drainAudioNotices();
    EXPECT_TRUE(multi->isPending(5));
    // The notice points to one shared record, which the next captured message overwrites. The
    // controller's value is in the notice number, its source in the record.
    EXPECT_EQ(multi->noticeValue(), &DadudOzuduv::capturedMessageRecord());
    EXPECT_EQ(multi->noticeNumber(), 10.0f);
    EXPECT_EQ(DadudOzuduv::capturedMessageRecord().number, 74);
    EXPECT_EQ(DadudOzuduv::capturedMessageRecord().channel, 3);
    EXPECT_EQ(DadudOzuduv::capturedMessageRecord().kind, 0xB0);
    // Mode 1 stays on after a report and goes on reporting, unlike mode 2 below, which ends
    // itself.
    EXPECT_EQ(multi->learnCaptureMode(), 1);

    // Mode 2 clears the editor links of the matching learns once, then ends.
    MidiLearn* learn = multi->addLearn(90, 0xB0, 75, -1, 0, 0, 0, 0, nullptr, 0, 0);
    ASSERT_NE(learn, nullptr);
    learn->guiView = 3;
    learn->guiPage = 2;
    SimpleString taken;
    // Removes the notice that mode 1 left, so it does not stay pending through the rest of the
    // test.
    multi->takeNotice(5, taken);
    multi->setLearnCaptureMode(2);
    EventList twice;
    twice.midi(0xB0, 75, 1);
    send(twice);
    // -1 stands for no view. The learn itself stays in the table and only loses its link to the
    // editor.
    EXPECT_EQ(learn->guiView, -1);
    EXPECT_EQ(learn->guiPage, 0);
    EXPECT_EQ(multi->learnCaptureMode(), 0);
    EXPECT_EQ(DadudOzuduv::capturedMessageRecord().number, 75);

    // With the mode at 0 a learn that sets its target leaves value notice 4.
    learn->guiView = 1;
    // The same message again, now with capture off: it sets the learn's target and must leave the
    // link just given to it alone.
    send(twice);
    EXPECT_EQ(learn->guiView, 1);
    multi->drainAudioNotices();
    EXPECT_TRUE(multi->isPending(4));
    EXPECT_EQ(multi->noticeValue(), learn);
    EXPECT_EQ(multi->noticeNumber(), -1.0f);  // a master target
}

TEST_F(AudioPath, LiveModeSkipsLearnsOfPartsThatAreNotLive)
{
    multi->setParameter(4, 0, 0, indexToParameterValue(InputMapper::kModeLive));
    InputMapper& mapper = *multi->inputMapper();
    // Slots need not follow the order of the parts, so each part's slot is looked up. All of them
    // are switched on except that of part 3.
    for (int i = 0; i < 8; ++i)
        multi->setParameter(26 + mapper.liveSlotOfPart(0, i), 0, 0, i == 3 ? 0.0f : 1.0f);
    // The checks below mean something only if live mode is on, part 3 is out and part 1 is in, so
    // the test stops here otherwise.
    ASSERT_EQ(mapper.getLiveMode(), 1);
    ASSERT_FALSE(mapper.isPartLive(3));
    ASSERT_TRUE(mapper.isPartLive(1));
    multi->addLearn(112 + 3, 0xB0, 30, -1, 0, 0, 0, 0, nullptr, 0, 0);     // level of part 3, any channel
    multi->addLearn(231 + 4 * 3 + 2, 0xB0, 31, -1, 0, 0, 0, 0, nullptr, 0, 0);  // a send of part 3
    multi->addLearn(113, 0xB0, 32, 0, 0, 0, 0, 0, nullptr, 0, 0);           // level of part 1, channel 1 only
    multi->addLearn(88, 0xB0, 33, -1, 0, 0, 0, 0, nullptr, 0, 0);            // belongs to no part
    // 115 is the level of part 3 (112 + 3) and 245 its third send (231 + 12 + 2). Both are read
    // beforehand, since the rule is that they do not change.
    const float level3 = multi->getParameter(115);
    const float send3 = multi->getParameter(245);
    EventList events;
    events.midi(0xB0, 30, 10);
    events.midi(0xB0, 31, 10);
    events.midi(0xB0, 32, 10);
    events.midi(0xB0, 33, 10);
    send(events);
    EXPECT_EQ(multi->getParameter(115), level3);
    EXPECT_EQ(multi->getParameter(245), send3);
    // Part 1 is live, so its learn goes through: 10 / 127 is about 0.079. The master gain belongs
    // to no part and is set the same way.
    EXPECT_NEAR(multi->getParameter(113), 10.0f / 127.0f, 1e-6);
    EXPECT_NEAR(multi->getParameter(88), 10.0f / 127.0f, 1e-6);
}

TEST_F(AudioPath, LearnedLiveSlotReportsARandomVelocityToTheHost)
{
    const int slot = 26;  // the first live slot of the simple behaviour
    multi->addLearn(slot, 0xB0, 40, -1, 0, 0, 0, 0, nullptr, 0, 0);
    EventList on, off;
    on.midi(0xB0, 40, 127);
    off.midi(0xB0, 40, 0);
    // Twenty rounds give forty reports, the even ones from pressing and the odd ones from
    // releasing.
    for (int round = 0; round < 20; ++round) {
        send(on);
        send(off);
    }
    ASSERT_EQ(multi->reports.size(), 40u);
    float low = 1.0f, high = 0.0f;
    for (size_t i = 0; i < multi->reports.size(); ++i) {
        EXPECT_EQ(multi->reports[i].first, slot);
        if (i % 2) {
            EXPECT_EQ(multi->reports[i].second, 0.0f);
        } else {
            low = std::min(low, multi->reports[i].second);
            high = std::max(high, multi->reports[i].second);
        }
    }
    // The controller sends 127, which would be 1.0, yet each press is reported as a value from 0.6
    // up to but not including 1. A release is always reported as 0.
    EXPECT_GE(low, 0.6f);
    EXPECT_LT(high, 1.0f);
    EXPECT_GT(high - low, 0.01f);  // not one fixed value
    // The trigger source must be reset after each learn, or the next change of a slot would be put
    // down to the wrong source.
    EXPECT_EQ(multi->inputMapper()->pendingTriggerSource(), InputMapper::kSourceNone);
}

// The hardware synthesizer's port: its converted SysEx reaches the learns
// and the parts after the host's list of the same block.
class NrpnConverter : public SysExConverter {
public:
    NrpnConverter() : SysExConverter("Test Synth") {}
    // Sends the second byte of the dump as NRPN 130. The length check comes first, as a shorter
    // dump may have no such byte.
    void convert(int count, const std::uint8_t* bytes, int channel, MidiEventList& list) override
    {
        if (count >= 3)
            buildNRPNmessagesFromSysEx(130, bytes[1], channel, list, true);
    }
};

TEST_F(AudioPath, TheHardwarePortsEventsFollowTheHostsList)
{
    multi->addLearn(88, 0xB0, 130, -1, 0, 0, 0, 1, nullptr, 0, 0);
    multi->openHardwareSynthPort("00", "Test Synth");
    MidiPort* port = multi->hardwareSynthPort();
    ASSERT_NE(port, nullptr);
    port->openWithConverter(new NrpnConverter, "Test Synth");
    // The port collects single bytes and converts the dump once 0xF7 ends it. What it has
    // converted waits there until the next block's events are processed.
    for (std::uint8_t b : {0xF0, 0x20, 0xF7})
        port->receiveByte(b);
    EventList host;
    host.midi(0x90, 64, 80);
    send(host);
    EXPECT_EQ(multi->records, 1);
    // The middle byte 0x20 is 32, so the parameter becomes 32 / 16383, about 0.002.
    EXPECT_NEAR(multi->getParameter(88), 0x20 / 16383.0f, 1e-6);  // the 14-bit value the converter sends
    for (int i = 0; i < 8; ++i) {
        // Unlike a learned note, the controllers of a learned NRPN still reach the parts, so each
        // part sees all four of them behind the host's note.
        ASSERT_EQ(multi->level(i).eventCount, 5);  // the note, then CC 99, 98, 6, 38
        EXPECT_EQ(multi->level(i).statuses[0], 0x90);
        EXPECT_EQ(multi->level(i).statuses[1], 0xB0);
    }
    multi->closeHardwareSynthPort();
}

// ---- loads by name

struct Libraries {
    // Writes real item files to disk before the indexes are made over them, because the indexes
    // find only what is in the folders at that moment. Both libraries are called Factory, the name
    // that itemNamed gives its items.
    Libraries()
    {
        root = brastel::test::makeTempDir("named");
        indexfixtures::writeItem(root + "/P/Pads/Warm.brsp", "Mood=Soft;");
        indexfixtures::writeItem(root + "/P/Pads/Cold.brsp", "Mood=Hard;");
        indexfixtures::writeItem(root + "/P/Pads/Alien.brsp", "Mood=Odd;");
        indexfixtures::writeItem(root + "/M/Sets/Evening.brsm", "Mood=Calm;");
        PointerArray patches, multis;
        patches.addPointer(indexfixtures::makeLibrary(root + "/P", "Factory", nullptr, 0, "brsp"));
        multis.addPointer(indexfixtures::makeLibrary(root + "/M", "Factory", nullptr, 0, "brsm"));
        patchIndex.reset(new Index(patches, -1));
        multiIndex.reset(new Index(multis, -1));
    }
    std::string root;
    std::unique_ptr<Index> patchIndex, multiIndex;
};

// Sets the name and the library but no path, so a load has to find the file through the index.
void itemNamed(LibraryItemRef& item, const char* name)
{
    item.name.assign(name);
    item.library.assign("Factory");
}

// Holds every thread of the general-purpose pool until released.
struct PoolBlocker {
    // Starts the pool with a job that does nothing, asks how many threads it has, then occupies
    // each with a hold job. The constructor returns only when all of them run, so any job added
    // later has to wait in the queue.
    PoolBlocker()
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::addJob(nullptr, &PoolBlocker::noop, 1, 0, false, true);  // starts the pool
        ThreadPool::waitUntilAllThreadsIdle();
        int pending = 0;
        ThreadPool::getSubPoolStatus(0, &pending, &threads);
        for (int t = 0; t < threads; ++t)
            ThreadPool::addJob(this, &PoolBlocker::hold, 9, 0, false, true);
        while (running.load() < threads)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The held jobs read this object's flags, so it may not go away before they have ended.
    ~PoolBlocker() { release(); }
    // Opens the gate and waits until the pool is idle, so jobs queued behind the held ones have
    // run as well when this returns. Calling it again does no harm, which the destructor relies
    // on.
    void release()
    {
        open.store(1);
        ThreadPool::waitUntilAllThreadsIdle();
    }
    static void noop(void*) {}
    static void hold(void* self)
    {
        auto* b = static_cast<PoolBlocker*>(self);
        b->running.fetch_add(1);
        while (!b->open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int threads = 0;
    std::atomic<int> running{0}, open{0};
};

TEST_F(AudioPath, ProgramChangeLearnsLoadOnlyTheLatestPatchThatHadNotStarted)
{
    Libraries libraries;
    multi->patchIndex = libraries.patchIndex.get();
    LibraryItemRef warm, cold;
    itemNamed(warm, "Warm");
    itemNamed(cold, "Cold");
    // The target is a base number plus the part: 888888888 + 4 loads a patch into part 4.
    multi->addLearn(888888888 + 4, 0xC0, 3, -1, 0, 0, 0, 0, &warm, 0, 0);
    multi->addLearn(888888888 + 4, 0xC0, 4, -1, 0, 0, 0, 0, &cold, 0, 0);
    {
        PoolBlocker blocker;
        EventList events;
        events.midi(0xC0, 3, 0);
        events.midi(0xC0, 4, 0);
        send(events);
        // Every pool thread is held, so a load seen here could only have run on the thread that
        // processed the events.
        EXPECT_TRUE(multi->level(4).patchLoads.empty());  // nothing on the audio thread
        EXPECT_EQ(multi->records, 2);
    }
    // Leaving the scope above released the pool and waited for it. The request for Cold replaced
    // the one for Warm, which had not started, so one load is left although both learns fired.
    ASSERT_EQ(multi->level(4).patchLoads.size(), 1u);
    EXPECT_EQ(multi->level(4).patchLoads[0], libraries.root + "/P/Pads/Cold.brsp");
    EXPECT_EQ(multi->level(4).backgroundStops, 1);
    EXPECT_TRUE(multi->multiOpens.empty());

    // One alone loads as soon as the pool takes it.
    EventList again;
    // Comes in on channel 5; the learn was added with channel -1 and accepts it.
    again.midi(0xC5, 3, 0);
    send(again);
    ThreadPool::waitUntilAllThreadsIdle();
    brastel::test::eventually([&] { return multi->level(4).patchLoads.size() >= 2; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    ASSERT_EQ(multi->level(4).patchLoads.size(), 2u);
    EXPECT_EQ(multi->level(4).patchLoads[1], libraries.root + "/P/Pads/Warm.brsp");
}

TEST_F(AudioPath, LoadsByNameThatFindNothingSayWhichName)
{
    Libraries libraries;
    multi->patchIndex = libraries.patchIndex.get();
    multi->multiIndex = libraries.multiIndex.get();
    LibraryItemRef missing, alien, evening, empty;
    itemNamed(missing, "Nowhere");
    itemNamed(alien, "Alien");
    itemNamed(evening, "Evening");
    // The five learns differ in how far they get: a name that is not in the index, a patch the
    // part refuses, a multi that opens, an item without a name, and a part number beyond the last.
    multi->addLearn(888888888 + 1, 0xC0, 1, -1, 0, 0, 0, 0, &missing, 0, 0);
    multi->addLearn(888888888 + 1, 0xC0, 2, -1, 0, 0, 0, 0, &alien, 0, 0);
    multi->addLearn(888888887, 0xC0, 3, -1, 0, 0, 0, 0, &evening, 0, 0);
    multi->addLearn(888888887, 0xC0, 4, -1, 0, 0, 0, 0, &empty, 0, 0);
    multi->addLearn(888888888 + 40, 0xC0, 5, -1, 0, 0, 0, 0, &alien, 0, 0);  // no such part
    multi->level(1).patchAnswer = 2;  // a patch of another product
    struct Case {
        int program;
        const char* notice;  // null: none
    };
    const Case cases[] = {
        {1, "Cannot find Patch or Multi named Nowhere"},
        {2, "Cannot find Patch or Multi named Alien"},
        {3, nullptr},
        {4, nullptr},
        {5, "Cannot find Patch or Multi named Alien"},
    };
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::addJob(nullptr, &PoolBlocker::noop, 1, 0, false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        SimpleString old;
        // Clears the notice of the case before, so that the wait below does not end on an old one.
        multi->takeNotice(1, old);
        const size_t opens = multi->multiOpens.size();
        EventList events;
        events.midi(0xC0, c.program, 0);
        send(events);
        // Until the notice, the multi's opening, or a while for a learn
        // that queues nothing.
        for (int t = 0; t < 200; ++t) {
            // The empty item brings neither a notice nor an opening, so its case gives up after 21
            // turns of 2 ms. The others may take up to 200 turns, about 0.4 s.
            if (multi->isPending(1) || multi->multiOpens.size() > opens || (c.program == 4 && t > 20))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ThreadPool::waitUntilAllThreadsIdle();
        SimpleString text;
        EXPECT_EQ(multi->takeNotice(1, text), c.notice != nullptr);
        if (c.notice)
            EXPECT_STREQ(text.text(), c.notice);
        // The learn leaves its own notice 4 whether or not the load succeeds. It is taken at the
        // end of each turn so that the next one has to raise it again.
        multi->drainAudioNotices();
        EXPECT_TRUE(multi->isPending(4));
        EXPECT_EQ(multi->noticeNumber(), 0.0f);  // a special target: the message's value
        SimpleString four;
        multi->takeNotice(4, four);
    }
    ASSERT_EQ(multi->multiOpens.size(), 1u);
    // The path comes from the index, not from the learn, which knew only the name and the library.
    EXPECT_EQ(multi->multiOpens[0], libraries.root + "/M/Sets/Evening.brsm|Factory|5");
    EXPECT_EQ(multi->level(1).patchLoads.size(), 1u);  // Alien was read, and refused
    // Opening the multi stops the background jobs of each part once; part 1 has one stop more from
    // its own patch load. Names that were not found stop nothing.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(multi->level(i).backgroundStops, i == 1 ? 2 : 1) << i;
}

TEST_F(AudioPath, LayerLearnLoadsTheSoundSourceOnAPoolThread)
{
    LibraryItemRef strings;
    itemNamed(strings, "Strings");
    const int part = 5, layer = 1;
    // Layer targets start at 888888938 with 128 places to a part: part 5, layer 1 is 641 above the
    // start.
    multi->addLearn(888888938 + part * 128 + layer, 0x90, 70, -1, 0, 0, 0, 0, &strings, 0, 0);
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::addJob(nullptr, &PoolBlocker::noop, 1, 0, false, true);
    EventList events;
    events.midi(0x90, 70, 90);
    send(events);
    // The load runs on another thread, so the test polls for it and does not expect it right after
    // the send.
    brastel::test::eventually([&] { return !multi->level(part).layerLoads.empty(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    ASSERT_EQ(multi->level(part).layerLoads.size(), 1u);
    EXPECT_EQ(multi->level(part).layerLoads[0], (std::pair<int, std::string>{layer, "Strings"}));
    EXPECT_NE(multi->level(part).layerLoadThread, std::this_thread::get_id());
    // No rule for thinning, nothing marked as known, and the layer's running jobs are to be
    // stopped.
    EXPECT_EQ(multi->level(part).layerLoadArgs, (std::array<int, 3>{0, 0, 1}));
    // The learn also sets a parameter of the layer itself, place 7 with 422 places to a layer: 422
    // + 7 = 429.
    EXPECT_FLOAT_EQ(multi->level(part).getParameter(422 * layer + 7), indexToParameterValue(10000));
    EXPECT_EQ(multi->level(part).statuses[0], 0);  // the learned note stays with the learn
}

TEST_F(AudioPath, TeardownDropsQueuedLoadsByName)
{
    Libraries libraries;
    multi->patchIndex = libraries.patchIndex.get();
    LibraryItemRef warm;
    itemNamed(warm, "Warm");
    multi->addLearn(888888888 + 2, 0xC0, 3, -1, 0, 0, 0, 0, &warm, 0, 0);
    // The load must still be in the queue when it is dropped, so the pool is held before the event
    // is sent.
    PoolBlocker blocker;
    EventList events;
    events.midi(0xC0, 3, 0);
    send(events);
    // Has to come before the release, or the freed threads would start the load first.
    multi->stopNamedLoads();
    blocker.release();
    EXPECT_TRUE(multi->level(2).patchLoads.empty());
    // Later requests are taken again.
    send(events);
    // Dropping the queue does not close it: the same learn sends a new request, and this one
    // loads.
    ThreadPool::waitUntilAllThreadsIdle();
    brastel::test::eventually([&] { return !multi->level(2).patchLoads.empty(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    EXPECT_EQ(multi->level(2).patchLoads.size(), 1u);
}

// ---- outside input: event lists from MIDI files, pairs measured as WAV files

TEST_F(AudioPath, EventListsFromMidiFilesRenderPairsThatSoxAndNumpyMeasure)
{
    const std::string dir = brastel::test::makeTempDir("pairs");
    const std::string script = brastel::test::systemPython() + " "
                               + brastel::test::sourcePath("tests/master/scripts/master_pairs.py");
    std::string listing;
    // The script writes the MIDI files and prints their events as text, and the printed listing is
    // what the loop below reads. If it fails, its output becomes the failure message.
    ASSERT_EQ(runCommand(script + " events " + dir, &listing), 0) << listing;

    // The scene the script measures against.
    for (int i = 0; i < 8; ++i)
        multi->setParameter(180 + i, 0, 0, i == 2 || i == 4 ? 0.0f : 1.0f);
    route(2, 2);
    route(4, 4);
    // These learns let the files move the scene: controller 20 the master gain, controller 21 the
    // second send of part 2, and note 60 the mute switch of part 4.
    multi->addLearn(88, 0xB0, 20, -1, 0, 0, 0, 0, nullptr, 0, 0);
    multi->addLearn(231 + 4 * 2 + 1, 0xB0, 21, -1, 0, 0, 0, 0, nullptr, 0, 0);
    multi->addLearn(180 + 4, 0x90, 60, -1, 0, 0, 0, 0, nullptr, 0, 0);

    std::vector<EventList> lists;
    std::istringstream lines(listing);
    std::string word;
    // Each line starts with a word: list opens a new event list, midi is followed by three hex
    // bytes, and sysex by hex bytes up to the end of the line.
    while (lines >> word) {
        if (word == "list") {
            int n = 0;
            lines >> n;
            lists.emplace_back();
        } else if (word == "midi") {
            std::string a, b, c;
            lines >> a >> b >> c;
            lists.back().midi(std::stoi(a, nullptr, 16), std::stoi(b, nullptr, 16), std::stoi(c, nullptr, 16));
        } else if (word == "sysex") {
            // A dump has no fixed length, so the rest of the line is taken whole and split up
            // afterwards.
            std::string rest;
            std::getline(lines, rest);
            std::istringstream bytes(rest);
            std::vector<unsigned char> dump;
            for (std::string x; bytes >> x;)
                dump.push_back(static_cast<unsigned char>(std::stoi(x, nullptr, 16)));
            lists.back().sysex(dump);
        }
    }
    // Stops here if the listing was not read as expected, since the phases below index three
    // lists.
    ASSERT_EQ(lists.size(), 3u);
    ASSERT_EQ(lists[0].order.size(), 4u);

    const int frames = 1024;
    const char* names = "ABCDEFGH";
    for (int phase = 1; phase <= 3; ++phase) {
        send(lists[size_t(phase - 1)]);
        // Set after the list was sent, so a controller in it cannot overwrite the value. A learned
        // controller gives 0 to 1, so the negative send has to be set directly.
        if (phase == 2)
            multi->setParameter(231 + 4 * 2 + 1, 0, 0, -0.5f);
        std::vector<std::vector<float>> pairs(8, std::vector<float>(2 * frames));
        // Two renders of 512 frames fill one file of 1024. The samples are interleaved at 2 x
        // (half x 512 + f) + c, so the right channel of the second half starts at 1025.
        for (int half = 0; half < 2; ++half) {
            render(512);
            for (int p = 0; p < 8; ++p)
                for (int f = 0; f < 512; ++f)
                    for (int c = 0; c < 2; ++c)
                        pairs[size_t(p)][size_t(2 * (half * 512 + f) + c)] = host.at(p, c, f);
        }
        for (int p = 0; p < 8; ++p) {
            WavFile wav;
            const std::string path = dir + "/phase" + std::to_string(phase) + "_pair_" + names[p] + ".wav";
            // The answers differ: opening gives 0 on success, writing gives 1.
            ASSERT_EQ(wav.openForWriting(path.c_str(), 48000, 2, 4, frames), 0);
            ASSERT_EQ(wav.writeFrames(pairs[size_t(p)].data(), frames), 1);
            wav.close();
        }
    }
    multi->drainAudioNotices();
    EXPECT_FALSE(multi->isPending(6));  // the file's SysEx is not the notice's
    std::string report;
    EXPECT_EQ(runCommand(script + " measure " + dir, &report), 0) << report;
    // Three phases with eight pairs each make 24 measured files.
    EXPECT_EQ(countOf(report, " ok "), 24) << report;
    EXPECT_EQ(countOf(report, "dB ok"), 2) << report;
    // The script works out the gain steps from the files alone, so these two figures check the
    // learned master gain without using the program's own curve.
    EXPECT_NE(report.find("master gain 1 -7.04"), std::string::npos) << report;
    EXPECT_NE(report.find("master gain 2 9.54"), std::string::npos) << report;
}

}  // namespace
