/*
 * Builds and runs the page of a rack of effect slots: each slot has a type menu, an on-switch,
 * optional preset controls and one page per effect type, filled the first time that type is
 * needed. The slots take consecutive blocks of parameter tags, with the type at offset 0, the
 * on-switch at 1 and the effect's own values from 2. User changes enter through valueChanged and
 * leave through GOPane::valueChanged; values from outside enter through setParameter, which
 * updates the menus and pages. Preset loads, type changes and row swaps suspend the undo manager
 * around their writes, then release it. Tags must have E_ subtracted before they go to the engine
 * as indexes.
 */
#include "EffectsRackPane.h"

#include "ControlNames.h"
#include "WindowCaptions.h"

#include "ArtStyle.h"
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "PathTexts.h"
#include "PluginEditorBase.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "MenuSelectors.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// The product's type table

int SlotTypeTable::parameterCount(int type) const { return EffectsRack::getParameterCount(type); }

// The kind decides which control addParameterControl makes: 0 a knob, 1 and 4 menus, 2 and 7
// switches, 3 a read-out, 5 a meter, 6 an indicator. A value of 8 also widens a menu to its left.
int SlotTypeTable::parameterKind(int type, int parameter) const
{
    return EffectsRack::getParameterKind(type, parameter);
}

float SlotTypeTable::defaultValue(int type, int parameter) const
{
    return EffectsRack::getDefaultValue(type, parameter);
}

// Callers ask for choice 0, 1, 2 and so on and take the first empty text as the end of the list.
void SlotTypeTable::choiceText(int type, int parameter, int choice, SimpleString& text) const
{
    EffectsRack::getValueText(type, parameter, choice, text);
}

void SlotTypeTable::modelList(int type, SimpleString& text) const
{
    // The caller's string is emptied first, so that nothing it held before can be mistaken for a
    // model list.
    text.assign("");
    EffectsRack::getModelMenu(type, text);
}

void SlotTypeTable::imageNumbers(int type, int numbers[6]) const { EffectsRack::getControlPictures(type, numbers); }

bool SlotTypeTable::keepsFirstParameter(int type) const { return EffectsRack::keepsFirstParameterOnLoad(type) != 0; }

void SlotTypeTable::typeName(int type, SimpleString& name) const { EffectsRack::getTypeName(type, name); }

// A negative result means that no type has this name; both callers test for it.
int SlotTypeTable::findType(const SimpleString& name) const { return EffectsRack::findTypeByName(name); }

// The caller owns the unit and must delete it. Null is a possible answer, in which case
// buildSlotPage leaves the page without name labels.
EffectUnit* SlotTypeTable::createUnit(int type) const { return EffectsRack::createUnit(type); }

const SlotTypeTable& SlotTypeTable::product()
{
    // A function-local static is built on the first call and lasts until the program ends, so the
    // reference stays valid for every pane that uses it.
    static const SlotTypeTable table;
    return table;
}

// ---------------------------------------------------------------------------
// The kind menu

const char* const EffectKindMenu::kGroupNames[kGroupCount] = {"Dynamics",   "EQ",       "Filter",   "Distortion",
                                                              "Amplifier",  "Modulation", "Creative", "Delay",
                                                              "Reverb",     "Utility"};

// Row g holds the types listed under kGroupNames[g], so both tables must keep the same order. A 0
// ends a row and -1 puts in a separator line. The Modulation row fills all 16 places, its closing
// 0 included.
const int EffectKindMenu::kGroupTypes[kGroupCount][16] = {
    {1, 2, 4, 3, 40, 39, 5, 0},
    {41, 7, 8, 9, 10, 11, 12, 0},
    {50, 15, 14, 16, -1, 13, 45, 0},
    {34, 17, 36, 51, 35, 0},
    {56, 59, 54, 57, 58, 55, 47, 18, 52, 0},
    {38, 19, 37, -1, 44, 20, 21, 22, -1, 42, 23, 24, -1, 43, 48, 0},
    {49, 53, 0},
    {25, 26, 27, 28, 30, 29, 0},
    {32, 33, 31, 0},
    {6, 46, 0},
};

// Type 0 is a plain entry at the top and the other types sit in one submenu per group. The texts
// come from the type table, because currentType and flatIndexOfType later match entries by exactly
// these names.
EffectKindMenu::EffectKindMenu(double x, double y, GOControlListener* owner, std::int32_t tag,
                               const SlotTypeTable& types)
    : NestedPopupMenu(x, y, owner, tag), types_(types)
{
    SimpleString name;
    types_.typeName(0, name);
    addEntry(name.text());
    for (int g = 0; g < kGroupCount; ++g) {
        NestedPopupMenu* group = addSubMenu(kGroupNames[g]);
        // The bound of 16 stops the loop even in a row that has no 0 left at its end.
        for (int i = 0; i < 16 && kGroupTypes[g][i] != 0; ++i) {
            if (kGroupTypes[g][i] < 0) {
                group->addEntry("-");
                continue;
            }
            types_.typeName(kGroupTypes[g][i], name);
            group->addEntry(name.text());
        }
    }
    selectIndex(0);
}

// Goes from the selected entry's text back to its type number. A text that names no type counts as
// type 0, so the result can always index a slot's pages without a test for negatives.
int EffectKindMenu::currentType() const
{
    SimpleString text;
    const_cast<EffectKindMenu*>(this)->getSelectedText(text);
    const int type = types_.findType(text);
    return type < 0 ? 0 : type;
}

int EffectKindMenu::flatIndexOfType(int type) const
{
    // Entries are known by their text: the type's name names its entry.
    SimpleString name;
    types_.typeName(type, name);
    return findLeaf(name.text());
}

// A type that has no entry in the menu selects entry 0, after which currentType also reports 0.
void EffectKindMenu::showType(int type)
{
    const int flat = flatIndexOfType(type);
    selectIndex(flat < 0 ? 0 : flat);
}

// ---------------------------------------------------------------------------
// The pane

namespace {

// Needle curves by meter width: (x, dB) points.
struct MeterCurve {
    int width;
    int count;
    float points[9][2];
};

// In the 73 and 92 curves x grows with the level, while in the 78 curve it grows as the level
// falls from 0 to -20. That curve's last point, x = 2 at -40, lies beyond the needle's travel, and
// needlePosition limits it to 1.
const MeterCurve kMeterCurves[3] = {
    {73, 9, {{0, -20}, {0.1f, -12}, {0.21f, -7}, {0.33f, -5}, {0.44f, -3}, {0.56f, -2}, {0.57f, -1}, {0.682f, 0},
             {1, 3}}},
    {78, 7, {{0, 0}, {0.182f, -4}, {0.41f, -6}, {0.612f, -12}, {0.827f, -16}, {1, -20}, {2, -40}}},
    {92, 9, {{0, -20}, {0.135f, -10}, {0.23f, -7}, {0.3f, -5}, {0.415f, -3}, {0.5f, -2}, {0.594f, -1}, {0.707f, 0},
             {1, 3}}},
};

// Turns the tables into curve objects on the first call and hands out the same objects afterwards;
// they belong to this function. The result is null for a width without a curve, which the caller
// must test.
const CurvePointList* meterCurve(int width)
{
    static CurvePointList curves[3];
    static bool made = false;
    if (!made) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kMeterCurves[c].count; ++i)
                curves[c].addPoint(kMeterCurves[c].points[i][0], kMeterCurves[c].points[i][1]);
        made = true;
    }
    for (int c = 0; c < 3; ++c)
        if (kMeterCurves[c].width == width)
            return &curves[c];
    return nullptr;
}

