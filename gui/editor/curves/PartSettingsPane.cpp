/*
 * Builds and runs the settings page of one part: main controls on the pane itself, plus a switch
 * between an information page and a page for two layers. A change made by the user arrives in
 * valueChanged, which knows the special controls by pointer, converts or fans out their values and
 * passes them to the owner; the remaining controls are forwarded as they are. A change from the
 * engine side arrives in setParameter, which lets GOPane handle the tag first and then corrects
 * the controls whose display differs from the plain value. The two directions use inverse
 * conversions, so the glide and gain mappings have to be changed in pairs. Several views are
 * reference counted or borrowed from the window, which is why the destructor takes the page apart
 * in a fixed order.
 */
#include "PartSettingsPane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "ControlNames.h"
#include "EditorBitmaps.h"
#include "FontsByName.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "MuteSoloButtons.h"
#include "PagePanes.h"
#include "PartEditorInterface.h"
#include "PartEditor.h"
#include "PartPaneFactory.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "ScrollBar.h"
#include "TextLabel.h"
#include "ArtStyle.h"
#include "DrawContext.h"
#include "ToolkitResources.h"
#include "TuningAndNumberMenus.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The four velocity presets: X, Y, gain, bias.
constexpr float kSettingsVelocityPresets[4][4] = {
    {0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.8f, 0.5f, 0.5f}, {0.8f, 0.2f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.0f, 1.0f}};
constexpr std::int32_t kSettingsPart = 2473;
const kit::Color kSettingsAccent(0x5e, 0xb6, 0xff, 0xff);
const kit::Color kSettingsWhite(0xff, 0xff, 0xff, 0xff);
const kit::Color kSettingsClear(0xff, 0xff, 0xff, 0x00);
const kit::Color kSettingsBlack(0, 0, 0, 0xff);
const kit::Color kSettingsGrey(0x5c, 0x5c, 0x5c, 0xff);
// The description field's face, as the editor's other text fields draw theirs.
const kit::Color kDescriptionBack(36, 39, 45, 255);
// The description box's left edge, clear of the trigger switch (122 + 4 x 40 wide).
constexpr double kDescriptionLeft = 292;

// Null until setLayerWaveformView is called. buildLayer reads the maker while a page is being
// constructed, so a page built earlier stays without waveform views; the reader is looked up each
// time a layer type is shown.
LayerWaveformViewMaker settingsWaveformMaker = nullptr;
LayerWaveformNameReader settingsWaveformReader = nullptr;

kit::FontDesc* arialFont(int points) { return getFontByName("ArialMT", sizeClassForPointSize(points)); }

// The label ignores the mouse and has neither listener nor tag. A caller that wants clicks must
// enable the mouse and set a listener itself, as buildLayer does for the source name.
TextLabel* settingsLabel(double x, double y, double w, double h, const char* text, const kit::Color& colour,
                         kit::FontDesc* font)
{
    auto* label = new TextLabel(x, y, w, h, nullptr, 0.0f, -1, 0);
    label->setText(text);
    label->setFontColor(colour);
    label->setBackColor(kSettingsClear);
    label->setFont(font);
    label->setHoriAlign(int(kit::TextAlign::Center));
    label->setMouseEnabled(false);
    return label;
}

// The picture folder beneath the data folder named `name` in any letter case (the
// folder is spelt both ways in the field); the name as given when none exists.
SimpleString settingsFolderAnyCase(const char* dataFolder, const char* name)
{
    // A null data folder becomes an empty path, which opendir cannot open, so the name is then
    // used as given.
    SimpleString path(dataFolder ? dataFolder : "");
    std::string found = name;
    if (DIR* dir = opendir(path.text())) {
        while (dirent* entry = readdir(dir))
            if (strcasecmp(entry->d_name, name) == 0) {
                // The first match in directory order wins. The entry's name is copied because the
                // dirent belongs to the open directory and must not be used after closedir.
                found = entry->d_name;
                break;
            }
        closedir(dir);
    }
    appendPathComponent(path, found.c_str());
    return path;
}

// Detaches a page from its holder, then from whichever pane is still its parent view, deletes its
// views and gives up the reference. The pointer is taken by reference and nulled, so a second call
// for the same variable returns at once.
void dropSettingsPage(GOPane* holder, GOPane*& page, bool deleteViews = true)
{
    if (!page)
        return;
    if (holder)
        holder->removeSubPane(page, true);
    if (auto* parent = dynamic_cast<GOPane*>(page->getParentView()))
        parent->removeSubPane(page, true);
    if (deleteViews)
        page->deleteOwnedViews();
    // Comes last, because the page may no longer exist after its reference is given up.
    page->forget();
    page = nullptr;
}

// Each part of the request may be missing. Without a setup the level tag stays -1 and there are no
// mute and solo buttons; without an editor, or with a velocity pane of another type, the velocity
// pane is null and setParameter leaves the velocity curve tags alone.
GOPane* makePartSettingsPage(const PartPaneRequest& request)
{
    VelocityCurvePresetsPane* velocity = nullptr;
    kit::Control* solo = nullptr;
    kit::Control* mute = nullptr;
    std::int32_t levelTag = -1;
    if (request.editor)
        velocity = dynamic_cast<VelocityCurvePresetsPane*>(request.editor->velocityPane());
    if (request.setup) {
        levelTag = request.setup->mixerParameter;
        if (MuteSoloButtons* buttons = request.setup->muteSolo) {
            solo = buttons->getSoloButton(request.setup->part);
            mute = buttons->getMuteButton(request.setup->part);
        }
    }
    return new PartSettingsPane(request.x, request.y, request.owner, request.firstParameter, request.engine,
                                levelTag, solo, mute, velocity, 0, request.editor, false);
}

} // namespace

// Has to run before a page is built for that page to get its waveform views.
void setLayerWaveformView(LayerWaveformViewMaker maker, LayerWaveformNameReader reader)
{
    settingsWaveformMaker = maker;
    settingsWaveformReader = reader;
}

