// The XML primitives of the engine root: float, choice and text attributes
// under the load flags, alternate keys, the serialisation observer, loadXml,
// the load notice and state files.
#include "TestEngine.h"
#include "XmlTestHelpers.h"

#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <climits>
#include <tinyxml.h>

#include <cstdio>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

// Keeps what the engine reports in two lists, in call order, so a test can check writes and reads
// apart. Each key is copied into a std::string, so it can still be compared after the caller's
// buffer has changed or gone.
struct Observer : SerializationObserver {
    std::vector<std::pair<std::string, int>> written, read;
    void attributeWritten(XmlElement&, const char* key, int index) override { written.push_back({key, index}); }
    void attributeRead(XmlElement&, const char* key, int index) override { read.push_back({key, index}); }
};

// Records afterParameterAttribute.
struct HookedEngine : TestEngine {
    struct Call {
        std::string key;
        int index, writing, flag;
    };
    std::vector<Call> calls;
    // Stores one entry per call, so the size of calls is the number of times the hook ran. The
    // unnamed int between writing and flag is dropped, and no test here checks it.
    void afterParameterAttribute(XmlElement&, const char* key, int index, int writing, int, int flag) override
    {
        calls.push_back({key, index, writing, flag});
    }
};

} // namespace

// With bit zero of the load flags clear, a read returns -1 and stores neither the attribute's
// value nor the default, whether or not the attribute is there.
TEST(RhEngineXml, ReadingWithoutBitZeroLeavesValuesAlone)
{
    TestEngine engine(4);
    // The starting values differ from what a read could bring in: the attribute 3f000000 is 0.5
    // and the default is 0.1. A store by mistake would therefore show in the checks below.
    engine.setParameter(0, 0, 0, 0.75f);
    engine.setParameter(1, 0, 0, 0.25f);
    Parsed p("a=\"3f000000\"");
    ASSERT_TRUE(p.ok);
    // All the other flags stay set, which shows that kLoadValues alone decides whether values are
    // taken.
    engine.setLoadFlags(kLoadEverything & ~kLoadValues);
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "a", 0, 0, nullptr, 1, 0.1f), -1);
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "missing", 1, 0, nullptr, 1, 0.1f), -1);
    EXPECT_EQ(engine.serializeIntParameter(p.element, "missing", 1, 3, 0, nullptr), -1);
    EXPECT_EQ(engine.getParameter(0), 0.75f);
    EXPECT_EQ(engine.getParameter(1), 0.25f);
    SimpleString text("kept");
    engine.serializeTextAttribute(p.element, "missing", &text, 0, "default", -1);
    EXPECT_STREQ(text.text(), "kept");
}