// Prefers the type's own picture, but only if its number is positive and the bitmap has a width.
// The fallback is returned untested, which is why the knob case checks the result again with
// hasPicture.
kit::Bitmap* pictureOr(int number, std::int32_t fallback)
{
    if (number > 0) {
        kit::Bitmap* own = BitmapCache::getBitmap(number);
        if (own->getWidth() > 0)
            return own;
    }
    return BitmapCache::getBitmap(fallback);
}

bool hasPicture(kit::Bitmap* bitmap) { return bitmap && bitmap->getWidth() > 0; }

// The panel pictures this build draws carry numbers, not words: every page is labelled.
constexpr bool kPanelPicturesCarryWords = false;

constexpr std::int32_t kOverlayId = 34020;

// A caption in the style's caption font and colour at `r`: a text that takes no clicks.
TextLabel* makeCaption(const kit::Rect& r, const char* text, kit::TextAlign align)
{
    auto* caption = new TextLabel(r.left, r.top, r.width(), r.height(), nullptr, 0.0f, -1, 0);
    caption->setHoriAlign(int(align));
    caption->styleAsCaption();
    caption->setText(text);
    return caption;
}

} // namespace

// Reads the meter's curve backwards, from decibels to a needle position between 0 and 1. On the 73
// wide meter, -5 dB lies at 0.33 and 0 dB at 0.682. A width without a curve gives 0.
float EffectsRackPane::needlePosition(int meterWidth, float decibels)
{
    const CurvePointList* curve = meterCurve(meterWidth);
    if (!curve)
        return 0.0f;
    const float x = curve->xAtY(decibels);
    // Written as a negated comparison so that a NaN also ends up at 0; with x <= 0 it would slip
    // through.
    if (!(x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

// Builds the slots from top to bottom, then the rack's preset menu, and the overlay last so that
// it starts above the rest. The slot count is limited to 0 up to kMaxSlots, since the row array
// has a fixed size. Without presets the menus, step buttons and captions stay null, and later code
// tests for that.
EffectsRackPane::EffectsRackPane(double x, double y, GOControlListener* owner, std::int32_t firstParameter,
                                 RhEngine* engine, kit::Bitmap* switchBackground, PopupMenu* extraMenu, int slots,
                                 std::int32_t engineFirst, bool presetsEnabled, const SimpleString& folder,
                                 std::int32_t overlayTag, EffectsRack* rack, const SlotTypeTable& types)
    : GOPane(owner, firstParameter),
      x_(x),
      y_(y),
      R_(firstParameter),
      E_(engineFirst),
      engine_(engine),
      rack_(rack),
      slots_(std::max(0, std::min(slots, kMaxSlots))),
      presets_(presetsEnabled),
      folder_(folder),
      overlayTag_(overlayTag),
      types_(types)
{
    (void)switchBackground;
    (void)extraMenu;
    // The lists hold every tag of the rack and of each slot. sendRefresh passes out pointers to
    // them, so they are members and not temporaries.
    for (int s = 0; s < slots_; ++s)
        for (int k = 0; k < kParametersPerSlot; ++k) {
            rackIndexes_.add(R_ + kParametersPerSlot * s + k);
            slotIndexes_[s].add(R_ + kParametersPerSlot * s + k);
        }
    for (int s = 0; s < slots_; ++s) {
        Row& row = row_[s];
        const double dy = kRowHeight * s;
        row.pages = new PageSwitchPane(this, -1, 0);
        // These are empty containers, one per type and slot; buildSlotPage fills one when its type
        // is first needed, which keeps opening the pane cheap.
        for (int t = 0; t < kTypeCount; ++t) {
            row.page[t].page = new PageSwitchPane(row.pages, -1, 0);
            row.pages->addPage(row.page[t].page, nullptr);
        }
        // The row surface sits behind the slot's controls and carries the page switch
        // along while it is dragged; it moves only up and down, inside the four rows.
        const kit::Rect rows(x + 55, y + 98, x + 786, y + 446);
        row.surface = new TextButton(row.pages, x + 55, y + 98 + dy, 731, 87, this, this, s, false, 4, &rows,
                                     TextButton::kMove, 0, nullptr, false, kit::kNoColor, kit::kNoColor, kit::kNoColor,
                                     kit::kNoColor, kit::kNoColor, kit::kNoColor, nullptr);
        // A slot starts without an effect and cannot be dragged; setParameter enables the surface
        // once a type other than 0 arrives.
        row.surface->setMouseEnabled(false);
        // Below the slot's page switch, so that the page's controls take the mouse first.
        addControl(row.surface);
        addSubPane(row.pages);
        row.pages->setPageListener(this);

        // The menu carries the tag of the slot's type parameter, the first of its block.
        row.kind = new EffectKindMenu(x + 115, y + 106 + dy, this, R_ + kParametersPerSlot * s, types_);
        row.kind->setOwnerData(this);
        addControl(row.kind);

        if (presets_) {
            // The slot number s is handed over as the menu's kind, and loadPreset and savePreset
            // use that kind as the slot to work on. The folder is empty until a type is known.
            row.presets = new ProtectedPresetMenu(x + 32, y + 126 + dy, this, this, SimpleString(""),
                                                  SimpleString(kEffectPresetExtension), true, true, false,
                                                  "Effects Preset", true, s, 80);
            // The menu draws no text: its face is its caption's, left of the row's frame
            // (x + 55), so that a click on "Preset" opens it and no click inside the row
            // left of the on-switch does (the face from x + 32 to x + 80 straddled the
            // frame's line).
            const kit::Rect face(x + 4, y + 126 + dy, x + 53, y + 141 + dy);
            row.presets->setViewSize(face, false);
            row.presets->setMouseableArea(face);
            row.presetCaption = makeCaption(face, "Preset", kit::TextAlign::Right);
            addControl(row.presetCaption);
            addControl(row.presets);
            offerPresets(row, false);
            // The buttons have tag -1 because they stand for no parameter; valueChanged recognises
            // them by their pointers. They are stacked 14 units apart.
            for (int b = 0; b < 2; ++b) {
                row.step[b] = new PushButton(x + 799, y + 123 + 14 * b + dy, this, -1,
                                             BitmapCache::getBitmap(kStepButtonIds[b]), false);
                // They step through the slot's effect presets, far from its preset menu.
                controlnames::setName(row.step[b], b == 0 ? "Previous" : "Next");
                addControl(row.step[b]);
            }
            // Their caption above them, between the row's frame (x + 786) and the rack's
            // right edge, so that it names the pair and nothing in the row.
            const double stepsTop = y + 123 + dy;
            row.stepCaption = makeCaption(kit::Rect(x + 787, stepsTop - 1 - kit::art::kCaptionHeight, x + 787 + 32,
                                                    stepsTop - 1),
                                          "Preset", kit::TextAlign::Center);
            addControl(row.stepCaption);
        }
    }
    if (presets_) {
        SimpleString racks(folder_);
        appendPathComponent(racks, "Racks");
        // kRackPresetKind takes the place that the slot number has in the other menus, and it is
        // what sends loads and saves to the whole rack.
        rackPresets_ = new ProtectedPresetMenu(x + 50, y + 60, this, this, racks, SimpleString(kRackPresetExtension),
                                               true, true, false, "Rack Preset", true, kRackPresetKind, 120);
        // No selector draws its name here: the menu shows the chosen rack, else "Rack
        // Presets", in a frame of its own, and needs no caption over it.
        PopupMenu::applyStandardLook(rackPresets_, kit::kWhite, false);
        // Opaque, so that its frame is drawn (a transparent menu draws its text alone and
        // reads as a caption of nothing); with no back colour the rack shows through.
        rackPresets_->setTransparency(false);
        rackPresets_->setFrameColor(kit::art::kScale);
        // The face is as wide as the menu's listing and one line high; a click takes the
        // face, not the room below it where the first slot's row begins.
        const kit::Rect face(x + 50, y + 60, x + 170, y + 75);
        rackPresets_->setViewSize(face, false);
        rackPresets_->setMouseableArea(face);
        rackPresets_->resetToPrompt();
        addControl(rackPresets_);
        placeCaptions(this, CaptionSet::EffectsRack, x, y, &captions_);
    }
    kit::Bitmap* overlayPicture = BitmapCache::getBitmap(kOverlayId);
    // Without the picture overlay_ stays null, and the overlay methods then do nothing.
    if (hasPicture(overlayPicture)) {
        auto* overlay = new ImageControl(x + 55, y + 98, overlayPicture, nullptr, overlayTag_);
        overlay->setMouseEnabled(false);
        overlay->setVisible(false);
        overlay_ = overlay;
        addControl(overlay);
    }
    // Every slot starts on "No Effect", whose page is built at once.
    for (int s = 0; s < slots_; ++s)
        row_[s].pages->showPage(0, true);
}

// Takes things down from the inside out: panels, then their page, then the slot's page switch, and
// last the controls placed directly on the pane.
EffectsRackPane::~EffectsRackPane()
{
    for (int s = 0; s < slots_; ++s) {
        Row& row = row_[s];
        // The listener goes first, so that page changes during the removal do not call back into a
        // pane that is being destroyed.
        row.pages->setPageListener(nullptr);
        for (SlotPage& page : row.page) {
            row.pages->removeSubPane(page.page, true);
            deletePage(page);
        }
        removeSubPane(row.pages, true);
        row.pages->deleteOwnedViews();
        row.pages->forget();
        row.pages = nullptr;
    }
    // Only what the pane made: its owner may have added controls of its own.
    auto drop = [this](kit::View* view) {
        if (!view)
            return;
        removeOwnedView(view, false);
        view->forget();
    };
    for (kit::View* caption : captions_)
        drop(caption);
    captions_.clear();
    for (int s = 0; s < slots_; ++s) {
        drop(row_[s].surface);
        drop(row_[s].kind);
        drop(row_[s].presets);
        drop(row_[s].presetCaption);
        drop(row_[s].step[0]);
        drop(row_[s].step[1]);
        drop(row_[s].stepCaption);
    }
    drop(rackPresets_);
    drop(overlay_);
}

// Each panel is taken off the page before its views are deleted, and the page goes last. The
// pointers are cleared on the way, so a second call returns at the first test.
void EffectsRackPane::deletePage(SlotPage& page)
{
    if (!page.page)
        return;
    for (GOPane*& panel : page.panels) {
        if (!panel)
            continue;
        page.page->removeSubPane(panel, true);
        panel->deleteOwnedViews();
        panel->forget();
        panel = nullptr;
    }
    page.page->deleteOwnedViews();
    page.page->forget();
    page.page = nullptr;
}

// Presets of one type lie in a folder with the type's name under folder_, so the folder depends on
// the names in the type table.
void EffectsRackPane::typeFolder(int type, SimpleString& out) const
{
    out.assign(&folder_);
    SimpleString name;
    types_.typeName(type, name);
    appendPathComponentString(out, name);
}

// Returns -1 for a page switch that is not a slot's own, null included.
int EffectsRackPane::slotOf(const PageSwitchPane* pages) const
{
    for (int s = 0; s < slots_; ++s)
        if (row_[s].pages == pages)
            return s;
    return -1;
}

// Takes a window tag, not an engine index, and does the subtraction of E_ itself. Without an
// engine every value reads as 0.
float EffectsRackPane::engineValue(std::int32_t index) const
{
    return engine_ ? engine_->getParameter(index - E_) : 0.0f;
}

// Sends a value for which there may be no visible control. The temporary control lives only for
// this call, and calling the base class directly skips the search through rows and pages in this
// class's valueChanged.
void EffectsRackPane::sendUp(std::int32_t tag, float value)
{
    HiddenControl control(tag, value);
    GOPane::valueChanged(nullptr, &control);
}

void EffectsRackPane::sendRefresh(GOPane* pane)
{
    HiddenControl control(kRefreshTag, 0.0f);
    control.setAttributePointer(kRefreshAttribute, pane);
    // The frame base shows the engine's values of the parameters listed again.
    const int slot = slotOf(dynamic_cast<PageSwitchPane*>(pane));
    const IntArray* list = slot >= 0 ? &slotIndexes_[slot] : &rackIndexes_;
    control.setAttributePointer(PluginEditorBase::kParameterListAttribute, const_cast<IntArray*>(list));
    GOPane::valueChanged(nullptr, &control);
}

// Returns true only if it suspended the manager, and then the caller must call endUndo with the
// same token. If an outer action has already suspended it, the result is false and that action
// keeps control.
bool EffectsRackPane::recordUndo(const char* label, int part, std::int32_t token)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (!undo || undo->isSuspended())
        return false;
    // The ring takes no step for a negative part: the master's racks get none.
    undo->recordStep(label, engine_, part, R_, 1, 0);
    undo->suspend(token);
    return true;
}

void EffectsRackPane::endUndo(std::int32_t token)
{
    if (UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr)
        undo->resume(token);
}

// ---- slot pages -------------------------------------------------------------------

void EffectsRackPane::pageWillChange(std::int32_t, PageSwitchPane*) {}

// Handles a change made through the page switch itself, such as the constructor's showPage(0,
// true). buildSlotPage ignores a page that is already built, so a repeated notice does no harm.
void EffectsRackPane::pageChanged(std::int32_t index, PageSwitchPane* pane)
{
    const int slot = slotOf(pane);
    if (slot >= 0)
        buildSlotPage(slot, index);
}

// Shows the type's page and makes sure that it has contents. Out of range slots or types are
// ignored, because both index fixed arrays.
void EffectsRackPane::showSlotPage(int slot, int type)
{
    if (slot < 0 || slot >= slots_ || type < 0 || type >= kTypeCount)
        return;
    row_[slot].pages->showPage(type, false);
    buildSlotPage(slot, type);
}

// Does nothing while the page is unbuilt, since its panels are still null. Slot and type are not
// checked here, so callers must pass valid ones.
void EffectsRackPane::showPanel(int slot, int type, int panel)
{
    SlotPage& page = row_[slot].page[type];
    if (page.page && page.panels[panel])
        page.page->showPage(panel, false);
}

// Makes the control for parameter p, stores it in page.controls[p] and adds it to the given panel.
// colX is already shifted for the second panel, while column keeps the running number. Controls
// that the user works get the parameter's tag; meters and indicators get -1, since updateMeters
// feeds them.
void EffectsRackPane::addParameterControl(SlotPage& page, int slot, int type, int p, int column, double colX,
                                          double rowY, GOPane* panel)
{
    const std::int32_t tag = R_ + kParametersPerSlot * slot + 2 + p;
    const int kind = types_.parameterKind(type, p);
    // As used below, entry 0 is the knob film, 1 the indicator strip and 2 its number of states, 3
    // the meter strip and 5 the switch picture. The starting values stand for "no picture" if the
    // table writes nothing.
    int images[6] = {-1, -1, 0, -1, 0, -1};
    types_.imageNumbers(type, images);
    SlotControl& slotControl = page.controls[p];
    slotControl.kind = kind;
    // The panel is remembered so that buildSlotPage can put the parameter's name label on the same
    // one.
    slotControl.panel = panel == page.panels[1] ? 1 : 0;
    page.columns[p] = column;
    kit::Control* control = nullptr;
    switch (kind) {
    case 0: {
        kit::Bitmap* film = pictureOr(images[0], kDefaultKnobId);
        if (!hasPicture(film))
            break;
        // Half the film's width serves as the radius, which centres the knob on (colX + 38, rowY +
        // 15). A film 40 wide gives h = 20 and a left edge at colX + 18.
        const double h = std::floor(film->getWidth() / 2.0);
        auto* knob = new BitmapKnob(colX + 38 - h, rowY + 15 - h, this, tag, nullptr, film, nullptr, 0, 0);
        knob->setDefaultValue(types_.defaultValue(type, p));
        control = knob;
        break;
    }
    case 1:
    case 4: {
        // A menu spreads over the columns of kind 8 that follow it, up to three in all. With one
        // such column w is 2, and the menu becomes kColumnWidth * 2 - 9 wide and 15 high instead
        // of 13.
        int w = 1;
        if (types_.parameterKind(type, p + 1) == 8) {
            w = 2;
            if (types_.parameterKind(type, p + 2) == 8)
                w = 3;
        }
        SelectorLook look;
        look.width = kColumnWidth * w - 9;
        look.height = w == 1 ? 13 : 15;
        look.stepperKind = -3;
        look.fontColour = kit::kBlack;
        const double my = rowY + 9 + (w == 1 ? 1 : 0);
        if (kind == 1) {
            auto* menu = new MenuSelector(colX + 9, my, this, tag, look);
            // The choices are read until the first empty text. The limit of 200 ends the loop even
            // if a type gives a text for every number.
            for (int c = 0; c < 200; ++c) {
                SimpleString text;
                types_.choiceText(type, p, c, text);
                if (text.isEmpty())
                    break;
                menu->getMenu()->addEntry(text.text());
            }
            control = menu;
        } else {
            SimpleString models;
            types_.modelList(type, models);
            control = new XmlMenuSelector(models, colX + 9, my, this, tag, look);
        }
        break;
    }
    case 2:
    case 7: {
        kit::Bitmap* picture = pictureOr(images[5], kDefaultSwitchId);
        // Centred on the same line, colX + 38, as the knobs. A picture 31 wide gives floor(15.5) =
        // 15 and a left edge at colX + 23.
        const double left = colX + 38 - std::floor(picture->getWidth() / 2.0);
        if (kind == 2)
            control = new ToggleButton(left, rowY - 9, this, tag, picture);
        else
            control = new PushButton(left, rowY - 9, this, tag, picture, false);
        break;
    }
    case 3: {
        // A read-out of the value as the engine words it.
        auto* readout = new TextLabel(colX + 34, rowY, 76, 116, nullptr, 0.0f, tag, 0);
        readout->setMouseEnabled(false);
        control = readout;
        break;
    }
    case 5: {
        if (images[3] <= 0)
            break;
        kit::Bitmap* strip = BitmapCache::getBitmap(images[3]);
        if (!hasPicture(strip))
            break;
        const int width = int(strip->getWidth());
        // The three widths with their own offsets are those that have a needle curve. A strip of
        // another width is placed at the default position, and needlePosition keeps its needle at
        // 0.
        double mx = colX + 34, my = rowY;
        if (width == 73) {
            mx = colX + 58;
            my = rowY - 2;
        } else if (width == 78) {
            mx = colX + 47;
            my = rowY - 4;
        } else if (width == 92) {
            mx = colX + 33;
            my = rowY - 1;
        }
        auto* meter = new StripSwitch(mx, my, kMeterFrames, strip, nullptr, -1, nullptr, 0, false);
        meter->setMouseEnabled(false);
        // updateMeters needs the width later to pick the curve for this needle.
        slotControl.meterWidth = width;
        control = meter;
        break;
    }
    case 6: {
        int states = images[2];
        kit::Bitmap* strip = images[1] > 0 ? BitmapCache::getBitmap(images[1]) : nullptr;
        // A strip is usable only together with a positive number of states; if either is missing,
        // both are replaced by the two-state default.
        if (!hasPicture(strip) || states <= 0) {
            strip = BitmapCache::getBitmap(kDefaultIndicatorId);
            states = 2;
        }
        auto* indicator = new StripSwitch(colX + 16, rowY - 9, states, strip, nullptr, -1, nullptr, 0, false);
        indicator->setMouseEnabled(false);
        control = indicator;
        break;
    }
    default: {
        // Kind 8: the column under the menu to its left.
        control = new WhiteTextLabel(colX + 34, rowY, nullptr, 76, 116);
        control->setMouseEnabled(false);
        break;
    }
    }
    // This may be null when a picture is missing. The parameter still uses up its column, and the
    // code that shows values, names and meters skips null controls.
    slotControl.control = control;
    if (control)
        panel->addControl(control);
}

// Fills a slot's page for one type, once. It creates two panels, the on-switch, the parameter
// controls and their names, then copies in the engine's current values. Later calls for the same
// page return early, so values that change afterwards must come through setParameter.
void EffectsRackPane::buildSlotPage(int slot, int type)
{
    if (slot < 0 || slot >= slots_ || type < 0 || type >= kTypeCount)
        return;
    SlotPage& page = row_[slot].page[type];
    if (page.built)
        return;
    // Set before the work begins, because showPageValue at the end ignores pages that are not
    // marked as built. It also makes a nested call for the same page return at once.
    page.built = true;
    ++builds_;
    const double dy = kRowHeight * slot;
    const double rowY = y_ + 122 + dy;
    const std::int32_t first = R_ + kParametersPerSlot * slot;
    // At most 15 parameters are shown, in line with the limit that showPageValue and markModulated
    // apply.
    const int count = std::min(types_.parameterCount(type), 15);
    // The panels cover the window as the pages do, so their controls keep window
    // coordinates; each panel's picture lies behind its controls in the row.
    page.panelImages[0] = BitmapCache::getIndexedBitmap(kFirstPanelBase, type);
    page.panelImages[1] = BitmapCache::getIndexedBitmap(kSecondPanelBase, type);
    for (int i = 0; i < 2; ++i) {
        GOPane*& panel = page.panels[i];
        panel = new GOPane(page.page, -1);
        page.page->addPage(panel, nullptr);
        // Both panels are always created, but the second gets a picture only if the parameters do
        // not fit on the first: more than 9 with a mix slider, more than 8 without.
        if (i == 1 && types_.parameterCount(type) <= (types_.keepsFirstParameter(type) ? 9 : 8))
            continue;
        if (page.panelImages[i]->getWidth() > 0) {
            auto* picture = new ImageControl(x_ + 55, y_ + 98 + dy, page.panelImages[i], nullptr, -1);
            picture->setMouseEnabled(false);
            panel->addControl(picture);
        }
    }
    // The page's range of tags: the parameter values of this slot reach it.
    for (std::int32_t tag : {first, first + kParametersPerSlot}) {
        auto* marker = new HiddenControl(tag, 0.0f);
        marker->setViewSize(kit::Rect::ofSize(-1000, -1000, 30, 30), false);
        marker->setVisible(false);
        page.page->addControl(marker);
    }
    // A type without parameters gets no on-switch, so page.onOff stays null and chooseKind sends
    // the "on" value by itself.
    if (count > 0) {
        page.onOff = new ToggleButton(x_ + 83, y_ + 126 + dy, this, first + 1,
                                      BitmapCache::getBitmap(kDefaultSwitchId));
        page.page->addControl(page.onOff);
        // The slot's on-switch says what it switches.
        const kit::Rect r = page.onOff->getViewSize();
        const double top = r.bottom + kit::art::kCaptionGap;
        page.page->addControl(makeCaption(kit::Rect(r.left, top, r.right, top + kit::art::kCaptionHeight), "On",
                                          kit::TextAlign::Center));
    }

    const bool keepsFirst = count > 0 && types_.keepsFirstParameter(type);
    const int fitting = keepsFirst ? 9 : 8;
    const bool twoPanels = count > fitting;
    int p = 0;
    // Column 0 is kept for the mix slider, and the others start at column 1. With 12 parameters
    // and a slider, parameter 0 is the slider, 1 to 7 fill columns 1 to 7, and 8 to 11 go to the
    // second panel as columns 8 to 11. Without a slider, 0 to 6 stay on the first panel and 7 to
    // 11 move to the second.
    for (int c = 0; c <= 16 && p < count; ++c) {
        const double colX = x_ + 136 + kColumnWidth * c;
        if (c == 0) {
            if (keepsFirst) {
                auto* slider = new HorizSlider(x_ + 104, rowY + 35, this, first + 2, 0, 0, 0, nullptr, -1, -1, 0, 0,
                                               0, -1);
                slider->setDefaultValue(types_.defaultValue(type, 0));
                page.mixSlider = slider;
                page.page->addControl(slider);
                // The slider is entered as parameter 0 with kind 0, so showPageValue and the name
                // labels treat it like any other control with a value.
                page.controls[0].control = slider;
                page.controls[0].kind = 0;
                page.columns[0] = 0;
                ++p;
            }
            continue;
        }
        GOPane* panel = page.panels[0];
        double shift = 0;
        // With two panels the place of column 8 on the first belongs to the arrow, so parameters
        // from that column on are moved left by kPanelShift and shown on the second.
        if (twoPanels && c >= 8) {
            panel = page.panels[1];
            shift = kPanelShift;
            if (c == 8) {
                page.moreArrow = new WhiteTextLabel(colX + 14, rowY - 12, this, 57, 67);
                page.panels[0]->addControl(page.moreArrow);
            }
        }
        addParameterControl(page, slot, type, p, c, colX - shift, rowY, panel);
        ++p;
    }
    if (twoPanels) {
        // The way back sits at the same spot as the way forward, so repeated clicks in one place
        // switch between the panels.
        const double colX = x_ + 136 + kColumnWidth * 8;
        page.backArrow = new WhiteTextLabel(colX + 14, rowY - 12, this, 57, 67);
        page.panels[1]->addControl(page.backArrow);
    }
    if (!twoPanels)
        page.panelImages[1] = nullptr;
    // Resource number kFirstPanelBase + 999 marks the generic picture, used by a type without a
    // panel picture of its own.
    const bool generic = page.panelImages[0]->getResourceId() == kFirstPanelBase + 999;
    if (count > 0 && (generic || !kPanelPicturesCarryWords)) {
        // The unit is created just to ask it for its names, and is deleted below; it never
        // processes anything here.
        if (EffectUnit* unit = types_.createUnit(type)) {
            page.wordLabels = true;
            char text[kEffectTextSize] = {};
            unit->getEffectName(text);
            // The type menu names the type on its own picture; only a type without
            // one, on the generic picture, takes the page's name label.
            if (generic) {
                auto* name = new FittedTextLabel(x_ + 211, rowY - 19, text, kit::kWhite, 200);
                name->setMouseEnabled(false);
                page.page->addControl(name);
                page.labels.push_back(name);
            }
            for (int i = 0; i < count; ++i) {
                kit::Control* control = page.controls[i].control;
                if (!control)
                    continue;
                // Cleared for each parameter, so that no rest of the previous name can remain
                // behind a shorter one.
                std::memset(text, 0, sizeof text);
                unit->getParameterName(i, text);
                // Under a control narrower than its column, as wide as the column and
                // centred, so that a name reads whole beside its neighbours' names; the
                // mix slider's stays at its left end, clear of the handle.
                const kit::Rect r = control->getViewSize();
                const bool narrow = r.width() < kColumnWidth - 4;
                const double width = narrow ? double(kColumnWidth - 4) : r.width();
                const double left = narrow ? std::floor((r.left + r.right - width) / 2) : r.left;
                auto* label = new FittedTextLabel(left, r.bottom, text, kit::art::kCaption, width);
                if (narrow)
                    label->setHoriAlign(int(kit::TextAlign::Center));
                // In the style's caption font, in which the longer names ("Tempo Sync",
                // "Delay Right") fit their column whole.
                label->styleAsCaption();
                (page.controls[i].panel == 1 ? page.panels[1] : page.panels[0])->addControl(label);
                page.labels.push_back(label);
            }
            delete unit;
        }
    }
    page.page->showPage(0, true);
    // The engine's values.
    if (count > 0)
        showPageValue(slot, type, first + 1, engineValue(first + 1));
    // Effect values start two tags after the type, so parameter i is read from first + 2 + i. This
    // must come after the controls exist.
    for (int i = 0; i < count; ++i)
        showPageValue(slot, type, first + 2 + i, engineValue(first + 2 + i));
}

// Puts a value on the page's control without sending it anywhere. Indexes outside the on-switch
// and the 15 effect values are ignored, so the slot's type index can be passed too.
void EffectsRackPane::showPageValue(int slot, int type, std::int32_t index, float value)
{
    SlotPage& page = row_[slot].page[type];
    if (!page.built)
        return;
    const std::int32_t first = R_ + kParametersPerSlot * slot;
    if (index == first + 1 && page.onOff) {
        page.onOff->setValue(value);
        page.onOff->setDirty(true);
        return;
    }
    const int p = index - first - 2;
    if (p < 0 || p >= 15)
        return;
    SlotControl& slotControl = page.controls[p];
    kit::Control* control = slotControl.control;
    // Meters and indicators show the unit, not the parameter.
    if (!control || slotControl.kind == 5 || slotControl.kind == 6 || slotControl.kind == 8)
        return;
    if (slotControl.kind == 3) {
        char text[256] = {};
        // The engine turns the value into text; without an engine the read-out stays empty.
        if (engine_)
            engine_->getParameterDisplay(index - E_, text, value);
        static_cast<TextLabel*>(control)->setText(text);
    }
    control->setValue(value);
    control->setDirty(true);
}

// ---- values from the engine -------------------------------------------------------

void EffectsRackPane::putRowBack(int slot)
{
    Row& row = row_[slot];
    // The page contents were carried along by the drag, so they must move back by the same
    // distance as the surface. A surface left 15 below its home gives dy = -15 for both.
    const double home = y_ + 98 + kRowHeight * slot;
    kit::Rect r = row.surface->getViewSize();
    const double dy = home - r.top;
    if (dy == 0)
        return;
    row.pages->moveContent(0, dy, false, true);
    r.offset(0, dy);
    row.surface->setViewSize(r, true);
    row.surface->setMouseableArea(r);
    row.surface->setDirty();
}

// Takes a value from outside and shows it. The type parameter switches the slot's page and preset
// folder, the on-switch is written to each page that has one, and the rest goes to the page of the
// current type. Negative indexes are left to the base class.
void EffectsRackPane::setParameter(std::int32_t index, float value)
{
    if (index < 0) {
        GOPane::setParameter(index, value);
        return;
    }
    // After a swap the dragged row stays where it was dropped until the first value arrives; it is
    // then put back, and the new types and values appear in the home positions.
    if (dropped_ >= 0) {
        putRowBack(dropped_);
        dropped_ = -1;
    }
    for (int s = 0; s < slots_; ++s) {
        Row& row = row_[s];
        const std::int32_t first = R_ + kParametersPerSlot * s;
        if (index < first || index >= first + kParametersPerSlot)
            continue;
        if (index == first) {
            // A number outside the known types is shown as type 0, since it would otherwise index
            // past the page array.
            int t = parameterValueToIndex(value);
            if (t < 0 || t >= kTypeCount)
                t = 0;
            // The menu must be set before currentType is read further down, otherwise the value
            // would go to the page of the old type.
            row.kind->showType(t);
            row.kind->setDirty(true);
            showSlotPage(s, t);
            row.surface->setMouseEnabled(t != 0);
            if (row.presets) {
                if (t >= 1) {
                    SimpleString folder;
                    typeFolder(t, folder);
                    row.presets->setRootFolder(folder, false);
                    offerPresets(row, true);
                } else {
                    row.presets->setRootFolder(SimpleString(""), false);
                    offerPresets(row, false);
                }
            }
        } else if (index == first + 1) {
            // Pages that are not on view are written as well, so the switch is already right when
            // the user changes to another type.
            for (SlotPage& page : row.page)
                if (page.onOff) {
                    page.onOff->setValue(value);
                    page.onOff->setDirty(true);
                }
        }
        // This also runs for the type index itself, where showPageValue computes p = -2 and
        // returns.
        const int t = row.kind->currentType();
        if (t > 0)
            showPageValue(s, t, index, value);
    }
}

// ---- user actions -----------------------------------------------------------------

void EffectsRackPane::chooseKind(int slot, int type)
{
    Row& row = row_[slot];
    const std::int32_t first = R_ + kParametersPerSlot * slot;
    // Without an engine the part is -1, and with no undo manager either, both branches below leave
    // suspended false.
    const int part = engine_ ? engine_->getPartNumber() : -1;
    bool suspended = false;
    if (part >= 0) {
        suspended = recordUndo("Effect Kind", part, kKindToken);
    } else if (UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr) {
        // The master's racks take no step: its writes below are not recorded either.
        if (!undo->isSuspended()) {
            undo->suspend(kKindToken);
            suspended = true;
        }
    }
    // The page is built before anything is sent, because the code below looks for its on-switch.
    // The type then goes out first, followed by "on", so that the factory preset is loaded into a
    // slot that already has the new effect.
    showSlotPage(slot, type);
    showPanel(slot, type, 0);
    sendUp(first, indexToParameterValue(type));
    SlotPage& page = row.page[type];
    if (page.onOff) {
        page.onOff->setValue(1.0f);
        page.onOff->setDirty(true);
        GOPane::valueChanged(nullptr, page.onOff);
    } else {
        sendUp(first + 1, 1.0f);
    }
    if (engine_ && type > 0)
        engine_->loadFactoryEffectPreset(type, first - E_);
    // The factory preset was loaded inside the engine, past the controls on view, so the whole
    // rack is shown again.
    sendRefresh(this);
    if (suspended)
        endUndo(kKindToken);
    // The preset menu is re-rooted after the undo suspension has ended, so its folder always
    // matches the type just chosen.
    if (row.presets && type > 0) {
        SimpleString folder;
        typeFolder(type, folder);
        row.presets->setRootFolder(folder, true);
        offerPresets(row, true);
        row.presets->selectFirstPreset();
    }
}

// Shifts the step buttons and their caption, skipping those that were not made. The mouse area is
// moved with the view; otherwise clicks would still be taken at the old place.
void EffectsRackPane::moveSteppers(double dx, double dy)
{
    for (int s = 0; s < slots_; ++s)
        for (kit::View* v : {static_cast<kit::View*>(row_[s].stepCaption), static_cast<kit::View*>(row_[s].step[0]),
                             static_cast<kit::View*>(row_[s].step[1])})
            if (v) {
                kit::Rect r = v->getViewSize();
                r.offset(dx, dy);
                v->setViewSize(r, true);
                v->setMouseableArea(r);
            }
}

// The menu and its caption switch together, so a slot without an effect does not show a "Preset"
// that cannot be clicked. Either may be null.
void EffectsRackPane::offerPresets(Row& row, bool on)
{
    if (row.presets)
        row.presets->setMouseEnabled(on);
    if (row.presetCaption) {
        row.presetCaption->setVisible(on);
        row.presetCaption->setDirty(true);
    }
}

void EffectsRackPane::stepPreset(int slot, bool previous)
{
    Row& row = row_[slot];
    if (!row.presets)
        return;
    // The menu is pointed at the current type's folder before stepping, so that previous and next
    // move within that type's presets.
    const int t = row.kind->currentType();
    SimpleString folder;
    typeFolder(t, folder);
    row.presets->setRootFolder(folder, true);
    offerPresets(row, true);
    // The upper button anchors the name hint whichever was pressed.
    row.rememberedButton = row.step[0];
    if (previous)
        row.presets->selectPreviousPreset();
    else
        row.presets->selectNextPreset();
}

// Sorts out the controls that the pane handles itself, by comparing pointers: type menus, step
// buttons, panel arrows and preset menus. What remains is a parameter change and goes on to the
// base class.
void EffectsRackPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // This test also protects the comparisons below: members that were not made are null, and a
    // null control would match them.
    if (!control)
        return;
    for (int s = 0; s < slots_; ++s) {
        Row& row = row_[s];
        if (control == row.kind) {
            SimpleString text;
            row.kind->getSelectedText(text);
            const int type = types_.findType(text);
            // A text that names no known type changes nothing, and the event still ends here.
            if (type >= 0 && type < kTypeCount)
                chooseKind(s, type);
            // The type write above stands for the menu's own change.
            return;
        }
        if (control == row.step[0] || control == row.step[1]) {
            // A press only; the release does nothing more.
            if (control->getValue() > 0.5f)
                stepPreset(s, control == row.step[0]);
            return;
        }
        for (int t = 0; t < kTypeCount; ++t) {
            SlotPage& page = row.page[t];
            if (!page.built)
                continue;
            if (control == page.moreArrow) {
                showPanel(s, t, 1);
                return;
            }
            if (control == page.backArrow) {
                showPanel(s, t, 0);
                return;
            }
        }
    }
    // Preset menus elsewhere in the pane are recognised by their class, and only with a negative
    // tag, which stands for no parameter.
    if (control == rackPresets_ || (control->getTag() < 0 && dynamic_cast<ProtectedPresetMenu*>(control))) {
        // The preset menus read and write their files through the pane.
        return;
    }
    GOPane::valueChanged(context, control);
}

void EffectsRackPane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&)
{
    (void)menu;
    // Phase 0 reports a menu that is opening; every other phase is reported as closed.
    sendUp(phase == 0 ? kMenuOpensTag : kMenuClosedTag, 0.0f);
}