// Tunings are only loaded here.
bool PartSettingsPane::TuningListener::savePreset(const SimpleString&, std::int32_t) { return false; }

// The kind is passed on as the tag, and loadTuningFile acts only on kind 0.
void PartSettingsPane::TuningListener::loadPreset(const SimpleString& path, std::int32_t kind)
{
    pane_->loadTuningFile(path.text(), kind);
}

// The order matters: the pages exist before they are filled or added to a switch, and
// buildMainControls sets the view size from which the overlay is measured at the end.
PartSettingsPane::PartSettingsPane(double x, double y, GOControlListener* owner, std::int32_t base,
                                   RhEngine* engine, std::int32_t levelTag, kit::Control* soloButton,
                                   kit::Control* muteButton, VelocityCurvePresetsPane* velocityPresets,
                                   std::int32_t ignored, WaveformMenuHandler* waveformHandler, bool layoutFlag)
    : GOPane(owner, base), tuningListener_(this), engine_(engine), velocityPane_(velocityPresets), P_(base)
{
    (void)ignored;
    (void)layoutFlag;
    // The part number is added to the first tag of each per-part group, so part 3 gets kLatchFirst
    // + 3. A number outside 0 to 7 would reach past the part's own group and is replaced by 0, as
    // is a missing engine.
    part_ = engine ? engine->getPartNumber() : 0;
    if (part_ < 0 || part_ > 7)
        part_ = 0;

    // 1. The pages.
    infoPage_ = new GOPane(nullptr, -1);
    layersPage_ = new GOPane(nullptr, -1);
    for (int l = 0; l < 2; ++l) {
        layerPages_[l] = new PageSwitchPane(nullptr, -1, 0);
        sourcePages_[l] = new GOPane(nullptr, -1);
        waveformPages_[l] = new GOPane(nullptr, -1);
    }

    // 2 to 4. The main controls.
    buildMainControls(x, y, levelTag, soloButton, muteButton);

    // 5. The page switch: information, then layers.
    pageSwitch_ = new SwitchedPagePane(2, getBitmap(6311), std::int32_t(x + 376), std::int32_t(y + 173), this, -1,
                                       nullptr);
    addSubPane(pageSwitch_);
    pageSwitch_->addPage(infoPage_, "Info");
    pageSwitch_->addPage(layersPage_, "Layers");
    for (int l = 0; l < 2; ++l) {
        layersPage_->addSubPane(layerPages_[l]);
        // The order fixes the page numbers: showLayerType asks for page 0 for a sound source and
        // page 1 for a waveform.
        layerPages_[l]->addPage(sourcePages_[l], "Source");
        layerPages_[l]->addPage(waveformPages_[l], "Waveform");
    }

    // 6. The information page and the layers.
    buildInfoPage(x, y);
    // Added before the layers' own controls so that it lies beneath them.
    layersBackground_ = new ImageControl(x + 215, y + 197, getBitmap(6312), nullptr, -1);
    layersBackground_->setMouseEnabled(false);
    layersPage_->addView(layersBackground_);
    for (int l = 0; l < 2; ++l)
        buildLayer(x, y, l, waveformHandler);

    // 7. The overlay last, over everything.
    // It covers the part's area, not the window's top strip.
    const kit::Rect part = getViewSize();
    // With the area set in buildMainControls, right - x is the width of the background and bottom
    // less its top is its height, so the overlay covers exactly the background picture.
    overlay_ = new WhiteTextLabel(x, y + PartEditor::kPartBackgroundTop, nullptr, part.right - x,
                                  part.bottom - (y + PartEditor::kPartBackgroundTop));
    // Lying over everything, the overlay would otherwise take the clicks meant for the controls
    // below it.
    overlay_->setMouseEnabled(false);
    addControl(overlay_);
}

