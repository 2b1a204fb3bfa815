/*
 * Builds the zone editor's controls and turns their use into a selected note and velocity, edits
 * of the current instrument, and text about the result. Control changes arrive in valueChanged,
 * clicks and drags in zoneMapMouse, arrow keys in onKeyDown, and incoming notes are picked up in
 * periodicUpdate. They share one selection: select stores it and mirrors it to the map, and
 * refreshInfo must follow to read the zone, layer and sample there back into the menus and info
 * lines. A change of sound source comes through setParameter, which commits the offsets and resets
 * the selection first.
 */
#include "ZoneEditorPane.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LayerSoundSources.h"
#include "LibraryItemRef.h"
#include "MultisampleZone.h"
#include "NoteNames.h"
#include "RhLayeredSynth.h"
#include "SampleChoiceList.h"
#include "SampleDbObject.h"
#include "SampleWaveform.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "PathTexts.h"
#include "ZoneEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const kit::Color kZonePaneGrey(127, 127, 127);
const kit::Color kZonePaneRed(255, 0, 0);
const kit::Color kZoneHoverGreen(0, 255, 0);
const kit::Color kZoneIncomingBlue(94, 182, 255);

// Shown once in a process each, whatever pane shows them.
std::atomic<bool> zoneZmapNoticeShown{false};
std::atomic<bool> zoneMidiSelectNoticeShown{false};

// The order is the mode number editMode returns: 0 every zone, 1 the selected zone, 2 zmap.
// Reordering the texts would change what each entry does.
const char* const kZoneEditModes[3] = {
    "SI / All Instruments; vel edits act on all zones that share the vel limit",
    "SI / All Instruments; vel edits act only on selected pitch zone",
    "Combo / zmap / Single instrument (shows yellow lines)",
};
// The entry index is used as the layer's source slot by articulationSlot, so the order must follow
// the slots.
const char* const kZoneArticulations[3] = {"Sustain", "Release", "Legato"};

// Zero is excluded because applyFixedVelocity takes 0 as "no fixed velocity"; a typed 0 becomes 1.
int clampZoneVelocity(int v) { return v < 1 ? 1 : (v > 127 ? 127 : v); }