// ---- presets ----------------------------------------------------------------------

bool EffectsRackPane::savePreset(const SimpleString& path, std::int32_t kind)
{
    // The kind is either kRackPresetKind or the number of a slot. A failed save is reported with
    // its path, and the menu gets false.
    if (kind == kRackPresetKind ? saveRackPreset(path) : saveEffectPreset(kind, path))
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

void EffectsRackPane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    if (kind == kRackPresetKind)
        loadRackPreset(path);
    else
        loadEffectPreset(kind, path);
}

// The undo step is recorded before the load, while the engine still holds the old rack. The
// refresh then covers every slot, since the preset may change them all.
void EffectsRackPane::loadRackPreset(const SimpleString& path)
{
    const int part = engine_ ? engine_->getPartNumber() : -1;
    const bool suspended = recordUndo("Effects Rack Preset", part, kRackPresetToken);
    if (engine_)
        engine_->loadRackPreset(path.text(), R_ - E_, 0);
    sendRefresh(this);
    // Modulation routings into the slots follow the engine's own refresh of the loaded
    // values; nothing more to tell it here.
    if (suspended)
        endUndo(kRackPresetToken);
}

bool EffectsRackPane::saveRackPreset(const SimpleString& path)
{
    // Only a result of exactly 1 counts as saved; without an engine it is a failure, which
    // savePreset then reports.
    return engine_ && engine_->saveRackPreset(path.text(), R_ - E_) == 1;
}

