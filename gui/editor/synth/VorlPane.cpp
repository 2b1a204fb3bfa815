/*
 * Builds the pad's page and carries values both ways between its controls and the engine. Changes
 * made by the user arrive in valueChanged, which handles the pane's special buttons and passes the
 * rest to the owner. Changes from the engine arrive through a listener and end in setParameter;
 * those from other threads are parked in reported_ and waiting_ until idle picks them up. idle
 * also drives the pad's own motion while the page is switched on, so it has to be called regularly
 * on the main thread.
 */
#include "VorlPane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "ControlNames.h"
#include "EditorBitmaps.h"
#include "EngineObservers.h"
#include "HorizSlider.h"
#include "PartPaneFactory.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VorlControl.h"

namespace {

constexpr std::int32_t kVorlChaosBitmap = 6313;
constexpr std::int32_t kVorlSliderSlot = 6390;
constexpr std::int32_t kVorlSliderHandle = 46228;
constexpr std::int32_t kVorlSliderFill = 46225;
constexpr double kVorlSliderExtent = 120;
constexpr float kVorlOnThreshold = 0.01f;
// The pad's mouse area starts below the top of its rectangle.
constexpr double kVorlPadTopInset = 15;

const kit::Color kVorlMenuText(0xbe, 0xa2, 0xa2, 0xff);

const char* const kVorlAngleTitle = "-GMIDI Learn and Automation for Angle";
const char* const kVorlRadiusTitle = "-GMIDI Learn and Automation for Radius";
const char* const kVorlToRadius = "Switch to Radius";
const char* const kVorlToAngle = "Switch to Angle";

// The three part-local parameters the pane hears from the engine, with their bit.
constexpr std::int32_t kVorlHeard[3] = {VorlPane::kRecordOffset, VorlPane::kAngleOffset, VorlPane::kRadiusOffset};

// The position in kVorlHeard is both the index into reported_ and the bit number in waiting_, so
// the listener and takeEngineReports depend on the same order. Other parameters give -1.
int vorlHeardSlot(int index)
{
    for (int k = 0; k < 3; ++k)
        if (kVorlHeard[k] == index)
            return k;
    return -1;
}

// These menus have tag -1 and stand for no parameter; their selection is read when the record
// button is used.
PopupMenu* makeVorlMenu(double x, double y, GOControlListener* listener, const char* const* texts, int count,
                        int selected)
{
    auto* menu = new PopupMenu(x, y, listener, -1);
    for (int i = 0; i < count; ++i)
        menu->addEntry(texts[i]);
    PopupMenu::applyStandardLook(menu, kVorlMenuText, true);
    menu->setViewSize(kit::Rect(x, y, x + 130, y + 32), true);
    menu->setMouseableArea(menu->getViewSize());
    menu->selectIndex(selected);
    return menu;
}

} // namespace

// Turns the engine's changes of the three parameters into the pane's setParameter; a
// change made on another thread (the host's automation, the audio thread) waits for
// the pane's next idle call, because views are the main thread's.
class VorlPane::EngineListener : public ParameterListener {
public:
    explicit EngineListener(VorlPane* pane) : pane_(pane) {}
    float parameterChanged(int index, intptr_t, float value) override
    {
        const int slot = vorlHeardSlot(index);
        if (slot < 0)
            return value;
        if (isMainThread()) {
            pane_->applyEngineReport(index, value);
        } else {
            // The value is stored before its bit is set with release order, and takeEngineReports
            // fetches the bits with acquire order, so whoever sees the bit also sees the value.
            // Several reports between two idle calls collapse into the latest one.
            pane_->reported_[slot].store(value, std::memory_order_relaxed);
            pane_->waiting_.fetch_or(1 << slot, std::memory_order_release);
        }
        return value;
    }

private:
    VorlPane* pane_;
};

