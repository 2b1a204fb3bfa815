// Which patch a part plays: its name and folder, the attributes handed to
// the browser with "Osc Type" from the live layers, and the attribute reader
// the library index runs over patch texts (hand-made ones and ones the part
// engine wrote), which decides "Osc Type" by its own rule.
#include "AttributeList.h"
#include "PartParameterLayout.h"
#include "PatchAttributeReader.h"
#include "PatchPartEngine.h"
#include "SynthEngine.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each layer's switch sits 196 parameters after its type, and the second layer's pair 422 after
// the first's: types at 7 and 429, switches at 203 and 625.
constexpr int kSwitch[2] = {7 + 196, 429 + 196};
constexpr int kType[2] = {7, 429};

enum Layer { Off, Synth, Sample };

// Writes both parameters whatever the kind, so nothing from an earlier call remains in the layer.
// An Off layer still gets the synth type 2, which means a result of "Sample Only" with both layers
// off cannot come from a sampled type left behind.
void setLayer(SynthEngine& e, int l, Layer kind)
{
    e.setParameter(kSwitch[l], 0, 0, kind == Off ? 0.0f : 1.0f);
    e.setParameter(kType[l], 0, 0, indexToParameterValue(kind == Sample ? 10000 : 2));
}

std::string valueOf(const AttributeList& list, const char* name)
{
    SimpleString out;
    return list.getFirstValue(name, out) >= 0 ? out.text() : "<none>";
}

// The float as the writer stores it: the bits in lower-case hexadecimal.
std::string hexOf(float value)
{
    // Copying the bytes gives the bit pattern without converting the number: 1.0f becomes
    // "3f800000". The zero padding in %08x keeps 0.0f at eight digits, "00000000".
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// A layer as a patch text holds it; onOff empty: no such attribute.
std::string voice(bool sampled, const std::string& onOff)
{
    const std::string type = hexOf(indexToParameterValue(sampled ? 10000 : 3));
    // The onOff text goes in unconverted, so a case can pass hexadecimal bits or a plain decimal
    // such as "0.75".
    return "<VOICE><OSC type=\"" + type + "\" /><AENV /><AENVPARAMS " +
           (onOff.empty() ? "" : "onOff=\"" + onOff + "\"") + " /></VOICE>";
}

// The bits of 1.0f, in the form hexOf would give.
const std::string kOn = "3f800000";
const std::string kOffValue = "00000000";

// The argument becomes the content of the "SynthEngine" element, so a case can supply one SYNTHENG
// element, several in a row, or something else entirely.
std::string part(const std::string& synthEngine)
{
    return "<VexoPart><VexoEngineParamBlock /><SynthEngine>" + synthEngine + "</SynthEngine></VexoPart>";
}

struct Reading {
    int result;
    AttributeList list;
};

void read(const std::string& text, Reading& out)
{
    // Planted before the read to show what happens to earlier contents: "Old" is gone once an
    // attribute block or an entry is found, and still "1" when the reader returns 0.
    out.list.setAttribute("Old", "1", false);
    SimpleString s(text.c_str());
    out.result = getPatchAttributeReader().readAttributes(s, out.list);
}

} // namespace