// Works like loadRackPreset but for one slot: passing row.pages to sendRefresh limits the refresh
// to that slot's parameters.
void EffectsRackPane::loadEffectPreset(int slot, const SimpleString& path)
{
    if (slot < 0 || slot >= slots_)
        return;
    Row& row = row_[slot];
    // A part's rack names its own part, as the kind change does; the master's none.
    const int part = engine_ && E_ != 0 ? engine_->getPartNumber() : -1;
    const bool suspended = recordUndo("Effect Preset", part, kEffectPresetToken);
    if (engine_)
        engine_->loadEffectPreset(path.text(), R_ + kParametersPerSlot * slot - E_, 0);
    sendRefresh(row.pages);
    if (suspended)
        endUndo(kEffectPresetToken);
    // The preset's name above the upper button; a choice in the menu hides the hint.
    SimpleString name;
    const char* text = path.text();
    // Keeps what follows the last slash and drops the extension: "Reverb/Big Hall.ext" becomes
    // "Big Hall". A path without a slash or a dot is used as it is.
    const char* slash = std::strrchr(text, '/');
    name.assign(slash ? slash + 1 : text);
    if (std::strrchr(name.text(), '.'))
        name.truncateAtLast(".");
    // stepPreset sets rememberedButton just before it selects a preset, so the hint appears only
    // for the step buttons. It is cleared afterwards, so that the next choice from the menu hides
    // the hint again.
    if (row.rememberedButton)
        row.pages->showControlHint(row.rememberedButton, false, name.text(), false);
    else
        row.pages->showControlHint(nullptr, false, "", false);
    row.rememberedButton = nullptr;
}

