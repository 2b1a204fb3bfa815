// A layer's elements in a patch: the voice element and its children, the
// oscillator's waveform kind and name, the envelope attributes, the rack
// element, the sample-playback element with its thinning and sound-source
// references, and the sampled instruments of older patches. Written
// documents are read back by TinyXML and python3's xml.etree, whose
// attribute order is checked against lists typed in by hand.
#include "EffectsRack.h"
#include "SourcePartEngine.h"
#include "EngineObservers.h"
#include "OrganSettings.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"
#include "SynthEngine.h"
#include "SynthLayer.h"
#include "TestSupport.h"
#include "ThinRule.h"
#include "ValueConversions.h"
#include "XmlDocument.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

// First parameter index of each layer's block and of its sample-playback block. The distances give
// the block sizes the loops below rely on: 429 - 7 = 422 places for a layer and 2066 - 2032 = 34
// for playback.
constexpr int kLayer1 = 7;
constexpr int kLayer2 = 429;
constexpr int kSamplePlayback1 = 2032;
constexpr int kSamplePlayback2 = 2066;
// Bits of the load flags. The tests clear them from kLoadEverything to see which reads stop.
constexpr uint32_t kSources = 0x8000;
constexpr uint32_t kThinSwitch = 0x4000;
constexpr uint32_t kRacks = 0x400;
constexpr uint32_t kEnvelopes = 0x1000;

// Layers are counted from 0 in the calls, so l 0 is the block the constants call layer 1. Any
// other number gives the second block.
int layerFirst(int l) { return l == 0 ? kLayer1 : kLayer2; }
int playbackFirst(int l) { return l == 0 ? kSamplePlayback1 : kSamplePlayback2; }
int stepOf(SynthEngine& e, int index) { return parameterValueToIndex(e.getParameterValue(index)); }

using Element = ParsedText;

// Writes a root element through writer (which ends its attribute list)
// into a file; its path.
template <typename F>
std::string writeDocument(const char* tag, F&& writer)
{
    return writeElement(std::forward<F>(writer), true, tag);
}

// Visits the root's children of a written file.
template <typename F>
void readDocument(const std::string& path, F&& visit)
{
    // The document is given the address of text, so text is declared before it and outlives it.
    // The same order is kept in the other helpers that open a file.
    const std::string bytes = brastel::test::readFileBytes(path);
    SimpleString text(bytes.c_str());
    XmlDocument doc(&text);
    XmlElement top, root, child;
    // A failed assertion leaves just this helper, and the calling test goes on. Callers therefore
    // check what the visits collected, or a file that cannot be read would look like one without
    // children.
    ASSERT_TRUE(doc.load(top)) << path;
    ASSERT_TRUE(top.nextChild(root));
    // One child object is reused for the whole walk, so a visitor has to copy what it wants to
    // keep.
    while (root.nextChild(child))
        visit(child);
}

// Both layers' voice and sample-playback elements (with sources).
std::string writeLayers(SourcePartEngine& e)
{
    return writeDocument("LAYERS", [&](XmlElement& w) {
        // The attribute list is closed before the child elements are written, since nothing can be
        // added to a start tag once its content has begun.
        w.endAttributes();
        e.writeLayerElements(w);
    });
}

void readLayers(SourcePartEngine& e, const std::string& path, int version = 25)
{
    const std::string bytes = brastel::test::readFileBytes(path);
    SimpleString text(bytes.c_str());
    XmlDocument doc(&text);
    XmlElement top, root;
    ASSERT_TRUE(doc.load(top) && top.nextChild(root)) << path;
    e.readLayerElements(root, version);
}

// Notes each attribute the engine reports while writing or reading. The set answers whether a
// place was covered at all, and the vectors keep the order in which the keys came.
class WrittenIndexes : public SerializationObserver {
public:
    void attributeWritten(XmlElement&, const char* key, int index) override
    {
        indexes.insert(index);
        keys.push_back(key);
    }
    void attributeRead(XmlElement&, const char* key, int index) override { read.emplace_back(key, index); }
    std::set<int> indexes;
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, int>> read;
};

// The oscillator element of a layer written alone.
std::string writeOscillator(SynthEngine& e, int l)
{
    // The 1 after the layer number asks the shared read-and-write method to write; readOscillator
    // passes 0 to read.
    return writeDocument("OSC", [&](XmlElement& w) { e.readWriteOscillator(w, layerFirst(l), l, 1, nullptr, 25); });
}

void readOscillator(SourcePartEngine& e, const std::string& xml, int l, int version)
{
    Element osc(xml);
    ASSERT_TRUE(osc.ok) << xml;
    // The read runs inside reading(), which puts it within an XML load. The old-glide test calls
    // the method directly instead, because the start of a load resets the controls.
    e.reading([&] { e.readWriteOscillator(osc.element, layerFirst(l), l, 0, nullptr, version); });
}

// An attribute's eight hex digits as the float they hold.
float hexFloat(const std::string& text)
{
    // The digits are the float's bit pattern, not a decimal number: 3f000000 is 0.5 and 3e800000
    // is 0.25. The text must begin with hex digits, or stoul throws, as it would for the missing
    // mark of attributeOf.
    const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Returns an attribute of the file's root element. A missing attribute gives the text <missing>,
// which keeps it apart from one that is present but empty; a file that does not load gives an
// empty text.
std::string attributeOf(const std::string& path, const char* attribute)
{
    std::string value;
    const std::string bytes = brastel::test::readFileBytes(path);
    SimpleString text(bytes.c_str());
    XmlDocument doc(&text);
    XmlElement top, root;
    if (doc.load(top) && top.nextChild(root)) {
        SimpleString out;
        if (root.getAttribute(attribute, out))
            value = out.text();
        else
            value = "<missing>";
    }
    return value;
}

} // namespace

// ---- the oscillator's waveform kind and name

TEST(LayerElementsXml, TheOscillatorTypeIsWrittenWithItsKindAndTheEntryName)
{
    SourcePartEngine e;
    e.tables = {"TabA", "TabB", "TabC", "TabD"};
    const std::vector<std::string> bundle = {"Glass", "Reed", "Bell", "Wire", "Hollow"};
    struct Case {
        int step;
        bool hasBundle;
        const char* kind;
        const char* name;
    };
    // With the five-entry bundle, 9000 is the bundle itself, 9001 to 9005 are its entries and the
    // tables follow from 9006, so 9009 is table 3, TabD. Without a bundle the tables move down to
    // 9000 and TabD is 9003.
    const Case cases[] = {
        {9003, true, "2", "Bell"},     // bundle entry 2
        {9001, true, "2", "Glass"},    // bundle entry 0
        {9005, true, "2", "Hollow"},   // the bundle's last entry
        {9000, true, "1", "<missing>"}, // the bundle's own place
        {9006, true, "3", "TabA"},     // first table waveform after the bundle
        {9009, true, "3", "TabD"},
        {9000, false, "3", "TabA"},    // without a bundle the tables start at 9000
        {9003, false, "3", "TabD"},
        {8000, true, "0", "<missing>"}, // the layer's own table
        {12, true, "0", "<missing>"},
        {10000, true, "4", "<missing>"}, // a sampled instrument
    };
    for (const Case& c : cases) {
        e.hasBundle = c.hasBundle;
        e.bundle = c.hasBundle ? bundle : std::vector<std::string>{};
        e.setParameter(kLayer2, 0, 0, indexToParameterValue(c.step));
        const std::string path = writeOscillator(e, 1);
        EXPECT_EQ(attributeOf(path, "kind"), c.kind) << c.step;
        EXPECT_EQ(attributeOf(path, "name"), c.name) << c.step;
    }
}