bool isBlackZoneKey(int note)
{
    // The second modulo brings negative notes into 0 to 11: -1 gives 11, a white key, and 61 gives
    // 1, a black one.
    switch (((note % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
    }
}

// The menu index of a ratio: 0 dB or 0 cents at the middle entry, computed in single
// precision as the stored menus were.
int zoneOffsetIndex(float ratio, float step, int middle)
{
    // The step is negative because the menus run from the highest offset down. A gain ratio of
    // 1.995 (+6 dB) has the logarithm 0.691; divided by -0.1151 that is -6, plus 20 and 0.5 is
    // 14.5, so entry 14, which reads +6 db. The half rounds to the nearest entry.
    const float value = std::log(ratio) / step + float(middle) + 0.5f;
    // A zero or negative ratio has no finite logarithm. It becomes -1, which showSampleInfo
    // handles as out of range, instead of an undefined conversion to int.
    return std::isfinite(value) ? int(std::floor(value)) : -1;
}

// Writes 2 * half + 1 entries from +half down to -half, so the zero entry sits at index half: 20
// in the gain menus, 200 in the pitch menus. zoneOffsetIndex and each reset to "no offset" depend
// on that place.
void fillZoneOffsetEntries(PopupMenu* menu, int half, const char* signedFormat, const char* zeroFormat)
{
    char text[32];
    for (int n = half; n >= -half; --n) {
        std::snprintf(text, sizeof text, n == 0 ? zeroFormat : signedFormat, n);
        menu->addEntry(text);
    }
}

} // namespace

// Lets both notices appear once more, for whichever pane asks next.
void ZoneEditorPane::resetOnceNotices()
{
    zoneZmapNoticeShown = false;
    zoneMidiSelectNoticeShown = false;
}

// Creates the controls in their starting state: edit mode 0, Auto Play and Edit All Sublayers on,
// and the offset menus at zero. The layer number is reduced to its lowest bit, so layer_ is 0 or
// 1. Controls made with tag -1 carry no parameter; valueChanged tells them apart by pointer.
ZoneEditorPane::ZoneEditorPane(double x, double y, RhLayeredSynth* engine, SampleDatabaseWithSpigots* database,
                               void* unused, GOControlListener* owner, std::int32_t parameterBase,
                               std::int32_t unusedValue, int layer, int libraryEdit)
    : GOPane(owner, parameterBase), x_(x), y_(y), engine_(engine), database_(database), unused_(unused),
      parameterBase_(parameterBase), unusedValue_(unusedValue), layer_(layer & 1), libraryEdit_(libraryEdit)
{
    // The product's part engine keeps no drum keymap for the zone editor, so the
    // keymap rules stay off (keymap_ null).

    sentinel_ = new StyledTextLabel(999, 999, 900, 588, this, 0, soundSourceTag(), false, false, false, kit::kBlack,
                                    kit::kBlack, kit::kBlack, kit::kBlack, kit::kBlack, kit::kBlack, false, 1);
    sentinel_->setMouseEnabled(false);
    // It only carries the sound source parameter's changes to the pane: never drawn.
    sentinel_->setVisible(false);
    addControl(sentinel_);

    background_ = new TextLabel(x, y, kWidth, kHeight, nullptr, 0, -1, 1);
    background_->setBackColor(kZonePaneGrey);
    background_->setFrameColor(kit::kBlack);
    background_->setMouseEnabled(false);
    addView(background_);
    auto* mapFrame = new StyledTextLabel(x + 26, y + 54, 826, 405, nullptr, 0, -1, false, false, true, kit::kBlack,
                                         kit::kBlack, kit::kBlack, kit::kBlack, kit::kBlack, kit::kBlack, false, 1);
    mapFrame->setMouseEnabled(false);
    addView(mapFrame);
    for (int i = 0; i < 5; ++i) {
        info_[i] = new FittedTextLabel(x + 11, y + 490 + 20 * i, "", kit::kBlack, 800);
        info_[i]->setMouseEnabled(false);
        addView(info_[i]);
    }

    fixedVelocity_ = makeToggle(x + 25, y + 15, 120, "Fixed Velocity:", true);
    velocityField_ = new TextEditField(kit::Rect(x + 157, y + 15, x + 200, y + 35), this, -1, "64", nullptr, 0, 1, "");
    addControl(velocityField_);
    velocitySteppers_ = new StepperButtons(x + 201, y + 15, this, 0, nullptr, nullptr, false);
    velocitySteppers_->addTo(this);
    // Adds a caption that ignores the mouse and returns it, so that the captions whose text
    // changes later can be kept as members.
    auto caption = [&](double cx, double cy, const char* text, const kit::Color& color, double width) {
        auto* label = new FittedTextLabel(x + cx, y + cy, text, color, width);
        label->setMouseEnabled(false);
        addView(label);
        return label;
    };
    // Right of the articulation menu (220 to 320), which would cover them at 227.
    caption(330, 12, "INCOMING MIDI", kit::kBlack, -1);
    caption(257, 37, "Edit Mode", kit::kBlack, -1);
    incomingNote_ = caption(432, 12, "display only ", kit::kBlack, 160);
    caption(590, 21, "PRESET ", kit::kBlack, -1);
    // The width is worked out in integers: 44 * 12 * 8 / 10 gives 422.
    instrumentName_ = caption(56, 116, "", kit::kWhite, 44 * 12 * 8 / 10);

    map_ = new ZoneMapView(int(x) + 53, int(y) + 140, 6, 2, this, this);
    addView(map_);
    kit::Bitmap* keys = BitmapCache::getBitmap(kWhiteKeysBitmap);
    // The map, the keys, the strip and placeKeyMarker share the left offset of 53. Changing one
    // alone would put the markers and map columns beside the wrong keys.
    double keyX = x + 53;
    for (int i = 0; i < kKeyboardPictures; ++i) {
        keyboard_[i] = new PushButton(keyX, y + 408, this, -1,
                                      i + 1 < kKeyboardPictures ? keys : BitmapCache::getBitmap(kLastKeysBitmap), false);
        keyboard_[i]->setMouseEnabled(false);
        addView(keyboard_[i]);
        // Each picture starts where the previous one ends; if the bitmap is missing, the start
        // does not advance.
        keyX += keys ? keys->getWidth() : 0;
    }
    hoverMarker_ = makeMarker(kZoneHoverGreen);
    incomingMarker_ = makeMarker(kZoneIncomingBlue);
    strip_ = new StripSwitch(x + 53, y + 398, 4, BitmapCache::getBitmap(kStripBitmap), this, -1, nullptr, 1, false);
    strip_->setValue(0.1f);
    strip_->setMouseEnabled(false);
    addView(strip_);
    static const char* const kScale[5] = {"0", "32", "64", "96", "127"};
    // The labels lie 64 pixels apart for 32 velocity steps, so 2 pixels a step. "0" is at 393 and
    // "127" would be at 137, but is moved down by 10 to 147.
    for (int i = 0; i < 5; ++i)
        caption(28, 393 - 64 * i + (i == 4 ? 10 : 0), kScale[i], kit::kWhite, -1);

    midiSelect_ = makeToggle(x + 45, y + 67, 120, "MIDI Select", true);
    autoPlay_ = makeToggle(x + 45, y + 92, 120, "Auto Play", true);
    autoPlay_->setValue(1.0f);

    // Wide enough for its longest mode; below the preset menu's row.
    editModeMenu_ = new PopupMenu(x + 318, y + 35, this, -1, false, false, 0, kEditModeWidth);
    for (const char* mode : kZoneEditModes)
        editModeMenu_->addEntry(mode);
    editModeMenu_->selectIndex(0);
    addControl(editModeMenu_);
    buttons_[kRemoveZone] = makeToggle(x + 657, y + 91, 180, "Remove Selected Zone", false);
    buttons_[kRemoveVelocity] = makeToggle(x + 657, y + 117, 180, "Remove Selected Velocity", false);

    // The array index is the direction stepSelection takes: 0 left, 1 right, 2 up, 3 down. Bitmaps
    // and places must keep this order.
    const std::int32_t arrowIds[4] = {kArrowLeftBitmap, kArrowRightBitmap, kArrowUpBitmap, kArrowDownBitmap};
    const double arrowPlaces[4][2] = {{237, 87}, {282, 87}, {260, 73}, {260, 100}};
    for (int i = 0; i < 4; ++i) {
        arrows_[i] = new PushButton(x + arrowPlaces[i][0], y + arrowPlaces[i][1], this, -1,
                                    BitmapCache::getBitmap(arrowIds[i]), true);
        addControl(arrows_[i]);
    }

    // The array index is the boundary kind handed to adjustRange: lower key, upper key, lower
    // velocity, upper velocity.
    const double boundaryPlaces[4][2] = {{325, 86}, {497, 85}, {412, 102}, {412, 63}};
    for (int i = 0; i < 4; ++i) {
        boundaryMenus_[i] = makeSteppedMenu(x + boundaryPlaces[i][0], y + boundaryPlaces[i][1], 70);
        char text[8];
        // Entries run downwards from 127, so index and value convert by 127 - x both ways. The key
        // menus end at 0 and the velocity menus at 1, a difference at the far end that leaves the
        // conversion intact.
        for (int v = 127; v >= (i < 2 ? 0 : 1); --v) {
            if (i < 2) {
                // A name of its own per entry: noteName appends to what it is given.
                SimpleString name;
                noteName(v, &name, 3, 1, 1);
                boundaryMenus_[i]->addEntry(name.text());
            } else {
                std::snprintf(text, sizeof text, "%d", v);
                boundaryMenus_[i]->addEntry(text);
            }
        }
        boundaryMenus_[i]->selectIndex(127 - 60);
    }

    // Labels count from 1 but the index from 0, as roundRobinSequenceNum does: "RR #3" is index 2
    // and finds the samples numbered 2.
    roundRobinMenu_ = new PopupMenu(x + 683, y + 64, this, -1, false, false, 0, 80);
    char rr[16];
    for (int i = 1; i <= 30; ++i) {
        std::snprintf(rr, sizeof rr, "RR #%d", i);
        roundRobinMenu_->addEntry(rr);
    }
    roundRobinMenu_->selectIndex(0);
    addControl(roundRobinMenu_);
    lock_ = makeToggle(x + 778, y + 65, 60, "LOCK", true);

    editAll_[0] = makeToggle(x + 20, y + 472, 130, "Edit All Key Zones", true);
    editAll_[1] = makeToggle(x + 160, y + 472, 130, "Edit All Velo Zones", true);
    editAll_[2] = makeToggle(x + 300, y + 472, 130, "Edit All Round Robins", true);
    editAll_[3] = makeToggle(x + 440, y + 472, 110, "Edit All Sublayers", true);
    editAll_[3]->setValue(1.0f);
    sublayerMenu_ = new PopupMenu(x + 460, y + 452, this, -1, false, false, 0, 80);
    char sub[16];
    for (int i = 1; i <= 4; ++i) {
        std::snprintf(sub, sizeof sub, "SubLyr %d", i);
        sublayerMenu_->addEntry(sub);
    }
    sublayerMenu_->selectIndex(0);
    addControl(sublayerMenu_);

    caption(274, 514, "Gain Offset", kit::kBlack, -1);
    allGain_ = makeSteppedMenu(x + 385, y + 510, 100);
    fillZoneOffsetEntries(allGain_, 20, " %+d db", " %d db");
    // One caption over each column of offset menus (one caption of both ran under the
    // buttons at 606).
    caption(385, 497, "All instruments", kit::kBlack, -1);
    caption(495, 497, "Single instrument", kit::kBlack, -1);
    singleGain_ = makeSteppedMenu(x + 495, y + 510, 100);
    fillZoneOffsetEntries(singleGain_, 20, " %+d db", " %d db");
    caption(266, 548, "Pitch Offset", kit::kBlack, -1);
    allPitch_ = makeSteppedMenu(x + 385, y + 548, 100);
    fillZoneOffsetEntries(allPitch_, 200, " %+d cents", " %d cents");
    singlePitch_ = makeSteppedMenu(x + 495, y + 548, 100);
    fillZoneOffsetEntries(singlePitch_, 200, " %+d cents", " %d cents");
    allGain_->selectIndex(20);
    singleGain_->selectIndex(20);
    allPitch_->selectIndex(200);
    singlePitch_->selectIndex(200);
    // The pane starts outside zmap mode, so the single instrument menus and the zmap save button
    // are hidden. The edit mode branch of valueChanged swaps them with the all instruments menus
    // and the render button.
    singleGain_->setVisible(false);
    singlePitch_->setVisible(false);

    buttons_[kCreateFromVelocity] = makeToggle(x + 606, y + 475, 240, "Create SS From Current Velocity", false);
    buttons_[kCreateDuplicate] = makeToggle(x + 606, y + 500, 240, "Create Duplicate SS", false);
    buttons_[kRender] = makeToggle(x + 607, y + 525, 240, "Render Settings to SoundSource", false);
    buttons_[kSaveZmap] = makeToggle(x + 607, y + 550, 240, "Save IM/zmap only (single instr)", false);
    buttons_[kSaveZmap]->setVisible(false);
    // Parked far outside the pane until a name is needed; valueChanged puts it back at the same
    // rectangle after each entry.
    nameEntry_ = new TextEditField(kit::Rect(-2000, -2000, -2000 + 240, -2000 + 20), this, -1, "<new text>", nullptr,
                                   0, 1, "Enter Instr Name");
    // Hidden while parked; a create button shows it over itself.
    nameEntry_->setVisible(false);
    addControl(nameEntry_);

    articulationMenu_ = new PopupMenu(x + 220, y + 10, this, -1, false, false, 0, 100);
    for (const char* entry : kZoneArticulations)
        articulationMenu_->addEntry(entry);
    articulationMenu_->selectIndex(0);
    articulationMenu_->setOwnerData(this);
    addControl(articulationMenu_);

    SimpleString presets;
    if (engine_)
        engine_->getDataFolder(presets);
    // Leads from the engine's data folder to Settings Library, Presets, Zone Editor, where the
    // preset menu looks for its files.
    for (const char* part : {"Settings Library", "Presets", "Zone Editor"})
        appendPathComponent(presets, part);
    presetMenu_ = new PresetMenu(x + 651, y + 13, this, this, presets, SimpleString("zoned"), true, false, true,
                                 "ZoneEditor", true, 0, 200, false, nullptr, false);
    presetMenu_->setFixedLabel("Preset");
    // It shows its title or the preset chosen, beside its "PRESET" caption.
    presetMenu_->setStyle(presetMenu_->getStyle() & ~kit::kNoTextStyle);
    addView(presetMenu_);

    // Registered at the very end, because periodicUpdate uses the markers, buttons and menus made
    // above.
    periodic_.pane = this;
    if (owner)
        owner->addIdleClient(&periodic_);
}

// The idle client goes first, so that no periodic update can reach a pane whose views are being
// deleted.
ZoneEditorPane::~ZoneEditorPane()
{
    if (getOwner())
        getOwner()->removeIdleClient(&periodic_);
    // The stepper buttons take their buttons out and delete themselves; the stepped
    // menus take their steppers with them as the owned views go.
    velocitySteppers_->removeFrom(this);
    // Cleared because valueChanged tests this pointer before asking the steppers for their
    // buttons.
    velocitySteppers_ = nullptr;
    deleteOwnedViews();
}

// With toggle set the label is an on/off switch read through isOn; without it, it serves as a push
// button, and valueChanged acts on it only while its value is above 0.01.
StyledTextLabel* ZoneEditorPane::makeToggle(double x, double y, double width, const char* text, bool toggle)
{
    auto* label = new StyledTextLabel(x, y, width, 20, this, 3, -1, toggle, true, false, kit::kBlack, kit::kWhite,
                                      kit::kWhite, kit::kWhite, kit::kWhite, kit::kNoColor, false, 1);
    label->setDefaultColors();
    label->setText(text);
    addControl(label);
    return label;
}

SteppedPopupMenu* ZoneEditorPane::makeSteppedMenu(double x, double y, int kind)
{
    auto* menu = new SteppedPopupMenu(x, y, this, -1, kind, 0, 1, 0, nullptr, nullptr, nullptr);
    menu->addTo(this);
    return menu;
}

// The position given here is only a parking place; placeKeyMarker sets the real rectangle and
// makes the marker visible.
TextLabel* ZoneEditorPane::makeMarker(const kit::Color& color)
{
    auto* marker = new TextLabel(-2000, -2000, 11, 40, nullptr, 0, -1, 1);
    // Hidden until the pane's first update puts it on a key.
    marker->setVisible(false);
    marker->setBackColor(color);
    marker->setFrameColor(color);
    marker->setMouseEnabled(false);
    addView(marker);
    return marker;
}

// A missing control counts as off.
bool ZoneEditorPane::isOn(const kit::Control* toggle) const { return toggle && toggle->getValue() > 0.01f; }

// Falls back to mode 0 when the menu is missing or has no valid entry selected, so callers get 0,
// 1 or 2 and nothing else.
int ZoneEditorPane::editMode() const
{
    const int mode = editModeMenu_ ? editModeMenu_->getSelectedIndex() : 0;
    return mode < 0 || mode > 2 ? 0 : mode;
}

// An index outside the slots becomes slot 0, so the result can be used on the layer's sources
// without another check.
int ZoneEditorPane::articulationSlot() const
{
    const int slot = articulationMenu_ ? articulationMenu_->getSelectedIndex() : 0;
    return slot < 0 || slot >= LayerSoundSources::kSlots ? 0 : slot;
}

// The text is limited when read, not in the field itself: "200" gives 127, and text that is no
// number gives 0 from atoi and thus 1.
int ZoneEditorPane::clampedFieldVelocity() const
{
    SimpleString text;
    velocityField_->getText(text);
    return clampZoneVelocity(std::atoi(text.text() ? text.text() : ""));
}

// A velocity of 0 switches the fixed velocity off; otherwise callers pass a value from
// clampedFieldVelocity, 1 to 127.
void ZoneEditorPane::applyFixedVelocity(int velocity)
{
    if (engine_)
        engine_->setFixedVelocity(velocity);
}

// Takes the menu's index, counted from 0; -1 ends the forcing.
void ZoneEditorPane::applyForcedRoundRobin(int roundRobin) { forcedRoundRobin.store(roundRobin); }

void ZoneEditorPane::notice(const char* text) { showNotice(text, "Notice"); }

// Lines are numbered 1 to 5 while info_ starts at 0; a number outside that range is ignored.
void ZoneEditorPane::setLine(int line, const char* text)
{
    if (line >= 1 && line <= 5) {
        info_[line - 1]->setText(text);
        info_[line - 1]->setDirty();
    }
}

void ZoneEditorPane::setMenuFontColor(PopupMenu* menu, bool red)
{
    menu->setFontColor(red ? kZonePaneRed : kit::kBlack);
    menu->setDirty();
}

// Finds the control by comparing pointers, first the ones with a rule of their own, then the
// arrays, where the index carries the meaning. What matches nothing goes on to GOPane.
void ZoneEditorPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (velocitySteppers_ && (control == velocitySteppers_->upperButton() || control == velocitySteppers_->lowerButton())) {
        // A stepper reports its release as well; without this test one click would step twice.
        if (control->getValue() <= 0.01f)
            return;
        const int step = control == velocitySteppers_->upperButton() ? 1 : -1;
        char text[8];
        // Clamped a second time after the step, so at 127 a step up stays at 127, and at 1 a step
        // down stays at 1.
        std::snprintf(text, sizeof text, "%d", clampZoneVelocity(clampedFieldVelocity() + step));
        velocityField_->setText(text);
        velocityField_->setDirty();
        if (isOn(fixedVelocity_))
            applyFixedVelocity(clampedFieldVelocity());
    } else if (control == velocityField_) {
        if (isOn(fixedVelocity_))
            applyFixedVelocity(clampedFieldVelocity());
    } else if (control == fixedVelocity_) {
        applyFixedVelocity(isOn(fixedVelocity_) ? clampedFieldVelocity() : 0);
    } else if (control == editModeMenu_) {
        const bool zmap = editMode() == 2;
        // exchange returns the previous value, so asking and marking are one step and a second
        // pane does not show the notice again. The mode is tested first, or choosing another mode
        // would use the notice up.
        if (zmap && !zoneZmapNoticeShown.exchange(true))
            notice("Use Combo/zmap mode for (1) combo soundsources; or (2) when editing in 'Single Instrument' mode.  "
                   "This mode will edit the zmap file, but not the SI file(s)");
        // Render and the all instruments offsets give way to the zmap save and the single
        // instrument offsets, so only one set is offered at a time.
        buttons_[kRender]->setVisible(!zmap);
        allGain_->setVisible(!zmap);
        allPitch_->setVisible(!zmap);
        buttons_[kSaveZmap]->setVisible(zmap);
        singleGain_->setVisible(zmap);
        singlePitch_->setVisible(zmap);
        background_->setDirty();
        map_->setDirty();
    } else if (control == editAll_[0] || control == editAll_[1]) {
        map_->allKeys = isOn(editAll_[0]) ? 1 : 0;
        map_->allVelocities = isOn(editAll_[1]) ? 1 : 0;
        map_->setDirty();
    } else if (control == editAll_[3]) {
        sublayerMenu_->setVisible(!isOn(editAll_[3]));
        refreshInfo();
    } else if (control == sublayerMenu_) {
        refreshInfo();
    } else if (control == roundRobinMenu_) {
        // The map keeps its own copy of the round robin. The sound is affected only while LOCK is
        // on; otherwise the choice just selects which sample the info lines show.
        map_->roundRobin = roundRobinMenu_->getSelectedIndex();
        if (isOn(lock_))
            applyForcedRoundRobin(roundRobinMenu_->getSelectedIndex());
        refreshInfo();
    } else if (control == lock_) {
        applyForcedRoundRobin(isOn(lock_) ? roundRobinMenu_->getSelectedIndex() : -1);
    } else if (control == articulationMenu_) {
        refreshInfo();
    } else if (control == allGain_ || control == allPitch_) {
        applyAllInstrumentsOffsets();
    } else if (control == singleGain_ || control == singlePitch_) {
        applySingleInstrumentOffsets(control == singleGain_);
    } else if (control == nameEntry_) {
        SimpleString text;
        nameEntry_->getText(text);
        // The placeholder "<Instr Name>" counts as no name and creates nothing. The field is
        // parked again in either case.
        if (text.text() && std::strcmp(text.text(), "<Instr Name>") != 0) {
            // Purpose 1 makes a duplicate; any other value makes a source from the current
            // velocity.
            if (nameEntryPurpose_ == 1)
                duplicateSoundSource(text.text());
            else
                createSoundSourceFromVelocity(text.text());
        }
        const kit::Rect parked(-2000, -2000, -2000 + 240, -2000 + 20);
        nameEntry_->setViewSize(parked, true);
        nameEntry_->setMouseableArea(parked);
        nameEntry_->setVisible(false);
    } else {
        for (int i = 0; i < 4; ++i)
            if (control == boundaryMenus_[i]) {
                // Entry 67 stands for the value 60, as the menus run downwards from 127.
                adjustRange(i, 127 - boundaryMenus_[i]->getSelectedIndex());
                return;
            }
        for (int i = 0; i < kButtons; ++i)
            if (control == buttons_[i]) {
                // The press acts and the release does not, but both end here so that neither
                // reaches GOPane.
                if (control->getValue() > 0.01f)
                    buttonPressed(i);
                return;
            }
        for (int i = 0; i < 4; ++i)
            if (control == arrows_[i]) {
                if (control->getValue() > 0.01f)
                    stepSelection(i);
                return;
            }
        GOPane::valueChanged(context, control);
    }
}

