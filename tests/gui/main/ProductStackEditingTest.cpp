// Editing the stack on the product's own Stack page, its editor opened headless:
// presses and drags injected on the bar rows move a part's edges, ramps or the whole
// part; the bars' context menu shows the part's latch and trigger and runs its
// commands; stack presets are written and read as one "StackRamps" element, checked
// by xmllint and python3, and bad files keep the stack. A drag of part 1's right
// edge silences a note rendered through the host above the new edge, and the audio
// thread reads only whole records while the page drags.
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"

#include "InputMapper.h"
#include "LiveStackPane.h"
#include "ModalResponder.h"
#include "PolyLineViews.h"
#include "PresetMenus.h"
#include "SteppersAndContextMenus.h"
#include "StackDragStress.h"
#include "StackPane.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace stackeditingtest {

constexpr int kStackY = 80;

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r)
    {
        kit::setModalResponder(r);
        // The alerts the foundation library shows come to the responder too.
        kit::connectPlatformPanels();
    }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

struct EditingSession {
    producteditor::Session s;
    LiveStackPane* live = nullptr;
    StackPane* stack = nullptr;
    InputMapper* mapper = nullptr;

    bool open()
    {
        if (!s.open())
            return false;
        live = producteditor::showLiveStackSubPage(s, ProductMasterPane::kStackSubPage);
        if (!live || !live->stackPane())
            return false;
        stack = live->stackPane();
        mapper = s.master->inputMapper();
        return true;
    }
    void setZone(int part, int bar, int left, int right, int leftRamp = 0, int rightRamp = 0)
    {
        StackZone z;
        z.bar = bar;
        z.left = left;
        z.right = right;
        z.leftRamp = leftRamp;
        z.rightRamp = rightRamp;
        mapper->setZone(part, z);
        live->refreshStack();
    }
    // A point of bar row b at page x, in the upper or lower half, as a window position.
    kit::Point at(int b, double x, bool upper) const
    {
        const kit::Rect r = stack->bar(b)->getViewSize();
        const double y = upper ? r.top + 5 : r.bottom - 5;
        return s.frame()->frameToWindow(stack->bar(b)->localToFrame(kit::Point(x, y)));
    }
};

std::string zoneText(const StackZone& z)
{
    char text[96];
    std::snprintf(text, sizeof text, "bar %d left %d right %d ramps %d %d", z.bar, z.left, z.right, z.leftRamp,
                  z.rightRamp);
    return text;
}

// Ramps inside the part after a drag step: the left ramp below the width, the right
// one below the width less the left ramp.
void expectRampsInside(const StackZone& z)
{
    const int width = z.right - z.left;
    EXPECT_LT(z.left, z.right) << zoneText(z);
    EXPECT_GE(z.leftRamp, 0) << zoneText(z);
    EXPECT_LE(z.leftRamp, width - 1) << zoneText(z);
    EXPECT_GE(z.rightRamp, 0) << zoneText(z);
    EXPECT_LE(z.rightRamp, width - z.leftRamp - 1) << zoneText(z);
}

