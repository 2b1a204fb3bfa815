// The part's Main page in the product's own editor: the plug-in started by the test
// host through its entry point, the part editor's makers registered as the module
// registers them, the editor opened headless and driven by injected clicks and menu
// choices. Part 0's "Main" tab shows the part settings pane; its velocity presets set
// the master's curve parameters in one undo step; its glide time, gain, octave and
// glide toggles send what the engine keeps and follow the engine back; its layers page
// follows the layers' types; its tuning menu follows tuning files python3 writes; its
// pictures come from JPEGs ImageMagick makes; and its pixels are those of the bundle's
// bitmaps and texts as python3 reads the rendered PNG.
#include "BitmapButtons.h"
#include "ImageControl.h"
#include "InfoPane.h"
#include "IntArray.h"
#include "KitTestSupport.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LayerInfoPanes.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartSettingsPane.h"
#include "ScrollBar.h"
#include "PatchImageView.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "TuningAndNumberMenus.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VelocityCurvePresetsPane.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace productpartsettings {

using brastel::test::runCommand;

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr std::int32_t kPartStride = 2974;

std::int32_t baseOf(int part) { return 756 + kPartStride * part; }

std::string scriptPath(const char* name)
{
    return brastel::test::sourcePath(std::string("tests/gui/editor/scripts/") + name);
}

// Hears what the pane sends its owner, in order, and passes it on.
struct OwnerTap : GOControlListener {
    explicit OwnerTap(GOPane* pane) : pane_(pane), next_(pane->getOwner()) { pane->setOwner(this); }
    ~OwnerTap() override { pane_->setOwner(next_); }
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        seen.emplace_back(control->getTag(), control->getValue());
        if (next_)
            next_->valueChanged(context, control);
    }
    std::vector<std::pair<std::int32_t, float>> seen;

private:
    GOPane* pane_;
    GOControlListener* next_;
};

// Part `part`'s editor on its Main page, reached by the part's tab and the page's tab.
PartSettingsPane* showMainPage(producteditor::Session& s, int part, PartEditor** editorOut = nullptr)
{
    s.driver->click(kX + 245 + 33 * part + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(part));
    if (!editor)
        return nullptr;
    s.driver->click(kX + 231 + 60 * PartEditor::kMainPage + 30, 117 + 10);
    // The patch browser beside the pages lies over the page's right part in this
    // window's layout: the switch beside the pages goes to its blank page.
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(1);
    if (editorOut)
        *editorOut = editor;
    return dynamic_cast<PartSettingsPane*>(editor->mainPage());
}

// The product's editor, opened on part `part`'s Main page by openMainPage.
class ProductPartSettings : public ::testing::Test {
protected:
    bool openMainPage(int part = 0)
    {
        if (!s.open())
            return false;
        pane = showMainPage(s, part, &editor);
        return pane != nullptr;
    }
    PartEditorInstalled installed;
    producteditor::Session s;
    kit::ScriptedResponder user;
    PartEditor* editor = nullptr;
    PartSettingsPane* pane = nullptr;
};

// A value set in the engine as automation sets it; the window's idle calls bring it
// to the editor.
void fromEngine(producteditor::Session& s, std::int32_t tag, float value)
{
    s.master->setParameterAndNotifyHooks(tag, 0, 0, value);
    s.idle(2);
}

// The centre of state `index` of a strip switch of `states` equal states, in the window.
kit::Point stateCentre(StripSwitch* strip, int index, int states)
{
    const kit::Rect r = strip->getViewSize();
    const double w = (r.right - r.left) / states;
    return strip->localToFrame(kit::Point(r.left + w * index + w / 2, (r.top + r.bottom) / 2));
}

void clickAt(producteditor::Session& s, const kit::Point& p)
{
    s.driver->click(p.x, p.y);
    s.idle(1);
}

