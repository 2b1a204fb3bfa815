// The impulse file reader, the impulse slot with its load jobs and folder
// cache, the lookup by name and the saved choices. Impulse files come from
// python's wave module and sox; sox also decodes them for comparison.
#include "ImpulseTestKit.h"

#include "DiagnosticsLog.h"
#include "DiagnosticsLogFixture.h"
#include "ImpulseFile.h"
#include "ImpulseIndex.h"
#include "ImpulseReverb.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <tinyxml.h>

#include <cstring>
#include <fstream>
#include <new>

namespace {

using brastel::test::runCommand;

// The diagnostics log is switched on before the first test, so that the
// refusals the loader writes there can be read back.
testing::Environment* const diagnosticsOn = testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);
const auto logText = brastel::test::diagnosticsLogText;

// A file decoded by sox: interleaved floats and the channel count.
struct Decoded {
    std::vector<float> samples;
    int channels = 0;
    int frames() const { return channels ? int(samples.size()) / channels : 0; }
    float at(int frame, int channel) const { return samples[size_t(frame) * channels + channel]; }
};

Decoded soxDecode(const std::string& path)
{
    Decoded d;
    std::string out;
    runCommand("soxi -c " + path, &out);
    d.channels = std::atoi(out.c_str());
    const std::string raw = brastel::test::makeTempDir("decoded") + "/d.f32";
    runCommand("sox -D " + path + " -t f32 " + raw);
    d.samples = readFloats(raw);
    return d;
}

// Records the impulses handed over (and passes sound through).
class ImpulseRecorder : public DspProcessor {
public:
    void reset() override { ++resets; }
    void setup(int, int, float rate) override { setupRate = rate; }
    float setNormalized(int, int, float) override { return 0.0f; }
    void loadImpulse(int which, float* frames, int frameCount) override
    {
        ++loads;
        lastWhich = which;
        impulse.assign(frames, frames + 2 * size_t(frameCount));
    }
    void process(SignalBlock* outputs, SignalBlock* inputs, int) override
    {
        for (int c = 0; c < 2; ++c)
            std::copy(inputs[c].data, inputs[c].data + 32, outputs[c].data);
    }
    std::vector<float> impulse;
    int loads = 0, resets = 0, lastWhich = -1;
    float setupRate = 0.0f;
};

const std::vector<std::string> kFixtureFiles = {"a_dirac16.wav", "b_noise16.wav", "c_mono16.wav", "d_three16.wav",
                                                "e_noise24.wav", "f_float.wav",   "g_long24.wav"};

std::string riff(const std::string& chunks)
{
    std::string out = "RIFF";
    const uint32_t size = uint32_t(chunks.size() + 4);
    out.append(reinterpret_cast<const char*>(&size), 4);
    return out + "WAVE" + chunks;
}

std::string chunk(const char* id, const std::string& body, uint32_t declared = UINT32_MAX)
{
    const uint32_t size = declared == UINT32_MAX ? uint32_t(body.size()) : declared;
    std::string out(id, 4);
    out.append(reinterpret_cast<const char*>(&size), 4);
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

std::string fmt(int tag, int channels, int rate, int bits, int blockAlign = -1)
{
    const uint16_t t = uint16_t(tag), c = uint16_t(channels), b = uint16_t(bits);
    const uint16_t align = uint16_t(blockAlign < 0 ? channels * bits / 8 : blockAlign);
    const uint32_t r = uint32_t(rate), byteRate = uint32_t(rate) * align;
    std::string body;
    body.append(reinterpret_cast<const char*>(&t), 2);
    body.append(reinterpret_cast<const char*>(&c), 2);
    body.append(reinterpret_cast<const char*>(&r), 4);
    body.append(reinterpret_cast<const char*>(&byteRate), 4);
    body.append(reinterpret_cast<const char*>(&align), 2);
    body.append(reinterpret_cast<const char*>(&b), 2);
    return body;
}

} // namespace

// ---------------------------------------------------------------- the reader

TEST(ImpulseFile, ReadsEveryFixtureAsSoxDecodesIt)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    for (const std::string& name : kFixtureFiles) {
        SCOPED_TRACE(name);
        const std::string path = impulseFixtureFolder() + "/" + name;
        const Decoded sox = soxDecode(path);
        ImpulseFileData data;
        SimpleString error;
        ASSERT_TRUE(readImpulseFile(path.c_str(), kMaxImpulseFrames, data, error)) << error.text();
        EXPECT_EQ(data.channels, sox.channels);
        EXPECT_EQ(data.framesInFile, sox.frames());
        EXPECT_EQ(data.frames, std::min(sox.frames(), kMaxImpulseFrames));
        EXPECT_EQ(data.sampleRate, 44100);
        const int right = sox.channels == 2 ? 1 : 0;
        for (int i = 0; i < data.frames; ++i) {
            ASSERT_NEAR(data.interleaved[2 * i], sox.at(i, 0), 1e-7f) << i;
            ASSERT_NEAR(data.interleaved[2 * i + 1], sox.at(i, right), 1e-7f) << i;
        }
    }
}