// With bit zero set, the result tells where the value came from: 1 means the attribute was found
// under the first key, 0 means it was missing and the default was used.
TEST(RhEngineXml, ReadingWithBitZeroTakesValuesAndDefaults)
{
    TestEngine engine(4);
    engine.setParameter(1, 0, 0, 0.25f);
    Parsed p("a=\"3f000000\" d=\"0.5\" n=\"7\" t=\"Velocity Soft\"");
    ASSERT_TRUE(p.ok);
    engine.setLoadFlags(kLoadValues);
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "a", 0, 0, nullptr, 1, 0.1f), 1);
    EXPECT_EQ(engine.getParameter(0), 0.5f);
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "missing", 1, 0, nullptr, 1, 0.1f), 0);
    EXPECT_EQ(engine.getParameter(1), 0.1f);
    // Decimal text reads like its hexadecimal form.
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "d", 2, 0, nullptr, 1, 0.0f), 1);
    EXPECT_EQ(engine.getParameter(2), 0.5f);
    // Without apply the read value is not stored.
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "a", 3, 0, nullptr, 0, 0.0f), 1);
    // Parameter 3 has not been set yet, so 0.0 is its starting value. The 0.5 read from "a" was
    // found, hence the result 1, but was not applied.
    EXPECT_EQ(engine.getParameter(3), 0.0f);
    // A text parameter read keeps the value.
    engine.setParameter(3, 0, 0, 0.9f);
    EXPECT_EQ(engine.serializeTextParameter(p.element, "a", 3, 0, nullptr), 1);
    EXPECT_EQ(engine.getParameter(3), 0.9f);
    // Choices: the step, or the default step, always stored.
    EXPECT_EQ(engine.serializeIntParameter(p.element, "n", 0, 2, 0, nullptr), 1);
    // The expected value goes through indexToParameterValue, so the check holds whatever scale
    // that conversion uses for step 7.
    EXPECT_EQ(engine.getParameter(0), indexToParameterValue(7));
    EXPECT_EQ(engine.serializeIntParameter(p.element, "missing", 0, 2, 0, nullptr), 0);
    EXPECT_EQ(engine.getParameter(0), indexToParameterValue(2));
    // Texts.
    SimpleString text("old");
    EXPECT_EQ(engine.serializeTextAttribute(p.element, "t", &text, 0, "none", -1), 1);
    EXPECT_STREQ(text.text(), "Velocity Soft");
    EXPECT_EQ(engine.serializeTextAttribute(p.element, "missing", &text, 0, "none", -1), 0);
    EXPECT_STREQ(text.text(), "none");
    // A null target is accepted: the result is still 0 for a missing attribute, and there is
    // nothing to store the default in.
    EXPECT_EQ(engine.serializeTextAttribute(p.element, "missing", nullptr, 0, "none", -1), 0);
}

// Alternate mode 1 looks for "alt" first and falls back to "plain"; mode 0 does the reverse. The
// result is 1 for the preferred key, 2 for the fallback and 0 when both are missing.
TEST(RhEngineXml, AlternateKeys)
{
    struct Case {
        const char* attributes;
        int alternateMode;
        int result;
        float value;
        // The key the observer hears follows the result, not the attribute found: "alt" for result
        // 2, otherwise "plain". In the first row the value 0.75 comes from the attribute "alt",
        // yet "plain" is reported.
        const char* reported;
    } cases[] = {
        {"plain=\"3e800000\" alt=\"3f400000\"", 1, 1, 0.75f, "plain"},
        {"plain=\"3e800000\"", 1, 2, 0.25f, "alt"},
        {"alt=\"3f400000\"", 1, 1, 0.75f, "plain"},
        {"plain=\"3e800000\" alt=\"3f400000\"", 0, 1, 0.25f, "plain"},
        {"alt=\"3f400000\"", 0, 2, 0.75f, "alt"},
        {"other=\"3f400000\"", 1, 0, 0.5f, "plain"},
    };
    for (const Case& c : cases) {
        // A new engine and observer for each row keep the key mode, the parameter values and the
        // recorded reads of one row out of the next.
        TestEngine engine(2);
        Observer observer;
        engine.setSerializationObserver(&observer);
        engine.setLoadFlags(kLoadValues);
        engine.setUseAlternateKeys(c.alternateMode);
        Parsed p(c.attributes);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(engine.serializeFloatParameter(p.element, "plain", 1, 0, "alt", 1, 0.5f), c.result) << c.attributes;
        EXPECT_EQ(engine.getParameter(1), c.value) << c.attributes;
        // One read gives exactly one report, even when the default is used, as in the last row.
        // The assertion also guards the read[0] accesses that follow.
        ASSERT_EQ(observer.read.size(), 1u);
        EXPECT_EQ(observer.read[0].first, c.reported) << c.attributes;
        EXPECT_EQ(observer.read[0].second, 1);
        // The choice form follows the same keys.
        Parsed q(std::string(c.attributes).find("alt") != std::string::npos ? "alt=\"4\" plain=\"9\"" : "plain=\"9\"");
        // At least 1 means that one of the two keys was found; which of them came first is left
        // open here.
        EXPECT_GE(engine.serializeIntParameter(q.element, "plain", 0, 0, 0, "alt"), 1);
    }
}

