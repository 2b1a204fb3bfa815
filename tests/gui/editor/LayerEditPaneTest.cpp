// The layer edit pane over a part engine in a headless frame: its pages and synth
// pages keep their indexes whatever module groups the engine reports; the section
// lamps sit where the artwork expects them; the voice multiplier's lamps and on
// switches follow "vma" and "vmt"; the lamps and switches send the multiplier with
// their own type; the click areas move between the pages; and the Edit page's
// dividers, sliders and toggles behave as a musician expects.
#include "../../engine/PartEngineUnderTest.h"
#include "BitmapButtons.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KitTestSupport.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LayerEditPage.h"
#include "LayerEditPane.h"
#include "PaneTestSupport.h"
#include "PartEditorTestSupport.h"
#include "PartPaneFactory.h"
#include "StepEnvelopePane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace layereditpanetest {

// The pane's origin in the frame. Expected lamp positions are written relative to it, so they move
// with it if it changes.
constexpr std::int32_t kX = 269;
constexpr std::int32_t kY = 0;
// Tag of the part's first parameter. The pane is addressed with tags that include it, while the
// engine takes indexes without it, which is why code that talks to the engine subtracts kP.
constexpr std::int32_t kP = 756;
// Minus one has every bit set, so a check for any single feature bit succeeds.
constexpr int kAllFeatures = -1;

// Layers lie 422 tags apart, after 7 tags of the part itself: layer 0 starts at 756 + 7 = 763 and
// layer 1 at 763 + 422 = 1185.
std::int32_t layerBase(int layer) { return kP + 7 + 422 * layer; }

// A part engine that reports only the module groups a test gives.
class FeatureEngine : public PartEngineUnderTest {
public:
    // The argument is ignored, so the engine gives the same answer whatever it is asked about.
    int64_t getFeatureFlags(int) override { return features; }
    // Has to hold its final value before a pane is made over the engine, because the set of
    // section pages the pane builds depends on it.
    int64_t features = kAllFeatures;
};

// A voice multiplier page with the on switch its pane will have.
class SwitchPage : public LayerSubPage {
public:
    explicit SwitchPage(GOControlListener* owner) : LayerSubPage(owner)
    {
        // The tag is -1 on every such page, so the tag can't tell one section's switch from
        // another's or name a parameter.
        toggle = new ToggleButton(kX + 700, kY + 500, this, -1, nullptr);
        addControl(toggle);
    }
    ~SwitchPage() override { deleteOwnedViews(); }
    // How the pane gets at the switch, both to show the multiplier's state on it and to recognise
    // a change that comes from it.
    kit::Control* onSwitch() override { return toggle; }
    ToggleButton* toggle;
};

// A source pane with a button and a lamp for each section.
class SourcePage : public LayerSubPage {
public:
    explicit SourcePage(GOControlListener* owner) : LayerSubPage(owner)
    {
        // Both arrays are filled by section number, so the LayerSubPage constants index them
        // directly. The buttons lie in one row and the lamps in another 30 below, a section every
        // 20 across.
        for (int k = 0; k < kSectionCount; ++k) {
            buttons[k] = new ToggleButton(kX + 20 * k, kY + 600, this, -1, nullptr);
            lamps[k] = new TriStateButton(kX + 20 * k, kY + 630, this, -1, nullptr);
            addControl(buttons[k]);
            addControl(lamps[k]);
        }
    }
    ~SourcePage() override { deleteOwnedViews(); }
    kit::Control* sectionButton(int k) override { return buttons[k]; }
    kit::Control* sectionLamp(int k) override { return lamps[k]; }
    ToggleButton* buttons[kSectionCount] = {};
    TriStateButton* lamps[kSectionCount] = {};
};

