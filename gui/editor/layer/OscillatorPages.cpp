/*
 * Builds a layer's oscillator pages: the main page with a sampled and a synth sub-page, the FM and
 * ring modulator pages, and the source pane that works with the main one. Controls send changes up
 * to the page and from there to the owner; values come back through setParameter(), which also
 * picks the sub-page shown. Outgoing tags count from the layer's tag base b_, while direct engine
 * reads in the main page use L_, the same offset within the part. The ring page is an FM page
 * given other tags. makeOscillatorPages() creates them all, main page first, because the source
 * pane needs it.
 */
#include "OscillatorPages.h"

#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "LayerEditPane.h"
#include "LayerSourcePane.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PatchImageView.h"
#include "RhEngine.h"
#include "SemitoneMenu.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

#include <cmath>

// The order matters: makeLayerPageSlider() passes entries 0 and 2 on as ids and loads entries 1, 3
// and 4 as bitmaps.
const std::int32_t kLayerPageSliderIds[5] = {8416, 8417, 8423, 8424, 8425};

namespace {

constexpr std::int32_t kOscPageSliderStyle = 8;
constexpr std::int32_t kOscPageKnobFilm = 2033;
// The pitch-or-sync switch chooses "tune" below this value.
constexpr float kOscPagePitchThreshold = 0.001f;
// The editor's standard text colour.
const kit::Color kOscPageTextColour(255, 255, 255, 255);

// Takes 0xAARRGGBB apart into the red, green, blue, alpha order of the constructor: 0xffc7bc46
// becomes 199, 188, 70 with alpha 255.
kit::Color oscPageColour(std::uint32_t argb)
{
    return kit::Color((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255);
}

BitmapKnob* makeOscPageKnob(double x, double y, GOControlListener* listener, std::int32_t tag)
{
    return new BitmapKnob(x, y, listener, tag, nullptr, getBitmap(kOscPageKnobFilm), nullptr, 0, 0);
}

// The standard slider with a default value of 0.
HorizSlider* makeOscPageZeroSlider(double x, double y, GOControlListener* listener, std::int32_t tag, double travel)
{
    HorizSlider* slider = makeLayerPageSlider(x, y, listener, tag, travel, kLayerPageSliderIds);
    slider->setDefaultValue(0.0f);
    return slider;
}

} // namespace

void setLayerPageBackground(GOPane* page, kit::Bitmap* bitmap, std::int32_t x, std::int32_t y)
{
    // Also runs each time the main page changes its picture, so the size is set again on every
    // call and after the background.
    page->setBackground(bitmap, x, y);
    // The page keeps the window's corner, as the layer edit pane's pages do: its
    // controls are placed in the pane's coordinates.
    page->setViewSize(GOPane::kPaneRect, true);
    page->setMouseableArea(GOPane::kPaneRect);
}

// Returns a picture view that has no bitmap yet and is in no pane: the caller sets the frame and
// adds the view. Without an engine the folder names are left unfilled.
PatchImageView* makeSoundSourcePicture(const kit::Rect& size, RhEngine* engine, const char* defaultName)
{
    SimpleString images, data;
    if (engine) {
        engine->getImagesFolder(images);
        engine->getDataFolder(data);
    }
    // Both paths are built in copies by plain appending, so the default name must be a bare file
    // name within the images folder.
    SimpleString defaultPicture(images.text());
    defaultPicture.append("/");
    defaultPicture.append(defaultName);
    // The folder the product keeps its sound-source libraries in.
    SimpleString libraries(data.text());
    libraries.append("/Soundsources");
    auto* picture = new PatchImageView(size, nullptr, false, false, false, defaultPicture.text(), nullptr, nullptr,
                                       libraries.text(), nullptr, false);
    picture->setMouseEnabled(false);
    return picture;
}

// The page must not be used after this. Panes nested in it have to be taken out beforehand, as the
// main page's destructor does with the waveform; only the page's own views are deleted here.
void dropLayerPage(PageSwitchPane* pages, GOPane* page)
{
    pages->removeSubPane(page, true);
    page->deleteOwnedViews();
    page->forget();
}

// x and y are passed twice, once as the slider's place and again further on together with the
// travel; callers give window coordinates, because the pages keep the window's corner.
HorizSlider* makeLayerPageSlider(double x, double y, GOControlListener* listener, std::int32_t tag, double travel,
                                 const std::int32_t (&ids)[5])
{
    return new HorizSlider(x, y, listener, tag, 0, kOscPageSliderStyle, 1, nullptr, ids[0], ids[2], 0, x, y, travel,
                           getBitmap(ids[1]), getBitmap(ids[3]), nullptr, getBitmap(ids[4]));
}

// ---------------------------------------------------------------------------
// MAIN

// The page switcher whose switch sets the layer's oscillator type instead of the page:
// the page follows the type when the engine sends it back.
class MainOscPage::Switcher : public SwitchedPagePane {
public:
    Switcher(std::int32_t x, std::int32_t y, MainOscPage* page)
        : SwitchedPagePane(2, getBitmap(oscpages::kMainSwitch), x, y, page, -1, nullptr), page_(page)
    {
    }
    const char* getTypeName() const override { return "MainOscSwitcher"; }
    // The switch already has its new index when this runs, so that index is the kind the user
    // wants. Returning early keeps the base class from handling the click as a page change; other
    // controls take the base's way.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        if (control && control == pageSwitch()) {
            page_->switchKind(context, pageSwitch()->getIndex());
            return;
        }
        SwitchedPagePane::valueChanged(context, control);
    }