TEST(RhEngineXml, WritingUsesTheAlternateKeyAndTellsObserverAndHook)
{
    HookedEngine engine;
    Observer observer;
    engine.setParameter(0, 0, 0, 0.25f);
    engine.setParameter(1, 0, 0, indexToParameterValue(12));
    // The ampersand and the quotes need escaping inside an attribute, so this text also tests the
    // writer's escaping.
    SimpleString text("Soft & \"Round\"");
    const std::string path = writeElement([&](XmlElement& w) {
        // An alternate key is offered, but the mode is still off, so the attribute is named "vol".
        // Writing returns -1, the same result as a read that takes nothing.
        EXPECT_EQ(engine.serializeFloatParameter(w, "vol", 0, 1, "volume", 0, 0.0f), -1);
        engine.setUseAlternateKeys(1);
        EXPECT_EQ(engine.serializeFloatParameter(w, "pan", 0, 1, "panorama", 0, 0.0f), -1);
        // The observer is attached only after the two float writes. Its list therefore starts at
        // "mode", and the hook's flag can be seen both without and with an observer.
        engine.setSerializationObserver(&observer);
        EXPECT_EQ(engine.serializeIntParameter(w, "mode", 1, 0, 1, nullptr), -1);
        // The last argument is the index reported to the observer. With 7 the write is reported;
        // with -1, as for "quiet" below, the observer hears nothing.
        engine.serializeTextAttribute(w, "curve", &text, 1, nullptr, 7);
        engine.serializeTextAttribute(w, "quiet", &text, 1, nullptr, -1);
    });
    // Five attributes are written but only three calls arrive: the two text attributes do not go
    // through the parameter hook.
    ASSERT_EQ(engine.calls.size(), 3u);
    EXPECT_EQ(engine.calls[0].key, "vol");
    EXPECT_EQ(engine.calls[0].flag, 0);
    EXPECT_EQ(engine.calls[1].key, "panorama");
    EXPECT_EQ(engine.calls[2].key, "mode");
    EXPECT_EQ(engine.calls[2].flag, 1);  // an observer is present
    EXPECT_EQ(engine.calls[2].writing, 1);
    EXPECT_EQ(observer.written,
              (std::vector<std::pair<std::string, int>>{{"mode", 1}, {"curve", 7}}));

    // An independent parser reads what was written.
    TiXmlDocument outside;
    const std::string bytes = readFileBytes(path);
    outside.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(outside.Error()) << outside.ErrorDesc();
    const TiXmlElement* root = outside.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("vol"), "3e800000");
    EXPECT_STREQ(root->Attribute("panorama"), "3e800000");
    // The alternate key replaces the plain one and is not written beside it.
    EXPECT_EQ(root->Attribute("pan"), nullptr);
    EXPECT_STREQ(root->Attribute("mode"), "12");
    // The parser turns the entities back into characters, so the text must match the original
    // exactly.
    EXPECT_STREQ(root->Attribute("curve"), "Soft & \"Round\"");
    // This second check runs only where the tool is installed. Its error output is merged into
    // out, so a failure shows the parser's own message.
    if (haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &out), 0) << out;
    }
}

TEST(RhEngineXml, ReadsCallTheAttributeHookOnlyUnderControlOrLearnFlags)
{
    // Each flag is tried on its own, and 0 is the case with neither, where the hook must stay
    // silent.
    for (uint32_t extra : {0u, uint32_t(kLoadCustomControls), uint32_t(kLoadMidiLearns)}) {
        HookedEngine engine;
        engine.setLoadFlags(kLoadValues | extra);
        Parsed p("a=\"3f000000\"");
        engine.serializeFloatParameter(p.element, "a", 0, 0, nullptr, 1, 0.0f);
        EXPECT_EQ(engine.calls.size(), extra ? 1u : 0u);
        if (extra) {
            EXPECT_EQ(engine.calls[0].writing, 0);
            // On a read the flag is 1 although no observer is attached, unlike the write of "vol"
            // above, where it was 0.
            EXPECT_EQ(engine.calls[0].flag, 1);
        }
    }
}

