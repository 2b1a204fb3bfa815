// A sound designer edits the properties and routings of part 0's custom controls in the
// product's own editor: the master's "designer" switch on, the part's "Custom" page
// opened by clicks, controls selected with Option-clicks, the properties panel opened
// with an Option-double-click, and its menus, buttons and fields used by clicks and
// keys, menus and notices answered by a scripted responder. What the panel did is read
// back from part 0's custom controls in the master, from a rendered picture and from
// the patch the part saves.
#include "BitmapButtons.h"
#include "ControlProperties.h"
#include "CurveControl.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "Frame.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "ParameterXmlMenu.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "RoutingCurveEditor.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr std::int32_t kEditClick = kit::kLButton | kit::kAlt;
// Part 0's first layer's first entries in the target menu: "Amp" > "Layer A" > entry 0.
constexpr int kAmpLayerAFirst = 8;
// Part 0's first parameter in the master, and its custom controls' first tag.
constexpr int kPartZeroFirst = 756;
constexpr int kControlTagOffset = 2552;

// Answers menus and notices for a test's life.
struct ScriptedScope {
    ScriptedScope()
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }
    ~ScriptedScope() { kit::setModalResponder(nullptr); }
    kit::ScriptedResponder responder;
};

kit::Point middleOf(kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

class ProductControlProperties : public ProductCustomPageFixture {
protected:
    // Controls: 0 a knob, 1 a menu, 2 a horizontal slider, 3 a knob; clear of the
    // panel, which opens over the upper part of the page.
    void openWith(const std::string& skin, const std::string& controls = "7:20:520:1:1 13:300:560:1:1:130 "
                                                                          "8:20:620:1:1:130 7:620:560:1:1")
    {
        library = brastel::test::makeTempDir("propslib") + "/Props Set";
        patch = makeSkinnedLibrary(library, "Props Set", "--png Background:900x700:#336699 " + skin, "Props",
                                   controls);
        s.designer = true;
        pane = openCustomPage(s, patch, "Props Set");
        if (pane)
            panel = pane->propertiesPanel();
        // From here on menus and notices are the test's to answer.
        scope.reset(new ScriptedScope());
    }

    CustomControlsEngine* controls()
    {
        return dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    }

    CustomControl stored(int i)
    {
        CustomControl c;
        EXPECT_EQ(controls()->getCustomControl(i, c), 1) << i;
        return c;
    }

    void store(int i, const CustomControl& c)
    {
        ASSERT_EQ(controls()->setCustomControl(i, c), 1);
        pane->rebuildControls(0);
    }

    void press(int i, std::int32_t buttons)
    {
        const kit::Point p = middleOf(pane->controlView(i));
        s.driver->mouseDown(p.x, p.y, buttons);
        s.driver->mouseUp(p.x, p.y, buttons);
        s.idle(1);
    }

    // Selects control i alone and opens the panel, as the designer does.
    void openOn(int i)
    {
        press(i, kEditClick);
        press(i, kEditClick | kit::kDoubleClick);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
    }

    void click(kit::View* view, std::int32_t buttons = kit::kLButton)
    {
        ASSERT_NE(view, nullptr);
        // The designer panel's widgets sit in its own pages: placed by their parent.
        const kit::Point p = onDesigner ? producteditor::centreInWindow(view) : middleOf(view);
        s.driver->mouseDown(p.x, p.y, buttons);
        s.driver->mouseUp(p.x, p.y, buttons);
        s.idle(1);
    }

    // A menu clicked and its entry chosen (submenu entries follow in `path`).
    void choose(kit::View* menu, std::initializer_list<int> path, std::int32_t buttons = kit::kLButton)
    {
        for (int entry : path)
            scope->responder.queueMenuEntry(entry);
        click(menu, buttons);
        EXPECT_EQ(scope->responder.pendingAnswers(), 0u);
    }

    // A field clicked, emptied, typed into and confirmed with Return.
    void type(TextEditField* field, const char* text)
    {
        click(field);
        for (int k = 0; k < 12; ++k)
            s.driver->key(0, kit::kKeyBack);
        s.driver->typeText(text);
        s.driver->key(0, kit::kKeyReturn);
        s.idle(1);
    }

    // The notices shown so far.
    std::string notices() const
    {
        std::string out;
        for (const auto& r : scope->responder.requests())
            if (r.kind == "panel")
                out += r.title + ": " + r.message + "\n";
        return out;
    }

    // The page opened with its designer panel, whose widgets the clicks go to.
    DesignerPanel* openDesigner()
    {
        openWith("");
        onDesigner = true;
        return pane ? pane->designer() : nullptr;
    }

    // The designer's page with menu control 1 routed to the first target and selected.
    DesignerPanel* openDesignerOnRoutedMenu()
    {
        DesignerPanel* d = openDesigner();
        if (!d)
            return nullptr;
        CustomControl menu = stored(1);
        menu.addRoutingTo(kAmpLayerAFirst, 0);
        store(1, menu);
        press(1, kEditClick);
        return d;
    }

    std::unique_ptr<ScriptedScope> scope;
    ControlPropertiesPanel* panel = nullptr;
    bool onDesigner = false;
};

} // namespace

TEST_F(ProductControlProperties, ATargetChosenInThePanelsTargetMenuRoutesTheSelectedKnobInPartZero)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    openOn(0);
    EXPECT_EQ(pane->countSelected(), 1);
    EXPECT_TRUE(GOPane::isShownInFrame(panel->targetMenu));
    // The part editor's parameter list, named by part 0's engine.
    EXPECT_TRUE(panel->targetMenu->offersParameter(kAmpLayerAFirst));
    EXPECT_GT(panel->targetMenu->parameterNumbers().count(), 100);
    EXPECT_EQ(panel->targetMenu->getFixedLabel(), std::string("Not Yet Assigned"));

    choose(panel->targetMenu, {0, 0, 0});
    const CustomControl knob = stored(0);
    ASSERT_EQ(knob.getRoutingCount(), 1);
    EXPECT_EQ(knob.routingTarget(0), kAmpLayerAFirst);
    EXPECT_EQ(knob.routingAt(0)->pointCount(), 2);
    const std::string name = pane->parameterDisplayName(kAmpLayerAFirst);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(panel->targetMenu->getFixedLabel(), name);
    EXPECT_EQ(panel->targetMenu->selectedParameter(), kAmpLayerAFirst);
    // The label was the patch's, so it stays.
    EXPECT_STREQ(knob.label.text(), "C0");
    // The routing menu lists the routing under the parameter's name.
    ASSERT_EQ(panel->routingMenu->getNbEntries(), 4);
    EXPECT_EQ(panel->routingMenu->getEntry(3)->getTitle(), name);

    // The knob now drives the parameter through the master, as the host moves it.
    s.master->setParameter(kPartZeroFirst + kControlTagOffset, 0, 1, 0.25f);
    EXPECT_NEAR(s.master->getParameter(kPartZeroFirst + kAmpLayerAFirst), 0.25f, 1e-4);

    // The part saves the routing; an outside reader finds it.
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    const std::string saved = library + "/Patches/Routed.prt_brs";
    ASSERT_EQ(part->savePatchFile(saved.c_str(), nullptr, nullptr, 0), 1);
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + saved + "'", &out), 0) << out;
    const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_routings.py") +
                              "' '" + saved + "' 0:1 1:0 2:0 3:0";
    EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;
}