int entryPosition(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

// Opens the menu with a click and picks the entry of that text, as the musician does.
bool chooseEntry(producteditor::Session& s, kit::ScriptedResponder& user, kit::View* menu, const std::string& entry)
{
    user.queueMenuCancel();
    productpane::click(s, menu);
    if (user.requests().empty()) {
        ADD_FAILURE() << "the press did not reach the menu";
        return false;
    }
    const int at = entryPosition(user.requests().back(), entry);
    if (at < 0) {
        ADD_FAILURE() << "no entry [" << entry << "]";
        return false;
    }
    user.queueMenuEntry(at);
    productpane::click(s, menu);
    s.idle(1);
    return true;
}

std::vector<float> curveParameters(producteditor::Session& s, std::int32_t P)
{
    return {s.master->getParameter(P + 2514), s.master->getParameter(P + 2515), s.master->getParameter(P + 2516),
            s.master->getParameter(P + 2517)};
}

TEST_F(ProductPartSettings, VelocityPresetThreeSetsTheCurveInOneUndoStepAndNoneWhileUndoIsHeld)
{
    // The factory multi gives part 0 its straight curve.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    EXPECT_TRUE(GOPane::isShownInFrame(pane->velocityPresets()));
    EXPECT_EQ(pane->getPaneId(), baseOf(0));
    const std::int32_t P = baseOf(0);
    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);

    const int steps = undo->stepCount();
    std::vector<std::pair<std::int32_t, float>> sent;
    {
        OwnerTap tap(pane);
        clickAt(s, stateCentre(pane->velocityPresets(), 3, 4));
        sent = tap.seen;
    }
    const std::vector<std::pair<std::int32_t, float>> preset3 = {
        {P + 2514, 0.5f}, {P + 2515, 0.5f}, {P + 2516, 0.0f}, {P + 2517, 1.0f}};
    EXPECT_EQ(sent, preset3);
    EXPECT_EQ(curveParameters(s, P), (std::vector<float>{0.5f, 0.5f, 0.0f, 1.0f}));
    ASSERT_EQ(undo->stepCount(), steps + 1);
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Velocity Curve");
    EXPECT_FALSE(undo->isSuspended());
    // The switch stands on the preset the engine's values make.
    EXPECT_EQ(pane->velocityPresets()->getIndex(), 3);

    // Another operation holds recording: no step, the four values still go.
    clickAt(s, stateCentre(pane->velocityPresets(), 1, 4));
    EXPECT_EQ(curveParameters(s, P), (std::vector<float>{0.2f, 0.8f, 0.5f, 0.5f}));
    const int before = undo->stepCount();
    constexpr std::int32_t kOtherToken = 4242;
    undo->suspend(kOtherToken);
    {
        OwnerTap tap(pane);
        clickAt(s, stateCentre(pane->velocityPresets(), 3, 4));
        sent = tap.seen;
    }
    EXPECT_EQ(sent, preset3);
    EXPECT_EQ(undo->stepCount(), before);
    // The preset's own resume leaves the other suspension alone.
    EXPECT_TRUE(undo->isSuspended());
    undo->resume(kOtherToken);
    EXPECT_FALSE(undo->isSuspended());
    EXPECT_EQ(curveParameters(s, P), (std::vector<float>{0.5f, 0.5f, 0.0f, 1.0f}));
}

TEST_F(ProductPartSettings, TheVelocityButtonOpensTheVelPage)
{
    ASSERT_TRUE(openMainPage());
    ASSERT_FALSE(s.editor->isInEditGesture());
    productpane::click(s, pane->velocityButton());
    s.idle(1);
    // The press took the button off the screen; its gesture still ends, or the editor
    // would merge every later change of a parameter into one undo step.
    EXPECT_FALSE(s.editor->isInEditGesture());
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kVelocityPage);
    EXPECT_EQ(pane->velocityPresetsPane(), editor->velocityPane());
    EXPECT_TRUE(GOPane::isShownInFrame(editor->velocityPane()));
}

