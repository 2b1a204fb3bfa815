// The part editor's services over stand-in parts: the effects button that its
// refresh computes from the four racks, the removal of a parameter's routings from
// an engine whose rows do not clear, and the effect-unit menus of the parameter
// menu, read back by python3's xml.etree.
#include "../../engine/PartEngineUnderTest.h"
#include "BitmapButtons.h"
#include "PartEditorTestSupport.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>

using petest::EditorScope;

namespace {

// One effect slot to set up before the check. The step is a plain index that goes through
// indexToParameterValue, while on is written as it stands to the parameter right after the type.
struct SlotSetting {
    std::int32_t type;  // part-relative index of the slot's type
    int step;
    float on;
};

// One row of the table: the slots to fill, the value of parameter 2507 and the button value
// expected after the refresh.
struct EffectsCase {
    const char* what;
    std::vector<SlotSetting> slots;
    float bypass;
    float shown;
};

TEST(PartEditorServices, TheEffectsButtonLightsOnlyForAnEffectSwitchedOnInTheFirstFourSlots)
{
    // Slots lie 17 parameters apart, so 627 + 51 is the fourth slot of its rack and 205 + 68 the
    // fifth, the first that no longer counts. Bypassing turns a lit button from 1 to 0.3 but
    // leaves an unlit one at 0.
    const EffectsCase cases[] = {
        {"no effect, heard", {}, 1.0f, 0.0f},
        {"no effect, bypassed", {}, 0.0f, 0.0f},
        {"layer A slot 1, heard", {{205, 2, 1.0f}}, 1.0f, 1.0f},
        {"layer A slot 1, bypassed", {{205, 2, 1.0f}}, 0.0f, 0.3f},
        {"layer B slot 4", {{627 + 51, 1, 1.0f}}, 1.0f, 1.0f},
        {"part slot 2", {{2335 + 17, 3, 1.0f}}, 1.0f, 1.0f},
        {"aux slot 3", {{2404 + 34, 1, 1.0f}}, 1.0f, 1.0f},
        {"aux slot 1 switched off", {{2404, 1, 0.0f}}, 1.0f, 0.0f},
        {"layer A slot 5", {{205 + 68, 2, 1.0f}}, 1.0f, 0.0f},
        {"aux slot 5", {{2404 + 68, 2, 1.0f}}, 1.0f, 0.0f},
    };
    for (const EffectsCase& c : cases) {
        SCOPED_TRACE(c.what);
        EditorScope s;
        ASSERT_TRUE(s.editor->isBuilt());
        for (const SlotSetting& slot : c.slots) {
            s.engine.setParameter(slot.type, 0, 0, indexToParameterValue(slot.step));
            s.engine.setParameter(slot.type + 1, 0, 0, slot.on);
        }
        s.engine.setParameter(2507, 0, 0, c.bypass);
        TriStateButton* button = s.editor->effectsButton();
        // No row expects 0.5, so a button still at 0.5 shows that nothing wrote to it.
        button->setValue(0.5f);
        // Nothing asked for a new look: the refresh leaves the button.
        s.editor->refresh(0, 0);
        EXPECT_EQ(button->getValue(), 0.5f);
        // The engine's notice of 2507 only asks for it.
        s.editor->setParameter(s.P(2507), c.bypass);
        EXPECT_EQ(button->getValue(), 0.5f);
        EXPECT_TRUE(s.editor->refreshNeeded());
        s.editor->refresh(0, 0);
        EXPECT_FALSE(s.editor->refreshNeeded());
        EXPECT_FLOAT_EQ(button->getValue(), c.shown);
    }
}

TEST(PartEditorServices, AnEffectSlotNoticeAsksForTheButtonAndOtherParametersDoNot)
{
    EditorScope s;
    ASSERT_TRUE(s.editor->isBuilt());
    // Types and switches at both ends of the four counted slots: 256 is 205 + 51, the fourth
    // slot's type, and 679 is 627 + 52, the fourth slot's switch.
    for (std::int32_t relative : {205, 206, 256, 257, 627, 679, 2335, 2387, 2404, 2456}) {
        // Takes up the request left by the previous number; otherwise the flag would still be set
        // and the check would pass for nothing.
        s.editor->refresh(0, 0);
        s.editor->setParameter(s.P(relative), 0.0f);
        EXPECT_TRUE(s.editor->refreshNeeded()) << relative;
    }
    // Near misses: 204 and 2334 lie just before a rack, 207 comes right after a slot's switch, and
    // 273, 274 and 2472 belong to a fifth slot (205 + 68 and 2404 + 68).
    for (std::int32_t relative : {204, 207, 273, 274, 2334, 2472, 8}) {
        s.editor->refresh(0, 0);
        s.editor->setParameter(s.P(relative), 0.0f);
        EXPECT_FALSE(s.editor->refreshNeeded()) << relative;
    }
}

// A part whose modulation rows the engine finds but never clears.
class StuckRows : public PartEngineUnderTest {
public:
    int describeTargetModulation(int, int& kind, int& sourceFirst, int& rowFirst, int, int& routingCount,
                                 SimpleString*) override
    {
        // The answer is the same on every call, whatever clearModulation has done, so a search for
        // further routings finds one each time.
        kind = 0;
        sourceFirst = 2169;
        rowFirst = 1695;
        routingCount = 1;
        return 1;
    }
    int clearModulation(int) override
    {
        ++clears;
        return answer;
    }
    int clears = 0;
    int answer = 1;
};

TEST(PartEditorServices, RemovingTheRoutingsOfAParameterEndsWhenARowDoesNotClear)
{
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        StuckRows engine;
        engine.answer = answer;
        petest::WindowStandIn window;
        PageGroup group;
        PartEditorSetup setup;
        setup.firstParameter = petest::firstParameterOf(0);
        setup.engine = &engine;
        setup.pageGroup = &group;
        auto* editor = new PartEditor(petest::kX, petest::kY, &window, productPartSetup(setup));
        ASSERT_TRUE(editor->isBuilt());
        editor->removeModRoutingsOfParameter(100);
        // With answer 1 each clear claims success while the routing is found again, so the round
        // limit has to end the loop. Answer 0 ends it after the first call.
        EXPECT_EQ(engine.clears, answer == 1 ? PartEditor::kMaxRemovalRounds : 1);
        editor->forget();
    }
}