TEST(LayerElementsXml, AKindAndNameReadSetTheTypeToThatEntryAndAnUnknownNameLeavesTheTypeRead)
{
    SourcePartEngine e;
    e.tables = {"TabA", "TabB", "TabC", "TabD"};
    e.setLoadFlags(kLoadEverything);
    // The type every case starts from. A row that expects step 12 is one where the kind and name
    // found no entry, so the number read from the type attribute stays in force.
    const std::string typeRead = "type=\"" + std::string("0.24") + "\"";  // decimal float, step 12
    struct Case {
        bool hasBundle;
        const char* kindAndName;
        int step;
    };
    // Kind 2 looks in the bundle and kind 3 in the tables. The same TabD gives 9009 with a bundle
    // and 9003 without one, because the result follows the entries present at reading time and not
    // a stored number.
    const Case cases[] = {
        {true, "kind=\"3\" name=\"TabD\"", 9009},
        {false, "kind=\"3\" name=\"TabD\"", 9003},
        {true, "kind=\"2\" name=\"Hollow\"", 9005},
        {true, "kind=\"2\" name=\"Glass\"", 9001},
        {true, "kind=\"3\" name=\"tabd\"", 12},    // names compare case-sensitively
        {true, "kind=\"3\" name=\"Nothing\"", 12},
        {false, "kind=\"2\" name=\"Glass\"", 12},  // no bundle to find it in
        {true, "kind=\"3\"", 12},                  // no name
        {true, "kind=\"0\" name=\"TabD\"", 12},
    };
    for (const Case& c : cases) {
        e.hasBundle = c.hasBundle;
        e.bundle = c.hasBundle ? std::vector<std::string>{"Glass", "Reed", "Bell", "Wire", "Hollow"}
                               : std::vector<std::string>{};
        // The element carries its type in every case, so the parameter is set back to step 12
        // before the lookup and a result of the previous row cannot pass for this one.
        readOscillator(e, "<OSC " + typeRead + " " + c.kindAndName + " />", 0, 25);
        EXPECT_EQ(stepOf(e, kLayer1), c.step) << c.kindAndName << (c.hasBundle ? " with bundle" : "");
    }
    // Without the sound-source flag the kind is not looked at.
    e.hasBundle = true;
    e.setLoadFlags(kLoadEverything & ~kSources);
    readOscillator(e, "<OSC type=\"0.24\" kind=\"3\" name=\"TabD\" />", 0, 25);
    EXPECT_EQ(stepOf(e, kLayer1), 12);
}

// ---- sampled instruments of older patches

TEST(LayerElementsXml, AVersion23VoiceLoadsItsReleaseSamplesAndAVersion25OneIgnoresThem)
{
    // The same text is read once as version 23 and once as version 25, so the differences checked
    // below come from the version number alone.
    const std::string voice = "<VOICE pauxl=\"0.5\">"
                              "<OSC type=\"0.5\" kind=\"4\" name=\"\" library=\"\" msname=\"Grand\" "
                              "libname=\"Keys\" ssthinEn=\"0.0\" Layer1Act=\"0.0\" relVol=\"0.25\">"
                              "<ThinRule ThinV=\"2\" ThinP=\"3\" ThinRR=\"102\" ThinL=\"0\" />"
                              "<RELEASE_IM name=\"Grand Rel\" library=\"Keys\" />"
                              "<LEGATO_IM name=\"Grand Leg\" library=\"Keys\" />"
                              "</OSC></VOICE>";
    SourcePartEngine old;
    old.setLoadFlags(kLoadEverything);
    // A legato source from an earlier patch sits in slot 2. The old element brings its own legato
    // reference, which must take that place.
    old.holdSource(0, 2, "Stale", "Keys");
    Element a(voice);
    ASSERT_TRUE(a.ok);
    old.reading([&] { old.readWriteVoiceModule(a.element, kLayer1, 0, 0, nullptr, 23); });
    ASSERT_EQ(old.loads.size(), 3u);
    EXPECT_EQ(old.loads[0].slot, 0);
    EXPECT_EQ(old.loads[0].name, "Grand");  // msname stands in for the empty name
    EXPECT_EQ(old.loads[0].library, "Keys");
    EXPECT_EQ(old.loads[1].slot, 1);
    EXPECT_EQ(old.loads[1].name, "Grand Rel");
    EXPECT_EQ(old.loads[2].slot, 2);
    EXPECT_EQ(old.loads[2].name, "Grand Leg");
    EXPECT_EQ(old.layerThinning(0, 0).velocityChoice, 2);
    EXPECT_EQ(old.layerThinning(0, 0).pitchChoice, 3);
    // The sample-playback places came from the oscillator element.
    EXPECT_FLOAT_EQ(old.getParameterValue(kSamplePlayback1 + 20), 0.25f);
    // These places belong to the sample-playback block, yet the old version fills them from the
    // oscillator's attributes: relVol goes to place 20, Layer1Act to 6 and ssthinEn to 26.
    EXPECT_FLOAT_EQ(old.getParameterValue(kSamplePlayback1 + 6), 0.0f);
    EXPECT_FLOAT_EQ(old.getParameterValue(kSamplePlayback1 + 26), 0.0f);
    // Thinning was off ("ssthinEn" 0, read before the loads).
    for (const auto& load : old.loads)
        EXPECT_EQ(load.thinning.velocityChoice, 0);
    EXPECT_EQ(old.finished, std::vector<int>{0});
    EXPECT_FLOAT_EQ(old.getParameterValue(kLayer1 + 267), 0.5f);

    SourcePartEngine current;
    current.setLoadFlags(kLoadEverything);
    current.holdSource(0, 1, "Kept Rel", "Keys");
    current.setParameter(kSamplePlayback1 + 20, 0, 0, 0.4f);
    // Clears the records of loads and clears made during the setup, while the held source stays in
    // its slot. The empty lists below then speak of the read alone.
    current.forget();
    Element b(voice);
    current.reading([&] { current.readWriteVoiceModule(b.element, kLayer1, 0, 0, nullptr, 25); });
    EXPECT_TRUE(current.loads.empty());
    EXPECT_TRUE(current.clears.empty());  // the sample playback element decides later
    EXPECT_STREQ(current.slots[0][1].name.text(), "Kept Rel");
    EXPECT_FLOAT_EQ(current.getParameterValue(kSamplePlayback1 + 20), 0.4f);  // not read from "OSC"
}