private:
    // Not owned: the page owns this switcher and releases it in its destructor.
    MainOscPage* page_;
};

// The sub-pages belong to the switcher, yet their controls get this page as listener, so a change
// on either sub-page arrives in this class's valueChanged(). L_ is b - P, the layer's offset
// within the part, and serves for reading the engine directly.
MainOscPage::MainOscPage(std::int32_t x, std::int32_t y, std::int32_t P, std::int32_t b, GOControlListener* owner,
                         RhEngine* engine, WaveformMenuHandler* handler, std::int32_t backgroundId, int layer)
    : LayerSubPage(owner), x_(x), y_(y), b_(b), L_(b - P), engine_(engine),
      backgroundId_(backgroundId)
{
    // The sample options sit in a block of their own per layer, counted from the part's base and
    // not from b; reverse, timbre, timbre mode and start below use it.
    const std::int32_t S = P + kSourceBlockOffset + kSourceBlockSize * layer;
    setLayerPageBackground(this, getBitmap(backgroundId_), x, y);

    pages_ = new Switcher(x + 358, y + 134, this);
    sourcePage_ = new GOPane(pages_, -1);
    synthPage_ = new GOPane(pages_, -1);

    // Both sub-pages: semitones, fine tune and key tracking.
    semitones_ = new SemitoneMenu(x + 110, y + 142, this, b + kSemitoneOffset, 62, 1,
                                  getBitmap(oscpages::kSemitoneUpper), getBitmap(oscpages::kSemitoneLower));
    semitones_->addToContainer(this);
    addControl(makeLayerPageSlider(x + 43, y + 275, this, b + kFineOffset, 168, kLayerPageSliderIds));
    auto* keyTrack = new ToggleButton(x + 121, y + 356, this, b + kKeyTrackOffset, getBitmap(oscpages::kKeyTrackToggle));
    keyTrack->setDefaultValue(1.0f);
    // Shown as on from the start, matching its default, until a value arrives.
    keyTrack->setValue(1.0f);
    addControl(keyTrack);

    // Sub-page 0: the sound source.
    GOPane* s = sourcePage_;
    // The synth sub-page has a tuning slider at the same spot. This one keeps the tune tag for
    // good; the other changes its tag with the pitch-or-sync switch.
    s->addControl(makeLayerPageSlider(x + 43, y + 205, this, b + kTuneOffset, 168, kLayerPageSliderIds));
    kit::Bitmap* frame = getBitmap(oscpages::kSourcePictureFrame);
    picture_ = makeSoundSourcePicture(
        kit::Rect(x + 379, y + 159, x + 379 + frame->getWidth(), y + 159 + frame->getHeight()), engine_,
        "default sound source image_thumb.jpg");
    // The rectangle above was measured from this same frame, so the two have to stay the same
    // bitmap.
    picture_->setBitmap(frame);
    s->addView(picture_);
    name_ = new FittedTextLabel(x + 347, y + 280, "", kOscPageTextColour, 190, 21);
    name_->setMouseEnabled(false);
    s->addView(name_);
    s->addControl(new WhiteTextLabel(x + 330, y + 219, this, 30, 30));
    previous_ = new PushButton(x + 530, y + 207, this, -1, getBitmap(oscpages::kPreviousButton), false);
    next_ = new PushButton(x + 530, y + 224, this, -1, getBitmap(oscpages::kNextButton), false);
    s->addControl(previous_);
    s->addControl(next_);
    s->addControl(new ToggleButton(x + 397, y + 363, this, S + kReversePlace, getBitmap(oscpages::kReverseToggle)));
    s->addControl(makeLayerPageSlider(x + 645, y + 155, this, S + kTimbrePlace, 168, kLayerPageSliderIds));
    s->addControl(new StripSwitch(x + 693, y + 222, 2, getBitmap(oscpages::kTimbreModeSwitch), this,
                                  S + kTimbreModePlace, nullptr, 1, false));
    s->addControl(makeOscPageZeroSlider(x + 645, y + 275, this, S + kStartPlace, 168));
    s->addControl(new StripSwitch(x + 688, y + 353, 3, getBitmap(oscpages::kStartSwitch), this,
                                  b + kSampleStartOffset, nullptr, 1, false));

    // Sub-page 1: the synth oscillator.
    GOPane* o = synthPage_;
    // Starts on the tune parameter; setParameter() moves it to sync and back as the pitch-or-sync
    // value arrives.
    pitchOrSync_ = makeLayerPageSlider(x + 43, y + 205, this, b + kTuneOffset, 168, kLayerPageSliderIds);
    o->addControl(pitchOrSync_);
    pitchOrSyncSwitch_ = new ToggleButton(x + 106, y + 248, this, b + kPitchOrSyncOffset,
                                          getBitmap(oscpages::kPitchSyncToggle));
    pitchOrSyncSwitch_->viewKind = 0;
    o->addControl(pitchOrSyncSwitch_);
    SimpleString folder;
    StringList names;
    fillWaveformNames(engine_, folder, names);
    WaveformPaneLook look;
    look.height = 139;
    look.style = 1;
    waveform_ = new WaveformPane(x + 342, y + 181, this, folder, b, look, layer, engine_, handler, names,
                                 WaveformPane::kMain);
    o->addSubPane(waveform_);
    waveform_->placeStepperCaption(WaveformPane::CaptionSide::Right);
    o->addControl(makeOscPageKnob(x + 377, y + 353, this, b + kAnalogOffset));
    o->addControl(makeOscPageKnob(x + 473, y + 353, this, b + kPhaseOffset));
    o->addControl(makeOscPageZeroSlider(x + 645, y + 137, this, b + kShapeOffset, 168));
    o->addControl(makeOscPageZeroSlider(x + 645, y + 206, this, b + kSymmetryOffset, 168));
    o->addControl(makeOscPageZeroSlider(x + 645, y + 275, this, b + kSyncOffset, 168));
    o->addControl(new StripSwitch(x + 688, y + 353, 3, getBitmap(oscpages::kStartSwitch), this,
                                  b + kSynthStartOffset, nullptr, 1, false));

    // The order fixes the page numbers used everywhere else: 0 is the sound source, 1 the synth.
    // Page 0 is only the starting view, until the layer's type arrives.
    pages_->addPage(sourcePage_, "");
    pages_->addPage(synthPage_, "");
    addSubPane(pages_);
    pages_->showPage(0, false);
}

