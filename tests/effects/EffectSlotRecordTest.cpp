/*
 * Exercises how one effect slot, its unit's own data and a rack sequencer state are written to XML
 * and read back. A fake engine stands in for the parameter block: helpers push its values through
 * a slot exchange into a string, or parse a string and let the exchange fill the engine, and the
 * tests compare text and values. The sequencer test goes through a file on disk instead. Expected
 * attribute order, kept defaults and conversions are spelled out as literals, so a change to the
 * stored format shows up here. Checks that need the xmllint tool run only where it is installed.
 */
#include "EffModule.h"
#include "EffectsRack.h"
#include "RackSequencerState.h"
#include "RackTestUnits.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>
#include <string>
#include <vector>

namespace {

// An engine of plain float parameters; a missing attribute keeps the value.
class FakeEngine : public ParamBlockEngine {
public:
    // Returns 1 only when an attribute was found while reading; writing and a missing attribute
    // both give -1. The default passed as the last argument is ignored, so a test can tell a kept
    // value from a loaded one.
    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing, const char*,
                                int apply, float) override
    {
        // Logged before the direction is known and before the lookup, so the order also holds keys
        // whose attribute is absent.
        order.push_back(key);
        if (writing) {
            element.writeFloatAttribute(key, values[index]);
            return -1;
        }
        float v;
        if (!element.getFloatAttribute(key, v))
            return -1;
        // Without apply the attribute still counts as found, but the stored value stays as it was.
        if (apply)
            values[index] = v;
        return 1;
    }
    int serializeIntParameter(XmlElement&, const char*, int, int, int, const char*) override { return -1; }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    // Reading an index that was never set yields 0.0 and creates the entry, because the map's
    // subscript operator inserts a zero.
    float getParameter(int index) override { return index >= 0 ? values[index] : 0.0f; }
    // Stores the value unclamped and returns it unchanged, so the tests see exactly what the code
    // under test passed in.
    float setParameter(int index, int, int, float value) override
    {
        values[index] = value;
        return value;
    }
    std::map<int, float> values;
    std::vector<std::string> order;
};

// Each slot takes 17 consecutive parameters, so slot 2, counted from zero, starts at 2 * 17 = 34.
// Within the slot, offset 0 is the type, offset 1 is Active, and Pn sits at offset n + 2; P4, for
// example, is index 40.
constexpr int kFirst = 34;  // slot 2

// Runs the exchange in its writing direction inside an EFFMODULE element and returns the resulting
// text. The document is closed before the text is taken, so the result is the finished document.
std::string writeSlot(FakeEngine& engine, const EffectSlotOptions& options)
{
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    element.openTag("EFFMODULE");
    exchangeEffectSlot(element, kFirst, true, engine, options);
    element.closeTag("EFFMODULE");
    doc.close();
    return text.text();
}

// Runs the exchange in its reading direction on the first element of the text, whatever its tag
// name. A failed ASSERT leaves only this helper: the calling test goes on with an engine that was
// not filled.
void readSlot(FakeEngine& engine, const std::string& xml, const EffectSlotOptions& options)
{
    SimpleString text(xml.c_str());
    XmlDocument doc(&text);
    XmlElement top, element;
    ASSERT_TRUE(doc.load(top));
    ASSERT_TRUE(top.nextChild(element));
    exchangeEffectSlot(element, kFirst, false, engine, options);
}

// Turns the stored float back into a type index, the inverse of the indexToParameterValue calls
// that set up the engines.
int slotType(FakeEngine& engine) { return parameterValueToIndex(engine.values[kFirst]); }

// transferSlotParameters reading the first element of the text; -99 when the
// text does not parse.
int transferFromText(FakeEngine& engine, const std::string& xml, EffectUnit* unit)
{
    SimpleString source(xml.c_str());
    XmlDocument in(&source);
    XmlElement top, element;
    // The loaded top stands above the root element, so its first child is the root that carries
    // the slot's attributes.
    if (!in.load(top) || !top.nextChild(element))
        return -99;
    return EffModule::transferSlotParameters(element, kFirst, false, engine, unit);
}

