/*
 * Shows a layer's source either as a sampled sound with its picture or as a synth waveform, with
 * matching options and a row of section buttons and lamps below. Turning the kind switch does not
 * turn the page: flipKind sends the owner a new type value, and the page changes when setParameter
 * receives the type and calls showSourceKind. That call keeps the view, the options, the switch
 * and the main page on the same kind. The panes are nested in page holders, and the destructor
 * takes them apart from the inside out. The waveform view is also offered to the settings pane,
 * with the same look.
 */
#include "LayerSourcePane.h"

#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "MenuSelectors.h"
#include "OscillatorPages.h"
#include "PagePanes.h"
#include "PartSettingsPane.h"
#include "PatchImageView.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "StripSwitches.h"
#include "ControlNames.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

namespace {

// The source options' sliders: handle, highlighted handle, groove, fill and track.
constexpr std::int32_t kSourceOptionSliderIds[5] = {8412, 8413, 8420, 8421, 8422};
constexpr std::int32_t kSourceReverseToggle = 6332;
constexpr std::int32_t kSourceTimbreModeSwitch = 47220;
constexpr std::int32_t kSourcePreviousButton = 6341;
constexpr std::int32_t kSourceNextButton = 6342;
constexpr std::int32_t kSourceKnobFilm = 2033;
constexpr std::int32_t kSourceBlockOffset = 2032;
// Each layer has a block of 34 host parameters. For layer 1, M in SourceOptionsPane is P + 2032 +
// 34 = P + 2066, so the reverse toggle at M + 28 has the tag P + 2094.
constexpr std::int32_t kSourceBlockSize = 34;
// The section buttons' and lamps' places from the pane's x, by section (FM to GRAN).
constexpr double kSourceButtonX[LayerSubPage::kSectionCount] = {0, 345, 406, 467, 528, 528, 650};
// Slot 0 in these tables belongs to kMain, which has no button or lamp; the loops start at kFm.
constexpr double kSourceLampX[LayerSubPage::kSectionCount] = {0, 325, 386, 447, 508, 569, 630};
// Short, as the synth pages' switch names them: each name stands over its button clear of the lamps.
const char* const kSectionNames[LayerSubPage::kSectionCount] = {"", "FM", "Ring", "WS", "Unison",
                                                                 "HARM", "Grains"};
// The distance between neighbouring lamps, as in 325, 386, 447; it shifts the HARM lamp one place
// to the left.
constexpr double kSourceSectionStep = 61;
const kit::Color kSourceLabelColour(255, 255, 255, 255);

// With zeroDefault false the slider keeps whatever default makeLayerPageSlider gave it.
HorizSlider* makeSourceOptionSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                                    double travel, bool zeroDefault)
{
    HorizSlider* slider = makeLayerPageSlider(x, y, listener, tag, travel, kSourceOptionSliderIds);
    if (zeroDefault)
        slider->setDefaultValue(0.0f);
    return slider;
}

// The mouse area is a rectangle of its own, so it has to be moved along with the view or clicks
// would still land at the old place.
void moveSourceView(kit::View* view, const kit::Rect& r)
{
    view->setViewSize(r, true);
    view->setMouseableArea(r);
}

} // namespace

// ---------------------------------------------------------------------------