void ZoneEditorPane::setParameter(std::int32_t index, float value)
{
    // The order matters: offsets are committed before anything is read, and the selection,
    // sublayer choice and zones are settled before refreshInfo shows them. The offset menus are
    // set to zero first because refreshInfo moves them only when it finds a zone or a sample.
    if (index == soundSourceTag()) {
        // The state at load becomes the reference the offsets work against.
        commitOffsets();
        articulationMenu_->selectIndex(0);
        select(60, 60);
        allPitch_->selectIndex(200);
        allGain_->selectIndex(20);
        InstrumentMultisample* instrument = currentInstrument();
        instrumentName_->setText(instrument && instrument->name.text() ? instrument->name.text() : "");
        instrumentName_->setDirty();
        // The second test changes the instrument, so it must stay behind reportsKeymap; the notice
        // appears only when a zone was really shrunk.
        if (reportsKeymap() && zone_editing::shrinkZonesToOneNote(instrument, engine_))
            notice("Instrument had some zones that spanned 2 or more notes.  That is not permitted in Varnet.  "
                   "Zones have been shrunk to 1-note wide.");
        editAll_[3]->setValue(1.0f);
        sublayerMenu_->setVisible(false);
        sublayerMenu_->selectIndex(0);
        presetMenu_->resetToPrompt();
        refreshInfo();
    }
    // The base class receives the sound source index too, after the pane has been reset.
    GOPane::setParameter(index, value);
}

