/*
 * Builds the base of the main window and links it to the master: it registers for learn reports,
 * makes the parameter menu's submenus and the hidden value entry field, and takes all of this
 * apart in a fixed order. Control changes come in through valueChanged and go on to the owner,
 * except for a typed number, which is first turned into a parameter value by searching the
 * master's own display texts. Learn reports may arrive on other threads, so they only set a flag
 * that the idle cycle picks up. A mutex-guarded list holds the windows of the process.
 */
#include "MasterPane.h"
#include "HeldNoteTraining.h"

#include "BrowserPane.h"

#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "Frame.h"
#include "InformationPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "MidiLearn.h"
#include "PartEditorInterface.h"
#include "PopupMenu.h"
#include "SampleDatabaseWithSpigots.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "TextEditField.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// The windows of every editor of the process; main thread only, but a mutex keeps
// a host that opens editors from two threads from tearing the list.
std::mutex windowsMutex;
// Callers hold windowsMutex for as long as they use the reference.
std::vector<MasterPane*>& windows()
{
    static std::vector<MasterPane*> list;
    return list;
}

// The largest float, compared exactly. It means both "the text holds no number" and "no value
// shows this number".
constexpr float kNotFound = 3.4028235e38f;

// Set by every window's constructor on the main thread, read by panes built later.
kit::Bitmap* currentLight = nullptr;
kit::Bitmap* otherLights = nullptr;
MasterPane::BrowserParameters browserIndexes;

// The order fixes the entry positions: these ten take places 0 to 9, so the constructor's next
// three entries land on 10 (Vorl or the separator), 11 (controllers) and 12 (all sources).
const char* const kModulateEntries[] = {
    "Modulate with LFO",      "Modulate with Envelope",  "Modulate with Velocity",
    "Modulate with Wheel",    "Modulate with Key Tracking", "Modulate with Randomize",
    "Modulate with Alternate", "Modulate with Steps",     "Modulate with Constant",
    "Modulate with Bias",
};

const char* const kControllerEntries[] = {
    "Modulate with Wheel",     "Modulate with Aftertouch", "Modulate with Pitch Bender",
    "Modulate with Breath Controller", "Modulate with Foot Controller", "Modulate with Expression",
    "Modulate with Sustain",   "Modulate with Sostenuto",  "Modulate with Soft Pedal",
    "Modulate with Legato",    "Modulate with User CC",
};

} // namespace

MasterPane::MasterPane(GOControlListener* owner, std::int32_t paneId, DadudOzuduv* engine,
                       kit::Bitmap* currentPartLight, kit::Bitmap* otherPartsLights, int circularControllers,
                       kit::Frame* frame, int modulationEntries, int)
    : GOPane(owner, paneId), engine_(engine), modulationEntries_(modulationEntries)
{
    partPageGroup_.enabled = true;
    currentLight = currentPartLight;
    otherLights = otherPartsLights;
    // The braces fill browser[0] to browser[2], then soundSourceBrowser with 367 before 366, so
    // its first slot holds the higher number.
    browserIndexes = BrowserParameters{{kBrowserFirstParameter, 364, 365}, {367, 366}};
    if (frame)
        setFrame(frame);
    setOwner(owner);
    if (engine_) {
        engine_->addListener(this);
        // Remembered so that the destructor removes the listener only if it was added.
        learnListening_ = true;
        // Browser learns step and pick items through the window.
        engine_->guiNotificationTarget = this;
    }

    submenus_[kController] = new PopupMenu(0, 0, this, -1);
    submenus_[kShowModulation] = new PopupMenu(0, 0, this, -1);
    submenus_[kNrpn] = new PopupMenu(0, 0, this, -1, false, false, kit::kCheckStyle);
    submenus_[kFlex] = new PopupMenu(0, 0, this, -1, false, false, kit::kCheckStyle);
    // Its entries carry the part's source numbers, which need not follow their places.
    submenus_[kAllSources] = new CodedPopupMenu(0, 0, this, -1);
    submenus_[kModulate] = new PopupMenu(0, 0, this, -1);

    PopupMenu* modulate = submenus_[kModulate];
    for (const char* entry : kModulateEntries)
        modulate->addEntry(entry);
    // Products without circular controllers keep the entry's place with a separator,
    // so that the positions of the entries below stay the same.
    modulate->addEntry(circularControllers ? "Modulate with Vorl" : "-");
    // Submenus are hung in here by pointer, so they have to be made before the modulate menu is
    // filled.
    modulate->addEntry(submenus_[kController], "Modulate with Controller");
    modulate->addEntry(submenus_[kAllSources], "All Mod Sources");
    for (const char* entry : kControllerEntries)
        submenus_[kController]->addEntry(entry);

    if (engine_) {
        SimpleString product("", SimpleString::zeroed);
        engine_->getProductInfo(&product, nullptr, nullptr, nullptr, nullptr);
        // Runs before upgradeDefaultMulti below. A master that gives no product name is looked up
        // as "Brastel".
        locateDataFolder(product.isEmpty() ? "Brastel" : product.text(), 0);
    }
    if (engine_ && !engine_->checkUserFolders())
        engine_->postNotice("MORVA folder is not writable.", 1);
    upgradeDefaultMulti(true);

    // Both corners are the same point, so the field has no area until openValueEntry opens it.
    valueEntry_ = new TextEditField(kit::Rect(kValueEntryX, kValueEntryY, kValueEntryX, kValueEntryY), this, -1,
                                    "<new text>", nullptr, 0, 1, nullptr);
    addControl(valueEntry_);
    buildContextMenu();
}