// A layer's information pane is closed until its button on the layers page opens it:
// closed, nothing of it shows and the page beneath takes the clicks; its close label
// or another part page closes it again.
TEST_F(ProductPartSettings, ALayersInformationPaneOpensFromItsButtonAndClosesWithItsLabel)
{
    ASSERT_TRUE(openMainPage());
    auto* info = dynamic_cast<PartLayerInfoPane*>(editor->infoPane(1));
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(GOPane::isShownInFrame(info));
    EXPECT_EQ(info->infoPage(), 0);

    // Layer B plays a sound source, whose page holds the button; the musician's way
    // there: the switch's second state shows the layers page.
    fromEngine(s, baseOf(0) + 429, indexToParameterValue(10000));
    clickAt(s, stateCentre(pane->pageSwitch()->pageSwitch(), 1, 2));
    ASSERT_EQ(pane->pageSwitch()->getCurrentPage(), 1);
    productpane::click(s, pane->layerInfoButton(1));
    s.idle(1);
    EXPECT_EQ(info->infoPage(), 1);
    EXPECT_TRUE(GOPane::isShownInFrame(info));
    EXPECT_FALSE(GOPane::isShownInFrame(editor->infoPane(0)));

    // The close label of its information view closes it; a page change closes it too.
    ASSERT_NE(info->infoPane(), nullptr);
    clickAt(s, stateCentre(info->viewSwitch(), 2, PatchInfoPane::kViews));
    ASSERT_EQ(info->shownView(), 2);
    productpane::click(s, info->infoPane()->closeLabel());
    s.idle(1);
    EXPECT_EQ(info->infoPage(), 0);
    EXPECT_FALSE(GOPane::isShownInFrame(info));
    productpane::click(s, pane->layerInfoButton(1));
    s.idle(1);
    ASSERT_EQ(info->infoPage(), 1);
    productpane::click(s, pane->velocityButton());
    s.idle(1);
    EXPECT_EQ(info->infoPage(), 0);
    EXPECT_FALSE(GOPane::isShownInFrame(info));
}

TEST_F(ProductPartSettings, TheGlideTimeSliderFollowsItsCurveBothWays)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    const std::int32_t P = baseOf(0);
    VertSlider* slider = pane->glideTime();
    ASSERT_EQ(slider->getTag(), P + 2551);

    // Position to parameter: the slider itself never reaches the owner.
    struct Move {
        float position;
        float sent;
    };
    for (const Move& m : {Move{0.5f, 0.25f}, Move{1.0f, 1.0f}, Move{0.2f, 0.1f}, Move{0.0f, 0.0f}}) {
        OwnerTap tap(pane);
        slider->setValue(m.position);
        pane->valueChanged(nullptr, slider);
        ASSERT_EQ(tap.seen.size(), 1u) << m.position;
        EXPECT_EQ(tap.seen[0].first, P + 2551);
        EXPECT_NEAR(tap.seen[0].second, m.sent, 1e-6) << m.position;
        EXPECT_NEAR(s.master->getParameter(P + 2551), m.sent, 1e-6) << m.position;
    }
    // Parameter to position, through the editor's own update from the engine.
    struct Value {
        float value;
        float position;
    };
    for (const Value& v : {Value{0.25f, 0.5f}, Value{1.0f, 1.0f}, Value{0.1f, 0.2f}, Value{0.55f, 0.7f}}) {
        fromEngine(s, P + 2551, v.value);
        EXPECT_NEAR(slider->getValue(), v.position, 1e-6) << v.value;
    }
    // A drag of the handle in the window reaches the engine through the curve.
    fromEngine(s, P + 2551, 0.0f);
    const kit::Rect r = slider->getViewSize();
    const kit::Point bottom = slider->localToFrame(kit::Point((r.left + r.right) / 2, r.bottom - 3));
    s.driver->mouseDown(bottom.x, bottom.y);
    for (int k = 1; k <= 4; ++k)
        s.driver->mouseMoved(bottom.x, bottom.y - 20 * k);
    s.driver->mouseUp(bottom.x, bottom.y - 80);
    s.idle(1);
    const float u = slider->getValue();
    EXPECT_GT(u, 0.0f);
    EXPECT_NEAR(s.master->getParameter(P + 2551), PartSettingsPane::glidePositionToValue(u), 1e-6);
}