// Works from the outside in, then releases. The waveform has to leave the synth page before that
// page is dropped, and the switcher goes after both pages because dropLayerPage() still takes them
// out of it.
MainOscPage::~MainOscPage()
{
    semitones_->removeFromContainer(this);
    removeSubPane(pages_, true);
    synthPage_->removeSubPane(waveform_, true);
    waveform_->forget();
    for (GOPane* page : {sourcePage_, synthPage_})
        dropLayerPage(pages_, page);
    pages_->forget();
    deleteOwnedViews();
}

StripSwitch* MainOscPage::kindSwitch() const { return pages_->pageSwitch(); }

// 0 for the sound source and 1 for the synth, following the order in which the pages were added.
int MainOscPage::shownKind() const { return pages_->getCurrentPage(); }

GOPane* MainOscPage::waveformPane() { return waveform_; }

kit::Control* MainOscPage::previousButton() { return previous_; }

kit::Control* MainOscPage::nextButton() { return next_; }

void MainOscPage::showSoundSource(const char* name, LibraryItemRef* item, Index* index)
{
    name_->setText(name);
    picture_->loadImageForEntry(item, index, 0, 0);
}

// Asks for the other kind of source without turning the page. If the engine has type 3 and the
// user picks the sample side, 3 is remembered and 10000 is sent; picking the synth side later
// sends 3 again.
void MainOscPage::switchKind(kit::DrawContext* context, std::int32_t index)
{
    float value;
    if (index == 1) {
        value = indexToParameterValue(lastSynthType_);
    } else {
        const std::int32_t current = engine_ ? parameterValueToIndex(engine_->getParameter(L_ + kTypeOffset)) : 0;
        // Remembers synth types only. Choosing the sample side while a sample is already on would
        // otherwise store 10000, and the way back to the synth would lead to the sample again.
        if (current != kSoundSourceType)
            lastSynthType_ = current;
        value = indexToParameterValue(kSoundSourceType);
    }
    if (GOControlListener* owner = getOwner()) {
        // The owner is addressed by tag, hence b_, while the engine reads before and after use L_
        // for the same parameter.
        HiddenControl change(b_ + kTypeOffset, value);
        owner->valueChanged(context, &change);
    }
    // The switch shows the type in force: a change the engine refused leaves it as it was.
    if (engine_)
        kindSwitch()->setIndex(parameterValueToIndex(engine_->getParameter(L_ + kTypeOffset)) != kSoundSourceType);
    kindSwitch()->setDirty(true);
}