VorlPane::VorlPane(std::int32_t x, std::int32_t y, std::int32_t base, GOControlListener* owner, RhEngine* engine,
                   const VorlPaneBitmaps& bitmaps, VorlClock* clock, VorlRandom* random)
    : GOPane(owner, base), engine_(engine)
{
    for (auto& value : reported_)
        value.store(0.0f, std::memory_order_relaxed);
    const std::int32_t P = base;
    // The background starts below the window's strip and the part's tabs, as on the
    // part's other pages, while the pane keeps the part's corner for its views.
    kit::Bitmap* background = bitmaps.background ? bitmaps.background : getBitmap(kBitmapIds[0]);
    setBackground(background, x, y + kBackgroundTop);
    const kit::Rect area(0, 0, x + background->getWidth(), y + kBackgroundTop + background->getHeight());
    setViewSize(area, false);
    setMouseableArea(area);

    onOff_ = new ToggleButton(x + 117, y + 225, this, P + kOnOffOffset, bitmaps.onOff);
    addControl(onOff_);
    record_ = new ToggleButton(x + 84, y + 284, this, P + kRecordOffset, bitmaps.recordSwitch);
    addControl(record_);
    static const char* const kSyncTexts[2] = {"LEGATO", "SONG POS"};
    syncMenu_ = makeVorlMenu(x + 85, y + 340, this, kSyncTexts, 2, 1);
    addControl(syncMenu_);
    static const char* const kLengthTexts[4] = {"MOTION", "1 BAR", "2 BARS", "4 BARS"};
    lengthMenu_ = makeVorlMenu(x + 85, y + 383, this, kLengthTexts, 4, 0);
    addControl(lengthMenu_);
    clear_ = new PushButton(x + 84, y + 424, this, -1, bitmaps.clear, false);
    addControl(clear_);
    controlnames::setName(clear_, "Clear");
    dice_ = new PushButton(x + 674, y + 252, this, P + kDiceOffset, bitmaps.dice, false);
    addControl(dice_);

    kit::Bitmap* fill = getBitmap(kVorlSliderFill);
    depth_ = new HorizSlider(x + 677, y + 320, this, P + kDepthOffset, 0, 0, 0, nullptr, kVorlSliderHandle,
                             kVorlSliderSlot, 0, 0, 0, kVorlSliderExtent, nullptr, fill);
    addControl(depth_);
    auto* depthLabel = new FittedTextLabel(x + 677, y + 342, "DEPTH", kit::Color(0x5e, 0xb6, 0xff, 0xc8), 130, 13);
    depthLabel->setFont(boldFont10);
    depthLabel->setTransparency(true);
    depthLabel->setHoriAlign(1);
    depthLabel->setMouseEnabled(false);
    addView(depthLabel);
    inertiaAmount_ = new HorizSlider(x + 677, y + 370, this, P + kInertiaAmountOffset, 0, 0, 0, nullptr,
                                     kVorlSliderHandle, kVorlSliderSlot, 0, 0, 0, kVorlSliderExtent, nullptr, fill);
    addControl(inertiaAmount_);
    inertia_ = new ToggleButton(x + 697, y + 410, this, P + kInertiaStatusOffset, bitmaps.inertiaSwitch);
    addControl(inertia_);
    controlnames::setName(inertia_, "Inertia");
    chaos_ = new ToggleButton(x + 696, y + 454, this, -1, getBitmap(kVorlChaosBitmap));
    addControl(chaos_);
    controlnames::setName(chaos_, "Chaos");

    pad_ = new VorlMotionControl(x + kPadX, y + kPadY, kPadSize, kPadSize, P + kRadiusOffset, P + kAngleOffset, this,
                                 bitmaps.handle, bitmaps.alternateHandle, clock, random);
    // The pad starts on the angle tag, which has to agree with the menu texts below: the angle
    // title and the offer to switch to the radius.
    pad_->setTag(P + kAngleOffset);
    kit::Rect padArea = pad_->getViewSize();
    padArea.top += kVorlPadTopInset;
    pad_->setMouseableArea(padArea);
    // The editor's MIDI learn and automation entries follow the pad's own two.
    pad_->viewKind = 0;
    StringList texts;
    texts.addCString(kVorlAngleTitle);
    texts.addCString(kVorlToRadius);
    padMenu_ = new ContextMenu(this, texts);
    setContextMenu(padMenu_, pad_);
    addControl(pad_);

    pad_->chaosMotion().setSpeed(0.5f);
    pad_->currentMotion()->enabled = 0;
    pad_->setRadius(0, 0.0f);
    pad_->setAngle(0, 0.0f);

    if (engine_) {
        // Registered at the end, when the pad and the buttons that setParameter works on exist.
        listener_ = new EngineListener(this);
        for (std::int32_t index : kVorlHeard)
            engine_->addParameterListener(listener_, index, 0);
    }
}

