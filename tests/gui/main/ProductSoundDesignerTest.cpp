// The "Sound Designer" submenu of the product window's command menu, with the
// master's "designer" switch on: each entry opens its authoring pane in the
// editor's frame, and the articulation editor opened there tags the item layer A
// plays through the library index (and its pedal-noise zones).
#include "../editor/ProductLayerSupport.h"
#include "ArpTimeSignaturePane.h"
#include "ArticulationEditorPane.h"
#include "DrawContext.h"
#include "LayoutCheck.h"
#include "GrooveBrowserPane.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "ModalResponder.h"
#include "MultichannelImportPane.h"
#include "MultisampleZone.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductLayerLibrary.h"
#include "ProductMasterPane.h"
#include "RenameAttributePane.h"
#include "SampleDatabaseWithSpigots.h"
#include "SoundDesignerMode.h"
#include "SoundDesignerTools.h"
#include "StringList.h"
#include "SettingsPageMaker.h"
#include "StyledLabels.h"
#include "SystemSettingsPane.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "ZoneEditorPane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace productsounddesigner {

constexpr const char* kArticulationLibrary = "ArticulationLib";
constexpr char kSubmenu[] = "Sound Designer";

struct DesignerSession {
    PartEditorInstalled installed;
    producteditor::Session s;
    kit::ScriptedResponder user;
    std::unique_ptr<producteditor::ResponderScope> scope;
    ProductMasterPane* window = nullptr;
    PartEditor* editor = nullptr;

    bool open()
    {
        installSoundDesignerTools();
        s.designer = true;
        editor = productpane::openOnLayerA(s, true);
        window = dynamic_cast<ProductMasterPane*>(s.window());
        scope = std::make_unique<producteditor::ResponderScope>(&user);
        return editor && window;
    }
    ~DesignerSession()
    {
        scope.reset();
        if (GOPane* pane = sound_designer_tools::openPane(s.frame()))
            s.frame()->removeView(pane, true);
        // The switch is process-wide; the next session reads its own.
        setSoundDesignerMode(false);
    }

    void clickMenu()
    {
        const kit::Rect r = window->commandMenu(0)->frameRect();
        const double scale = s.editor->scale();
        s.driver->click(scale * (r.left + r.right) / 2, scale * (r.top + r.bottom) / 2, kit::kLButton);
        s.idle(1);
    }
    static int titled(kit::OptionMenu* menu, const std::string& title)
    {
        for (int i = 0; menu && i < menu->getNbEntries(); ++i)
            if (menu->getEntry(i) && menu->getEntry(i)->getTitle() == title)
                return i;
        return -1;
    }
    // Opens the command menu and leaves it: the entries as prepared.
    kit::OptionMenu* designerSubmenu()
    {
        user.queueMenuCancel();
        clickMenu();
        const int at = titled(window->commandMenu(0), kSubmenu);
        return at >= 0 ? window->commandMenu(0)->getEntry(at)->getSubmenu() : nullptr;
    }
    // Chooses the submenu's entry by a click on the command menu button.
    void choose(const char* entry)
    {
        kit::OptionMenu* submenu = designerSubmenu();
        ASSERT_NE(submenu, nullptr);
        const int place = titled(window->commandMenu(0), kSubmenu);
        const int at = titled(submenu, entry);
        ASSERT_GE(at, 0) << entry;
        user.queueMenuEntry(place);
        user.queueMenuEntry(at);
        clickMenu();
    }
    // The pane the entry opens, once the window idled; null when none opened.
    GOPane* open(const char* entry)
    {
        choose(entry);
        s.idle(1);
        return sound_designer_tools::openPane(s.frame());
    }
    // A choice in one of the pane's menus by a click on it.
    void pick(PopupMenu* menu, const std::string& entry)
    {
        const int at = titled(menu, entry);
        ASSERT_GE(at, 0) << entry;
        user.queueMenuEntry(at);
        const kit::Point p = producteditor::centreInWindow(menu);
        s.driver->click(p.x, p.y);
        s.idle(1);
    }
};

// The item's values of the attribute as the index holds them.
std::vector<std::string> indexValues(const char* item, const char* attribute)
{
    LibraryItemRef ref;
    ref.setName(item);
    ref.library.assign(kArticulationLibrary);
    Index* index = SampleDatabaseWithSpigots::getInstance()->getInstrumentIndex();
    EXPECT_TRUE(index->lookupItem(ref, 0, nullptr)) << item;
    StringList values;
    ref.attributes.collectValuesOf(attribute, &values);
    std::vector<std::string> out;
    for (int i = 0; i < values.count(); ++i)
        out.push_back(values.textAt(i));
    return out;
}