// One layer edit pane with the part editor's panes it shows, its changes recorded.
struct Rig {
    // Without switches, the pages array and source stay null, so a test that reaches into either
    // must pass true.
    explicit Rig(int layer = 0, int64_t features = kAllFeatures, bool switches = false)
    {
        // Set ahead of the pane's construction below, which is when the section pages are chosen.
        engine.features = features;
        group.enabled = true;
        // Stands in for the part editor's envelope selector. It is not added to the frame, so the
        // rig releases it itself.
        selector = new PlaceholderPageSwitch(&owner, PartPaneKind::EnvelopeSelector, 6);
        LayerEditSetup setup;
        setup.x = kX;
        setup.y = kY;
        setup.owner = &owner;
        // The layer's base already contains the part's base. The pane gets both, so a tag can be
        // turned into an engine index by subtracting partBase.
        setup.layerBase = layerBase(layer);
        setup.layer = layer;
        setup.engine = &engine;
        setup.partBase = kP;
        setup.pageGroup = &group;
        setup.envelopeSelector = selector;
        if (switches) {
            // These are the three sections the multiplier's types stand for. The pages are made
            // before the pane that will show them, so they start with no owner.
            for (int k : {int(LayerSubPage::kUnison), int(LayerSubPage::kHarmonics), int(LayerSubPage::kGranular)})
                setup.sectionPages[k] = pages[k] = new SwitchPage(nullptr);
            setup.sourcePane = source = new SourcePage(nullptr);
        }
        pane = new LayerEditPane(setup);
        frame.reset(new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr));
        frame->addView(pane);
        driver.reset(new kit::FrameDriver(frame.get()));
    }
    // Runs before any member is destroyed, so the pane goes while the engine, page group and
    // listener it was given still exist.
    ~Rig()
    {
        // With false the pane survives its removal from the frame, which leaves the forget call
        // below to release it.
        frame->removeView(pane, false);
        pane->forget();
        selector->forget();
    }
    std::int32_t b() const { return pane->layerBase(); }
    // Sets the engine's multiplier type and shows "vma" as the part editor does.
    void showMultiplier(float vma, int type)
    {
        // The type goes to the engine first, because a "vma" change carries no type and the pane
        // has to look it up when it lights the lamps. The engine index drops the part's base: for
        // layer 1 it is 1185 - 756 = 429 plus the offset.
        engine.setParameter(pane->layerBase() - kP + LayerEditPane::kMultiplierTypeOffset, 0, 0,
                            indexToParameterValue(type));
        // Only the pane hears of this value. The engine's own "vma" is left as it was, so a test
        // that needs it there must set it separately.
        pane->setParameter(b() + LayerEditPane::kMultiplierOffset, vma);
    }
    void clickCentre(kit::View* view, std::int32_t buttons = kit::kLButton)
    {
        const kit::Rect r = view->getViewSize();
        // A view's rectangle is in its parent's coordinates while the driver clicks in the
        // frame's, hence the conversion. The view must have a parent, so a lamp that was left out
        // of the synth pages can't be clicked this way.
        const kit::Point c = view->getParentView()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver->click(c.x, c.y, buttons);
    }
    // The changes that reached the part editor, as (tag, value).
    std::vector<std::pair<std::int32_t, float>> sent() const
    {
        std::vector<std::pair<std::int32_t, float>> out;
        // Other recorded calls are skipped, but order and repeats are kept, so comparing the
        // result also checks the sequence in which changes were sent.
        for (const auto& c : owner.calls)
            if (c.what == "valueChanged")
                out.emplace_back(c.tag, c.value);
        return out;
    }

    // Declared first, so it is set up before the other members and torn down after them.
    kittest::KitScope scope{1.0f};
    FeatureEngine engine;
    PageGroup group;
    toolkittest::RecordingListener owner;
    PlaceholderPageSwitch* selector;
    SwitchPage* pages[LayerSubPage::kSectionCount] = {};
    SourcePage* source = nullptr;
    LayerEditPane* pane;
    std::unique_ptr<kit::Frame> frame;
    // Holds a plain pointer to the frame. Being declared after it, the driver is destroyed before
    // it.
    std::unique_ptr<kit::FrameDriver> driver;
};