// The forced round robin and the fixed velocity act on playing, so they are lifted while the pane
// is inactive. The switches keep their state, from which activation sets both again.
void ZoneEditorPane::setActive(bool active)
{
    if (active) {
        if (isOn(lock_))
            applyForcedRoundRobin(roundRobinMenu_->getSelectedIndex());
        if (isOn(fixedVelocity_))
            applyFixedVelocity(clampedFieldVelocity());
    } else {
        if (isOn(lock_))
            applyForcedRoundRobin(-1);
        applyFixedVelocity(0);
    }
    GOPane::setSubPanesActive(active);
}

std::int32_t ZoneEditorPane::onKeyDown(kit::KeyCode& key)
{
    // A hidden pane leaves the keys to others.
    if (!isVisible())
        return kit::kKeyNotHandled;
    // The editor's frame offers keys to its panes rather than to the focus:
    // a field of this pane being typed into (the name of a new sound source,
    // the velocity) takes them before the arrows step the selection.
    kit::View* focus = getFrame() ? getFrame()->getFocusView() : nullptr;
    if (focus && isChild(focus)) {
        const std::int32_t taken = focus->onKeyDown(key);
        if (taken != kit::kKeyNotHandled)
            return taken;
    }
    // An arrow counts as handled even when stepSelection finds nowhere to go.
    switch (key.virtualKey) {
    case kit::kKeyLeft: stepSelection(0); return 1;
    case kit::kKeyUp: stepSelection(2); return 1;
    case kit::kKeyRight: stepSelection(1); return 1;
    case kit::kKeyDown: stepSelection(3); return 1;
    default: return kit::kKeyNotHandled;
    }
}