// Creates the controls that stay visible whichever page is shown. Tags come in three sorts: P_
// plus an offset for the part's parameters, a group's first tag plus part_ for per-part settings,
// and -1 for controls that valueChanged must recognise by pointer.
void PartSettingsPane::buildMainControls(double x, double y, std::int32_t levelTag, kit::Control* solo,
                                         kit::Control* mute)
{
    const std::int32_t P = P_;
    kit::FontDesc* menuFont = arialFont(11);

    // A hidden one-pixel view placed off the page. It carries tag P + 1, the tag on which
    // setParameter brings the tuning menu back in step with the engine.
    tuningTrigger_ = new WhiteTextLabel(-99, -99, this, 1, 1);
    tuningTrigger_->setVisible(false);
    addControl(tuningTrigger_);
    tuningTrigger_->setTag(P + 1);

    // The background sits below the window's top strip, which stays drawn and clickable
    // above it, while the pane keeps the window's corner: every view below is placed in
    // window coordinates, as the part's other pages are.
    kit::Bitmap* background = getBitmap(kBackgroundId);
    const double top = y + PartEditor::kPartBackgroundTop;
    setBackground(background, std::int32_t(x), std::int32_t(top));
    // The area starts at the window's corner, not at (x, y), so it also takes in the strip above
    // the background. The constructor reads its right and bottom edges again for the overlay.
    const kit::Rect area(0, 0, x + background->getWidth(), top + background->getHeight());
    setViewSize(area, false);
    setMouseableArea(area);

    polyphony_ = new SteppedPopupMenu(x + 41, y + 180, this, P + 2496, 56, 0, 1, 1, nullptr, nullptr, nullptr);
    // Entry index n - 1 stands for n voices, so the last index is 63. setParameter takes its upper
    // limit from the number of entries added here.
    for (int n = 1; n <= 64; ++n) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", n);
        polyphony_->addEntry(text);
    }
    polyphony_->addToContainer(this);

    octave_ = new OctaveMenu(x + 113, y + 180, this, P + 19, 56, 1, nullptr);
    octave_->addToContainer(this);

    // The menu is given tuningListener_, through which a chosen file comes back to loadTuningFile.
    tuning_ = new TuningFileMenu(engine_, x + 41, y + 234, &tuningListener_, this, 0);
    resizeControl(tuning_, 117 + 12, -1);
    addControl(tuning_);
    // If no entry of that name can be selected, the text is set as the fixed label instead.
    // showTuningMarker compares that label, so the marker stays off for the standard tuning even
    // when the list has no such entry.
    if (!tuning_->selectByName(kEqualTemperament))
        tuning_->setFixedLabel(kEqualTemperament);

    // Lies around the menu as a sign that the tuning is not the standard one; it starts hidden and
    // lets clicks through to the menu.
    tuningMarker_ = new ImageControl(x + 38, y + 231, getBitmap(kMarkerId), nullptr, -1);
    addControl(tuningMarker_);
    tuningMarker_->setVisible(false);
    tuningMarker_->setMouseEnabled(false);

    // The strip has no parameter of its own (tag -1): a choice is turned into four parameters by
    // applyVelocityPreset.
    velocityPresets_ = new StripSwitch(x + 757, y + 181, 4, getBitmap(kVelocityPresetsId), this, -1, nullptr, 1, true);
    velocityPresets_->setValue(indexToParameterValue(2));
    addControl(velocityPresets_);

    // Below the preset strip, clear of it: the way to the velocity page.
    velocityButton_ = new WhiteTextLabel(x + 820, y + 203, this, 30, 30);
    velocityButton_->showAsButton();
    addControl(velocityButton_);
    controlnames::setName(velocityButton_, "Velocity");

    bendDown_ = new NumberMenu(x + 724, y + 417, this, P + 2509, 56, 1, nullptr);
    bendDown_->addToContainer(this);
    bendUp_ = new NumberMenu(x + 793, y + 417, this, P + 2508, 56, 1, nullptr);
    bendUp_->addToContainer(this);

    SliderArguments levelLook;
    levelLook.handleId = 8410;
    levelLook.highlightHandle = getBitmap(8411);
    levelLook.trackId = 8426;
    levelLook.trackLength = 110;
    // The level belongs to the mixer, so its tag comes from the window's setup and is not derived
    // from P.
    level_ = new DoubleLabelledHorizSlider(x + 37, y + 485, this, levelTag, levelLook, 2, 5, 15, 21);
    level_->setDefaultValue(unityGainKnob());
    level_->slider->setDefaultValue(unityGainKnob());
    {
        // The meters lie below the slider: the control's area takes them in, so that
        // they are drawn, while the mouse still meets only the slider.
        const kit::Rect sliderArea = level_->slider->getViewSize();
        // The area grows only to the right and down. A meter ending 8 pixels below the slider
        // moves the bottom edge down by 8, while a meter reaching left of or above the slider
        // would be cut off.
        kit::Rect all = sliderArea;
        for (LevelMeter* meter : {level_->firstMeter, level_->secondMeter}) {
            const kit::Rect m = meter->getViewSize();
            all.right = std::max(all.right, m.right);
            all.bottom = std::max(all.bottom, m.bottom);
        }
        level_->setViewSize(all, false);
        level_->setMouseableArea(sliderArea);
    }
    addControl(level_);
    // The window's buttons of this part join the page beside its level.
    solo_ = solo;
    // Kept so that the destructor can take these borrowed buttons out again without deleting them.
    // Either may be null.
    mute_ = mute;
    controlnames::setName(level_, "Level");
    if (mute) {
        controlnames::setName(mute, "Mute");
        addControl(mute);
        moveView(mute, x + 39, y + 528, false);
    }
    if (solo) {
        controlnames::setName(solo, "Solo");
        addControl(solo);
        moveView(solo, x + 146, y + 528, false);
    }

    // Cutoff and resonance differ only in left edge and tag, so both are built here and look
    // alike.
    auto filterSlider = [&](double sx, std::int32_t tag) {
        auto* s = new HorizSlider(x + sx, y + 495, this, tag, 0, 0, 0, nullptr, 8410, 8420, 0, x, y, 165,
                                  getBitmap(8411), getBitmap(8422), nullptr, nullptr, false, nullptr,
                                  getBitmap(8421));
        addControl(s);
        return s;
    };
    cutoff_ = filterSlider(214, P + 2523);
    filterMode_ = new VertStripSwitch(x + 427, y + 500, 2, getBitmap(48205), this, P + 2525, false);
    addControl(filterMode_);
    resonance_ = filterSlider(486, P + 2524);

    timeScaleMarker_ = new ImageControl(x + 38, y + 286, getBitmap(kMarkerId), nullptr, -1);
    addControl(timeScaleMarker_);
    timeScaleMarker_->setVisible(false);
    timeScaleMarker_->setMouseEnabled(false);

    // Font colour and font are set after the standard look so that they hold over whatever it
    // chose. The menu is not added to the pane here: the callers fill in the entries and add it
    // themselves, unlike the toggles below.
    auto standardMenu = [&](double mx, double my, std::int32_t tag, double width) {
        auto* menu = new PopupMenu(x + mx, y + my, this, tag, false, true, 0x400, width);
        PopupMenu::applyStandardLook(menu, kSettingsAccent, false);
        menu->setFontColor(kSettingsBlack);
        menu->setFont(menuFont);
        resizeControl(menu, width, -1);
        return menu;
    };
    timeScale_ = standardMenu(41, 289, P + 2526, 128);
    for (const char* text : {"1/4", "1/3", "Half", "Normal", "Double", "X3", "X4"})
        timeScale_->addEntry(text);
    // kNormalTimeScale has to be the index of "Normal" in the list above, which is 3 counting from
    // 0, because setParameter shows the marker for any other index.
    timeScale_->selectIndex(kNormalTimeScale);
    addControl(timeScale_);

    auto toggle = [&](double tx, double ty, std::int32_t tag, std::int32_t bitmap) {
        auto* t = new ToggleButton(x + tx, y + ty, this, tag, getBitmap(bitmap));
        addControl(t);
        return t;
    };
    soloMode_ = toggle(753, 271, P + 2520, 46209);
    soloLegato_ = toggle(724, 283, P + 2521, 46207);
    // Tag -1, as the toggle stands for two parameters. valueChanged writes both layers from it,
    // and setParameter lights it when either layer glides.
    bothGlide_ = toggle(753, 325, -1, 46206);
    // It turns glide on for both layers at once.
    controlnames::setName(bothGlide_, "Glide");
    glideLegato_ = toggle(724, 336, P + 2522, 46207);
    // The slider's position is not the parameter value: glidePositionToValue and
    // glideValueToPosition convert between them, so its value must not be sent or set directly.
    glideTime_ = new VertSlider(x + 829, y + 260, this, P + 2551, 0, 0, 0, background, 8427, 8428, 0, x, y, 85,
                                getBitmap(8429), nullptr, nullptr, getBitmap(8430), false, nullptr, getBitmap(8431));
    addControl(glideTime_);
    // setParameter looks for the second tag as P_ + 17 + kLayerStride, so the stride has to equal
    // 439 - 17 = 422 for the pair toggle to follow layer B.
    glide_[0] = toggle(791, 372, P + 17, 46204);
    glide_[1] = toggle(816, 372, P + 439, 46205);
    // Beside the both-layers toggle, each layer's own reads by its layer.
    controlnames::setName(glide_[0], "Glide A");
    controlnames::setName(glide_[1], "Glide B");

    latch_ = toggle(53, 345, kLatchFirst + part_, 50014);
    controlnames::setName(latch_, "Latch");
    // The strip and the menu below carry the same tag because they stand for one parameter: the
    // strip shows the state and the menu, which takes the mouse, changes it.
    triggerDisplay_ = new StripSwitch(x + 122, y + 351, 4, getBitmap(48213), this, kTriggerFirst + part_, nullptr, 1,
                                      true);
    addControl(triggerDisplay_);
    triggerDisplay_->setMouseEnabled(false);
    trigger_ = new PopupMenu(x + 105, y + 352, this, kTriggerFirst + part_, false, false, 0xc00, 47);
    resizeControl(trigger_, 47, 21);
    for (const char* text : {"Trigger immediate", "Trigger next 1/16", "Trigger next beat", "Trigger next bar"})
        trigger_->addEntry(text);
    // The strip beside it shows the choice; the menu only opens the list.
    trigger_->setFontColor(kit::kNoColor);
    controlnames::setName(trigger_, "Trigger");
    addControl(trigger_);

    // The entry kGainZeroEntry is step 0, and the steps are counted from there in both directions.
    // Adding or removing entries above it in the list shifts every step unless the constant moves
    // too.
    gain_ = new DecibelStepMenu(x + 72, y + 402, this, P + 2499, 75, 1, nullptr);
    PopupMenu::addDecibelEntries(gain_);
    gain_->setFontColor(kSettingsBlack);
    gain_->setFont(menuFont);
    gain_->selectIndex(kGainZeroEntry);
    gain_->addToContainer(this);

    channel_ = standardMenu(40, 454, kChannelFirst + part_, 50);
    // Entry index c - 1 stands for channel c, so index 9 reads "CH. 10". The outputs below work
    // alike, from index 0 for A to index 7 for H.
    for (int c = 1; c <= 16; ++c) {
        char text[12];
        std::snprintf(text, sizeof text, "CH. %d", c);
        channel_->addEntry(text);
    }
    addControl(channel_);
    output_ = standardMenu(117, 454, kOutputFirst + part_, 40);
    for (char letter = 'A'; letter <= 'H'; ++letter) {
        char text[8];
        std::snprintf(text, sizeof text, "OUT %c", letter);
        output_->addEntry(text);
    }
    addControl(output_);

    sustainMode_ = new VertStripSwitch(x + 720, y + 492, 2, getBitmap(kSustainModeId), this, P + 2510, false);
    addControl(sustainMode_);
    expression_ = toggle(805, 495, kExpressionFirst + part_, 50108);
    controlnames::setName(expression_, "Expression");
    sustainEnable_ = toggle(742, 495, kSustainEnableFirst + part_, 50170);
    controlnames::setName(sustainEnable_, "Sustain");

    // These menus show a bare number: their captions say what it counts.
    controlnames::setName(polyphony_, "Voices");
    controlnames::setName(octave_, "Octave");
    controlnames::setName(gain_, "Gain");
    controlnames::setName(bendDown_, "Bend Down");
    controlnames::setName(bendUp_, "Bend Up");
    // These show their choice ("Equal Temperament", "Normal"): their captions say what
    // is chosen.
    controlnames::setName(tuning_, "Tuning");
    controlnames::setName(timeScale_, "Time Scale");
    // The casts give the braces a single element type; with the different menu classes the loop
    // could not deduce its list.
    for (PopupMenu* menu : {static_cast<PopupMenu*>(polyphony_), static_cast<PopupMenu*>(octave_),
                            static_cast<PopupMenu*>(tuning_), static_cast<PopupMenu*>(bendDown_),
                            static_cast<PopupMenu*>(bendUp_)}) {
        menu->setFontColor(kSettingsBlack);
        menu->setFont(menuFont);
    }

    // Never placed: the part editor reads its entry to know the layer mode.
    layerMode_ = new PopupMenu(0, 0, this, P + 2477, false, false, 0, 128);
    // As this menu is added to no pane, deleteOwnedViews does not reach it, and the destructor has
    // to give it up by itself.
    PopupMenu::applyStandardLook(layerMode_, kSettingsAccent, false);
    layerMode_->addEntry("Normal");
    layerMode_->addEntry("Shared");
    layerMode_->selectIndex(0);
}