TEST(ProductStackEditing, DraggedEdgesStopAtTheirLimitsAndRampsStayInsideAfterEveryStep)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    struct Case {
        const char* what;
        int pressValue;  // the axis value the press is made at
        bool upper;
        int dx;  // pixels moved in total, in steps of 7
        StackZone expected;
    };
    // The first part on bar 0 from 20 to 60 without ramps at every start.
    const Case cases[] = {
        {"left edge far right stops at Right - 1", 20, false, 600, {0, 59, 60, 0, 0}},
        {"left edge far left stops at 0", 20, false, -600, {0, 0, 60, 0, 0}},
        {"right edge onto the left edge leaves one value", 60, false, -600, {0, 20, 21, 0, 0}},
        {"right edge past the end stops at 128", 60, false, 600, {0, 20, 128, 0, 0}},
        {"left ramp dragged wide stays below the width", 20, true, 600, {0, 20, 60, 39, 0}},
        {"right ramp grows when dragged to the left", 60, true, -60, {0, 20, 60, 0, 10}},
        {"right ramp dragged right of its start is 0", 60, true, 60, {0, 20, 60, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.setZone(0, 0, 20, 60);
        const kit::Point press = page.at(0, stackAxisToX(c.pressValue), c.upper);
        page.s.driver->mouseDown(press.x, press.y);
        ASSERT_EQ(page.stack->bar(0)->draggedPart(), 0);
        const int steps = std::abs(c.dx) / 7 + 1;
        for (int k = 1; k <= steps; ++k) {
            const double x = press.x + double(c.dx) * k / steps;
            page.s.driver->mouseMoved(x, press.y);
            expectRampsInside(page.mapper->getZone(0));
        }
        page.s.driver->mouseUp(press.x + c.dx, press.y);
        EXPECT_EQ(page.stack->bar(0)->draggedPart(), -1);
        EXPECT_EQ(zoneText(page.mapper->getZone(0)), zoneText(c.expected));
        // What the audio thread reads is the same record.
        EXPECT_EQ(zoneText(page.mapper->publishedZone(0)), zoneText(c.expected));
    }
    // The shape follows the record: its right foot at the new edge.
    page.setZone(0, 0, 20, 60);
    const kit::Point press = page.at(0, stackAxisToX(60), false);
    page.s.driver->drag(press.x, press.y, press.x - 120, press.y, 4);
    page.s.idle(1);
    EXPECT_EQ(page.mapper->getZone(0).right, 40);
    EXPECT_TRUE(page.stack->shape(0)->isVisible());
}

TEST(ProductStackEditing, AWholePartMovesBySixteenValuesForAHundredPixelsAndNotAtAllForFive)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    page.setZone(2, 3, 20, 60, 4, 6);
    const kit::Point middle = page.at(3, stackAxisToX(40), false);
    page.s.driver->drag(middle.x, middle.y, middle.x + 5, middle.y, 1);
    EXPECT_EQ(zoneText(page.mapper->getZone(2)), zoneText({3, 20, 60, 4, 6}));
    page.s.driver->mouseDown(middle.x, middle.y);
    EXPECT_EQ(page.stack->bar(3)->draggedHandle(), StackBarView::kWhole);
    page.s.driver->mouseMoved(middle.x + 50, middle.y);
    page.s.driver->mouseMoved(middle.x + 100, middle.y);
    page.s.driver->mouseUp(middle.x + 100, middle.y);
    EXPECT_EQ(zoneText(page.mapper->getZone(2)), zoneText({3, 36, 76, 4, 6}));
    // Back to the left by the same distance restores it.
    const kit::Point moved = page.at(3, stackAxisToX(56), true);
    page.s.driver->drag(moved.x, moved.y, moved.x - 100, moved.y, 3);
    EXPECT_EQ(zoneText(page.mapper->getZone(2)), zoneText({3, 20, 60, 4, 6}));
}

TEST(ProductStackEditing, APressGripsRampEndsAboveEdgesBelowAndTheFlatTopAwayFromTheRamps)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    // Bar 0: part 0 from 20 to 80 with ramps of 10 (x 451, 511, 751, 811).
    page.setZone(0, 0, 20, 80, 10, 10);
    // Bar 2: part 3 from 0 to 40 and part 5 from 40 to 100, meeting at x 571.
    page.setZone(3, 2, 0, 40);
    page.setZone(5, 2, 40, 100);
    struct Case {
        const char* what;
        int bar;
        double x;
        bool upper;
        int part;
        int handle;
    };
    const Case cases[] = {
        {"upper half beside the left ramp's end", 0, 515, true, 0, StackBarView::kLeftRamp},
        {"same x in the lower half: the nearer edge", 0, 515, false, 0, StackBarView::kLeftEdge},
        {"upper half beside the right ramp's start", 0, 745, true, 0, StackBarView::kRightRamp},
        {"lower half near the right edge", 0, 745, false, 0, StackBarView::kRightEdge},
        {"flat top 9 px from the ramp end", 0, 520, false, 0, StackBarView::kWhole},
        {"flat top 9 px in, although part 3's edge is nearer", 2, 580, false, 5, StackBarView::kWhole},
        {"an edge shared by two parts goes to the lower index", 2, 571, false, 3, StackBarView::kRightEdge},
        {"an empty row grips nothing", 5, 600, false, -1, StackBarView::kLeftEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::Point p = page.at(c.bar, c.x, c.upper);
        page.s.driver->mouseDown(p.x, p.y);
        EXPECT_EQ(page.stack->bar(c.bar)->draggedPart(), c.part);
        if (c.part >= 0)
            EXPECT_EQ(page.stack->bar(c.bar)->draggedHandle(), c.handle);
        page.s.driver->mouseUp(p.x, p.y);
    }
    // The right button starts no drag.
    const kit::Point p = page.at(0, 600, false);
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    user.queueMenuCancel();
    page.s.driver->mouseDown(p.x, p.y, kit::kRButton);
    page.s.driver->mouseUp(p.x, p.y, kit::kRButton);
    EXPECT_EQ(page.stack->bar(0)->draggedPart(), -1);
}

