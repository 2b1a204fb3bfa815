// The submenus of the window's parameter context menu on the product's own plug-in
// (started by the test host through its entry point, editor opened headless, the
// part editor installed as the module installs it): a right click on a knob of part
// 1's layer A page, then scripted choices in "Modulate", "Modulate with Controller",
// "All Mod Sources", "Show Modulation" and the NRPN learn submenu. What they did is
// read back from the part engine's routings, the part editor's modulation page and
// the master's learn table; the NRPN learn is completed by an NRPN the host sends.
#include "MidiLearn.h"
#include "ModMatrixPane.h"
#include "ModSourceTable.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductLayerPage.h"
#include "PopupMenu.h"
#include "SteppersAndContextMenus.h"
#include "SynthEngine.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productcontextsubmenu {

// Positions in the context menu and in its Modulate submenu.
constexpr int kAtModulate = 2;
constexpr int kAtShowModulation = 3;
constexpr int kAtUnmodulate = 4;
constexpr int kAtNrpn = 20;
constexpr int kAtFlex = 21;
constexpr int kAtControllerMenu = 11;
constexpr int kAtAllSources = 12;

struct Responder {
    explicit Responder(kit::ModalResponder* r)
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(r);
    }
    ~Responder() { kit::setModalResponder(nullptr); }
};

// The first control shown in the window whose tag is the index.
kit::Control* shownControl(kit::View* view, std::int32_t tag)
{
    if (!view || !view->isVisible())
        return nullptr;
    auto* control = dynamic_cast<kit::Control*>(view);
    if (control && control->getTag() == tag && !dynamic_cast<kit::OptionMenu*>(view) && GOPane::isShownInFrame(control))
        return control;
    if (auto* container = dynamic_cast<kit::Container*>(view))
        for (int i = 0; i < container->getNbViews(); ++i)
            if (kit::Control* found = shownControl(container->getView(i), tag))
                return found;
    return nullptr;
}

// Part 1's editor on its layer A page, with the browser beside it moved away.
struct Scene {
    bool open()
    {
        if (!productlayerpage::openOnLayerA(s, editor, engine))
            return false;
        base = s.master->partParameterBase(0);
        return true;
    }
    // A knob of the layer page whose parameter the part's modulation can target,
    // with no routing to it yet.
    kit::Control* targetKnob()
    {
        const ModSourceTable& table = engine->modulationTable();
        for (int entry = 0; entry < table.entryCount(); ++entry) {
            const int p = table.getEntryId(entry);
            int isTarget = 0, modulated = 0;
            engine->getModulationInfo(p, isTarget, modulated);
            if (!isTarget || modulated)
                continue;
            if (kit::Control* knob = shownControl(s.frame(), base + p)) {
                partParameter = p;
                return knob;
            }
        }
        return nullptr;
    }
    // A right click on the control answering the menus with the positions, in order,
    // and then a question with the button given (0: OK, 1: Cancel; -1: none asked).
    void rightClick(kit::Control* control, const std::vector<int>& positions, int button = -1)
    {
        for (int position : positions)
            user.queueMenuEntry(position);
        if (button >= 0)
            user.queueButton(button);
        const kit::Point at = producteditor::centreInWindow(control);
        s.driver->mouseDown(at.x, at.y, kit::kRButton);
        s.driver->mouseUp(at.x, at.y, kit::kRButton);
        EXPECT_EQ(user.pendingAnswers(), 0u) << "a menu did not open";
        s.idle(1);
    }
    // The names of the sources routed to the parameter, in routing order.
    std::vector<std::string> routedSources()
    {
        std::vector<std::string> out;
        for (int r = 0;; ++r) {
            int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
            SimpleString name;
            if (!engine->findModulationRouting(partParameter, kind, sourceFirst, rowFirst, r, count, &name))
                return out;
            out.push_back(name.text());
        }
    }
    int rowOfRouting(int r)
    {
        int kind = 0, sourceFirst = 0, rowFirst = -1, count = 0;
        engine->findModulationRouting(partParameter, kind, sourceFirst, rowFirst, r, count, nullptr);
        return rowFirst;
    }
    std::vector<std::string> panels()
    {
        std::vector<std::string> out;
        for (const auto& request : user.requests())
            if (request.kind == "panel")
                out.push_back(request.title + ": " + request.message);
        return out;
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    kit::ScriptedResponder user;
    Responder scope{&user};
    PartEditor* editor = nullptr;
    SynthEngine* engine = nullptr;
    int base = 0;
    int partParameter = -1;
};

TEST(ProductContextSubmenu, ModulateEntriesRouteTheirSourcesToTheKnobsParameter)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::Control* knob = sc.targetKnob();
    ASSERT_NE(knob, nullptr) << "no modulation target shows a knob on the layer page";
    const ModSourceTable& table = sc.engine->modulationTable();
    UndoManager* undo = sc.s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int stepsBefore = undo->stepCount();

