#include "LayerEditPage.h"

#include "BitmapButtons.h"
#include "ControlNames.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LayerSubPage.h"
#include "SemitoneMenu.h"
#include "ToolkitResources.h"

namespace {

constexpr std::int32_t kKnobFilmId = 2033;
constexpr std::int32_t kFilterToggleId = 6331;
constexpr std::int32_t kInvertToggleId = 6332;
constexpr std::int32_t kKeyTrackToggleId = 6333;
// The filter sliders: handle, highlighted handle, groove, fill and track.
constexpr std::int32_t kSliderIds[5] = {8414, 8415, 8420, 8421, 8422};
// The amplitude fader: the same five pictures upright.
constexpr std::int32_t kFaderIds[5] = {8427, 8428, 8429, 8430, 8431};
constexpr double kSliderTravel = 58;
constexpr double kFaderTravel = 66;
// The style and setting of the editor's sliders.
constexpr std::int32_t kSliderStyle = 8;

kit::Color colourOf(std::uint32_t argb)
{
    return kit::Color((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255);
}

// Lit in the layer pages' colour while part parameter 2477 is above 0, invisible
// otherwise.
DividerLine* makeDivider(double x, double y, std::int32_t length, std::int32_t tag)
{
    return new DividerLine(x, y, length, 1, colourOf(kLayerDividerColour), colourOf(0x00ffffffu), tag);
}

ToggleButton* makeInvertToggle(double x, double y, GOControlListener* listener, std::int32_t tag)
{
    auto* toggle = new ToggleButton(x, y, listener, tag, getBitmap(kInvertToggleId));
    // An invert switch counts as on from the half on, not from the first step above 0.
    toggle->setThresholdMode(1);
    return toggle;
}

} // namespace

// ---------------------------------------------------------------------------

LayerLevelPitchPane::LayerLevelPitchPane(std::int32_t x, std::int32_t y, int layer, GOControlListener* owner,
                                         std::int32_t b)
    : GOPane(owner, b), layer_(layer)
{
    amplitude_ = new VertSlider(x + 822, y + 271, this, b + kAmplitudeOffset, 0, 0, 0, nullptr, kFaderIds[0],
                                kFaderIds[2], 0, x, y, kFaderTravel, getBitmap(kFaderIds[1]), nullptr, nullptr,
                                nullptr, false, getBitmap(kFaderIds[3]), getBitmap(kFaderIds[4]));
    amplitude_->setDefaultValue(unityGainKnob());
    amplitude_->setValue(unityGainKnob());
    addControl(amplitude_);
    // The divider follows part parameter 2477, counted from the layer's base.
    divider_ = makeDivider(x + 821, y + 266, 30, b - 422 * layer + 2470);
    pan_ = new BitmapKnob(x + 822, y + 381, this, b + kPanOffset, nullptr, getBitmap(kKnobFilmId), nullptr, 0, 0);
    addControl(pan_);
    semitones_ = new SemitoneMenu(x + 33, y + 254, this, b + kSemitoneOffset, 64, 1, nullptr, nullptr);
    semitones_->setFont(blackFont11);
    semitones_->setFontColor(kit::Color(0, 0, 0, 255));
    semitones_->addToContainer(this);
    tune_ = new BitmapKnob(x + 47, y + 308, this, b + kTuneOffset, nullptr, getBitmap(kKnobFilmId), nullptr, 0, 0);
    addControl(tune_);
    fine_ = new BitmapKnob(x + 47, y + 367, this, b + kFineOffset, nullptr, getBitmap(kKnobFilmId), nullptr, 0, 0);
    addControl(fine_);
    // The key-tracking switch reports to the Edit page directly.
    keyTrack_ = new ToggleButton(x + 41, y + 423, owner, b + kKeyTrackOffset, getBitmap(kKeyTrackToggleId));
    keyTrack_->setDefaultValue(1.0f);
    keyTrack_->setValue(1.0f);
    addControl(keyTrack_);
    addControl(divider_);
}

LayerLevelPitchPane::~LayerLevelPitchPane()
{
    // The menu takes its stepper out with it.
    semitones_->removeFromContainer(this);
    deleteOwnedViews();
}

// ---------------------------------------------------------------------------

LayerEditPage::LayerEditPage(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P,
                             std::int32_t b, int layer, RhEngine* engine, GOPane* routingHost, GOPane* lfoSelector,
                             GOPane* layerBackground, LayerSubPage* sourcePane)
    : GOPane(owner, b), layer_(layer), x_(x), y_(y), engine_(engine), routingHost_(routingHost),
      lfoSelector_(lfoSelector),
      layerBackground_(layerBackground), sourcePane_(sourcePane)
{
    // 1. The part's background behind everything.
    if (layerBackground_)
        addSubPane(layerBackground_);

    // 2. The filter's controls and the two gain sliders.
    filterOn_ = new ToggleButton(x + 647, y + 175, this, b + kFilterOnOffset, getBitmap(kFilterToggleId));
    addControl(filterOn_);
    dividers_[0] = makeDivider(x + 674, y + 192, 40, P + kLayerDividerOffset);
    auto knob = [&](double kx, std::int32_t offset) {
        auto* k = new BitmapKnob(kx, y + 247, this, b + offset, nullptr, getBitmap(kKnobFilmId), nullptr, 0, 0);
        addControl(k);
        return k;
    };
    cutoff_ = knob(x + 599, kCutoffOffset);
    resonance_ = knob(x + 648, kResonanceOffset);
    keyTracking_ = knob(x + 697, kKeyTrackingOffset);
    // Each invert toggle below its knob, clear of it; the sliders below them.
    keyInvert_ = makeInvertToggle(x + 711, y + 289, this, b + kKeyInvertOffset);
    // Each switch's caption stands right beside it: its knob above names itself.
    controlnames::setName(keyInvert_, "Invert");
    addControl(keyInvert_);
    envDepth_ = knob(x + 746, kEnvDepthOffset);
    envInvert_ = makeInvertToggle(x + 760, y + 289, this, b + kEnvInvertOffset);
    controlnames::setName(envInvert_, "Invert");
    addControl(envInvert_);
    dividers_[1] = makeDivider(x + 653, y + 360, 72, P + kLayerDividerOffset);
    auto slider = [&](double sx, std::int32_t offset) {
        auto* s = new HorizSlider(sx, y + 304, this, b + offset, 0, kSliderStyle, 1, nullptr, kSliderIds[0],
                                  kSliderIds[2], 0, x, y, kSliderTravel, getBitmap(kSliderIds[1]),
                                  getBitmap(kSliderIds[3]), nullptr, getBitmap(kSliderIds[4]));
        addControl(s);
        return s;
    };
    filterGain_ = slider(x + 596, kFilterGainOffset);
    filterGain_->setDefaultValue(unityGainKnob());
    filterGain_->setValue(unityGainKnob());
    variant_ = slider(x + 692, kVariantOffset);

    // 3. The source pane (the window made the instrument index before the editor).
    if (!sourcePane_)
        sourcePane_ = new LayerSubPage(this);
    sourcePane_->setOwner(this);
    addSubPane(sourcePane_);

    // 4. The part editor's LFO selector and the layer's routing host. The selector is
    // one pane for both layers: the first page holds it, the other takes it over when
    // it is shown (a second attachment now would leave it listed on both pages with
    // the second as its parent, and the first could never take it back).
    if (lfoSelector_ && !lfoSelector_->getParentView())
        addSubPane(lfoSelector_);
    if (routingHost_)
        addSubPane(routingHost_);

    // 5. The level and pitch pane.
    levelPitch_ = new LayerLevelPitchPane(x, y, layer, this, b);
    addSubPane(levelPitch_);

    // 6. The divider lines over everything else.
    addControl(dividers_[0]);
    addControl(dividers_[1]);
}

LayerEditPage::~LayerEditPage()
{
    // The part editor's panes are its own: only out of this page.
    for (GOPane* shared : {layerBackground_, lfoSelector_, routingHost_})
        if (shared && isChild(shared))
            removeSubPane(shared, true);
    removeSubPane(levelPitch_, true);
    levelPitch_->forget();
    removeSubPane(sourcePane_, true);
    sourcePane_->forget();
    deleteOwnedViews();
}

LayerEditPage::SectionRegion LayerEditPage::sectionRegion(int k) const
{
    const double x = x_, y = y_;
    switch (k) {
    case 0:  // above the semitone menu and the tune knobs
        return {"Pitch", kit::Rect(x + 6, y + 198, x + 132, y + 245)};
    case 1:  // above the first modulation row, left of the page's switches
        return {"Modulation", kit::Rect(x + 132, y + 141, x + 222, y + 166)};
    case 2:  // left of the LFO's lower row, below the pitch column
        return {"LFO", kit::Rect(x + 6, y + 448, x + 117, y + 530)};
    case 3:  // left of the filter's switch, above its knobs
        return {"Filter", kit::Rect(x + 558, y + 172, x + 637, y + 196)};
    case 4:  // above the envelope selector's tabs, left of its preset menu
        return {"Envelope", kit::Rect(x + 558, y + 340, x + 640, y + 358)};
    default:
        return {"", kit::Rect()};
    }
}

void LayerEditPage::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    GOPane::valueChanged(context, control);
}

void LayerEditPage::takeSharedPane(GOPane* pane, bool behind)
{
    if (!pane || isChild(pane))
        return;
    if (auto* holder = dynamic_cast<GOPane*>(pane->getParentView()))
        holder->removeSubPane(pane, false);
    registerSubPane(pane);
    kit::View* before = behind ? getView(0) : dividers_[0];
    kit::Container::addView(pane, isChild(before) ? before : nullptr);
}

void LayerEditPage::setSubPanesActive(bool active)
{
    if (active && getFrame()) {
        takeSharedPane(layerBackground_, true);
        takeSharedPane(lfoSelector_, false);
    }
    GOPane::setSubPanesActive(active);
}

void LayerEditPage::setFrame(kit::Frame* frame)
{
    if (frame) {
        takeSharedPane(layerBackground_, true);
        takeSharedPane(lfoSelector_, false);
    }
    GOPane::setFrame(frame);
}