// Fills the information page. Controls the user can act on report to this pane, whose valueChanged
// forwards them to the owner; the texts and the picture frame take no mouse.
void PartSettingsPane::buildInfoPage(double x, double y)
{
    patchName_ = settingsLabel(x + 256, y + 240, 240, 16, "", kSettingsWhite, arialFont(12));
    infoPage_->addView(patchName_);
    library_ = settingsLabel(x + 256, y + 262, 240, 14, "Browser", kSettingsAccent, arialFont(11));
    infoPage_->addView(library_);
    size_ = settingsLabel(x + 257, y + 314, 240, 14, "0.0mb", kSettingsAccent, arialFont(10));
    infoPage_->addView(size_);

    SimpleString images;
    // Without an engine the folder stays empty, and the picture's path has only its file name to
    // go by.
    if (engine_)
        engine_->getImagesFolder(images);
    SimpleString defaultPicture(images.text());
    appendPathComponent(defaultPicture, "default part image.jpg");
    pictureFrame_ = new ImageControl(x + 534, y + 202, getBitmap(45021), nullptr, -1);
    pictureFrame_->setMouseEnabled(false);
    infoPage_->addView(pictureFrame_);
    picture_ = new PatchImageView(kit::Rect(x + 536, y + 204, x + 661, y + 329), nullptr, true, true, false,
                                  defaultPicture.text(), nullptr, this, nullptr, nullptr, false);
    infoPage_->addControl(picture_);
    controlnames::setName(picture_, "Picture");
    picture_->loadImage(defaultPicture.text(), false);

    // The box starts right of the trigger switch, whose last state ("Bar") would lie
    // under its left end, and keeps its right edge (its scroll bar's) left of the glide
    // captions.
    const double descriptionLeft = x + kDescriptionLeft;
    // Moving the left edge leaves the right one in place: 413 - (292 - 237) = 358, and 292 + 358 =
    // 650 = 237 + 413.
    const double descriptionWidth = 413 - (kDescriptionLeft - 237);
    // Its face: a framed field, so that the box reads as one place to read and scroll,
    // its scroll bar at the field's right edge.
    descriptionFace_ = new TextLabel(descriptionLeft, y + 349, descriptionWidth, 96, nullptr, 0.0f, -1, 0);
    descriptionFace_->setTransparency(false);
    descriptionFace_->setBackColor(kDescriptionBack);
    descriptionFace_->setFrameColor(kit::art::kScale);
    descriptionFace_->setMouseEnabled(false);
    // Added before the list so that it is drawn behind the text.
    infoPage_->addView(descriptionFace_);
    // The text is 14 pixels narrower than the face, 344 of 358, which leaves room for the scroll
    // bar at the right.
    description_ = new ListPane(descriptionLeft, y + 349, this, -1, nullptr, descriptionWidth - 14, 96, 0,
                                ListPane::kWrappedText, 0, 0, false, 0, 14, 0, 0, 4, 0, true);
    description_->setFont(arialFont(11));
    // The list ends where its scroll bar begins.
    if (ScrollBar* bar = description_->getScrollBar(); bar && description_->getList()) {
        kit::Rect list = description_->getList()->getViewSize();
        // Taking the smaller edge means the list can only shrink: one that already ends left of
        // the bar keeps its width.
        list.right = std::min(list.right, bar->getViewSize().left);
        description_->getList()->setViewSize(list, true);
        // The mouse area has to follow the drawn one, or the list would still take clicks meant
        // for the scroll bar.
        description_->getList()->setMouseableArea(list);
    }
    infoPage_->addSubPane(description_);
    // The field ends a pixel past its scroll bar (the pane runs a little further), so
    // that the bar stands against the field's right edge.
    if (ScrollBar* bar = description_->getScrollBar()) {
        // How far the pane runs beyond its bar. If pane and field both end at 650 and the bar at
        // 646, this is 4; the field then loses 3 and ends at 647, one pixel past the bar.
        const double past = static_cast<GOPane*>(description_)->frameRect().right - bar->frameRect().right;
        if (past > 1) {
            kit::Rect field = descriptionFace_->getViewSize();
            field.right -= past - 1;
            descriptionFace_->setViewSize(field, true);
        }
    }
    // Its caption above it, in the page's caption style.
    auto* descriptionCaption = new TextLabel(descriptionLeft, y + 336, 80, kit::art::kCaptionHeight, nullptr, 0.0f, -1, 0);
    descriptionCaption->styleAsCaption();
    descriptionCaption->setText("Description");
    descriptionCaption->setHoriAlign(0);
    infoPage_->addControl(descriptionCaption);

    infoButton_ = new PushButton(x + 370, y + 287, this, -1, getBitmap(8008), false);
    infoPage_->addControl(infoButton_);
    controlnames::setName(infoButton_, "Info");
}