TEST_F(ProductPartSettings, GainEntryTwentyFourIsUnityAndTheGainSelectsItBack)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    productpane::ResponderScope scope(&user);
    const std::int32_t P = baseOf(0);

    ASSERT_TRUE(chooseEntry(s, user, pane->gainMenu(), " -6 db"));
    EXPECT_EQ(pane->gainMenu()->getSelectedIndex(), 18);
    EXPECT_FLOAT_EQ(s.master->getParameter(P + 2499), levelStepToGain(-6));
    {
        OwnerTap tap(pane);
        ASSERT_TRUE(chooseEntry(s, user, pane->gainMenu(), " 0 db"));
        // Only the gain goes, never the menu's own step value.
        ASSERT_EQ(tap.seen.size(), 1u);
        EXPECT_EQ(tap.seen[0].first, P + 2499);
        EXPECT_FLOAT_EQ(tap.seen[0].second, levelStepToGain(0));
    }
    EXPECT_FLOAT_EQ(s.master->getParameter(P + 2499), levelStepToGain(0));
    // Gains select their entries back: unity, the ends of the table.
    for (int step : {0, -24, 10, 3}) {
        fromEngine(s, P + 2499, levelStepToGain(step));
        EXPECT_EQ(pane->gainMenu()->getSelectedIndex(), step + 24) << step;
    }
}

TEST_F(ProductPartSettings, TheOctaveMenuSetsBothLayersThenItself)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    productpane::ResponderScope scope(&user);
    const std::int32_t P = baseOf(0);
    std::vector<std::pair<std::int32_t, float>> sent;
    {
        OwnerTap tap(pane);
        ASSERT_TRUE(chooseEntry(s, user, pane->octaveMenu(), "+1"));
        sent = tap.seen;
    }
    const float plusOne = pane->octaveMenu()->getValue();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(P + 19, plusOne));
    EXPECT_EQ(sent[1], std::make_pair(P + 441, plusOne));
    EXPECT_EQ(sent[2], std::make_pair(P + 19, plusOne));
    EXPECT_EQ(s.master->getParameter(P + 19), plusOne);
    EXPECT_EQ(s.master->getParameter(P + 441), plusOne);
}

TEST_F(ProductPartSettings, TheGlideTogglesLinkWithoutSendingOnAnUpdate)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    const std::int32_t P = baseOf(0);
    fromEngine(s, P + 17, 0.0f);
    fromEngine(s, P + 439, 0.0f);
    EXPECT_EQ(pane->bothGlide()->getValue(), 0.0f);
    {
        OwnerTap tap(pane);
        fromEngine(s, P + 439, 1.0f);
        EXPECT_TRUE(tap.seen.empty());
    }
    EXPECT_EQ(pane->glideToggle(1)->getValue(), 1.0f);
    EXPECT_EQ(pane->bothGlide()->getValue(), 1.0f);
    EXPECT_EQ(pane->bothGlide()->getListener(), pane);
    fromEngine(s, P + 439, 0.0f);
    EXPECT_EQ(pane->bothGlide()->getValue(), 0.0f);

    // The both-layers toggle clicked: both layers' glide, then itself.
    OwnerTap tap(pane);
    productpane::click(s, pane->bothGlide());
    s.idle(1);
    ASSERT_EQ(tap.seen.size(), 3u);
    EXPECT_EQ(tap.seen[0], std::make_pair(P + 17, 1.0f));
    EXPECT_EQ(tap.seen[1], std::make_pair(P + 439, 1.0f));
    EXPECT_EQ(tap.seen[2].first, -1);
    EXPECT_EQ(s.master->getParameter(P + 17), 1.0f);
    EXPECT_EQ(s.master->getParameter(P + 439), 1.0f);
}

TEST_F(ProductPartSettings, TheLayerTypeChoosesTheSourceOrTheWaveformPage)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    const std::int32_t P = baseOf(0);
    auto* synth = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(synth, nullptr);
    for (int l = 0; l < 2; ++l) {
        const std::int32_t tag = P + 7 + 422 * l;
        fromEngine(s, tag, indexToParameterValue(10000));
        EXPECT_EQ(pane->layerPageSwitch(l)->getCurrentPage(), 0) << l;
        for (int type = 0; type <= 6; ++type) {
            SimpleString want;
            if (!synth->waveformTypeName(type, want))
                continue;
            fromEngine(s, tag, indexToParameterValue(type));
            EXPECT_EQ(pane->layerPageSwitch(l)->getCurrentPage(), 1) << l << " " << type;
            EXPECT_STREQ(pane->waveformLabel(l)->text(), want.text()) << l << " " << type;
        }
        pane->setParameter(tag, indexToParameterValue(10000));
        EXPECT_EQ(pane->layerPageSwitch(l)->getCurrentPage(), 0) << l;
    }
}