// Only changes what is shown and sends nothing. Any kind other than 0 counts as the synth.
void MainOscPage::showSourceKind(int kind)
{
    const int synth = kind ? 1 : 0;
    pages_->showPage(synth, false);
    // The synth's background must have the id directly after the sound source's, since the kind is
    // added to backgroundId_.
    setLayerPageBackground(this, getBitmap(backgroundId_ + synth), x_, y_);
    setDirty(true);
}

void MainOscPage::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    LayerSubPage::valueChanged(context, control);
}

// Neither branch returns: the base class gets the value too, so the control that carries the tag
// is updated as well. The type branch is what finally turns the page after a click on the kind
// switch.
void MainOscPage::setParameter(std::int32_t tag, float value)
{
    if (tag == b_ + kTypeOffset) {
        showSourceKind(parameterValueToIndex(value) != kSoundSourceType);
    } else if (tag == b_ + kPitchOrSyncOffset) {
        // A value of 0 selects tune and 1 selects sync. The tolerance lets a value that is not
        // exactly 0 still count as tune.
        const std::int32_t offset = std::fabs(value) < kOscPagePitchThreshold ? kTuneOffset : kSyncOffset;
        pitchOrSync_->setTag(b_ + offset);
        // The slider now stands for another parameter, so it takes that parameter's current value;
        // otherwise it would go on showing the old one's.
        if (engine_)
            pitchOrSync_->setValue(engine_->getParameter(L_ + offset));
        pitchOrSync_->setDirty(true);
        // The tag has changed, so the index of the sub-page holding the slider is renewed first
        // and then that of this page around it.
        synthPage_->updateParameterIndex(true);
        updateParameterIndex(true);
    }
    LayerSubPage::setParameter(tag, value);
}