TEST(ImpulseFile, RefusesDamagedAndOversizedHeaders)
{
    const std::string frames(64, '\x10');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", frames)).substr(4)},
        {"no WAVE", "RIFF\x10\0\0\0AVI " + chunk("data", frames)},
        {"chunk past the end", riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", frames, 1u << 30))},
        {"fmt past the end", riff(chunk("fmt ", fmt(1, 2, 44100, 16), 0xFFFFFFF0u))},
        {"fmt too short", riff(chunk("fmt ", fmt(1, 2, 44100, 16).substr(0, 12)) + chunk("data", frames))},
        {"fmt huge", riff(chunk("fmt ", fmt(1, 2, 44100, 16) + std::string(5000, '\0')) + chunk("data", frames))},
        {"no channels", riff(chunk("fmt ", fmt(1, 0, 44100, 16, 2)) + chunk("data", frames))},
        {"65 channels", riff(chunk("fmt ", fmt(1, 65, 44100, 16)) + chunk("data", std::string(130 * 2, '\0')))},
        {"12-bit", riff(chunk("fmt ", fmt(1, 1, 44100, 12, 2)) + chunk("data", frames))},
        {"48-bit float", riff(chunk("fmt ", fmt(3, 1, 44100, 48)) + chunk("data", frames))},
        {"frame size lies", riff(chunk("fmt ", fmt(1, 2, 44100, 16, 2)) + chunk("data", frames))},
        {"rate 0", riff(chunk("fmt ", fmt(1, 2, 0, 16)) + chunk("data", frames))},
        {"compressed", riff(chunk("fmt ", fmt(2, 2, 44100, 16)) + chunk("data", frames))},
        {"extensible, unknown", riff(chunk("fmt ", fmt(0xFFFE, 1, 44100, 16) + std::string("\x16\0\x10\0\0\0\0\0\x01\0", 10) +
                                                       std::string(14, '\x55')) + chunk("data", frames))},
        {"no data", riff(chunk("fmt ", fmt(1, 2, 44100, 16)))},
        {"no format", riff(chunk("data", frames))},
        {"less than a frame", riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", "abc"))},
    };
    const std::string dir = brastel::test::makeTempDir("hostile");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/f.wav";
        ASSERT_TRUE(brastel::test::writeFileBytes(path, c.bytes));
        ImpulseFileData data;
        SimpleString error;
        EXPECT_FALSE(readImpulseFile(path.c_str(), kMaxImpulseFrames, data, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(data.interleaved, nullptr);
        EXPECT_EQ(data.frames, 0);
    }
    ImpulseFileData data;
    SimpleString error;
    EXPECT_FALSE(readImpulseFile((dir + "/missing.wav").c_str(), kMaxImpulseFrames, data, error));
    // Float samples that are not finite read as silence.
    const float bad[4] = {1.0f / 0.0f, 0.25f, std::nanf(""), -0.5f};
    const std::string path = dir + "/nan.wav";
    ASSERT_TRUE(brastel::test::writeFileBytes(
        path, riff(chunk("fmt ", fmt(3, 2, 44100, 32)) + chunk("data", std::string(reinterpret_cast<const char*>(bad), 16)))));
    ASSERT_TRUE(readImpulseFile(path.c_str(), kMaxImpulseFrames, data, error)) << error.text();
    EXPECT_EQ(std::vector<float>(data.interleaved, data.interleaved + 4), (std::vector<float>{0.0f, 0.25f, 0.0f, -0.5f}));
}

// ---------------------------------------------------------------- the slot

TEST_F(ImpulseUnitTest, StereoFilesReachTheHostAsLeftAndRightOthersAsChannelZeroTwice)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Loader");
    auto* recorder = new ImpulseRecorder;
    DspProcessorHost host(recorder);
    ImpulseLoader slot;
    slot.configure(1, "Loader", &host);
    StringList choices;
    slot.listImpulseFiles(choices);
    ASSERT_EQ(choices.count(), 1 + int(kFixtureFiles.size()));
    EXPECT_STREQ(choices.textAt(0), "Bypass");
    for (int k = 0; k < int(kFixtureFiles.size()); ++k) {
        SCOPED_TRACE(kFixtureFiles[k]);
        EXPECT_EQ(std::string(choices.textAt(k + 1)), impulseRoot + "/Loader/" + kFixtureFiles[k]);
        slot.selectImpulse(k + 1, 48000.0f);
        ASSERT_TRUE(waitForLoad(slot, kFixtureFiles[k]));
        EXPECT_EQ(recorder->loads, k + 1);
        EXPECT_EQ(recorder->lastWhich, 0);
        EXPECT_EQ(recorder->setupRate, 48000.0f);
        const Decoded sox = soxDecode(impulseFixtureFolder() + "/" + kFixtureFiles[k]);
        // A silent lead frame, then the file's frames, 131072 in all.
        const int frames = std::min(sox.frames(), kMaxImpulseFrames - 1);
        ASSERT_EQ(int(recorder->impulse.size()), 2 * (frames + 1));
        EXPECT_EQ(recorder->impulse[0], 0.0f);
        EXPECT_EQ(recorder->impulse[1], 0.0f);
        const int right = sox.channels == 2 ? 1 : 0;
        for (int i = 0; i < frames; ++i) {
            ASSERT_NEAR(recorder->impulse[2 * i + 2], sox.at(i, 0), 1e-7f) << i;
            ASSERT_NEAR(recorder->impulse[2 * i + 3], sox.at(i, right), 1e-7f) << i;
        }
    }
    slot.shutdown();
}

// While a job waits for the busy flag: the same index again (even at another
// rate) queues nothing, new indexes collapse into one queued job, and the
// waiting job loads the index current when it gets the flag.
TEST_F(ImpulseUnitTest, RepeatedChoicesQueueNothingAndQueuedChoicesCollapse)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Loader");
    auto* recorder = new ImpulseRecorder;
    DspProcessorHost host(recorder);
    ImpulseLoader slot;
    slot.configure(1, "Loader", &host);
    ASSERT_TRUE(slot.tryBeginProcessing());  // the audio thread holds the host
    slot.selectImpulse(1, 44100.0f);
    int pending = 0, threads = 0;
    brastel::test::eventually([&] { return ThreadPool::getSubPoolStatus(0, &pending, &threads) != 0; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_EQ(ThreadPool::getSubPoolStatus(0, &pending, &threads), 1);  // waiting for the flag
    EXPECT_EQ(slot.runningJobCount(), 1);
    slot.selectImpulse(1, 96000.0f);
    ThreadPool::getSubPoolStatus(0, &pending, &threads);
    EXPECT_EQ(pending, 0);
    slot.selectImpulse(2, 44100.0f);
    slot.selectImpulse(3, 44100.0f);
    ThreadPool::getSubPoolStatus(0, &pending, &threads);
    EXPECT_EQ(pending, 1);
    EXPECT_FALSE(slot.tryBeginProcessing());
    slot.endProcessing();
    ASSERT_TRUE(waitForLoad(slot, "c_mono16.wav"));
    EXPECT_EQ(recorder->loads, 1);  // the queued job found that file loaded
    EXPECT_GE(recorder->resets, 2);
    slot.shutdown();
    EXPECT_FALSE(slot.tryBeginProcessing());  // shut down for good
}

// A choice's load is pending, for the slot and in the process's count, from
// the choice until a job that started after it has ended: held back by the
// audio side's flag and with later choices collapsed into the queued job, it
// stays pending until the last choice's file is in the host.
TEST_F(ImpulseUnitTest, AChoiceIsPendingUntilTheJobThatServesItEnds)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Loader");
    auto* recorder = new ImpulseRecorder;
    DspProcessorHost host(recorder);
    ImpulseLoader slot;
    slot.configure(1, "Loader", &host);
    EXPECT_FALSE(slot.loadPending());
    const int before = ImpulseLoader::pendingLoadCount();
    ASSERT_TRUE(slot.tryBeginProcessing());  // the audio side holds the host
    slot.selectImpulse(1, 44100.0f);
    EXPECT_TRUE(slot.loadPending());
    EXPECT_EQ(ImpulseLoader::pendingLoadCount(), before + 1);
    slot.selectImpulse(2, 44100.0f);
    slot.selectImpulse(3, 44100.0f);
    EXPECT_TRUE(slot.loadPending()) << "nothing is read while the flag is held";
    EXPECT_EQ(recorder->loads, 0);
    slot.endProcessing();
    brastel::test::eventually([&] { return !slot.loadPending(); }, [] { std::this_thread::yield(); });
    EXPECT_FALSE(slot.loadPending());
    EXPECT_EQ(ImpulseLoader::pendingLoadCount(), before);
    SimpleString file;
    slot.getCurrentFile(file);
    EXPECT_NE(std::strstr(file.text(), "c_mono16.wav"), nullptr) << "the last choice was read: " << file.text();
    EXPECT_GE(recorder->loads, 1);
    slot.shutdown();
}

// A job that outlives its slot (taken from the queue before the slot's
// shutdown cancelled it) finds no slot, even a new one made in the freed
// slot's storage; the new slot's own job key loads as usual.
TEST_F(ImpulseUnitTest, StaleJobReachesNoSlotMadeAtTheSameAddress)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Loader", {"a_dirac16.wav"});
    auto* recorder = new ImpulseRecorder;
    DspProcessorHost host(recorder);
    alignas(ImpulseLoader) unsigned char storage[sizeof(ImpulseLoader)];
    auto* first = new (storage) ImpulseLoader;
    first->configure(1, "Loader", &host);
    void* staleKey = first->jobArgument();
    first->~ImpulseLoader();
    auto* second = new (storage) ImpulseLoader;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    EXPECT_NE(second->jobArgument(), staleKey);
    second->configure(1, "Loader", &host);
    second->selectedIndex.store(1);
    ImpulseLoader::loadJob(staleKey);
    EXPECT_EQ(recorder->loads, 0);
    EXPECT_EQ(recorder->resets, 0);
    SimpleString file;
    second->getCurrentFile(file);
    EXPECT_STREQ(file.text(), "");
    ImpulseLoader::loadJob(second->jobArgument());
    EXPECT_EQ(recorder->loads, 1);
    second->getCurrentFile(file);
    EXPECT_EQ(std::string(file.text()), impulseRoot + "/Loader/a_dirac16.wav");
    second->~ImpulseLoader();
}