// ---------------------------------------------------------------------------

TEST(LayerEditPane, PagesAndSynthPagesKeepTheirIndexesWhateverModuleGroupsTheEngineHas)
{
    struct Case {
        int64_t features;
        bool waveShaper;
        bool multiplier;
    };
    // Both module groups, each one alone, then neither, so a page index that shifted when a group
    // is absent would show up.
    const Case cases[] = {{kAllFeatures, true, true},
                          {LayerEditPane::kMultiplierFeature, false, true},
                          {LayerEditPane::kWaveShaperFeature, true, false},
                          {0, false, false}};
    for (int layer = 0; layer < 2; ++layer)
        for (const Case& c : cases) {
            SCOPED_TRACE("layer " + std::to_string(layer) + " features " + std::to_string(c.features));
            Rig rig(layer, c.features);
            LayerEditPane* pane = rig.pane;
            EXPECT_EQ(pane->layerBase(), kP + 7 + 422 * layer);
            ASSERT_EQ(pane->getPageCount(), 7);
            EXPECT_EQ(pane->pageAt(LayerEditPane::kEdit), pane->editPage());
            EXPECT_NE(pane->stepEnvelopePage(), nullptr);
            EXPECT_EQ(pane->pageAt(LayerEditPane::kEnv), pane->envPage());
            EXPECT_EQ(pane->pageAt(LayerEditPane::kFilter), pane->filterPage());
            EXPECT_EQ(pane->pageAt(LayerEditPane::kModMatrix), pane->modMatrixPage());
            EXPECT_EQ(pane->pageAt(LayerEditPane::kBrowser), pane->soundSourceBrowser());
            EXPECT_EQ(pane->pageAt(LayerEditPane::kBlank), pane->blankPage());
            EXPECT_EQ(pane->pageAt(LayerEditPane::kSynth), pane->modePageSwitch());
            SwitchedPagePane* synth = pane->synthPages();
            ASSERT_EQ(synth->getPageCount(), 5);
            // The section behind each synth page, in page order. Section numbers and page numbers
            // differ: harmonics is page 4 here but section 5 in the lamp row.
            const int sections[5] = {LayerSubPage::kMain, LayerSubPage::kFm, LayerSubPage::kRing,
                                     LayerSubPage::kWaveShaper, LayerSubPage::kHarmonics};
            // Main, FM and ring exist for every engine; only the last two depend on a module
            // group.
            const bool built[5] = {true, true, true, c.waveShaper, c.multiplier};
            const char* titles[5] = {"MAIN", "FM", "RING", "WS", "HARM"};
            GOPane* placeholder = nullptr;
            pane->showPage(LayerEditPane::kSynth, false);
            for (int k = 0; k < 5; ++k) {
                SCOPED_TRACE(k);
                synth->showPage(k, false);
                EXPECT_EQ(synth->getCurrentPage(), k);
                // Holds for a section that was not built as well: its sectionPage is then the same
                // placeholder that fills the slot.
                EXPECT_EQ(synth->pageAt(k), pane->sectionPage(sections[k]));
                EXPECT_EQ(pane->backArea(sections[k]) != nullptr, built[k]);
                if (built[k]) {
                    EXPECT_STREQ(pane->shownSynthPage(), titles[k]);
                } else {
                    EXPECT_EQ(pane->shownSynthPage(), nullptr);
                    // Sections that were not built must share one placeholder. The first one found
                    // is remembered and later ones are compared with it, which happens only with
                    // features 0, where WS sets it and HARM is checked against it.
                    if (placeholder)
                        EXPECT_EQ(synth->pageAt(k), placeholder);
                    placeholder = synth->pageAt(k);
                }
            }
            // Unison and granular are built with the multiplier, but not shown.
            EXPECT_EQ(pane->backArea(LayerSubPage::kUnison) != nullptr, c.multiplier);
            EXPECT_EQ(pane->backArea(LayerSubPage::kGranular) != nullptr, c.multiplier);
            // The frame's dump names the pages as they are shown.
            pane->showPage(LayerEditPane::kEdit, false);
            const std::string edit = rig.driver->dumpTree();
            EXPECT_NE(edit.find("LayerEditPage"), std::string::npos);
            EXPECT_NE(edit.find("LayerLevelPitchPane"), std::string::npos);
            pane->showPage(LayerEditPane::kEnv, false);
            EXPECT_NE(rig.driver->dumpTree().find("StepEnvelopePane"), std::string::npos);
        }
}

