/*
 * Exercises the host side and the plug-in side of the VST interface against each other. A small
 * plug-in compiled into the test is started through testEntry and watched from both ends: requests
 * go in through its AEffect record, and pluginOf reaches the object behind it to see what arrived.
 * Two file-wide variables carry what construction and destruction did out to the tests. The later
 * tests load shared libraries by path and judge them only through the record and the audio they
 * render. Rendering comes after startPlaying, which needs a successful start or load.
 */
#include "AudioEffectX.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Goes up in the constructor and down in the destructor, so a test can tell that closing really
// deleted the object.
int liveTestPlugins = 0;
std::int32_t versionSeenAtConstruction = -1;

// A plug-in of the test's own on the base: texts longer than any host buffer,
// one parameter it stores, and a replacing process that writes its parameter.
class LongNamePlugin : public AudioEffectX {
public:
    // The 3 is the parameter count the host sees as numParams; it must match the size of values
    // and the bounds in setParameter and getParameter.
    explicit LongNamePlugin(VstHostCallback host) : AudioEffectX(host, 1, 3)
    {
        ++liveTestPlugins;
        // Asked while the constructor still runs, so the host callback must answer before the
        // entry point has returned a record.
        versionSeenAtConstruction = getMasterVersion();
        setNumInputs(0);
        setNumOutputs(4);
        isSynth();
        canProcessReplacing();
        setUniqueID(vstFourCharacters('T', 'e', 's', 't'));
    }
    ~LongNamePlugin() override { --liveTestPlugins; }

    void getParameterName(std::int32_t index, char* text) override
    {
        // The limit of 200 exceeds the formatted text, so nothing is shortened here: any cut the
        // host sees was made by the caller.
        std::snprintf(text, 200, "parameter %d with a name far longer than the thirty-two bytes a host gives", index);
    }
    void getProgramName(char* text) override { std::strcpy(text, "a program name of more than twenty-four bytes"); }
    bool getVendorString(char* text) override
    {
        std::memset(text, 'v', 100);
        // 101 bytes are written with the terminator, so the caller has to supply at least that
        // much room.
        text[100] = 0;
        return true;
    }
    void setParameter(std::int32_t index, float value) override
    {
        // An index outside 0 to 2 is ignored, and getParameter answers 0 for it.
        if (index >= 0 && index < 3)
            values[index] = value;
    }
    float getParameter(std::int32_t index) override { return index >= 0 && index < 3 ? values[index] : 0.0f; }
    void processReplacing(float**, float** outputs, std::int32_t frames) override
    {
        // Each channel gets its own multiple: with values[0] at 0.25 the four outputs hold 0.25,
        // 0.5, 0.75 and 1.0, so swapped channels would show.
        for (int c = 0; c < numOutputs(); ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = values[0] * static_cast<float>(c + 1);
    }
    void resume() override { ++resumes; }
    void suspend() override { ++suspends; }

    float values[3] = {0.0f, 0.0f, 0.0f};
    int resumes = 0;
    int suspends = 0;
};

AEffect* testEntry(VstHostCallback host)
{
    // As a real module: a host that says version 0 gets nothing.
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // No pointer to the object is kept here; it is reachable only through the record, and the
    // close request ends it.
    return (new LongNamePlugin(host))->getAeffect();
}

// The cast is unchecked: use it only after a successful start with testEntry, since effect() is
// null after a refused one.
LongNamePlugin* pluginOf(VstHost& host) { return static_cast<LongNamePlugin*>(host.effect()->object); }

} // namespace

TEST(VstShell, EntryPointRecordAndRequestsReachThePluginsOperations)
{
    VstHost host;
    ASSERT_TRUE(host.start(testEntry)) << host.error();
    EXPECT_EQ(versionSeenAtConstruction, kVstVersion2400);
    AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kVstEffectMagic);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 4);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->flags & (kVstFlagIsSynth | kVstFlagCanReplacing), kVstFlagIsSynth | kVstFlagCanReplacing);
    EXPECT_EQ(e->uniqueID, vstFourCharacters('T', 'e', 's', 't'));
    EXPECT_EQ(host.dispatch(kPluginGetCategory), kVstCategorySynth);
    EXPECT_EQ(host.dispatch(kPluginGetVstVersion), kVstVersion2400);

    host.startPlaying(48000.0f, 256);
    EXPECT_EQ(pluginOf(host)->getSampleRate(), 48000.0f);
    EXPECT_EQ(pluginOf(host)->getBlockSize(), 256);
    EXPECT_EQ(pluginOf(host)->resumes, 1);

    e->setParameter(e, 0, 0.25f);
    EXPECT_EQ(e->getParameter(e, 0), 0.25f);
    // Filled with -1, which this plug-in never renders from 0.25, so an untouched buffer cannot
    // pass.
    std::vector<float> a(64, -1.0f), b(64, -1.0f), c(64, -1.0f), d(64, -1.0f);
    float* outs[4] = {a.data(), b.data(), c.data(), d.data()};
    // Null inputs are fine because the plug-in declares none and its process ignores that
    // argument.
    host.processReplacing(nullptr, outs, 64);
    EXPECT_EQ(a[63], 0.25f);
    EXPECT_EQ(d[0], 1.0f);

    pluginOf(host)->setParameterAutomated(2, 0.75f);
    // Exactly one entry: the host's own write to parameter 0 above must not come back as an
    // automation. The assertion also guards the indexing below.
    ASSERT_EQ(host.automations.size(), 1u);
    EXPECT_EQ(host.automations[0].index, 2);
    EXPECT_EQ(host.automations[0].value, 0.75f);
    EXPECT_EQ(e->getParameter(e, 2), 0.75f);
}