TEST_F(ProductControlProperties, TheRoutingMenuOffersANewRoutingUpToFortySevenRoutings)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    const struct {
        int routings;
        bool offered;
    } cases[] = {{0, true}, {46, true}, {47, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routings);
        CustomControl knob = stored(0);
        knob.removeAllRoutings();
        for (int j = 0; j < c.routings; ++j)
            ASSERT_EQ(knob.addRoutingTo(100 + j, 0), j);
        store(0, knob);
        openOn(0);
        EXPECT_EQ(panel->routingMenu->getEntry(ControlPropertiesPanel::kCreateRouting)->isEnabled(), c.offered);
        EXPECT_EQ(panel->routingMenu->getEntry(ControlPropertiesPanel::kDeleteRouting)->isEnabled(), c.routings > 0);
        EXPECT_EQ(panel->routingMenu->getNbEntries(), 3 + c.routings);
    }
    // The forty-eighth target is never written, whatever asks for it.
    CustomControl knob = stored(0);
    EXPECT_EQ(knob.addRoutingTo(500, 0), -1);
    EXPECT_EQ(knob.getRoutingCount(), 47);
    // "Create New Routing" greyed: the menu's choice of a further routing page is
    // refused, and a target chosen on the page of routing 47 is not written either.
    pane->selectRouting(47, &knob);
    choose(panel->targetMenu, {0, 0, 1});
    EXPECT_EQ(stored(0).getRoutingCount(), 47);
}

TEST_F(ProductControlProperties, AKnobBecomesAMenuWithNumberedChoicesThenAMultiPositionKnobKeepingTypedTexts)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    openOn(0);
    choose(panel->targetMenu, {0, 0, 0});
    ASSERT_EQ(stored(0).getRoutingCount(), 1);
    // Kind menu: position 3 "Menu".
    choose(panel->kindMenu, {3});
    CustomControl menu = stored(0);
    EXPECT_EQ(menu.kind, 13);
    // Automatic width: the rebuild gave it the width of the menu picture (none: 120).
    EXPECT_EQ(menu.width, 120);
    ASSERT_EQ(menu.getChoiceCount(), 8);
    SimpleString text;
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(menu.getChoiceText(k, text));
        EXPECT_STREQ(text.text(), std::to_string(k + 1).c_str());
    }
    EXPECT_EQ(menu.getRoutingCount(), 1);
    // The designer types two texts, then makes it a multi-position knob (position 7).
    type(panel->choiceFields[0], "Soft");
    type(panel->choiceFields[5], "Loud");
    choose(panel->kindMenu, {7});
    const CustomControl multi = stored(0);
    EXPECT_EQ(multi.kind, 21);
    ASSERT_TRUE(multi.getChoiceText(0, text));
    EXPECT_STREQ(text.text(), "Soft");
    ASSERT_TRUE(multi.getChoiceText(5, text));
    EXPECT_STREQ(text.text(), "Loud");
    ASSERT_TRUE(multi.getChoiceText(1, text));
    EXPECT_STREQ(text.text(), "2");
    EXPECT_EQ(multi.getRoutingCount(), 1);
    // "Text label" (position 9) keeps no routing.
    choose(panel->kindMenu, {9});
    EXPECT_EQ(stored(0).kind, 5);
    EXPECT_EQ(stored(0).getRoutingCount(), 0);
}

TEST_F(ProductControlProperties, FontSizeGoesToEverySelectedControlAndWidthOnlyToTheFirst)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    press(1, kEditClick);
    press(2, kEditClick | kit::kShift);
    press(3, kEditClick | kit::kShift);
    ASSERT_EQ(pane->countSelected(), 3);
    press(1, kEditClick | kit::kDoubleClick);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(pane->countSelected(), 3);
    choose(panel->fontMenu, {4});
    for (int i : {1, 2, 3})
        EXPECT_EQ(stored(i).labelSize, 4) << i;
    EXPECT_EQ(stored(0).labelSize, 2);
    type(panel->widthField, "222");
    EXPECT_EQ(stored(1).width, 222);
    EXPECT_EQ(stored(2).width, 130);
    EXPECT_EQ(stored(3).width, 40);
}

TEST_F(ProductControlProperties, PastingTargetsNeedsCompatibleKindsUnlessOptionOrCommandPastesTheLayoutToo)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    // The knob gets two routings, its label and texts.
    CustomControl knob = stored(0);
    knob.addRoutingTo(kAmpLayerAFirst, 0);
    knob.addRoutingTo(kAmpLayerAFirst + 21, 0);
    knob.label.assign("Brightness");
    knob.setChoiceText(0, "dim");
    knob.labelOffset = 7;
    store(0, knob);
    openOn(0);
    click(panel->copyTargets);
    EXPECT_EQ(notices(), "");

    // Onto the menu: refused, nothing changes.
    openOn(1);
    click(panel->pasteTargets);
    EXPECT_NE(notices().find("Notice: Cannot paste if control kind is different that source control kind"),
              std::string::npos)
        << notices();
    EXPECT_EQ(stored(1).getRoutingCount(), 0);
    EXPECT_STREQ(stored(1).label.text(), "C1");

    // Onto the slider: routings, label and choice texts, not its layout.
    openOn(2);
    click(panel->pasteTargets);
    const CustomControl slider = stored(2);
    EXPECT_EQ(slider.kind, 8);
    ASSERT_EQ(slider.getRoutingCount(), 2);
    EXPECT_EQ(slider.routingTarget(0), kAmpLayerAFirst);
    EXPECT_EQ(slider.routingTarget(1), kAmpLayerAFirst + 21);
    EXPECT_STREQ(slider.label.text(), "Brightness");
    SimpleString text;
    ASSERT_TRUE(slider.getChoiceText(0, text));
    EXPECT_STREQ(text.text(), "dim");
    EXPECT_EQ(slider.x, 20);
    EXPECT_EQ(slider.width, 130);

    // With Option held onto the menu: kind and layout as well.
    openOn(1);
    for (std::int32_t modifier : {kit::kAlt, kit::kCommand}) {
        SCOPED_TRACE(modifier);
        CustomControl menu = stored(1);
        menu.kind = 13;
        menu.removeAllRoutings();
        store(1, menu);
        openOn(1);
        click(panel->pasteTargets, kit::kLButton | modifier);
        const CustomControl pasted = stored(1);
        EXPECT_EQ(pasted.kind, 7);
        EXPECT_EQ(pasted.x, 20);
        EXPECT_EQ(pasted.y, 520);
        EXPECT_EQ(pasted.labelOffset, 7);
        EXPECT_EQ(pasted.width, knob.width);
        EXPECT_EQ(pasted.getRoutingCount(), 2);
        EXPECT_STREQ(pasted.label.text(), "Brightness");
    }
    // Two selected controls: neither copy nor paste.
    press(3, kEditClick | kit::kShift);
    ASSERT_EQ(pane->countSelected(), 2);
    click(panel->copyTargets);
    EXPECT_NE(notices().find("Notice: Select exactly 1 control."), std::string::npos) << notices();
}