TEST_F(ProductPartSettings, TheTuningMenuFollowsTheEnginesTuningFile)
{
    ASSERT_TRUE(s.open());
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string folder = TuningFileMenu::folderFor(data.text()).text();
    // Two scales python3 writes: a just-intonation major scale, and equal temperament.
    std::ostringstream command;
    command << brastel::test::systemPython() << " - <<'EOF'\n"
            << "import os\n"
            << "folder = " << "'" << folder << "'\n"
            << "os.makedirs(folder, exist_ok=True)\n"
            << "just = [1, 9/8, 5/4, 4/3, 3/2, 5/3, 15/8, 2]\n"
            << "import math\n"
            << "with open(os.path.join(folder, 'Just Major.tun'), 'w') as f:\n"
            << "    f.write('[Tuning]\\n')\n"
            << "    for n in range(128):\n"
            << "        o, d = divmod(n - 60, 7)\n"
            << "        f.write('note %d=%.4f\\n' % (n, 6000 + 1200 * (o + math.log2(just[d]))))\n"
            << "for name in ('Equal Temperament.tun', 'A.tun'):\n"
            << "  with open(os.path.join(folder, name), 'w') as f:\n"
            << "    f.write('[Tuning]\\n')\n"
            << "    for n in range(128):\n"
            << "        f.write('note %d=%d\\n' % (n, n * 100))\n"
            << "EOF";
    ASSERT_EQ(runCommand(command.str()), 0);

    pane = showMainPage(s, 0);
    ASSERT_NE(pane, nullptr);
    const std::int32_t P = baseOf(0);
    auto* synth = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(synth, nullptr);

    // No tuning file: equal temperament, no marker.
    pane->setParameter(P + 1, 0.0f);
    EXPECT_STREQ(pane->tuningMenu()->getFixedLabel(), "Equal Temperament");
    EXPECT_FALSE(pane->tuningMarker()->isVisible());

    const std::string just = folder + "/Just Major.tun";
    ASSERT_NE(synth->loadTuningFile(just.c_str(), 1), 0);
    pane->setParameter(P + 1, 1.0f);
    EXPECT_STREQ(pane->tuningMenu()->getFixedLabel(), "Just Major");
    EXPECT_TRUE(pane->tuningMarker()->isVisible());
    // The menu lists the file it shows.
    SimpleString selected;
    pane->tuningMenu()->getSelectedText(selected);
    EXPECT_STREQ(selected.text(), "Just Major");

    // A name of one letter leaves equal temperament shown.
    ASSERT_NE(synth->loadTuningFile((folder + "/A.tun").c_str(), 1), 0);
    pane->setParameter(P + 1, 0.5f);
    EXPECT_STREQ(pane->tuningMenu()->getFixedLabel(), "Equal Temperament");
    EXPECT_FALSE(pane->tuningMarker()->isVisible());
    ASSERT_NE(synth->loadTuningFile(just.c_str(), 1), 0);
    pane->setParameter(P + 1, 1.0f);
    EXPECT_TRUE(pane->tuningMarker()->isVisible());

    // Only the menu's own tag loads a file.
    pane->loadTuningFile((folder + "/Equal Temperament.tun").c_str(), 3);
    EXPECT_EQ(std::string(synth->tuningPath().text()), just);

    // Chosen in the menu: the engine plays the file and the marker follows.
    productpane::ResponderScope scope(&user);
    ASSERT_TRUE(chooseEntry(s, user, pane->tuningMenu(), "Equal Temperament"));
    EXPECT_NE(std::string(synth->tuningPath().text()).find("Equal Temperament.tun"), std::string::npos);
    EXPECT_FALSE(pane->tuningMarker()->isVisible());
    ASSERT_TRUE(chooseEntry(s, user, pane->tuningMenu(), "Just Major"));
    EXPECT_EQ(std::string(synth->tuningPath().text()), just);
    EXPECT_TRUE(pane->tuningMarker()->isVisible());
}