VorlPane::~VorlPane()
{
    // The engine has to let go of the listener before it is deleted, or a later report would call
    // into freed memory.
    if (engine_ && listener_)
        for (std::int32_t index : kVorlHeard)
            engine_->removeParameterListener(listener_, index);
    delete listener_;
    if (pad_ && pad_->contextMenu == padMenu_)
        pad_->contextMenu = nullptr;
    if (padMenu_)
        padMenu_->forget();
    deleteOwnedViews();
}

// With sync 1 the lengths 0 to 3 give 2 to 5, with sync 0 they give 102 to 105. SONG POS with 2
// BARS is therefore 4, and LEGATO with 2 BARS is 104. A sync other than 0 or 1 gives 102.
std::int32_t VorlPane::recordIndexFor(std::int32_t sync, std::int32_t length)
{
    if (sync == 1)
        return length + 2;
    if (sync == 0 && length >= 1 && length <= 3)
        return 102 + length;
    return 102;
}

void VorlPane::sendToOwner(kit::DrawContext* context, std::int32_t tag, float value)
{
    // The carrier lives on the stack for this one call, so the owner has to read tag and value
    // before it returns.
    HiddenControl carrier(tag, value);
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, &carrier);
}

void VorlPane::clearPad()
{
    // reset marks the point as never sent, so the next line reports 0, 0 in any case. Those hidden
    // controls come back into valueChanged, match none of the pane's own controls and go on to the
    // owner. The record stop goes out last.
    pad_->reset();
    pad_->sendValues(true);
    sendToOwner(nullptr, base() + kRecordOffset, indexToParameterValue(kRecordStop));
}

void VorlPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // 1. One undo step at most for the whole change, hidden controls included.
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    bool suspended = false;
    // Nested calls, such as those from clearPad, find undo already suspended and leave it so; the
    // call that suspended it is the one that resumes it. The dice step has to be recorded before
    // the suspension begins.
    if (undo && !undo->isSuspended()) {
        if (control == dice_)
            undo->recordStep(kDiceUndoLabel, engine_, engine_->getPartNumber(), base() + kDiceOffset, 1, 0);
        undo->suspend(kUndoToken);
        suspended = true;
    }

    // 2. By control.
    if (control == record_) {
        // The button's own value is not sent, because the two menus decide the index. Its light is
        // set when the record parameter comes back through setParameter.
        const std::int32_t index = recordIndexFor(syncMenu_->getSelectedIndex(), lengthMenu_->getSelectedIndex());
        sendToOwner(nullptr, base() + kRecordOffset, indexToParameterValue(index));
    } else if (control == dice_) {
        if (dice_->getValue() > kVorlOnThreshold)
            sendToOwner(context, dice_->getTag(), 0.0f);
    } else if (control == onOff_) {
        clearPad();
        if (GOControlListener* owner = getOwner())
            owner->valueChanged(context, control);
    } else if (control == clear_) {
        clearPad();
    } else if (control == chaos_) {
        if (chaos_->getValue() > kVorlOnThreshold)
            pad_->setCurrentMotion(&pad_->chaosMotion());
        else
            pad_->setCurrentMotion(&pad_->inertiaMotion());
        // Speed 0 makes dt 0, so the chaos state stands still until the next release starts it
        // with the speed of the fling.
        pad_->chaosMotion().setSpeed(0.0f);
        if (GOControlListener* owner = getOwner())
            owner->valueChanged(context, control);
    } else if (GOControlListener* owner = getOwner()) {
        owner->valueChanged(context, control);
    }

    // 3. Never left suspended.
    if (suspended)
        undo->resume(kUndoToken);
}