TEST(LayerEditPane, SectionLampsSitInARowWithHarmonicsInTheUnisonPlace)
{
    Rig rig;
    const std::int32_t b = rig.b();
    // The last three lamps have no parameter of their own, as all of them stand for the
    // multiplier, so their tag is -1.
    const std::int32_t tags[7] = {b + 196, b + 79, b + 86, b + 409, -1, -1, -1};
    // Sections 4 and 5, unison and harmonics, share place 4. Only harmonics is shown there, at x =
    // 269 + 307 + 68 * 4 = 848. The places of the lamps that aren't shown are not compared.
    const int places[7] = {0, 1, 2, 3, 4, 4, 6};
    const bool shown[7] = {true, true, true, true, false, true, false};
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        TriStateButton* lamp = rig.pane->lamp(k);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->getTag(), tags[k]);
        const kit::Rect r = lamp->getViewSize();
        if (shown[k]) {
            EXPECT_EQ(r.left, kX + 307 + 68 * places[k]);
            EXPECT_EQ(r.top, kY + 220);
            EXPECT_EQ(lamp->getParentView(), rig.pane->synthPages());
        } else {
            EXPECT_EQ(lamp->getParentView(), nullptr);
        }
        // The area that takes the mouse reaches 5 beyond the lamp on each side, and this holds for
        // the lamps that have no parent too.
        const kit::Rect& mouse = lamp->getMouseableArea();
        EXPECT_EQ(mouse.left, r.left - 5);
        EXPECT_EQ(mouse.top, r.top - 5);
        EXPECT_EQ(mouse.right, r.right + 5);
        EXPECT_EQ(mouse.bottom, r.bottom + 5);
    }
    // The first four follow their section's on parameter.
    for (int k = 0; k < 4; ++k) {
        // The lamp is reached through its tag, as when the part editor passes a parameter on, so
        // this checks the pane's routing and not just the lamp.
        rig.pane->setParameter(tags[k], 1.0f);
        EXPECT_EQ(rig.pane->lamp(k)->getValue(), 1.0f);
    }
}