TEST(ProductStackEditing, TheBarMenuMarksLatchAndTriggerAndItsCommandsReachTheEngineAndTheStack)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    page.setZone(4, 1, 30, 90);
    page.setZone(6, 5, 10, 50, 5, 5);
    page.s.master->setParameterAndNotifyHooks(LiveStackPane::kFirstTriggerParameter + 4, 0, 0,
                                              indexToParameterValue(2));
    page.s.idle(1);
    ContextMenu* menu = page.stack->barMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), StackPane::kMenuEntries);
    EXPECT_EQ(menu->getEntry(7)->getTitle(), "Trigger next beat");
    // The part entries carry the parts' names.
    EXPECT_EQ(menu->getEntry(17)->getTitle(), "Add part 8 - Unnamed");
    page.live->setPartName(5, "Strings");
    EXPECT_EQ(menu->getEntry(15)->getTitle(), "Add part 6 - Strings");
    auto rightClick = [&](int bar, int value) {
        const kit::Point p = page.at(bar, stackAxisToX(value), false);
        page.s.driver->mouseDown(p.x, p.y, kit::kRButton);
        page.s.driver->mouseUp(p.x, p.y, kit::kRButton);
        page.s.idle(1);
    };
    auto checks = [&] {
        std::string marks;
        for (int k = 0; k < StackPane::kMenuEntries; ++k)
            marks += menu->isCheckEntry(k) ? '1' : '0';
        return marks;
    };

    struct LatchCase {
        float latch;
        bool marked;
    };
    for (const LatchCase& c : {LatchCase{0.0f, false}, LatchCase{0.01f, false}, LatchCase{0.02f, true},
                               LatchCase{1.0f, true}}) {
        SCOPED_TRACE(c.latch);
        page.s.master->setParameterAndNotifyHooks(LiveStackPane::kFirstLatchParameter + 4, 0, 0, c.latch);
        user.queueMenuCancel();
        rightClick(1, 60);
        ASSERT_EQ(user.requests().back().kind, "menu");
        // Only "Latch mode" (when above 0.01) and the trigger at position 5 + 2.
        std::string expected(StackPane::kMenuEntries, '0');
        expected[7] = '1';
        if (c.marked)
            expected[2] = '1';
        EXPECT_EQ(checks(), expected);
    }
    // Over no part every mark is cleared.
    user.queueMenuCancel();
    rightClick(3, 60);
    EXPECT_EQ(checks(), std::string(StackPane::kMenuEntries, '0'));

    // "Latch mode" flips part 5's latch through the window, "Trigger next bar" sets
    // choice 3 and "All notes off (panic)" sends the panic.
    user.queueMenuEntry(2);
    rightClick(1, 60);
    EXPECT_EQ(page.s.master->getParameter(LiveStackPane::kFirstLatchParameter + 4), 0.0f);
    user.queueMenuEntry(8);
    rightClick(1, 60);
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(LiveStackPane::kFirstTriggerParameter + 4)), 3);
    EXPECT_NE(std::string(page.stack->shape(4)->text()).find("next bar"), std::string::npos);

    // "Add part 7 to this bar" on bar 2 moves part 6 from bar 5, its range kept.
    user.queueMenuEntry(StackPane::kFirstAddPartEntry + 6);
    rightClick(2, 100);
    EXPECT_EQ(zoneText(page.mapper->getZone(6)), zoneText({2, 10, 50, 5, 5}));
    EXPECT_EQ(page.stack->shape(6)->getViewSize().top, kStackY + 191 + 39 * 2 - 3);
    // A part never placed covers the whole axis.
    user.queueMenuEntry(StackPane::kFirstAddPartEntry + 0);
    rightClick(7, 100);
    EXPECT_EQ(zoneText(page.mapper->getZone(0)), zoneText({7, 0, 128, 0, 0}));
    // "Remove this part" takes the part under the point away and keeps its range.
    user.queueMenuEntry(0);
    rightClick(2, 30);
    EXPECT_EQ(zoneText(page.mapper->getZone(6)), zoneText({-1, 10, 50, 5, 5}));
    EXPECT_FALSE(page.stack->shape(6)->isVisible());
    // On a row without parts it does nothing.
    user.queueMenuEntry(0);
    rightClick(3, 60);
    EXPECT_EQ(page.mapper->getZone(4).bar, 1);
}