SourceOptionsPane::SourceOptionsPane(std::int32_t x, std::int32_t y, PageSwitchPane* optionsSwitch, std::int32_t P,
                                     std::int32_t b, GOControlListener* owner, int layer)
    : GOPane(owner, b), optionsSwitch_(optionsSwitch)
{
    // The caller creates the switch pane and keeps its own reference to it; here it is only filled
    // with pages and shown.
    addSubPane(optionsSwitch_);
    samplePage_ = new GOPane(optionsSwitch_, -1);
    synthPage_ = new GOPane(optionsSwitch_, -1);
    optionsSwitch_->addPage(samplePage_, "");
    optionsSwitch_->addPage(synthPage_, "");

    // The reverse toggle and timbre mode report here and go on to the source pane;
    // the sliders and knobs report to the source pane directly.
    const std::int32_t M = P + kSourceBlockOffset + kSourceBlockSize * layer;
    samplePage_->addControl(new ToggleButton(x + 407, y + 474, this, M + 28, getBitmap(kSourceReverseToggle)));
    samplePage_->addControl(makeSourceOptionSlider(x + 346, y + 335, owner, M + 29, 178, false));
    samplePage_->addControl(new StripSwitch(x + 397, y + 390, 2, getBitmap(kSourceTimbreModeSwitch), this, M + 30,
                                            nullptr, 1, false));
    samplePage_->addControl(makeSourceOptionSlider(x + 346, y + 417, owner, M + 31, 178, true));

    synthPage_->addControl(makeSourceOptionSlider(x + 347, y + 331, owner, b + 14, 177, true));
    synthPage_->addControl(makeSourceOptionSlider(x + 347, y + 375, owner, b + 15, 177, true));
    synthPage_->addControl(makeSourceOptionSlider(x + 347, y + 419, owner, b + 18, 177, true));
    // The tags run against the positions: the left knob, at 351, carries b + 21 and the right one,
    // at 518, carries b + 20.
    for (auto [kx, offset] : {std::pair<double, std::int32_t>{351, 21}, {518, 20}})
        synthPage_->addControl(
            new BitmapKnob(x + kx, y + 461, owner, b + offset, nullptr, getBitmap(kSourceKnobFilm), nullptr, 0, 0));
    optionsSwitch_->showPage(0, false);
}

SourceOptionsPane::~SourceOptionsPane()
{
    // The pages leave the switch pane while it is still alive, so this destructor must run before
    // that pane is released.
    for (GOPane* page : {samplePage_, synthPage_})
        dropLayerPage(optionsSwitch_, page);
    // Takes the switch pane off without releasing it; LayerSourcePane does that after this pane is
    // gone.
    removeSubPane(optionsSwitch_, true);
    deleteOwnedViews();
}

// ---------------------------------------------------------------------------