TEST_F(ProductPartSettings, TheTimeScaleMarkerShowsForEveryScaleButNormal)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    productpane::ResponderScope scope(&user);
    const std::int32_t P = baseOf(0);
    const char* const scales[] = {"1/4", "1/3", "Half", "Normal", "Double", "X3", "X4"};
    for (int i = 0; i < 7; ++i) {
        fromEngine(s, P + 2526, indexToParameterValue(i));
        EXPECT_EQ(pane->timeScaleMarker()->isVisible(), i != 3) << scales[i];
    }
    // Chosen in the window: the engine's value comes back and sets the marker.
    ASSERT_TRUE(chooseEntry(s, user, pane->timeScaleMenu(), "Double"));
    s.idle(2);
    EXPECT_EQ(pane->timeScaleMenu()->getSelectedIndex(), 4);
    EXPECT_TRUE(pane->timeScaleMarker()->isVisible());
    ASSERT_TRUE(chooseEntry(s, user, pane->timeScaleMenu(), "Normal"));
    s.idle(2);
    EXPECT_FALSE(pane->timeScaleMarker()->isVisible());
}

TEST_F(ProductPartSettings, ThePerPartControlsCarryTheMasterIndexesOfTheirPart)
{
    ASSERT_TRUE(s.open());
    for (int part : {0, 7}) {
        pane = showMainPage(s, part);
        ASSERT_NE(pane, nullptr) << part;
        EXPECT_EQ(pane->partNumber(), part);
        EXPECT_EQ(pane->base(), baseOf(part));
        // The part's MIDI channel and output: indexes 313 + p and 296 + p.
        IntArray tags;
        pane->collectParameterTags(tags, true, false);
        for (std::int32_t tag : {129 + part, 146 + part, 163 + part, 214 + part, 296 + part, 313 + part})
            EXPECT_TRUE(tags.contains(tag)) << part << " " << tag;
        EXPECT_EQ(pane->layerModeMenu()->getTag(), baseOf(part) + 2477);
        EXPECT_EQ(pane->layerModeMenu()->getParentView(), nullptr);
    }
}

TEST_F(ProductPartSettings, ShowDescriptionPutsTheLastDescriptionInTheList)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    LibraryItemRef ref;
    ref.attributes.setAttribute("Description", "A warm pad", true);
    ref.attributes.setAttribute("Description", "Slow strings over a choir", true);
    pane->showDescription(&ref);
    ASSERT_GE(pane->descriptionList()->lineCount(), 1);
    SimpleString all;
    for (int i = 0; i < pane->descriptionList()->lineCount(); ++i) {
        SimpleString line;
        pane->descriptionList()->getLineText(i, line);
        all.append(line.text());
    }
    EXPECT_NE(std::string(all.text()).find("Slow strings over a choir"), std::string::npos) << all.text();
    EXPECT_EQ(std::string(all.text()).find("A warm pad"), std::string::npos) << all.text();
    pane->showDescription(nullptr);
    EXPECT_EQ(pane->descriptionList()->lineCount(), 0);
}