int zonesOnNote(InstrumentMultisample* instrument, int note)
{
    int n = 0;
    for (int z = 0; instrument && z < instrument->getZoneCount(); ++z)
        if (instrument->getZone(z)->minPitch == note && instrument->getZone(z)->maxPitch == note)
            ++n;
    return n;
}

} // namespace productsounddesigner

TEST(ProductSoundDesigner, EachEntryOfTheSubmenuOpensItsPaneInTheEditorsFrame)
{
    using namespace productsounddesigner;
    DesignerSession d;
    ASSERT_TRUE(d.open());
    struct Opening {
        const char* entry;
        std::function<bool(GOPane*)> is;
    };
    const Opening openings[] = {
        {"Multichannel Import", [](GOPane* p) { return dynamic_cast<MultichannelImportPane*>(p) != nullptr; }},
        {"Zone Editor", [](GOPane* p) { return dynamic_cast<ZoneEditorPane*>(p) != nullptr; }},
        {"Articulation Editor", [](GOPane* p) { return dynamic_cast<ArticulationEditorPane*>(p) != nullptr; }},
        {"Attribute Tools", [](GOPane* p) { return dynamic_cast<RenameAttributePane*>(p) != nullptr; }},
        {"Arp Time Signature", [](GOPane* p) { return dynamic_cast<ArpTimeSignaturePane*>(p) != nullptr; }},
        {"Groove Browser", [](GOPane* p) { return dynamic_cast<GrooveBrowserPane*>(p) != nullptr; }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.entry);
        d.choose(o.entry);
        GOPane* pane = sound_designer_tools::openPane(d.s.frame());
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(o.is(pane));
        EXPECT_TRUE(d.s.frame()->isChild(pane));
        EXPECT_NE(d.s.driver->dumpTree().find(pane->getTypeName()), std::string::npos) << pane->getTypeName();
    }
    // Choosing the shown pane's entry again closes it.
    d.choose("Groove Browser");
    EXPECT_EQ(sound_designer_tools::openPane(d.s.frame()), nullptr);
}

TEST(ProductSoundDesigner, WithoutTheDesignerSwitchTheMenuHasNoSubmenu)
{
    using namespace productsounddesigner;
    installSoundDesignerTools();
    setSoundDesignerMode(false);
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    producteditor::ResponderScope scope(&user);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    user.queueMenuCancel();
    const kit::Rect r = window->commandMenu(0)->frameRect();
    s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2, kit::kLButton);
    s.idle(1);
    EXPECT_LT(DesignerSession::titled(window->commandMenu(0), kSubmenu), 0);
}

