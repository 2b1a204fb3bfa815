/*
 * Checks that learns written as XML attributes come back the same, and that incomplete or
 * out-of-range input is skipped. A round trip fills one manager, writes its learns into a single
 * element of a temporary file and reads that element into a second manager with its own engine, so
 * nothing gets across except through the file. Several tests also search the raw text, which pins
 * the format itself. Hand-typed elements go down the same reading path. Afterwards findLearn picks
 * out a learn, with -1 leaving a field open.
 */
#include "MidiLearnTestSupport.h"

#include "LibraryItemRef.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace learntest;

namespace {

// Writes one element through the callback into a file and gives the path.
std::string writeElement(const char* tag, const std::function<void(XmlElement&)>& attributes)
{
    std::string path = brastel::test::makeTempDir("learn") + "/learns.midiLrn";
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    element.openTag(tag);
    attributes(element);
    element.endAttributes();
    element.closeTag(tag);
    EXPECT_TRUE(doc.close());
    return path;
}

// Loads a file and hands its first element to the callback.
void readElement(const std::string& path, const std::function<void(const XmlElement&)>& read)
{
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top;
    // A failed ASSERT leaves this function only. The callback is then not run and the calling test
    // goes on, so callers must check what they expected to be read.
    ASSERT_TRUE(doc.load(top));
    XmlElement element;
    ASSERT_TRUE(top.nextChild(element));
    read(element);
}

void readText(const std::string& text, const std::function<void(const XmlElement&)>& read)
{
    std::string path = brastel::test::makeTempDir("hand") + "/hand.midiLrn";
    brastel::test::writeFileBytes(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE L>\n" + text);
    readElement(path, read);
}

// The attribute's value read by xmllint, independent of our reader.
std::string xpathValue(const std::string& path, const std::string& expression)
{
    std::string out;
    // The shell gets the expression in single quotes, so it must not contain any itself.
    brastel::test::runCommand("xmllint --nonet --xpath '" + expression + "' '" + path + "' 2>/dev/null", &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

struct ItemRef : LibraryItemRef {
    ItemRef(const char* itemName, const char* itemLibrary)
    {
        name.assign(itemName);
        library.assign(itemLibrary);
    }
};

} // namespace

TEST(MidiLearnStorage, NamedChoicesRoundTrip)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // The writer and the reader both get index 5. Here it stands for target 1000 + 5 = 1005, and
    // with the second manager's base of 2000 for 2005, so the file is not tied to an absolute
    // target.
    manager.targetBase = 1000;
    MidiLearn* learn = manager.addLearn(1005, 0xB0, 74, 3, 1, 0, 1, 0, nullptr, kLearnNamedChoices, 0);
    learn->addCapturePoint(0, -1.0f, "Saw", -1, 0, nullptr);
    // The view comes before the page in this call: 2 ends up in CutCapGV0:1 and 6 in CutCapGP0:1.
    // The ampersand and quotes in the name must survive escaping.
    learn->addCapturePoint(64, -1.0f, "Pulse & \"Square\"", 2, 6, nullptr);
    learn->guiPage = 4;
    learn->guiView = 3;
    MidiLearn* plain = manager.addLearn(1005, 0x90, 60, 0, 0, 1, 1, 0, nullptr, 0, 0);
    plain->addCapturePoint(10, 0.25f, nullptr, -1, 0, nullptr);
    std::string path = writeElement("PARAM", [&](XmlElement& e) { manager.writeLearnAttributes(e, "Cut", 5); });

    std::string text = brastel::test::readFileBytes(path);
    // Each search starts where the last key was found, so the list pins the order of the
    // attributes as well as their presence. In CutCapP1:0 the 1 is the learn and the 0 its capture
    // point. The value 3e800000 is the IEEE 754 bit pattern of 0.25f in hex, so the number
    // survives exactly.
    const char* order[] = {"CutMidiLearnDevice0=", "CutMidiLearnIDnum0=", "CutMidiLearnChannel0=",
                           "CutMidiLearnInverted0=", "CutMidiGUIpk0=", "CutMidiGUIvn0=", "CutMidiNEC0=\"9999888\"",
                           "CutCapM0:0=", "CutCapTV0:0=\"Saw\"", "CutCapM0:1=", "CutCapTV0:1=", "CutCapGP0:1=\"6\"",
                           "CutCapGV0:1=\"2\"", "CutMidiLearnDevice1=\"144\"", "CutMidiLearnToggled1=",
                           "CutCapM1:0=\"10\"", "CutCapP1:0=\"3e800000\""};
    size_t at = 0;
    for (const char* key : order) {
        size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << text;
        at = found;
    }
    // The points of learn 0 have the value -1.0 and are stored by name (TV), so it must have no P
    // attributes at all.
    EXPECT_EQ(text.find("CutCapP0:"), std::string::npos);
    EXPECT_EQ(text.find("CutMidiNEC1"), std::string::npos);
    if (brastel::test::haveTool("xmllint")) {
        // The attribute name contains a colon, which XPath would take for a namespace prefix, so
        // it is compared through name() and not written as @CutCapTV0:1.
        EXPECT_EQ(xpathValue(path, "string(//PARAM/@*[name()=\"CutCapTV0:1\"])"), "Pulse & \"Square\"");
    }

    FakeEngine engine2;
    MidiLearnManager back(&engine2);
    back.targetBase = 2000;
    readElement(path, [&](const XmlElement& e) { back.readLearnAttributes(e, "Cut", 5); });
    MidiLearn* named = back.findLearn(2005, -1, 74, -1, -1, nullptr, 0, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->channel, 3);
    EXPECT_EQ(named->inverted, 1);
    EXPECT_EQ(named->choiceCount, kLearnNamedChoices);
    EXPECT_EQ(named->guiPage, 4);
    EXPECT_EQ(named->guiView, 3);
    ASSERT_EQ(named->capturePointCount(), 2);
    EXPECT_STREQ(named->getCapturePoint(1)->name.text(), "Pulse & \"Square\"");
    EXPECT_EQ(named->getCapturePoint(1)->paramValue, -1.0f);
    EXPECT_EQ(named->getCapturePoint(1)->guiPage, 6);
    MidiLearn* note = back.findLearn(2005, -1, 60, -1, 0x90, nullptr, 0, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->toggled, 1);
    EXPECT_EQ(note->getCapturePoint(0)->paramValue, 0.25f);
}

// Two learns share target 7, and the one with activation set also carries the other's enabled
// state in the file. With main disabled it is stored as 2, although its activation field holds 1.
TEST(MidiLearnStorage, ActivationLearnStoresItsSiblingsState)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* main = manager.addLearn(7, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* act = manager.addLearn(7, 0xB0, 2, 0, 0, 0, 1, 0, nullptr, 0, 0);
    act->activation = 1;
    main->enabled = 0;
    act->rangeOn = 1;
    act->rangeMin = 5;
    act->rangeMax = 90;
    act->endless = 1;
    act->flex = 3;
    std::string path = writeElement("P", [&](XmlElement& e) { manager.writeLearnAttributes(e, "", 7); });
    std::string text = brastel::test::readFileBytes(path);
    EXPECT_NE(text.find("MidiLearnAct1=\"2\""), std::string::npos) << text;

    FakeEngine engine2;
    MidiLearnManager back(&engine2);
    MidiLearn* sibling = nullptr;
    // The return value is the ordinary learn, number 1, and not the activation learn that follows
    // it.
    readElement(path, [&](const XmlElement& e) { sibling = back.readLearnAttributes(e, "", 7); });
    ASSERT_NE(sibling, nullptr);
    EXPECT_EQ(sibling->number, 1);
    EXPECT_EQ(sibling->enabled, 0);
    MidiLearn* readAct = back.findLearn(7, -1, 2, -1, -1, nullptr, 0, 0);
    ASSERT_NE(readAct, nullptr);
    EXPECT_EQ(readAct->rangeMax, 90);
    EXPECT_EQ(readAct->endless, 1);
    EXPECT_EQ(readAct->flex, 3);
}

TEST(MidiLearnStorage, CaptureLearnsOfMultisPatchesAndVoices)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    ItemRef multi("Big Multi", "Factory");
    manager.addLearn(kLearnMultiTarget, 0xB0, 20, 1, 0, 0, 1, 0, &multi, 0, 0);
    MidiLearn* patches = manager.addLearn(kLearnPatchTargetBase + 3, 0xB0, 21, 0, 0, 0, 1, 0, nullptr, 0, 0);
    ItemRef a("Pad", "Core"), b("Lead", "Core");
    patches->addCapturePoint(0, 0.0f, nullptr, -1, 0, &a);
    patches->addCapturePoint(30, 0.0f, nullptr, -1, 0, nullptr);  // not stored
    patches->addCapturePoint(64, 0.0f, nullptr, -1, 0, &b);
    ItemRef voice("Choir", "Core");
    manager.addLearn(kLearnVoiceTargetBase + 130, 0x90, 48, 0, 0, 0, 1, 0, &voice, 0, 0);
    std::string path = writeElement("MIDIlearn", [&](XmlElement& e) { manager.writeCaptureLearns(e); });

    std::string text = brastel::test::readFileBytes(path);
    EXPECT_NE(text.find("Multi0=\"Big Multi\""), std::string::npos) << text;
    // The leading blank makes the search match a whole attribute name and not the end of a longer
    // one.
    EXPECT_EQ(text.find(" PN0="), std::string::npos);
    EXPECT_EQ(text.find(" VN0="), std::string::npos);
    EXPECT_NE(text.find("Patch1=\"CapLrn\""), std::string::npos);
    // The middle point has no item and is left out, and the one behind it moves up: Lead was added
    // third but is stored as point 1 of learn 1, and comes back there with its value 64.
    EXPECT_NE(text.find("CapLrnNam1x1=\"Lead\""), std::string::npos);
    // PN and VN hold the distance from the base of the patch or voice targets, here 3 and 130.
    EXPECT_NE(text.find("PN1=\"3\""), std::string::npos);
    EXPECT_NE(text.find("VN2=\"130\""), std::string::npos);
    if (brastel::test::haveTool("xmllint")) {
        EXPECT_EQ(xpathValue(path, "string(//MIDIlearn/@Lib2)"), "Core");
    }

    FakeEngine engine2;
    MidiLearnManager back(&engine2);
    int read = 0;
    readElement(path, [&](const XmlElement& e) {
        // The counter is the index to try next and, once the call fails, the number of entries
        // read: 0, 1 and 2 succeed and 3 ends the loop.
        while (back.readCaptureLearn(e, read))
            ++read;
    });
    EXPECT_EQ(read, 3);
    MidiLearn* m = back.findLearn(kLearnMultiTarget, -1, 20, -1, -1, nullptr, 0, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->item, nullptr);
    EXPECT_STREQ(m->item->name.text(), "Big Multi");
    EXPECT_EQ(m->channel, 1);
    MidiLearn* p = back.findLearn(kLearnPatchTargetBase + 3, -1, 21, -1, -1, nullptr, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->item, nullptr);
    ASSERT_EQ(p->capturePointCount(), 2);
    EXPECT_STREQ(p->getCapturePoint(1)->item->name.text(), "Lead");
    EXPECT_EQ(p->getCapturePoint(1)->value, 64);
    MidiLearn* v = back.findLearn(kLearnVoiceTargetBase + 130, -1, 48, -1, 0x90, nullptr, 0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->item->library.text(), "Core");
}

TEST(MidiLearnStorage, ReadingStopsAfterNinetyNinePoints)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* learn = manager.addLearn(3, 0xB0, 9, 0, 0, 0, 1, 0, nullptr, 0, 0);
    for (int j = 0; j < 120; ++j)
        learn->addCapturePoint(j, j / 127.0f, nullptr, -1, 0, nullptr);
    std::string path = writeElement("P", [&](XmlElement& e) { manager.writeLearnAttributes(e, "X", 3); });
    FakeEngine engine2;
    MidiLearnManager back(&engine2);
    readElement(path, [&](const XmlElement& e) { back.readLearnAttributes(e, "X", 3); });
    MidiLearn* read = back.findLearn(3, -1, 9, -1, -1, nullptr, 0, 0);
    ASSERT_NE(read, nullptr);
    // 120 points go in and 99 come back. The last one kept has value 98, so the surplus is cut
    // from the end.
    EXPECT_EQ(read->capturePointCount(), 99);
    EXPECT_EQ(read->getCapturePoint(98)->value, 98);
}