TEST_F(ProductControlProperties, CopiedTargetsOutliveThePanesBuiltAheadAndAPartsFirstShowEmptiesThem)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    CustomControl knob = stored(0);
    knob.addRoutingTo(kAmpLayerAFirst, 0);
    knob.label.assign("Brightness");
    store(0, knob);
    openOn(0);
    click(panel->copyTargets);

    // The window builds the panes of parts 2 to 8 over its idle calls, each with its
    // own custom page: none of them touches what the designer copied.
    MasterPane* window = s.window();
    const auto allReady = [&] {
        for (int part = 1; part < 8; ++part)
            if (!window->hasReadyPartPane(part))
                return false;
        return true;
    };
    ASSERT_TRUE(brastel::test::eventually(allReady, [&] { s.idle(); }));
    openOn(3);
    click(panel->pasteTargets);
    ASSERT_EQ(stored(3).getRoutingCount(), 1);
    EXPECT_EQ(stored(3).routingTarget(0), kAmpLayerAFirst);
    EXPECT_STREQ(stored(3).label.text(), "Brightness");

    // Part 2's page shows for the first time: a page new to the window starts with
    // nothing copied, whether its pane was built ahead or at this show.
    ASSERT_NE(showCustomPageOfPart(s, 1), nullptr);
    ASSERT_EQ(showCustomPageOfPart(s, 0), pane);
    const CustomControl before = stored(2);
    ASSERT_EQ(before.getRoutingCount(), 0);
    openOn(2);
    click(panel->pasteTargets);
    EXPECT_EQ(stored(2).getRoutingCount(), 0);
    EXPECT_STREQ(stored(2).label.text(), before.label.text());
}

TEST_F(ProductControlProperties, TheMiddleValueMakesAThreePointCurveAndRangesNeedATarget)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    openOn(0);
    // No target yet: the range menu refuses.
    choose(panel->rangeMenu, {ControlPropertiesPanel::kRangeMinimum});
    EXPECT_NE(notices().find("Must assign to a target before setting relative min/max limits"), std::string::npos);
    EXPECT_EQ(stored(0).getRoutingCount(), 0);

    // A slider's middle entry is greyed; the middle of a graphic (a curve kind too but
    // not a knob) is not; the knob's range menu's minimum and maximum work.
    choose(panel->targetMenu, {0, 0, 0});
    auto* part = s.master->getPartEngine(0);
    part->setParameter(kAmpLayerAFirst, 0, 0, 0.6f);
    choose(panel->rangeMenu, {ControlPropertiesPanel::kRangeMaximum});
    CustomControl knob = stored(0);
    ASSERT_EQ(knob.getRoutingCount(), 1);
    ASSERT_EQ(knob.routingAt(0)->pointCount(), 2);
    EXPECT_NEAR(knob.routingAt(0)->pointAt(1)->y, part->getParameter(kAmpLayerAFirst), 1e-6);
    EXPECT_FALSE(panel->rangeMenu->getEntry(ControlPropertiesPanel::kRangeMiddle)->isEnabled());

    // The middle entry on a two-point curve of a bitmap button (kind 4).
    choose(panel->kindMenu, {8});
    ASSERT_EQ(stored(0).kind, 4);
    ASSERT_TRUE(panel->rangeMenu->getEntry(ControlPropertiesPanel::kRangeMiddle)->isEnabled());
    choose(panel->rangeMenu, {ControlPropertiesPanel::kRangeReset});
    ASSERT_EQ(stored(0).routingAt(0)->pointCount(), 2);
    part->setParameter(kAmpLayerAFirst, 0, 0, 0.3f);
    const float v = part->getParameter(kAmpLayerAFirst);
    choose(panel->rangeMenu, {ControlPropertiesPanel::kRangeMiddle});
    const CustomControl button = stored(0);
    ASSERT_EQ(button.routingAt(0)->pointCount(), 3);
    EXPECT_FLOAT_EQ(button.routingAt(0)->pointAt(0)->x, 0.0f);
    EXPECT_FLOAT_EQ(button.routingAt(0)->pointAt(1)->x, 0.5f);
    EXPECT_NEAR(button.routingAt(0)->pointAt(1)->y, v, 1e-6);
    EXPECT_FLOAT_EQ(button.routingAt(0)->pointAt(2)->x, 1.0f);
    // The curve editor shows the three points and the range menu is back on its title.
    EXPECT_EQ(panel->curveEditor->points().pointCount(), 3);
    EXPECT_EQ(panel->rangeMenu->getCurrent(true), ControlPropertiesPanel::kRangeTitle);
}

TEST_F(ProductControlProperties, ANewControlTakesTheNameOfItsFirstTarget)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    const int made = pane->createControl(7, 2);
    ASSERT_GE(made, 0);
    EXPECT_STREQ(stored(made).label.text(), "New Control");
    EXPECT_EQ(pane->firstSelected(), made);
    pane->openControlProperties(true);
    choose(panel->targetMenu, {0, 0, 2});
    const CustomControl knob = stored(made);
    ASSERT_EQ(knob.getRoutingCount(), 1);
    const int target = knob.routingTarget(0);
    EXPECT_EQ(target, panel->targetMenu->parameterNumbers().at(2));
    EXPECT_EQ(std::string(knob.label.text()), pane->parameterDisplayName(target));
    // A second routing's target leaves the name as it is.
    choose(panel->routingMenu, {ControlPropertiesPanel::kCreateRouting});
    EXPECT_EQ(pane->currentRouting(), 1);
    choose(panel->targetMenu, {0, 0, 1});
    EXPECT_EQ(stored(made).getRoutingCount(), 2);
    EXPECT_EQ(std::string(stored(made).label.text()), pane->parameterDisplayName(target));
    EXPECT_EQ(pane->controlListText(made), std::to_string(made + 1) + " " + pane->parameterDisplayName(target));
}

TEST_F(ProductControlProperties, AFamilyWithAllTwelvePicturesOffersTwelveStyles)
{
    std::string skin;
    for (int n = 1; n <= 12; ++n)
        skin += " --png KnobStack_" + std::to_string(n) + ":40x200:#c02020";
    skin += " --png MenuBackground_1:130x20:#202020 --png MenuBackground_3:130x20:#202020";
    openWith(skin);
    ASSERT_NE(pane, nullptr);
    openOn(0);
    EXPECT_EQ(panel->styleMenu->getNbEntries(), 12);
    EXPECT_EQ(panel->styleMenu->getEntry(11)->getTitle(), "Style 12");
    // The menu's family stops at its first missing style.
    openOn(1);
    EXPECT_EQ(panel->styleMenu->getNbEntries(), 1);
    // A text label has no styles.
    pane->configurePropertiesForKind(5);
    ASSERT_EQ(panel->styleMenu->getNbEntries(), 1);
    EXPECT_EQ(panel->styleMenu->getEntry(0)->getTitle(), "No styles available");
    // Choosing style 12 stores it.
    openOn(0);
    choose(panel->styleMenu, {11});
    EXPECT_EQ(stored(0).style, 12);
}