// Null when there is no engine, when the chosen articulation slot has no name or no loaded source,
// or when the source is not a multisample. The result is fetched afresh on each call and not kept,
// so a change of sound source leaves no old pointer in the pane.
InstrumentMultisample* ZoneEditorPane::currentInstrument()
{
    if (!engine_)
        return nullptr;
    LibraryItemRef ref;
    if (!engine_->getLayerSlotRef(layer_, articulationSlot(), ref) || !ref.name.text() || !ref.name.text()[0])
        return nullptr;
    // isMultisample is what makes the static_cast valid; the test must stay in front of it.
    SoundSourceObject* source = engine_->layerSources(layer_).getSource(articulationSlot());
    return source && source->isMultisample() ? static_cast<InstrumentMultisample*>(source) : nullptr;
}

void ZoneEditorPane::articulationMenuWillOpen()
{
    // An entry is greyed unless its slot is named and its source is loaded. If the engine is
    // missing, named stays false and the engine is not touched on the next line.
    for (int slot = 0; slot < LayerSoundSources::kSlots; ++slot) {
        LibraryItemRef ref;
        bool named = engine_ && engine_->getLayerSlotRef(layer_, slot, ref) && ref.name.text() && ref.name.text()[0];
        bool loaded = named && engine_->layerSources(layer_).getSource(slot) != nullptr;
        articulationMenu_->setEntryGreyed(slot, "-G", !loaded);
    }
}