TEST(MidiLearnStorage, HandWrittenAndDamagedInput)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // Defaults: no device means a controller; a learn without a channel ends the list.
    readText("<P AMidiLearnIDnum0=\"5\" AMidiLearnChannel0=\"2\" ACapM0:0=\"3\" ACapP0:0=\"0.5\" "
             "ACapM0:1=\"9\" AMidiLearnIDnum1=\"6\" AMidiLearnIDnum2=\"7\" AMidiLearnChannel2=\"0\"/>",
             [&](const XmlElement& e) { manager.readLearnAttributes(e, "A", 40); });
    MidiLearn* learn = manager.findLearn(40, -1, 5, -1, -1, nullptr, 0, 0);
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(learn->kind, 0xB0);
    ASSERT_EQ(learn->capturePointCount(), 1);  // the second point has neither P nor TV
    // The reader takes plain decimal text here, besides the hex bit pattern that the writer
    // produces.
    EXPECT_FLOAT_EQ(learn->getCapturePoint(0)->paramValue, 0.5f);
    EXPECT_EQ(manager.findLearn(40, -1, 7, -1, -1, nullptr, 0, 0), nullptr);

    // Parts and layers out of range skip their learn; the reading goes on.
    int read = 0;
    // Entry 0 has a PN of 50 and entry 1 a negative VN, and both are refused; 6399 in entry 2,
    // which is 50 * 128 - 1, is accepted.
    readText("<MIDIlearn ID0=\"1\" Patch0=\"X\" Lib0=\"L\" PN0=\"50\" "
             "ID1=\"2\" Voice1=\"Y\" Lib1=\"L\" VN1=\"-3\" "
             "ID2=\"3\" Voice2=\"Z\" Lib2=\"L\" VN2=\"6399\" Kind2=\"176\" "
             "ID3=\"4\" Patch3=\"W\" "
             "ID4=\"55\" Patch4=\"V\" Lib4=\"L\"/>",
             [&](const XmlElement& e) {
                 while (manager.readCaptureLearn(e, read))
                     ++read;
             });
    // A refused entry still counts as read. If readCaptureLearn reported it as a failure, the loop
    // would end at entry 0 and the good entry 2 would be lost.
    EXPECT_EQ(read, 3);  // the fourth has neither library nor "CapLrn"
    EXPECT_EQ(manager.findLearn(kLearnPatchTargetBase + 50, -1, -1, -1, -1, nullptr, 0, 0), nullptr);
    MidiLearn* last = manager.findLearn(kLearnVoiceTargetBase + 6399, -1, 3, -1, -1, nullptr, 0, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(manager.findLearn(-1, -1, 55, -1, -1, nullptr, 0, 0), nullptr);
}