TEST_F(ImpulseUnitTest, EmptyFolderListsOnlyBypassAndUnlistedFoldersAreUnknown)
{
    ::mkdir((impulseRoot + "/Empty").c_str(), 0700);
    ImpulseLoader slot;
    slot.configure(1, "Empty", nullptr);
    StringList choices;
    slot.listImpulseFiles(choices);
    ASSERT_EQ(choices.count(), 1);
    EXPECT_STREQ(choices.textAt(0), "Bypass");
    EXPECT_EQ(findImpulseIndex("Empty", "Bypass"), 0);
    EXPECT_EQ(findImpulseIndex("Empty", "a_dirac16"), -1);

    ImpulseLoader missing;
    missing.configure(0, "Missing", nullptr);
    StringList none;
    missing.listImpulseFiles(none);
    EXPECT_EQ(none.count(), 0);

    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Later", {"a_dirac16.wav", "b_noise16.wav"});
    EXPECT_EQ(findImpulseIndex("Later", "b_noise16"), -1);  // on disk, never listed
    ImpulseLoader later;
    later.configure(1, "Later", nullptr);
    StringList listed;
    later.listImpulseFiles(listed);
    EXPECT_EQ(findImpulseIndex("Later", "b_noise16"), 2);
    EXPECT_EQ(findImpulseIndex("Later", "B_NOISE16"), -1);  // exact case
    EXPECT_EQ(findImpulseIndex("Later", "Bypass"), 0);
    // Files added later are not seen until the cache is built again.
    fillFolder("Later", {"c_mono16.wav"});
    EXPECT_EQ(findImpulseIndex("Later", "c_mono16"), -1);

    // The engine's lookup by type name is this one.
    registerImpulseIndexLookup(findImpulseIndexByTypeName);
    EXPECT_EQ(findImpulseIndex(SimpleString("Later"), "b_noise16"), 2);
    registerImpulseIndexLookup(nullptr);
}