void ZoneEditorPane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&)
{
    // The greying is worked out as the menu is pressed, since sources may have been loaded or
    // removed since it was last open.
    if (menu == articulationMenu_ && phase == 0)
        articulationMenuWillOpen();
}

MultisampleZone* ZoneEditorPane::zoneAt(InstrumentMultisample* instrument, int note, int velocity) const
{
    return zone_editing::zoneAt(instrument, note, velocity);
}

// Fills the list with the sample choices for the zone at a velocity and returns how many there
// are. The list is emptied first, so a null zone leaves no choices from an earlier call.
int ZoneEditorPane::chooseSamples(MultisampleZone* zone, int velocity, SampleChoiceList& list) const
{
    list.resetForChoices();
    if (!zone)
        return 0;
    // A copy carries the selected velocity as its fixVel: the live zone a voice
    // reads is never written.
    MultisampleZone probe;
    probe.copyFrom(*zone);
    probe.fixedVelocity = velocity;
    probe.selectSamples(velocity, list, 0, 0, 0, nullptr);
    return list.count();
}

// Keeps the pane's selection and the map's copy equal, and skips the redraw when nothing changed.
// It does not update the info lines or play the note; callers do that afterwards.
void ZoneEditorPane::select(int note, int velocity)
{
    if (note == selectedNote_ && velocity == selectedVelocity_)
        return;
    selectedNote_ = note;
    selectedVelocity_ = velocity;
    map_->selectedNote = note;
    map_->selectedVelocity = velocity;
    map_->setDirty();
}

// A note outside 0 to 127 is not played, while a velocity outside 1 to 127 is moved to the nearest
// limit.
void ZoneEditorPane::play(int note, int velocity)
{
    if (engine_ && note >= 0 && note <= 127)
        engine_->playPreviewNote(note, 0, -1, clampZoneVelocity(velocity));
}

// Works from the selection down: zone, then sample choice, then layer, then the sample of the
// chosen round robin. Where a level is missing it stops or passes a null sample on, so the menus
// of the deeper levels keep their last values.
void ZoneEditorPane::refreshInfo()
{
    map_->setDirty();
    char text[160];
    SimpleString name;
    noteName(selectedNote_, &name, 3, 1, 1);
    std::snprintf(text, sizeof text, "key=%s(%d) vel=%d", name.text() ? name.text() : "", selectedNote_,
                  selectedVelocity_);
    setLine(4, text);
    // Emptied up front so that the early returns below do not leave the previous zone's sampled
    // instrument on display.
    setLine(5, "");
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return;
    MultisampleZone* zone = zoneAt(instrument, selectedNote_, selectedVelocity_);
    if (!zone) {
        std::snprintf(text, sizeof text, "No zone data available at p=%d v=%d", selectedNote_, selectedVelocity_);
        setLine(1, text);
        return;
    }
    const char* sampled = zone->names.sampledInstrumentName.text();
    // Only the last three digits of hitKind are shown: 2036 would read p=36.
    std::snprintf(text, sizeof text, "SI=%s (p=%d)", sampled ? sampled : "", zone->hitKind % 1000);
    setLine(5, text);
    // Limited to 0 to 127 before the conversion, so the index stays within the menu: a lower key
    // of 48 selects entry 79.
    boundaryMenus_[0]->selectIndex(127 - std::max(0, std::min(127, int(zone->minPitch))));
    boundaryMenus_[1]->selectIndex(127 - std::max(0, std::min(127, int(zone->maxPitch))));

    SampleChoiceList list;
    const int count = chooseSamples(zone, selectedVelocity_, list);
    if (count == 0)
        notice("ERROR: cannot find zone data 234");
    // With Edit All Sublayers on, the first choice stands for all of them. Otherwise the menu
    // picks one, and a sublayer beyond the number of choices gives no entry.
    const int entryIndex = isOn(editAll_[3]) ? 0 : sublayerMenu_->getSelectedIndex();
    const SampleChoiceEntry* entry = entryIndex >= 0 && entryIndex < count ? list.entryAt(entryIndex) : nullptr;
    SampleWaveform* sample = nullptr;
    if (entry && entry->best.velocityLayer) {
        HitVelocity* layer = entry->best.velocityLayer;
        const bool zmap = isZmapMode();
        // In zmap mode the velocity menus show the zone's own range, otherwise the range of the
        // layer inside its sampled instrument.
        boundaryMenus_[2]->selectIndex(127 - clampZoneVelocity(zmap ? zone->minVelocity : layer->minimum));
        boundaryMenus_[3]->selectIndex(127 - clampZoneVelocity(zmap ? zone->maxVelocity : layer->maximum));
        // The marks are bits: 1 for a moved lower boundary, 2 for an upper one, so 3 turns both
        // menus red. The key menus read the zone's marks, the velocity menus the layer's.
        const int zoneMarks = zone->editFlags.load();
        const int layerMarks = layer->editFlags.load();
        setMenuFontColor(boundaryMenus_[0], (zoneMarks & zone_editing::kLowerMoved) != 0);
        setMenuFontColor(boundaryMenus_[1], (zoneMarks & zone_editing::kUpperMoved) != 0);
        setMenuFontColor(boundaryMenus_[2], (layerMarks & zone_editing::kLowerMoved) != 0);
        setMenuFontColor(boundaryMenus_[3], (layerMarks & zone_editing::kUpperMoved) != 0);
        const int roundRobin = roundRobinMenu_->getSelectedIndex();
        // Stops at the first sample with the chosen number. If the layer has none, sample stays
        // null and showSampleInfo prints its list of possible causes.
        for (int i = 0; i < layer->getWaveformCount() && !sample; ++i) {
            SampleWaveform* candidate = layer->getWaveform(i);
            if (candidate && candidate->roundRobinSequenceNum == roundRobin)
                sample = candidate;
        }
    } else if (!entry) {
        notice("ERROR: cannot find zone data 234");
    }
    showSampleInfo(sample, zone);
}