// A unit with data of its own beside its parameters, as the impulse units
// keep: an "Impulses" child naming a file. Reading it back selects impulse 3
// through parameter 5.
class ImpulseChoiceUnit : public EffectUnit {
public:
    ImpulseChoiceUnit() : EffectUnit(15) {}
    int transferExtraState(XmlElement& element, int, bool writing) override
    {
        // Counted in both directions and before any early return, so the tests can prove that the
        // unit was, or was not, asked for its data.
        ++calls;
        if (writing) {
            element.openTag("Impulses");
            element.writeAttribute("File0", "Hall.wav");
            element.endAttributes();
            element.closeTag("Impulses");
            return 1;
        }
        XmlElement child;
        // Only the first child is looked at; with another child, or none, the unit reports 0 and
        // keeps its parameters.
        if (!element.nextChild(child) || child.name.compare("Impulses") != 0)
            return 0;
        SimpleString file;
        child.getAttribute("File0", file, "");
        readFile = file.text();
        // Differs from the 0.5 the test writes to the file, so finding 0.06 in the engine proves
        // that the value came from the unit and not from the P5 attribute.
        params[5] = 0.06f;
        return 1;
    }
    int calls = 0;
    std::string readFile;
};

// Callback for EffectSlotOptions::slotUnit; the test stores the unit itself as the context, so
// there is nothing to look up.
EffectUnit* unitOf(void* context) { return static_cast<EffectUnit*>(context); }