TEST_F(ProductControlProperties, EveryKindEnablesItsOwnWidgets)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    openOn(0);
    // kind, style, routing, curve, polarity shown, choices, width, label, offset, captions
    const struct {
        int kind;
        bool style, routing, curve, polarity, choices, width, label, offset;
        const char* widthCaption;
        const char* offsetCaption;
    } rows[] = {
        {4, true, true, true, false, false, false, true, true, "Width", "Label gap"},
        {5, false, false, false, false, false, true, true, true, "Width", "Label gap"},
        {6, false, true, true, false, false, true, true, true, "Width", "Label gap"},
        {7, true, true, true, true, false, false, true, true, "Width", "Label gap"},
        {8, true, true, true, true, false, true, true, true, "Width", "Label gap"},
        {9, true, true, true, true, false, true, true, true, "Height", "Label gap"},
        {10, true, true, false, false, true, true, true, true, "Width", "Label gap"},
        {12, true, true, false, false, false, false, false, false, "Width", "Label gap"},
        {13, true, true, false, false, true, true, true, true, "Width", "Label gap"},
        {14, false, false, false, false, false, false, false, false, "Width", "Label gap"},
        {17, false, false, false, false, false, true, false, false, "Width", "Label gap"},
        {18, false, false, false, false, false, true, false, false, "Height", "Label gap"},
        {19, true, true, false, false, true, true, true, true, "Width", "Label gap"},
        {21, true, true, false, false, true, false, true, true, "Width", "Label gap"},
        {22, true, false, false, false, false, true, true, true, "Width", "Label gap"},
        {24, true, false, false, false, false, true, false, true, "Width", "Wave hght"},
        {34, true, false, false, false, false, true, true, true, "Width", "Label gap"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        pane->configurePropertiesForKind(r.kind);
        EXPECT_EQ(panel->styleMenu->getMouseEnabled(), r.style);
        EXPECT_EQ(panel->routingMenu->getMouseEnabled(), r.routing);
        EXPECT_EQ(panel->targetMenu->getMouseEnabled(), r.routing);
        EXPECT_EQ(panel->curveEditor->getMouseEnabled(), r.curve);
        EXPECT_EQ(panel->rangeMenu->getMouseEnabled(), r.curve);
        EXPECT_EQ(panel->pointX->getMouseEnabled(), r.curve);
        EXPECT_EQ(panel->polarityMenu->isVisible(), r.polarity);
        EXPECT_EQ(panel->choiceFields[3]->getMouseEnabled(), r.choices);
        EXPECT_EQ(panel->widthField->getMouseEnabled(), r.width);
        EXPECT_EQ(panel->labelField->getMouseEnabled(), r.label);
        EXPECT_EQ(panel->offsetField->getMouseEnabled(), r.offset);
        EXPECT_STREQ(panel->widthCaption->text(), r.widthCaption);
        EXPECT_STREQ(panel->offsetCaption->text(), r.offsetCaption);
        EXPECT_EQ(panel->rangeMenu->getEntry(ControlPropertiesPanel::kRangeMiddle)->isEnabled(),
                  !(r.kind >= 7 && r.kind <= 9));
    }
}

TEST_F(ProductControlProperties, TheRenderedPanelShowsTheKnobsPolarityAndCurveButNoPolarityForAMenu)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    openOn(0);
    choose(panel->targetMenu, {0, 0, 0});
    const kit::Rect area = panel->area();
    const kit::Point corner = panel->localToFrame(kit::Point(area.left, area.top));
    const kit::Rect curve = panel->curveEditor->getViewSize();
    const kit::Point curveCorner = panel->localToFrame(kit::Point(curve.left, curve.top));
    const int cw = int(curve.width()), ch = int(curve.height());
    auto at = [](double x, double y, const char* colour) {
        return " " + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + colour;
    };
    // The panel's ground beside the kind menu, the curve editor's ground off the line
    // and the handle of its end point (1, 1) in its upper right corner.
    const std::string script = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") + "'";
    std::string common = at(corner.x + 4, corner.y + 60, "28282e") +
                         at(curveCorner.x + cw * 0.75, curveCorner.y + ch * 0.75, "18181c") +
                         at(curveCorner.x + cw - 2, curveCorner.y + 2, "fae087");
    const kit::Rect polarity = panel->polarityMenu->getViewSize();
    const kit::Point polarityMiddle =
        panel->localToFrame(kit::Point((polarity.left + polarity.right) / 2 - 5, (polarity.top + polarity.bottom) / 2 - 5));
    // Ten pixels square of plain panel ground, right of the display buttons.
    const kit::Point ground = panel->localToFrame(kit::Point(area.left + 850, area.top + 32));
    auto squares = [&](const std::string& png, const char* expectation) {
        return script + " squares '" + png + "' 10 " + expectation + " " + std::to_string(int(polarityMiddle.x)) + "," +
               std::to_string(int(polarityMiddle.y)) + " " + std::to_string(int(ground.x)) + "," +
               std::to_string(int(ground.y));
    };
    std::string out;
    const std::string knobPng = library + "/knob-panel.png";
    ASSERT_TRUE(s.driver->renderToPng(knobPng));
    EXPECT_EQ(runCommand(script + " probe '" + knobPng + "'" + common, &out), 0) << out;
    // The knob's "Uni" is written where the polarity menu stands.
    EXPECT_EQ(runCommand(squares(knobPng, "differ"), &out), 0) << out;
    // A menu hides the polarity: the panel's ground shows where it was.
    openOn(1);
    const std::string menuPng = library + "/menu-panel.png";
    ASSERT_TRUE(s.driver->renderToPng(menuPng));
    EXPECT_EQ(runCommand(script + " probe '" + menuPng + "'" + common, &out), 0) << out;
    EXPECT_EQ(runCommand(squares(menuPng, "same"), &out), 0) << out;
}

TEST_F(ProductControlProperties, DraggingACurvePointOrTypingItsValuesReshapesTheRouting)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    openOn(0);
    choose(panel->targetMenu, {0, 0, 0});
    ASSERT_EQ(stored(0).getRoutingCount(), 1);
    // The end point (1, 1) sits in the editor's upper right corner; dragged straight
    // down to the middle its y becomes 0.5, shown in the Y field.
    const kit::Rect r = panel->curveEditor->getViewSize();
    const kit::Point from = panel->curveEditor->localToFrame(kit::Point(r.right - 1, r.top + 1));
    const kit::Point to = panel->curveEditor->localToFrame(kit::Point(r.right - 1, r.top + r.height() / 2));
    s.driver->drag(from.x, from.y, to.x, to.y, 4, kit::kLButton);
    s.idle(1);
    CustomControl knob = stored(0);
    ASSERT_EQ(knob.routingAt(0)->pointCount(), 2);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->x, 1.0f);
    EXPECT_NEAR(knob.routingAt(0)->pointAt(1)->y, 0.5f, 0.01f);
    EXPECT_EQ(panel->pointY->getText().substr(0, 3), "0.5");
    EXPECT_EQ(panel->curveEditor->getTag(), -1);
    // The selected point typed: x stays pinned at the end, y as typed.
    type(panel->pointY, "0.25");
    knob = stored(0);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->x, 1.0f);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->y, 0.25f);
    // A curve of fewer than two points is refused by the editor, which keeps its own.
    CurvePointList single;
    single.addPoint(0.5f, 0.5f);
    EXPECT_FALSE(panel->curveEditor->setPoints(single));
    EXPECT_EQ(panel->curveEditor->points().pointCount(), 2);
}