TEST(LayerElementsXml, TheLegatoElementIsSkippedWhenTheLayersThinningDropsLegatoSamples)
{
    for (int legato : {0, 1}) {
        // ThinL 1 means that legato samples are dropped. The rule element comes before the legato
        // reference, so the choice is known when the reference is met.
        const std::string voice = "<VOICE><OSC kind=\"4\" name=\"Organ\" library=\"Lib\">"
                                  "<ThinRule ThinL=\"" + std::to_string(legato) + "\" />"
                                  "<LEGATO_IM name=\"Organ Leg\" library=\"Lib\" />"
                                  "</OSC></VOICE>";
        SourcePartEngine e;
        e.setLoadFlags(kLoadEverything);
        e.holdSource(1, 2, "Old Leg", "Lib");
        Element v(voice);
        e.reading([&] { e.readWriteVoiceModule(v.element, kLayer2, 1, 0, nullptr, 23); });
        bool legatoLoaded = false;
        for (const auto& load : e.loads)
            legatoLoaded |= load.slot == 2;
        EXPECT_EQ(legatoLoaded, legato == 0) << legato;
        // Either way the old legato source is gone; release had no element.
        EXPECT_STREQ(e.slots[1][2].name.text(), legato == 0 ? "Organ Leg" : "") << legato;
        // Cleared slots are recorded as layer times 3 plus slot. Layer 1 with slot 1, the release
        // source, is therefore entry 4.
        EXPECT_NE(std::find(e.clears.begin(), e.clears.end(), 1 * 3 + 1), e.clears.end());
    }

    // The same in the sample-playback element of current patches.
    for (int legato : {0, 1}) {
        // The number at the end of the reference's tag is the slot it fills, so MS_IM_2 is the
        // legato source and falls under the same ThinL rule.
        const std::string ms = "<MULTISAMPLE><ThinRule ThinL=\"" + std::to_string(legato) +
                               "\" /><MS_IM_2 name=\"Leg\" library=\"L\" /></MULTISAMPLE>";
        SourcePartEngine e;
        e.setLoadFlags(kLoadEverything);
        Element m(ms);
        e.reading([&] { e.readWriteMultisample(m.element, kSamplePlayback1, 0, 0, nullptr, 1); });
        EXPECT_EQ(e.loads.size(), legato == 0 ? 1u : 0u) << legato;
    }
}

TEST(LayerElementsXml, HandMadeLegacyEnvelopeAndOscillatorAttributesReadDecimalFloatsAndOldKeys)
{
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    // Attributes may hold a decimal or eight hex digits: pauxl 0.125 is read as written, while
    // pauxipof 3e800000 is the bit pattern of 0.25. The two envelopes differ on purpose, one with
    // just the older keys and one with both.
    const std::string voice =
        "<VOICE pauxl=\"0.125\" pauxipof=\"3e800000\">"
        "<OSC type=\"0.1\" level=\"0.5\" pan=\"0.25\" oct=\"0.375\" semi=\"0.625\" Osc30_=\"0.875\" />"
        "<AENVPARAMS onOff=\"0.0\" a=\"0.5\" loop=\"0.25\" dpth=\"0.75\" spd=\"0.625\" />"
        "<FENVPARAMS lp=\"0.5\" loop=\"0.125\" dpt=\"0.375\" dpth=\"0.875\" />"
        "</VOICE>";
    Element v(voice);
    e.reading([&] { e.readWriteVoiceModule(v.element, kLayer1, 0, 0, nullptr, 23); });
    // Both envelopes use the same offsets from their own first place, 166 for the amplitude and
    // 270 for the filter, so the checks below can be read side by side.
    const int amp = kLayer1 + 166, filter = kLayer1 + 270;
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 267), 0.125f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 268), 0.25f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 0), 0.1f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 1), 0.5f);  // the level is back after the read
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 11), 0.25f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 12), 0.375f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 9), 0.625f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 26), 0.875f);  // "vma" under its older key
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 196), 0.0f);
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 24), 0.5f);
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 3), 0.25f);   // "loop" when "lp" is missing
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 7), 0.75f);   // "dpth" when "dpt" is missing
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 8), 0.625f);
    EXPECT_FLOAT_EQ(e.getParameterValue(filter + 3), 0.5f);  // the main key wins
    EXPECT_FLOAT_EQ(e.getParameterValue(filter + 7), 0.375f);
    EXPECT_FLOAT_EQ(e.getParameterValue(filter + 8), 0.5f);  // missing: the default
}

// ---- envelope attributes

TEST(LayerElementsXml, StageValuesInAFileDoNotChangeTheEnvelopeButItsTrimsDo)
{
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    const int amp = kLayer1 + 166;
    // The two starting values differ from those in the file, 0.5 for attk and 0.1 for chsTrg, so a
    // read that applied them would show.
    e.setParameter(amp + 19, 0, 0, 0.3f);
    e.setParameter(amp + 16, 0, 0, 0.7f);
    WrittenIndexes observer;
    e.setSerializationObserver(&observer);
    Element p("<AENVPARAMS attk=\"3f000000\" a=\"3f000000\" hold=\"0.9\" chsTrg=\"0.1\" />");
    e.reading([&] { e.readWriteEnvelopeKeys(p.element, amp, 0); });
    e.setSerializationObserver(nullptr);
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 19), 0.3f);  // "attk" not applied
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 16), 0.7f);  // "chsTrg" not applied
    EXPECT_FLOAT_EQ(e.getParameterValue(amp + 24), 0.5f);  // "a" applied
    // The observer still heard of every attribute, the unapplied ones too.
    const std::vector<std::string> order = {"a",    "h",   "d",    "r",     "attk",    "hold",   "decy",
                                            "sust", "rels", "smp", "lp",    "sync",    "spd",    "trgMd",
                                            "velsens", "mglvls", "mgcrvs", "dpt", "chsTrg", "atchs"};
    // The count is asserted before the loop, because the loop indexes the observer's records by
    // the expected order. Most of these keys are absent from the element, and the observer hears
    // of them all the same.
    ASSERT_EQ(observer.read.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(observer.read[i].first, order[i]) << i;
    EXPECT_EQ(observer.read[4].second, amp + 19);

    // Alternate keys: written under "loop" and "dpth" while they are on. The
    // stage places are written as the parameter shows them (from the
    // envelope's shape), for the observer only.
    e.setUseAlternateKeys(1);
    const std::string path =
        writeDocument("P", [&](XmlElement& w) { e.readWriteEnvelopeKeys(w, amp, 1); });
    e.setUseAlternateKeys(0);
    EXPECT_NE(attributeOf(path, "loop"), "<missing>");
    EXPECT_NE(attributeOf(path, "dpth"), "<missing>");
    EXPECT_EQ(attributeOf(path, "lp"), "<missing>");
    EXPECT_EQ(hexFloat(attributeOf(path, "attk")), e.getParameter(amp + 19));
}

// ---- rack elements

TEST(LayerElementsXml, ARackWithTwoSlotElementsEmptiesTheLastTwoSlotsAndAFifthIsIgnored)
{
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    const int delay = EffectsRack::findTypeByName(SimpleString("RIZ Izave"));
    // Type 0 is what an emptied slot reads back, so a lookup that returned 0 would make the filled
    // and the emptied slots look alike.
    ASSERT_GT(delay, 0);
    for (int rack : {kLayer1 + 198, 2335}) {
        // A slot takes 17 places, so the four slots start at 0, 17, 34 and 51. All are filled
        // first, which makes the emptying of the last two visible.
        for (int s = 0; s < 4; ++s)
            e.setParameter(rack + 17 * s, 0, 0, indexToParameterValue(delay));
        // The foreign element between the two modules does not use up a slot: the second module
        // still lands in slot 1, not in slot 2.
        Element two("<EFFRACK><EFFMODULE Type=\"RIZ Izave\" /><Other /><EFFMODULE Type=\"RIZ Izave\" /></EFFRACK>");
        e.reading([&] { e.readWriteEffectModule(two.element, rack, 0, 0); });
        EXPECT_EQ(stepOf(e, rack), delay);
        EXPECT_EQ(stepOf(e, rack + 17), delay);
        EXPECT_EQ(stepOf(e, rack + 34), 0);
        EXPECT_EQ(stepOf(e, rack + 51), 0);

        // Places past the rack, where a fifth slot would land.
        e.setParameter(rack + 68, 0, 0, 0.3f);
        // For the layer's rack this place is also the layer's aux level, since 198 + 69 = 267. A
        // fifth slot written past the end would change a parameter that has nothing to do with
        // effects.
        e.setParameter(rack + 69, 0, 0, 0.7f);
        std::string six = "<EFFRACK>";
        for (int c = 0; c < 6; ++c)
            six += "<EFFMODULE Type=\"RIZ Izave\" Active=\"3f800000\" />";
        Element many(six + "</EFFRACK>");
        e.reading([&] { e.readWriteEffectModule(many.element, rack, 0, 0); });
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(stepOf(e, rack + 17 * s), delay) << s;
        EXPECT_EQ(e.getParameterValue(rack + 68), 0.3f);
        EXPECT_EQ(e.getParameterValue(rack + 69), 0.7f);
    }
    // A voice's rack needs the rack flag.
    e.setLoadFlags(kLoadEverything & ~kRacks);
    Element voice("<VOICE pauxl=\"0.5\"><EFFRACK /></VOICE>");
    // The aux level still holds the 0.7 stored through the layer's rack above. The file brings
    // 0.5, so an unchanged value shows that the missing rack flag also holds back pauxl.
    const float aux = e.getParameterValue(kLayer1 + 267);
    e.reading([&] { e.readWriteVoiceModule(voice.element, kLayer1, 0, 0, nullptr, 25); });
    // The voice holds an empty rack element, which would empty the slots if it were read. A delay
    // still present in slot 1 shows that it was skipped.
    EXPECT_EQ(stepOf(e, kLayer1 + 198 + 17), delay);
    EXPECT_EQ(e.getParameterValue(kLayer1 + 267), aux);
}