TEST(ProductSoundDesigner, TheArticulationEditorTagsTheLayersItemThroughTheIndex)
{
    using namespace productsounddesigner;
    DesignerSession d;
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(productlibrary::installLibrary("tests/gui/main/scripts/articulation_library.py", "", kArticulationLibrary));
    auto* part = dynamic_cast<VexoEngine*>(d.s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    d.s.master->setParameterAndNotifyHooks(756 + 7, 0, 0, indexToParameterValue(10000));
    ASSERT_TRUE(productlibrary::loadIntoLayer(d.s, d.editor, part, 0, kArticulationLibrary, "Grand"));

    d.choose("Articulation Editor");
    auto* pane = dynamic_cast<ArticulationEditorPane*>(sound_designer_tools::openPane(d.s.frame()));
    ASSERT_NE(pane, nullptr);
    ASSERT_STREQ(pane->currentItem().name.text(), "Grand");
    // Two "Cluster" values: the type menu stays on "Sustain".
    EXPECT_EQ(pane->typeMenu()->getSelectedIndex(), 0);
    ASSERT_EQ(pane->releaseMenu()->getNbEntries(), 3);
    EXPECT_EQ(pane->releaseMenu()->getEntry(0)->getTitle(), ArticulationEditorPane::kNoAssignment);

    d.pick(pane->releaseMenu(), "Grand Rel");
    EXPECT_EQ(indexValues("Grand", "ReleaseIM"), std::vector<std::string>{"Grand Rel"});
    d.pick(pane->releaseMenu(), "Grand Rel Soft");
    EXPECT_EQ(indexValues("Grand", "ReleaseIM"), std::vector<std::string>{"Grand Rel Soft"});
    // "  --------  " removes every value and stores the item.
    d.pick(pane->releaseMenu(), ArticulationEditorPane::kNoAssignment);
    EXPECT_TRUE(indexValues("Grand", "ReleaseIM").empty());

    d.pick(pane->typeMenu(), "Release");
    EXPECT_EQ(indexValues("Grand", "Cluster"), std::vector<std::string>{"Release"});

    // The same pedal-noise source twice: one pair of zones on 128 and 129.
    InstrumentMultisample* instrument = pane->layerInstrument();
    ASSERT_NE(instrument, nullptr);
    for (int round = 0; round < 2; ++round) {
        d.pick(pane->pedalNoiseMenu(), "Grand Pedal");
        EXPECT_EQ(zonesOnNote(instrument, 128), 1) << round;
        EXPECT_EQ(zonesOnNote(instrument, 129), 1) << round;
    }
    EXPECT_EQ(indexValues("Grand", "PedalNoiseIM"), std::vector<std::string>{"Grand Pedal"});
    const MultisampleZone* pedal = instrument->findZone(128, 64, 0, nullptr, 0, nullptr);
    ASSERT_NE(pedal, nullptr);
    EXPECT_NE(pedal->getHitBundle(), nullptr);
    // No name: the pair goes.
    d.pick(pane->pedalNoiseMenu(), ArticulationEditorPane::kNoAssignment);
    EXPECT_EQ(zonesOnNote(instrument, 128), 0);
    EXPECT_TRUE(indexValues("Grand", "PedalNoiseIM").empty());

    // A layer whose source parameter is not at step 10000 has no current item.
    d.s.master->setParameterAndNotifyHooks(756 + 7, 0, 0, indexToParameterValue(2));
    pane->setParameter(pane->sentinelTag(), 1.0f);
    EXPECT_STREQ(pane->currentItem().name.text(), "");
    d.pick(pane->releaseMenu(), "Grand Rel");
    EXPECT_TRUE(indexValues("Grand", "ReleaseIM").empty());
}

// A musician turns the tools on where the other global settings are: the System page's
// "Sound Designer" switch. The command menu offers the tools at its next opening, and
// the setting is kept for the next plug-in, which turns them off again the same way.
TEST(ProductSoundDesigner, TheSystemPagesSwitchTurnsTheToolsOnAndTheNextPlugInKeepsIt)
{
    using namespace productsounddesigner;
    installSoundDesignerTools();
    installSystemSettingsPage();
    setSoundDesignerMode(false);
    const int designer = SystemSettingsPane::kDesigner;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        PartEditorInstalled installed;
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        kit::ScriptedResponder user;
        producteditor::ResponderScope scope(&user);
        auto* window = dynamic_cast<ProductMasterPane*>(s.window());
        ASSERT_NE(window, nullptr);
        // What the plug-in before left: off at first, then on.
        EXPECT_FLOAT_EQ(s.master->getParameter(designer), on ? 0.0f : 1.0f);
        EXPECT_EQ(soundDesignerMode(), !on);

        s.driver->click(878, 55);  // the page strip's "System"
        s.idle(1);
        auto* page = dynamic_cast<SystemSettingsPane*>(window->settingsPage());
        ASSERT_TRUE(page && page->isVisible() && page->designerMenu());
        SimpleString text;
        page->designerMenu()->getSelectedText(text);
        EXPECT_STREQ(text.text(), on ? "OFF" : "ON");
        user.queueMenuEntry(on ? 1 : 0);
        const kit::Point at = producteditor::centreInWindow(page->designerMenu());
        s.driver->click(at.x, at.y);
        s.idle(1);
        EXPECT_FLOAT_EQ(s.master->getParameter(designer), on ? 1.0f : 0.0f);
        EXPECT_EQ(soundDesignerMode(), on);

        user.queueMenuCancel();
        const kit::Rect r = window->commandMenu(0)->frameRect();
        s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2, kit::kLButton);
        s.idle(1);
        const int place = DesignerSession::titled(window->commandMenu(0), kSubmenu);
        EXPECT_EQ(place >= 0, on);
        if (place >= 0)
            EXPECT_GE(DesignerSession::titled(window->commandMenu(0)->getEntry(place)->getSubmenu(), "Zone Editor"), 0);
        // The mode is process-wide: the next plug-in reads its own from the setting.
        setSoundDesignerMode(false);
    }
}

