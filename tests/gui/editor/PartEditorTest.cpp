// The part editor built over its placeholders and a stand-in part: the tags that move
// with the part's first parameter, the eleven pages, the header row and mix strip, the
// page groups and idle clients it joins and leaves, and a construction that fails at
// any pane and takes down what it built, newest first.
#include "BitmapButtons.h"
#include "KnobCurves.h"
#include "LabelledComposites.h"
#include "PartEditorTestSupport.h"
#include "PopupMenu.h"
#include "StripSwitches.h"

#include <gtest/gtest.h>

#include <map>

using petest::EditorScope;
using petest::kX;
using petest::kY;

namespace {

// Counts the entries instead of looking for one, so a pane that joins a group once too often shows
// up. A group nobody joined gives 0.
int entriesOf(const PageGroup& group, std::int32_t number)
{
    int n = 0;
    for (const PageGroup::Entry& e : group.entries)
        n += e.groupNumber == number ? 1 : 0;
    return n;
}

TEST(PartEditor, EveryTagMovesWithThePartsFirstParameter)
{
    for (int part : {0, 1, 7}) {
        SCOPED_TRACE(part);
        EditorScope s(part);
        ASSERT_TRUE(s.editor->isBuilt());
        // Worked out from literals and not through firstParameterOf, so a wrong constant in that
        // helper would show. Part 7 gives 756 + 2974 * 7 = 21574.
        const std::int32_t P = 756 + 2974 * part;
        PartEditor& e = *s.editor;
        EXPECT_EQ(e.getPaneId(), P);
        EXPECT_EQ(e.firstParameter(), P);
        // Name bar row, left to right.
        const std::int32_t row[6] = {P + 2546, -1, P + 203, P + 625, P + 2507, P + 2644};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(e.nameBarControl(k)->getTag(), row[k]) << k;
        for (int l = 0; l < 2; ++l) {
            // Layer 0 gives P + 203 and layer 1 P + 625, the same tags as the third and fourth
            // controls of the row above.
            const std::int32_t onoff = P + 7 + 422 * l + 196;
            // The one "onoff" tag on the three controls of the layer.
            EXPECT_EQ(e.nameBarLayerToggle(l)->getTag(), onoff);
            EXPECT_EQ(e.layerButton(l)->getTag(), onoff);
            EXPECT_EQ(e.velocityLayerToggle(l)->getTag(), onoff);
            EXPECT_EQ(e.mixSlider(l)->getTag(), P + 7 + 422 * l + 1);
            EXPECT_EQ(e.nameBarCycleSwitch(l)->getTag(), -1);
        }
    }
    // Part 1: the layer A toggle carries 3730 + 203.
    EditorScope one(1);
    EXPECT_EQ(one.editor->nameBarLayerToggle(0)->getTag(), 3933);
    EXPECT_EQ(one.editor->nameBarLayerToggle(1)->getTag(), 4355);
}

TEST(PartEditor, ThePagesAreNamedAsThePartShowsThemWithAndWithoutAPatternHost)
{
    const std::vector<std::string> plain = {"Vorl", "Main", "A",         "B",       "Effects", "Arp",
                                            "Vel",  "NoPattern", "NoKey", "Browser", "Custom"};
    // Three names differ from the plain list: page 5 loses its arpeggiator, while pages 7 and 8
    // gain panes of their own.
    const std::vector<std::string> hosted = {"Vorl", "Main",    "A",      "B",       "Effects", "NoArp",
                                             "Vel",  "Pattern", "Keymap", "Browser", "Custom"};
    // Just the address matters here: a non-null host makes EditorScope build a plain PartEditor
    // that is given the host, while null makes it build a ProductPartPane.
    int host = 0;
    for (void* patternHost : {static_cast<void*>(nullptr), static_cast<void*>(&host)}) {
        EditorScope s(0, patternHost);
        ASSERT_TRUE(s.editor->isBuilt());
        const std::vector<std::string>& names = patternHost ? hosted : plain;
        ASSERT_EQ(s.editor->getPageCount(), 11);
        for (int p = 0; p < 11; ++p)
            EXPECT_EQ(std::string(s.editor->pageTitle(p)), names[size_t(p)]) << p;
        GOPane* blank = s.editor->blankPage();
        if (patternHost) {
            EXPECT_EQ(s.editor->pageAt(5), blank);
            EXPECT_NE(s.editor->pageAt(7), blank);
            EXPECT_NE(s.editor->pageAt(8), blank);
            EXPECT_EQ(s.editor->arpeggiatorPane(), nullptr);
        } else {
            // The three blank pages are one pane.
            EXPECT_EQ(s.editor->pageAt(7), blank);
            EXPECT_EQ(s.editor->pageAt(8), blank);
            EXPECT_NE(s.editor->arpeggiatorPane(), nullptr);
        }
        EXPECT_EQ(s.editor->pageAt(9), blank);
        EXPECT_EQ(s.editor->pageAt(2), s.editor->layerEditPane(0));
        EXPECT_EQ(s.editor->pageAt(3), s.editor->layerEditPane(1));
        EXPECT_EQ(s.editor->pageAt(4), s.editor->effectsSwitch());
    }
}

TEST(PartEditor, TheNameBarRowAndTheMixStripSitWhereThePartDrawsThem)
{
    EditorScope s;
    PartEditor& e = *s.editor;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        kit::Control* c = e.nameBarControl(k);
        // The controls stand 70 pixels apart, so control 2 is at 269 + 265 + 140 = 674.
        const double cx = kX + 265 + 70 * k;
        EXPECT_EQ(c->getViewSize().left, cx);
        EXPECT_EQ(c->getViewSize().top, kY + 145);
        const kit::Rect area = c->getMouseableArea();
        // The area that takes the mouse is 18 by 12 pixels and begins 5 pixels left of and above
        // the view, so a click just outside the top left corner still counts.
        EXPECT_EQ(area, kit::Rect(cx - 5, kY + 140, cx + 13, kY + 152));
    }
    EXPECT_FALSE(e.nameBarControl(0)->isVisible());
    EXPECT_FALSE(e.nameBarControl(1)->getMouseEnabled());
    // Of no parameter and without a caption, the second shows nothing either.
    EXPECT_FALSE(e.nameBarControl(1)->isVisible());
    for (int l = 0; l < 2; ++l) {
        EXPECT_FALSE(e.nameBarCycleSwitch(l)->isVisible());
        // The cycle switch lies under the layer's toggle.
        EXPECT_EQ(e.nameBarCycleSwitch(l)->getViewSize().left, e.nameBarLayerToggle(l)->getViewSize().left);
    }
    const double sliderX[2] = {kX + 268, kX + 493};
    for (int l = 0; l < 2; ++l) {
        LabelledHorizSlider* slider = e.mixSlider(l);
        EXPECT_EQ(slider->getViewSize().left, sliderX[l]);
        EXPECT_EQ(slider->getViewSize().top, kY + 517);
        EXPECT_FLOAT_EQ(slider->getDefaultValue(), 0.75f);
        EXPECT_FLOAT_EQ(slider->getValue(), 0.75f);
    }
    // The mix strip is on the side pane's second page: shown only on a layer page.
    EXPECT_EQ(e.sidePane()->getCurrentPage(), 0);
    e.showPage(PartEditor::kLayerBPage, false);
    EXPECT_EQ(e.sidePane()->getCurrentPage(), 1);
    // Comes from a layer page, so the return to page 0 is a real change and not merely the
    // starting state.
    e.showPage(PartEditor::kEffectsPage, false);
    EXPECT_EQ(e.sidePane()->getCurrentPage(), 0);
}