// ---- sample playback and the sources

TEST(LayerElementsXml, TheSameInstrumentStaysLoadedUntilReversePlaybackChangesItsThinning)
{
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    const std::string ms = "<MULTISAMPLE Layer0Act=\"3f800000\" Layer1Act=\"3f800000\" Layer2Act=\"0\" "
                           "Layer3Act=\"3f800000\" ssthinEn=\"3f800000\" ssrevpb=\"%REV%\">"
                           "<ThinRule ThinV=\"2\" ThinP=\"4\" ThinRR=\"102\" ThinL=\"1\" />"
                           "<MS_IM_0 name=\"Strings\" library=\"Orch\" /></MULTISAMPLE>";
    // Reads the element with a given reverse setting. The marker is replaced in a copy, so the
    // template can be used again with another value.
    auto read = [&](const char* reverse) {
        std::string text = ms;
        text.replace(text.find("%REV%"), 5, reverse);
        Element m(text);
        ASSERT_TRUE(m.ok);
        e.reading([&] { e.readWriteMultisample(m.element, kSamplePlayback2, 1, 0, nullptr, 1); });
    };
    read("0");
    ASSERT_EQ(e.loads.size(), 1u);
    EXPECT_EQ(e.loads[0].layer, 1);
    EXPECT_EQ(e.loads[0].name, "Strings");
    EXPECT_EQ(e.loads[0].thinning.velocityChoice, 2);
    EXPECT_EQ(e.loads[0].thinning.pitchChoice, 4);
    EXPECT_FALSE(e.loads[0].thinning.isLayerEnabled(2));
    EXPECT_TRUE(e.loads[0].thinning.isLayerEnabled(3));

    // The same patch again: kept, only the two missing kinds are emptied.
    e.forget();
    read("0");
    EXPECT_TRUE(e.loads.empty());
    // Entries 4 and 5 are the release and legato slots of layer 1. The element has no reference
    // for them, so they are emptied even though the main source is kept.
    EXPECT_EQ(e.clears, (std::vector<int>{4, 5}));
    EXPECT_STREQ(e.slots[1][0].name.text(), "Strings");
    EXPECT_EQ(e.finished, std::vector<int>{1});

    // Reverse playback on: the same instrument loads again with the fixed thinning.
    e.forget();
    read("3f800000");
    ASSERT_EQ(e.loads.size(), 1u);
    // Reverse playback sets aside the rule in the file, velocity 2 and pitch 4, and loads with 4
    // and 36 instead. The loaded thinning no longer matches the wanted one, which is what causes
    // the reload.
    EXPECT_EQ(e.loads[0].thinning.velocityChoice, 4);
    EXPECT_EQ(e.loads[0].thinning.pitchChoice, 36);
    EXPECT_EQ(e.loads[0].thinning.roundRobins, 1);
    EXPECT_EQ(e.loads[0].thinning.legato, 1);
    // Entry 3 is slot 0 of layer 1: the old instrument is cleared first, before the release and
    // legato slots.
    EXPECT_EQ(e.clears.front(), 3);

    // Another sample-layer switch is another thinning: loaded again.
    e.forget();
    // Place 5 plus the layer number is a sample layer's switch. Number 2 was off in the file, so
    // turning it on changes the thinning although name and library stay the same.
    e.setParameter(kSamplePlayback2 + 5 + 2, 0, 0, 1.0f);
    LibraryItemRef same;
    same.name.assign("Strings");
    same.library.assign("Orch");
    EXPECT_EQ(e.prepareSourceSlot(same, 1, 0), 1);
    // Another library is another item.
    e.holdSource(1, 0, "Strings", "Orch");
    // Stores the thinning wanted now as the one the slot was loaded with. With that difference
    // gone, the answer depends on name and library alone: 0 means keep, 1 means load.
    e.computeLayerThinRule(1, 0, e.layerThinning(1, 0), e.loadedThinning(1, 0));
    EXPECT_EQ(e.prepareSourceSlot(same, 1, 0), 0);
    // A change of case is enough to make it another library, so orch does not match the held Orch
    // and a load is asked for again.
    same.library.assign("orch");
    EXPECT_EQ(e.prepareSourceSlot(same, 1, 0), 1);
}

TEST(LayerElementsXml, TheLoadThinningFollowsReverseThinSwitchAndSampleLayers)
{
    SourcePartEngine e;
    ThinRule settings(false);
    settings.set(3, 5, 2, 0);
    settings.releaseRoundRobins = 0;
    // No sample layer is marked in the settings, so the layers found enabled in the result must
    // have come from the parameters.
    settings.layerFlags = 0;
    const int g = kSamplePlayback1;
    struct Case {
        float reverse, thin;
        int kind;
        int velocity, pitch, rounds;
    };
    // A switch counts as on at 0.02 and as off at 0.01. Reverse wins over the rest; otherwise the
    // settings apply while thinning is on, and zeros while it is off. Kind 1, the release samples,
    // gets one round instead of two when its round robins are not kept.
    const Case cases[] = {
        {1.0f, 1.0f, 0, 4, 36, 1}, {0.02f, 0.0f, 1, 4, 36, 1}, {0.0f, 1.0f, 0, 3, 5, 2},
        {0.0f, 1.0f, 1, 3, 5, 1},  {0.0f, 0.02f, 2, 3, 5, 2},  {0.0f, 0.01f, 0, 0, 0, 0},
        {0.01f, 0.0f, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        e.setParameter(g + 28, 0, 0, c.reverse);
        e.setParameter(g + 26, 0, 0, c.thin);
        for (int i = 0; i < 4; ++i)
            e.setParameter(g + 5 + i, 0, 0, i == 1 ? 0.0f : 0.5f);
        ThinRule out(true);
        e.computeLayerThinRule(0, c.kind, settings, out);
        EXPECT_EQ(out.velocityChoice, c.velocity) << c.reverse << " " << c.thin << " " << c.kind;
        EXPECT_EQ(out.pitchChoice, c.pitch);
        EXPECT_EQ(out.roundRobins, c.rounds);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out.isLayerEnabled(i), i != 1) << i;
    }
    // Release round robins kept: the release kind keeps the layer's count.
    settings.releaseRoundRobins = 2;
    e.setParameter(g + 28, 0, 0, 0.0f);
    e.setParameter(g + 26, 0, 0, 1.0f);
    ThinRule out(false);
    e.computeLayerThinRule(0, 1, settings, out);
    EXPECT_EQ(out.roundRobins, 2);
}