TEST_F(ProductControlProperties, AnAssignedTouchRetagsTheControlAndNamesANewControl)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    const int made = pane->createControl(7, 2);
    ASSERT_GE(made, 0);
    CustomControl control = stored(made);
    control.addRoutingTo(kAmpLayerAFirst + 21, 0);
    control.addRoutingTo(kAmpLayerAFirst, 0);
    store(made, control);
    pane->onTargetAssigned(kAmpLayerAFirst, control);
    EXPECT_EQ(pane->currentRouting(), 1);
    // The rebuild that follows tags the frame with routing 0's target, as a tag of the
    // part's parameters.
    EXPECT_EQ(pane->controlFrame(made)->getTag(), kPartZeroFirst + kAmpLayerAFirst + 21);
    EXPECT_EQ(std::string(stored(made).label.text()), pane->parameterDisplayName(kAmpLayerAFirst));
    // A control without routings is left alone.
    CustomControl bare = stored(0);
    pane->onTargetAssigned(kAmpLayerAFirst, bare);
    EXPECT_STREQ(stored(0).label.text(), "C0");
}

// The part's engine reports a touched parameter to the pane it was armed for: the
// host moves a parameter, the engine routes the armed control to it, and the editor's
// idle call hands the report to the pane, which names the new control after it. A
// custom control's own parameter is refused and the control stays armed.
TEST_F(ProductControlProperties, AHostTouchOfAParameterRoutesTheArmedControlAndReachesThePaneAtIdle)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    const int made = pane->createControl(7, 2);
    ASSERT_GE(made, 0);
    ASSERT_STREQ(stored(made).label.text(), "New Control");
    controls()->armCustomControl(made);
    // Another control's own parameter: refused, still armed.
    s.master->setParameter(kPartZeroFirst + kControlTagOffset + 1, 0, 1, 0.5f);
    s.idle(int(MasterPane::kIdleClientTicks) + 1);
    EXPECT_EQ(stored(made).getRoutingCount(), 0);
    EXPECT_NE(controls()->armedControl(), nullptr);
    // The host moves the amp parameter.
    s.master->setParameter(kPartZeroFirst + kAmpLayerAFirst, 0, 1, 0.3f);
    EXPECT_EQ(controls()->armedControl(), nullptr);
    // The main window runs its idle clients every few ticks; the routing is added there.
    s.idle(int(MasterPane::kIdleClientTicks) + 1);
    ASSERT_EQ(stored(made).getRoutingCount(), 1);
    EXPECT_EQ(stored(made).routingTarget(0), kAmpLayerAFirst);
    EXPECT_EQ(std::string(stored(made).label.text()), pane->parameterDisplayName(kAmpLayerAFirst));
    EXPECT_EQ(pane->controlFrame(made)->getTag(), kPartZeroFirst + kAmpLayerAFirst);
    EXPECT_EQ(pane->currentRouting(), 0);
}

TEST_F(ProductControlProperties, CapturingAMenuPositionStoresItsTargetsValuesAndAsksBeforeOverwritingOrClearing)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    auto* part = s.master->getPartEngine(0);
    const int a = kAmpLayerAFirst, b = kAmpLayerAFirst + 21;
    CustomControl menu = stored(1);
    menu.addRoutingTo(a, 0);
    menu.addRoutingTo(b, 0);
    // An unassigned routing does not keep a position from being captured.
    menu.addRoutingTo(-1, 0);
    store(1, menu);
    part->setParameter(a, 0, 0, 0.25f);
    part->setParameter(b, 0, 0, 0.75f);
    const float va = part->getParameter(a), vb = part->getParameter(b);
    // No control selected: the buttons do nothing.
    ASSERT_NE(panel, nullptr);
    pane->onCaptureButton(2, kit::kLButton);
    EXPECT_EQ(controls()->isStepDefined(1, 2), 0);

    openOn(1);
    click(panel->captureButtons[2]);
    EXPECT_EQ(notices(), "");
    EXPECT_EQ(controls()->isStepDefined(1, 2), 1);
    CustomControl captured = stored(1);
    EXPECT_FLOAT_EQ(captured.routingAt(0)->stepValues[2], va);
    EXPECT_FLOAT_EQ(captured.routingAt(1)->stepValues[2], vb);
    EXPECT_FALSE(CustomControlRouting::isStepSet(captured.routingAt(2)->stepValues[2]));
    EXPECT_EQ(panel->choiceFields[2]->getBackColor(), ControlPropertiesPanel::highlightColour());
    EXPECT_EQ(panel->choiceFields[1]->getBackColor(), kit::Color(255, 255, 255, 255));

    // Again: the question, answered "No", keeps the stored values.
    part->setParameter(a, 0, 0, 0.5f);
    scope->responder.queueButton(1);
    click(panel->captureButtons[2]);
    EXPECT_NE(notices().find("Caution: Overwrite prior target definition?"), std::string::npos) << notices();
    EXPECT_FLOAT_EQ(stored(1).routingAt(0)->stepValues[2], va);
    // Answered "Yes", it stores the new value.
    scope->responder.queueButton(0);
    click(panel->captureButtons[2]);
    EXPECT_FLOAT_EQ(stored(1).routingAt(0)->stepValues[2], part->getParameter(a));

    // Option-click on a captured position 3 asks to clear it and clears on "Yes".
    click(panel->captureButtons[3]);
    ASSERT_EQ(controls()->isStepDefined(1, 3), 1);
    scope->responder.queueButton(0);
    click(panel->captureButtons[3], kit::kLButton | kit::kAlt);
    EXPECT_NE(notices().find("Caution: Clear target definition?"), std::string::npos) << notices();
    EXPECT_EQ(controls()->isStepDefined(1, 3), 0);
    EXPECT_EQ(panel->choiceFields[3]->getBackColor(), kit::Color(255, 255, 255, 255));
    // "X" clears position 2.
    click(panel->clearButtons[2]);
    EXPECT_EQ(controls()->isStepDefined(1, 2), 0);

    // A position with no target at all is never captured.
    CustomControl unassigned = stored(1);
    unassigned.removeAllRoutings();
    unassigned.addRoutingTo(-1, 0);
    store(1, unassigned);
    openOn(1);
    click(panel->captureButtons[4]);
    EXPECT_EQ(controls()->isStepDefined(1, 4), 0);
    // Without any routing the designer is told.
    unassigned.removeAllRoutings();
    store(1, unassigned);
    openOn(1);
    click(panel->captureButtons[4]);
    EXPECT_NE(notices().find("Notice: Must assign target(s) before capturing"), std::string::npos) << notices();
}

TEST_F(ProductControlProperties, CapturingAnExistingSceneAsksThenStoresAndRecallsIt)
{
    openWith("", "7:20:520:1:1 13:300:560:1:1:130 8:20:620:1:1:130 19:620:560:1:1:300");
    ASSERT_NE(pane, nullptr);
    auto* part = s.master->getPartEngine(0);
    CustomControl knob = stored(0);
    knob.addRoutingTo(kAmpLayerAFirst, 0);
    store(0, knob);
    part->setParameter(kAmpLayerAFirst, 0, 0, 0.25f);
    const int sceneParameter = kPartZeroFirst + 2625;
    s.master->setParameter(sceneParameter, 0, 1, 0.0f);
    openOn(3);
    click(panel->captureButtons[0]);
    EXPECT_EQ(controls()->isSceneCaptured(0), 1);
    EXPECT_NEAR(controls()->getSceneValue(0, 0), 0.25f, 1e-3);
    EXPECT_EQ(panel->choiceFields[0]->getBackColor(), ControlPropertiesPanel::highlightColour());
    // The capture went out as the scene's parameter, which recalls it.
    EXPECT_FLOAT_EQ(s.master->getParameter(sceneParameter), 1.0f);

    part->setParameter(kAmpLayerAFirst, 0, 0, 0.75f);
    scope->responder.queueButton(1);
    click(panel->captureButtons[0]);
    EXPECT_NE(notices().find("Caution: Overwrite prior scene definition?"), std::string::npos) << notices();
    EXPECT_NEAR(controls()->getSceneValue(0, 0), 0.25f, 1e-3);
    s.master->setParameter(sceneParameter, 0, 1, 0.0f);
    scope->responder.queueButton(0);
    click(panel->captureButtons[0]);
    EXPECT_NEAR(controls()->getSceneValue(0, 0), 0.75f, 1e-3);
    EXPECT_FLOAT_EQ(s.master->getParameter(sceneParameter), 1.0f);
    // "X" clears the scene.
    click(panel->clearButtons[0]);
    EXPECT_EQ(controls()->isSceneCaptured(0), 0);
}