MasterPane::~MasterPane()
{
    // The pool job gets this window as its argument, so its end is awaited before anything it
    // could touch is taken apart.
    finishUpdateCheck();
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        auto& list = windows();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // A window made later on the same master has put itself here instead; only this window's own
    // entry is cleared.
    if (engine_ && engine_->guiNotificationTarget == static_cast<BrowserRemote*>(this))
        engine_->guiNotificationTarget = nullptr;
    // The learn manager outlives the window: it must not report to it afterwards.
    if (engine_ && learnListening_)
        engine_->removeListener(this);
    // The learn manager must drop the part panes' listeners while the panes still exist;
    // deleteOwnedViews comes last for that reason.
    removePartLearnListeners();
    learnListening_ = false;
    for (PopupMenu*& menu : submenus_) {
        if (menu)
            menu->forget();
        menu = nullptr;
    }
    destroyContextMenu();
    // The field is one of the owned views: deleted with them, once.
    valueEntry_ = nullptr;
    deleteOwnedViews();
}

void MasterPane::registerWindow()
{
    std::lock_guard<std::mutex> lock(windowsMutex);
    auto& list = windows();
    // A second call adds nothing, so the single pass in the destructor and the list stay in step.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    // Still under the lock, and std::mutex is not recursive: the hook's installation must not call
    // openWindows or registerWindow.
    installDropHook();
}

std::vector<MasterPane*> MasterPane::openWindows()
{
    std::lock_guard<std::mutex> lock(windowsMutex);
    // Returns a copy made under the lock, so callers can walk it while windows come and go. The
    // pointers are not owned, and one goes stale when its window is deleted.
    return windows();
}

// ---------------------------------------------------------------------------

void MasterPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == valueEntry_) {
        SimpleString text;
        valueEntry_->getText(text);
        const float number = text.firstNumber();
        // Text without a number, or a field opened for no parameter, changes nothing, but the
        // field is closed below all the same.
        if (number != kNotFound && valueEntryIndex_ >= 0) {
            const float value = findValueForNumber(valueEntryIndex_, number, 0.0f, 1.0f);
            if (value != kNotFound && owner_) {
                // A temporary control carries the parameter index as its tag and the found value,
                // so the owner handles typed input like a moved control. It lives only for this
                // call.
                HiddenControl change(valueEntryIndex_, value);
                owner_->valueChanged(context, &change);
            }
        }
        setViewVisible(valueEntry_, false);
        // Hidden, it must not take the right clicks meant for the controls under it.
        valueEntry_->setMouseEnabled(false);
        // Forgets the parameter, so a later report from the field cannot change it again.
        valueEntryIndex_ = -1;
        return;
    }
    // The information page's update buttons open the maker's updates page.
    if (InformationPane* page = informationPane())
        if (control == page->updateIndicator() || control == page->updateLabel()) {
            runCommand(kUpdatePageCommand);
            return;
        }
    if (owner_)
        owner_->valueChanged(context, control);
}

