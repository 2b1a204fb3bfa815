// The envelope page of a layer over a part engine: the layouts of 4 and 6 pages, the
// controls of an envelope's editor and their tags, the "Edit" menu's time operations,
// zoom and fit, the mode buttons and the modifier keys, the step lamps and the chaos
// redraw driven by the play position the engine publishes, and the "env" presets:
// saved and loaded bit for bit as one undo step, files written and read by python3
// (floats packed by struct) and checked by xmllint, and crafted files.
#include "StepEnvelopePane.h"

#include "../../engine/PartEngineUnderTest.h"
#include "BitmapButtons.h"
#include "EnvelopeCurveView.h"
#include "FrameDriver.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KitTestSupport.h"
#include "KnobsAndFaders.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SnapAndCurves.h"
#include "StoredEnvelope.h"
#include "StripSwitches.h"
#include "TestSupport.h"
#include "UndoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace envelopeeditpanetest {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr std::int32_t kTagBase = 756;
constexpr std::int32_t kX = 40;
constexpr std::int32_t kY = 30;

// Steps are counted; no state files are completed.
class CountingUndo : public UndoManager {
public:
    void completeLastStep(const char*) override {}
};

// A part engine whose published play position the test sets.
class PositionEngine : public PartEngineUnderTest {
public:
    float envelopePlayPosition(int id) override { return id == positionId ? position : 0.0f; }
    int positionId = -1;
    float position = 0.0f;
};

struct Owner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        tags.push_back(control->getTag());
        attributes.push_back(control->getAttributePointer(GOPane::kRefreshAttribute));
        controls.push_back(control);
    }
    std::vector<std::int32_t> tags;
    std::vector<void*> attributes;
    std::vector<kit::Control*> controls;
};

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// A page of `pages` envelopes of layer 0 in a frame of its own.
struct Rig {
    explicit Rig(int pages = 6)
    {
        engine.setUndoManager(&undo);
        engine.setPartNumber(0);
        frame.reset(new kit::Frame(kit::Rect(0, 0, 1200, 700), nullptr, nullptr));
        pane = new StepEnvelopePane(&engine, kX, kY, &owner, kTagBase, 0, pages, EnvelopePaneBitmaps::product());
        frame->addView(pane);
        driver.reset(new kit::FrameDriver(frame.get()));
    }
    EnvelopeEditPane* show(int page)
    {
        pane->showPage(page, true);
        return pane->editor(page);
    }
    // Points (time, level) with linear segments.
    void setPoints(int id, const std::vector<std::pair<float, float>>& points, float zoom = 0.5f, float pan = 0.0f)
    {
        StoredEnvelope env(int(points.size()) - 1);
        for (size_t i = points.size(); i-- > 0;)
            env.setTime(int(i), 1.0f);
        for (size_t i = 0; i < points.size(); ++i) {
            env.setTime(int(i), points[i].first);
            env.setLevel(int(i), points[i].second);
        }
        env.zoom = zoom;
        env.pan = pan;
        engine.setEnvelope(id, env);
    }
    std::unique_ptr<StoredEnvelope> envelope(int id)
    {
        auto env = std::make_unique<StoredEnvelope>();
        engine.getEnvelope(id, *env);
        return env;
    }
    int stepsLabelled(const char* label)
    {
        int n = 0;
        for (int i = 0; i < undo.stepCount(); ++i)
            if (UndoStep* step = undo.getStep(i))
                n += std::string(step->label.text()) == label;
        return n;
    }

    kittest::KitScope scope;
    PositionEngine engine;
    CountingUndo undo;
    Owner owner;
    std::unique_ptr<kit::Frame> frame;
    std::unique_ptr<kit::FrameDriver> driver;
    StepEnvelopePane* pane = nullptr;
};