void ZoneEditorPane::showSampleInfo(SampleWaveform* sample, MultisampleZone* zone)
{
    char text[320];
    // One menu step as a natural logarithm: -ln(10)/20 for a decibel and, below, -ln(2)/1200 for a
    // cent.
    const float gainStep = -0.11512920625302524f;
    const float pitchStep = -0.000577622643915639f;
    if (sample) {
        const char* path = sample->audioFilePath.text() ? sample->audioFilePath.text() : "";
        const char* slash = std::strrchr(path, '/');
        const char* file = slash ? slash + 1 : path;
        if (!file[0])
            std::snprintf(text, sizeof text, "RR=%d", sample->roundRobinSequenceNum + 1);
        else
            std::snprintf(text, sizeof text, "RR=%d, %s", sample->roundRobinSequenceNum + 1, file);
        setLine(1, text);
        std::snprintf(text, sizeof text, "Gain= %.5f pre-offset= %.5f (%.4f, %.4f)", sample->level,
                      sample->referenceLevel, zone ? zone->volume : 1.0f, zone ? zone->referenceVolume : 1.0f);
        setLine(2, text);
        std::snprintf(text, sizeof text, "Pitch= %.5f pre-offset= %.5f (%.4f, %.4f)", sample->a440,
                      sample->referenceA440, zone ? zone->pitch : 1.0f, zone ? zone->referencePitch : 1.0f);
        setLine(3, text);
    } else {
        setLine(1, "No data. Possible Causes: ...");
        setLine(2, "(1) Thinning is enabled;  (2) RR number is too large;");
        setLine(3, "(3) Patch is still loading (wait for it to finish)");
    }
    auto place = [&](PopupMenu* menu, float ratio, float step, int middle, const char* tooLarge) {
        // Valid entries are 0 to 2 * middle, so 0 to 40 for gain and 0 to 400 for pitch. Anything
        // else is reported and shown as the zero entry.
        int index = zoneOffsetIndex(ratio, step, middle);
        if (index < 0 || index > 2 * middle) {
            setLine(1, tooLarge);
            index = middle;
        }
        menu->selectIndex(index);
        menu->setDirty();
    };
    static const char* const kGainTooLarge = "Gain adjustment is too large to show in menu";
    static const char* const kPitchTooLarge = "Pitch adjustment is too large to show in menu";
    if (zone) {
        // Gain is current over reference, but pitch is reference over current: a value below its
        // reference shows as positive cents. A pitch ratio of 1.0595 gives entry 100, which reads
        // +100 cents.
        place(singleGain_, zone->volume / zone->referenceVolume, gainStep, 20, kGainTooLarge);
        place(singlePitch_, zone->referencePitch / zone->pitch, pitchStep, 200, kPitchTooLarge);
    }
    if (sample) {
        // A sample without a known reference (-1) counts as unchanged.
        const float referenceLevel = sample->referenceLevel > 0.0f ? sample->referenceLevel : sample->level;
        const float referenceA440 = sample->referenceA440 > 0.0f ? sample->referenceA440 : sample->a440;
        place(allGain_, sample->level / referenceLevel, gainStep, 20, kGainTooLarge);
        place(allPitch_, referenceA440 / sample->a440, pitchStep, 200, kPitchTooLarge);
        // Red means that the stored value differs from its reference at all, even when the
        // difference is too small to move the menu off zero.
        setMenuFontColor(allGain_, sample->level != referenceLevel);
        setMenuFontColor(allPitch_, sample->a440 != referenceA440);
    } else {
        setMenuFontColor(allGain_, false);
        setMenuFontColor(allPitch_, false);
    }
}

// Sets the round robin menu to the position the layer's sources have reached, so that the info
// lines follow what is played. It reads the first velocity layer of the first choice's stack.
void ZoneEditorPane::syncRoundRobinMenu()
{
    MultisampleZone* zone = zoneAt(currentInstrument(), selectedNote_, selectedVelocity_);
    if (!zone) {
        setLine(1, "ERROR: Unable to find zone data 7");
        return;
    }
    SampleChoiceList list;
    if (chooseSamples(zone, selectedVelocity_, list) == 0) {
        notice("ERROR: cannot find zone data 234");
        notice("ERROR: cannot find zone data 23");
        return;
    }
    LayerHitStack* stack = list.entryAt(0)->best.stack;
    HitVelocity* first = stack && stack->getHitVelocityCount() > 0 ? stack->getHitVelocity(0) : nullptr;
    // The count is tested here because the modulo below would otherwise divide by zero.
    if (!first || !engine_ || first->getWaveformCount() == 0)
        return;
    // The round robin the layer's own sources pick next.
    const int position = first->getRoundRobinState(&engine_->layerSources(layer_), nullptr);
    // Brings any position into 0 to count - 1: with 4 samples, 5 gives 1 and -1 gives 3.
    const int index = ((position % first->getWaveformCount()) + first->getWaveformCount()) % first->getWaveformCount();
    roundRobinMenu_->selectIndex(index);
    roundRobinMenu_->setDirty();
    map_->roundRobin = index;
}