LayerSourcePane::LayerSourcePane(std::int32_t x, std::int32_t y, std::int32_t P, std::int32_t b, std::int32_t wsTag,
                                 GOControlListener* owner, RhEngine* engine, WaveformMenuHandler* handler, int layer,
                                 MainOscPage* mainPage)
    : LayerSubPage(owner), L_(b - P), engine_(engine), mainPage_(mainPage)
{
    // Both views get this pane as the switch's owner, so their changes come through valueChanged
    // here. L_, set above as b - P, is the layer's first parameter as the engine counts it.
    viewSwitch_ = new PageSwitchPane(this, -1, 0);
    sampleView_ = new GOPane(viewSwitch_, -1);
    synthView_ = new GOPane(viewSwitch_, -1);

    // 2. The sample view.
    name_ = new TextLabel(x + 348, y + 279, 200, 20, nullptr, 0.0f, -1, 0);
    name_->setFont(blackFont12);
    name_->setFontColor(kSourceLabelColour);
    name_->setTransparency(true);
    name_->setMouseEnabled(false);
    sampleView_->addView(name_);
    picture_ = makeSoundSourcePicture(kit::Rect(x + 386, y + 220, x + 511, y + 270), engine_,
                                      "default sound source image.jpg");
    sampleView_->addView(picture_);
    pictureArea_ = new WhiteTextLabel(x + 346, y + 230, this, 174, 71);
    pictureArea_->viewKind = 4;
    sampleView_->addControl(pictureArea_);
    previous_ = new PushButton(x + 530, y + 227, this, -1, getBitmap(kSourcePreviousButton), false);
    next_ = new PushButton(x + 530, y + 244, this, -1, getBitmap(kSourceNextButton), false);
    sampleView_->addControl(previous_);
    sampleView_->addControl(next_);
    smallArea_ = new WhiteTextLabel(x + 350, y + 217, this, 30, 30);
    smallArea_->viewKind = 4;
    sampleView_->addControl(smallArea_);

    // 3. The sample view is page 0; the synth view has its own background.
    viewSwitch_->addPage(sampleView_, "");
    // Selects the sample view while it is the only page; the synth view joins as page 1 once its
    // waveform pane is built and laid out.
    viewSwitch_->showPage(0, false);
    setLayerPageBackground(synthView_, getBitmap(kSynthViewBackground), x + 319, y + 174);

    // 4. The synth view's waveform pane.
    SimpleString folder;
    // The folder and the names must be filled before the WaveformPane is constructed, as both are
    // passed to its constructor.
    StringList names;
    fillWaveformNames(engine_, folder, names);
    waveform_ = new WaveformPane(x + 351, y + 222, this, folder, b, waveformLook(), layer, engine_, handler, names,
                                 WaveformPane::kMain);
    synthView_->addSubPane(waveform_);

    // 5. Its arrows and name take the places of the sample view's.
    WaveformBundleSelector* selector = waveform_->selector();
    // If the stepper is of another class the cast gives null, and the arrows and their caption
    // stay where the waveform pane put them.
    if (auto* arrows = dynamic_cast<StepperButtons*>(selector->getStepper())) {
        moveSourceView(arrows->upperButton(), previous_->getViewSize());
        moveSourceView(arrows->lowerButton(), next_->getViewSize());
        // The frame of the synth view runs close right of the arrows: their caption goes
        // below them.
        waveform_->placeStepperCaption(WaveformPane::CaptionSide::Below);
    }
    PopupMenu* menu = selector->getMenu();
    kit::Rect label = name_->getViewSize();
    // Works on a copy, so the sample view's name keeps its own size while the menu reaches 14
    // lower.
    label.bottom += 14;
    moveSourceView(menu, label);
    menu->setFont(blackFont12);
    // The selector takes the mouse wherever its parts now are; its picture keeps its
    // own rectangle.
    kit::Rect whole = selector->getViewSize();
    // Each union can only enlarge the rectangle, so it ends up covering the selector's old place,
    // the name and both arrows. Without it, the moved parts outside the old area would get no
    // mouse events through the selector.
    whole = whole.united(label);
    whole = whole.united(previous_->getViewSize());
    whole = whole.united(next_->getViewSize());
    selector->setMouseableArea(whole);

    // 6. The synth view is page 1.
    viewSwitch_->addPage(synthView_, "");
    addSubPane(viewSwitch_);

    // 7. The options.
    optionsHolder_ = new PageSwitchPane(this, -1, 0);
    addSubPane(optionsHolder_);
    // Must exist before the options pane, whose constructor adds the two option pages to it. The
    // holder around them has a single page, while this inner switch pane changes between sample
    // and synth options.
    optionsSwitch_ = new PageSwitchPane(this, -1, 0);
    options_ = new SourceOptionsPane(x, y, optionsSwitch_, P, b, this, layer);
    optionsHolder_->addPage(options_, "");
    optionsHolder_->showPage(0, false);

    // 8. The switch.
    switch_ = new StripSwitch(x + 386, y + 201, 2, getBitmap(kKindSwitch), this, -1, nullptr, 1, false);
    switch_->viewKind = 4;
    addControl(switch_);

    // 9. The section buttons and their click areas; UNISON and GRAN are not shown, and
    // HARM takes the fourth place.
    const std::int32_t buttonTags[kSectionCount] = {-1, b + 79, b + 86, wsTag, -1, -1, -1};
    // Tags go by section: FM has b + 79, Ring b + 86 and WS the tag handed in by the caller. The
    // others have -1, so no parameter is tied to them here.
    for (int k = kFm; k < kSectionCount; ++k) {
        // The button bitmaps have consecutive ids in section order, so the first section takes
        // kFirstSectionButton itself and the next one that id plus 1.
        auto* button = new ToggleButton(x + kSourceButtonX[k], y + 310, this, buttonTags[k],
                                        getBitmap(kFirstSectionButton + k - kFm));
        // The button only displays its state; clicks go to the separate area laid over it.
        button->setMouseEnabled(false);
        buttons_[k] = button;
        addControl(button);
        // The click area a little wider than its button, clear of its neighbours.
        const kit::Rect r = button->getViewSize();
        // Starting 2 pixels further left and adding 4 to the width leaves 2 extra pixels on each
        // side.
        areas_[k] = new WhiteTextLabel(r.left - 2, r.top, this, r.width() + 4, r.height());
        addControl(areas_[k]);
        controlnames::setName(areas_[k], kSectionNames[k]);
    }
    for (int k : {int(kUnison), int(kGranular)}) {
        // Passing false takes the views off the pane without deleting them, so buttons_ and areas_
        // stay valid for the accessors until the destructor releases them.
        removeOwnedView(buttons_[k], false);
        removeOwnedView(areas_[k], false);
    }

    // 10. The lamps above the buttons, reaching 2 pixels higher and 6 lower for the mouse.
    for (int k = kFm; k < kSectionCount; ++k) {
        auto* lamp = new TriStateButton(x + kSourceLampX[k], y + 295, this, buttonTags[k], getBitmap(kSectionLamp));
        // The lamp turns its section on; the section's name is its button's.
        controlnames::setName(lamp, "On");
        lamps_[k] = lamp;
        // HARM stands in the place of the hidden Unison section: its lamp moves from 569 to 569 -
        // 61 = 508, just as its button already shares x 528 with Unison's.
        if (k == kHarmonics) {
            kit::Rect r = lamp->getViewSize();
            r.offset(-kSourceSectionStep, 0);
            lamp->setViewSize(r, true);
        }
        // Read after the HARM shift, so that the mouse area follows the lamp to its new place.
        kit::Rect area = lamp->getViewSize();
        area.top -= 2;
        area.bottom += 6;
        lamp->setMouseableArea(area);
        // The two lamps left out here have no parent to delete them; the destructor releases them
        // along with the removed buttons and areas.
        if (k != kUnison && k != kGranular)
            addControl(lamp);
    }
}