kit::Point centre(const kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::uint32_t bits(float v)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The envelope's points, pan and zoom as lines of hexadecimal bits, as the script
// prints them.
std::string describe(const StoredEnvelope& env, bool withHeader)
{
    std::ostringstream out;
    char line[128];
    if (withHeader) {
        std::snprintf(line, sizeof line, "c %d\npan %08x\nzoom %08x\n", env.count(), bits(env.pan), bits(env.zoom));
        out << line;
    }
    for (int i = 0; i <= env.count(); ++i) {
        std::snprintf(line, sizeof line, "point %d %08x %08x", i, bits(env.getLevel(i)), bits(env.getTime(i)));
        out << line;
        // The end point starts no segment.
        if (i < env.count()) {
            std::snprintf(line, sizeof line, " %d %08x", env.getShape(i), bits(env.getCurvature(i)));
            out << line;
        }
        out << "\n";
    }
    return out.str();
}

TEST(StepEnvelopePane, PageSwitchPlaceAndPagesFollowTheEngine)
{
    struct Case {
        int pages;
        double switchLeft;
    } cases[] = {{4, kX + 316}, {6, kX + 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        Rig rig(c.pages);
        const kit::Rect r = rig.pane->pageSwitch()->getViewSize();
        EXPECT_EQ(r.left, c.switchLeft);
        EXPECT_EQ(r.top, kY + 67);
        ASSERT_EQ(rig.pane->getPageCount(), c.pages);
        EXPECT_EQ(rig.pane->envelopeIdOfPage(0), rig.engine.firstEnvelopeOfLayer(0));
        EXPECT_EQ(rig.pane->envelopeIdOfPage(1), rig.engine.secondEnvelopeOfLayer(0));
        for (int i = 2; i < c.pages; ++i)
            EXPECT_EQ(rig.pane->envelopeIdOfPage(i), rig.engine.modEnvelopeId(i - 2)) << i;
        for (int i = 0; i < c.pages; ++i) {
            SCOPED_TRACE(i);
            const int id = rig.pane->envelopeIdOfPage(i);
            if (id < 0) {
                EXPECT_EQ(rig.pane->editor(i), nullptr);
                EXPECT_EQ(rig.pane->pageAt(i), rig.pane->placeholder());
            } else {
                ASSERT_NE(rig.pane->editor(i), nullptr);
                EXPECT_EQ(rig.pane->editor(i)->envelopeId(), id);
                EXPECT_EQ(rig.pane->editor(i)->isModEnvelope(), i > 1);
                EXPECT_EQ(rig.pane->editor(i)->presetMenu()->getKind(), i);
            }
        }
        // The page switch shows its page, and stays above the pages.
        rig.pane->pageSwitch()->setValue(1.0f);
        rig.pane->valueChanged(nullptr, rig.pane->pageSwitch());
        EXPECT_EQ(rig.pane->getCurrentPage(), c.pages - 1);
        EXPECT_EQ(rig.pane->getChildren().back(), rig.pane->pageSwitch());
    }
    // Layers 2 and on have no envelopes of their own: placeholders.
    Rig rig(4);
    StepEnvelopePane other(&rig.engine, 0, 0, &rig.owner, kTagBase, 2, 4, EnvelopePaneBitmaps::product());
    EXPECT_EQ(other.editor(0), nullptr);
    EXPECT_EQ(other.editor(1), nullptr);
    EXPECT_EQ(other.pageAt(0), other.placeholder());
    EXPECT_EQ(other.editor(2)->envelopeId(), 2298);
}

TEST(StepEnvelopePane, TheExtraSwitchSitsOnTheLastModEnvelopePage)
{
    Rig rig(6);
    ASSERT_EQ(rig.engine.modEnvelopeCount(), 4);
    ToggleButton* extra = rig.pane->extraSwitch();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->getTag(), kTagBase + 2504);
    EXPECT_EQ(extra->getViewSize().left, kX + 722);
    EXPECT_EQ(extra->getViewSize().top, kY + 66);
    EXPECT_EQ(extra->getParentView(), rig.pane->editor(5));
    // A click reaches the owner with the part parameter.
    rig.show(5);
    rig.owner.tags.clear();
    const kit::Point c = centre(extra);
    rig.driver->click(c.x, c.y);
    ASSERT_FALSE(rig.owner.tags.empty());
    EXPECT_EQ(rig.owner.tags.back(), kTagBase + 2504);
    // Two mod envelopes: no such switch.
    PartEngineUnderTest two(0, 2);
    StepEnvelopePane pane(&two, 0, 0, &rig.owner, kTagBase, 0, 4, EnvelopePaneBitmaps::product());
    EXPECT_EQ(pane.extraSwitch(), nullptr);
}

TEST(EnvelopeEditPane, ControlsSitAtTheirPlacesWithTheBlockTags)
{
    Rig rig;
    for (int page : {0, 2}) {
        SCOPED_TRACE(page);
        EnvelopeEditPane* e = rig.pane->editor(page);
        ASSERT_NE(e, nullptr);
        const bool mod = page == 2;
        const std::int32_t t = kTagBase + e->envelopeId();
        struct Place {
            const kit::Control* control;
            double x, y;
            std::int32_t tag;
        } places[] = {
            {e->curveView(), 106, 115, t},          {e->syncToggle(), 707, 310, t + 11},
            {e->trigMode(), 628, 334, t + 12},      {e->loopToggle(), 628, 310, t + 3},
            {e->fitButton(), 807, 89, -1},          {e->zoomSlider(), 816, 126, -1},
            {e->editMenu(), 31, 96, t},             {e->presetMenu(), 516, 19, -1},
            {e->chaosTrig(), 106, 309, t + 16},     {e->autoChaos(), 32, 319, t + 15},
            // The chaos sliders one slider's height apart, the speed slider right of them:
            // clear of each other.
            {e->chaosCurves(), 182, 320, t + 18},   {e->chaosLevels(), 182, 334, t + 17},
            {e->depthSlider(), 455, 310, mod ? t + 7 : t + 13},
            {e->speedSlider(), 312, 310, t + 8},
        };
        for (const Place& p : places) {
            SCOPED_TRACE(p.control->getTypeName());
            EXPECT_EQ(p.control->getViewSize().left, kX + p.x);
            EXPECT_EQ(p.control->getViewSize().top, kY + p.y);
            EXPECT_EQ(p.control->getTag(), p.tag);
        }
        EXPECT_EQ(e->curveView()->getViewSize().width(), 676);
        EXPECT_EQ(e->curveView()->getViewSize().height(), 176);
        EXPECT_EQ(e->curveView()->getEnvelopeId(), e->envelopeId());
        EXPECT_EQ(e->editMenu()->getViewSize().width(), 55);
        EXPECT_EQ(e->editMenu()->getViewSize().height(), 19);
        EXPECT_STREQ(e->editMenu()->getFixedLabel(), "Edit");
        EXPECT_EQ(e->trigMode()->getStateCount(), 3);
        EXPECT_EQ(e->trigMode()->isVisible(), mod);
        EXPECT_EQ(e->autoChaos()->isVisible(), mod);
        EXPECT_EQ(e->chaosLevels()->getDefaultValue(), 0.5f);
        EXPECT_EQ(e->picture() != nullptr, !mod);
        if (!mod)
            EXPECT_EQ(e->picture()->getViewSize().left, kX + 497);
        for (int k = 0; k < EnvelopeEditPane::kModeButtons; ++k) {
            EXPECT_EQ(e->modeButton(k)->getViewSize().left, kX + 32);
            EXPECT_EQ(e->modeButton(k)->getViewSize().top, kY + 136 + 29 * k);
        }
        for (int i = 0; i < EnvelopeEditPane::kLamps; ++i) {
            ToggleButton* lamp = e->lamp(i);
            ASSERT_EQ(lamp != nullptr, mod) << i;
            if (!lamp)
                continue;
            EXPECT_EQ(lamp->getViewSize().left, kX + 105 + (i * 686) / 64) << i;
            EXPECT_EQ(lamp->getViewSize().top, kY + 103);
            EXPECT_FALSE(lamp->getMouseEnabled());
        }
        // The preset menu keeps the factory branch of its kind.
        const std::string folder = e->presetMenu()->getRootFolder().text();
        EXPECT_NE(folder.find("Settings Library/Presets/Factory/Envelope"), std::string::npos) << folder;
    }
    // The speed slider catches on the knob positions of speeds 1/8 .. 8.
    SliderSnapRecord* snaps = snapRecordOf(rig.pane->editor(2)->speedSlider());
    ASSERT_NE(snaps, nullptr);
    const float expected[] = {0.0139f, 0.0833f, 0.2222f, 0.5f, 0.5556f, 0.6667f, 0.8889f};
    ASSERT_EQ(snaps->pointCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(snaps->pointAt(i), expected[i], 0.0001f) << i;
}

TEST(EnvelopeEditPane, EditMenuEntriesActEveryTimeTheyAreChosen)
{
    Rig rig;
    EnvelopeEditPane* e = rig.show(0);
    const int id = e->envelopeId();
    kit::ScriptedResponder responder;
    ResponderScope scope(&responder);
    auto choose = [&](int entry) {
        responder.queueMenuEntry(entry);
        const kit::Point c = centre(e->editMenu());
        rig.driver->click(c.x, c.y);
        EXPECT_EQ(responder.pendingAnswers(), 0u);
    };
    const std::vector<std::pair<float, float>> start = {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 0.5f}, {0.3f, 0.0f}};
    struct Case {
        const char* name;
        int entry;
        int count;   // points after two choices in a row
        float end;   // end point's time after them
    } cases[] = {
        {"Repeat", EnvelopeEditPane::kRepeat, 12, -1.0f},
        {"Half time", EnvelopeEditPane::kHalfTime, 3, 1.0f},
        {"Double time", EnvelopeEditPane::kDoubleTime, 3, 0.075f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.setPoints(id, start);
        choose(c.entry);
        EXPECT_EQ(e->editMenu()->getSelectedIndex(), 0) << "back on the first entry";
        choose(c.entry);
        auto env = rig.envelope(id);
        EXPECT_EQ(env->count(), c.count);
        if (c.end >= 0)
            EXPECT_NEAR(env->getTime(env->count()), c.end, 1e-6);
        for (int i = 1; i <= env->count(); ++i)
            EXPECT_GE(env->getTime(i), env->getTime(i - 1)) << i;
        EXPECT_LE(env->getTime(env->count()), 1.0f);
        // Each choice fits the view to the envelope.
        EXPECT_FLOAT_EQ(env->pan, env->getTime(0));
        EXPECT_GE(EnvelopeCurveView::spanOfZoom(env->zoom), env->getTime(env->count()) - 1e-6f);
        EXPECT_EQ(responder.requests().back().entries,
                  (std::vector<std::string>{"Repeat", "Unrepeat", "Half time", "Double time"}));
    }
    // "Unrepeat" twice halves the count twice.
    rig.setPoints(id, start);
    choose(EnvelopeEditPane::kRepeat);
    choose(EnvelopeEditPane::kRepeat);
    choose(EnvelopeEditPane::kUnrepeat);
    choose(EnvelopeEditPane::kUnrepeat);
    EXPECT_EQ(rig.envelope(id)->count(), 3);
    // Every choice went on to the owner with the envelope's first tag.
    EXPECT_EQ(rig.owner.tags.back(), kTagBase + id);
}

TEST(EnvelopeEditPane, ZoomSliderStoresAtLeastAFifthAndFitShowsTheWholeEnvelope)
{
    Rig rig;
    EnvelopeEditPane* e = rig.show(2);
    const int id = e->envelopeId();
    struct Case {
        float slider, stored;
    } cases[] = {{0.0f, 0.2f}, {0.1f, 0.2f}, {0.2f, 0.2f}, {0.65f, 0.65f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        rig.setPoints(id, {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 0.5f}, {0.3f, 0.0f}}, 0.5f);
        e->zoomSlider()->setValue(c.slider);
        e->valueChanged(nullptr, e->zoomSlider());
        EXPECT_FLOAT_EQ(rig.envelope(id)->zoom, c.stored);
        EXPECT_EQ(rig.owner.controls.back(), e->zoomSlider());
    }
    // Fit: a long envelope seen through a narrow window is shown whole.
    rig.setPoints(id, {{0.0f, 0.0f}, {0.2f, 1.0f}, {0.5f, 0.5f}, {0.7f, 0.0f}}, 0.3f, 0.4f);
    e->fitButton()->setValue(1.0f);
    e->valueChanged(nullptr, e->fitButton());
    auto env = rig.envelope(id);
    EXPECT_FLOAT_EQ(env->pan, 0.0f);
    EXPECT_GE(EnvelopeCurveView::spanOfZoom(env->zoom), 0.7f);
    EXPECT_LT(EnvelopeCurveView::spanOfZoom(env->zoom - 0.004f), 0.7f) << "and no wider than needed";
    // The release of the button does nothing more.
    rig.setPoints(id, {{0.0f, 0.0f}, {0.2f, 1.0f}, {0.5f, 0.5f}, {0.7f, 0.0f}}, 0.3f, 0.4f);
    e->fitButton()->setValue(0.0f);
    e->valueChanged(nullptr, e->fitButton());
    EXPECT_FLOAT_EQ(rig.envelope(id)->zoom, 0.3f);
    // The envelope's first tag makes the slider follow the stored zoom, and nothing else.
    e->zoomSlider()->setValue(0.9f);
    e->editMenu()->selectIndex(2, false);
    const float menu = e->editMenu()->getValue();
    e->setParameter(kTagBase + id, 0.0f);
    EXPECT_FLOAT_EQ(e->zoomSlider()->getValue(), 0.3f);
    EXPECT_EQ(e->editMenu()->getValue(), menu);
    EXPECT_EQ(e->editMenu()->getSelectedIndex(), 2);
    // Other tags show their values.
    e->setParameter(kTagBase + id + EnvelopeEditPane::kSync, 1.0f);
    EXPECT_FLOAT_EQ(e->syncToggle()->getValue(), 1.0f);
}

TEST(EnvelopeEditPane, LampsFollowThePublishedPositionAndAutoChaosRedrawsAtARestart)
{
    Rig rig;
    EnvelopeEditPane* e = rig.show(2);
    const int id = e->envelopeId();
    rig.setPoints(id, {{0.0f, 0.0f}, {0.25f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}}, 1.0f, 0.0f);
    e->curveView()->setZoomAndPan(1.0f, 0.0f);
    ASSERT_FLOAT_EQ(e->curveView()->getSpan(), 1.0f);
    rig.engine.positionId = id;
    auto litLamps = [&] {
        std::vector<int> lit;
        for (int i = 0; i < EnvelopeEditPane::kLamps; ++i)
            if (e->lamp(i)->getValue() > 0.5f)
                lit.push_back(i);
        return lit;
    };
    struct Step {
        float position;
        int lamp;
    } steps[] = {{0.0f, 0}, {0.25f, 16}, {0.5f, 32}, {0.9f, 58}, {1.0f, 63}, {1.5f, 63}, {-0.2f, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        rig.engine.position = s.position;
        rig.pane->idle();
        EXPECT_EQ(litLamps(), std::vector<int>{s.lamp});
        EXPECT_EQ(e->litLamp(), s.lamp);
    }
    // A zoomed view: the lamps span the visible part only.
    e->curveView()->setZoomAndPan(0.5f, 0.0f);
    rig.engine.position = e->curveView()->getSpan() / 2;
    rig.pane->idle();
    EXPECT_EQ(litLamps(), std::vector<int>{32});
    e->curveView()->setZoomAndPan(1.0f, 0.0f);

    // The play position falling from 0.9 to 0.1: with "AutoChaos" on the curve is
    // redrawn at the next update and handled as a change of the curve.
    struct Case {
        float autoChaos, from, to;
        bool redraw;
    } cases[] = {{1.0f, 0.9f, 0.1f, true}, {0.0f, 0.9f, 0.1f, false}, {1.0f, 0.1f, 0.9f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoChaos << " " << c.from << " " << c.to);
        e->autoChaos()->setValue(c.autoChaos);
        rig.engine.position = c.from;
        for (int i = 0; i < 3; ++i)
            rig.pane->idle();
        ASSERT_EQ(e->redrawCountdown(), 0);
        e->curveView()->setDirty(false);
        const size_t told = rig.owner.controls.size();
        rig.engine.position = c.to;
        rig.pane->idle();
        EXPECT_EQ(e->curveView()->isDirty(), c.redraw);
        EXPECT_EQ(rig.owner.controls.size() > told, c.redraw);
        if (c.redraw) {
            EXPECT_EQ(rig.owner.controls.back(), e->curveView());
            EXPECT_EQ(e->redrawCountdown(), 2);
            // The countdown redraws the curve at the next two updates.
            for (int i = 0; i < 2; ++i) {
                e->curveView()->setDirty(false);
                rig.pane->idle();
                EXPECT_TRUE(e->curveView()->isDirty()) << i;
            }
            e->curveView()->setDirty(false);
            rig.pane->idle();
            EXPECT_FALSE(e->curveView()->isDirty());
        }
    }
    // A hidden page is not updated.
    const std::vector<int> shown = litLamps();
    rig.engine.position = 0.5f;
    rig.pane->showPage(3, true);
    rig.pane->idle();
    EXPECT_EQ(litLamps(), shown);
}

TEST(EnvelopeEditPane, HeldModifierKeysLightTheirModeButtonOverTheStickyOne)
{
    Rig rig;
    EnvelopeEditPane* e = rig.show(0);
    const kit::Point over = centre(e->curveView());
    auto lit = [&] {
        std::vector<int> on;
        for (int k = 0; k < EnvelopeEditPane::kModeButtons; ++k)
            if (e->modeButton(k)->getValue() > 0.5f)
                on.push_back(k + 1);
        return on;
    };
    struct Case {
        std::int32_t keys;
        std::vector<int> buttons;
        int mode;
    } cases[] = {
        {kit::kShift, {3}, 8},   {kit::kAlt, {1}, 2},        {kit::kCommand, {2}, 4},
        {kit::kAlt | kit::kShift, {1}, 2}, {0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The pointer rests over the view with the keys held.
        rig.driver->mouseMoved(over.x, over.y, c.keys);
        rig.pane->idle();
        EXPECT_EQ(lit(), c.buttons);
        EXPECT_EQ(e->curveView()->getMode(), c.mode);
    }
    // A mode button clicked stays lit and keeps its bit; another one replaces it.
    const kit::Point four = centre(e->modeButton(3));
    rig.driver->click(four.x, four.y);
    EXPECT_EQ(lit(), std::vector<int>{4});
    EXPECT_EQ(e->curveView()->getStickyMode(), 1);
    const kit::Point five = centre(e->modeButton(4));
    rig.driver->click(five.x, five.y);
    EXPECT_EQ(lit(), std::vector<int>{5});
    EXPECT_EQ(e->curveView()->getMode(), 16);
    EXPECT_EQ(e->curveView()->getStickyMode(), 16);
    // Shift over the view adds its bit to the sticky one.
    rig.driver->mouseMoved(over.x, over.y, kit::kShift);
    rig.pane->idle();
    EXPECT_EQ(lit(), (std::vector<int>{3, 5}));
    rig.driver->mouseMoved(over.x, over.y, 0);
    rig.pane->idle();
    EXPECT_EQ(lit(), std::vector<int>{5});
    // Clicked again: off, and no bit stays.
    rig.driver->click(five.x, five.y);
    rig.pane->idle();
    EXPECT_EQ(lit(), std::vector<int>{});
    EXPECT_EQ(e->curveView()->getMode(), 0);
}

TEST(StepEnvelopePane, PresetSavedAndLoadedBackIsBitExactAndOneUndoStep)
{
    Rig rig;
    const int page = 2;
    EnvelopeEditPane* e = rig.show(page);
    const int id = e->envelopeId();
    {
        StoredEnvelope env(5);
        const float times[] = {0.0f, 0.0123f, 0.0456f, 0.1f / 3, 0.31f, 0.7777f};
        for (int i = 5; i >= 0; --i)
            env.setTime(i, 1.0f);
        for (int i = 0; i <= 5; ++i) {
            env.setTime(i, times[i]);
            env.setLevel(i, 1.0f / float(i + 3));
        }
        env.setShape(1, 14);
        env.setCurvature(1, 0.123456f);
        env.setShape(2, 3);
        env.pan = 0.0123f;
        env.zoom = 0.654321f;
        rig.engine.setEnvelope(id, env);
    }
    const std::string saved = describe(*rig.envelope(id), true);
    const std::string folder = brastel::test::makeTempDir("env");
    const std::string path = folder + "/saved.env";
    rig.pane->savePreset(SimpleString(path.c_str()), page);

    // The file is an "ENV" document without a declaration that outside tools read.
    const std::string text = brastel::test::readFileBytes(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("<ENV ", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "'"), 0);
    std::string read;
    ASSERT_EQ(runCommand("python3 '" + sourcePath("tests/gui/main/scripts/envelope_presets.py") + "' read '" + path + "'",
                         &read),
              0);
    EXPECT_EQ(read, "root ENV\n" + saved);

    // Changed, then loaded back: the same points, bit for bit, as one undo step.
    rig.setPoints(id, {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.6f, 0.5f}, {0.9f, 0.0f}}, 0.9f);
    const int stepsBefore = rig.undo.stepCount();
    rig.owner.tags.clear();
    rig.pane->loadPreset(SimpleString(path.c_str()), page);
    EXPECT_EQ(describe(*rig.envelope(id), true), saved);
    EXPECT_EQ(rig.undo.stepCount(), stepsBefore + 1);
    EXPECT_EQ(rig.stepsLabelled("Envelope Preset"), 1);
    EXPECT_FALSE(rig.undo.isSuspended());
    // The owner heard that the pane changed.
    ASSERT_FALSE(rig.owner.tags.empty());
    EXPECT_EQ(rig.owner.tags.back(), GOPane::kRefreshTag);
    EXPECT_EQ(rig.owner.attributes.back(), static_cast<void*>(static_cast<GOPane*>(rig.pane)));

    // While another gesture holds the undo ring, a load records nothing and leaves the
    // suspension as it was.
    rig.undo.suspend(7);
    rig.pane->loadPreset(SimpleString(path.c_str()), page);
    EXPECT_EQ(rig.undo.stepCount(), stepsBefore + 1);
    EXPECT_TRUE(rig.undo.isSuspended());
    rig.undo.resume(7);

    // The menu's choice tells the owner the envelope's tag and marks the page for redraw.
    rig.owner.tags.clear();
    e->curveView()->setDirty(false);
    rig.pane->valueChanged(nullptr, e->presetMenu());
    ASSERT_FALSE(rig.owner.tags.empty());
    EXPECT_EQ(rig.owner.tags.front(), kTagBase + id);
    EXPECT_TRUE(e->curveView()->isDirty());
}

TEST(StepEnvelopePane, PresetsWrittenByPythonAndCraftedOnesReadWithinBounds)
{
    Rig rig;
    const int page = 3;
    const int id = rig.pane->envelopeIdOfPage(page);
    ASSERT_GE(id, 0);
    const std::string folder = brastel::test::makeTempDir("envpy");
    std::string printed;
    ASSERT_EQ(runCommand("python3 '" + sourcePath("tests/gui/main/scripts/envelope_presets.py") + "' write '" +
                             folder + "'",
                         &printed),
              0);
    for (const char* name : {"python.env", "surplus.env", "huge_count.env", "missing.env", "foreign.env"})
        EXPECT_EQ(runCommand("xmllint --noout '" + folder + "/" + name + "'"), 0) << name;
    auto load = [&](const char* name) { rig.pane->loadPreset(SimpleString((folder + "/" + name).c_str()), page); };
    const std::vector<std::pair<float, float>> before = {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 0.5f}, {0.3f, 0.0f}};

    // The floats python packed arrive bit for bit.
    rig.setPoints(id, before);
    load("python.env");
    auto env = rig.envelope(id);
    EXPECT_EQ(env->count(), 4);
    EXPECT_EQ(bits(env->pan), bits(0.125f));
    EXPECT_EQ(bits(env->zoom), bits(0.75f));
    EXPECT_EQ(describe(*env, false), printed);

    // 10,000 "p" elements with c = 3: the first four points, the rest ignored.
    rig.setPoints(id, before);
    load("surplus.env");
    env = rig.envelope(id);
    ASSERT_EQ(env->count(), 3);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(env->getLevel(i), 0.5f) << i;
        EXPECT_FLOAT_EQ(env->getTime(i), 0.01f * i) << i;
    }

    // c = 1,000,000 with three points, and a foreign root: the envelope stays.
    for (const char* name : {"huge_count.env", "foreign.env"}) {
        SCOPED_TRACE(name);
        rig.setPoints(id, before, 0.4f);
        const std::string kept = describe(*rig.envelope(id), true);
        load(name);
        EXPECT_EQ(describe(*rig.envelope(id), true), kept);
    }

    // Missing attributes: the count 3, pan and zoom 0, and the given values.
    rig.setPoints(id, before, 0.4f, 0.1f);
    load("missing.env");
    env = rig.envelope(id);
    EXPECT_EQ(env->count(), 3);
    EXPECT_EQ(env->pan, 0.0f);
    EXPECT_EQ(env->zoom, 0.0f);
    EXPECT_FLOAT_EQ(env->getTime(0), 0.0f);
    EXPECT_FLOAT_EQ(env->getLevel(1), 0.875f);
    EXPECT_FLOAT_EQ(env->getLevel(2), 0.5f);
    EXPECT_FLOAT_EQ(env->getTime(2), 0.3f);
    EXPECT_FLOAT_EQ(env->getTime(3), 0.6f);
    EXPECT_GE(env->getTime(1), env->getTime(0));
    EXPECT_LE(env->getTime(1), env->getTime(2));
    EXPECT_GE(env->getLevel(0), 0.0f);
    EXPECT_LE(env->getLevel(0), 1.0f);
}

} // namespace envelopeeditpanetest