// ---------------------------------------------------------------------------
// FM and RING

FmOscPage::FmOscPage(std::int32_t x, std::int32_t y, std::int32_t b, GOControlListener* owner, RhEngine* engine,
                     WaveformMenuHandler* handler, std::int32_t backgroundId, int layer, int mode)
    : LayerSubPage(owner), b_(b), layer_(layer), engine_(engine)
{
    setLayerPageBackground(this, getBitmap(backgroundId), x, y);
    // The offsets and controls_ share one numbering, so an entry's place in the table says which
    // control it belongs to. RingOscPage relies on this to swap the tags.
    const std::int32_t* t = kFmOffsets;
    controls_[kOn] = new ToggleButton(x + 327, y + 114, this, b + t[kOn], getBitmap(oscpages::kFmOnToggle));
    addControl(controls_[kOn]);

    SimpleString folder;
    StringList names;
    fillWaveformNames(engine_, folder, names);
    // The modulators have no fat saw-square: their first waveform is the saw.
    names.removeAt(0);
    names.setItem(0, "Saw");
    WaveformPaneLook look;
    waveform_ = new WaveformPane(x + 40, y + 205, this, folder, b, look, layer, engine_, handler, names, mode);
    addSubPane(waveform_);
    waveform_->placeStepperCaption(WaveformPane::CaptionSide::Right);

    controls_[kKeyTrack] = new ToggleButton(x + 423, y + 143, this, b + t[kKeyTrack],
                                            getBitmap(oscpages::kKeyTrackToggle));
    controls_[kFrequency] = makeLayerPageSlider(x + 321, y + 205, this, b + t[kFrequency], 217, kLayerPageSliderIds);
    controls_[kDepth] = makeLayerPageSlider(x + 321, y + 275, this, b + t[kDepth], 217, kLayerPageSliderIds);
    controls_[kScale] = new StripSwitch(x + 362, y + 364, 2, getBitmap(oscpages::kScaleSwitch), this, b + t[kScale],
                                        nullptr, 1, false);
    controls_[kShape] = makeLayerPageSlider(x + 650, y + 176, this, b + t[kShape], 158, kLayerPageSliderIds);
    controls_[kSymmetry] = makeLayerPageSlider(x + 650, y + 243, this, b + t[kSymmetry], 158, kLayerPageSliderIds);
    controls_[kSync] = makeLayerPageSlider(x + 650, y + 308, this, b + t[kSync], 158, kLayerPageSliderIds);
    // Starts after the on switch, which is already in the pane; adding it here would put it in
    // twice. Every entry up to kControlCount must be filled by now, as this loop and retag() use
    // them unchecked.
    for (int k = kKeyTrack; k < kControlCount; ++k)
        addControl(controls_[k]);
}

FmOscPage::~FmOscPage()
{
    // The waveform is a sub-pane, not one of the views deleted below, so it is taken out and
    // released on its own.
    removeSubPane(waveform_, true);
    waveform_->forget();
    deleteOwnedViews();
}

GOPane* FmOscPage::waveformPane() { return waveform_; }

// Points the existing controls at another set of parameters without touching the values they show.
// The table has to follow the order of controls_, and the index is renewed once after all tags are
// set.
void FmOscPage::retag(const std::int32_t (&offsets)[kControlCount])
{
    for (int k = 0; k < kControlCount; ++k)
        controls_[k]->setTag(b_ + offsets[k]);
    updateParameterIndex(true);
}