TEST(LayerEditPane, TheMultiplierLightsTheLampsAndSwitchOfItsType)
{
    // Each array of three runs in type order: 0 is unison, 1 harmonics, 2 granular.
    struct Case {
        float vma;
        int type;
        // Lamps 4, 5, 6; on switches of unison, harmonics, granular; source button and lamp.
        float lamps[3];
        float switches[3];
    };
    // A multiplier of 0.01 still counts as off and clears everything. When it is on, the lamp of
    // its type shows 1 and the other two a dim 0.3. Type 5 has no section of its own: the unison
    // lamp lights for it, yet no on switch does.
    const Case cases[] = {
        {0.01f, 1, {0, 0, 0}, {0, 0, 0}},
        {0.0f, 0, {0, 0, 0}, {0, 0, 0}},
        {0.5f, 0, {1, 0.3f, 0.3f}, {1, 0, 0}},
        {1.0f, 1, {0.3f, 1, 0.3f}, {0, 1, 0}},
        {1.0f, 2, {0.3f, 0.3f, 1}, {0, 0, 1}},
        {1.0f, 5, {1, 0.3f, 0.3f}, {0, 0, 0}},
    };
    Rig rig(0, kAllFeatures, true);
    const int sections[3] = {LayerSubPage::kUnison, LayerSubPage::kHarmonics, LayerSubPage::kGranular};
    for (const Case& c : cases) {
        SCOPED_TRACE("vma " + std::to_string(c.vma) + " type " + std::to_string(c.type));
        // Everything lit first, so that each case shows what it clears.
        for (int i = 0; i < 3; ++i) {
            rig.pages[sections[i]]->toggle->setValue(1);
            rig.source->buttons[sections[i]]->setValue(1);
            rig.source->lamps[sections[i]]->setValue(1);
        }
        rig.showMultiplier(c.vma, c.type);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const int k = sections[i];
            EXPECT_FLOAT_EQ(rig.pane->lamp(k)->getValue(), c.lamps[i]);
            EXPECT_FLOAT_EQ(rig.pages[k]->toggle->getValue(), c.switches[i]);
            // The source pane's button and lamp know no dim state: where the section lamp shows
            // 0.3 they must show 0.
            const float lit = c.lamps[i] == 1.0f ? 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(rig.source->buttons[k]->getValue(), lit);
            EXPECT_FLOAT_EQ(rig.source->lamps[k]->getValue(), lit);
        }
    }
    // The value itself goes to no control of the pane.
    EXPECT_TRUE(rig.sent().empty());
}

TEST(LayerEditPane, ANewTypeAloneMovesTheLightWhileTheMultiplierIsOn)
{
    Rig rig;
    const std::int32_t L = rig.b() - kP;
    rig.showMultiplier(1.0f, 0);
    // The helper above told only the pane that the multiplier is on. A type change brings no "vma"
    // with it, so the engine has to hold the value as well.
    rig.engine.setParameter(L + LayerEditPane::kMultiplierOffset, 0, 0, 1.0f);
    // The engine gets the new type before the pane is told, the order showMultiplier uses too.
    rig.engine.setParameter(L + LayerEditPane::kMultiplierTypeOffset, 0, 0, indexToParameterValue(1));
    rig.pane->setParameter(rig.b() + LayerEditPane::kMultiplierTypeOffset, indexToParameterValue(1));
    EXPECT_FLOAT_EQ(rig.pane->lamp(LayerSubPage::kHarmonics)->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(rig.pane->lamp(LayerSubPage::kUnison)->getValue(), 0.3f);
}

TEST(LayerEditPane, LampsAndOnSwitchesSendTheMultiplierWithTheirOwnType)
{
    // Layer 1 makes the base 1185, so a tag sent with layer 0's base would be caught.
    Rig rig(1, kAllFeatures, true);
    const std::int32_t b = rig.b();
    rig.pane->showPage(LayerEditPane::kSynth, false);
    rig.showMultiplier(1.0f, 0);
    TriStateButton* harmonics = rig.pane->lamp(LayerSubPage::kHarmonics);
    // The dim start matters: a click on a lamp at 0.3 has to send 1, not 0.
    ASSERT_FLOAT_EQ(harmonics->getValue(), 0.3f);

    // A dim lamp turns on; the lit one turns off; both with the harmonics type.
    rig.clickCentre(harmonics);
    rig.clickCentre(harmonics);
    // The granular page's switch (a click on its control, shown or not) with its type.
    rig.pages[LayerSubPage::kGranular]->toggle->setValue(1);
    // This page is not among the synth pages, so there is nothing to click. The value is set first
    // because the handler reads it from the control.
    rig.pane->valueChanged(nullptr, rig.pages[LayerSubPage::kGranular]->toggle);
    // The source pane's unison lamp.
    rig.source->lamps[LayerSubPage::kUnison]->setValue(0);
    rig.pane->valueChanged(nullptr, rig.source->lamps[LayerSubPage::kUnison]);
    // Each of the four changes sends two values: the multiplier at offset 26, then the type at
    // offset 25. The type is sent when turning off as well, and it is that of the control used,
    // not the type the engine held.
    const std::vector<std::pair<std::int32_t, float>> expected = {
        {b + 26, 1.0f}, {b + 25, indexToParameterValue(1)}, {b + 26, 0.0f}, {b + 25, indexToParameterValue(1)},
        {b + 26, 1.0f}, {b + 25, indexToParameterValue(2)}, {b + 26, 0.0f}, {b + 25, indexToParameterValue(0)}};
    EXPECT_EQ(rig.sent(), expected);
    // Another lamp goes to the part editor as it is.
    rig.owner.calls.clear();
    rig.clickCentre(rig.pane->lamp(LayerSubPage::kFm));
    // Exactly one change: a lamp outside the multiplier's three sections sends no type after it.
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent()[0].first, b + 79);
}