void MasterPane::openValueEntry(std::int32_t index, const char* text)
{
    // Set before the field opens, because valueChanged reads it to know which parameter the typed
    // number is for.
    valueEntryIndex_ = index;
    setViewVisible(valueEntry_, true);
    if (valueEntry_->getFrame())
        valueEntry_->openAt(kValueEntryX, kValueEntryY, 60, 0, text, 1, true);
    else
        valueEntry_->setText(text ? text : "");
}

float MasterPane::findValueForNumber(std::int32_t index, float number, float low, float high)
{
    // A typed "inf" or "nan" names no value; a range that is not finite has no middle.
    if (!engine_ || !std::isfinite(number) || !std::isfinite(low) || !std::isfinite(high))
        return kNotFound;
    // The display may read "OFF" at an end, which gives no number. The text is then taken a little
    // inside the range, at 0.004 for the low end and the middle or 0.996 for the high end.
    auto numberAt = [&](float value, float offValue) {
        char text[64] = {};
        engine_->getParameterDisplay(index, text, sizeof text, value);
        if (std::strncmp(text, "OFF", 3) == 0)
            engine_->getParameterDisplay(index, text, sizeof text, offValue);
        SimpleString s(text);
        return s.firstNumber();
    };
    auto matches = [&](float shown) { return std::fabs(shown - number) <= 0.0001f; };
    // Bisection on the shown number; each level halves the range.
    for (int depth = 0; depth < 64; ++depth) {
        // Example with a display running from 0 to 100 over values 0 to 1 and 25 typed: the ends
        // show 0 and 100, the middle 50, so high becomes 0.5. The next middle, 0.25, shows 25 and
        // is returned.
        const float atLow = numberAt(low, 0.004f);
        if (atLow == kNotFound)
            return kNotFound;
        if (matches(atLow))
            return low;
        const float mid = (low + high) * 0.5f;
        const float atMid = numberAt(mid, 0.004f);
        if (atMid == kNotFound)
            return kNotFound;
        if (matches(atMid))
            return mid;
        const float atHigh = numberAt(high, 0.996f);
        if (atHigh == kNotFound)
            return kNotFound;
        if (matches(atHigh))
            return high;
        // Starting from 0 to 1, twenty halvings bring the width below this limit. A number between
        // two display steps ends here: with 12.34 typed and a rising display that jumps from 12.3
        // to 12.4, low is the side showing 12.3.
        if (std::fabs(high - low) <= 0.000001f)
            return low;
        // A display that rises and falls within the range cannot be inverted by
        // halving it: the middle's number must lie between the ends' numbers.
        if (atMid < std::min(atLow, atHigh) - 0.0001f || atMid > std::max(atLow, atHigh) + 0.0001f)
            return kNotFound;
        // The paired tests serve displays that rise with the value and those that fall.
        if ((number >= atLow && number <= atMid) || (number <= atLow && number >= atMid)) {
            high = mid;
            continue;
        }
        if ((number >= atMid && number <= atHigh) || (number <= atMid && number >= atHigh)) {
            low = mid;
            continue;
        }
        // The number lies outside what the range can show, so the nearer end is taken: with a
        // display from 0 to 100, typing 150 gives high.
        if (atHigh > atLow)
            return number <= atLow ? low : high;
        // The same for a falling display: with 100 at low and 0 at high, 150 gives low and -5
        // gives high.
        if (atHigh < atLow)
            return number < atLow ? high : low;
        // Both ends show the same number, so no value is nearer than another.
        return low;
    }
    // The depth bound: a range still open after it has no shown number to end on.
    return kNotFound;
}