// Evaluates an XPath expression on a file and returns the printed result without its trailing
// newlines. The exit status and error output are dropped, so a failed run shows up only as a
// mismatch in the caller. Both arguments are placed in single quotes for the shell and must not
// contain one themselves.
std::string xmllintValue(const std::string& path, const std::string& expression)
{
    std::string out;
    brastel::test::runCommand("xmllint --nonet --xpath '" + expression + "' '" + path + "' 2>/dev/null", &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

TEST(EffModule, NamesTheSlotsSeventeenAttributes)
{
    EffModule block;
    SimpleString name;
    block.getName(name);
    EXPECT_STREQ(name.text(), "EffModule");
    EXPECT_EQ(block.getParameterCount(), 17);
    const char* expected[] = {"Type", "Active", "P0", "P7", "P14"};
    // Type and Active come first, so P7 is index 7 + 2 = 9 and P14 is index 16, the last one.
    const int indexes[] = {0, 1, 2, 9, 16};
    for (int i = 0; i < 5; ++i) {
        SimpleString key;
        EXPECT_STREQ(block.getShortKey(indexes[i], key), expected[i]);
        EXPECT_STREQ(block.getParameterName(indexes[i], key, false, nullptr), expected[i]);
    }
    SimpleString none;
    // Index 17 is one past the slot's last parameter and gives an empty key.
    EXPECT_STREQ(block.getShortKey(17, none), "");
}

TEST(EffModule, TransferSlotParametersWritesActiveFirstThenTheUnitsState)
{
    FakeEngine engine;
    for (int k = 0; k < 17; ++k)
        engine.values[kFirst + k] = 0.01f * float(k);
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement element;
    ASSERT_TRUE(doc.beginWriting(element));
    element.openTag("KIVOEffect");
    // The type is written by the caller; the transfer handles only the other sixteen parameters,
    // which is why the order below has 16 entries and starts with Active.
    element.writeAttribute("Type", "Tube Limiter");
    RackTestUnit unit(1);
    EXPECT_EQ(EffModule::transferSlotParameters(element, kFirst, true, engine, &unit), 0);
    element.closeTag("KIVOEffect");
    doc.close();
    ASSERT_EQ(engine.order.size(), 16u);
    EXPECT_EQ(engine.order[0], "Active");
    EXPECT_EQ(engine.order[1], "P0");
    EXPECT_EQ(engine.order[15], "P14");
    const std::string xml = text.text();
    EXPECT_LT(xml.find("Type="), xml.find("Active="));
    EXPECT_LT(xml.find("Active="), xml.find("P0="));
    EXPECT_LT(xml.find("P13="), xml.find("P14="));

    FakeEngine reader;
    EXPECT_EQ(transferFromText(reader, xml, nullptr), 0);
    // Starts at 1 because the type is not part of the transfer. Exact comparison works because the
    // floats are stored as their bit patterns, without decimal rounding.
    for (int k = 1; k < 17; ++k)
        EXPECT_EQ(reader.values[kFirst + k], 0.01f * float(k));
}

TEST(EffModule, SlotElementWriteOrderAndVersion)
{
    FakeEngine engine;
    engine.values[kFirst] = indexToParameterValue(19);  // "Zivoz Uvuriv"
    for (int k = 1; k < 17; ++k)
        engine.values[kFirst + k] = 0.5f;
    const std::string xml = writeSlot(engine, {});
    // In a whole slot element Active comes after the P attributes, unlike in
    // transferSlotParameters, where it comes first.
    const std::vector<std::string> keys = {"RirodUzadivVersion=\"2\"", "Type=\"Zivoz Uvuriv\"", "P0=", "P14=",
                                           "Active="};
    // Each key must be found at or after the position of the one before it, which checks the order
    // without fixing what stands between them.
    size_t at = 0;
    for (const std::string& key : keys) {
        const size_t found = xml.find(key);
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GE(found, at) << key;
        at = found;
    }
    // 0.5 as an IEEE single has the bit pattern 3f000000.
    EXPECT_NE(xml.find("P4=\"3f000000\""), std::string::npos);  // floats as eight hex digits

    // Other types never carry the version; the master's racks never do, and
    // write no parameters for an empty slot.
    engine.values[kFirst] = indexToParameterValue(26);
    EXPECT_EQ(writeSlot(engine, {}).find("RirodUzadivVersion"), std::string::npos);
    engine.values[kFirst] = indexToParameterValue(19);
    EffectSlotOptions master;
    master.masterRack = true;
    EXPECT_EQ(writeSlot(engine, master).find("RirodUzadivVersion"), std::string::npos);
    engine.values[kFirst] = 0.0f;
    const std::string empty = writeSlot(engine, master);
    EXPECT_NE(empty.find("Type=\"No Effect\""), std::string::npos);
    EXPECT_EQ(empty.find("P0="), std::string::npos);
    EXPECT_NE(empty.find("Active="), std::string::npos);
    // With default options even an empty slot writes its parameters; leaving them out is
    // particular to the master rack.
    EXPECT_NE(writeSlot(engine, {}).find("P0="), std::string::npos);

    if (brastel::test::haveTool("xmllint")) {
        const std::string path = brastel::test::makeTempDir("slot") + "/slot.xml";
        engine.values[kFirst] = indexToParameterValue(19);
        ASSERT_TRUE(brastel::test::writeFileBytes(path, writeSlot(engine, {})));
        EXPECT_EQ(xmllintValue(path, "string(/EFFMODULE/@Type)"), "Zivoz Uvuriv");
        EXPECT_EQ(xmllintValue(path, "string(/EFFMODULE/@RirodUzadivVersion)"), "2");
        // The 17 slot parameters plus the version attribute make 18.
        EXPECT_EQ(xmllintValue(path, "count(/EFFMODULE/@*)"), "18");
    }
}

TEST(EffModule, ReadingRulesForNamesVersionsAndTheKeptFirstParameter)
{
    struct Case {
        const char* xml;
        // Keeping the first parameter depends on the type read as well: with this set, type 26
        // leaves P0 at 0.7 although the file says 0.25, while type 1 takes the 0.25.
        bool keep;
        bool full;
        int type;    // expected type
        float p0;    // expected P0
        // For type 19 without a version, or with version 1, a stored 0.02 becomes 0.04 while 0.06
        // stays. Version 2 leaves 0.02 alone.
        float p4;    // expected P4
        bool master = false;  // read as the master's rack
    };
    // The engine holds type 5 with P0 = 0.7 and P4 = 0.3 before each read.
    const Case cases[] = {
        {"<E Type=\"BPMDelay\" P0=\"0.25\" P4=\"0.02\"/>", false, true, 26, 0.25f, 0.02f},
        {"<E Type=\"Dedov Adi Simulator\" P0=\"0.25\"/>", false, true, 18, 0.25f, 0.3f},
        {"<E Type=\"Nothing Like It\" P0=\"0.25\"/>", false, true, 0, 0.25f, 0.3f},
        {"<E Type=\"Zivoz Uvuriv\" P4=\"0.02\"/>", false, true, 19, 0.7f, 0.04f},
        {"<E Type=\"Zivoz Uvuriv\" RirodUzadivVersion=\"1\" P4=\"0.02\"/>", false, true, 19, 0.7f, 0.04f},
        {"<E RirodUzadivVersion=\"2\" Type=\"Zivoz Uvuriv\" P4=\"0.02\"/>", false, true, 19, 0.7f, 0.02f},
        {"<E Type=\"Zivoz Uvuriv\" P4=\"0.06\"/>", false, true, 19, 0.7f, 0.06f},
        {"<E Type=\"RIZ Izave\" P0=\"0.25\"/>", true, true, 26, 0.7f, 0.3f},
        {"<E Type=\"Tube Limiter\" P0=\"0.25\"/>", true, true, 1, 0.25f, 0.3f},
        // Not a full load: the type, P0 and P4 rules are skipped.
        {"<E Type=\"Zivoz Uvuriv\" P0=\"0.25\" P4=\"0.02\"/>", true, false, 5, 0.25f, 0.02f},
        // A part's slot without "Type" is emptied.
        {"<E P0=\"0.25\"/>", false, true, 0, 0.25f, 0.3f},
        // The master writes no version: a "Zivoz Uvuriv" P4 of step 1 stays.
        {"<E Type=\"Zivoz Uvuriv\" P0=\"0.25\" P4=\"0.02\"/>", false, true, 19, 0.25f, 0.02f, true},
        // The master's "No Effect" empties the slot and reads no parameters ...
        {"<E Type=\"No Effect\" P0=\"0.25\" P4=\"0.02\"/>", false, true, 0, 0.7f, 0.3f, true},
        // ... an unknown name empties it but its parameters are read ...
        {"<E Type=\"Nothing Like It\" P0=\"0.25\"/>", false, true, 0, 0.25f, 0.3f, true},
        // ... and without "Type" the slot keeps its type.
        {"<E P0=\"0.25\"/>", false, true, 5, 0.25f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // A fresh engine for each row, so that no value of an earlier read can pass for a kept
        // one.
        FakeEngine engine;
        engine.values[kFirst] = indexToParameterValue(5);
        engine.values[kFirst + 2] = 0.7f;
        engine.values[kFirst + 6] = 0.3f;
        EffectSlotOptions options;
        options.keepFirstParameter = c.keep;
        options.fullLoad = c.full;
        options.masterRack = c.master;
        readSlot(engine, c.xml, options);
        EXPECT_EQ(slotType(engine), c.type);
        EXPECT_FLOAT_EQ(engine.values[kFirst + 2], c.p0);
        EXPECT_FLOAT_EQ(engine.values[kFirst + 6], c.p4);
    }

    // What the writer wrote reads back (hex floats), and decimal floats read too.
    FakeEngine source;
    source.values[kFirst] = indexToParameterValue(26);
    for (int k = 1; k < 17; ++k)
        source.values[kFirst + k] = 0.03f * float(k);
    FakeEngine copy;
    // The copy starts empty, so every matching value, the type included, must have come from the
    // text.
    readSlot(copy, writeSlot(source, {}), {});
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(copy.values[kFirst + k], source.values[kFirst + k]) << k;
}

TEST(EffModule, UnitDataFollowsTheAttributesAndIsReadInAFullLoad)
{
    FakeEngine engine;
    engine.values[kFirst] = indexToParameterValue(53);
    for (int k = 1; k < 17; ++k)
        engine.values[kFirst + k] = 0.5f;
    ImpulseChoiceUnit unit;
    EffectSlotOptions options;
    options.slotUnit = unitOf;
    options.slotUnitContext = &unit;
    const std::string xml = writeSlot(engine, options);
    EXPECT_EQ(unit.calls, 1);
    // Parsed with TinyXML rather than the project's own reader, so an error shared by writer and
    // reader cannot hide. It also shows that Active landed on the root element and not on the
    // unit's child.
    TiXmlDocument parsed;
    parsed.Parse(xml.c_str());
    const TiXmlElement* root = parsed.RootElement();
    ASSERT_NE(root, nullptr) << xml;
    ASSERT_NE(root->FirstChildElement("Impulses"), nullptr) << xml;
    EXPECT_STREQ(root->FirstChildElement("Impulses")->Attribute("File0"), "Hall.wav");
    EXPECT_STREQ(root->Attribute("Active"), "3f000000");

    // A full load: the unit reads its data and the engine takes its
    // parameters 1 to 14 back from it.
    for (int k = 1; k < 15; ++k)
        unit.params[k] = 0.0f;
    FakeEngine reader;
    readSlot(reader, xml, options);
    EXPECT_EQ(unit.calls, 2);
    EXPECT_EQ(unit.readFile, "Hall.wav");
    // Parameter 5 is at offset 5 + 2 = 7. The unit sets it while reading its data, so it can
    // replace the file's 0.5 only if the engine is updated after the unit has read.
    EXPECT_EQ(reader.values[kFirst + 7], 0.06f);  // parameter 5
    EXPECT_EQ(reader.values[kFirst + 3], 0.0f);   // parameter 1, from the unit
    EXPECT_EQ(reader.values[kFirst + 2], 0.5f);   // parameter 0 stays the file's

    // Not a full load: the unit's data is left alone.
    EffectSlotOptions partial = options;
    partial.fullLoad = false;
    FakeEngine other;
    readSlot(other, xml, partial);
    EXPECT_EQ(unit.calls, 2);
    EXPECT_EQ(other.values[kFirst + 7], 0.5f);

    // The preset form goes through the same exchange of the unit's data.
    FakeEngine presetReader;
    // The result is 1 here, as the unit returns when it finds its child, against 0 in the earlier
    // transfers without such data.
    EXPECT_EQ(transferFromText(presetReader, xml, &unit), 1);
    EXPECT_EQ(presetReader.values[kFirst + 7], 0.06f);
}

TEST(RackSequencerState, WritesAndReadsBackTheStepState)
{
    RackSequencerState state;
    state.steps = 12;
    state.clockIndex = 5;
    // A different value for each index, so that two swapped attributes would be noticed.
    for (int i = 0; i < RackSequencerState::kValueCount; ++i)
        state.values[i] = float(i) / 200.0f;
    SliceSequenceStep step;
    step.init(0, 720, 3, 127, -1);
    state.pattern.insertStepBefore(&step, 0);

    const std::string path = brastel::test::makeTempDir("seqstate") + "/state.xml";
    {
        // The inner scope ends the writing document, already closed and checked, before xmllint
        // and the second document open the same file.
        XmlDocument doc;
        doc.path.assign(path.c_str());
        XmlElement element;
        ASSERT_TRUE(doc.beginWriting(element));
        state.writeSequencerState(element, "FXSEQ");
        ASSERT_TRUE(doc.close());
    }
    if (brastel::test::haveTool("xmllint")) {
        // Two leading attributes plus 8 * 17 = 136 values, named p0_0 to p7_16. The value index is
        // the first number times 17 plus the second, so p7_16 is values[135].
        EXPECT_EQ(xmllintValue(path, "count(/FXSEQ/@*)"), "138");
        EXPECT_EQ(xmllintValue(path, "string(/FXSEQ/@FSCl)"), "5");
        EXPECT_EQ(xmllintValue(path, "name(/FXSEQ/@*[3])"), "p0_0");
        EXPECT_EQ(xmllintValue(path, "name(/FXSEQ/@*[138])"), "p7_16");
        EXPECT_EQ(xmllintValue(path, "count(/FXSEQ/FScPt/SLICESEQSTEP)"), "2");
    }
    RackSequencerState back;
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top, element;
    ASSERT_TRUE(doc.load(top));
    ASSERT_TRUE(top.nextChild(element));
    back.readSequencerState(element);
    EXPECT_EQ(back.steps, 12);
    EXPECT_EQ(back.clockIndex, 5);
    for (int i = 0; i < RackSequencerState::kValueCount; ++i)
        ASSERT_EQ(back.values[i], state.values[i]);
    // One step was inserted, but a pattern already starts with one, so two are expected. The
    // ASSERT also guards the access to the first step below.
    ASSERT_EQ(back.pattern.count(), 2);
    EXPECT_EQ(back.pattern.stepAt(0)->sliceIndex, 3);

    // Missing attributes and pattern: the defaults and one empty bar.
    RackSequencerState defaults;
    // Steps and value 7 are set away from their defaults first, so the checks show that reading
    // overwrites old state instead of leaving it.
    defaults.steps = 3;
    defaults.values[7] = 1.0f;
    // The only child is not a pattern, which must lead to the same result as having no child at
    // all.
    SimpleString text("<FXSEQ p0_7=\"0.5\"><OTHER/></FXSEQ>");
    XmlDocument small(&text);
    XmlElement smallTop, smallElement;
    ASSERT_TRUE(small.load(smallTop));
    ASSERT_TRUE(smallTop.nextChild(smallElement));
    defaults.readSequencerState(smallElement);
    EXPECT_EQ(defaults.steps, 32);
    EXPECT_EQ(defaults.clockIndex, 3);
    EXPECT_EQ(defaults.values[7], 0.5f);
    EXPECT_EQ(defaults.values[0], 0.0f);
    EXPECT_EQ(defaults.pattern.count(), 1);
}
