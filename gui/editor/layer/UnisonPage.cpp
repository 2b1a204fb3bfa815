/*
 * Builds the controls of a layer's unison page and translates between their positions and the
 * stored parameter values. Edits arrive in valueChanged, which recodes the octave menu and the
 * phase-sync switch and hands the change to the owner. Values come back through setParameter,
 * which feeds the picture and either sets those two controls itself or leaves the tag to the base
 * pane. The oscillator type decides which controls are visible, and the drift and analog cases
 * read that visibility, so what they draw depends on the last type received.
 */
#include "UnisonPage.h"

#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "SenderControls.h"
#include "SteppedSwitch.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "UnisonView.h"
#include "ValueConversions.h"

namespace {

// The standard slider set and the short one of drift and analog.
constexpr std::int32_t kUnisonHandleId = 8416, kUnisonShortHandleId = 8414, kUnisonGrooveId = 8423;
constexpr std::int32_t kUnisonHighlightId = 8417, kUnisonShortHighlightId = 8415, kUnisonFillId = 8424,
                       kUnisonTrackId = 8425;
constexpr std::int32_t kUnisonMultiplierId = 8307, kUnisonRangeId = 6340, kUnisonFrameId = 6389,
                       kUnisonSmallPictureId = 6396;
constexpr std::int32_t kUnisonMenuUpperId = 50147, kUnisonMenuLowerId = 50148;
constexpr std::int32_t kUnisonPhaseSyncId = 47400, kUnisonPhaseUpId = 47401, kUnisonPhaseDownId = 47402;
const char* const kUnisonOctaves[5] = {"+2", "+1", "0", "-1", "-2"};
constexpr std::int32_t kUnisonCentreOctave = 2;

// The short set swaps only the handle and its highlight; groove, fill and track are the same
// pictures for both lengths, and `travel` sets how far the handle moves.
HorizSlider* makeUnisonSlider(double x, double y, GOControlListener* listener, std::int32_t tag, bool shortSet,
                              double travel)
{
    return new HorizSlider(x, y, listener, tag, 0, 0, 0, nullptr, shortSet ? kUnisonShortHandleId : kUnisonHandleId,
                           kUnisonGrooveId, 0, 0, 0, travel,
                           getBitmap(shortSet ? kUnisonShortHighlightId : kUnisonHighlightId), getBitmap(kUnisonFillId),
                           nullptr, getBitmap(kUnisonTrackId));
}

// Splits a packed colour with alpha in the top byte: 0xff09130d gives red 0x09, green 0x13, blue
// 0x0d and alpha 0xff. The casts drop the higher bits left by each shift.
kit::Color unisonColour(std::uint32_t argb)
{
    return kit::Color(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                      static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
}

} // namespace

UnisonPage::UnisonPage(std::int32_t x, std::int32_t y, std::int32_t parameterBase, GOControlListener* owner,
                       RhEngine* engine, kit::Bitmap* background, int layer, std::uint32_t pictureColour,
                       kit::Bitmap* phaseSyncPositions, kit::Bitmap* phaseSyncUp, kit::Bitmap* phaseSyncDown)
    : LayerSubPage(owner), base_(parameterBase), engine_(engine), layer_(layer)
{
    const std::int32_t b = parameterBase;
    if (background)
        setBackground(background, x, y);

    multiplier_ = new ToggleButton(x + 373, y + 115, this, b + kMultiplierOffset, getBitmap(kUnisonMultiplierId));
    addControl(multiplier_);
    depth_ = makeUnisonSlider(x + 43, y + 163, this, b + kDepthOffset, false, 168);
    addControl(depth_);
    spread_ = makeUnisonSlider(x + 43, y + 240, this, b + kSpreadOffset, false, 168);
    addControl(spread_);

    octave_ = new SteppedPopupMenu(x + 100, y + 327, this, b + kOctaveOffset, 81, 0, 1, -1,
                                   getBitmap(kUnisonMenuUpperId), getBitmap(kUnisonMenuLowerId), nullptr);
    resizeControl(octave_, 82, 21);
    for (const char* entry : kUnisonOctaves)
        octave_->addEntry(entry);
    // The entries are in the menu before one is selected, and the default is read back from the
    // menu after that, so the default value is the one belonging to entry 2, "0".
    octave_->selectIndex(kUnisonCentreOctave);
    octave_->setDefaultValue(octave_->getValue());
    octave_->addToContainer(this);

    // The title strip sits above the picture, which nothing covers.
    auto* frame = new ImageControl(x + 259, y + 112, getBitmap(kUnisonFrameId), nullptr, -1);
    frame->setMouseEnabled(false);
    addControl(frame);
    picture_ = new UnisonView(kit::Rect::ofSize(x + 254, y + 154, 366, 230), this, unisonColour(pictureColour),
                              b + kTypeOffset);
    addControl(picture_);

    phaseSync_ = new SteppedSwitch(x + 810, y + 135, this, b + kPhaseSyncOffset, phaseSyncPositions,
                                   kPhaseSyncPositions, phaseSyncUp, phaseSyncDown);
    addControl(phaseSync_);
    detune_ = makeUnisonSlider(x + 645, y + 163, this, b + kDetuneOffset, false, 168);
    addControl(detune_);
    range_ = new ToggleButton(x + 656, y + 250, this, b + kRangeOffset, getBitmap(kUnisonRangeId));
    addControl(range_);
    drift_ = makeUnisonSlider(x + 746, y + 332, this, b + kDriftOffset, true, 68);
    // Drift, like analog below, starts at 0 until setParameter brings the engine's value.
    drift_->setValue(0);
    addControl(drift_);
    analog_ = makeUnisonSlider(x + 645, y + 332, this, b + kAnalogOffset, true, 68);
    analog_->setValue(0);
    addControl(analog_);
    smallPicture_ = new ImageControl(x + 670, y + 364, getBitmap(kUnisonSmallPictureId), nullptr, -1);
    addControl(smallPicture_);

    // Off-view holders of the shape values the picture depends on.
    for (std::int32_t offset : {kHardSyncOffset, kShapeOffset, kSymmetryOffset}) {
        auto* holder = new WhiteTextLabel(-99, -99, this, 30, 30);
        holder->setTag(b + offset);
        holder->setVisible(false);
        addControl(holder);
    }
}

UnisonPage::~UnisonPage() { deleteOwnedViews(); }

kit::Control* UnisonPage::onSwitch() { return multiplier_; }

// Reading the flag also clears it, so one change is reported once. The flag starts out true, so
// the first call returns true even if no shape value has arrived.
bool UnisonPage::takePictureDirty()
{
    const bool dirty = pictureDirty_;
    pictureDirty_ = false;
    return dirty;
}

// The menu runs from high to low while steps run from low to high, hence 4 - step: step 4 gives
// index 0 ("+2"), step 0 gives index 4 ("-2"). Steps outside 0 to 4 are clamped to the nearest
// entry.
std::int32_t UnisonPage::octaveMenuIndexOfValue(float value)
{
    const std::int32_t step = parameterValueToIndex(value);
    const std::int32_t index = 4 - step;
    return index < 0 ? 0 : index > 4 ? 4 : index;
}

std::int32_t UnisonPage::phaseSyncPositionOfValue(float value)
{
    // The factor 4.5 instead of 4 keeps each stored quarter clear of a whole number before
    // truncation: 0.75 gives 3.375, cut to 3, so position 1, and a value slightly below 0.75 still
    // gives the same. 1 gives position 0, 0 gives position 4.
    const std::int32_t position = 4 - static_cast<std::int32_t>(value * 4.5f);
    return position < 0 ? 0 : position > 4 ? 4 : position;
}

void UnisonPage::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control || !owner_)
        return;
    if (control == phaseSync_) {
        HiddenControl change(control->getTag(), 1.0f - 0.25f * static_cast<float>(phaseSync_->getPosition()));
        owner_->valueChanged(context, &change);
        return;
    }
    if (control == octave_) {
        // Undoes octaveMenuIndexOfValue: entry 0 ("+2") is sent as step 4, entry 3 ("-1") as step
        // 1.
        HiddenControl change(control->getTag(), indexToParameterValue(4 - octave_->getSelectedIndex()));
        owner_->valueChanged(context, &change);
        return;
    }
    owner_->valueChanged(context, control);
}