TEST(RhEngineXml, FloatFormMatchesPythonStructPacking)
{
    // The list mixes zero, a negative, a very small value and one far above 1, because the written
    // form must carry any of them bit for bit.
    const float values[] = {0.0f, 1.0f, 0.5f, 0.1f, 0.333333f, 1e-7f, 0.99f, 123.456f, -0.75f};
    TestEngine engine(16);
    for (int i = 0; i < 9; ++i)
        engine.setParameter(i, 0, 0, values[i]);
    std::string script = "import struct\nfor x in [";
    char buffer[64];
    for (float v : values) {
        // Nine significant digits are enough to give back the same 32-bit float, so Python packs
        // the very bits the engine holds. For 1.0 both sides must give 3f800000.
        std::snprintf(buffer, sizeof buffer, "%.9g,", double(v));
        script += buffer;
    }
    script += "]:\n    print(struct.pack('>f', x).hex())\n";
    const std::string scriptPath = makeTempDir("pyfloat") + "/pack.py";
    ASSERT_TRUE(writeFileBytes(scriptPath, script));
    std::string expected;
    ASSERT_EQ(runCommand(systemPython() + " '" + scriptPath + "'", &expected), 0);

    SimpleString text;
    {
        XmlDocument doc(&text);
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        w.openTag("P");
        for (int i = 0; i < 9; ++i) {
            std::snprintf(buffer, sizeof buffer, "k%d", i);
            engine.serializeFloatParameter(w, buffer, i, 1, nullptr, 0, 0.0f);
        }
        // The attributes have to be written between openTag and endAttributes, and the document is
        // closed before text is parsed below.
        w.endAttributes();
        w.closeTag("P");
        doc.close();
    }
    TiXmlDocument outside;
    outside.Parse(text.text(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(outside.Error());
    std::string written;
    for (int i = 0; i < 9; ++i) {
        std::snprintf(buffer, sizeof buffer, "k%d", i);
        // A newline follows each value because Python's print adds one, so the two strings can be
        // compared whole.
        written += std::string(outside.RootElement()->Attribute(buffer)) + "\n";
    }
    EXPECT_EQ(written, expected);

    // And the values come back through a read.
    TestEngine reader(16);
    reader.setLoadFlags(kLoadValues);
    XmlDocument doc(&text);
    XmlElement top, element;
    // load fills the top element, and its first child is the "P" element that carries the
    // attributes.
    ASSERT_TRUE(doc.load(top) && top.nextChild(element));
    for (int i = 0; i < 9; ++i) {
        std::snprintf(buffer, sizeof buffer, "k%d", i);
        // The default -1.0 is not among the values, so a key that was not found would show. It
        // also lies outside 0..1, which is why 123.456 and -0.75 come back unchanged instead of
        // being held to that range.
        reader.serializeFloatParameter(element, buffer, i, 0, nullptr, 1, -1.0f);
        EXPECT_EQ(reader.getParameter(i), values[i]);
    }
}

TEST(RhEngineXml, LoadModesAndFlagHelpers)
{
    TestEngine engine(2);
    // Indexed by load mode. Modes 0, 2 and 5 set all bits; 1 clears bit 29, 3 clears bits 28 and
    // 0, and 4 clears bits 29 and 0.
    const uint32_t expected[] = {0xffffffffu, 0xdfffffffu, 0xffffffffu, 0xeffffffeu, 0xdffffffeu, 0xffffffffu};
    for (int mode = 0; mode < 6; ++mode) {
        engine.setLoadMode(mode);
        EXPECT_EQ(engine.getLoadFlags(), expected[mode]) << mode;
    }
    engine.setLoadMode(3);
    EXPECT_FALSE(engine.isFullLoad());
    EXPECT_FALSE(engine.hasLoadFlag(kLoadCustomControls));
    // A combined mask counts as present when any one of its bits is set: the custom controls bit
    // was just shown to be clear, so the MIDI learn bit alone makes this true.
    EXPECT_TRUE(engine.hasLoadFlag(kLoadMidiLearns | kLoadCustomControls));
    // The call returns the flags that were in force before and leaves only bit zero set, so a
    // caller can restore the old ones afterwards.
    EXPECT_EQ(engine.beginFullLoad(), 0xeffffffeu);
    EXPECT_EQ(engine.getLoadFlags(), 1u);
    engine.addLoadFlags(kLoadSoundSources);
    engine.removeLoadFlags(kLoadValues);
    EXPECT_EQ(engine.getLoadFlags(), uint32_t(kLoadSoundSources));
    TestEngine other(2);
    other.copyLoadFlags(engine);
    EXPECT_EQ(other.getLoadFlags(), uint32_t(kLoadSoundSources));
    // The second argument is a mask, not a bit number: 1 with 6 set gives 7, and 7 with 6 cleared
    // gives 1.
    EXPECT_EQ(RhEngine::setFlagBits(1, 6), 7u);
    EXPECT_EQ(RhEngine::clearFlagBits(7, 6), 1u);
}

TEST(RhEngineXml, LoadXmlRaisesTheLoadingFlagAndClearsTheNotice)
{
    TestEngine engine(2);
    // This notice is left from before the load. It must be gone after a load that raises none.
    engine.setLoadNotice("old notice");
    Parsed p("a=\"1\"");
    engine.loadXml(p.element, 5, nullptr);
    EXPECT_EQ(engine.order, "before,after,");
    EXPECT_EQ(engine.loadingSeen, 1);
    EXPECT_EQ(engine.loadingAfter, 0);
    EXPECT_EQ(engine.isLoading(), 0);
    EXPECT_EQ(engine.xmlFlags, 5u);
    EXPECT_EQ(engine.xmlWriting, 0);
    SimpleString notice;
    EXPECT_EQ(engine.getLoadNotice(notice), 0);
    engine.raiseNotice = true;
    // A notice raised during the load has to survive it, so the old one must be cleared before the
    // element is read, not after.
    engine.loadXml(p.element, 5, nullptr);
    EXPECT_EQ(engine.getLoadNotice(notice), 1);
    EXPECT_STREQ(notice.text(), "newer version");
    engine.clearLoadNotice();
    EXPECT_EQ(engine.getLoadNotice(notice), 0);
}

TEST(RhEngineXml, StateFiles)
{
    const std::string dir = makeTempDir("state");
    TestEngine engine(2);
    EXPECT_EQ(engine.saveStateFile((dir + "/empty.txt").c_str()), 0);  // no state
    engine.chunk = "<State a=\"1\" />";
    EXPECT_EQ(engine.saveStateFile((dir + "/state.txt").c_str()), 1);
    // The file holds the state's bytes exactly, with no terminator or newline added.
    EXPECT_EQ(readFileBytes(dir + "/state.txt"), engine.chunk);
    // A missing folder is not created; the save reports 0.
    EXPECT_EQ(engine.saveStateFile((dir + "/no such folder/state.txt").c_str()), 0);

    TestEngine loader(2);
    EXPECT_EQ(loader.loadStateFile((dir + "/missing.txt").c_str(), 0xffffffffu), 0);
    // After a failed read the engine's state loading must not be reached, not even with empty
    // text.
    EXPECT_TRUE(loader.loadedChunk.empty());
    EXPECT_EQ(loader.loadStateFile((dir + "/state.txt").c_str(), 0xdfffffffu), 1);
    EXPECT_EQ(loader.loadedChunk, engine.chunk);
    // The flags given to loadStateFile have to be in force while the state is being loaded.
    EXPECT_EQ(loader.flagsAtLoad, 0xdfffffffu);

    SimpleString text;
    EXPECT_GT(engine.getStateText(text), 0);
    EXPECT_EQ(std::string(text.text()), engine.chunk);
}

TEST(RhEngineXml, DamagedValuesTakeTheDefault)
{
    TestEngine engine(4);
    engine.setLoadFlags(kLoadValues);
    // 7fc00000 is a NaN and 7f800000 is positive infinity. Neither may reach a parameter, since a
    // NaN would spoil any later arithmetic with it.
    Parsed p("nan=\"7fc00000\" inf=\"7f800000\" neg=\"-4\" big=\"200000\"");
    ASSERT_TRUE(p.ok);
    // The result is still 1 because the attribute was found; only its value is replaced by the
    // default.
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "nan", 0, 0, nullptr, 1, 0.3f), 1);
    EXPECT_EQ(engine.getParameter(0), 0.3f);
    EXPECT_EQ(engine.serializeFloatParameter(p.element, "inf", 1, 0, nullptr, 1, 0.4f), 1);
    EXPECT_EQ(engine.getParameter(1), 0.4f);
    EXPECT_EQ(engine.serializeIntParameter(p.element, "neg", 2, 5, 0, nullptr), 1);
    // A step out of range goes to the nearer end and not to the default step 5: -4 gives 0.0, and
    // 200000 below gives 1.0.
    EXPECT_EQ(engine.getParameter(2), 0.0f);
    EXPECT_EQ(engine.serializeIntParameter(p.element, "big", 3, 5, 0, nullptr), 1);
    EXPECT_EQ(engine.getParameter(3), 1.0f);
}