// ---- presets

std::string presetPath(const char* name) { return brastel::test::sandboxDir() + "/" + name + ".stack"; }

TEST(ProductStackEditing, APresetIsOneStackRampsElementThatXmllintAndPythonRead)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    // The menu lists the factory chain of the kind "stack".
    ProtectedPresetMenu* menu = page.stack->presetMenu();
    ASSERT_NE(menu, nullptr);
    const std::string root = menu->getRootFolder().text();
    EXPECT_NE(root.find("Settings Library/Presets/Factory/Stack"), std::string::npos) << root;
    EXPECT_EQ(menu->getKind(), 0);

    page.setZone(1, 0, 0, 64, 0, 8);
    page.setZone(5, 2, 30, 100, 12, 3);
    page.mapper->setZoneSetName("Split & <Pads>");
    const std::string path = presetPath("two");
    page.stack->saveStackRamps(path.c_str());
    const std::string text = brastel::test::readFileBytes(path);
    ASSERT_EQ(text.rfind("<StackRamps ", 0), 0u) << "no declaration line: " << text;
    if (brastel::test::haveTool("xmllint"))
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "'"), 0) << text;
    const std::string script = brastel::test::sandboxDir() + "/stack_read.py";
    brastel::test::writeFileBytes(script,
                                  "import sys, xml.etree.ElementTree as E\n"
                                  "r = E.parse(sys.argv[1]).getroot()\n"
                                  "print(r.tag, ','.join(r.attrib), r.get('SnapshotNum'), r.get('Name'))\n"
                                  "for c in r:\n"
                                  "    print(c.tag, ','.join(c.attrib), ' '.join(c.attrib.values()))\n");
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + path + "'", &out), 0)
        << out;
    EXPECT_EQ(out, "StackRamps SnapshotNum,Name 0 Split & <Pads>\n"
                   "SplitPart Part,Bar,Left,LeftRamp,Right,RightRamp 1 0 0 0 64 8\n"
                   "SplitPart Part,Bar,Left,LeftRamp,Right,RightRamp 5 2 30 12 100 3\n");

    // Read back into a changed stack: the file's stack and name return.
    page.setZone(1, -1, 0, 128);
    page.setZone(3, 4, 10, 20);
    page.mapper->setZoneSetName("Other");
    page.stack->loadStackRamps(path.c_str());
    EXPECT_EQ(zoneText(page.mapper->getZone(1)), zoneText({0, 0, 64, 0, 8}));
    EXPECT_EQ(zoneText(page.mapper->getZone(5)), zoneText({2, 30, 100, 12, 3}));
    EXPECT_EQ(page.mapper->getZone(3).bar, -1);
    EXPECT_STREQ(page.mapper->zoneSet().name.text(), "Split & <Pads>");
    EXPECT_TRUE(page.stack->shape(5)->isVisible());
    EXPECT_FALSE(page.stack->shape(3)->isVisible());
}