TEST_F(ProductPartSettings, TheDescriptionIsAFramedFieldHoldingItsScrollBarClearOfTheTriggerSwitch)
{
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    ListPane* description = pane->descriptionList();
    TextLabel* face = pane->descriptionFace();
    ASSERT_NE(face, nullptr) << "the description is drawn without a field behind it";
    // A field a person sees: opaque, with a drawn frame, on the list's page, where the list is.
    EXPECT_FALSE(face->getTransparency());
    EXPECT_FALSE(face->getFrameColor().isNoColor());
    EXPECT_EQ(face->getParentView(), static_cast<GOPane*>(description)->getParentView());
    const kit::Rect field = face->frameRect();
    const kit::Rect list = static_cast<GOPane*>(description)->frameRect();
    EXPECT_NEAR(field.left, list.left, 0.5);
    EXPECT_NEAR(field.top, list.top, 0.5);
    EXPECT_LE(field.right, list.right + 0.5);
    EXPECT_NEAR(field.bottom, list.bottom, 0.5);
    // Its scroll bar stands inside it, at its right edge, as tall as the list.
    ScrollBar* bar = description->getScrollBar();
    ASSERT_NE(bar, nullptr);
    const kit::Rect b = bar->frameRect();
    EXPECT_TRUE(b.left >= field.left && b.right <= field.right + 0.5 && b.top >= field.top - 0.5 &&
                b.bottom <= field.bottom + 0.5)
        << b.left << "," << b.top << " " << b.right << "," << b.bottom;
    EXPECT_NEAR(b.right, field.right, 2.0);
    // No state of the trigger switch lies under the field.
    ASSERT_NE(pane->triggerDisplay(), nullptr);
    const kit::Rect t = pane->triggerDisplay()->frameRect();
    const bool apart = t.right <= field.left + 0.5 || field.right <= t.left + 0.5 || t.bottom <= field.top + 0.5 ||
                       field.bottom <= t.top + 0.5;
    EXPECT_TRUE(apart) << "trigger " << t.left << "-" << t.right << " field " << field.left << "-" << field.right;
}

TEST_F(ProductPartSettings, ThePageRendersItsBitmapsTextsAndMeters)
{
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    ASSERT_TRUE(s.open());
    // The bundle's pictures beside the module: Contents/<arch>/module, Contents/Resources.
    std::string resources = BRASTEL_MODULE;
    resources = resources.substr(0, resources.find_last_of('/'));
    resources = resources.substr(0, resources.find_last_of('/')) + "/Resources";
    for (int part : {0, 7}) {
        pane = showMainPage(s, part);
        ASSERT_NE(pane, nullptr) << part;
        pane->setLevelMeters(0.0f, 0.0f);
        s.idle(1);
        const std::string png = brastel::test::makeTempDir("mainpage") + "/main.png";
        ASSERT_TRUE(s.driver->renderToPng(png));
        // The pane's origin in the window: the tuning menu stands at (41, 234) from it.
        const kit::Rect menu = pane->tuningMenu()->getViewSize();
        const kit::Point menuAt = pane->tuningMenu()->localToFrame(kit::Point(menu.left, menu.top));
        const int ox = int(menuAt.x) - 41, oy = int(menuAt.y) - 234;
        std::ostringstream command;
        command << brastel::test::systemPython() << " '" << scriptPath("check_settings_page.py") << "' '" << png
                << "' '" << resources << "'";
        // The layer information panes of the part editor lie over the page's middle
        // (window x 367 to 843 in this layout): the checks keep to what shows. The
        // picture frame's right edge and corners, from its bitmap.
        for (const auto& at : {std::make_pair(128, 0), std::make_pair(128, 128), std::make_pair(128, 64),
                               std::make_pair(100, 0), std::make_pair(100, 128), std::make_pair(127, 64)})
            command << " bitmap:45021:" << at.first << ":" << at.second << ":" << ox + 534 + at.first << ":"
                    << oy + 202 + at.second;
        // The meters (60 x 8 at 5, 15 and 5, 21 from the level slider) at 0: no bar.
        const int mx = ox + 37 + 5, my = oy + 485 + 15;
        command << " noink:" << mx << ":" << my << ":" << mx + 60 << ":" << my + 14 << ":60,200,90";
        command << " bitmap:46202:" << 37 + 5 + 30 << ":" << 485 + 18 << ":" << mx + 30 << ":" << my + 3;
        // The labels of the left column draw their texts over the background: the
        // polyphony, channel and output menus, the trigger display.
        for (const auto& r : {std::make_pair(41, 180), std::make_pair(40, 454), std::make_pair(117, 454)})
            command << " drawn:46202:" << ox << ":" << oy << ":" << ox + r.first << ":" << oy + r.second << ":"
                    << ox + r.first + 40 << ":" << oy + r.second + 15 << ":8";
        command << " 2>&1";
        std::string said;
        EXPECT_EQ(runCommand(command.str(), &said), 0) << "part " << part << ": " << said;

        // A key held on the part's channel: the meters show the engine's levels. The
        // factory multi sounds on part 0 only; part 7's meters stay empty.
        static float buffers[16][512];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = buffers[i];
        const int channel = parameterValueToIndex(s.master->getParameter(PartSettingsPane::kChannelFirst + part));
        s.host.sendMidi(0x90 | channel, 60, 120);
        // The meters show the peaks since the last refresh: sound between the idles.
        for (int k = 0; k < 4; ++k) {
            for (int b = 0; b < 4; ++b)
                s.host.processReplacing(nullptr, outputs, 512);
            s.idle(1);
        }
        const std::string full = brastel::test::makeTempDir("mainpage") + "/full.png";
        ASSERT_TRUE(s.driver->renderToPng(full));
        std::ostringstream filled;
        filled << brastel::test::systemPython() << " '" << scriptPath("check_settings_page.py") << "' '" << full
               << "' '" << resources << "' " << (part == 0 ? "ink:" : "noink:") << mx << ":" << my << ":"
               << mx + 60 << ":" << my + 14 << (part == 0 ? ":60,200,90:8 2>&1" : ":60,200,90 2>&1");
        EXPECT_EQ(runCommand(filled.str(), &said), 0) << "part " << part << ": " << said;
        s.host.sendMidi(0x80 | channel, 60, 0);
        for (int b = 0; b < 400; ++b)
            s.host.processReplacing(nullptr, outputs, 512);
    }
}