TEST(LayerElementsXml, APartialReadKeepsTheLayersThinningAndSourcesAndAnOverrideReplacesIt)
{
    SourcePartEngine e;
    e.layerThinning(0, 0).set(2, 6, 3, 0);
    e.holdSource(0, 0, "Bass", "Lib");
    const std::string ms = "<MULTISAMPLE Layer0Vol=\"0\"><ThinRule ThinV=\"1\" ThinP=\"0\" />"
                           "<MS_IM_0 name=\"Other\" library=\"Lib\" /></MULTISAMPLE>";
    e.setParameter(kSamplePlayback1, 0, 0, 0.4f);
    e.setParameter(kSamplePlayback1 + 26, 0, 0, 0.0f);
    // Clears the full-load bit and the thinning-switch bit but leaves the sources bit. The
    // references are nevertheless left alone, so that bit has no effect on its own in a partial
    // load.
    e.setLoadFlags(kLoadEverything & ~1u & ~kThinSwitch);
    e.forget();
    Element m(ms);
    e.reading([&] { e.readWriteMultisample(m.element, kSamplePlayback1, 0, 0, nullptr, 1); });
    EXPECT_EQ(e.layerThinning(0, 0).velocityChoice, 2);
    EXPECT_EQ(e.layerThinning(0, 0).pitchChoice, 6);
    EXPECT_EQ(e.layerThinning(0, 0).roundRobins, 3);
    EXPECT_TRUE(e.loads.empty());
    EXPECT_TRUE(e.clears.empty());
    EXPECT_FLOAT_EQ(e.getParameterValue(kSamplePlayback1), 0.4f);  // untouched: not a full load
    // Without the thinning-switch flag "ssthinEn" is set on.
    EXPECT_FLOAT_EQ(e.getParameterValue(kSamplePlayback1 + 26), 1.0f);

    ThinRule global(false);
    global.set(4, 30, 1, 1);
    e.thinningOverride = &global;
    // The load flags are still the partial ones here. The override replaces the layer's thinning
    // even in a read that would otherwise keep it.
    e.reading([&] { e.readWriteMultisample(m.element, kSamplePlayback1, 0, 0, nullptr, 1); });
    EXPECT_TRUE(e.layerThinning(0, 0) == global);

    // A full load without a rule element sets the thinning off.
    e.thinningOverride = nullptr;
    e.setLoadFlags(kLoadEverything);
    Element bare("<MULTISAMPLE />");
    e.reading([&] { e.readWriteMultisample(bare.element, kSamplePlayback1, 0, 0, nullptr, 1); });
    EXPECT_TRUE(e.layerThinning(0, 0) == ThinRule(false));
    // The bare element refers to no source, so a full load empties all three slots of layer 0,
    // among them the one that held Bass.
    EXPECT_EQ(e.clears, (std::vector<int>{0, 1, 2}));

    // Without the sources flag the references are left alone.
    e.forget();
    e.holdSource(0, 0, "Bass", "Lib");
    e.setLoadFlags(kLoadEverything & ~kSources);
    e.reading([&] { e.readWriteMultisample(m.element, kSamplePlayback1, 0, 0, nullptr, 1); });
    EXPECT_TRUE(e.loads.empty());
    EXPECT_TRUE(e.clears.empty());
    // The velocity choice 1 comes from the file's rule element: clearing the sources flag holds
    // back the references but not the thinning.
    EXPECT_EQ(e.layerThinning(0, 0).velocityChoice, 1);
}

TEST(LayerElementsXml, AReferenceWithAnInlineInstrumentOrNoNameLoadsNothing)
{
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    e.holdSource(0, 1, "Rel", "Lib");
    Element inline_("<MS_IM_1 name=\"Rel2\" library=\"Lib\"><SampledInstrument /></MS_IM_1>");
    e.reading([&] { e.readSampledInstrumentXml(inline_.element, 0, 1, nullptr); });
    EXPECT_TRUE(e.loads.empty());
    // The slot is emptied even though nothing is loaded in its place, so the old release source
    // does not go on playing under a patch that asked for another.
    EXPECT_EQ(e.clears, std::vector<int>{1});
    Element nameless("<MS_IM_0 library=\"Lib\" />");
    e.reading([&] { e.readSampledInstrumentXml(nameless.element, 0, 0, nullptr); });
    EXPECT_TRUE(e.loads.empty());

    // A source without a name writes no element.
    const std::string path = writeDocument("P", [&](XmlElement& w) {
        w.endAttributes();
        e.writeSampledInstrumentXml(w, 0, 0, nullptr, "MS_IM_0");
        // The quotation marks in the library name have to be escaped in the attribute. The check
        // on the read side expects the same text back, marks included.
        e.holdSource(0, 2, "Leg", "Lib \"B\"");
        e.writeSampledInstrumentXml(w, 0, 2, nullptr, "MS_IM_2");
    });
    // The checks on the child run inside the visitor and would pass unseen if there were no child.
    // The count also shows that the unnamed slot 0 wrote nothing.
    int children = 0;
    readDocument(path, [&](XmlElement& c) {
        ++children;
        EXPECT_STREQ(c.name.text(), "MS_IM_2");
        SimpleString library;
        EXPECT_TRUE(c.getAttribute("library", library));
        EXPECT_STREQ(library.text(), "Lib \"B\"");
    });
    EXPECT_EQ(children, 1);
}

// ---- the oscillator's other rules

TEST(LayerElementsXml, TheOldGlideKeepsTheLayersValueAndMovesItsRoutingToThePartGlide)
{
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    e.setParameter(kLayer1 + 13, 0, 0, 0.3f);
    ASSERT_GE(e.control(5)->addRoutingTo(kLayer1 + 13, 1), 0);
    // Confirms that the routing starts out on the layer's glide, so that finding 2551 after the
    // read is a move and not the state it was in before.
    ASSERT_EQ(e.control(5)->routingTarget(0), kLayer1 + 13);
    // Read outside an XML load, whose start would reset the controls.
    Element osc("<OSC port=\"0.9\" />");
    e.readWriteOscillator(osc.element, kLayer1, 0, 0, nullptr, 25);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 13), 0.3f);
    // The routing is moved although the glide value itself is not read: 0.9 in the file is dropped
    // and the layer keeps 0.3.
    EXPECT_EQ(e.control(5)->routingTarget(0), 2551);
}