namespace productsounddesigner {

// The faults of the window's layout check among the pane's own views. The window's views
// under the pane are out of reach while it is open (it takes every click in its frame,
// which the test shows); those beside it are the main window's check's. The pane's
// stepped menus each lie over their own stepper, at its right end.
std::vector<layoutcheck::Fault> paneFaults(DesignerSession& d, const GOPane* pane)
{
    std::vector<const kit::View*> overlays;
    layoutcheck::shownOfType(pane, "SteppedPopupMenu", overlays);
    return layoutcheck::faultsOf(layoutcheck::check(d.s.frame(), overlays, layoutcheck::windowCaptions(d.window)), pane,
                                 layoutcheck::Naming::Every);
}

// The window's shown views that take clicks, those of `leave` left out.
std::set<const kit::View*> shownClickables(kit::Frame* frame, const kit::View* leave)
{
    std::vector<const kit::View*> all;
    layoutcheck::shownClickables(frame, all);
    std::set<const kit::View*> out;
    for (const kit::View* v : all) {
        const kit::View* p = v;
        while (p && p != leave)
            p = p->getParentView();
        if (!p)
            out.insert(v);
    }
    return out;
}

// The names of those among them that lie under the rectangle.
std::string namesUnder(const std::set<const kit::View*>& views, const kit::Rect& r)
{
    std::string out;
    for (const kit::View* v : views) {
        const kit::Rect o = v->frameRect();
        if (o.left < r.right && r.left < o.right && o.top < r.bottom && r.top < o.bottom)
            out += layoutcheck::nameOf(v) + "\n";
    }
    return out;
}

// The top strip's part state k (parts 1 to 8), where the window shows it.
kit::Point partState(int k) { return kit::Point(ProductMasterPane::kStripOffsetX + 245 + 33 * k + 5, 55); }

} // namespace productsounddesigner

// Each authoring pane the command menu opens, as a musician meets it: inside the window,
// captioned, nothing clickable over anything else, every text fitting its frame; it
// takes the clicks in its frame from the window's views under it.
TEST(ProductSoundDesigner, EachAuthoringPaneTheMenuOpensPassesTheLayoutCheck)
{
    using namespace productsounddesigner;
    DesignerSession d;
    ASSERT_TRUE(d.open());
    for (const char* entry : {"Multichannel Import", "Zone Editor", "Articulation Editor"}) {
        SCOPED_TRACE(entry);
        GOPane* pane = d.open(entry);
        ASSERT_NE(pane, nullptr);
        const auto faults = paneFaults(d, pane);
        EXPECT_TRUE(faults.empty()) << layoutcheck::describe(entry, faults);
        // The window's views under it are out of reach: the pane is the frame's topmost
        // view and takes the click everywhere in its frame, its corners and middle too.
        EXPECT_EQ(d.s.frame()->getChildren().back(), pane);
        const kit::Rect r = pane->getViewSize();
        for (const kit::Point& p : {kit::Point(r.left + 2, r.top + 2), kit::Point(r.right - 2, r.bottom - 2),
                                    kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)})
            EXPECT_TRUE(pane->hitTest(p, kit::kLButton)) << p.x << "," << p.y;
        if (const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS")) {
            d.s.frame()->drawAll();
            d.s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + entry + ".png");
        }
    }
}

// An authoring pane keeps the window's controls under it hidden whatever page the top
// strip switches to beneath it (each part's page shows its own controls there), and
// when it closes every page shows again just what it showed before it opened.
TEST(ProductSoundDesigner, AnAuthoringPaneHidesThePageSwitchedToBeneathItAndShowsEveryPageAgainWhenItCloses)
{
    using namespace productsounddesigner;
    DesignerSession d;
    ASSERT_TRUE(d.open());
    auto showPart = [&](int k) {
        const kit::Point at = partState(k);
        d.s.driver->click(at.x, at.y);
        d.s.idle(1);
        return d.window->shownMainPage() == k;
    };
    // What parts 1 and 2 show with no pane open (part 2's page built by its first showing).
    ASSERT_TRUE(showPart(1));
    const std::set<const kit::View*> second = shownClickables(d.s.frame(), nullptr);
    ASSERT_TRUE(showPart(0));
    const std::set<const kit::View*> first = shownClickables(d.s.frame(), nullptr);
    for (const char* entry : {"Multichannel Import", "Zone Editor", "Articulation Editor"}) {
        SCOPED_TRACE(entry);
        GOPane* pane = d.open(entry);
        ASSERT_NE(pane, nullptr);
        const kit::Rect face = pane->getMouseableArea();
        EXPECT_EQ(namesUnder(shownClickables(d.s.frame(), pane), face), "");
        // Part 2's page beneath it, then part 1's again: the top strip stays reachable.
        ASSERT_TRUE(showPart(1));
        EXPECT_EQ(sound_designer_tools::openPane(d.s.frame()), pane);
        EXPECT_EQ(namesUnder(shownClickables(d.s.frame(), pane), face), "") << "part 2";
        ASSERT_TRUE(showPart(0));
        EXPECT_EQ(namesUnder(shownClickables(d.s.frame(), pane), face), "") << "part 1";
        // Its entry again closes it: each page shows what it showed before.
        d.choose(entry);
        d.s.idle(1);
        ASSERT_EQ(sound_designer_tools::openPane(d.s.frame()), nullptr);
        EXPECT_EQ(shownClickables(d.s.frame(), nullptr), first);
        ASSERT_TRUE(showPart(1));
        EXPECT_EQ(shownClickables(d.s.frame(), nullptr), second);
        ASSERT_TRUE(showPart(0));
    }
}