TEST(LayerEditPane, ClickAreasMoveBetweenThePages)
{
    struct Case {
        int area;          // a click area, or -1 - section for a synth page's back area
        int from;          // the page it lies on
        int shown;         // the page after the click
        int synthShown;    // the synth page after it (-1: not checked)
    };
    // Back areas are coded as -1 - section, which keeps even section 0 negative and so apart from
    // the click areas. Taking -1 - area gives the section back.
    const Case cases[] = {
        {LayerEditPane::kA2, LayerEditPane::kEdit, LayerEditPane::kFilter, -1},
        {LayerEditPane::kB2, LayerEditPane::kFilter, LayerEditPane::kEdit, -1},
        {LayerEditPane::kA3, LayerEditPane::kEdit, LayerEditPane::kModMatrix, -1},
        {LayerEditPane::kB3, LayerEditPane::kModMatrix, LayerEditPane::kEdit, -1},
        {LayerEditPane::kB1, LayerEditPane::kEnv, LayerEditPane::kEdit, -1},
        {LayerEditPane::kA4, LayerEditPane::kEdit, LayerEditPane::kSynth, LayerEditPane::kMainPage},
        {-1 - LayerSubPage::kRing, LayerEditPane::kSynth, LayerEditPane::kEdit, -1},
        {-1 - LayerSubPage::kHarmonics, LayerEditPane::kSynth, LayerEditPane::kEdit, -1},
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        rig.pane->showPage(c.from, false);
        kit::View* area;
        if (c.area >= 0) {
            // Away from MAIN, so that the synth area's own choice shows.
            rig.pane->synthPages()->showPage(LayerEditPane::kFmPage, false);
            area = rig.pane->area(c.area);
        } else {
            const int section = -1 - c.area;
            // The page holding the back area must be the one shown, or the click at its centre
            // would land on another page.
            rig.pane->synthPages()->showPage(
                section == LayerSubPage::kRing ? LayerEditPane::kRingPage : LayerEditPane::kHarmonicsPage, false);
            area = rig.pane->backArea(section);
        }
        ASSERT_NE(area, nullptr);
        // Forgets what switching pages may have sent, so that the check at the end sees the click
        // alone.
        rig.owner.calls.clear();
        rig.clickCentre(area);
        EXPECT_EQ(rig.pane->getCurrentPage(), c.shown);
        if (c.synthShown >= 0)
            EXPECT_EQ(rig.pane->synthPages()->getCurrentPage(), c.synthShown);
        // The click goes on to the part editor too.
        EXPECT_FALSE(rig.sent().empty());
    }
}

TEST(LayerEditPane, TheEnvAreaShowsTheEnvelopeTheSelectorChose)
{
    Rig rig;
    StepEnvelopePane* env = rig.pane->stepEnvelopePage();
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(env->getPageCount(), 4);
    // The envelope page and the selector start on different pages, 3 and 1, so ending on 1 can
    // only come from following the selector.
    env->showPage(3, false);
    rig.selector->showPage(1, false);
    rig.clickCentre(rig.pane->area(LayerEditPane::kA1));
    EXPECT_EQ(rig.pane->getCurrentPage(), LayerEditPane::kEnv);
    EXPECT_EQ(env->getCurrentPage(), 1);
}