TEST(PatchIdentity, LiveOscTypeFollowsTheLayersThatPlay)
{
    struct Case {
        Layer first, second;
        const char* type;
    };
    const Case cases[] = {
        {Off, Off, "Sample Only"},        {Off, Synth, "Synth Only"},     {Off, Sample, "Sample Only"},
        {Synth, Off, "Synth Only"},       {Synth, Synth, "Synth Only"},   {Synth, Sample, "Synth+Sample"},
        {Sample, Off, "Sample Only"},     {Sample, Sample, "Sample Only"}, {Sample, Synth, "Synth+Sample"},
    };
    // One engine serves all nine cases, so each result must follow the present layers and not an
    // answer kept from the case before.
    SourcePartEngine e;
    e.currentPatch().attributes.setAttribute("Category", "Keys", false);
    // A stored value that matches no expected result, so it would show up if the live one did not
    // replace it.
    e.currentPatch().attributes.setAttribute("Osc Type", "stale", false);
    for (const Case& c : cases) {
        // The trace shows the enum numbers: "0/2" is first layer off, second sampled.
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second));
        setLayer(e, 0, c.first);
        setLayer(e, 1, c.second);
        AttributeList out;
        out.setAttribute("Leftover", "x", false);
        EXPECT_EQ(e.writeBrowserAttributes(out), 1);
        EXPECT_EQ(valueOf(out, "Osc Type"), c.type);
        EXPECT_EQ(valueOf(out, "Category"), "Keys");  // location attributes come too
        EXPECT_EQ(valueOf(out, "Leftover"), "<none>");
        // Category and one "Osc Type": the stale entry was replaced, not joined by a second one.
        EXPECT_EQ(out.count(), 2);
    }
    // The switch counts as on only above 0.01.
    setLayer(e, 0, Synth);
    // Both layers are set again because the last case left them as sample and synth. With the
    // sampled layer second, its switch alone moves the answer between "Synth Only" at 0.01 and
    // "Synth+Sample" at 0.02.
    setLayer(e, 1, Sample);
    e.setParameter(kSwitch[1], 0, 0, 0.01f);
    EXPECT_STREQ(e.liveOscType(), "Synth Only");
    e.setParameter(kSwitch[1], 0, 0, 0.02f);
    EXPECT_STREQ(e.liveOscType(), "Synth+Sample");
}