TEST(ProductStackEditing, AnEmptyStackWritesAChildlessElementThatEmptiesTheStackWhenLoaded)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    const std::string path = presetPath("empty");
    page.stack->saveStackRamps(path.c_str());
    const std::string text = brastel::test::readFileBytes(path);
    EXPECT_EQ(text.find("SplitPart"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("<StackRamps ", 0), 0u) << text;
    page.setZone(2, 1, 0, 128);
    page.setZone(7, 6, 5, 9);
    page.stack->loadStackRamps(path.c_str());
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(page.mapper->getZone(p).bar, -1) << p;
    EXPECT_FALSE(page.stack->shape(2)->isVisible());
}

TEST(ProductStackEditing, AFileThatIsNoStackPresetShowsAnAlertAndKeepsTheStack)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    page.setZone(3, 2, 10, 70, 5, 5);
    const std::string multi = brastel::test::sandboxDir() + "/whole.multi";
    ASSERT_TRUE(page.s.master->saveMulti(multi.c_str(), nullptr, 0));
    const std::string garbage = presetPath("garbage");
    brastel::test::writeFileBytes(garbage, "<StackRamps Name=\"x\"><SplitPart Part=\"1\"");
    for (const std::string& path : {multi, garbage, presetPath("missing")}) {
        SCOPED_TRACE(path);
        const size_t before = user.requests().size();
        page.stack->loadStackRamps(path.c_str());
        ASSERT_EQ(user.requests().size(), before + 1);
        EXPECT_EQ(user.requests().back().kind, "panel");
        EXPECT_EQ(user.requests().back().title, "Error");
        EXPECT_EQ(user.requests().back().message, "Cannot read file " + path + "\n");
        EXPECT_EQ(zoneText(page.mapper->getZone(3)), zoneText({2, 10, 70, 5, 5}));
    }
    // A folder that does not exist cannot take the file.
    const std::string unwritable = brastel::test::sandboxDir() + "/no/such/folder/x.stack";
    page.stack->saveStackRamps(unwritable.c_str());
    ASSERT_FALSE(user.requests().empty());
    EXPECT_EQ(user.requests().back().message, "Cannot write to file " + unwritable + "\n");
    EXPECT_EQ(zoneText(page.mapper->getZone(3)), zoneText({2, 10, 70, 5, 5}));
}

TEST(ProductStackEditing, PresetsWrittenByPythonLoadWithDefaultsAndBoundedValues)
{
    EditingSession page;
    ASSERT_TRUE(page.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    const std::string path = presetPath("outside");
    const std::string script = brastel::test::sandboxDir() + "/stack_write.py";
    brastel::test::writeFileBytes(
        script,
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.Element('StackRamps', SnapshotNum='7')\n"
        "E.SubElement(r, 'SplitPart', Part='2', Bar='1')\n"  // every bound missing
        "E.SubElement(r, 'SplitPart', Part='4', Bar='3', Left='-40', Right='900', LeftRamp='500')\n"
        "E.SubElement(r, 'SplitPart', Part='9', Bar='0')\n"  // no such part
        "E.SubElement(r, 'SplitPart', Bar='0')\n"  // no part at all
        "E.SubElement(r, 'Other', Part='6', Bar='0')\n"  // not a part record
        "E.ElementTree(r).write(sys.argv[1])\n"
        "f = E.Element('Keymap')\n"
        "E.SubElement(f, 'SplitPart', Part='1', Bar='0')\n"
        "E.ElementTree(f).write(sys.argv[2])\n");
    const std::string foreign = presetPath("foreign");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + path + "' '" +
                                        foreign + "'"),
              0);
    page.setZone(6, 5, 1, 2);
    page.stack->loadStackRamps(path.c_str());
    EXPECT_TRUE(user.requests().empty()) << "a stack preset loads without an alert";
    EXPECT_EQ(zoneText(page.mapper->getZone(2)), zoneText({1, 0, 128, 0, 0}));
    // Bounds held to the axis, then the ramp held below the width.
    EXPECT_EQ(zoneText(page.mapper->getZone(4)), zoneText({3, 0, 128, 127, 0}));
    for (int p : {0, 1, 3, 5, 6, 7})
        EXPECT_EQ(page.mapper->getZone(p).bar, -1) << p;
    EXPECT_STREQ(page.mapper->zoneSet().name.text(), "Unnamed");
    for (int p = 0; p < 8; ++p)
        expectRampsInside(page.mapper->publishedZone(p));

    page.setZone(6, 5, 1, 2);
    page.stack->loadStackRamps(foreign.c_str());
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests().back().message, "Cannot read file " + foreign + "\n");
    EXPECT_EQ(zoneText(page.mapper->getZone(6)), zoneText({5, 1, 2, 0, 0}));
}