// A routing host that counts the idle calls the layer page passes on.
struct CountingRoutingHost : GOPane {
    CountingRoutingHost(GOControlListener* owner, int layer) : GOPane(owner, -1), layer(layer) {}
    std::int32_t idle() override
    {
        // The layer number is the index here, and there are two counters, so it must be 0 or 1.
        ++calls()[layer];
        return 0;
    }
    static int* calls()
    {
        // Shared by all hosts and kept outside them, because the editor makes the hosts itself and
        // the test has no pointer to one.
        static int counts[2] = {};
        return counts;
    }
    int layer;
};

// Has the form the pane registry expects. The request's index serves as the layer number.
GOPane* makeCountingRoutingHost(const PartPaneRequest& r) { return new CountingRoutingHost(r.owner, r.index); }

TEST(LayerEditPane, ThePartEditorsRefreshReachesTheCurrentLayersPage)
{
    // Each refresh gives the edit pane of the current layer (the layer page shown
    // last) its periodic call, which passes it on to the layer's routing host,
    // whatever page the part shows now.
    petest::ScopedSettings settings;
    // Registering returns the maker that was there before; both are kept so that they can be put
    // back at the end. The makers must be in place before the editor below is built, since it
    // makes its panes through them.
    const PartPaneMakerFunction previous[2] = {
        registerPartPaneMaker(PartPaneKind::LayerEdit, makeLayerEditPane),
        registerPartPaneMaker(PartPaneKind::ModRoutingHost, makeCountingRoutingHost)};
    {
        // The inner block ends the editor's life before the earlier makers return.
        petest::EditorScope s;
        ASSERT_TRUE(s.editor->isBuilt());
        ASSERT_NE(dynamic_cast<LayerEditPane*>(s.editor->layerEditPane(1)), nullptr);
        int* calls = CountingRoutingHost::calls();
        struct Step {
            int page;
            int a, b;  // the calls one refresh adds
        };
        // The steps build on each other and can't be reordered: the main page comes after layer A
        // and must still refresh A, the effects page comes after layer B and must still refresh B.
        const Step steps[] = {{PartEditor::kLayerAPage, 1, 0},
                              {PartEditor::kMainPage, 1, 0},
                              {PartEditor::kLayerBPage, 0, 1},
                              {PartEditor::kEffectsPage, 0, 1}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.page);
            s.editor->showPage(step.page, true);
            // Cleared after the page change, so idle calls made while switching don't count
            // towards the refresh.
            calls[0] = calls[1] = 0;
            s.editor->updateMeters(0, 0);
            EXPECT_EQ(calls[0], step.a);
            EXPECT_EQ(calls[1], step.b);
        }
    }
    registerPartPaneMaker(PartPaneKind::LayerEdit, previous[0]);
    registerPartPaneMaker(PartPaneKind::ModRoutingHost, previous[1]);
}

// ---------------------------------------------------------------------------
// The Edit page

kit::Color pixel(Rig& rig, int x, int y)
{
    // The frame is drawn and the driver given an idle turn before reading, so that the pixel
    // reflects values set just before the call.
    rig.frame->drawAll();
    rig.driver->idle();
    return rig.driver->pixelAt(x, y);
}

