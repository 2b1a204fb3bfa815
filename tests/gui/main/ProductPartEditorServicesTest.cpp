// Part 0's editor in the product's own editor with the product's own panes (no
// stand-ins): the velocity page's click label, the release menu of a layer's
// information pane, a row chosen in a layer's sound-source browser, and the effects
// step of the periodic refresh (the racks' overlays and the engine's table of
// modulatable effect parameters). Clicks are injected by the frame driver; what they
// did is read back from the engine.
#include "EffectsRackPane.h"
#include "LayerSoundSourcePane.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "ModSourceTable.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorPaneFaces.h"
#include "PartSettingsPane.h"
#include "PatchInfoPane.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "ProductLayerLibrary.h"
#include "SimpleString.h"
#include "SoundSourceBrowserPane.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "TextList.h"
#include "BitmapButtons.h"
#include "ValueConversions.h"
#include "VelocityCurvePresetsPane.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productpartservices {

constexpr int P = 756;
constexpr int kLayerBType = 429;
constexpr int kSampleType = 10000;
constexpr const char* kLibrary = "Releases";

double partStripX(int part) { return ProductMasterPane::kStripOffsetX + 245 + 33 * part + 5; }

struct Part0 {
    Part0()
    {
        ok = s.open();
        if (!ok)
            return;
        s.driver->click(partStripX(0), 55);
        s.idle(1);
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
        part = editor ? dynamic_cast<VexoEngine*>(s.master->getPartEngine(0)) : nullptr;
        ok = editor && editor->isVisible() && part;
    }
    void set(int partParameter, float value) { s.master->setParameterAndNotifyHooks(P + partParameter, 0, 0, value); }
    float get(int partParameter) { return s.master->getParameter(P + partParameter); }
    // A click on the middle of the view, where the window shows it (a pane placed
    // away from the window's corner keeps its controls in window places).
    void click(kit::View* view)
    {
        const kit::Rect r = view->getViewSize();
        const kit::Point at = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        s.idle(1);
    }
    std::string slotName(int layer, int slot)
    {
        LibraryItemRef ref;
        part->getLayerSlotRef(layer, slot, ref);
        return ref.name.text();
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = nullptr;
    VexoEngine* part = nullptr;
    bool ok = false;
};

bool installReleaseLibrary()
{
    return productlibrary::installLibrary("tests/gui/main/scripts/release_library.py", "", kLibrary);
}

TEST(ProductPartEditorServices, TheVelocityLabelGoesBackToTheLayerOrToTheMainPageItCameFrom)
{
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    auto* velocity = dynamic_cast<VelocityCurvePresetsPane*>(shown.editor->velocityPane());
    ASSERT_NE(velocity, nullptr);
    ASSERT_NE(velocity->noticeLabel(), nullptr);

    // Opened from layer B's page by its tab: the label goes back to layer B.
    shown.editor->showPartPage(PartEditor::kLayerBPage);
    shown.s.idle(1);
    ASSERT_EQ(shown.editor->currentLayer(), 1);
    shown.editor->showPartPage(PartEditor::kVelocityPage);
    shown.s.idle(1);
    shown.click(velocity->noticeLabel());
    EXPECT_EQ(shown.editor->currentPartPage(), PartEditor::kLayerBPage);

    // Opened by the Main page's velocity button: the label goes back to the Main page.
    shown.editor->showPartPage(PartEditor::kMainPage);
    shown.s.idle(1);
    kit::View* button = dynamic_cast<PartMainPageFace*>(shown.editor->mainPage())->velocityButton();
    ASSERT_NE(button, nullptr);
    shown.click(button);
    ASSERT_EQ(shown.editor->currentPartPage(), PartEditor::kVelocityPage);
    shown.click(velocity->noticeLabel());
    EXPECT_EQ(shown.editor->currentPartPage(), PartEditor::kMainPage);
}

TEST(ProductPartEditorServices, TheReleaseMenuLoadsTheChosenReleaseSourceAndItsFirstEntryEmptiesTheSlot)
{
    // The library is there before the window lists the sources.
    ASSERT_TRUE(installReleaseLibrary());
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    shown.set(kLayerBType, indexToParameterValue(kSampleType));
    shown.s.idle(1);
    // The information pane opens on its settings, which fills the release menu once.
    shown.editor->showLayerSourceInfo(1, 0);
    shown.s.idle(1);
    auto* info = dynamic_cast<PatchInfoPane*>(shown.editor->infoPane(1));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->settingsPane(), nullptr);
    PopupMenu* menu = info->settingsPane()->releaseMenu();
    ASSERT_TRUE(menu->isVisible());
    int entry = -1;
    const auto& items = info->settingsPane()->releaseItems();
    for (size_t k = 1; k < items.size(); ++k)
        if (std::string(items[k]->name.text()) == "Strum Release")
            entry = int(k);
    ASSERT_GT(entry, 0);