TEST(PatchIdentity, ReaderTakesTheFirstAttributeBlock)
{
    struct Case {
        std::string text;
        int result;
        const char* mood;
        const char* old;
    };
    const Case cases[] = {
        // On the element itself, even beside an entry.
        {part("<SYNTHENG ATTRIB_VALUE_DATA=\"Mood=Dark;\"><ENTRYDESCR ATTRIB_VALUE_DATA=\"Mood=Light;\" />"
              "</SYNTHENG>"),
         1, "Dark", "<none>"},
        {part("<SYNTHENG><VOICE /><ENTRYDESCR name=\"x\" ATTRIB_VALUE_DATA=\"Mood=Light;\" /></SYNTHENG>"), 1,
         "Light", "<none>"},
        // An entry without a block empties the list.
        {part("<SYNTHENG><ENTRYDESCR name=\"x\" /></SYNTHENG>"), 1, "<none>", "<none>"},
        // An element with neither: the next one decides.
        {"<Multi>" + part("<SYNTHENG />") + part("<SYNTHENG ATTRIB_VALUE_DATA=\"Mood=Late;\" />") + "</Multi>", 1,
         "Late", "<none>"},
        {part("<ARP />"), 0, "<none>", "1"},
        {"<VexoPart><SYNTHENG", 0, "<none>", "1"},
        {"", 0, "<none>", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reading r;
        read(c.text, r);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(valueOf(r.list, "Mood"), c.mood);
        EXPECT_EQ(valueOf(r.list, "Old"), c.old);
        // No text here has a layer with a switch, so no vote is cast and the default "Synth Only"
        // is set, even when the reader returns 0 and leaves "Old" in the list.
        EXPECT_EQ(valueOf(r.list, "Osc Type"), "Synth Only");
    }
}

TEST(PatchIdentity, ReaderVotesWithTheActiveLayers)
{
    struct Case {
        std::string synthEngines;
        const char* type;
    };
    // In the threshold case 3f000000 is 0.5f on a sampled layer; had it counted, the result would
    // be "Synth+Sample". The same holds for the sampled third layer further down.
    const Case cases[] = {
        {"<SYNTHENG />", "Synth Only"},
        {"<SYNTHENG>" + voice(false, kOffValue) + voice(true, kOffValue) + "</SYNTHENG>", "Synth Only"},
        {"<SYNTHENG>" + voice(false, kOn) + voice(true, kOn) + "</SYNTHENG>", "Synth+Sample"},
        {"<SYNTHENG>" + voice(true, kOn) + voice(false, kOffValue) + "</SYNTHENG>", "Sample Only"},
        {"<SYNTHENG>" + voice(true, kOn) + voice(true, "0.75") + "</SYNTHENG>", "Sample Only"},
        {"<SYNTHENG>" + voice(false, kOn) + "</SYNTHENG>", "Synth Only"},
        // Exactly 0.5 is not on; a missing switch casts no vote.
        {"<SYNTHENG>" + voice(true, "3f000000") + voice(false, kOn) + "</SYNTHENG>", "Synth Only"},
        {"<SYNTHENG>" + voice(true, "") + voice(false, kOn) + "</SYNTHENG>", "Synth Only"},
        // Two votes per element: a third active layer is not counted.
        {"<SYNTHENG>" + voice(false, kOn) + voice(false, kOn) + voice(true, kOn) + "</SYNTHENG>", "Synth Only"},
        // The first element that votes decides.
        {"<SYNTHENG>" + voice(false, kOffValue) + "</SYNTHENG><SYNTHENG>" + voice(true, kOn) + "</SYNTHENG>",
         "Sample Only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.synthEngines);
        Reading r;
        // A second part with an active synth layer follows every case. "Sample Only" therefore
        // proves that reading stopped at the element that voted, since adding this vote would give
        // "Synth+Sample".
        read("<Multi>" + part(c.synthEngines) + part("<SYNTHENG>" + voice(false, kOn) + "</SYNTHENG>") +
                 "</Multi>",
             r);
        EXPECT_EQ(valueOf(r.list, "Osc Type"), c.type);
    }
}

TEST(PatchIdentity, ReaderOnWrittenPartsAndTheLiveRuleDiffer)
{
    struct Case {
        Layer first, second;
        const char* written;
        const char* live;
    };
    // With both layers off the two rules fall back differently: the reader has no votes and says
    // "Synth Only", the live rule says "Sample Only".
    const Case cases[] = {
        {Synth, Sample, "Synth+Sample", "Synth+Sample"},
        {Off, Off, "Synth Only", "Sample Only"},
        {Sample, Off, "Sample Only", "Sample Only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        PatchPartEngine e;
        e.currentPatch().attributes.setAttribute("Mood", "Warm", false);
        setLayer(e, 0, c.first);
        setLayer(e, 1, c.second);
        Reading r;
        // Naming "VexoPart" as the outer element gives the written text the same nesting as the
        // hand-made parts.
        read(e.writePatch("VexoPart"), r);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(valueOf(r.list, "Mood"), "Warm");
        EXPECT_EQ(valueOf(r.list, "Osc Type"), c.written);
        EXPECT_STREQ(e.liveOscType(), c.live);
    }
}

TEST(PatchIdentity, NameAndFolderOfThePatch)
{
    SourcePartEngine e;
    // Cleared first, so the 1.0 read below can only come from setting the patch.
    e.storeValueUnmarked(5, 0.0f);
    // The path is split at its last slash: the folder keeps no trailing slash and the name loses
    // its extension.
    EXPECT_EQ(e.setPatchFromPath("/data/Settings Library/Patches/User/Bright Keys.prt_brs"), 1);
    SimpleString name, path;
    EXPECT_EQ(e.getPatchNameAndPath(name, &path), 1);
    EXPECT_STREQ(name.text(), "Bright Keys");
    EXPECT_STREQ(path.text(), "/data/Settings Library/Patches/User");
    EXPECT_EQ(e.getParameterValue(5), 1.0f);

    // Cleared again to show that a change of name alone also raises the parameter to 1.0.
    e.storeValueUnmarked(5, 0.0f);
    EXPECT_EQ(e.setPatchNameOnly("Dark Keys"), 1);
    EXPECT_EQ(e.getParameterValue(5), 1.0f);
    EXPECT_EQ(e.getPatchNameOnly(name), 1);
    EXPECT_STREQ(name.text(), "Dark Keys");
    e.getPatchNameAndPath(name, &path);
    EXPECT_STREQ(path.text(), "/data/Settings Library/Patches/User");  // kept

    // Here the folder is given separately, and both name and folder are replaced.
    EXPECT_EQ(e.setPatchNameAndPath("Pad", "/elsewhere"), 1);
    e.getPatchNameAndPath(name, &path);
    EXPECT_STREQ(name.text(), "Pad");
    EXPECT_STREQ(path.text(), "/elsewhere");
}