Index* MasterPane::getPatchSearchIndex() { return engine_ ? engine_->searchIndex(1) : nullptr; }

void* MasterPane::getPatchData() { return getPatchSearchIndex(); }

bool MasterPane::isMaster401On() { return engine_ && engine_->getParameter(401) > 0.01f; }

// The parameter is read as a switch: above 0.01 is on, and without a master it is off.
bool MasterPane::isMaster399On() { return engine_ && engine_->getParameter(399) > 0.01f; }

void MasterPane::setSampleDatabaseSetting(std::int32_t value)
{
    if (SampleDatabase* database = engine_ ? engine_->sampleDatabase() : nullptr)
        database->settings.integerSetting = value;
}

bool MasterPane::getSampleDatabaseRecord(ThinRule& out)
{
    SampleDatabase* database = engine_ ? engine_->sampleDatabase() : nullptr;
    // Here `out` is left as it was.
    if (!database)
        return false;
    out.copyFrom(database->settings.thinRule);
    return true;
}

kit::Bitmap* MasterPane::currentLightBitmap() { return currentLight; }

kit::Bitmap* MasterPane::otherLightsBitmap() { return otherLights; }

// All indexes are -1 until the first window is made.
MasterPane::BrowserParameters MasterPane::browserParameters() { return browserIndexes; }

std::int32_t MasterPane::onKeyDown(kit::KeyCode& key)
{
    const std::int32_t character = key.character;
    const bool command = (key.modifiers & (kit::kCommand | kit::kControl)) != 0;
    // Shift must be the only one of the four modifiers, so Alt with Shift and Z goes on to the
    // views.
    const bool shiftOnly = (key.modifiers & (kit::kShift | kit::kCommand | kit::kControl | kit::kAlt)) == kit::kShift;
    if (character == 'z' || character == 'Z') {
        // With Command or Control, Shift does not turn the undo into a redo.
        if (command) {
            // The argument makes undo ask the user first; the 1 returned keeps the key from the
            // views.
            undo(1);
            return 1;
        }
        if (shiftOnly) {
            redo();
            return 1;
        }
    } else if ((character == 'y' || character == 'Y') && command) {
        redo();
        return 1;
    }
    return GOPane::onKeyDown(key);
}

void MasterPane::onEngineEvent(EngineEvent& event)
{
    // Any event takes the second hint away, whatever its code.
    if (secondHint_ && secondHint_->isVisible()) {
        setViewVisible(secondHint_, false);
        if (auto* control = dynamic_cast<kit::Control*>(secondHint_))
            control->setValue(0.0f);
        setDirty(true);
    }
    // The event is passed by reference, so the caller and an overriding window that calls this
    // base see the -1.
    if (event.code >= 366 && event.code <= 371)
        event.value = -1;
}

void MasterPane::learnChanged(int target, MidiLearn*, MidiLearnManager*, int flag)
{
    // Called by the learn manager from whichever thread changed a learn: the views
    // are the main thread's, so the report waits for the next idle cycle.
    (void)target;
    (void)flag;
    // Several reports before the next idle cycle merge into one.
    learnEventPending_.store(true, std::memory_order_release);
}

bool MasterPane::runPendingLearnEvent()
{
    // The flag is cleared before the work starts, so a report that arrives meanwhile is kept for
    // the next cycle.
    if (!learnEventPending_.exchange(false, std::memory_order_acq_rel))
        return false;
    // An event with code 0 goes through the virtual handler, so the product window's override sees
    // learn changes too.
    EngineEvent event;
    onEngineEvent(event);
    // The browsers mark the rows whose items a learn loads.
    std::vector<BrowserPane*> browsers;
    collectBrowserPanes(browsers);
    for (BrowserPane* browser : browsers)
        browser->learnsChanged(nullptr);
    return true;
}

void MasterPane::addIdleClient(IdleClient* client)
{
    // Null and repeated clients are dropped, so each client runs once a round and one removal is
    // enough.
    if (client && std::find(idleClients_.begin(), idleClients_.end(), client) == idleClients_.end())
        idleClients_.push_back(client);
}