    // Before any menu opened there is no control to act for: a Modulate or NRPN
    // choice arriving then routes and arms nothing.
    ASSERT_EQ(sc.s.window()->contextTarget(), nullptr);
    const size_t panelsBefore = sc.panels().size();
    sc.s.window()->modulateMenu()->takeChoice(0);
    sc.s.window()->nrpnMenu()->takeChoice(0);
    EXPECT_TRUE(sc.routedSources().empty());
    EXPECT_EQ(sc.panels().size(), panelsBefore);
    EXPECT_FALSE(sc.s.master->isArmed());
    EXPECT_LT(sc.s.master->trainingLearnIndex(), 0);

    // The menu opened on the knob offers the Modulate submenu.
    sc.rightClick(knob, {-1});
    ASSERT_EQ(sc.s.window()->contextTarget(), knob);
    EXPECT_TRUE(sc.s.window()->getContextMenu()->getEntry(kAtModulate)->isEnabled());

    // "Modulate with Velocity" (entry 2): the velocity source, routed once.
    sc.rightClick(knob, {kAtModulate, 2});
    std::vector<std::string> routed = sc.routedSources();
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0], "Velo");

    // "Modulate with Controller", "Modulate with Aftertouch" (entry 1): source 12, the
    // controller after the wheel.
    sc.rightClick(knob, {kAtModulate, kAtControllerMenu, 1});
    routed = sc.routedSources();
    ASSERT_EQ(routed.size(), 2u);
    const int wheel = table.findModulatorByName("Wheel");
    ASSERT_GE(wheel, 0);
    EXPECT_EQ(routed[1], table.getSourceName(wheel + 1));

    // "All Mod Sources": the entry's own source of the part's list, whatever its place.
    sc.rightClick(knob, {-1});
    auto* all = dynamic_cast<CodedPopupMenu*>(sc.s.window()->allSourcesMenu());
    ASSERT_NE(all, nullptr);
    ASSERT_GT(all->getNbEntries(), 5);
    const int position = all->getNbEntries() - 2;
    const int code = all->codeAt(position);
    ASSERT_GT(code, 0);
    sc.rightClick(knob, {kAtModulate, kAtAllSources, position});
    routed = sc.routedSources();
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_EQ(routed[2], table.getSourceName(code - 1));
    char shown[64] = {};
    modulatorDisplayName(routed[2].c_str(), shown);
    EXPECT_EQ(all->getEntry(position)->getTitle(), shown);

    // Adding a modulation records no undo step and leaves recording on.
    EXPECT_EQ(undo->stepCount(), stepsBefore);
    EXPECT_FALSE(undo->isSuspended());

    // The flex-learn entries change nothing.
    sc.rightClick(knob, {kAtFlex, 0});
    EXPECT_EQ(sc.routedSources().size(), 3u);
}