TEST(VstShell, TextsAreCutToTheHostsBufferAndNothingBeyondIsWritten)
{
    VstHost host;
    ASSERT_TRUE(host.start(testEntry));
    struct Case {
        std::int32_t request;
        int room;
    } cases[] = {{kPluginGetParameterName, kVstParameterTextLength},
                 {kPluginGetProgramName, kVstProgramNameLength},
                 {kPluginGetVendorString, kVstVendorTextLength}};
    for (const Case& k : cases) {
        // Larger than the longest text, 101 bytes, so an uncut copy would stay inside the array
        // and show up as lost '#' marks.
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        host.dispatch(k.request, 1, 0, buffer, 0.0f);
        // The room includes the terminator, hence one character less.
        EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(k.room - 1)) << k.request;
        for (int i = k.room; i < 300; ++i)
            ASSERT_EQ(buffer[i], '#') << "request " << k.request << " wrote byte " << i;
    }
    EXPECT_EQ(host.parameterName(1), std::string("paramet"));
}

TEST(VstShell, HostRequestsAnswerFromTheHostsSettings)
{
    VstHost host;
    ASSERT_TRUE(host.start(testEntry));
    LongNamePlugin* p = pluginOf(host);
    host.timeInfo.tempo = 97.0;
    VstTimeInfo* info = p->hostTimeInfo(kVstTempoValid);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->tempo, 97.0);
    EXPECT_EQ(host.lastTimeRequest, kVstTempoValid);
    host.timeInfoAvailable = false;
    EXPECT_EQ(p->hostTimeInfo(kVstTempoValid), nullptr);
    host.processLevel = kVstProcessLevelOffline;
    EXPECT_EQ(p->getCurrentProcessLevel(), kVstProcessLevelOffline);
    EXPECT_TRUE(p->beginEdit(5));
    EXPECT_TRUE(p->endEdit(5));
    EXPECT_TRUE(p->hostUpdateDisplay());
    // The braces make a list holding the single index 5, not five elements. That index lies beyond
    // the three parameters and still arrives unchanged.
    EXPECT_EQ(host.beginEdits, std::vector<std::int32_t>{5});
    EXPECT_EQ(host.endEdits, std::vector<std::int32_t>{5});
    EXPECT_EQ(host.displayUpdates, 1);
}

TEST(VstShell, AHostOfVersionZeroGetsNoPluginAndCloseDeletesIt)
{
    {
        VstHost refused;
        // Must be set before start, because testEntry asks for the version during it.
        refused.hostVersion = 0;
        EXPECT_FALSE(refused.start(testEntry));
        EXPECT_EQ(refused.effect(), nullptr);
        EXPECT_FALSE(refused.error().empty());
    }
    // A baseline instead of zero keeps the check independent of plug-ins alive elsewhere.
    const int before = liveTestPlugins;
    {
        VstHost host;
        ASSERT_TRUE(host.start(testEntry));
        EXPECT_EQ(liveTestPlugins, before + 1);
        host.startPlaying(44100.0f, 128);
        LongNamePlugin* p = pluginOf(host);
        host.unload();  // suspend, then close, which ends the plug-in
        (void)p;
    }
    // Read after the host's destructor too, so unloading and destruction together must delete the
    // plug-in once.
    EXPECT_EQ(liveTestPlugins, before);
}

TEST(VstShell, AMissingModuleOrEntryPointIsAClearError)
{
    VstHost host;
    EXPECT_FALSE(host.load("/nonexistent/module.so"));
    EXPECT_NE(host.error().find("cannot open module"), std::string::npos);
    // A library without the entry point.
    EXPECT_FALSE(host.load("libm.so.6"));
    // The same host is used again after a failed load, and its error must now describe the second
    // failure.
    EXPECT_NE(host.error().find("VSTPluginMain"), std::string::npos);
    EXPECT_EQ(host.effect(), nullptr);
}