// Builds the controls of layer l, 0 for A and 1 for B, with the same layout 125 pixels further
// down for B. The on/off letter and the level go on the layers page itself, so they stay visible
// while the layer's switch changes between its source and waveform pages.
void PartSettingsPane::buildLayer(double x, double y, int l, WaveformMenuHandler* handler)
{
    const double dy = 125.0 * l;
    // The layer's first tag, which is also the tag of its type in setParameter. The level is at
    // layerBase + 1 and the on/off switch at layerBase + 196.
    const std::int32_t layerBase = P_ + 7 + kLayerStride * l;
    LayerControls& c = layer_[l];

    const char text[2] = {char('A' + l), 0};
    c.onOff = new StyledTextLabel(x + 229, y + 253 + dy - 20, 12, 12 + 40, this, 0.0f, layerBase + 196, true, false,
                                  true, kSettingsBlack, kSettingsWhite, kSettingsGrey, kSettingsGrey, kSettingsAccent,
                                  kSettingsGrey, false, 1);
    c.onOff->setColors(kSettingsBlack, kSettingsWhite, kSettingsAccent, kSettingsGrey, kSettingsAccent, kSettingsClear);
    c.onOff->setText(text);
    c.onOff->setFont(arialFont(14));
    layersPage_->addControl(c.onOff);

    GOPane* source = sourcePages_[l];
    c.sourceName = settingsLabel(x + 434, y + 235 + dy, 174, 18, "(empty)", kSettingsWhite, arialFont(12));
    // settingsLabel turned the mouse off; here a click on the name must reach valueChanged and,
    // through it, the owner.
    c.sourceName->setMouseEnabled(true);
    c.sourceName->setListener(this);
    source->addControl(c.sourceName);

    SimpleString images;
    SimpleString data;
    if (engine_) {
        engine_->getImagesFolder(images);
        engine_->getDataFolder(data);
    }
    SimpleString defaultPicture(images.text());
    appendPathComponent(defaultPicture, "default sound source image_thumb.jpg");
    // Handed to the picture view as its folder. showLayerPicture works the folder out the same
    // way, so the two agree whatever the letter case on disk.
    const SimpleString folder = settingsFolderAnyCase(data.text(), "SoundSources");
    c.frame = new ImageControl(x + 252, y + 196 + dy, getBitmap(48202), nullptr, -1);
    c.frame->setMouseEnabled(false);
    source->addView(c.frame);
    c.picture = new PatchImageView(kit::Rect(x + 254, y + 198 + dy, x + 379, y + 323 + dy), nullptr, true, true,
                                   false, defaultPicture.text(), nullptr, this, folder.text(), nullptr, false);
    source->addControl(c.picture);
    c.picture->loadImage(defaultPicture.text(), false);
    c.info = new PushButton(x + 644, y + 255 + dy, this, -1, getBitmap(8008), false);
    source->addControl(c.info);
    c.previous = new PushButton(x + 383, y + 244 + dy, this, -1, getBitmap(6341), false);
    source->addControl(c.previous);
    c.next = new PushButton(x + 383, y + 261 + dy, this, -1, getBitmap(6342), false);
    source->addControl(c.next);

    GOPane* wave = waveformPages_[l];
    c.waveformName = settingsLabel(x + 434, y + 215 + dy, 174, 18, "(empty)", kSettingsWhite, arialFont(11));
    wave->addView(c.waveformName);
    // Without a maker the waveform page holds just the name label, and showLayerType then takes
    // the name from the engine. The maker may also return null, with the same result.
    if (settingsWaveformMaker) {
        LayerWaveformViewRequest request;
        request.x = x + 234;
        request.y = y + 199 + dy;
        request.owner = this;
        request.layerBase = layerBase;
        request.layer = l;
        request.engine = engine_;
        request.handler = handler;
        c.waveformView = settingsWaveformMaker(request);
        if (c.waveformView)
            wave->addSubPane(c.waveformView);
    }

    c.level = new HorizSlider(x + 465, y + 274 + dy, this, layerBase + 1, 0, 0, 0, nullptr, 6109, 6110, 0, 0, 0, 106);
    c.level->setDefaultValue(0.75f);
    layersPage_->addControl(c.level);
}