TEST(LayerElementsXml, AFullReadResetsTheTonewheelUnlessTheVoiceTypeIsTheOrgan)
{
    for (int voiceType : {0, 3}) {
        SourcePartEngine e;
        e.setLoadFlags(kLoadEverything);
        const int organ = kLayer2 + 32;
        for (int p = 0; p < 29; ++p)
            e.setParameter(organ + p, 0, 0, 0.3f);
        // The voice type is a step of 0.02, so 0 is written as 0.000000 and the organ, 3, as
        // 0.060000.
        readOscillator(e, "<OSC vmt=\"" + std::to_string(voiceType * 0.02) + "\" />", 1, 25);
        for (int p = 0; p < 29; ++p) {
            float expected = 0.3f;
            // Places 9 and 12 are outside the reset and keep 0.3, as does the whole block when the
            // voice type is the organ. Of the rest, 0 to 3, 10 and 11 go to 0.5, 25 to 28 to 1,
            // and the others to 0.
            if (voiceType != 3 && p != 9 && p != 12)
                expected = p <= 3 || p == 10 || p == 11 ? 0.5f : p >= 25 ? 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(e.getParameterValue(organ + p), expected) << voiceType << " " << p;
        }
        EXPECT_EQ(e.organSettings(), nullptr);  // made only by an organ element
    }
    // An organ element is read into the tonewheel places.
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything);
    readOscillator(e, "<OSC vmt=\"0.06\"><TONEWHEEL drw5=\"0.75\" /></OSC>", 0, 25);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 32 + 4), 0.75f);
    // A place missing from an organ element takes the element's own default, which is not the
    // reset value: place 0 becomes 1 here and 0.5 in the reset above.
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 32 + 0), 1.0f);  // missing: its default
    EXPECT_NE(e.organSettings(), nullptr);
}

TEST(LayerElementsXml, ReadingTheOscillatorForgetsTheLayersLastGainAndHoldsTheLevelAtZeroMeanwhile)
{
    // Records each value the level takes during the read and returns it unchanged, so that
    // watching does not alter what is stored.
    class LevelWatcher : public ParameterListener {
    public:
        float parameterChanged(int, intptr_t, float value) override
        {
            values.push_back(value);
            return value;
        }
        std::vector<float> values;
    } watcher;
    SourcePartEngine e;
    e.setLoadFlags(kLoadEverything & ~1u);  // not a full load: the level is not read
    e.setParameter(kLayer1 + 1, 0, 0, 0.6f);
    e.setRememberedLayerGain(0, 0.8f);
    e.addParameterListener(&watcher, kLayer1 + 1, 0);
    readOscillator(e, "<OSC level=\"0.2\" />", 0, 25);
    e.removeParameterListener(&watcher, kLayer1 + 1);
    // The level is first set to 0 and then put back to the 0.6 it had before. The 0.2 in the file
    // never appears, because this is not a full load.
    EXPECT_EQ(watcher.values, (std::vector<float>{0.0f, 0.6f}));
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 1), 0.6f);
    EXPECT_EQ(e.rememberedLayerGain(0), -1.0f);
    // Layer 1 was never given a gain, so -1 is also what a layer without a remembered gain
    // reports.
    EXPECT_EQ(e.rememberedLayerGain(1), -1.0f);
}

TEST(LayerElementsXml, LoadFlagsGateTheOctaveAmplitudeFilterAndEnvelopeReads)
{
    SourcePartEngine e;
    const int amp = kLayer1 + 166;
    e.setParameter(kLayer1 + 12, 0, 0, 0.3f);
    e.setParameter(kLayer1 + 22, 0, 0, 0.3f);
    e.setParameter(amp + 24, 0, 0, 0.3f);
    e.setParameter(kLayer1 + 300, 0, 0, 0.3f);
    e.layer(0)->layerEnvelope.setPointCount(5);
    const std::string voice = "<VOICE><OSC oct=\"0.9\" atrm=\"0.9\" />"
                              "<AENV c=\"3\" /><AENVPARAMS a=\"0.9\" onOff=\"0.5\" />"
                              "<FILTER act=\"0.9\" /></VOICE>";
    // The gated pass has to come first: it expects the 0.3 set above, which the full pass then
    // overwrites with 0.9. The envelope's point count goes the same way, from the 5 set here to
    // the 3 in the file.
    for (bool gated : {true, false}) {
        e.setLoadFlags(gated ? kLoadEverything & ~(0x80u | 0x200u | 0x800u | kEnvelopes) : kLoadEverything);
        Element v(voice);
        e.reading([&] { e.readWriteVoiceModule(v.element, kLayer1, 0, 0, nullptr, 25); });
        for (int index : {kLayer1 + 12, kLayer1 + 22, amp + 24, kLayer1 + 300})
            EXPECT_FLOAT_EQ(e.getParameterValue(index), gated ? 0.3f : 0.9f) << gated << " " << index;
        EXPECT_EQ(e.layer(0)->layerEnvelope.count(), gated ? 5 : 3);
        EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 196), 0.5f);  // "onOff" needs no flag
    }
}

// The amplitude's unity gain is 0.75: an oscillator element that leaves it
// out plays at unity.
TEST(LayerElementsXml, AnOscillatorWithoutItsAmplitudeReadsUnity)
{
    SourcePartEngine e;
    // Starts away from unity, so the 0.75 found after the read must have been set by it and cannot
    // be left over from a new engine.
    e.setParameter(kLayer1 + 22, 0, 0, 0.3f);
    e.setLoadFlags(kLoadEverything);
    Element v("<VOICE><OSC level=\"0.5\" /></VOICE>");
    e.reading([&] { e.readWriteVoiceModule(v.element, kLayer1, 0, 0, nullptr, 25); });
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 22), 0.75f);
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer1 + 1), 0.5f);
}

TEST(LayerElementsXml, TheLinkedVoicesSwitchGoesOnlyThroughTheObserver)
{
    SourcePartEngine e;
    e.setParameter(kLayer2 + 269, 0, 0, 1.0f);
    std::string path = writeDocument("VOICE", [&](XmlElement& w) {
        e.readWriteVoiceModule(w, kLayer2, 1, 1, nullptr, 25);
    });
    EXPECT_EQ(attributeOf(path, "linkvs"), "<missing>");
    // The same voice is written again, now with an observer. The first file proves that the switch
    // has no attribute of its own, and this pass that the observer is still told about it.
    WrittenIndexes observer;
    e.setSerializationObserver(&observer);
    path = writeDocument("VOICE", [&](XmlElement& w) { e.readWriteVoiceModule(w, kLayer2, 1, 1, nullptr, 25); });
    EXPECT_EQ(observer.keys[2], "linkvs");
    EXPECT_TRUE(observer.indexes.count(kLayer2 + 269));
    e.setLoadFlags(kLoadEverything);
    Element v("<VOICE linkvs=\"3f800000\" />");
    e.reading([&] { e.readWriteVoiceModule(v.element, kLayer2, 1, 0, nullptr, 25); });
    e.setSerializationObserver(nullptr);
    // The element says 3f800000, which is 1, but the layer keeps 0. The value in the file is
    // reported to the observer and not applied.
    EXPECT_FLOAT_EQ(e.getParameterValue(kLayer2 + 269), 0.0f);
    bool heard = false;
    for (const auto& r : observer.read)
        heard |= r.first == "linkvs" && r.second == kLayer2 + 269;
    EXPECT_TRUE(heard);
}

// ---- writing both layers and reading them back

namespace {

// Places of a layer its elements carry, typed in from the element lists
// (oscillator, organ, harmonics, granular, envelopes, switch, aux places).
std::vector<int> listedLayerPlaces()
{
    // Place 13, the old glide, is left out because a read does not restore it. The list is kept
    // apart from the engine's own tables, so a key dropped there is noticed here.
    std::vector<int> places = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 18, 19,
                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 196, 267, 268};
    for (int p = 79; p <= 101; ++p)
        places.push_back(p);
    for (int p = 150; p <= 164; ++p)
        places.push_back(p);
    // The tonewheel block has 29 places from 32 on. Places 41 and 44 are its numbers 9 and 12, the
    // same two the reset leaves alone.
    for (int p = 32; p <= 60; ++p)
        if (p != 41 && p != 44)
            places.push_back(p);
    // Nine groups stand 5 places apart and the first four places of each are listed: 102 to 105,
    // 107 to 110 and so on up to 142 to 145.
    for (int j = 0; j < 9; ++j)
        for (int n = 0; n < 4; ++n)
            places.push_back(102 + 5 * j + n);
    places.push_back(147);
    places.push_back(148);
    // The offsets are the same for both envelopes. The stage values, 19 to 23, and the chaos
    // trigger, 16, are missing because a read does not apply them.
    for (int envelope : {166, 270})
        for (int p : {24, 25, 26, 28, 1, 3, 11, 8, 12, 13, 17, 18, 7, 15})
            places.push_back(envelope + p);
    return places;
}

} // namespace