bool EffectsRackPane::saveEffectPreset(int slot, const SimpleString& path)
{
    return engine_ && slot >= 0 && slot < slots_ &&
           engine_->saveEffectPreset(path.text(), R_ + kParametersPerSlot * slot - E_) == 1;
}

// ---- row drags --------------------------------------------------------------------

std::int32_t EffectsRackPane::textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId,
                                                double x, double, double, double, kit::View*, std::int32_t startX,
                                                std::int32_t, std::int32_t)
{
    (void)x;
    // Phase 1 is the release of the button, and callbackId is the slot number given to the surface
    // in the constructor.
    return dropRow(phase == 1, button, callbackId, startX);
}

std::int32_t EffectsRackPane::dropRow(bool released, TextButton* surface, int sourceSlot, double pressX)
{
    // The row can be dropped only if it was pressed near one of its ends. Measured from x_, the
    // middle excluded here runs from 85 to 756, which leaves 30 units at each end of a surface
    // that spans 55 to 786.
    const double inner = pressX - (x_ + 6);
    if (inner > 79 && inner < 750)
        return 1;
    // The slot number is limited so that it can index row_; with no slots at all it becomes 0, and
    // the next test returns before it is used.
    const int source = std::max(0, std::min(sourceSlot, slots_ - 1));
    if (!surface || !released || slots_ == 0)
        return 0;
    const double top = surface->getViewSize().top;
    // The middle of the surface, 43 below its top, decides the row. If rows lie 87 apart, a
    // surface 50 below the first home gives (50 + 43) / 87, which is row 1; at 40 below it is
    // still row 0.
    const int target = int((top + 43 - (y_ + 98)) / kRowHeight);
    // The distance is tested by itself because the conversion to int rounds towards zero, so a
    // small negative distance would otherwise count as row 0.
    if (top + 43 - (y_ + 98) < 0 || target < 0 || target >= slots_)
        return 0;
    if (target == source) {
        putRowBack(source);
        return 0;
    }
    swapRows(source, target);
    return 0;
}