TEST(PartEditor, PageGroupsAndIdleClientsHoldNothingOfTheEditorOnceItIsGone)
{
    petest::PaneLog log;
    // The makers have to be registered before the scope below, as the editor asks for its panes
    // while it is constructed. They are also destroyed after it, so they are still in place when
    // the panes go.
    petest::LoggedMakers makers(log);
    EditorScope s(2);
    ASSERT_TRUE(s.editor->isBuilt());
    EXPECT_EQ(entriesOf(s.group, 1411), 1);
    EXPECT_EQ(entriesOf(s.group, 444), 1);
    EXPECT_EQ(entriesOf(s.group, 222), 2);
    EXPECT_EQ(entriesOf(s.group, 3566), 2);
    EXPECT_EQ(entriesOf(s.group, 2311), 2);
    for (const PageGroup::Entry& e : s.group.entries)
        if (e.groupNumber == 1411) {
            EXPECT_EQ(e.pane, s.editor);
            EXPECT_EQ(e.lastPage, 9);
            EXPECT_EQ(e.firstPage, 0);
        } else if (e.groupNumber == 444) {
            EXPECT_EQ(e.lastPage, 2);
            EXPECT_EQ(e.firstPage, 1);
        }
    // Two cycle switches and four racks tick with the window.
    EXPECT_EQ(s.window.idle.size(), 6u);
    EXPECT_TRUE(s.window.holdsIdle(s.editor->cycleSwitchIdle(0)));
    EXPECT_FALSE(log.made.empty());
    EXPECT_TRUE(log.deleted.empty());

    // Takes the editor down early, while the window and the page group are still there to be
    // inspected. The scope's own destructor then finds a null editor and does nothing.
    s.destroy();
    EXPECT_TRUE(s.group.entries.empty());
    EXPECT_TRUE(s.window.idle.empty());
    // Every pane made is deleted, once.
    std::vector<std::string> made = log.made, deleted = log.deleted;
    // The order of deletion is left to the next test, so both lists are sorted. Repeated names are
    // kept, so the lists differ if a pane is missed and also if one is deleted twice.
    std::sort(made.begin(), made.end());
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, made);
}

