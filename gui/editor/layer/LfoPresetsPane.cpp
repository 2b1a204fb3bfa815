/*
 * Lets the musician shape one LFO and keep it as a preset, translating between the shape menu's
 * order and the type numbers the engine stores. A shape picked in the menu or stepped with the
 * arrows goes through chooseShape(), which shows it and sends the owner the stored type; a type
 * arriving in setParameter() is mapped back and only shown. Messages to the editor use tags
 * counted from t_, while preset files are read and written at the engine's first_. A preset load
 * ends with a request to refresh the LFO's tags. LfoSourcePage lets the base build everything,
 * then moves or replaces the controls.
 */
#include "LfoPresetsPane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "ControlNames.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "IntArray.h"
#include "KnobsAndFaders.h"
#include "LFOModule.h"
#include "PathTexts.h"
#include "PluginEditorBase.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SourcePageLayout.h"
#include "SteppersAndContextMenus.h"
#include "StripSwitches.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

namespace {

// Stored type of menu indexes 0..8, and menu index of stored types 0..8.
constexpr int kLfoTypeOfIndex[LfoPresetsPane::kShapeCount] = {0, 2, 3, 7, 5, 4, 8, 6, 1};
// The inverse of the table above, so the two must change together: menu index 3 (Rounded Square)
// is stored as 7, and entry 7 here is 3.
constexpr int kLfoIndexOfType[LfoPresetsPane::kShapeCount] = {0, 8, 1, 2, 5, 4, 7, 3, 6};
// In the order of the picture's frames as well, because one index drives both the menu and the
// picture.
const char* const kLfoShapeNames[LfoPresetsPane::kShapeCount] = {
    "Sine", "Triangle", "Square", "Rounded Square", "Saw", "Reverse Saw", "Sample and Hold", "Heart Beat", "Random"};
const char* const kLfoRetriggerNames[] = {"Free", "Note", "Legato", "Song Pos"};


// The LFO preset menu's mouse area reaches this far right of the menu and ends this
// much higher, over the label drawn beside it.
constexpr double kLfoMenuMouseRight = 100;
constexpr double kLfoMenuMouseRaise = 20;

} // namespace

// Index 0 needs no lookup, as it is stored as 0 too; a negative or too large index also gives 0,
// Sine, instead of reading past the table.
int LfoPresetsPane::typeOfMenuIndex(int index)
{
    return index >= 1 && index < kShapeCount ? kLfoTypeOfIndex[index] : 0;
}

int LfoPresetsPane::menuIndexOfType(int type)
{
    return type >= 1 && type < kShapeCount ? kLfoIndexOfType[type] : 0;
}