// A damaged file is refused with a line in the diagnostics log; the host
// keeps the impulse it had, and the slot still names the file it loaded.
TEST_F(ImpulseUnitTest, DamagedFileKeepsThePreviousImpulse)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const std::string folder = fillFolder("Damaged", {"a_dirac16.wav"});
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/z_broken.wav",
                                              riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", "", 1u << 30))));
    auto* recorder = new ImpulseRecorder;
    DspProcessorHost host(recorder);
    ImpulseLoader slot;
    slot.configure(1, "Damaged", &host);
    slot.selectImpulse(1, 44100.0f);
    ASSERT_TRUE(waitForLoad(slot, "a_dirac16.wav"));
    const std::vector<float> good = recorder->impulse;
    slot.selectImpulse(2, 44100.0f);
    ASSERT_TRUE(waitForLoad(slot, "a_dirac16.wav"));
    EXPECT_EQ(recorder->loads, 1);
    EXPECT_EQ(recorder->impulse, good);
    EXPECT_NE(logText().find("z_broken.wav not loaded: a chunk runs past the end of the file"), std::string::npos)
        << logText();
    // An index past the list loads nothing either, but sets the host up.
    const int resets = recorder->resets;
    slot.selectImpulse(9, 44100.0f);
    ASSERT_TRUE(waitForLoad(slot, "a_dirac16.wav"));
    EXPECT_EQ(recorder->loads, 1);
    EXPECT_EQ(recorder->resets, resets + 1);
    slot.shutdown();
}