// Walks one key or velocity at a time until the zone or its first velocity layer differs from the
// starting one, and selects that place. With layers of 1 to 63 and 64 to 127, a step up from 60
// passes 61 to 63 and lands on 64. If the walk meets an edge or a gap without a zone, the
// selection stays where it was.
void ZoneEditorPane::stepSelection(int direction)
{
    InstrumentMultisample* instrument = currentInstrument();
    MultisampleZone* zone = zoneAt(instrument, selectedNote_, selectedVelocity_);
    if (!zone) {
        setLine(1, "ERROR: Unable to find zone data 5");
        return;
    }
    SampleChoiceList list;
    if (chooseSamples(zone, selectedVelocity_, list) == 0) {
        notice("ERROR: cannot find zone data 234");
        notice("ERROR: cannot find zone data 26223");
        return;
    }
    HitVelocity* layer = list.entryAt(0)->best.velocityLayer;
    int note = selectedNote_;
    int velocity = selectedVelocity_;
    char text[96];
    for (;;) {
        // Checked before the step, so the walk goes down to key 1 and up to key 127.
        if ((direction == 0 && note < 2) || (direction == 1 && note > 126))
            return;
        note += direction == 0 ? -1 : (direction == 1 ? 1 : 0);
        velocity += direction == 2 ? 1 : (direction == 3 ? -1 : 0);
        if (velocity < 1 || velocity > 127)
            return;
        MultisampleZone* candidate = zoneAt(instrument, note, velocity);
        if (!candidate) {
            std::snprintf(text, sizeof text, "No zone data available at p=%d v=%d", note, velocity);
            setLine(1, text);
            return;
        }
        SampleChoiceList candidates;
        if (chooseSamples(candidate, velocity, candidates) == 0) {
            notice("ERROR: cannot find zone data 234");
            notice("ERROR: cannot find zone data 234");
            // A zone without a sample choice is passed over, and the walk goes on from the new
            // position.
            continue;
        }
        if (candidate != zone || candidates.entryAt(0)->best.velocityLayer != layer) {
            // The selection is set before refreshInfo, which reads it.
            select(note, velocity);
            if (isOn(autoPlay_))
                play(note, velocity);
            refreshInfo();
            return;
        }
    }
}

// Kind 0 is a press, 1 a move and 2 a release. Each of them updates the hover note, which
// periodicUpdate turns into a marker, and ends by refreshing the info lines.
void ZoneEditorPane::zoneMapMouse(int kind, const kit::Point& where, std::int32_t buttons)
{
    int note = 0;
    int velocity = 0;
    map_->noteAndVelocityAt(where, note, velocity);
    hoverNote_ = note;
    if (kind == 2) {
        dragMode_ = 0;
    } else if (kind == 1) {
        // The first move picks the nearer velocity boundary; the rest of the
        // drag keeps moving that one.
        if ((buttons & kit::kLButton) && dragMode_ != 0 && pressTimer_.elapsedMs() >= 300)
            dragMode_ = adjustRange(dragMode_, velocity);
    } else if (kind == 0) {
        // 99 asks adjustRange for the nearer velocity boundary; its answer replaces 99 on the
        // first move, so a drag does not jump between boundaries. A drag starts only 300 ms after
        // the press, which keeps a quick click from moving anything.
        dragMode_ = (buttons & kit::kLButton) ? 99 : 0;
        select(note, velocity);
        if (isOn(autoPlay_))
            play(note, velocity);
        pressTimer_.start();
        if (isOn(midiSelect_) && !zoneMidiSelectNoticeShown.exchange(true))
            notice("Moving boundaries NOT recommended when MIDI select is enabled");
    }
    refreshInfo();
}

void ZoneEditorPane::placeKeyMarker(TextLabel* marker, int note)
{
    int width = 0;
    const int position = keyboardKeyPosition(note, &width);
    const double left = x_ + 53 + position;
    // Black keys get a marker 23 high starting at 408, white keys one 14 high at 433, below the
    // black keys.
    if (isBlackZoneKey(note))
        marker->setViewSize(kit::Rect(left, y_ + 408, left + width, y_ + 408 + 23), true);
    else
        marker->setViewSize(kit::Rect(left, y_ + 433, left + width, y_ + 433 + 14), true);
    marker->setVisible(true);
    marker->setDirty();
}

// Runs as the idle client and does nothing while the pane is not shown. It moves both key markers
// and, with MIDI Select on, lets the selection follow the last key played.
void ZoneEditorPane::periodicUpdate()
{
    if (!isShownInFrame(this))
        return;
    buttons_[kRender]->setValue(0.0f);
    placeKeyMarker(hoverMarker_, hoverNote_);
    if (!engine_)
        return;
    LayerSoundSources& sources = engine_->layerSources(layer_);
    const int note = sources.getLastKey(articulationSlot());
    const int velocity = sources.getLastVelocity(articulationSlot());
    // Outside these ranges there is no usable last key, so the incoming display and its marker
    // stay as they are.
    if (velocity < 1 || velocity > 127 || note < 0 || note > 129)
        return;
    char text[64];
    SimpleString name;
    noteName(note, &name, 3, 1, 1);
    std::snprintf(text, sizeof text, "key=%s(%d) vel=%d", name.text() ? name.text() : "", note, velocity);
    incomingNote_->setText(text);
    incomingNote_->setDirty();
    placeKeyMarker(incomingMarker_, note);
    // The key pictures are redrawn after the markers have moved.
    for (PushButton* picture : keyboard_)
        picture->setDirty();
    if (isOn(midiSelect_)) {
        // The order matters: syncRoundRobinMenu reads the new selection, and refreshInfo reads the
        // round robin it sets. As this repeats on every update, a selection made by mouse gives
        // way to the last key played while MIDI Select is on.
        select(note, velocity);
        syncRoundRobinMenu();
        refreshInfo();
    }
}