// For k = 2 the tags start at parameterBase + 32 and the engine's parameters at 2169 + 32 = 2201.
// Both bases are kept because the controls speak in tags and the preset files in engine
// parameters.
LfoPresetsPane::LfoPresetsPane(int k, double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                               RhEngine* engine)
    : GOPane(owner, parameterBase), k_(k), t_(parameterBase + kParameterCount * k),
      first_(kFirstLfoParameter + kParameterCount * k), engine_(engine)
{
    // The factory LFO presets and the user's beside them.
    SimpleString folder;
    if (engine_)
        engine_->getDataFolder(folder);
    for (const char* part : {"Settings Library", "Presets", "Factory", "LFO"})
        appendPathComponent(folder, part);
    presetMenu_ = new ProtectedPresetMenu(x + 184, y + 349, this, this, folder, SimpleString(kPresetExtension), true,
                                          true, true, "LFO", true, 0, 40);
    // Only this copy of the rectangle grows, so the menu is drawn at its old size while clicks on
    // the label beside it open it too.
    kit::Rect mouse = presetMenu_->getViewSize();
    mouse.right += kLfoMenuMouseRight;
    mouse.top -= kLfoMenuMouseRaise;
    presetMenu_->setMouseableArea(mouse);
    addControl(presetMenu_);

    kit::Bitmap* shapes = getBitmap(kShapeBitmapId);
    // Display only: it has tag -1 and takes no clicks, so its index changes only when
    // chooseShape() or setParameter() sets it.
    shapePicture_ = new StripSwitch(x + 120, y + 416, kShapeCount, shapes, this, -1, nullptr, 1, false);
    shapePicture_->setMouseEnabled(false);
    addControl(shapePicture_);
    // Lies over the picture at the size of one frame, which is the bitmap's height divided by
    // nine, and draws no text, so the picture below shows the choice while the menu takes the
    // click.
    shapeMenu_ = new PopupMenu(x + 120, y + 416, this, t_ + kTypeOffset);
    resizeControl(shapeMenu_, shapes->getWidth(), shapes->getHeight() / kShapeCount);
    shapeMenu_->setStyle(shapeMenu_->getStyle() | kit::kNoTextStyle);
    for (const char* name : kLfoShapeNames)
        shapeMenu_->addEntry(name);
    addControl(shapeMenu_);
    stepper_ = new StepperButtons(x + 173, y + 416, this, 0, nullptr, nullptr, true);
    stepper_->addTo(this);

    rateKnob_ = new BitmapKnob(x + 210, y + 412, this, t_ + kRateOffset, nullptr, nullptr, nullptr, 0, 0);
    addControl(rateKnob_);
    depthKnob_ = new BitmapKnob(x + 271, y + 412, this, t_ + kDepthOffset, nullptr, nullptr, nullptr, 0, 0);
    addControl(depthKnob_);

    // Below the sync switch's row, right of its caption, where a caption of its own fits.
    unidirectional_ = new HorizSlider(x + 146, y + 490, this, t_ + kUnidirectionalOffset, 0, 0, 0, nullptr,
                                      kUnidirectionalHandleId, 8426, 0, 0, 0, 43);
    addControl(unidirectional_);
    // Reports straight to the owner, not to this pane, so its changes do not pass through
    // valueChanged() below.
    bipolar_ = new HorizSlider(x + 209, y + 465, owner, t_ + kBipolarOffset, 0, 0, 0, nullptr, 8414, 8420, 0, 0, 0, 59,
                               getBitmap(8415), getBitmap(8421), nullptr, getBitmap(8422));
    addControl(bipolar_);

    delay_ = new ToggleButton(x + 188, y + 404, this, t_ + kDelayOffset, getBitmap(kDelaySwitchId));
    addControl(delay_);

    retrigger_ = new PopupMenu(x + 106, y + 443, this, t_ + kRetriggerOffset);
    PopupMenu::applyStandardLook(retrigger_, themeColors[0], false);
    resizeControl(retrigger_, 80, 15);
    for (const char* name : kLfoRetriggerNames)
        retrigger_->addEntry(name);
    // Leaves the top 5 of the menu's 15 units of height without clicks.
    kit::Rect area = retrigger_->getViewSize();
    area.top += 5;
    retrigger_->setMouseableArea(area);
    // It shows its choice ("Free", "Note"): its caption says what is chosen.
    controlnames::setName(retrigger_, "Reset Trigger");
    addControl(retrigger_);

    sync_ = new ToggleButton(x + 118, y + 472, this, t_ + kSyncOffset, getBitmap(kSyncSwitchId));
    addControl(sync_);
}

LfoPresetsPane::~LfoPresetsPane()
{
    if (stepper_) {
        // Takes its buttons out and deletes itself with them.
        stepper_->removeFrom(this);
        stepper_ = nullptr;
    }
    deleteOwnedViews();
}

// Shows the shape first and then tells the owner. The message carries the shape menu's tag but the
// stored type, not the menu's own value: Triangle is entry 1 and goes out as 2. Without an owner
// the shape is only shown.
void LfoPresetsPane::chooseShape(kit::DrawContext* context, int index)
{
    // An index outside the nine shapes, such as -1, falls back to Sine.
    if (index < 0 || index >= kShapeCount)
        index = 0;
    shapeMenu_->selectIndex(index);
    shapePicture_->setIndex(index);
    shapePicture_->setDirty(true);
    if (GOControlListener* owner = getOwner()) {
        // Lives on the stack, so it is valid only until the owner's valueChanged() returns.
        HiddenControl change(shapeMenu_->getTag(), indexToParameterValue(typeOfMenuIndex(index)));
        owner->valueChanged(context, &change);
    }
}

void LfoPresetsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == shapeMenu_) {
        chooseShape(context, shapeMenu_->getSelectedIndex());
        return;
    }
    const bool up = control == stepper_->upperMarker();
    // The upper arrow goes one shape back by adding 8 modulo 9, which keeps the sum from going
    // negative: from 0 it reaches 8. The lower arrow adds 1, and from 8 it wraps to 0.
    if (up || control == stepper_->lowerMarker()) {
        const int from = shapePicture_->getIndex();
        chooseShape(context, (from + (up ? kShapeCount - 1 : 1)) % kShapeCount);
        return;
    }
    GOPane::valueChanged(context, control);
}

// The shape must not reach the base class unmapped: stored type 2 is Triangle, while entry 2 of
// the menu is Square. Nothing is sent to the owner here, so showing a value does not cause another
// change.
void LfoPresetsPane::setParameter(std::int32_t tag, float value)
{
    if (tag == shapeMenu_->getTag()) {
        const int index = menuIndexOfType(parameterValueToIndex(value));
        shapeMenu_->selectIndex(index);
        shapeMenu_->setDirty(true);
        shapePicture_->setIndex(index);
        shapePicture_->setDirty(true);
        return;
    }
    GOPane::setParameter(tag, value);
}