// An independent Linux VST 2.4 plug-in from Debian's dpf-plugins-vst, loaded
// through the same declarations: a wrong offset or request number shows at once.
namespace {

std::string debianPlugin(const char* name)
{
    const std::string path = std::string("/usr/lib/vst/") + name;
    // An empty result means the file is not readable; callers then skip their test.
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

VstMidiEvent noteEvent(int status, int key, int velocity, int offset)
{
    VstMidiEvent e;
    // Clears the fields not set below, so no stray values reach the plug-in.
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiEventType;
    e.byteSize = sizeof e;
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(key);
    e.midiData[2] = static_cast<char>(velocity);
    return e;
}

} // namespace

TEST(VstShell, AnIndependentSynthPluginLoadsNamesItselfAndPlaysANote)
{
    const std::string path = debianPlugin("Kars-vst.so");
    if (path.empty())
        GTEST_SKIP() << "dpf-plugins-vst is not installed (/usr/lib/vst/Kars-vst.so missing)";
    VstHost host;
    ASSERT_TRUE(host.load(path.c_str())) << host.error();
    AEffect* e = host.effect();
    EXPECT_EQ(e->numInputs, 0);
    ASSERT_GE(e->numOutputs, 1);  // the string synth is mono
    // Only two output pointers are supplied below, so a plug-in with more channels would read past
    // them.
    ASSERT_LE(e->numOutputs, 2);
    EXPECT_TRUE(e->flags & kVstFlagIsSynth);
    EXPECT_TRUE(e->flags & kVstFlagCanReplacing);
    EXPECT_GT(e->numParams, 0);
    EXPECT_EQ(host.dispatch(kPluginGetCategory), kVstCategorySynth);
    EXPECT_FALSE(host.effectName().empty());
    EXPECT_FALSE(host.parameterName(0).empty());
    host.startPlaying(44100.0f, 512);

    std::vector<float> left(512), right(512);
    float* outs[2] = {left.data(), right.data()};
    // A mono plug-in uses only the first pointer; aliasing the second lets the silence sum below
    // work for both layouts.
    if (e->numOutputs == 1)
        outs[1] = left.data();
    double silentEnergy = 0.0;
    host.processReplacing(nullptr, outs, 512);
    for (int i = 0; i < 512; ++i)
        silentEnergy += left[i] * left[i] + outs[1][i] * outs[1][i];
    EXPECT_EQ(silentEnergy, 0.0) << "no note, no sound";

    VstMidiEvent on = noteEvent(0x90, 60, 100, 0);
    VstEvents list;
    list.numEvents = 1;
    list.reserved = 0;
    // The receiver sees only the common event header and uses its type to recognise a MIDI event.
    list.events[0] = reinterpret_cast<VstEvent*>(&on);
    host.processEvents(&list);
    double energy = 0.0;
    bool finite = true;
    // Eight blocks are 4096 frames, about 93 ms at 44100 Hz.
    for (int block = 0; block < 8; ++block) {
        host.processReplacing(nullptr, outs, 512);
        for (int i = 0; i < 512; ++i) {
            energy += left[i] * left[i];
            // Checked apart from the energy, since an infinite sample would still pass the lower
            // bound.
            finite = finite && std::isfinite(left[i]);
        }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1e-3) << "the note sounds";
    host.unload();
    EXPECT_EQ(host.effect(), nullptr);
}

TEST(VstShell, AnIndependentEffectPluginProcessesItsInputs)
{
    const std::string path = debianPlugin("3BandEQ-vst.so");
    if (path.empty())
        GTEST_SKIP() << "dpf-plugins-vst is not installed (/usr/lib/vst/3BandEQ-vst.so missing)";
    VstHost host;
    ASSERT_TRUE(host.load(path.c_str())) << host.error();
    AEffect* e = host.effect();
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_FALSE(e->flags & kVstFlagIsSynth);
    ASSERT_GT(e->numParams, 2);
    for (int p = 0; p < e->numParams; ++p) {
        EXPECT_FALSE(host.parameterName(p).empty()) << p;
        const float v = e->getParameter(e, p);
        // A NaN fails both comparisons and is rejected as well.
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << p;
    }
    host.startPlaying(48000.0f, 256);
    std::vector<float> inL(256), inR(256), outL(256), outR(256);
    for (int i = 0; i < 256; ++i)
        inL[i] = inR[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    double energy = 0.0;
    // Unchanged, the tone would sum to about 128 (1024 samples with a mean square of 0.125), so
    // the bound of 1.0 tolerates roughly 21 dB of loss.
    for (int block = 0; block < 4; ++block) {
        host.processReplacing(ins, outs, 256);
        for (int i = 0; i < 256; ++i)
            energy += outL[i] * outL[i];
    }
    EXPECT_GT(energy, 1.0) << "a 1 kHz tone passes a flat equaliser";
}