TEST_F(ProductPartSettings, PicturesComeFromJpegsAndATruncatedOneShowsTheDefault)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    // The sound-source folder spelt in lower case: found all the same.
    const std::string sources = std::string(data.text()) + "/Soundsources";
    SimpleString images;
    {
        std::ostringstream make;
        make << "mkdir -p '" << sources << "' && convert -size 125x125 xc:'#c03020' '" << sources
             << "/Bright Keys_thumb.jpg' && convert -size 125x125 xc:'#2040c0' '" << sources
             << "/Broken Keys_thumb.jpg' && " << brastel::test::systemPython()
             << " -c \"import sys; p=sys.argv[1]; b=open(p,'rb').read(); open(p,'wb').write(b[:len(b)//3])\" '"
             << sources << "/Broken Keys_thumb.jpg'";
        ASSERT_EQ(runCommand(make.str()), 0);
    }
    ASSERT_TRUE(openMainPage()) << "part 0's Main page is not the part settings pane";
    s.master->part(0)->getImagesFolder(images);
    {
        std::ostringstream make;
        make << "mkdir -p '" << images.text() << "' && convert -size 125x125 xc:'#20a040' '" << images.text()
             << "/default sound source image_thumb.jpg'";
        ASSERT_EQ(runCommand(make.str()), 0);
    }
    pane->pageSwitch()->showPage(1, false);
    PatchImageView* picture = dynamic_cast<PatchImageView*>(pane->layerPicture(0));
    ASSERT_NE(picture, nullptr);
    auto waitDecoded = [&] {
        brastel::test::eventually([&] { return !(picture->pendingJobs() > 0 || !picture->isDecoded()); },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    };
    LibraryItemRef good;
    good.name.assign("Bright Keys");
    good.path.assign(sources.c_str());
    pane->showLayerPicture(0, &good);
    waitDecoded();
    SimpleString chosen;
    picture->getPicturePath(chosen);
    EXPECT_NE(std::string(chosen.text()).find("Bright Keys"), std::string::npos) << chosen.text();
    EXPECT_TRUE(picture->isPictureAvailable());

    LibraryItemRef broken;
    broken.name.assign("Broken Keys");
    broken.path.assign(sources.c_str());
    pane->showLayerPicture(0, &broken);
    waitDecoded();
    picture->getPicturePath(chosen);
    EXPECT_EQ(std::string(chosen.text()).find("Broken Keys"), std::string::npos) << chosen.text();
    EXPECT_NE(std::string(chosen.text()).find("default"), std::string::npos) << chosen.text();
}

} // namespace productpartsettings