LayerSourcePane::~LayerSourcePane()
{
    // Views taken off the pane are still this pane's to delete.
    for (int k : {int(kUnison), int(kGranular)}) {
        buttons_[k]->forget();
        areas_[k]->forget();
        lamps_[k]->forget();
    }
    // The holder comes off this pane first, but it is released only after the options have been
    // taken out of it.
    removeSubPane(optionsHolder_, true);
    optionsHolder_->removeSubPane(options_, true);
    // The destructor of the options pane still uses optionsSwitch_, so the switch pane may be
    // released only after this line.
    options_->forget();
    optionsHolder_->forget();
    optionsSwitch_->forget();
    removeSubPane(viewSwitch_, true);
    // The waveform pane is a child of the synth view and has to leave it before that view is
    // dropped.
    synthView_->removeSubPane(waveform_, true);
    waveform_->forget();
    dropLayerPage(viewSwitch_, sampleView_);
    dropLayerPage(viewSwitch_, synthView_);
    viewSwitch_->forget();
    deleteOwnedViews();
}

// One source for the waveform's look: this pane and the view made for the settings pane both call
// it, so a change here alters both.
WaveformPaneLook LayerSourcePane::waveformLook()
{
    WaveformPaneLook look;
    look.curveFraction = 0.8f;
    look.gain = 0.5f;
    look.pointCount = 105;
    look.margin = 44;
    look.height = 66;
    look.style = 1;
    return look;
}

// The page number doubles as the kind: 0 for the sample view, 1 for the synth view.
int LayerSourcePane::shownKind() const { return viewSwitch_->getCurrentPage(); }

GOPane* LayerSourcePane::waveformPane() { return waveform_; }

kit::Control* LayerSourcePane::previousButton() { return previous_; }

kit::Control* LayerSourcePane::nextButton() { return next_; }

// Null for kMain and for numbers outside the table. Unison and Grains give a valid button even
// though it is not on the pane; the lamp and area accessors work the same way.
kit::Control* LayerSourcePane::sectionButton(int section)
{
    return section > kMain && section < kSectionCount ? buttons_[section] : nullptr;
}

kit::Control* LayerSourcePane::sectionLamp(int section)
{
    return section > kMain && section < kSectionCount ? lamps_[section] : nullptr;
}

kit::Control* LayerSourcePane::sectionArea(int section)
{
    return section > kMain && section < kSectionCount ? areas_[section] : nullptr;
}

kit::Control* LayerSourcePane::pictureArea() { return pictureArea_; }

void LayerSourcePane::showSoundSource(const char* name, LibraryItemRef* item, Index* index)
{
    name_->setText(name);
    picture_->loadImageForEntry(item, index, 0, 0);
}

void LayerSourcePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // The kind switch is handled here and its change goes no further; other controls take the base
    // class's route.
    if (control == switch_) {
        if (waveform_)
            flipKind(context);
        return;
    }
    LayerSubPage::valueChanged(context, control);
}