// Only type step 10000 hides these four controls; any other step shows them.
void UnisonPage::showForType(std::int32_t type)
{
    const bool synthType = type != kSoundSourceType;
    drift_->setVisible(synthType);
    analog_->setVisible(synthType);
    smallPicture_->setVisible(synthType);
    phaseSync_->setVisible(synthType);
}

// Octave and phase sync return early because their controls need a converted value, which the base
// pane would not receive. Tags without a case of their own still redraw the picture and go on to
// the base pane.
void UnisonPage::setParameter(std::int32_t tag, float value)
{
    const std::int32_t offset = tag - base_;
    switch (offset) {
    case kTypeOffset: {
        picture_->fetchWaveform();
        const std::int32_t type = parameterValueToIndex(value);
        showForType(type);
        if (type != kSoundSourceType) {
            GOPane::setParameter(tag, value);
            return;
        }
        // A sound source has no visible drift or analog slider, so the picture's values are zeroed
        // here. The sliders keep their own values.
        picture_->setPictureValue(UnisonView::kDrift, 0.0f);
        picture_->setPictureValue(UnisonView::kAnalog, 0.0f);
        break;
    }
    case kDepthOffset:
        picture_->setPictureValue(UnisonView::kDepth, value);
        break;
    case kSpreadOffset:
        picture_->setPictureValue(UnisonView::kSpread, value);
        break;
    case kDetuneOffset:
        picture_->setPictureValue(UnisonView::kDetune, value);
        break;
    case kDriftOffset:
        // While the slider is hidden the picture gets 0, so a drift value arriving under a sound
        // source does not undo the zero set by the type case. Analog works the same way.
        picture_->setPictureValue(UnisonView::kDrift, drift_->isVisible() ? value : 0.0f);
        break;
    case kAnalogOffset:
        picture_->setPictureValue(UnisonView::kAnalog, analog_->isVisible() ? value : 0.0f);
        break;
    case kOctaveOffset:
        picture_->setPictureValue(UnisonView::kOctave, value);
        picture_->setDirty(true);
        octave_->selectIndex(octaveMenuIndexOfValue(value));
        octave_->setDirty(true);
        return;
    case kPhaseSyncOffset:
        phaseSync_->setPosition(phaseSyncPositionOfValue(value));
        phaseSync_->setDirty(true);
        return;
    case kHardSyncOffset:
    case kShapeOffset:
    case kSymmetryOffset:
        // A shape value alters the waveform itself, so besides the redraw below the flag is raised
        // for takePictureDirty to report.
        pictureDirty_ = true;
        break;
    default:
        break;
    }
    picture_->setDirty(true);
    GOPane::setParameter(tag, value);
}

LayerSubPage* makeUnisonPage(std::int32_t x, std::int32_t y, std::int32_t layerBase, GOControlListener* owner,
                             RhEngine* engine, int layer)
{
    // The shift moves the whole page, since the constructor lays out every visible control from
    // this origin: the multiplier toggle, at (373, 115) within the page, lands at (x + 377, y +
    // 265).
    return new UnisonPage(x + 4, y + 150, layerBase, owner, engine, getBitmap(UnisonPage::kBackgroundId), layer,
                          UnisonPage::kPictureColour, getBitmap(kUnisonPhaseSyncId), getBitmap(kUnisonPhaseUpId),
                          getBitmap(kUnisonPhaseDownId));
}