// Exchanges two slots by sending each one's values to the other. The undo manager is suspended
// throughout, so the single writes are not recorded as steps.
void EffectsRackPane::swapRows(int source, int target)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo)
        undo->suspend(kRowSwapToken);
    // Types and panels are read before the first write, since incoming values may change the menus
    // and pages while the swap is under way.
    const int sourceType = row_[source].kind->currentType();
    const int targetType = row_[target].kind->currentType();
    // The panels shown travel with their effects.
    const int sourcePanel = row_[source].page[sourceType].page ? row_[source].page[sourceType].page->getCurrentPage() : 0;
    const int targetPanel = row_[target].page[targetType].page ? row_[target].page[targetType].page->getCurrentPage() : 0;
    // Each slot needs the page of the type it is about to receive, or showPanel would find no
    // panels to switch.
    buildSlotPage(target, sourceType);
    buildSlotPage(source, targetType);
    // A page switch that reports a negative current page is taken to show its first panel.
    showPanel(target, sourceType, std::max(0, sourcePanel));
    showPanel(source, targetType, std::max(0, targetPanel));
    const std::int32_t a = R_ + kParametersPerSlot * source;
    const std::int32_t b = R_ + kParametersPerSlot * target;
    for (int k = 0; k < kParametersPerSlot; ++k) {
        // Both values are read before either is written; otherwise the second would be a copy of
        // the first. Counting up from 0 sends the types first, so the later values arrive in slots
        // that already have their new effect.
        const float va = engineValue(a + k);
        const float vb = engineValue(b + k);
        HiddenControl toTarget(b + k, va);
        valueChanged(nullptr, &toTarget);
        HiddenControl toSource(a + k, vb);
        valueChanged(nullptr, &toSource);
        // Done once, right after the types have changed places. The two indexes point at the first
        // effect value of each slot, which lies two past the type.
        if (k == 0 && engine_)
            engine_->swapModulationTargets(a + 2 - E_, b + 2 - E_);
    }
    // Remembered for setParameter, which puts the dragged row back when the next value arrives.
    dropped_ = source;
    if (undo)
        undo->resume(kRowSwapToken);
}