// Takes the page apart from the inside out: waveform views, the pages of each layer, the layer
// switches, then the description, the two main pages and the page switch. Each pane is detached
// before the one that holds it loses its views, so that nothing is deleted twice.
PartSettingsPane::~PartSettingsPane()
{
    for (int l = 0; l < 2; ++l) {
        if (layer_[l].waveformView) {
            waveformPages_[l]->removeSubPane(layer_[l].waveformView, true);
            layer_[l].waveformView->forget();
        }
        dropSettingsPage(layerPages_[l], sourcePages_[l]);
        dropSettingsPage(layerPages_[l], waveformPages_[l]);
        // A PageSwitchPane pointer cannot bind to the GOPane reference, so a copy is passed. Only
        // the copy is nulled; layerPages_[l] keeps its old value and must not be used afterwards.
        GOPane* pages = layerPages_[l];
        dropSettingsPage(layersPage_, pages);
    }
    // The list is a sub-pane of the information page, so it is detached and given up before that
    // page's views are deleted below.
    if (description_) {
        infoPage_->removeSubPane(description_, true);
        static_cast<GOPane*>(description_)->forget();
    }
    dropSettingsPage(pageSwitch_, infoPage_);
    dropSettingsPage(pageSwitch_, layersPage_);
    // The switch pane takes its own strip switch down.
    GOPane* pages = pageSwitch_;
    dropSettingsPage(this, pages, false);
    layerMode_->forget();
    // The window's buttons outlive the page.
    for (kit::Control* button : {mute_, solo_})
        if (button)
            removeOwnedView(button, false);
    // Must follow the removal of the mute and solo buttons, which would otherwise be deleted along
    // with the pane's own views.
    deleteOwnedViews();
}

// Reports a value under a tag by means of a temporary control, for values that differ from what a
// visible control holds. The carrier lives on the stack, so the owner may use it only during the
// call.
void PartSettingsPane::send(kit::DrawContext* context, std::int32_t tag, float value)
{
    HiddenControl carrier(tag, value);
    forward(context, &carrier);
}

// Without an owner the change is dropped.
void PartSettingsPane::forward(kit::DrawContext* context, kit::Control* control)
{
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, control);
}

// Sends the chosen preset as four parameters in the order X, Y, gain, bias. Entry 1, for example,
// sends 0.2, 0.8, 0.5 and 0.5 under P_ + 2514 to P_ + 2517. The clamp keeps an odd strip value
// inside the table.
void PartSettingsPane::applyVelocityPreset()
{
    const std::int32_t i = std::clamp(parameterValueToIndex(velocityPresets_->getValue()), 0, 3);
    for (std::int32_t k = 0; k < 4; ++k) {
        // Asked again before each value, so the loop stops if the pane has lost its owner in the
        // meantime.
        if (!getOwner())
            return;
        send(nullptr, P_ + 2514 + k, kSettingsVelocityPresets[i][k]);
    }
}