TEST(LayerElementsXml, WritingBothLayersAndReadingThemBackRestoresEveryPlaceTheyCarry)
{
    SourcePartEngine a;
    const std::set<int> steps = {8, 163};
    for (int l = 0; l < 2; ++l) {
        const int f = layerFirst(l);
        for (int p = 0; p < 422; ++p) {
            if (p >= 198 && p <= 265)
                continue;  // the rack: its own test
            // Multiplying by an irrational step and keeping the fraction spreads the values
            // between 0.05 and 0.95, so neighbours differ and two swapped keys would be found.
            // Place 1 of layer 0 gets about 0.606.
            float v = 0.05f + 0.9f * std::fmod(p * 0.618034f + l * 0.3f, 1.0f);
            // These two places hold a choice and not a continuous value, so they are given whole
            // steps from 1 to 7: place 8 gets step 2 and place 163 step 3.
            if (steps.count(p))
                v = indexToParameterValue(p % 7 + 1);
            if (p == 25)
                v = indexToParameterValue(3);  // the organ voice type keeps the tonewheel places
            a.setParameter(f + p, 0, 0, v);
        }
        const int g = playbackFirst(l);
        for (int p = 0; p < 34; ++p)
            a.setParameter(g + p, 0, 0, 0.05f + 0.9f * std::fmod(p * 0.381966f + l * 0.2f, 1.0f));
        // The last argument is the legato choice, 0 for layer 0 and 1 for layer 1, so one round
        // trip covers both a kept and a dropped legato source.
        a.layerThinning(l, 0).set(1 + l, 5 + l, 2, l);
        a.layerThinning(l, 0).velocityRange = 40 + l;
        a.layer(l)->layerEnvelope.setPointCount(5 + l);
        a.layer(l)->layerEnvelope.setLevel(2, 0.25f + 0.5f * l);
        a.layer(l)->filterEnvelopeShapes[0]->setPointCount(3);
        a.layer(l)->filterEnvelopeShapes[0]->setLevel(1, 0.125f);
    }
    const int delay = EffectsRack::findTypeByName(SimpleString("RIZ Izave"));
    // The effect goes into the second slot of the layer's rack and the first stays empty, so the
    // read has to keep the slot order and not close the gap.
    a.setParameter(kLayer2 + 198 + 17, 0, 0, indexToParameterValue(delay));
    a.holdSource(0, 0, "Piano", "Keys");
    a.holdSource(0, 1, "Piano Rel", "Keys");
    a.holdSource(0, 2, "Piano Leg", "Keys");
    a.holdSource(1, 0, "Pad", "Synths");
    a.holdSource(1, 2, "Pad Leg", "Synths");

    WrittenIndexes written;
    a.setSerializationObserver(&written);
    const std::string path = writeLayers(a);
    a.setSerializationObserver(nullptr);

    SourcePartEngine b;
    b.setLoadFlags(kLoadEverything);
    // A value set before the read shows that the old glide is left as it was, since the file
    // written from the other engine holds a different one.
    b.setParameter(kLayer1 + 13, 0, 0, 0.125f);
    readLayers(b, path);

    // Every place written is restored, except those a read leaves alone:
    // the five stage values and the chaos trigger of each envelope, and the
    // old glide.
    std::set<int> notRestored;
    for (int l = 0; l < 2; ++l) {
        for (int envelope : {166, 270}) {
            for (int p = 19; p <= 23; ++p)
                notRestored.insert(layerFirst(l) + envelope + p);
            notRestored.insert(layerFirst(l) + envelope + 16);
        }
        notRestored.insert(layerFirst(l) + 13);
        notRestored.insert(layerFirst(l) + 269);  // kept by the observer alone
    }
    int compared = 0;
    for (int index : written.indexes) {
        if (notRestored.count(index))
            continue;
        // The comparison is exact and not approximate: the floats travel as their bit patterns, so
        // nothing may be lost to rounding on the way.
        EXPECT_EQ(b.getParameterValue(index), a.getParameterValue(index)) << index;
        ++compared;
    }
    for (int l = 0; l < 2; ++l) {
        for (int p : listedLayerPlaces())
            EXPECT_TRUE(written.indexes.count(layerFirst(l) + p)) << l << " " << p;
        for (int p = 0; p < 34; ++p) {
            // Six of the 34 playback places are not expected from the writer. Where the observer
            // does report one of them, the loop above still compares it.
            if (p != 4 && p != 9 && p != 14 && p != 19 && p != 25 && p != 33) {
                EXPECT_TRUE(written.indexes.count(playbackFirst(l) + p)) << l << " " << p;
            }
        }
        EXPECT_TRUE(written.indexes.count(layerFirst(l) + 300)) << l;  // the filter module
        EXPECT_TRUE(written.indexes.count(layerFirst(l) + 409)) << l;  // the waveshaper
    }
    // Guards against an empty test: if the observer reported few places, the loop would pass
    // without having compared much.
    EXPECT_GT(compared, 2 * 300);
    EXPECT_FLOAT_EQ(b.getParameterValue(kLayer1 + 13), 0.125f);
    EXPECT_FLOAT_EQ(b.getParameterValue(kLayer2 + 269), 0.0f);
    EXPECT_EQ(stepOf(b, kLayer2 + 198 + 17), delay);
    EXPECT_EQ(stepOf(b, kLayer2 + 198), 0);

    // Thinning, envelopes and sources.
    for (int l = 0; l < 2; ++l) {
        EXPECT_TRUE(b.layerThinning(l, 0) == a.layerThinning(l, 0)) << l;
        EXPECT_EQ(b.layer(l)->layerEnvelope.count(), 5 + l);
        EXPECT_FLOAT_EQ(b.layer(l)->layerEnvelope.getLevel(2), 0.25f + 0.5f * l);
        EXPECT_EQ(b.layer(l)->filterEnvelopeShapes[0]->count(), 3);
        EXPECT_FLOAT_EQ(b.layer(l)->filterEnvelopeShapes[0]->getLevel(1), 0.125f);
    }
    std::vector<std::string> loaded;
    for (const auto& load : b.loads)
        loaded.push_back(std::to_string(load.layer) + std::to_string(load.slot) + ":" + load.name + "@" +
                         load.library);
    // Layer 2's thinning drops legato samples (legato 1): its legato source is not read.
    const std::vector<std::string> expected = {"00:Piano@Keys", "01:Piano Rel@Keys", "02:Piano Leg@Keys",
                                               "10:Pad@Synths"};
    // The order counts as well as the content: layer by layer, and within a layer the main,
    // release and legato sources. Layer 1 has no release source and its legato one is dropped,
    // which leaves a single entry.
    EXPECT_EQ(loaded, expected);
    EXPECT_STREQ(b.slots[1][2].name.text(), "");

    // Every element parses with TinyXML (above) and python3's xml.etree,
    // whose attribute order follows the element lists.
    std::string out;
    // Error output is merged into the text, so a Python failure appears in the test's message. The
    // quotes around the path keep one with spaces in a single piece.
    const int status =
        runCommand(systemPython() + " '" + sourcePath("tests/engine/scripts/layer_elements.py") + "' '" + path +
                       "' 2>&1",
                   &out);
    EXPECT_EQ(status, 0) << out;
    // A zero exit alone could come from a script that looked at nothing, so its closing word is
    // asked for too.
    EXPECT_NE(out.find("checked"), std::string::npos) << out;
}