TEST_F(ProductControlProperties, TheFieldsSwitchesAndRoutingMenuWriteTheControl)
{
    openWith("");
    ASSERT_NE(pane, nullptr);
    openOn(0);
    choose(panel->targetMenu, {0, 0, 0});
    choose(panel->routingMenu, {ControlPropertiesPanel::kCreateRouting});
    choose(panel->targetMenu, {0, 0, 1});
    ASSERT_EQ(stored(0).getRoutingCount(), 2);
    const int second = stored(0).routingTarget(1);

    type(panel->labelField, "Tone");
    type(panel->xField, "64");
    type(panel->yField, "500");
    choose(panel->polarityMenu, {1});
    CustomControl knob = stored(0);
    EXPECT_STREQ(knob.label.text(), "Tone");
    EXPECT_EQ(knob.x, 64);
    EXPECT_EQ(knob.y, 500);
    EXPECT_EQ(knob.polarity, 1);

    // Routing 1 is current: "Display this target" shows it, "Generic display" none.
    EXPECT_EQ(pane->currentRouting(), 1);
    click(panel->displayThis);
    EXPECT_EQ(stored(0).preferredTarget, 1);
    EXPECT_EQ(panel->displayThis->getValue(), 1.0f);
    EXPECT_EQ(panel->generic->getValue(), 0.0f);
    click(panel->generic);
    EXPECT_EQ(stored(0).preferredTarget, -1);
    EXPECT_EQ(panel->displayThis->getValue(), 0.0f);
    EXPECT_EQ(panel->generic->getValue(), 1.0f);

    // The routing menu lists both routings; choosing the first makes it current, and
    // "Delete Routing" removes the current one and goes back to routing 0.
    ASSERT_EQ(panel->routingMenu->getNbEntries(), 5);
    choose(panel->routingMenu, {ControlPropertiesPanel::kFirstRoutingEntry});
    EXPECT_EQ(pane->currentRouting(), 0);
    EXPECT_EQ(panel->targetMenu->selectedParameter(), kAmpLayerAFirst);
    choose(panel->routingMenu, {ControlPropertiesPanel::kDeleteRouting});
    knob = stored(0);
    ASSERT_EQ(knob.getRoutingCount(), 1);
    EXPECT_EQ(knob.routingTarget(0), second);
    EXPECT_EQ(pane->currentRouting(), 0);
    EXPECT_EQ(panel->targetMenu->selectedParameter(), second);

    // Closing the panel hides it; selecting nothing empties the label field.
    click(panel->close);
    EXPECT_FALSE(panel->isVisible());
    pane->clearSelection();
    EXPECT_EQ(panel->labelField->getText(), "");
    EXPECT_EQ(panel->targetMenu->getFixedLabel(), std::string("Not Yet Assigned"));
    EXPECT_FALSE(panel->routingMenu->getMouseEnabled());
}

} // namespace productcustompage