void VorlPane::controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t, const kit::Point&)
{
    if (target != pad_ || !padMenu_)
        return;
    // Tag, title and switch entry have to change together. Coming from the angle, the pad takes
    // the radius tag, entry 0 names the radius and entry 1 offers the way back to the angle.
    const bool wasAngle = pad_->getTag() == base() + kAngleOffset;
    pad_->setTag(base() + (wasAngle ? kRadiusOffset : kAngleOffset));
    padMenu_->setEntry(0, wasAngle ? kVorlRadiusTitle : kVorlAngleTitle);
    padMenu_->setEntry(1, wasAngle ? kVorlToAngle : kVorlToRadius);
}

void VorlPane::setParameter(std::int32_t tag, float value)
{
    const std::int32_t P = base();
    if (tag == P + kRadiusOffset) {
        pad_->setRadius(0, value);
    } else if (tag == P + kAngleOffset) {
        pad_->setAngle(0, value);
    } else if (tag == P + kInertiaAmountOffset) {
        pad_->currentMotion()->amount = value;
    } else if (tag == P + kInertiaStatusOffset) {
        pad_->currentMotion()->enabled = value > kVorlOnThreshold ? 1 : 0;
    } else if (tag == P + kDiceOffset) {
        // The button stays lit for kDiceLitIdles idle calls, and another report in the meantime
        // starts the count again. The early return keeps the value from reaching
        // GOPane::setParameter.
        dice_->setValue(1.0f);
        dice_->setDirty(true);
        diceCountdown_ = kDiceLitIdles;
        return;
    } else if (tag == P + kRecordOffset) {
        const std::int32_t i = parameterValueToIndex(value);
        record_->setValue(i == kRecordRecording || i == kRecordArmedLit ? 1.0f : 0.0f);
        record_->setDirty(true);
        // The pad's own motion would compete with the positions being played, so it is stopped
        // here. The next release of a drag allows it again.
        if (i == kRecordPlaying)
            pad_->setMotionAllowed(false);
        pad_->setUseAlternateHandle(i > 127);
        return;
    }
    GOPane::setParameter(tag, value);
}

void VorlPane::setRelativeParameter(std::int32_t offset, float value) { setParameter(base() + offset, value); }

void VorlPane::applyEngineReport(std::int32_t index, float value) { setParameter(base() + index, value); }

void VorlPane::takeEngineReports()
{
    // Taking all bits in one exchange loses no report: one that arrives later sets its bit again
    // and is handled by the next idle call.
    const int waiting = waiting_.exchange(0, std::memory_order_acquire);
    for (int k = 0; k < 3; ++k)
        if (waiting & (1 << k))
            applyEngineReport(kVorlHeard[k], reported_[k].load(std::memory_order_relaxed));
}

std::int32_t VorlPane::idle()
{
    // Reports come first, so that a playback that has just started stops the pad's motion before
    // idleTick can take another step.
    takeEngineReports();
    if (onOff_->getValue() > kVorlOnThreshold)
        pad_->idleTick();
    if (diceCountdown_ > 0) {
        --diceCountdown_;
        if (diceCountdown_ == 0) {
            dice_->setValue(0.0f);
            dice_->setDirty(true);
        }
    }
    return 0;
}

GOPane* makeVorlPane(const PartPaneRequest& request)
{
    VorlPaneBitmaps bitmaps;
    // The slots have to stand in the order of kBitmapIds, whose entry 0 is the background that the
    // constructor also falls back on.
    kit::Bitmap** slots[8] = {&bitmaps.background, &bitmaps.dice,   &bitmaps.inertiaSwitch,
                              &bitmaps.recordSwitch, &bitmaps.clear, &bitmaps.handle,
                              &bitmaps.alternateHandle, &bitmaps.onOff};
    for (int k = 0; k < 8; ++k)
        *slots[k] = getBitmap(VorlPane::kBitmapIds[k]);
    return new VorlPane(request.x, request.y, request.firstParameter, request.owner, request.engine, bitmaps);
}