void MasterPane::removeIdleClient(IdleClient* client)
{
    idleClients_.erase(std::remove(idleClients_.begin(), idleClients_.end(), client), idleClients_.end());
}

bool MasterPane::hasIdleClient(const IdleClient* client) const
{
    return std::find(idleClients_.begin(), idleClients_.end(), client) != idleClients_.end();
}

void MasterPane::runIdleClients(bool all)
{
    // A copy: a client may remove itself while it runs.
    const std::vector<IdleClient*> clients = idleClients_;
    // Clients added during the round wait for the next one. A client that another removes during
    // the round is still called from the copy, so it must stay alive until the round ends.
    for (IdleClient* client : clients)
        if (all || client->runsEachIdle())
            client->idle();
}

void MasterPane::decorateName(const char* source, char* destination, int size)
{
    if (!destination || size <= 0)
        return;
    std::strncpy(destination, source ? source : "", size_t(size) - 1);
    // strncpy writes no terminator when the source fills the space: with size 8, seven characters
    // are kept and this ends them.
    destination[size - 1] = '\0';
}

bool MasterPane::findCaptureLearns(kit::Control* control, MidiLearn** learn, MidiLearn** captureLearn)
{
    // The outs are cleared first, so every early false leaves them null. True with both null means
    // the control is a handle without a matching learn.
    if (learn)
        *learn = nullptr;
    if (captureLearn)
        *captureLearn = nullptr;
    if (!control || !engine_)
        return false;
    const std::int32_t tag = control->getTag();
    if (tag <= 0)
        return false;
    int partParameter = -1, part = -1;
    engine_->splitParameterIndex(tag, &partParameter, &part, nullptr, nullptr);
    if (partParameter < 0 || part < 0)
        return false;
    int layer;
    if (partParameter == 33)
        layer = 0;
    else if (partParameter == 455)
        layer = 1;
    else
        return false;
    kit::Control* handles[3] = {};
    if (!rangeHandles(part, layer, handles))
        return false;
    int handle = -1;
    // The handle's place, 0 to 2, decides which capture value belongs to it.
    for (int i = 0; i < 3; ++i)
        if (handles[i] == control)
            handle = i;
    if (handle < 0)
        return false;
    const float v = indexToParameterValue(handle);
    MidiLearn* capture = nullptr;
    for (int n = 0; n < 10; ++n) {
        // The capture learn sits on the index just before the handle's, the controller's learn on
        // the handle's own: for tag 100 they are looked up on 99 and 100. At most ten learns are
        // tried, and the first gap ends the search.
        MidiLearn* found = engine_->findLearn(tag - 1, -1, -1, -1, -1, nullptr, n, 0);
        if (!found)
            break;
        const MidiLearnCapturePoint* point = found->capturePointCount() > 0 ? found->getCapturePoint(0) : nullptr;
        // An exact float comparison: it matches only points stored with the very value that
        // indexToParameterValue gives for this handle.
        if (point && point->paramValue == v) {
            capture = found;
            break;
        }
    }
    if (capture) {
        if (captureLearn)
            *captureLearn = capture;
        // Only a capture learn with a controller number can lead to the learn on the handle
        // itself; that learn may still be null.
        if (capture->number >= 0 && learn)
            *learn = engine_->findLearn(tag, -1, capture->number, -1, -1, nullptr, 0, 0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The editor's top pane

bool MasterPane::onKey(kit::KeyCode& key, bool down) { return (down ? onKeyDown(key) : onKeyUp(key)) != 0; }

void MasterPane::setControlValue(std::int32_t tag, float value, std::int32_t) { setParameter(tag, value); }

void MasterPane::showValue(std::int32_t index, const char* text, bool learned, bool emphasis)
{
    showParameterReadout(index, text, learned, emphasis);
}

// Passes the closing on to the panes inside the window.
void MasterPane::editorClosing() { notifySubPanes(kEditorClosing); }

void MasterPane::specialValue(std::int32_t, float) {}