TEST(RhEngineXml, StoredValuesBeyondTheirRangeTakeTheNearerEnd)
{
    // 2.0, -1.0 and 1.5; a parameter whose default lies beyond 0..1 (a
    // tuning in hertz) keeps its own unit.
    TestEngine engine(4);
    engine.setLoadFlags(kLoadValues);
    // 43dc8000 is 256 times 1.72265625, which is 441.0.
    Parsed p("two=\"40000000\" minus=\"bf800000\" hertz=\"43dc8000\"");
    ASSERT_TRUE(p.ok);
    struct Case {
        const char* key;
        float defaultValue;
        float expected;
    } cases[] = {{"two", 0.5f, 1.0f}, {"minus", 0.5f, 0.0f}, {"hertz", 440.0f, 441.0f}};
    for (int i = 0; i < 3; ++i) {
        // The default decides whether the range applies. With 0.5, inside 0..1, the value 2.0
        // becomes 1.0; with 440, outside it, 441 is kept. The result is 1 in both cases.
        EXPECT_EQ(engine.serializeFloatParameter(p.element, cases[i].key, i, 0, nullptr, 1, cases[i].defaultValue), 1);
        EXPECT_EQ(engine.getParameter(i), cases[i].expected) << cases[i].key;
    }
}

TEST(RhEngineXml, HostEventOffsetsAreHeldWithinTheHostsBlock)
{
    struct Case {
        int offset;
        // The offset held to 0..127, where 127 is the last frame passed to pushHostEvents. INT_MIN
        // and INT_MAX make sure the clamping does not overflow.
        int expected;
    } cases[] = {{-5, 0}, {INT_MIN, 0}, {0, 0}, {10, 10}, {127, 127}, {128, 127}, {INT_MAX, 127}};
    for (const Case& c : cases) {
        EngineEventQueue queue;
        VstMidiEvent e = midiEvent(0x90, 60, 100, c.offset);
        VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&e)};
        ASSERT_EQ(queue.pushHostEvents(list, 1, 127), 1);
        // The queue clamps its own copy, so the host's event is not written to.
        EXPECT_EQ(e.deltaFrames, c.offset) << "the host's own record stays as it was";
        EngineEventRecord taken[1];
        ASSERT_EQ(queue.popDue(taken, 1, 0), 1);
        VstMidiEvent copy;
        // The record holds the event as stored bytes; copying them into a VstMidiEvent gives typed
        // access to deltaFrames.
        std::memcpy(&copy, taken[0].event, sizeof taken[0].event);
        EXPECT_EQ(copy.deltaFrames, c.expected) << c.offset;
    }
}