// ---------------------------------------------------------------- saved choices

// A state saved while the chosen file is still loading names that file: a
// restore plays what the saved unit was about to play, not nothing.
TEST_F(ImpulseUnitTest, AChoiceSavedBeforeItsLoadEndsIsTheFileSaved)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly");
    auto unit = makeUnit(53);
    auto& reverb = dynamic_cast<ImpulseReverb&>(*unit);
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(2));
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "b_noise16.wav"));
    // The audio side holds the convolver, so the next load waits.
    ASSERT_TRUE(reverb.slots[0].tryBeginProcessing());
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(5));
    const std::string text = writtenExtraState(*unit);
    SimpleString loaded;
    reverb.slots[0].getCurrentFile(loaded);
    EXPECT_NE(std::string(loaded.text()).find("b_noise16.wav"), std::string::npos) << "still the old one";
    reverb.slots[0].endProcessing();
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    ASSERT_FALSE(parsed.Error()) << text;
    const TiXmlElement* impulses = parsed.RootElement()->FirstChildElement("Impulses");
    ASSERT_NE(impulses, nullptr) << text;
    EXPECT_STREQ(impulses->Attribute("File0"), "e_noise24");
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "e_noise24.wav"));

    auto fresh = makeUnit(53);
    EXPECT_EQ(readExtraState(*fresh, text), 1);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceA), indexToParameterValue(5));
}

TEST_F(ImpulseUnitTest, SavedChoicesAreAnImpulsesElementReadBackIgnoringCase)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly");
    auto unit = makeUnit(53);
    auto& reverb = dynamic_cast<ImpulseReverb&>(*unit);
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(2));
    unit->setParameter(ImpulseReverb::kChoiceB, indexToParameterValue(5));
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "b_noise16.wav"));
    ASSERT_TRUE(waitForLoad(reverb.slots[1], "e_noise24.wav"));

    int answer = 0;
    const std::string text = writtenExtraState(*unit, &answer);
    EXPECT_EQ(answer, 1);
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    ASSERT_FALSE(parsed.Error()) << text;
    const TiXmlElement* impulses = parsed.RootElement()->FirstChildElement("Impulses");
    ASSERT_NE(impulses, nullptr) << text;
    EXPECT_STREQ(impulses->Attribute("File0"), "b_noise16");
    EXPECT_STREQ(impulses->Attribute("File1"), "e_noise24");

    // A slot at "Bypass" is not written.
    unit->setParameter(ImpulseReverb::kChoiceB, 0.0f);
    TiXmlDocument second;
    second.Parse(writtenExtraState(*unit).c_str());
    ASSERT_NE(second.RootElement()->FirstChildElement("Impulses"), nullptr);
    EXPECT_EQ(second.RootElement()->FirstChildElement("Impulses")->Attribute("File1"), nullptr);

    auto fresh = makeUnit(53);
    auto& freshReverb = dynamic_cast<ImpulseReverb&>(*fresh);
    fresh->EffectUnit::setParameter(ImpulseReverb::kChoiceA, 0.3f);
    fresh->EffectUnit::setParameter(ImpulseReverb::kChoiceB, 0.3f);
    // No child: nothing changes.
    EXPECT_EQ(readExtraState(*fresh, "<EFFMODULE Type=\"Quessaly\"/>"), 0);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceA), 0.3f);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceB), 0.3f);
    // Lower case finds the file; a missing attribute leaves 0. Nothing loads.
    EXPECT_EQ(readExtraState(*fresh, "<EFFMODULE><Impulses File0=\"B_NOISE16\"/></EFFMODULE>"), 1);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceA), indexToParameterValue(2));
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceB), 0.0f);
    EXPECT_EQ(readExtraState(*fresh, "<EFFMODULE><Other File1=\"f_FLOAT\" File0=\"gone\"/></EFFMODULE>"), 1);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceA), 0.0f);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceB), indexToParameterValue(6));
    EXPECT_EQ(freshReverb.slots[0].selectedIndex.load(), -1);
    EXPECT_EQ(freshReverb.enabled[0].load(), 0);
}