void FmOscPage::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // The scale's second position is the step 2 of the parameter.
    if (control == controls_[kScale] && static_cast<StripSwitch*>(control)->getIndex() == 1) {
        if (GOControlListener* owner = getOwner()) {
            HiddenControl change(control->getTag(), indexToParameterValue(kScaleStep));
            owner->valueChanged(context, &change);
        }
        return;
    }
    LayerSubPage::valueChanged(context, control);
}

void FmOscPage::setParameter(std::int32_t tag, float value)
{
    // Any step above 0, set here or elsewhere, shows the second position.
    if (tag == controls_[kScale]->getTag() && value > 0.0f) {
        static_cast<StripSwitch*>(controls_[kScale])->setIndex(1);
        controls_[kScale]->setDirty(true);
        return;
    }
    LayerSubPage::setParameter(tag, value);
}

RingOscPage::RingOscPage(std::int32_t x, std::int32_t y, std::int32_t P, std::int32_t b, GOControlListener* owner,
                         RhEngine* engine, WaveformMenuHandler* handler, std::int32_t backgroundId, int layer)
    : FmOscPage(x, y, b, owner, engine, handler, backgroundId, layer, -3)
{
    // The base constructor has just given the controls the FM tags; until this call they would act
    // on the FM section's parameters.
    retag(kRingOffsets);
    // Pictures only: they take no clicks from the controls beside them. The heading and
    // its divider sit below the captions of the section lamps above them; the side
    // picture lies under the shape sliders, which are drawn over it.
    auto* picture = new ImageControl(x + 363, y + 101, getBitmap(oscpages::kRingPicture), nullptr, -1);
    picture->setMouseEnabled(false);
    addView(picture);
    auto* side = new ImageControl(x + 702, y + 218, getBitmap(oscpages::kRingSidePicture), nullptr, -1);
    side->setMouseEnabled(false);
    addView(side);
    // Tagged from the part's base P, unlike the other controls here. The second colour has alpha
    // 0.
    divider_ = new DividerLine(x + 364, y + 118, 157, 1, oscPageColour(0xffc7bc46u), oscPageColour(0x00ffffffu),
                               P + kDividerOffset);
    addControl(divider_);
    // The shape sliders are drawn over the pictures.
    for (int k : {kShape, kSymmetry, kSync}) {
        // Removing and adding again moves a slider to the end of the drawing order. It is not
        // released in between, so the pointers in controls_ stay good.
        removeOwnedView(controls_[k], false);
        addControl(controls_[k]);
    }
    updateParameterIndex(true);
}

// ---------------------------------------------------------------------------

void makeOscillatorPages(LayerEditSetup& setup, const PartPaneRequest& request)
{
    // An unchecked cast: request.editor has to be an object that really is a WaveformMenuHandler.
    auto* handler = static_cast<WaveformMenuHandler*>(request.editor);
    const std::int32_t x = setup.x;
    const std::int32_t y = setup.y;
    const std::int32_t P = setup.partBase;
    const std::int32_t b = setup.layerBase;
    auto* main = new MainOscPage(x + 4, y + 150, P, b, setup.owner, setup.engine, handler,
                                 oscpages::kMainSourceBackground, setup.layer);
    setup.sectionPages[LayerSubPage::kMain] = main;
    setup.sectionPages[LayerSubPage::kFm] = new FmOscPage(x + 4, y + 150, b, setup.owner, setup.engine, handler,
                                                          oscpages::kModulatorBackground, setup.layer, -2);
    setup.sectionPages[LayerSubPage::kRing] = new RingOscPage(x + 4, y + 150, P, b, setup.owner, setup.engine,
                                                              handler, oscpages::kModulatorBackground, setup.layer);
    // Comes last because it takes the main page, whose sub-page follows this pane's view.
    setup.sourcePane = new LayerSourcePane(x, y, P, b, b + LayerSourcePane::kWaveShaperOffset, setup.owner,
                                           setup.engine, handler, setup.layer, main);
}