// ---- the oscillator's waveform tables

namespace {

// Waveform files made by tools/fixtures/waveform_bundles.py (the loader's
// fixtures) in the engine's wavetable folder.
bool makeWaveformFiles()
{
    // The static variable makes the files once per process and remembers whether that worked;
    // later calls just return the answer. The engine inside serves to find the folder.
    static const bool made = [] {
        SourcePartEngine engine;
        SimpleString folder;
        engine.getWavetableFolder(folder);
        return runCommand(systemPython() + " " + sourcePath("tools/fixtures/waveform_bundles.py") + " make '" +
                          folder.text() + "'") == 0;
    }();
    return made;
}

// Gives a fixed text when the engine has no name for the place, so that one string comparison
// covers both the loaded and the empty case.
std::string waveformName(SynthEngine& e, int layer, int place, int code)
{
    SimpleString name;
    if (!e.getWaveformName(layer, place, name, code))
        return "<none>";
    return name.text();
}

} // namespace

TEST(LayerElementsXml, TheOscillatorsWaveformTablesTravelAsChildElements)
{
    ASSERT_TRUE(makeWaveformFiles());
    const char* ramp = "Single/Ramp.mrvwf";
    const char* rampTwo = "Single/Ramp Two.mrvwf";
    SourcePartEngine a;
    // The last argument picks the table: -1 is the layer's own, -2 goes out as FMWAVES, and 2 and
    // 3 belong to the harmonics. The second argument is the place within that table.
    ASSERT_EQ(a.loadWaveformFile(1, 0, ramp, -1), 1);
    ASSERT_EQ(a.loadWaveformFile(1, 1, rampTwo, -1), 1);
    ASSERT_EQ(a.loadWaveformFile(1, 0, rampTwo, -2), 1);
    ASSERT_EQ(a.loadWaveformFile(1, 0, ramp, 2), 1);
    ASSERT_EQ(a.loadWaveformFile(1, 0, rampTwo, 3), 1);
    // Loading into the layer's own table also switches the type to step 8000, which decides
    // further down whether that table is read back.
    ASSERT_EQ(stepOf(a, kLayer2), 8000);
    a.setParameter(kLayer2 + 142 + 2, 0, 0, indexToParameterValue(5));
    a.setParameter(kLayer2 + 142 + 3, 0, 0, indexToParameterValue(4));  // not a table wave: not written
    const std::string path = writeOscillator(a, 1);
    std::vector<std::string> children;
    readDocument(path, [&](XmlElement& c) { children.push_back(c.name.text()); });
    EXPECT_EQ(children, (std::vector<std::string>{"HARM", "TONEWHEEL", "WAVES", "FMWAVES", "AMWAVES", "VMWAVE2"}));

    const std::string bytes = brastel::test::readFileBytes(path);
    for (int type : {8000, 12}) {
        SourcePartEngine b;
        b.setLoadFlags(kLoadEverything);
        // Drops whatever stands before the root element, since the helper parses the element on
        // its own.
        std::string text = bytes.substr(bytes.find("<OSC"));
        if (type != 8000) {
            const size_t at = text.find("type=\"") + 6;
            char hex[16];
            float v = indexToParameterValue(type);
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(bits));
            // Exchanges the eight hex digits of the type and nothing else. The format always gives
            // eight digits, so the closing quote stays where it was.
            text.replace(at, 8, hex);
        }
        readOscillator(b, text, 1, 25);
        // The layer's own table only with the own-table type.
        EXPECT_EQ(waveformName(b, 1, 0, -1), type == 8000 ? ramp : "<none>") << type;
        EXPECT_EQ(waveformName(b, 1, 1, -1), type == 8000 ? rampTwo : "<none>") << type;
        EXPECT_EQ(waveformName(b, 1, 0, -2), rampTwo) << type;
        EXPECT_EQ(waveformName(b, 1, 0, 2), ramp) << type;
        // Harmonic 3 had a table in memory but was not set to a table wave, so it was never
        // written and has nothing to read back.
        EXPECT_EQ(waveformName(b, 1, 0, 3), "<none>") << type;
    }

    // A number outside the harmonics' four names no other table.
    SourcePartEngine c;
    c.setLoadFlags(kLoadEverything);
    // The first tag's number, -1, is also the code of the layer's own table. Taken unchecked it
    // would load there, so numbers outside 0 to 3 must be ignored.
    readOscillator(c, "<OSC><VMWAVE-1 wf0=\"Single/Ramp.mrvwf\" /><VMWAVE4 wf0=\"Single/Ramp.mrvwf\" /></OSC>", 0,
                   25);
    EXPECT_EQ(waveformName(c, 0, 0, -1), "<none>");
    // Not a full load: no table is read.
    c.setLoadFlags(kLoadEverything & ~1u);
    readOscillator(c, "<OSC><FMWAVES wf0=\"Single/Ramp.mrvwf\" /></OSC>", 0, 25);
    EXPECT_EQ(waveformName(c, 0, 0, -2), "<none>");
}

// ---- layer envelopes read from a patch

TEST(LayerElementsXml, AReadLayerEnvelopePlaysTheLengthsOfItsTimes)
{
    // Times 0.01 apart on the axis are a second apart at the part's rate.
    struct Case {
        const char* tag;
        bool filter;
        float rate;
    };
    const Case cases[] = {{"AENV", false, 44100.0f}, {"FENV", true, 44100.0f}, {"AENV", false, 48000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.rate));
        SourcePartEngine e;
        e.setLoadFlags(kLoadEverything);
        // The rate is set before the read, because the expected lengths are samples at that rate.
        e.setSampleRate(c.rate);
        // The count is 3 while four points are listed: a segment runs from one point to the next,
        // so the fourth point just closes the last segment.
        const std::string voice = std::string("<VOICE><") + c.tag +
                                  " c=\"3\"><p l=\"0\" t=\"0\" /><p l=\"1\" t=\"0.001\" /><p l=\"0.5\" t=\"0.003\" />"
                                  "<p l=\"0\" t=\"0.013\" /></" + c.tag + "></VOICE>";
        Element v(voice);
        e.reading([&] { e.readWriteVoiceModule(v.element, kLayer1, 0, 0, nullptr, 25); });
        SynthLayer& layer = *e.layer(0);
        // The filter envelope is held by a pointer, so it is checked before the next line
        // dereferences it. The amplitude envelope is a plain member and needs no check.
        ASSERT_TRUE(!c.filter || layer.filterEnvelopeShapes[0]);
        const StoredEnvelope& shape = c.filter ? *layer.filterEnvelopeShapes[0] : layer.layerEnvelope;
        ASSERT_EQ(shape.count(), 3);
        // The gaps between the times are 0.001, 0.002 and 0.010, and 0.01 is one second. At 44100
        // the lengths are thus 4410, 8820 and 44100 samples, allowed to be off by one for
        // rounding.
        const double seconds[3] = {0.1, 0.2, 1.0};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(shape.getLength(i), seconds[i] * c.rate, 1.0) << "segment " << i;
    }
}