TEST(PartEditor, TheDestructorTakesThePanesDownInItsOwnOrder)
{
    petest::PaneLog log;
    petest::LoggedMakers makers(log);
    { EditorScope s; }
    // Each name is a kind and an index, pushed by the destructor of LoggedPane. Rack 3 goes before
    // racks 0 to 2, and in each layer the matrix, routing host and edit pane go before the
    // envelope selector. A change to the editor's teardown has to change this list too.
    const std::vector<std::string> expected = {
        "PartSettings#0",  "Vorl#0",             "EffectsRack#3",   "EffectsRack#0",      "EffectsRack#1",
        "EffectsRack#2",   "ModMatrix#0",        "ModRoutingHost#0", "LayerEdit#0",       "EnvelopeSelector#0",
        "ModMatrix#1",     "ModRoutingHost#1",   "LayerEdit#1",      "EnvelopeSelector#1", "LfoSelector#0",
        "PartNameBar#0",   "LayerBackground#0",  "Arpeggiator#0",    "VelocityPresets#0", "CustomControls#0",
        "SavePane#0",      "PatchBrowser#0",     "PatchInfo#0",      "PatchInfo#1"};
    EXPECT_EQ(log.deleted, expected);
}

// Each kind the editor builds fails in turn: nothing is left, and what was built goes
// in the reverse order of building.
TEST(PartEditor, AFailingPaneTakesDownWhatWasBuiltNewestFirst)
{
    int host = 0;
    for (int k = 0; k < int(PartPaneKind::Count); ++k) {
        const PartPaneKind kind = PartPaneKind(k);
        // These two fill pages that stay blank without a pattern host, so their failure can only
        // come about when a host is given.
        const bool hosted = kind == PartPaneKind::PatternEditor || kind == PartPaneKind::KeymapPresets;
        for (bool wrongType : {false, true}) {
            // The wrong type is tried for just these two kinds. loggedMaker then returns a
            // PlaceholderPartPane and still lists it as made, so the editor has to delete that
            // pane as well.
            if (wrongType && kind != PartPaneKind::LayerEdit && kind != PartPaneKind::EnvelopeSelector)
                continue;
            SCOPED_TRACE(std::string(partPaneKindName(kind)) + (wrongType ? " of the wrong type" : ""));
            petest::PaneLog log;
            log.failing = kind;
            log.wrongType = wrongType;
            petest::LoggedMakers makers(log);
            EditorScope s(3, hosted ? &host : nullptr);
            EXPECT_FALSE(s.editor->isBuilt());
            // PatchInfo alone may fail with nothing made before it. For another kind an empty list
            // would let the comparison below hold without testing anything.
            ASSERT_FALSE(log.made.empty() && kind != PartPaneKind::PatchInfo);
            std::vector<std::string> reversed(log.made.rbegin(), log.made.rend());
            EXPECT_EQ(log.deleted, reversed);
            EXPECT_TRUE(s.group.entries.empty());
            EXPECT_TRUE(s.window.idle.empty());
            EXPECT_EQ(s.editor->getPageCount(), 0);
            // The same value as after a successful construction, so a failed one must not leave
            // the engine's load flags in a different state.
            EXPECT_EQ(s.engine.getLoadFlags(), 0xDFFFFFFFu);
        }
    }
}