// ---- meters, overlay, state -------------------------------------------------------

void EffectsRackPane::updateMeters()
{
    // Shows the running units' levels on the pages in view, and does nothing while the pane is
    // hidden or has no rack.
    if (!isVisible() || slots_ == 0 || !rack_)
        return;
    for (int s = 0; s < slots_; ++s) {
        const int t = row_[s].kind->currentType();
        if (t <= 0 || t >= kTypeCount)
            continue;
        SlotPage& page = row_[s].page[t];
        if (!page.built)
            continue;
        EffectUnit* unit = nullptr;
        for (SlotControl& slotControl : page.controls) {
            if (!slotControl.control || (slotControl.kind != 5 && slotControl.kind != 6))
                continue;
            // The unit is fetched when the first meter of the slot needs it and is reused for the
            // others. If the slot has no unit, the rest of its controls are skipped.
            if (!unit && !(unit = rack_->getUnit(s)))
                break;
            // A meter on the panel that is not shown costs no work.
            if (!slotControl.control->isVisible())
                continue;
            const float v = unit->getMeterValue();
            // An indicator takes the unit's value directly, while a needle takes it as decibels
            // through its curve: 0 dB on the 92 wide meter gives 0.707. Both are then limited to 0
            // up to 1.
            float shown = slotControl.kind == 6 ? v : needlePosition(slotControl.meterWidth, v);
            shown = std::max(0.0f, std::min(1.0f, shown));
            // Only a changed value marks the control for redrawing, so a steady meter causes no
            // drawing.
            if (shown != slotControl.control->getValue()) {
                slotControl.control->setValue(shown);
                slotControl.control->setDirty(true);
            }
        }
    }
}