// With render passes of 128 frames, a host event falls due at the start of
// the pass that holds its frame, and its offset becomes its place in that
// pass: an event is handled at the same frame whatever the host's block.
TEST(RhEngineXml, HostEventsFallDueAtThePassHoldingTheirFrame)
{
    struct Case {
        int offset;
        int passesBefore;  // whole passes elapsed before it is due
        // The frame within the pass. Offset 300 is 2 passes of 128 plus 44; offset 5000 is first
        // held to 4095, which is 31 passes plus 127.
        int inPass;
    } cases[] = {{0, 0, 0}, {5, 0, 5}, {127, 0, 127}, {128, 1, 0}, {300, 2, 44}, {5000, 31, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EngineEventQueue queue;
        VstMidiEvent e = midiEvent(0xE0, 0, 80, c.offset);
        VstEvent* list[1] = {reinterpret_cast<VstEvent*>(&e)};
        // Offsets are held to a 4096-frame host block first.
        ASSERT_EQ(queue.pushHostEvents(list, 1, 4095, 128), 1);
        EXPECT_EQ(e.deltaFrames, c.offset) << "the host's own record stays as it was";
        EngineEventRecord taken[1];
        // The third argument of popDue is the number of frames elapsed since the previous call, so
        // the first call passes 0 and later ones 128. For offset 300 the calls with 0 and 128 find
        // nothing, and the next 128 frames make the event due.
        for (int pass = 0; pass < c.passesBefore; ++pass)
            ASSERT_EQ(queue.popDue(taken, 1, pass == 0 ? 0 : 128), 0) << "not due before pass " << c.passesBefore;
        ASSERT_EQ(queue.popDue(taken, 1, c.passesBefore == 0 ? 0 : 128), 1);
        EXPECT_EQ(taken[0].dueOffset, 0) << "due at the pass's start, not late";
        VstMidiEvent copy;
        std::memcpy(&copy, taken[0].event, sizeof taken[0].event);
        EXPECT_EQ(copy.deltaFrames, c.inPass);
    }
}

TEST(RhEngineXml, HostEventListsAreQueuedUnderOneFlagAndRefusedWhenFull)
{
    EngineEventQueue queue;
    VstMidiEvent e = midiEvent(0x90, 1, 1);
    VstEvent* list[3] = {reinterpret_cast<VstEvent*>(&e), nullptr, reinterpret_cast<VstEvent*>(&e)};
    // The null entry is skipped and the result counts only the events queued, so 2 of the 3
    // entries go in.
    EXPECT_EQ(queue.pushHostEvents(list, 3, 127), 2);
    // Starts at 2 because two places are already taken, which fills the queue exactly to its
    // capacity.
    for (int i = 2; i < EngineEventQueue::kCapacity; ++i)
        queue.push(&e, 1000, nullptr);
    EXPECT_EQ(queue.pushHostEvents(list, 3, 127), 0);
    // Refusals are counted per event: the two real ones count, the null entry does not.
    EXPECT_EQ(queue.refusedPushes(), 2);
    // The test itself holds the busy flag on this same thread, so a push that waited for it would
    // hang here instead of returning 0.
    ASSERT_TRUE(queue.tryTakeBusy());
    EXPECT_EQ(queue.pushHostEvents(list, 3, 127), 0);  // never waits on the audio thread
    queue.releaseBusy();
}