TEST(PartEditorServices, TheEffectUnitMenusNameFourUnitsOfSixteenParameters)
{
    EditorScope s;
    ASSERT_TRUE(s.editor->isBuilt());
    SimpleString text;
    XmlDocument document(&text);
    XmlElement writer;
    ASSERT_TRUE(document.beginWriting(writer));
    writer.openTag("menus");
    writer.endAttributes();
    s.editor->writeEffectUnitMenus(writer, 2335);
    writer.closeTag("menus");
    const std::string folder = brastel::test::makeTempDir("fxmenus");
    std::ofstream(folder + "/menus.xml") << text.text();
    const std::string script = "import sys, xml.etree.ElementTree as E\n"
                               "for m in E.parse(sys.argv[1]).getroot().findall('menu'):\n"
                               "    print(m.get('name') + ':' + ','.join(m.get('a%d' % i) for i in range(16)) +\n"
                               "          ':' + str(len(m.attrib)))\n";
    std::ofstream(folder + "/read.py") << script;
    std::string out;
    ASSERT_EQ(brastel::test::runCommand("python3 '" + folder + "/read.py' '" + folder + "/menus.xml'", &out), 0)
        << text.text();
    std::string expected;
    for (int k = 1; k <= 4; ++k) {
        // Unit k starts at 2335 + 17 * (k - 1) and its entries begin one past that, so unit 2
        // lists 2353 to 2368. The trailing 17 counts the attributes: the name and a0 to a15,
        // nothing else.
        expected += "FX Unit " + std::to_string(k) + ":";
        for (int i = 0; i < 16; ++i)
            expected += (i ? "," : "") + std::to_string(2335 + 17 * (k - 1) + i + 1);
        expected += ":17\n";
    }
    EXPECT_EQ(out, expected);
}

} // namespace