// Gives the lower half of the slider only the lowest quarter of the range, so short times can be
// set more finely. Position 0.4 gives 0.2, and position 0.8 gives 0.3 x 1.5 + 0.25 = 0.7. Both
// branches meet at 0.25 for position 0.5.
float PartSettingsPane::glidePositionToValue(float u)
{
    const float v = u <= 0.5f ? u * 0.5f : (u - 0.5f) * 1.5f + 0.25f;
    return std::clamp(v, 0.0f, 1.0f);
}

// The inverse of glidePositionToValue: 0.2 goes back to 0.4, and 0.7 to 0.45 x 0.6666667 + 0.5 =
// 0.8. The factor is 1 / 1.5, so a change of either slope has to be made in both methods.
float PartSettingsPane::glideValueToPosition(float v)
{
    const float u = v <= 0.25f ? v * 2.0f : (v - 0.25f) * 0.6666667f + 0.5f;
    return std::clamp(u, 0.0f, 1.0f);
}

// Compares pointers and not tags, because several controls share tag -1. A branch that converts
// the value sends it through a carrier and returns, so that the control's raw value is not
// forwarded as well.
void PartSettingsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == velocityPresets_) {
        // The step lives until the return, so it spans all four values of the preset.
        VelocityUndoStep step(engine_, kVelocityUndoToken);
        applyVelocityPreset();
        return;
    }
    if (control == gain_) {
        // The entry's distance from the zero entry is the step: two entries past it is step 2.
        // setParameter adds kGainZeroEntry back.
        send(context, P_ + 2499, levelStepToGain(gain_->getSelectedIndex() - kGainZeroEntry));
        return;
    }
    if (control == tuning_) {
        // Forwarded first, so that the marker is worked out after the owner has dealt with the
        // choice.
        forward(context, control);
        showTuningMarker();
        markOverlay();
        return;
    }
    if (control == bothGlide_) {
        // Both layers take the state of the pair toggle, and each is then reported under its own
        // tag; the toggle itself goes last, for an owner that knows it by pointer.
        for (ToggleButton* glide : glide_)
            glide->setValue(bothGlide_->getValue());
        forward(context, glide_[0]);
        forward(context, glide_[1]);
        forward(context, bothGlide_);
        return;
    }
    if (control == octave_) {
        send(context, P_ + 19, octave_->getValue());
        // The menu carries only layer A's tag, so layer B gets the same octave through a carrier.
        send(context, P_ + 19 + kLayerStride, octave_->getValue());
        forward(context, octave_);
        return;
    }
    if (control == glideTime_) {
        send(context, glideTime_->getTag(), glidePositionToValue(glideTime_->getValue()));
        return;
    }
    forward(context, control);
}

// GOPane handles the tag first, and the branches below then correct what it left; several of them
// read controls that it has just updated. Tags without a branch need nothing more.
void PartSettingsPane::setParameter(std::int32_t tag, float value)
{
    GOPane::setParameter(tag, value);
    if (tag == P_ + 17 || tag == P_ + 17 + kLayerStride) {
        // Lit when at least one layer glides, so A off with B on still shows on.
        const bool on = glide_[0]->getValue() > 0.01f || glide_[1]->getValue() > 0.01f;
        kit::ControlListener* listener = bothGlide_->getListener();
        // With the listener in place, setting the toggle could come back through valueChanged,
        // which writes both layers: turning glide on for A would then turn it on for B too.
        bothGlide_->setListener(nullptr);
        bothGlide_->setValue(on ? 1.0f : 0.0f);
        bothGlide_->setDirty(true);
        bothGlide_->setListener(listener);
        return;
    }
    if (tag == P_ + 7 || tag == P_ + 7 + kLayerStride) {
        showLayerType(tag == P_ + 7 ? 0 : 1, value);
        return;
    }
    if (tag == P_ + 2496) {
        // The engine reads the voices as a choice step and bounds the count by its voice
        // pool: a patch storing more (1.0 reads as the most there are) plays as many as the
        // menu's last entry says, where the menu alone would read 1.0 as its entry "2".
        const std::int32_t last = polyphony_->countEntries() - 1;
        if (last >= 0) {
            // With 64 entries a stored index of 100 is brought down to 63, the entry "64", and a
            // negative one up to 0.
            polyphony_->selectIndex(std::max(0, std::min(parameterValueToIndex(value), last)), false);
            polyphony_->setDirty(true);
        }
        return;
    }
    if (tag == P_ + 2499) {
        // The reverse of the step taken in valueChanged: step 0 selects the entry kGainZeroEntry.
        gain_->selectIndex(gainToLevelStep(value) + kGainZeroEntry, false);
        gain_->setDirty(true);
        return;
    }
    if (tag >= P_ + 2514 && tag <= P_ + 2517) {
        // The difference numbers the curve parameters 0 to 3, in the same order as the columns of
        // the preset table.
        if (velocityPane_)
            VelocityCurveEditPane::setVelocityParameter(velocityPane_->curveEditor(), tag - (P_ + 2514),
                                                        velocityPresets_, value);
        return;
    }
    if (tag == P_ + 1) {
        resyncTuningMenu();
        return;
    }
    if (tag == glideTime_->getTag()) {
        // The engine's value is turned back into a slider position, replacing the raw value GOPane
        // may have set.
        glideTime_->setValue(glideValueToPosition(value));
        glideTime_->setDirty(true);
        return;
    }
    if (tag == timeScale_->getTag()) {
        // Reads the menu, not the value, and so relies on the call to GOPane above having moved
        // the menu already.
        timeScaleMarker_->setVisible(timeScale_->getSelectedIndex() != kNormalTimeScale);
        markOverlay();
    }
}