void EffectsRackPane::raiseOverlay()
{
    // The extra reference keeps the overlay alive while it is out of the container. Adding it
    // again puts it last, above its siblings, and forget then gives the extra reference back.
    // Callers must check that overlay_ is not null.
    overlay_->remember();
    Container::removeView(overlay_, false);
    Container::addView(overlay_);
    overlay_->forget();
}

void EffectsRackPane::setOverlayVisible(bool on)
{
    if (!overlay_)
        return;
    // Raised before it is shown, because controls may have been added above it since. Its mouse
    // setting follows its visibility, so a hidden overlay does not take clicks meant for the rows.
    raiseOverlay();
    overlay_->setVisible(on);
    overlay_->setMouseEnabled(on);
    overlay_->setDirty(true);
}

void EffectsRackPane::setSubPanesActive(bool)
{
    // The overlay stays on top whatever is shown; the child panes keep their state.
    if (overlay_)
        raiseOverlay();
}

void EffectsRackPane::notifySubPanes(std::int32_t code)
{
    // The preset menus are controls of the pane: they hear of an opening editor by
    // listing their folders again before the child panes are told.
    if (code == kEditorOpening) {
        if (rackPresets_)
            rackPresets_->rebuild(false);
        for (int s = 0; s < slots_; ++s)
            if (row_[s].presets)
                row_[s].presets->rebuild(false);
    }
    GOPane::notifySubPanes(code);
}

// Moves the highlight from one parameter to another; both are engine indexes, and a negative one
// means "none".
void EffectsRackPane::markModulated(std::int32_t a, std::int32_t b)
{
    auto mark = [this](std::int32_t index, std::int32_t state) {
        if (index < 0)
            return;
        const std::int32_t global = index + E_;
        for (int s = 0; s < slots_; ++s) {
            const std::int32_t first = R_ + kParametersPerSlot * s;
            // Type and on-switch give -2 and -1 here, so they are not highlighted. An index from
            // another slot falls outside 0 to 14 and is skipped too.
            const int p = global - first - 2;
            if (p < 0 || p >= 15)
                continue;
            // All built pages of the slot are marked, not just the one on view, so the highlight
            // stays at the same parameter position when the type changes.
            for (SlotPage& page : row_[s].page)
                if (page.built && page.controls[p].control) {
                    page.controls[p].control->highlight = state;
                    page.controls[p].control->setDirty(true);
                }
        }
    };
    // The old mark is cleared before the new one is set, so if both indexes are the same the
    // parameter ends up highlighted.
    mark(b, 0);
    mark(a, 1);
}