// Asks the owner for a new source type when the present one does not fit the switch. Say the type
// is 3 and the switch goes to 0: 3 is remembered and the sound source type is sent; going back to
// 1 sends 3 again. If the type already fits, no change is sent.
void LayerSourcePane::flipKind(kit::DrawContext* context)
{
    // A suspension someone else holds stays theirs (and records nothing).
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    const bool own = undo && !undo->isSuspended();
    if (own) {
        // Recorded before the owner hears of the change, so the step is taken from the old state;
        // the suspension then keeps the owner's work from adding further steps.
        undo->recordStep(kUndoLabel, engine_, engine_->getPartNumber(), -1, 0, 0);
        undo->suspend(kUndoToken);
    }
    // The change is sent under the waveform selector's tag, the same tag setParameter watches for
    // the answer.
    const std::int32_t tag = waveform_->selector()->getTag();
    const std::int32_t k = switch_->getIndex();
    // Read from the engine rather than from the view, so the decision rests on the type actually
    // set; without an engine it counts as 0.
    const std::int32_t current = engine_ ? parameterValueToIndex(engine_->getParameter(L_ + kTypeOffset)) : 0;
    GOControlListener* owner = getOwner();
    if (k == 0 && current != kSoundSourceType) {
        // Saved before the owner is told, because the change replaces the type in the engine and
        // the old one could not be read back afterwards.
        rememberedSynth_ = current;
        if (owner) {
            HiddenControl change(tag, indexToParameterValue(kSoundSourceType));
            owner->valueChanged(context, &change);
        }
    } else if (k == 1 && current == kSoundSourceType && owner) {
        HiddenControl change(tag, indexToParameterValue(rememberedSynth_));
        owner->valueChanged(context, &change);
    }
    // Resumes only a suspension made above; resuming someone else's would end it too early.
    if (own)
        undo->resume(kUndoToken);
    // The switch mirrors the view, which only the engine's answer changes.
    switch_->setIndex(shownKind() == 1 ? 1 : 0);
    switch_->setDirty(true);
}

// Any nonzero kind counts as 1. This only updates the display and sends nothing to the owner, so
// it can answer an incoming parameter without starting another change. The main page is told last
// and may be null.
void LayerSourcePane::showSourceKind(int kind)
{
    const int k = kind ? 1 : 0;
    viewSwitch_->showPage(k, false);
    optionsSwitch_->showPage(k, false);
    switch_->setIndex(k);
    switch_->setDirty(true);
    if (mainPage_)
        mainPage_->showSourceKind(k);
}

void LayerSourcePane::setParameter(std::int32_t tag, float value)
{
    // The comparison gives the page directly: the sound source type makes it false, page 0, and
    // any other type makes it true, page 1. The base class gets the parameter as well, whatever
    // its tag.
    if (waveform_ && tag == waveform_->selector()->getTag())
        showSourceKind(parameterValueToIndex(value) != kSoundSourceType);
    LayerSubPage::setParameter(tag, value);
}

// ---------------------------------------------------------------------------

namespace {

// The Main page's layers page shows a synthesis layer's waveform with the source
// pane's own view, so both name and draw it alike.
GOPane* makeSettingsWaveformView(const LayerWaveformViewRequest& request)
{
    // The view gets the same name list and the kMain setting that the source pane uses, but it
    // reports to the owner named in the request.
    SimpleString folder;
    StringList names;
    fillWaveformNames(request.engine, folder, names);
    return new WaveformPane(request.x, request.y, request.owner, folder, request.layerBase,
                            LayerSourcePane::waveformLook(), request.layer, request.engine, request.handler, names,
                            WaveformPane::kMain);
}

bool readSettingsWaveformName(GOPane* view, SimpleString& out)
{
    auto* waveform = dynamic_cast<WaveformPane*>(view);
    // A view of another class, a menu not yet filled or a missing menu gives false and leaves out
    // untouched.
    if (!waveform || !waveform->menuFilled() || !waveform->menu())
        return false;
    // An empty selection also counts as having no name, so true means that out holds text.
    waveform->menu()->getSelectedText(out);
    return !out.isEmpty();
}

} // namespace

// The two functions belong together: the reader casts to the WaveformPane that the maker builds,
// so replacing one means checking the other.
void installSettingsWaveformView() { setLayerWaveformView(makeSettingsWaveformView, readSettingsWaveformName); }