// Turns layer l to the page that fits its type and, for a waveform type, writes the waveform's
// name there. The name comes from the waveform view if there is a reader, a view and a successful
// read, else from the engine.
void PartSettingsPane::showLayerType(int l, float value)
{
    const std::int32_t i = parameterValueToIndex(value);
    layerPages_[l]->showPage(i == kSoundSourceStep ? 0 : 1, false);
    if (i == kSoundSourceStep)
        return;
    SimpleString name;
    if (!(settingsWaveformReader && layer_[l].waveformView && settingsWaveformReader(layer_[l].waveformView, name))) {
        // A failed read may have left text behind. Clearing it makes the label empty when the
        // engine is no SynthEngine.
        name.assign("");
        if (auto* synth = dynamic_cast<SynthEngine*>(engine_))
            synth->waveformTypeName(i, name);
    }
    layer_[l].waveformName->setText(name.text());
}

// Whatever the code, the tuning menu is brought up to date before the sub-panes are told.
void PartSettingsPane::notifySubPanes(std::int32_t code)
{
    resyncTuningMenu();
    GOPane::notifySubPanes(code);
}

// Selects the entry that matches the tuning file the engine has loaded. A path ending in
// "Meantone.tun" is cut to "Meantone.tun" and then to "Meantone", which is looked up by name.
void PartSettingsPane::syncTuningMenu(TuningFileMenu* menu, RhEngine* engine)
{
    if (!menu)
        return;
    // Selected first, so that each early return below, for another engine type or an empty path,
    // leaves the standard tuning showing.
    menu->selectByName(kEqualTemperament);
    auto* synth = dynamic_cast<SynthEngine*>(engine);
    if (!synth || synth->tuningPath().isEmpty())
        return;
    // Both helpers return strings the caller has to free, which the unique_ptrs do; either may be
    // null.
    std::unique_ptr<SimpleString> last(lastPathComponent(synth->tuningPath().text()));
    std::unique_ptr<SimpleString> name(last ? pathWithoutExtension(last->text()) : nullptr);
    // A name of fewer than two characters is not looked up.
    if (name && name->length() >= 2)
        menu->selectByName(name->text());
}

// The menu has to be set first, because the marker is derived from its label.
void PartSettingsPane::resyncTuningMenu()
{
    syncTuningMenu(tuning_, engine_);
    showTuningMarker();
    markOverlay();
}

void PartSettingsPane::showTuningMarker()
{
    const char* label = tuning_->getFixedLabel();
    // A null label counts as empty, which differs from the standard name and so shows the marker.
    tuningMarker_->setVisible(std::strcmp(label ? label : "", kEqualTemperament) != 0);
}

// The overlay covers the whole part area, so marking it dirty gets a marker that was just shown or
// hidden drawn again.
void PartSettingsPane::markOverlay() { overlay_->setDirty(true); }

// Does nothing for a tag other than 0, a null path or an engine that is no SynthEngine. After the
// load the synth is marked as modified.
void PartSettingsPane::loadTuningFile(const char* path, std::int32_t tag)
{
    if (tag != 0)
        return;
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    if (!synth || !path)
        return;
    synth->loadTuningFile(path, 1);
    synth->setModified(1);
}

// A null reference leaves the text empty, which clears the box of the previous patch's
// description.
void PartSettingsPane::showDescription(LibraryItemRef* reference)
{
    SimpleString text;
    if (reference)
        reference->attributes.appendAttributeText("Description", "", text, false, 2, true);
    description_->setText(text.text());
}

void PartSettingsPane::setLevelMeters(float left, float right)
{
    level_->firstMeter->setLevel(left);
    level_->secondMeter->setLevel(right);
    // The composite is marked, not the meters, since its area was widened in buildMainControls to
    // draw them.
    level_->setDirty(true);
}

kit::Control* PartSettingsPane::tuningFileMenu() { return tuning_; }
// The mask keeps the index within the two layers: 2 reads as layer 0 and 3 as layer 1. The other
// accessors and setters that take a layer do the same.
kit::Control* PartSettingsPane::glideToggle(int layer) { return glide_[layer & 1]; }
kit::Control* PartSettingsPane::bothLayersGlideToggle() { return bothGlide_; }
kit::Control* PartSettingsPane::velocityButton() { return velocityButton_; }
kit::Control* PartSettingsPane::patchPicture() { return picture_; }
kit::Control* PartSettingsPane::layerInfoButton(int layer) { return layer_[layer & 1].info; }
kit::Control* PartSettingsPane::layerPicture(int layer) { return layer_[layer & 1].picture; }

void PartSettingsPane::showLayerName(int layer, const char* name)
{
    layer_[layer & 1].sourceName->setText(name ? name : "");
}

// A null or unnamed reference shows the default source picture from the images folder.
void PartSettingsPane::showLayerPicture(int layer, LibraryItemRef* ref)
{
    PatchImageView* picture = layer_[layer & 1].picture;
    SimpleString images;
    SimpleString data;
    if (engine_) {
        engine_->getImagesFolder(images);
        engine_->getDataFolder(data);
    }
    if (!ref || ref->name.isEmpty()) {
        appendPathComponent(images, "default sound source image_thumb.jpg");
        picture->loadImage(images.text(), false);
        return;
    }
    // The source's picture in the sound-source picture folder; the view takes its
    // thumbnail variant and shows its default picture when the file is missing.
    SimpleString path = settingsFolderAnyCase(data.text(), "SoundSources");
    // A source named "Strings" gives the path SoundSources/Strings.jpg beneath the data folder.
    // The extension is added as text after the name, so the name must come without one.
    appendPathComponent(path, ref->name.text());
    path.append(".jpg");
    picture->loadImage(path.text(), true);
}

// Has to be called before a page of this kind is requested, as it is what ties
// makePartSettingsPage to PartPaneKind::PartSettings.
void installPartSettingsPage() { registerPartPaneMaker(PartPaneKind::PartSettings, makePartSettingsPage); }