namespace productcustompage {

// The designer panel's own rows and buttons do the same editing as the properties
// panel, without the properties panel being open.
TEST_F(ProductControlProperties, TheDesignerPanelsRowsEditTheSelectedControlsAsThePropertiesDo)
{
    DesignerPanel* d = openDesigner();
    ASSERT_NE(d, nullptr);
    press(1, kEditClick);
    press(2, kEditClick | kit::kShift);
    press(3, kEditClick | kit::kShift);
    ASSERT_EQ(pane->countSelected(), 3);
    ASSERT_FALSE(panel->isVisible());
    // The rows show the control selected last.
    EXPECT_EQ(d->labelField()->getText(), "C3");
    EXPECT_EQ(d->widthField()->getText(), "40");
    choose(d->fontSizeMenu(), {4});
    for (int i : {1, 2, 3})
        EXPECT_EQ(stored(i).labelSize, 4) << i;
    EXPECT_EQ(stored(0).labelSize, 2);
    type(d->widthField(), "222");
    EXPECT_EQ(stored(1).width, 222);
    EXPECT_EQ(stored(2).width, 130);
    EXPECT_EQ(stored(3).width, 40);
    type(d->xField(), "333");
    EXPECT_EQ(stored(1).x, 333);
    EXPECT_EQ(stored(2).x, 20);
}

TEST_F(ProductControlProperties, TheDesignerPanelsKindMenuAndChoiceFieldsWriteTheControl)
{
    DesignerPanel* d = openDesigner();
    ASSERT_NE(d, nullptr);
    press(0, kEditClick);
    // Kind menu position 3: "Menu", with the numbered texts in the designer's fields.
    choose(d->kindMenu(), {3});
    CustomControl menu = stored(0);
    EXPECT_EQ(menu.kind, 13);
    ASSERT_EQ(menu.getChoiceCount(), 8);
    EXPECT_EQ(d->choiceField(7)->getText(), "8");
    ASSERT_TRUE(d->choiceField(0)->isVisible());
    type(d->choiceField(0), "Soft");
    SimpleString text;
    ASSERT_TRUE(stored(0).getChoiceText(0, text));
    EXPECT_STREQ(text.text(), "Soft");
    // Position 7: the multi-position knob keeps the typed text.
    choose(d->kindMenu(), {7});
    EXPECT_EQ(stored(0).kind, 21);
    ASSERT_TRUE(stored(0).getChoiceText(0, text));
    EXPECT_STREQ(text.text(), "Soft");
    // "Text label" hides the choice fields.
    choose(d->kindMenu(), {9});
    EXPECT_EQ(stored(0).kind, 5);
    EXPECT_FALSE(d->choiceField(0)->isVisible());
}

TEST_F(ProductControlProperties, TheDesignerPanelsTargetsButtonsCopyAndPasteWithTheSameRules)
{
    DesignerPanel* d = openDesigner();
    ASSERT_NE(d, nullptr);
    CustomControl knob = stored(0);
    knob.addRoutingTo(kAmpLayerAFirst, 0);
    knob.label.assign("Brightness");
    knob.labelOffset = 7;
    store(0, knob);
    press(0, kEditClick);
    click(d->button(DesignerCommand::CopyTargets));
    EXPECT_EQ(notices(), "");
    // Onto the menu: refused.
    press(1, kEditClick);
    click(d->button(DesignerCommand::PasteTargets));
    EXPECT_NE(notices().find("Notice: Cannot paste if control kind is different that source control kind"),
              std::string::npos)
        << notices();
    EXPECT_EQ(stored(1).getRoutingCount(), 0);
    // Onto the slider: the routing and label, not the layout.
    press(2, kEditClick);
    click(d->button(DesignerCommand::PasteTargets));
    EXPECT_EQ(stored(2).kind, 8);
    ASSERT_EQ(stored(2).getRoutingCount(), 1);
    EXPECT_EQ(stored(2).routingTarget(0), kAmpLayerAFirst);
    EXPECT_STREQ(stored(2).label.text(), "Brightness");
    EXPECT_EQ(stored(2).x, 20);
    // With Command held onto the menu: kind and layout too.
    press(1, kEditClick);
    click(d->button(DesignerCommand::PasteTargets), kit::kLButton | kit::kCommand);
    EXPECT_EQ(stored(1).kind, 7);
    EXPECT_EQ(stored(1).y, 520);
    EXPECT_EQ(stored(1).labelOffset, 7);
}

TEST_F(ProductControlProperties, TheDesignerPanelsCaptureAndClearButtonsCaptureAPositionAndLightItsField)
{
    DesignerPanel* d = openDesigner();
    ASSERT_NE(d, nullptr);
    auto* part = s.master->getPartEngine(0);
    CustomControl menu = stored(1);
    menu.addRoutingTo(kAmpLayerAFirst, 0);
    store(1, menu);
    part->setParameter(kAmpLayerAFirst, 0, 0, 0.25f);
    const float value = part->getParameter(kAmpLayerAFirst);
    press(1, kEditClick);
    ASSERT_TRUE(GOPane::isShownInFrame(d->captureButton(2)));
    click(d->captureButton(2));
    EXPECT_EQ(notices(), "");
    ASSERT_EQ(controls()->isStepDefined(1, 2), 1);
    EXPECT_FLOAT_EQ(stored(1).routingAt(0)->stepValues[2], value);
    EXPECT_EQ(d->choiceField(2)->getBackColor(), ControlPropertiesPanel::highlightColour());
    EXPECT_EQ(d->choiceField(1)->getBackColor(), kit::Color(255, 255, 255, 255));
    // "X" clears the position and the field turns white.
    ASSERT_TRUE(GOPane::isShownInFrame(d->clearButton(2)));
    click(d->clearButton(2));
    EXPECT_EQ(controls()->isStepDefined(1, 2), 0);
    EXPECT_EQ(d->choiceField(2)->getBackColor(), kit::Color(255, 255, 255, 255));
}

// Every "X" button of the routing editor takes the click at its own window position,
// no row of the control list lies under one, and the list switch hides the rows.
TEST_F(ProductControlProperties, EveryDesignerXButtonTakesAClickAtItsWindowPosition)
{
    DesignerPanel* d = openDesignerOnRoutedMenu();
    ASSERT_NE(d, nullptr);
    for (int k = 0; k < DesignerPanel::kSceneCount; ++k) {
        click(d->captureButton(k));
        ASSERT_EQ(controls()->isStepDefined(1, k), 1) << k;
    }
    for (int k = 0; k < DesignerPanel::kSceneCount; ++k) {
        const kit::Rect x = d->clearButton(k)->getViewSize();
        for (int i = 0; i < DesignerPanel::kListRows; ++i) {
            const kit::Rect row = d->listRow(i)->getViewSize();
            const bool under = x.left < row.right && row.left < x.right && x.top < row.bottom && row.top < x.bottom;
            EXPECT_FALSE(d->listRow(i)->isVisible() && under) << k << " over row " << i;
        }
        click(d->clearButton(k));
        EXPECT_EQ(controls()->isStepDefined(1, k), 0) << k;
        EXPECT_EQ(d->choiceField(k)->getBackColor(), kit::Color(255, 255, 255, 255)) << k;
    }
    EXPECT_EQ(notices(), "");
    // "MIDI Sequence GUI" switches the list's rows off and on again.
    ASSERT_TRUE(GOPane::isShownInFrame(d->listRow(0)));
    click(d->listSwitch());
    EXPECT_FALSE(d->listRowsShown());
    EXPECT_FALSE(GOPane::isShownInFrame(d->listRow(0)));
    EXPECT_TRUE(GOPane::isShownInFrame(d->clearButton(0)));
    click(d->listSwitch());
    EXPECT_TRUE(d->listRowsShown());
    EXPECT_TRUE(GOPane::isShownInFrame(d->listRow(0)));
}

namespace {

// The view a left press at a frame point reaches, as the containers hand it down: the
// last added child that is shown, takes the mouse and holds the point.
kit::View* pressedViewAt(kit::Container* container, const kit::Point& where)
{
    const kit::Rect& r = container->getViewSize();
    const kit::Point local(where.x - r.left, where.y - r.top);
    const auto& children = container->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        kit::View* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, kit::kLButton))
            continue;
        if (child->notify(nullptr, kit::kMsgCheckIfViewContainer) == 1) {
            if (kit::View* found = pressedViewAt(static_cast<kit::Container*>(child), local))
                return found;
            continue;
        }
        return child;
    }
    return nullptr;
}

// The window position of point p's handle on a designer curve.
kit::Point handleInWindow(CurveGridControl* curve, int p)
{
    kit::Rect h;
    curve->getHandleRect(h, p);
    return curve->getParentView()->localToFrame(kit::Point((h.left + h.right) / 2, (h.top + h.bottom) / 2));
}

} // namespace