// ---- the sound through the host

// The key held for a quarter second on channel 1 and let go; the first output pair.
std::vector<float> playStackKey(producteditor::Session& s, int key)
{
    return productsound::playKey(s, 0, key, 0.25f, 4, 1.5f);
}

TEST(ProductStackEditing, PartOnesRightEdgeDraggedToSixtySilencesNoteHundredRenderedThroughTheHost)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    EditingSession page;
    ASSERT_TRUE(page.open());
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    MasterPart* part = page.s.master->part(0);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()), 0) << patch;
    page.s.master->setParameterAndNotifyHooks(LiveStackPane::kLiveModeParameter, 0, 0,
                                              indexToParameterValue(InputMapper::kModeStack));
    page.setZone(0, 0, 0, 128);
    page.s.idle(2);
    ASSERT_EQ(page.mapper->getMapMode(), InputMapper::kModeStack);

    page.s.host.startPlaying(productsound::kRate, productsound::kFrames);
    // The patch's sound loads in the background: the key is played until it answers.
    brastel::test::eventually(
        [&] {
            double energy = 0;
            for (float x : playStackKey(page.s, 100))
                energy += double(x) * x;
            return energy > 0;
        },
        [&] { page.s.idle(5); });
    const std::vector<float> before = playStackKey(page.s, 100);

    // The right edge, at the end of the axis, dragged down to value 60.
    const kit::Point edge = page.at(0, stackAxisToX(128), false);
    page.s.driver->mouseDown(edge.x, edge.y);
    ASSERT_EQ(page.stack->bar(0)->draggedHandle(), StackBarView::kRightEdge);
    for (int k = 1; k <= 8; ++k)
        page.s.driver->mouseMoved(edge.x - 51.0 * k, edge.y);
    page.s.driver->mouseUp(edge.x - 408, edge.y);
    page.s.idle(1);
    EXPECT_EQ(page.mapper->getZone(0).right, 60);
    EXPECT_EQ(page.mapper->publishedZone(0).right, 60);

    const std::vector<float> after = playStackKey(page.s, 100);
    const std::vector<float> below = playStackKey(page.s, 40);
    const std::vector<double> levels = productsound::numpyLevels({before, after, below}, "stack");
    ASSERT_EQ(levels.size(), 3u);
    std::printf("RMS of key 100 before the drag %.6g, after %.6g; key 40 after %.6g\n", levels[0], levels[1],
                levels[2]);
    EXPECT_GT(levels[0], 1e-3) << "part 1 sounds key 100 over the whole axis";
    EXPECT_LT(levels[1], 1e-6) << "and not above its new right edge";
    EXPECT_GT(levels[2], 1e-3) << "key 40 still lies in its zone";
}

} // namespace stackeditingtest

namespace stackeditingtest {

TEST(StackEditingThreads, TheAudioThreadReadsOnlyWholeRecordsWhileThePageDrags)
{
    const stackdragstress::Result result = stackdragstress::runStackDragStress(1500);
    EXPECT_EQ(result.steps, 1500);
    EXPECT_GE(result.reads, 1000);
    EXPECT_GT(result.blocks, 0);
    EXPECT_EQ(result.wrong, 0);
}

} // namespace stackeditingtest