    kit::ScriptedResponder responder;
    producteditor::ResponderScope scope(&responder);
    responder.queueMenuEntry(entry);
    shown.click(menu);
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(shown.slotName(1, 1), "Strum Release");
    EXPECT_NE(shown.part->layerSources(1).getSource(1), nullptr);
    // The main source and layer A's slots are left alone.
    EXPECT_EQ(shown.part->layerSources(1).getSource(0), nullptr);
    EXPECT_EQ(shown.part->layerSources(0).getSource(1), nullptr);

    responder.queueMenuEntry(0);
    shown.click(menu);
    EXPECT_EQ(shown.slotName(1, 1), "");
    EXPECT_EQ(shown.part->layerSources(1).getSource(1), nullptr);
}

// The row of the item list that names `name`; -1 when none does.
int rowNamed(ListPane* list, const char* name)
{
    SimpleString text;
    for (int r = 0; r < list->lineCount(); ++r)
        if (list->getLineText(r, text) && std::string(text.text()) == name)
            return r;
    return -1;
}

TEST(ProductPartEditorServices, ARowChosenInTheLayersSoundSourceBrowserLoadsIntoThatLayer)
{
    // The library is there before the window lists the sources.
    ASSERT_TRUE(installReleaseLibrary());
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    shown.set(kLayerBType, indexToParameterValue(kSampleType));
    shown.editor->showPartPage(PartEditor::kLayerBPage);
    shown.editor->showLayerTab(1, LayerEditFace::kSoundSourceBrowserPage);
    shown.s.idle(2);
    auto* browser = dynamic_cast<SoundSourceBrowserPane*>(shown.editor->layerBrowser(1));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->isVisible());
    ListPane* list = browser->itemList();
    ASSERT_NE(list, nullptr);
    const int row = rowNamed(list, "Strum");
    ASSERT_GE(row, 0) << list->lineCount() << " rows";

    TextList* text = list->getList();
    const kit::Rect r = text->getViewSize();
    const double y = r.top + 2 + (row - text->getTopLine() + 0.5) * text->getLineHeight();
    const kit::Point at = text->localToFrame(kit::Point(r.left + 30, y));
    shown.s.driver->click(at.x, at.y);
    brastel::test::eventually([&] { return shown.slotName(1, 0) == "Strum"; },
                              [&] {
                                  shown.s.master->runMainThreadTasks();
                                  shown.s.idle(1);
                              });
    EXPECT_EQ(shown.slotName(1, 0), "Strum");
    EXPECT_NE(shown.part->layerSources(1).getSource(0), nullptr);
    EXPECT_EQ(shown.part->layerSources(0).getSource(0), nullptr);
    // The editor's sound-source notice follows: the information pane knows the path.
    auto* info = dynamic_cast<LayerInfoFace*>(shown.editor->infoPane(1));
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->sourcePath().find(kLibrary), std::string::npos) << info->sourcePath();
}