// The designer's routing editor: its pages are the selected control's routings, its
// curve, point fields, range menu and display switches edit the routing on its page,
// and the knob then drives its target through the master along the curve.
TEST_F(ProductControlProperties, TheDesignerRoutingEditorChoosesAndReshapesTheKnobsRoutings)
{
    DesignerPanel* d = openDesigner();
    ASSERT_NE(d, nullptr);
    constexpr int kSecondTarget = kAmpLayerAFirst + 1;
    CustomControl knob = stored(0);
    knob.addRoutingTo(kAmpLayerAFirst, 0);
    knob.addRoutingTo(kSecondTarget, 0);
    store(0, knob);
    press(0, kEditClick);
    PopupMenu* routings = d->routingEditor()->menu();
    ASSERT_TRUE(GOPane::isShownInFrame(routings));
    EXPECT_EQ(routings->getEntry(0)->getTitle(), pane->parameterDisplayName(kAmpLayerAFirst));
    EXPECT_EQ(routings->getEntry(1)->getTitle(), pane->parameterDisplayName(kSecondTarget));
    EXPECT_EQ(routings->getEntry(2)->getTitle(), "Unassigned");

    // The second page: the properties' target menu shows its target.
    choose(routings, {1});
    EXPECT_EQ(pane->currentRouting(), 1);
    EXPECT_EQ(d->shownRoutingPage(), 1);
    EXPECT_EQ(panel->targetMenu->getFixedLabel(), pane->parameterDisplayName(kSecondTarget));
    EXPECT_TRUE(GOPane::isShownInFrame(d->curveView(1)));
    EXPECT_FALSE(GOPane::isShownInFrame(d->curveView(0)));
    // "Display this target" makes routing 1 the shown one; "Generic display" none.
    click(d->displayThisButton());
    EXPECT_EQ(stored(0).preferredTarget, 1);
    EXPECT_GT(d->displayThisButton()->getValue(), 0.5f);
    EXPECT_LT(d->genericButton()->getValue(), 0.5f);
    click(d->genericButton());
    EXPECT_EQ(stored(0).preferredTarget, -1);
    EXPECT_LT(d->displayThisButton()->getValue(), 0.5f);
    EXPECT_GT(d->genericButton()->getValue(), 0.5f);

    // Back on the first page, its end point dragged half way down.
    choose(routings, {0});
    ASSERT_EQ(pane->currentRouting(), 0);
    CurveGridControl* curve = d->curveView(0);
    ASSERT_TRUE(GOPane::isShownInFrame(curve));
    const kit::Rect area = curve->getViewSize();
    const kit::Point from = handleInWindow(curve, 1);
    const double down = (area.height() - curve->cellSize()) / 2;
    s.driver->drag(from.x, from.y, from.x, from.y + down, 4, kit::kLButton);
    s.idle(1);
    knob = stored(0);
    ASSERT_EQ(knob.routingAt(0)->pointCount(), 2);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->x, 1.0f);
    EXPECT_NEAR(knob.routingAt(0)->pointAt(1)->y, 0.5f, 0.05f);
    // The second routing is untouched, and the page's Y field shows the new y.
    EXPECT_FLOAT_EQ(knob.routingAt(1)->pointAt(1)->y, 1.0f);
    EXPECT_EQ(d->maxField(0)->getText().substr(0, 2), "0.");
    EXPECT_EQ(curve->getTag(), -1);
    EXPECT_NEAR(curve->pointAt(1)->y, knob.routingAt(0)->pointAt(1)->y, 1e-6);

    // The selected point typed: x stays pinned at the end, y as typed.
    type(d->maxField(0), "0.4");
    knob = stored(0);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->x, 1.0f);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->y, 0.4f);

    // The range menu: the target's current value becomes the curve's minimum.
    auto* part = s.master->getPartEngine(0);
    part->setParameter(kAmpLayerAFirst, 0, 0, 0.1f);
    const float low = part->getParameter(kAmpLayerAFirst);
    ASSERT_TRUE(GOPane::isShownInFrame(d->rangeMenu(0)));
    choose(d->rangeMenu(0), {ControlPropertiesPanel::kRangeMinimum});
    knob = stored(0);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(0)->x, 0.0f);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(0)->y, low);
    EXPECT_FLOAT_EQ(knob.routingAt(0)->pointAt(1)->y, 0.4f);
    EXPECT_EQ(d->rangeMenu(0)->getCurrent(true), ControlPropertiesPanel::kRangeTitle);
    EXPECT_EQ(notices(), "");

    // Locked, the knob dragged in the window drives the first target along the curve.
    click(d->lockSwitch());
    ASSERT_EQ(pane->isLocked(), 1);
    const kit::Point k = middleOf(pane->controlView(0));
    s.driver->drag(k.x, k.y, k.x, k.y - 60, 6, kit::kLButton);
    s.idle(1);
    auto* shown = dynamic_cast<LabelledKnob*>(pane->controlView(0));
    ASSERT_NE(shown, nullptr);
    const float position = shown->knob->getValue();
    EXPECT_GT(position, 0.05f);
    const float expected = low + (0.4f - low) * position;
    EXPECT_NEAR(s.master->getParameter(kPartZeroFirst + kAmpLayerAFirst), expected, 0.01f);
}

// With a menu control selected every widget of the designer panel is shown; each one
// takes a press at the middle of where it is drawn.
TEST_F(ProductControlProperties, EveryShownDesignerWidgetTakesAPressWhereItIsDrawn)
{
    DesignerPanel* d = openDesignerOnRoutedMenu();
    ASSERT_NE(d, nullptr);
    // A knob placed over "Create New Control" lies below the panel.
    CustomControl knob = stored(0);
    const kit::Rect create = d->button(DesignerCommand::CreateControl)->getViewSize();
    knob.x = int((create.left + create.right) / 2) - 20 - pane->originX();
    knob.y = int((create.top + create.bottom) / 2) - 20 - pane->originY();
    store(0, knob);
    ASSERT_NE(pane->controlView(0), nullptr);
    EXPECT_TRUE(pane->controlView(0)->getViewSize().intersects(create));
    std::vector<kit::View*> widgets = {d->lockSwitch(),     d->kindMenu(),        d->styleMenu(),
                                       d->fontSizeMenu(),   d->labelField(),      d->gapField(),
                                       d->widthField(),     d->xField(),          d->yField(),
                                       d->pageNameField(),  d->listSwitch(),      d->routingEditor()->menu(),
                                       d->curveView(0),     d->minField(0),       d->maxField(0),
                                       d->rangeMenu(0),     d->displayThisButton(), d->genericButton()};
    for (DesignerCommand c : {DesignerCommand::CreateControl, DesignerCommand::DeleteControl,
                              DesignerCommand::ClearRoutings, DesignerCommand::AssignToNextTouched,
                              DesignerCommand::UndoLastMove, DesignerCommand::RestoreOriginal,
                              DesignerCommand::SendToBack, DesignerCommand::CopyTargets,
                              DesignerCommand::PasteTargets, DesignerCommand::AddPage})
        widgets.push_back(d->button(c));
    for (int k = 0; k < DesignerPanel::kSceneCount; ++k) {
        widgets.push_back(d->captureButton(k));
        widgets.push_back(d->clearButton(k));
        widgets.push_back(d->choiceField(k));
    }
    for (int w = 0; w < int(widgets.size()); ++w) {
        kit::View* widget = widgets[std::size_t(w)];
        ASSERT_NE(widget, nullptr) << w;
        // The curve's widgets are a curve kind's; the menu has the choice fields there.
        if (!GOPane::isShownInFrame(widget) || !widget->getMouseEnabled())
            continue;
        const kit::Rect r = widget->getViewSize();
        const kit::Point middle =
            widget->getParentView()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        kit::View* reached = pressedViewAt(s.frame(), middle);
        EXPECT_EQ(reached, widget) << w << " " << widget->getTypeName() << " reached "
                                   << (reached ? reached->getTypeName() : "nothing");
    }
}

// Range menus need a target; a control without routings keeps its straight curves.
TEST_F(ProductControlProperties, TheDesignerRangeMenuWithoutATargetGivesTheNotice)
{
    DesignerPanel* d = openDesigner();
    ASSERT_NE(d, nullptr);
    // Without a selected control the routing menu takes no clicks.
    EXPECT_FALSE(d->routingEditor()->menu()->getMouseEnabled());
    press(0, kEditClick);
    EXPECT_TRUE(d->routingEditor()->menu()->getMouseEnabled());
    choose(d->rangeMenu(0), {ControlPropertiesPanel::kRangeMaximum});
    EXPECT_NE(notices().find("Notice: Must assign to a target before setting relative min/max limits"),
              std::string::npos)
        << notices();
    EXPECT_EQ(stored(0).getRoutingCount(), 0);
    EXPECT_EQ(d->curveView(0)->pointCount(), 2);
    EXPECT_EQ(d->routingEditor()->menu()->getEntry(0)->getTitle(), "Unassigned");
    // Locking clears the selection: the routing menu is off again.
    click(d->lockSwitch());
    EXPECT_EQ(pane->countSelected(), 0);
    EXPECT_FALSE(d->routingEditor()->menu()->getMouseEnabled());
}

} // namespace productcustompage