// Whatever the code, the preset menu stops showing a chosen preset before the notification goes
// on.
void LfoPresetsPane::notifySubPanes(std::int32_t code)
{
    presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

// The module is a temporary that only tells the engine which block to write; setBaseIndex() points
// it at this LFO's first engine parameter, not at its tag.
bool LfoPresetsPane::savePresetFile(const char* path)
{
    if (!engine_ || !path)
        return false;
    LFOModule block;
    block.setBaseIndex(first_);
    return engine_->saveXmlPresetFile(&block, first_, path, kPresetRoot) != 0;
}

// With no engine or no path nothing is read or logged, but the refresh is still sent and the
// result is false.
bool LfoPresetsPane::loadPresetFile(const char* path)
{
    int read = 0;
    if (engine_ && path) {
        LFOModule block;
        block.setBaseIndex(first_);
        // A preset read is no patch load: the engine's load flags stay as they were.
        const std::uint32_t flags = engine_->getLoadFlags();
        read = engine_->loadXmlPresetFile(&block, first_, path, kPresetRoot);
        engine_->setLoadFlags(flags);
        if (!read)
            logMessage("LFO preset %s not read: no \"%s\" document", path, kPresetRoot);
    }
    // The editor shows the LFO's values again, changed or not.
    sendLfoRefresh();
    return read != 0;
}

void LfoPresetsPane::sendLfoRefresh()
{
    // The editor reads the listed parameters back at its next update, after this call
    // has returned: the list outlives every pane (one process-wide union of the LFO
    // tags of all panes, filled on the main thread).
    static IntArray lfoTags;
    // addUnique() keeps the list from growing when the same LFO is loaded again. A second LFO adds
    // its own 16 tags, so a later refresh covers both.
    for (int k = 0; k < kParameterCount; ++k)
        lfoTags.addUnique(t_ + k);
    // The request itself ends with this call; only the list it points to is static. It is neither
    // the shape menu nor an arrow, so valueChanged() hands it on to the base class.
    HiddenControl request(kRefreshTag, 0.0f);
    request.setAttributePointer(kRefreshAttribute, this);
    request.setAttributePointer(PluginEditorBase::kParameterListAttribute, &lfoTags);
    valueChanged(nullptr, &request);
}

bool LfoPresetsPane::savePreset(const SimpleString& path, std::int32_t)
{
    if (savePresetFile(path.text()))
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

// The result is dropped: a failed read has been logged and the controls refreshed by then.
void LfoPresetsPane::loadPreset(const SimpleString& path, std::int32_t)
{
    loadPresetFile(path.text());
}

// ---------------------------------------------------------------------------

LfoSourcePage::LfoSourcePage(int k, double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                             RhEngine* engine)
    : LfoPresetsPane(k, x, y, parameterBase, owner, engine)
{
    // Takes the controls the base constructor has already placed and gives each its position in
    // the smaller area. Tags and listeners stay as they were.
    moveView(shapePicture_, x + 21, y + 83, false);
    moveView(shapeMenu_, x + 23, y + 88, false);
    moveView(stepper_->upperMarker(), x + 74, y + 84, false);
    moveView(stepper_->lowerMarker(), x + 74, y + 96, false);

    // The knobs are moved after the shared layout, so these two positions are the ones that hold.
    sourcepage::layOutMenuAndKnobs(presetMenu_, x, y, {rateKnob_, depthKnob_});
    moveView(rateKnob_, x + 112, y + 81, false);
    moveView(depthKnob_, x + 174, y + 81, false);

    moveView(retrigger_, x + 7, y + 111, false);
    moveView(sync_, x + 18, y + 167, false);

    // The bipolar slider on the wide pictures, 103 wide.
    removeOwnedView(bipolar_, false);
    // Taken out of the pane before it is released, so the pane does not keep a pointer to a
    // control that is gone.
    bipolar_->forget();
    bipolar_ = new HorizSlider(x + 108, y + 145, getOwner(), t_ + kBipolarOffset, 0, 0, 0, nullptr, 8423, 8424, 0, 0,
                               0, 103 - 10, getBitmap(8423), getBitmap(8424), nullptr, getBitmap(8425));
    // The travel is 93, which is 103 less 10, but the view and its mouse area are set to the full
    // 103.
    kit::Rect wide = bipolar_->getViewSize();
    wide.right = wide.left + 103;
    bipolar_->setViewSize(wide, true);
    bipolar_->setMouseableArea(wide);
    addControl(bipolar_);

    moveView(unidirectional_, x + 23, y + 75, false);

    // The name means this class's own constant, 6355, which hides the base's 50117. That different
    // picture is why the switch is built anew instead of moved.
    kit::Bitmap* delay = getBitmap(kDelaySwitchId);
    removeOwnedView(delay_, false);
    delay_->forget();
    delay_ = new ToggleButton(x + 18, y + 146, this, t_ + kDelayOffset, delay);
    addControl(delay_);
    // The two rebuilt controls carry the same tags as the ones they replace, so the index has to
    // be renewed to lead to the new objects.
    updateParameterIndex(true);
}