TEST(ProductPartEditorServices, TheRacksAreDimmedOnlyWhileTheirEffectsAreSwitchedOff)
{
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    std::vector<EffectsRackPane*> racks;
    for (int k = 0; k < 4; ++k) {
        auto* rack = dynamic_cast<EffectsRackPane*>(shown.editor->rackPane(k));
        ASSERT_NE(rack, nullptr);
        ASSERT_NE(rack->overlay(), nullptr) << k;
        racks.push_back(rack);
    }
    auto dimmed = [&] {
        int n = 0;
        for (EffectsRackPane* rack : racks)
            n += rack->overlay()->isVisible() ? 1 : 0;
        return n;
    };
    struct Case {
        const char* what;
        float type;
        float on;
        float effects;
        int dimmed;
        float button;
    };
    const Case cases[] = {
        {"no effect, effects off", 0.0f, 1.0f, 0.0f, 0, 0.0f},
        {"no effect, effects on", 0.0f, 1.0f, 1.0f, 0, 0.0f},
        {"an effect, effects on", indexToParameterValue(1), 1.0f, 1.0f, 0, 1.0f},
        {"an effect, effects off", indexToParameterValue(1), 1.0f, 0.0f, 4, 0.3f},
        {"an effect switched off, effects off", indexToParameterValue(1), 0.0f, 0.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.set(2335, c.type);
        shown.set(2336, c.on);
        shown.set(PartEditor::kBypassOffset, c.effects);
        shown.s.idle(2);
        EXPECT_EQ(dimmed(), c.dimmed);
        EXPECT_FLOAT_EQ(shown.editor->effectsButton()->getValue(), c.button);
    }
    // A click on the effects button switches the effects back on: the overlays go.
    shown.set(2336, 1.0f);
    shown.s.idle(2);
    ASSERT_EQ(dimmed(), 4);
    shown.editor->showPartPage(PartEditor::kEffectsPage);
    shown.s.idle(1);
    shown.click(shown.editor->effectsButton());
    shown.s.idle(1);
    EXPECT_EQ(shown.get(PartEditor::kBypassOffset), 1.0f);
    EXPECT_EQ(dimmed(), 0);
}

TEST(ProductPartEditorServices, TheRefreshMarksTheModulatableParametersOfANewEffect)
{
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    // Layer A's first effect slot: its parameters follow its type at part 207.
    constexpr int kFirst = 207;
    constexpr int kCount = 16;
    ModSourceTable& table = shown.part->modulationTable();
    auto routable = [&] {
        int n = 0;
        for (int i = 0; i < kCount; ++i)
            n += table.findEntryByIdIfKindZero(kFirst + i) >= 0 ? 1 : 0;
        return n;
    };
    for (int i = 0; i < kCount; ++i)
        table.setEntryKind(kFirst + i, 1);
    ASSERT_EQ(routable(), 0);
    shown.set(205, indexToParameterValue(1));
    shown.set(206, 1.0f);
    shown.s.idle(2);
    EXPECT_GT(routable(), 0);
}

// The names a patch file gives the source and the target of the routing the part
// makes for target p; the row is cleared again. False when p takes no routing.
bool routingNames(VexoEngine* part, int p, std::string& source, std::string& target)
{
    int sourceFirst = 0, rowFirst = 0;
    if (!part->assignModulation(p, 0, sourceFirst, rowFirst))
        return false;
    const ModSourceTable& table = part->modulationTable();
    const int sourceStep = parameterValueToIndex(part->getParameter(rowFirst));
    const int targetStep = parameterValueToIndex(part->getParameter(rowFirst + 1));
    if (sourceStep > 0 && targetStep > 0) {
        source = table.getSourceName(sourceStep - 1);
        target = table.getEntryName(targetStep - 1);
    }
    part->clearModulation(rowFirst);
    return !source.empty() && !target.empty();
}

// The patch of tests/gui/main/scripts/modulated_patch.py claiming the data
// version; empty when the script failed.
std::string writeRoutedPatch(const std::string& source, const std::string& one, const std::string& two, int version)
{
    const std::string path = brastel::test::makeTempDir("partservices") + "/Routed.prt_brs";
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tests/gui/main/scripts/modulated_patch.py") + "' '" +
                                path + "' '" + source + "' '" + one + "' '" + two + "' " + std::to_string(version);
    if (brastel::test::runCommand(command) != 0) {
        ADD_FAILURE() << command;
        return std::string();
    }
    return path;
}

int routingsOf(VexoEngine* part, int p)
{
    int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
    return part->describeTargetModulation(p, kind, sourceFirst, rowFirst, 0, count, nullptr) ? count : 0;
}

TEST(ProductPartEditorServices, APatchFromAnotherProgramShowsItsEmptyLayerAndItsRoutingsAreRemoved)
{
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    // Two free targets of the part, and the names the patch file gives them.
    std::vector<int> targets;
    for (int p = 0; p < 2974 && targets.size() < 2; ++p) {
        int isTarget = 0, isModulated = 0;
        shown.part->getModulationInfo(p, isTarget, isModulated);
        if (isTarget && !isModulated)
            targets.push_back(p);
    }
    ASSERT_EQ(targets.size(), 2u);
    std::string source, one, two;
    ASSERT_TRUE(routingNames(shown.part, targets[0], source, one));
    ASSERT_TRUE(routingNames(shown.part, targets[1], source, two));
    ASSERT_EQ(routingsOf(shown.part, targets[0]), 0);

    const std::string path = writeRoutedPatch(source, one, two, 25);
    ASSERT_FALSE(path.empty());

    auto* infoB = dynamic_cast<LayerInfoFace*>(shown.editor->infoPane(1));
    auto* main = dynamic_cast<PartSettingsPane*>(shown.editor->mainPage());
    ASSERT_NE(infoB, nullptr);
    ASSERT_NE(main, nullptr);
    infoB->showSourceName("stale");
    main->showLayerName(1, "stale");
    ASSERT_EQ(shown.part->loadPatchFile(path.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(2);
    // Layer B plays a sound source it does not have.
    EXPECT_EQ(parameterValueToIndex(shown.get(kLayerBType)), kSampleType);
    EXPECT_EQ(infoB->sourceName(), "(empty)");
    SimpleString name;
    main->sourceNameLabel(1)->getText(name);
    EXPECT_STREQ(name.text(), "(empty)");

    ASSERT_EQ(routingsOf(shown.part, targets[0]), 1);
    ASSERT_EQ(routingsOf(shown.part, targets[1]), 2);
    kit::connectPlatformPanels();
    kit::ScriptedResponder responder;
    producteditor::ResponderScope scope(&responder);
    shown.editor->removeModRoutingsOfParameter(targets[0]);
    EXPECT_TRUE(responder.requests().empty());
    EXPECT_EQ(routingsOf(shown.part, targets[0]), 0);
    responder.queueButton(0);
    shown.editor->removeModRoutingsOfParameter(targets[1]);
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].title, "Caution");
    EXPECT_EQ(responder.requests()[0].message, "Remove all mod routings for this parameter?");
    EXPECT_EQ(routingsOf(shown.part, targets[1]), 0);
}

std::vector<std::string> noticePanels(const kit::ScriptedResponder& user)
{
    std::vector<std::string> out;
    for (const auto& r : user.requests())
        if (r.kind == "panel" && r.title == "Notice")
            out.push_back(r.message);
    return out;
}

TEST(ProductPartEditorServices, APatchOfANewerVersionLoadedIntoThePartIsReportedOnceAtTheNextIdle)
{
    kit::connectPlatformPanels();
    kit::ScriptedResponder user;
    producteditor::ResponderScope scope(&user);
    Part0 shown;
    ASSERT_TRUE(shown.ok);
    shown.s.idle(2);
    const size_t before = noticePanels(user).size();
    const std::string newer = writeRoutedPatch("off", "off", "off", 26);
    ASSERT_FALSE(newer.empty());
    ASSERT_EQ(shown.part->loadPatchFile(newer.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(3);
    const std::vector<std::string> shownTexts = noticePanels(user);
    ASSERT_EQ(shownTexts.size(), before + 1);
    EXPECT_NE(shownTexts.back().find("created by a newer version of the plugin"), std::string::npos)
        << shownTexts.back();
    // Taken once: later idles show nothing more.
    shown.s.idle(3);
    EXPECT_EQ(noticePanels(user).size(), before + 1);
    // A patch of the product's own version leaves no notice.
    const std::string own = writeRoutedPatch("off", "off", "off", 25);
    ASSERT_EQ(shown.part->loadPatchFile(own.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(3);
    EXPECT_EQ(noticePanels(user).size(), before + 1);
}

} // namespace productpartservices