TEST(LayerEditPage, TheDividersShowWhilePartParameter2477IsAboveZero)
{
    // The second layer shows that this parameter belongs to the part: the tag checked below is kP
    // + 2477 with no layer offset.
    Rig rig(1);
    LayerEditPage* page = rig.pane->layerEditPage();
    DividerLine* lines[3] = {page->divider(0), page->divider(1), page->levelPitch()->divider()};
    for (DividerLine* line : lines)
        EXPECT_EQ(line->getTag(), kP + 2477);
    for (float value : {0.0f, 0.2f, 1.0f}) {
        SCOPED_TRACE(value);
        rig.pane->setParameter(kP + 2477, value);
        for (DividerLine* line : lines) {
            const kit::Rect r = line->getViewSize();
            const kit::Color c = pixel(rig, int(r.left + 5), int(r.top + 1));
            // The colour of a lit divider, compared exactly. Any other colour counts as not lit.
            const bool lit = c.red == 0xc7 && c.green == 0xbc && c.blue == 0x46;
            EXPECT_EQ(lit, value > 0) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
        }
    }
}

TEST(LayerEditPage, GainSlidersReturnToUnityAndTheTogglesStartAndSwitchAsTheyShould)
{
    Rig rig;
    LayerEditPage* page = rig.pane->layerEditPage();
    // Fixes the number the checks below rely on, so a changed gain curve fails here first.
    ASSERT_FLOAT_EQ(unityGainKnob(), 0.75f);
    for (kit::Control* slider :
         {static_cast<kit::Control*>(page->filterGain()), static_cast<kit::Control*>(page->levelPitch()->amplitude())}) {
        SCOPED_TRACE(slider->getTag());
        EXPECT_FLOAT_EQ(slider->getValue(), 0.75f);
        // Moved off unity first, otherwise the click below would prove nothing.
        slider->setValue(0.1f);
        rig.clickCentre(slider, kit::kDefaultValueClick);
        EXPECT_FLOAT_EQ(slider->getValue(), 0.75f);
    }
    EXPECT_EQ(page->filterGain()->getTag(), rig.b() + 331);
    EXPECT_EQ(page->levelPitch()->amplitude()->getTag(), rig.b() + 22);

    // Key tracking starts on and reports to the Edit page itself.
    ToggleButton* key = page->levelPitch()->keyTrack();
    EXPECT_EQ(key->getValue(), 1.0f);
    EXPECT_EQ(key->getListener(), page);
    rig.clickCentre(key);
    ASSERT_FALSE(rig.sent().empty());
    // The page is the toggle's listener, yet the change still arrives at the part editor, so the
    // page must pass it on. One click takes the toggle from its starting 1 to 0.
    EXPECT_EQ(rig.sent().back(), std::make_pair(rig.b() + 19, 0.0f));

    // An invert switch shows on only above one half; the filter switch above 0.01.
    struct Case {
        ToggleButton* toggle;
        float value;
        bool on;
    };
    // The pairs sit close around the limits: an invert switch at exactly 0.5 is still off and at
    // 0.51 is on, while 0.4 already turns the filter switch on.
    const Case cases[] = {{page->keyInvert(), 0.4f, false}, {page->keyInvert(), 0.6f, true},
                          {page->envInvert(), 0.5f, false}, {page->envInvert(), 0.51f, true},
                          {page->filterOn(), 0.4f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle->getTag());
        const kit::Rect r = c.toggle->getViewSize();
        const int px = int(r.left + r.width() / 2), py = int(r.top + r.height() / 2);
        // The toggle's looks at 0 and at 1 are sampled first and serve as references, so no
        // colours of the artwork are written into the test.
        c.toggle->setValue(0);
        const kit::Color off = pixel(rig, px, py);
        c.toggle->setValue(1);
        const kit::Color on = pixel(rig, px, py);
        // If both states had the same colour at the centre, the comparison below would pass
        // whatever was drawn.
        ASSERT_FALSE(off.red == on.red && off.green == on.green && off.blue == on.blue);
        // What counts is the picture drawn for an in-between value, as getValue would return the
        // value itself and say nothing about which state is shown.
        c.toggle->setValue(c.value);
        const kit::Color shown = pixel(rig, px, py);
        const kit::Color& expected = c.on ? on : off;
        EXPECT_TRUE(shown.red == expected.red && shown.green == expected.green && shown.blue == expected.blue);
    }
}

} // namespace layereditpanetest