TEST(ProductContextSubmenu, ShowModulationShowsTheChosenRoutingAndUnmodulateRemovesThem)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::Control* knob = sc.targetKnob();
    ASSERT_NE(knob, nullptr);
    auto* matrix = dynamic_cast<ModMatrixPane*>(sc.editor->layerPageSwitch()->pageAt(0));
    ASSERT_NE(matrix, nullptr);

    // One routing: the plain entry shows it on the layer's large modulation page.
    sc.rightClick(knob, {kAtModulate, 0});
    ASSERT_EQ(sc.routedSources().size(), 1u);
    sc.rightClick(knob, {kAtShowModulation});
    EXPECT_EQ(sc.editor->browserSwitch()->getCurrentPage(), PartEditor::kLayerMatrixPage);
    EXPECT_EQ(matrix->currentRowParameter(), sc.rowOfRouting(0));

    // Two routings: the submenu's second entry shows the second one.
    sc.editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    sc.s.idle(1);
    sc.rightClick(knob, {kAtModulate, 2});
    ASSERT_EQ(sc.routedSources().size(), 2u);
    ASSERT_NE(sc.rowOfRouting(1), sc.rowOfRouting(0));
    sc.rightClick(knob, {kAtShowModulation, 1});
    EXPECT_EQ(sc.editor->browserSwitch()->getCurrentPage(), PartEditor::kLayerMatrixPage);
    EXPECT_EQ(matrix->currentRowParameter(), sc.rowOfRouting(1));
    sc.rightClick(knob, {kAtShowModulation, 0});
    EXPECT_EQ(matrix->currentRowParameter(), sc.rowOfRouting(0));

    // Unmodulate with two routings asks first: Cancel keeps both, OK removes both.
    const size_t before = sc.panels().size();
    sc.rightClick(knob, {kAtUnmodulate}, 1);
    ASSERT_EQ(sc.panels().size(), before + 1);
    EXPECT_NE(sc.panels().back().find("Remove all mod routings for this parameter?"), std::string::npos);
    EXPECT_EQ(sc.routedSources().size(), 2u);
    sc.rightClick(knob, {kAtUnmodulate}, 0);
    EXPECT_TRUE(sc.routedSources().empty());

    // One routing goes without a question; the page then shows no routing of it.
    sc.rightClick(knob, {kAtModulate, 0});
    ASSERT_EQ(sc.routedSources().size(), 1u);
    const size_t asked = sc.panels().size();
    sc.rightClick(knob, {kAtUnmodulate});
    EXPECT_TRUE(sc.routedSources().empty());
    EXPECT_EQ(sc.panels().size(), asked);
    int isTarget = 0, modulated = 0;
    sc.engine->getModulationInfo(sc.partParameter, isTarget, modulated);
    EXPECT_EQ(modulated, 0);
}

TEST(ProductContextSubmenu, TheNrpnLearnTellsItsNoticeAndLearnsTheNrpnTheHostSends)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::Control* knob = sc.targetKnob();
    ASSERT_NE(knob, nullptr);
    const int index = sc.base + sc.partParameter;
    sc.s.host.startPlaying(44100.0f, 256);

    struct Case {
        int entry;
        int inverted;
        int nrpn;  // the parameter number the synth sends
    };
    for (const Case& c : {Case{0, 0, 130}, Case{1, 1, 1029}}) {
        SCOPED_TRACE(c.entry);
        sc.s.master->removeLearnsOfTarget(index, nullptr, 0);
        const size_t before = sc.panels().size();
        sc.rightClick(knob, {kAtNrpn, c.entry});
        ASSERT_EQ(sc.panels().size(), before + 1);
        EXPECT_EQ(sc.panels().back(),
                  "Notice: This action is only for synths in NRPN mode.  After dismissing this dialog, you have 2 "
                  "seconds to wiggle the synth control through its full range of motion.  You can wiggle it "
                  "quickly, but pause momentarily at the extremes.  If result is not good: Unlearn, then try "
                  "again.");
        // The synth's control wiggled: NRPN c.nrpn from low to high.
        for (int value : {0, 90, 127}) {
            producteditor::playController(sc.s, 99, c.nrpn / 128);
            producteditor::playController(sc.s, 98, c.nrpn % 128);
            producteditor::playController(sc.s, 6, value);
            producteditor::playController(sc.s, 38, 0);
        }
        sc.s.idle(1);
        MidiLearn learn;
        ASSERT_TRUE(sc.s.master->copyLearnOfTarget(index, 0, learn));
        EXPECT_EQ(learn.kind, kLearnKindController);
        EXPECT_EQ(learn.nrpn, 1);
        EXPECT_EQ(learn.number, c.nrpn);
        EXPECT_EQ(learn.inverted, c.inverted);
    }
}

} // namespace productcontextsubmenu
