// The master block's element and the master's racks as elements and preset
// files, against hand-written documents and xmllint.
#include "MasterTestEngine.h"

#include "EffectPresetFiles.h"

#include <tinyxml.h>

#include <vector>

namespace {

using B = MasterEngineBaseParamBlock;

// Runs the block's serializeElement with 1, which writes, and hands back the file's path. The
// EXPECTs don't stop the helper, so after a failed write the caller still gets the path and fails
// when it opens the file.
std::string writeBlock(TestMaster& master)
{
    const std::string path = brastel::test::makeTempDir("masterblock") + "/block.xml";
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement w;
    EXPECT_TRUE(doc.beginWriting(w));
    master.block.serializeElement(w, 1, nullptr);
    EXPECT_TRUE(doc.close());
    return path;
}

// The answer is xmllint's exit status, where 0 means the document parsed. No schema is given, so
// this proves well-formed XML and says nothing of element or attribute names; --noout keeps the
// document itself out of the output.
bool xmllintAccepts(const std::string& path)
{
    return brastel::test::runCommand("xmllint --noout '" + path + "' 2>&1") == 0;
}

// Reads the document's first element with the master's load flags set to flags.
template <typename Reader>
void readFirstElement(TestMaster& master, const std::string& text, uint32_t flags, Reader reader)
{
    // The document is built from this string's address, so the string is declared first and is
    // destroyed after it.
    SimpleString source(text.c_str());
    XmlDocument doc(&source);
    XmlElement top, element;
    // An ASSERT needs a function returning void, which is why the element goes to a callback
    // instead of being returned. A failure here leaves this helper only: the calling test runs on
    // with its master unread.
    ASSERT_TRUE(doc.load(top));
    // What load fills in stands above the root, so its first child is the root element of the
    // text, such as MEffRack.
    ASSERT_TRUE(top.nextChild(element));
    // The flags must be in place before the reader runs, since they decide what it takes from the
    // element. They stay set afterwards; a later read through this helper sets its own.
    master.setLoadFlags(flags);
    reader(element);
}

// The master's block from the element.
void readBlockText(TestMaster& master, const std::string& text, uint32_t flags)
{
    // The 0 makes serializeElement read, the opposite of the 1 in writeBlock.
    readFirstElement(master, text, flags, [&](XmlElement& e) { master.block.serializeElement(e, 0, nullptr); });
}

// A rack element's content read into the rack at first.
void readRackText(TestMaster& master, const std::string& text, int first, uint32_t flags)
{
    // The number in first is the parameter index of the rack's first slot: 413 for rack 0, then
    // 482, 550, 618 and 686 for racks 1 to 4. The element's own name does not choose the rack, as
    // the caller passes the index.
    readFirstElement(master, text, flags, [&](XmlElement& e) { master.serializeEffectRack(e, first, 0, 0); });
}

// Gives the float's bit pattern as eight lowercase hex digits, the form the writer uses for
// values: 0.5f becomes 3f000000 and 1.0f becomes 3f800000. Comparing bits avoids any rounding
// through decimal text.
std::string hex(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Writes a block with one filled effect slot and parses the file with TinyXML rather than the
// project's own reader, so a mistake shared by writer and reader cannot hide.
TEST(MasterBlockXml, WritesScaleProfileParametersThenRacks)
{
    TestMaster master;
    master.block.resetToDefaults();
    master.hardwareProfile.assign("Synth One");
    master.setParameter(TestMaster::at(B::kGain), 0, 0, 0.5f);
    master.setType(482, kUnitType);
    // A slot spans 17 indices: its type at offset 0, its active value at offset 1, and P0 to P14
    // at offsets 2 to 16. So 483 switches on the slot whose type was set at 482.
    master.setParameter(483, 0, 0, 1.0f);
    const std::string path = writeBlock(master);
    EXPECT_TRUE(xmllintAccepts(path));

    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "MasterEngineBaseParamBlock");
    std::vector<std::string> names;
    // TinyXML lists attributes in document order, so the names vector also checks the order of
    // writing.
    for (TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    // Stops the test before names[3] and back() could reach past a short list.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "scaleName");
    EXPECT_EQ(names[1], "HWprofile");
    EXPECT_EQ(names[2], "version");
    EXPECT_EQ(names[3], "gain");
    EXPECT_EQ(names.back(), "FilterStep4");
    EXPECT_STREQ(root->Attribute("scaleName"), "Settings Library/Presets/Tuning File/Western/Equal Temperament.tun");
    EXPECT_STREQ(root->Attribute("HWprofile"), "Synth One");
    // Two notations meet in one element: gain is written as its bit pattern, the channel as a
    // plain decimal number.
    EXPECT_EQ(std::string(root->Attribute("gain")), hex(0.5f));
    EXPECT_STREQ(root->Attribute("chan3"), "3");
    // Every keyed mixing parameter, none of the global settings.
    size_t keyed = 0;
    SimpleString key;
    // A parameter counts when its key, asked for with true, is not an empty string; those without
    // a key must not appear in the file.
    for (int i = 0; i < B::kMixingCount; ++i)
        keyed += master.block.getParameterName(i, key, true, nullptr)[0] ? 1 : 0;
    // The 2 are scaleName and HWprofile, which are strings outside the parameter list. The version
    // attribute is therefore counted among the keyed parameters.
    EXPECT_EQ(names.size(), keyed + 2);
    EXPECT_EQ(root->Attribute("StreamPrimer"), nullptr);
    EXPECT_EQ(root->Attribute("AcceptRemoteControlConnections"), nullptr);

    std::vector<std::string> children;
    for (TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement())
        children.push_back(c->Value());
    EXPECT_EQ(children, (std::vector<std::string>{"MEffRack", "AEffRack0", "AEffRack1", "AEffRack2", "AEffRack3"}));
    // AEffRack0 is rack 1, based at 482, because the MEffRack element holds rack 0. In general
    // AEffRackN belongs to rack N + 1.
    TiXmlElement* aux1 = root->FirstChildElement("AEffRack0");
    int modules = 0;
    for (TiXmlElement* m = aux1->FirstChildElement("EFFMODULE"); m; m = m->NextSiblingElement("EFFMODULE"))
        ++modules;
    // Three of the four slots are empty and still get an element. The reader matches modules to
    // slots by position, so leaving one out would shift those after it.
    EXPECT_EQ(modules, 4);
    TiXmlElement* first = aux1->FirstChildElement("EFFMODULE");
    EXPECT_STREQ(first->Attribute("Type"), "RIZ Izave");
    EXPECT_NE(first->Attribute("P14"), nullptr);
    ASSERT_NE(first->FirstChildElement("MEM"), nullptr);  // the unit's own data
    EXPECT_STREQ(first->FirstChildElement("MEM")->Attribute("V"), "0.625");
    // An empty slot: no "P%d", no version attribute.
    TiXmlElement* second = first->NextSiblingElement("EFFMODULE");
    EXPECT_STREQ(second->Attribute("Type"), "No Effect");
    EXPECT_EQ(second->Attribute("P0"), nullptr);
    EXPECT_NE(second->Attribute("Active"), nullptr);
    EXPECT_EQ(first->Attribute("RirodUzadivVersion"), nullptr);
}

// Reads one written text into two fresh masters that differ in their load flags, so the difference
// in the profile comes from the flags alone.
TEST(MasterBlockXml, RoundTripAndTheProfileBit)
{
    TestMaster source;
    source.hardwareProfile.assign("Synth One");
    source.scaleName.assign("/scales/Pythagorean.tun");
    // The values differ from the defaults, or a read that did nothing could pass: pan, for one,
    // defaults to 0.5.
    source.setParameter(TestMaster::at(B::kPan + 2), 0, 0, 0.125f);
    source.setParameter(TestMaster::at(B::kChannel + 1), 0, 0, indexToParameterValue(9));
    source.setType(413 + 17, kUnitType);
    // Slot 1 of rack 0 starts at 413 + 17 = 430, so offset 4 is index 434, the slot's P2.
    source.setParameter(413 + 17 + 4, 0, 0, 0.8f);
    const std::string text = brastel::test::readFileBytes(writeBlock(source));

    // Without the learns' bit: no profile read, none applied.
    TestMaster plain;
    // A marker value: it shows that the profile in the text was skipped, not merely read as empty.
    plain.hardwareProfile.assign("kept");
    readBlockText(plain, text, kLoadValues);
    EXPECT_STREQ(plain.hardwareProfile.text(), "kept");
    EXPECT_EQ(plain.profilesApplied, 0);
    EXPECT_STREQ(plain.scaleName.text(), "/scales/Pythagorean.tun");
    EXPECT_FLOAT_EQ(plain.block_(B::kPan + 2), 0.125f);
    EXPECT_EQ(parameterValueToIndex(plain.block_(B::kChannel + 1)), 9);
    EXPECT_EQ(plain.typeAt(430), kUnitType);
    EXPECT_FLOAT_EQ(plain.getParameter(430 + 4), 0.8f);
    // The value must reach the unit as well as the master's parameter. Unit parameter n belongs to
    // slot offset n + 2, so unit parameter 2 is compared with what was set at 434.
    ASSERT_NE(plain.rack(0).getUnit(1), nullptr);
    EXPECT_FLOAT_EQ(plain.rack(0).getUnit(1)->getParameter(2), 0.8f);
    EXPECT_FLOAT_EQ(plain.rack(0).getUnit(1)->getParameter(1), 0.625f);  // from its own data
    EXPECT_FLOAT_EQ(plain.getParameter(430 + 3), 0.625f);  // copied back into the master

    TestMaster learns;
    readBlockText(learns, text, kLoadValues | kLoadMidiLearns);
    EXPECT_STREQ(learns.hardwareProfile.text(), "Synth One");
    // The count also shows that the profile is applied once, not merely stored.
    EXPECT_EQ(learns.profilesApplied, 1);
}

TEST(MasterBlockXml, MissingRackElementsLeaveRacksAndOtherChildrenAreIgnored)
{
    TestMaster master;
    // Fills rack 2, for which the text below has no element, so that a read clearing unnamed racks
    // would show.
    master.setType(550, kUnitType);
    readBlockText(master,
                  "<MasterEngineBaseParamBlock gain=\"3F000000\"><Other/><AEffRack3><EFFMODULE Type=\"RIZ Izave\" "
                  "Active=\"3F800000\"/></AEffRack3></MasterEngineBaseParamBlock>",
                  kLoadValues);
    EXPECT_FLOAT_EQ(master.block_(B::kGain), 0.5f);
    EXPECT_EQ(master.typeAt(550), kUnitType);  // aux rack 2 untouched
    EXPECT_EQ(master.typeAt(686), kUnitType);
    // Rack 4 starts at 686 and was read from AEffRack3, whose Active of 3F800000 is 1.0. Uppercase
    // hex digits are read as well as the lowercase ones the writer makes.
    EXPECT_TRUE(master.rack(4).isActive(0));
    // Defaults for absent parameters in a full load.
    EXPECT_FLOAT_EQ(master.block_(B::kPan), 0.5f);
}

TEST(MasterRackXml, FewerModulesEmptyTheRestAndAFifthIsIgnored)
{
    TestMaster master;
    // All four slots start filled and active, so the emptying of slots 2 and 3 can be seen.
    for (int s = 0; s < 4; ++s) {
        master.setType(413 + 17 * s, kUnitType);
        master.setParameter(413 + 17 * s + 1, 0, 0, 1.0f);
    }
    readRackText(master,
                 "<MEffRack><EFFMODULE Type=\"RIZ Izave\" P0=\"0.25\" Active=\"1.0\"/>"
                 "<EFFMODULE Type=\"BPMDelay\" P1=\"3E800000\" Active=\"00000000\"/></MEffRack>",
                 413, kLoadValues);
    EXPECT_EQ(master.typeAt(413), kUnitType);
    EXPECT_FLOAT_EQ(master.getParameter(415), 0.25f);  // a decimal float
    EXPECT_FLOAT_EQ(master.getParameter(414), 1.0f);
    EXPECT_EQ(master.typeAt(430), kUnitType);  // "BPMDelay" is now "RIZ Izave"
    // P1 sits at offset 3, and the bit pattern 3E800000 is 0.25, here next to a module that gave
    // the same value in decimal.
    EXPECT_FLOAT_EQ(master.getParameter(430 + 3), 0.25f);
    // Slots beyond the last module lose their type, their active value and their unit. With two
    // modules given these are the slots at 413 + 34 = 447 and 413 + 51 = 464.
    for (int s = 2; s < 4; ++s) {
        EXPECT_EQ(master.typeAt(413 + 17 * s), 0) << s;
        EXPECT_FLOAT_EQ(master.getParameter(413 + 17 * s + 1), 0.0f) << s;
        EXPECT_EQ(master.rack(0).getUnit(s), nullptr) << s;
    }

    // P0 runs from 0.1 to 0.5 over the five modules, so a value landing in the wrong slot would be
    // noticed.
    std::string five = "<AEffRack0>";
    for (int s = 0; s < 5; ++s)
        five += "<EFFMODULE Type=\"RIZ Izave\" P0=\"" + hex(0.1f * float(s + 1)) + "\"/>";
    five += "</AEffRack0>";
    readRackText(master, five, 482, kLoadValues);
    for (int s = 0; s < 4; ++s)
        EXPECT_FLOAT_EQ(master.getParameter(482 + 17 * s + 2), 0.1f * float(s + 1)) << s;
    // A fifth module would start at 482 + 4 * 17 = 550, which is the type of the next rack's first
    // slot.
    EXPECT_EQ(master.typeAt(550), 0);  // nothing reached past the rack
}

// Without kLoadValues the Type attribute has no effect in either direction: the filled slot stays
// filled under "No Effect", and the empty one stays empty under a known name. P values and Active
// are still stored, even at 504 in the empty slot.
TEST(MasterRackXml, ReadWithoutFullLoadKeepsTypesAndReadsValues)
{
    TestMaster master;
    master.setType(482, kUnitType);
    readRackText(master,
                 "<AEffRack0><EFFMODULE Type=\"No Effect\" P0=\"" + hex(0.75f) + "\" Active=\"" + hex(1.0f) +
                     "\"/><EFFMODULE Type=\"RIZ Izave\" P3=\"" + hex(0.5f) + "\"/></AEffRack0>",
                 482, 0);
    EXPECT_EQ(master.typeAt(482), kUnitType);
    EXPECT_FLOAT_EQ(master.getParameter(484), 0.75f);
    EXPECT_FLOAT_EQ(master.getParameter(483), 1.0f);
    EXPECT_EQ(master.typeAt(499), 0);
    EXPECT_FLOAT_EQ(master.getParameter(499 + 5), 0.5f);

    // A name of no type empties the type but still reads the values.
    readRackText(master,
                 "<AEffRack0><EFFMODULE Type=\"Unknown Box\" P2=\"" + hex(0.5f) + "\" Active=\"" + hex(1.0f) +
                     "\"/></AEffRack0>",
                 482, kLoadValues);
    EXPECT_EQ(master.typeAt(482), 0);
    EXPECT_FLOAT_EQ(master.getParameter(486), 0.5f);
    EXPECT_FLOAT_EQ(master.getParameter(483), 1.0f);
}

TEST(MasterPresets, RackAndEffectPresetFiles)
{
    TestMaster master;
    master.setType(618, kUnitType);
    master.setParameter(618 + 2, 0, 0, 0.3f);
    master.setParameter(618 + 1, 0, 0, 1.0f);
    const std::string folder = brastel::test::makeTempDir("masterpresets");
    const std::string rackPath = folder + "/rack.fxr_qdx";
    ASSERT_EQ(master.saveRackPreset(rackPath.c_str(), 618), 1);
    const std::string rackText = brastel::test::readFileBytes(rackPath);
    // A match at position 0 means the file starts with this element, with no XML declaration
    // before it.
    EXPECT_EQ(rackText.rfind("<KIVOEffectRack", 0), 0u);
    EXPECT_TRUE(xmllintAccepts(rackPath));

    const std::string effectPath = folder + "/effect.fxp_qdx";
    ASSERT_EQ(master.saveEffectPreset(effectPath.c_str(), 618), 1);
    EXPECT_EQ(brastel::test::readFileBytes(effectPath).rfind("<KIVOEffect", 0), 0u);
    EXPECT_TRUE(xmllintAccepts(effectPath));

    TestMaster other;
    // Fills the target's second slot, which the preset holds as empty, so that the load has
    // something to clear.
    other.setType(686 + 17, kUnitType);
    // Saved from 618 and loaded at 686: the preset carries no rack position, and the index given
    // decides where it goes.
    EXPECT_EQ(other.loadRackPreset(rackPath.c_str(), 686, 0), 1);
    EXPECT_EQ(other.typeAt(686), kUnitType);
    EXPECT_FLOAT_EQ(other.getParameter(688), 0.3f);
    EXPECT_FLOAT_EQ(other.getParameter(687), 1.0f);
    EXPECT_EQ(other.typeAt(686 + 17), 0);  // the preset's empty slot
    EXPECT_EQ(other.getLoadFlags(), 0u);   // flags restored

    // An effect preset fills a single slot, here the last of rack 0 at 413 + 51 = 464, whose P0 is
    // 466.
    EXPECT_EQ(other.loadEffectPreset(effectPath.c_str(), 413 + 51, 0), 1);
    EXPECT_EQ(other.typeAt(464), kUnitType);
    EXPECT_FLOAT_EQ(other.getParameter(466), 0.3f);

    // Keep flag: a type that keeps its first parameter keeps the slot's P0.
    if (EffectsRack::keepsFirstParameterOnLoad(kUnitType)) {
        // The preset holds 0.3 for P0, so finding 0.9 after the load proves the slot's own value
        // was kept.
        other.setParameter(466, 0, 0, 0.9f);
        other.loadEffectPreset(effectPath.c_str(), 464, 1);
        EXPECT_FLOAT_EQ(other.getParameter(466), 0.9f);
    }

    // A file of another kind, or none, leaves the slot and still answers 1.
    EXPECT_EQ(other.loadEffectPreset(rackPath.c_str(), 464, 0), 1);
    // An answer of 1 does not tell that anything was loaded; the type at 464 is checked for that.
    EXPECT_EQ(other.loadRackPreset((folder + "/missing").c_str(), 464, 0), 1);
    EXPECT_EQ(other.typeAt(464), kUnitType);

    // A save that cannot write reports it and leaves no file.
    EXPECT_EQ(master.saveRackPreset((folder + "/no/such/folder/rack.fxr_qdx").c_str(), 618), 0);
    EXPECT_EQ(master.saveEffectPreset((folder + "/no/such/folder/e.fxp_qdx").c_str(), 618), 0);
}

TEST(MasterPresets, HandWrittenPresetsPassXmllintAndLoad)
{
    const std::string folder = brastel::test::makeTempDir("handpresets");
    const std::string path = folder + "/hand.fxr_qdx";
    brastel::test::writeFileBytes(path, "<KIVOEffectRack>\n <EFFMODULE Type=\"BPMDelay\" P0=\"0.5\" Active=\"1\"/>\n"
                                        " <EFFMODULE Type=\"No Effect\"/>\n</KIVOEffectRack>\n");
    // Checked before loading, so that a slip in the hand-written text is not mistaken for a loader
    // failure.
    ASSERT_TRUE(xmllintAccepts(path));
    TestMaster master;
    EXPECT_EQ(master.loadRackPreset(path.c_str(), 413, 0), 1);
    EXPECT_EQ(master.typeAt(413), kUnitType);
    EXPECT_FLOAT_EQ(master.getParameter(415), 0.5f);
}

TEST(SmallBlocksXml, SlotAndRackBlocksElements)
{
    TestMaster master;
    master.setType(482, kUnitType);
    master.setParameter(482 + 3, 0, 0, 0.5f);
    EffectsRackParamBlock& rackBlock = master.block.rack(1);
    EXPECT_EQ(rackBlock.getBaseIndex(), 482);
    EXPECT_EQ(rackBlock.slot(3).getBaseIndex(), 482 + 51);
    SimpleString out;
    // Indices here count from the rack's base: 17 + 2 is slot 1's first value. With true the
    // answer is the bare key; with false, as in the next check, it is the display name after the
    // given prefix.
    EXPECT_STREQ(rackBlock.getParameterName(17 + 2, out, true, nullptr), "P0");
    EXPECT_STREQ(rackBlock.getParameterName(18, out, false, "A1 "), "A1 Effect Active");

    const std::string path = brastel::test::makeTempDir("smallblocks") + "/rack.xml";
    {
        // The inner scope ends the document and its element before the file is opened again below.
        XmlDocument doc;
        doc.path.assign(path.c_str());
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        rackBlock.serializeElement(w, &master, 1, nullptr);
        ASSERT_TRUE(doc.close());
    }
    EXPECT_TRUE(xmllintAccepts(path));
    TiXmlDocument parsed(path.c_str());
    ASSERT_TRUE(parsed.LoadFile());
    TiXmlElement* root = parsed.RootElement();
    EXPECT_STREQ(root->Value(), "EffectsRackParamBlock");
    TiXmlElement* slot0 = root->FirstChildElement("SingleEffectParamBlock");
    ASSERT_NE(slot0, nullptr);
    // This element stores the type as a number, unlike the EFFMODULE elements, which store its
    // name.
    EXPECT_STREQ(slot0->Attribute("type"), std::to_string(kUnitType).c_str());
    EXPECT_EQ(std::string(slot0->Attribute("P1")), hex(0.5f));

    TestMaster other;
    // Written from rack 1 and read into rack 2, so the values must land relative to the reading
    // rack's base: P1 moves from 485 to 553.
    readFirstElement(other, brastel::test::readFileBytes(path), kLoadValues,
                     [&](XmlElement& e) { other.block.rack(2).serializeElement(e, &other, 0, nullptr); });
    EXPECT_EQ(other.typeAt(550), kUnitType);
    EXPECT_FLOAT_EQ(other.getParameter(550 + 3), 0.5f);
    // The rack block's reset leaves its slots alone; the slot block's resets.
    other.block.rack(2).resetToDefaults(&other);
    EXPECT_EQ(other.typeAt(550), kUnitType);
    other.block.rack(2).slot(0).resetToDefaults(&other);
    EXPECT_EQ(other.typeAt(550), 0);
    EXPECT_FLOAT_EQ(other.getParameter(550 + 3), 0.0f);
}

} // namespace