TEST(PartEditor, TheWindowsMakerFallsBackWhenAConstructionStepFails)
{
    petest::PaneLog log;
    log.failing = PartPaneKind::PatchBrowser;
    petest::LoggedMakers makers(log);
    petest::WindowStandIn window;
    PartEditorSetup setup;
    setup.firstParameter = petest::firstParameterOf(0);
    // A pane whose construction failed is not handed out; the caller gets null.
    EXPECT_EQ(makeProductPartPane(&window, setup), nullptr);
    registerPartPaneMaker(PartPaneKind::PatchBrowser, nullptr);
    // No pane is requested with the kind Count, so from here on loggedMaker fails nothing. The
    // null registered above takes the logging maker off PatchBrowser, and the same setup must now
    // give a pane.
    log.failing = PartPaneKind::Count;
    PartEditorInterface* pane = makeProductPartPane(&window, setup);
    ASSERT_NE(pane, nullptr);
    // The maker returns the interface, so the cast checks the concrete type and also gives access
    // to the sizes.
    auto* product = dynamic_cast<ProductPartPane*>(pane);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->fullWidth(), 1160);
    EXPECT_EQ(product->narrowWidth(), 890);
    EXPECT_EQ(product->height(), 670);
    // No EditorScope holds this pane and it joined no frame, so the test has to release it.
    pane->forget();
}

TEST(PartEditor, AfterConstructionTheBrowserSwitchShowsThePatchBrowserAndEffectsShowComm)
{
    EditorScope s;
    PartEditor& e = *s.editor;
    EXPECT_EQ(e.getCurrentPage(), 0);
    EXPECT_EQ(e.browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
    EXPECT_EQ(e.browserSwitch()->pageAt(1), e.patchBrowser());
    EXPECT_EQ(e.browserSwitch()->pageAt(2), e.layerPageSwitch());
    EXPECT_EQ(e.layerPageSwitch()->getPageCount(), 2);
    // Pages count from 0, so the effects switch opens on the last of its four.
    EXPECT_EQ(e.effectsSwitch()->getCurrentPage(), 3);
    EXPECT_EQ(e.effectsSwitch()->getPageCount(), 4);
    EXPECT_EQ(s.engine.getLoadFlags(), 0xDFFFFFFFu);
    EXPECT_EQ(extendedModulation, 0);
    // The layer menu offers both layers.
    ASSERT_NE(e.layerMenu(), nullptr);
    SimpleString text;
    ASSERT_TRUE(e.layerMenu()->getEntryText(0, text, false));
    EXPECT_STREQ(text.text(), "Layer A");
    // The text object is used a second time, so the result is asserted before the caption is
    // compared.
    ASSERT_TRUE(e.layerMenu()->getEntryText(1, text, false));
    EXPECT_STREQ(text.text(), "Layer B");
}

} // namespace
