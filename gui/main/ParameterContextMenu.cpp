// The parameter context menu of the main window: one menu for every control that
// stands for a parameter. Its entries are rewritten for the control each time it
// pops up; its choices reset the parameter, open the typed value entry, change the
// modulation, arm MIDI learns, enable host automation, unlearn and manage capture
// learns. Everything here runs on the main thread; arming a learn only sets the
// learn table's state, which the MIDI input reads with its own try-lock.
#include "MasterPane.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "HostListener.h"
#include "MidiLearn.h"
#include "PopupMenu.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "TextEditField.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Compared with == against what firstNumber and findValueForNumber return, so it must stay exactly
// the float those two answer with; a rounded or retyped value would make every failed lookup look
// like a result.
constexpr float kNotFound = 3.4028235e38f;
// Asks the engine for the display of the parameter's present value.
constexpr float kCurrentValue = 1.17549435e-38f;
// The view attribute of controls that take no typed value.
constexpr std::int32_t kNoTypingAttribute = 6;
// Undo recording is suspended under this token while a modulation is removed.
constexpr int kUnmodulateUndoToken = 92;
// At most this many learns are listed after "Unlearn".
constexpr int kListedLearns = 9;

// Undo recording is suspended under this token while a modulation is added.
constexpr int kModulateUndoToken = 1628;
// "Modulate with Controller" entry i adds the source 11 + i, "All Mod Sources" the
// source 10000 + the number its entry carries.
constexpr int kControllerSourceFirst = 11;
// Added to the code an "All Mod Sources" entry carries: code 5 becomes source 10005. Codes of zero
// or below are dropped in contextSubmenuChosen before the sum is made.
constexpr int kListedSourceBase = 10000;

// Shown by contextSubmenuChosen ahead of learnTargetWithRange, because the text tells the user
// that the time to move the control starts once the dialog is dismissed.
const char* const kNrpnNotice =
    "This action is only for synths in NRPN mode.  After dismissing this dialog, you have 2 seconds to wiggle the "
    "synth control through its full range of motion.  You can wiggle it quickly, but pause momentarily at the "
    "extremes.  If result is not good: Unlearn, then try again.";

// Entry positions (separators counted).
enum Position : int {
    // These positions are not the choice numbers of onContextMenuChoice, which leave out the two
    // "-" separators. "MIDI CC Learn" is position 6 here but choice 5 there, and "Unlearn" is
    // position 13 but choice 11. Adding, removing or moving an entry means adjusting this enum,
    // kEntries and the switch together.
    kAtReset = 0,
    kAtEnterValue = 1,
    kAtModulate = 2,
    kAtShowModulation = 3,
    kAtUnmodulate = 4,
    kAtCcLearn = 6,
    kAtCcLearnInverted = 7,
    kAtNoteLearn = 8,
    kAtNoteLearnInverted = 9,
    kAtProgramLearn = 10,
    kAtHostAutomation = 11,
    kAtUnlearn = 13,
    kAtCaptureLearn = 16,
    kAtEndless = 19,
};

// The order must match Position, since prepareContextMenu rewrites entries by number. The lone " "
// at position 10 is a placeholder that becomes "MIDI Program Change Learn" for controls of kind 1
// and stays a blank greyed entry for the others.
const char* const kEntries[] = {
    "Reset to Default Value",
    "Enter Parameter Value",
    "-MModulate",
    "-MShow Modulation",
    "Unmodulate",
    "-",
    "MIDI CC Learn",
    "MIDI CC Learn Inverted",
    "MIDI Note Learn",
    "MIDI Note Learn Inverted",
    " ",
    "Enable Host Automation",
    "-",
    "Unlearn",
    "Show Full MIDI Learn Report",
    "Copy All Learns on this Parameter to Other Layers",
    "MIDI Capture Learn",
    "MIDI Capture Delete",
    "Capture Activation Learn",
    "Endless behavior:  turn on/off",
    "-MMIDI Learn for Synths in NRPN Mode",
    "-MFlex-Learn FX Rack Parameters",
};

// The first two are addressed by position: prepareContextMenu greys them as 0 and 1, and
// contextSubmenuChosen passes that same number on as an argument of the learn. Keep them first and
// in this order.
const char* const kNrpnEntries[] = {
    "MIDI CC Learn",
    "MIDI CC Learn Inverted",
    "FX Flex-Learn: 1st Most Important, NRPN",
    "FX Flex-Learn: 2nd Most Important, NRPN",
    "FX Flex-Learn: 3rd Most Important, NRPN",
    "FX Flex-Learn: 4th Most Important, NRPN",
};

const char* const kFlexEntries[] = {
    "1st Most Important",
    "2nd Most Important",
    "3rd Most Important",
    "4th Most Important",
};

const char* const kCaptureDeleteQuestion =
    "This will delete a single capture.  Use plugin GUI to set the plugin parameter to the unwanted parameter "
    "value before proceeding. (If there are multiple captures for that parameter value, you must also set the "
    "MIDI CC control to the specific CC choice.)  Proceed?";

// A null text counts as no match; the prefix must not be null.
bool startsWith(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// The context menu's prepare owner: every popup of the menu reaches the window.
class MasterPane::ContextMenuOwner : public PopupMenuOwner {
public:
    explicit ContextMenuOwner(MasterPane* window) : window_(window) {}
    // Only the menu and the phase matter to the window. Phase 0 is the opening; onMenuPopup treats
    // any other phase as the closing.
    void menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&) override
    {
        window_->onMenuPopup(menu, phase);
    }

private:
    MasterPane* window_;
};

// Holds the owner made by buildContextMenu, and is null again after destroyContextMenu. The window
// keeps ownership; callers must not delete it.
PopupMenuOwner* MasterPane::menuPopupOwner() { return contextMenuOwner_; }

// The submenus must exist before this runs, as two of them are filled here and four are handed to
// the menu. Entries are appended, not replaced, so a second call on the same submenus would list
// them twice.
void MasterPane::buildContextMenu()
{
    PopupMenu* nrpn = submenus_[kNrpn];
    for (const char* entry : kNrpnEntries)
        nrpn->addEntry(entry);
    PopupMenu* flex = submenus_[kFlex];
    for (const char* entry : kFlexEntries)
        flex->addEntry(entry);

    StringList texts;
    for (const char* entry : kEntries)
        texts.addCString(entry);
    // The "-M" entries take their submenus in this order.
    contextMenu_ = new ContextMenu(this, texts,
                                   {submenus_[MasterPane::kModulate], submenus_[MasterPane::kShowModulation], nrpn,
                                    flex});
    contextMenuOwner_ = new ContextMenuOwner(this);
    contextMenu_->setOwnerData(contextMenuOwner_);
}

// The owner is unhooked from the menu before the menu is given up, and deleted only afterwards, so
// the menu never holds a pointer to a deleted owner. A second call does nothing, as the pointers
// are null by then.
void MasterPane::destroyContextMenu()
{
    if (contextMenu_) {
        contextMenu_->setOwnerData(nullptr);
        contextMenu_->forget();
        contextMenu_ = nullptr;
    }
    delete contextMenuOwner_;
    contextMenuOwner_ = nullptr;
    lastContextTarget_ = nullptr;
}

// Rewrites one entry from a prefixed text. "-M" is handled here: "-MModulate" becomes an enabled
// entry titled "Modulate" with its submenu attached again, which is needed because an earlier
// popup may have greyed it or taken the submenu away. Other texts go to the menu's own setEntry. A
// missing menu or position is ignored.
void MasterPane::setContextEntry(int position, const char* text)
{
    kit::MenuItem* item = contextMenu_ ? contextMenu_->getEntry(position) : nullptr;
    if (!item)
        return;
    if (startsWith(text, "-M")) {
        item->setTitle(text + 2);
        item->setEnabled(true);
        item->setIsTitle(false);
        if (position == kAtModulate)
            item->setSubmenu(submenus_[MasterPane::kModulate]);
        else if (position == kAtShowModulation)
            item->setSubmenu(submenus_[MasterPane::kShowModulation]);
        // The item was changed directly rather than through setEntry, so the menu has to be marked
        // as changed here.
        contextMenu_->setDirty();
        return;
    }
    contextMenu_->setEntry(position, text);
    // A plain "Show Modulation" is chosen itself, not through its submenu.
    if (position == kAtShowModulation && item->isEnabled())
        item->setSubmenu(nullptr);
}

// Answers whether the parameter can be modulated and how many routings it has. Both results are
// zero when the part does not exist. A routing that is found counts as at least one: found with a
// count of 0 gives 1, found with 3 gives 3, and not found gives 0 whatever the count says.
void MasterPane::partModulation(int part, int partParameter, int* isTarget, int* routings)
{
    *isTarget = 0;
    *routings = 0;
    MasterPart* engine = engine_ ? engine_->part(part) : nullptr;
    if (!engine)
        return;
    int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
    const int routed = engine->findModulationRouting(partParameter, kind, sourceFirst, rowFirst, 0, count, nullptr);
    // Only a SynthEngine can be asked whether a parameter is a modulation target. For other parts
    // the parameter counts as a target just when a routing to it already exists.
    if (auto* synth = dynamic_cast<SynthEngine*>(engine)) {
        int target = 0, modulated = 0;
        synth->getModulationInfo(partParameter, target, modulated);
        *isTarget = target;
    } else {
        *isTarget = routed ? 1 : 0;
    }
    *routings = routed ? (count > 0 ? count : 1) : 0;
}

// Leaves out empty when the part or the routing does not exist; a routing that exists but has no
// name reads "Modulated by a source". prepareContextMenu relies on the empty text to detect a
// failed lookup.
void MasterPane::routingText(int part, int partParameter, int routing, SimpleString& out)
{
    out.assign("");
    MasterPart* engine = engine_ ? engine_->part(part) : nullptr;
    if (!engine)
        return;
    int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
    SimpleString name("", SimpleString::zeroed);
    if (!engine->findModulationRouting(partParameter, kind, sourceFirst, rowFirst, routing, count, &name))
        return;
    out.appendFormat("Modulated by %s", name.isEmpty() ? "a source" : name.text());
}

// Brings every changeable entry in line with the control. onMenuPopup calls it at the opening and
// again at the closing, so it must be repeatable and give the same menu for the same state.
// Without a target only the modulation entries are greyed and the rest stays as it was.
void MasterPane::prepareContextMenu(kit::Control* target)
{
    if (!contextMenu_)
        return;
    if (!target) {
        setContextEntry(kAtModulate, "-GModulate");
        setContextEntry(kAtShowModulation, "-GShow Modulation");
        setContextEntry(kAtUnmodulate, "-GUnmodulate");
        return;
    }
    // Kept for contextSubmenuChosen, which is handed the submenu as its control and learns from
    // here which parameter the choice is meant for.
    lastContextTarget_ = target;
    const std::int32_t index = target->getTag();
    const std::int32_t kind = target->viewKind;
    // Both stay -1 without an engine or with a negative tag. The range check on part further down
    // then skips the modulation lookup, and its entries end up greyed.
    int partParameter = -1, part = -1;
    if (engine_ && index >= 0)
        engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);

    // Kind 6 loses reset, typed value, learns and host automation all together. Kind 5 loses only
    // the two note learns and keeps the CC learns.
    const bool noLearn = kind == 6;
    contextMenu_->setEntryGreyed(kAtNoteLearn, "-G", kind == 5 || noLearn);
    contextMenu_->setEntryGreyed(kAtNoteLearnInverted, "-G", kind == 5 || noLearn);
    contextMenu_->setEntryGreyed(kAtCcLearn, "-G", noLearn);
    contextMenu_->setEntryGreyed(kAtCcLearnInverted, "-G", noLearn);
    submenus_[kNrpn]->setEntryGreyed(0, "-G", noLearn);
    submenus_[kNrpn]->setEntryGreyed(1, "-G", noLearn);
    contextMenu_->enableEntry(kAtCaptureLearn, "-G");
    setContextEntry(kAtProgramLearn, kind == 1 ? "MIDI Program Change Learn" : "-G ");

    // Modulation: only part parameters have any.
    int isTarget = 0, routings = 0;
    if (engine_ && part >= 0 && part < engine_->getPartCount()) {
        partModulation(part, partParameter, &isTarget, &routings);
        fillModSourceMenu(submenus_[kAllSources], part);
    }
    setContextEntry(kAtModulate, isTarget ? "-MModulate" : "-GModulate");
    if (routings > 0) {
        PopupMenu* shown = submenus_[MasterPane::kShowModulation];
        // Rebuilt with exactly one entry per routing, because contextSubmenuChosen passes the
        // chosen position to showModulation as the routing number. That is why a routing without
        // text still gets a " " entry: skipping it would shift all later ones.
        shown->removeAllEntry();
        SimpleString text;
        for (int routing = 0; routing < routings; ++routing) {
            routingText(part, partParameter, routing, text);
            shown->addEntry(text.isEmpty() ? " " : text.text());
        }
        // A single routing needs no submenu: the plain entry arrives as choice 3, which shows
        // routing 0. From two routings on, the submenu picks one.
        setContextEntry(kAtShowModulation, routings == 1 ? "Show Modulation" : "-MShow Modulation");
        setContextEntry(kAtUnmodulate, "Unmodulate");
    } else {
        setContextEntry(kAtShowModulation, "-GShow Modulation");
        setContextEntry(kAtUnmodulate, "-GUnmodulate");
    }

    // Host automation.
    const int automationId = engine_ && index >= 0 ? engine_->findHostAutomationId(index) : -1;
    char text[64];
    if (noLearn) {
        setContextEntry(kAtHostAutomation, "-GEnable Host Automation");
    } else if (automationId >= 0) {
        // A parameter that already has an ID shows it in a greyed entry, so ID 7 reads "Host
        // Automation ID: 7" and cannot be chosen to add a second automation.
        std::snprintf(text, sizeof text, "-GHost Automation ID: %d", automationId);
        setContextEntry(kAtHostAutomation, text);
    } else {
        setContextEntry(kAtHostAutomation, "Enable Host Automation");
    }

    // Unlearn, with the learns it would remove.
    SimpleString unlearn("Unlearn");
    // Decides at the end whether both "Unlearn" and the endless entry can be chosen, since neither
    // has anything to act on without a learn.
    bool learned = false;
    if (engine_ && index >= 0) {
        MidiLearn* handleLearn = nullptr;
        MidiLearn* captureLearn = nullptr;
        if (findCaptureLearns(target, &handleLearn, &captureLearn)) {
            if (handleLearn) {
                learned = true;
                unlearn.append(" ");
                handleLearn->describe(unlearn, 0, engine_->hiResCoarseMin, nullptr);
            }
        } else {
            // Copies taken under the table's lock: the MIDI input may change a learn
            // while the menu reads it.
            MidiLearn copy;
            // Stops at the first number without a learn or after nine. Two learns A and B read
            // "Unlearn A; B". The limit only shortens the text: choosing the entry removes learns
            // by target, not by what is listed.
            for (int n = 0; n < kListedLearns && engine_->copyLearnOfTarget(index, n, copy); ++n) {
                if (learned)
                    unlearn.append(";");
                unlearn.append(" ");
                copy.describe(unlearn, 0, engine_->hiResCoarseMin, nullptr);
                learned = true;
            }
        }
    }
    setContextEntry(kAtUnlearn, unlearn.text());
    contextMenu_->setEntryGreyed(kAtUnlearn, "-G", !learned);
    contextMenu_->setEntryGreyed(kAtEndless, "-G", !learned);

    contextMenu_->setEntryGreyed(kAtReset, "-G", noLearn);
    contextMenu_->setEntryGreyed(kAtEnterValue, "-G", noLearn || target->hasAttribute(kNoTypingAttribute));
}

// Sorts popups by menu: the two command menus, the hardware profile menu, then the context menu;
// others are ignored. For the context menu, phase 0 prepares the entries and clears the value
// entry flag, a choice made meanwhile may set it through controlContextMenu, and the closing phase
// then opens the field.
void MasterPane::onMenuPopup(PopupMenu* menu, int phase)
{
    if (menu && (menu == commandMenu(0) || menu == commandMenu(1))) {
        menuOpen_ = phase == 0;
        // The modifiers of the mouse down that opens the menu, not those of this moment.
        if (phase == 0)
            prepareCommandMenu(menu, std::int32_t(menu->getLastMouseButtons()));
        return;
    }
    if (menu && menu == hardwareProfileMenu_) {
        menuOpen_ = phase == 0;
        if (phase == 0)
            fillHardwareProfileMenu();
        return;
    }
    if (!menu || menu != contextMenu_)
        return;
    menuOpen_ = phase == 0;
    auto* target = dynamic_cast<kit::Control*>(contextMenu_->targetView);
    prepareContextMenu(target);
    if (phase == 0) {
        menuChoosing_ = true;
        valueEntryChosen_ = false;
        return;
    }
    menuChoosing_ = false;
    if (valueEntryChosen_ && target)
        startValueEntry(target);
    valueEntryChosen_ = false;
    // The next opening starts without a choice.
    contextMenu_->selectIndex(-1);
}

// Opens the typed value field for the control, filled with its present display. Answers false and
// leaves the field alone when there is no engine, field or parameter, when the control takes no
// typed value, or when its display cannot be turned back into a value.
bool MasterPane::startValueEntry(kit::Control* control)
{
    if (!control || !engine_ || !valueEntry_)
        return false;
    const std::int32_t index = control->getTag();
    if (index < 0 || control->viewKind == 6 || control->hasAttribute(kNoTypingAttribute))
        return false;
    char text[64] = {};
    engine_->getParameterDisplay(index, text, sizeof text, kCurrentValue);
    // A display starting with "OFF" skips the number test, as it may hold no number although the
    // parameter does accept one.
    if (!startsWith(text, "OFF")) {
        // The number shown is tried a little to each side: a display of "12.5" looks for 12.51 and
        // 12.49. One hit is enough, so a parameter standing at the end of its range, where only
        // one neighbour exists, still passes.
        const float shown = SimpleString(text).firstNumber();
        if (shown == kNotFound)
            return false;
        // A display that cannot be inverted takes no typed value.
        if (findValueForNumber(index, shown + 0.01f, 0.0f, 1.0f) == kNotFound
            && findValueForNumber(index, shown - 0.01f, 0.0f, 1.0f) == kNotFound)
            return false;
    }
    // 40 units left of the control, at its top, in the window's coordinates.
    const kit::Rect at = control->frameRect();
    const kit::Rect window = frameRect();
    // Both rectangles share one coordinate system, so the window's origin is taken off first. A
    // control at 300 in a window starting at 100 puts the field at 300 - 100 - 40 = 160.
    const std::int32_t x = std::int32_t(at.left - window.left) - 40;
    const std::int32_t y = std::int32_t(at.top - window.top);
    valueEntryIndex_ = index;
    setViewVisible(valueEntry_, true);
    if (valueEntry_->getFrame()) {
        valueEntry_->openAt(x, y, 140, 0, text, 1, true);
    } else {
        valueEntry_->setViewSize(kit::Rect(x, y, x + 140, y + 22), false);
        valueEntry_->setText(text);
    }
    return true;
}

// A target that is not a control becomes null, which onContextMenuChoice turns away. Choice 1 is
// dealt with here entirely; it is still passed on, but has no case there.
void MasterPane::controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t itemIndex, const kit::Point&)
{
    auto* control = dynamic_cast<kit::Control*>(target);
    // Value entry waits for the menu's phase 1; a choice that arrives from another
    // menu's appended entries has no phase 1 of this menu to come.
    if (itemIndex == 1) {
        if (menuChoosing_)
            valueEntryChosen_ = true;
        else if (control)
            startValueEntry(control);
    }
    onContextMenuChoice(control, itemIndex);
}

// The connector is asked for by prompts that wait for the user to touch hardware or play a note,
// and left out for messages about something already done.
void MasterPane::learnHint(kit::Control* control, const char* text, bool connector)
{
    showHint(control, false, text, connector);
}

// Carries out a choice of the main menu; choice numbers skip the separators, unlike Position.
// Nothing happens without a control, an engine or a parameter index. Entries with a submenu are
// handled by contextSubmenuChosen instead.
void MasterPane::onContextMenuChoice(kit::Control* control, int choice)
{
    if (!control || !engine_)
        return;
    const std::int32_t index = control->getTag();
    if (index < 0)
        return;
    char name[256] = {};
    engine_->getParameterName(index, name, sizeof name);
    int partParameter = -1, part = -1;
    engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);
    SimpleString text;

    switch (choice) {
    case 0: {
        const float value = control->getDefaultValue();
        // The engine takes the default first, then the control follows. The listener is called by
        // hand between beginEdit and endEdit, so it sees the reset as one complete edit.
        engine_->setParameter(index, 0, 0, value);
        control->beginEdit();
        control->setValue(value);
        if (kit::ControlListener* listener = control->getListener())
            listener->valueChanged(nullptr, control);
        control->endEdit();
        break;
    }
    case 3:
        showModulation(index);
        break;
    case 4:
        // Suspend and resume must pair up under the same token, so no early exit may come between
        // them. The modulation view is refreshed only after recording is on again.
        engine_->UndoManager::suspend(kUnmodulateUndoToken);
        removeModulation(index);
        engine_->UndoManager::resume(kUnmodulateUndoToken);
        showModulation(index);
        break;
    case 5:
    case 6: {
        text.appendFormat("Touch HW control for %s", name);
        learnHint(control, text.text(), true);
        // Arming sets the direction and the kind of message; beginLearn then names the target, so
        // this order matters. Choice 6 arms the inverted form.
        engine_->armLearn(choice == 6 ? 1 : 0, kLearnKindController);
        const std::int32_t choices = control->getChoiceCount(nullptr);
        // Fewer than two choices are passed as 0, so a control with 5 choices sends 5, while one
        // with 1 or none sends 0.
        engine_->beginLearn(index, nullptr, choices >= 2 ? choices : 0, nullptr);
        break;
    }
    case 7:
    case 8:
        engine_->armLearn(choice == 8 ? 1 : 0, kLearnKindNote);
        engine_->beginLearn(index, nullptr, 0, nullptr);
        text.appendFormat("Play note for %s", name);
        learnHint(control, text.text(), true);
        break;
    case 9:
        engine_->armLearn(0, kLearnKindProgram);
        engine_->beginLearn(index, nullptr, 0, nullptr);
        text.appendFormat("Touch HW control for %s", name);
        learnHint(control, text.text(), true);
        break;
    case 10: {
        // Unlike the other learns this one waits for no hardware: the learn is added at once under
        // the first free ID. The hint appears only if a learn with a valid number comes back.
        MidiLearn* learn = engine_->addLearn(index, kLearnKindHostAutomation, engine_->firstFreeAutomationId(), 0,
                                             0, 0, 0, 0, nullptr, control->getChoiceCount(nullptr), 0);
        if (learn && learn->number >= 0) {
            text.appendFormat("%s Automated, ID=%d", name, learn->number);
            learnHint(control, text.text(), false);
        }
        break;
    }
    case 11: {
        MidiLearn* handleLearn = nullptr;
        MidiLearn* captureOne = nullptr;
        // With a capture handle only its two learns are reset, without a hint. Otherwise every
        // learn of the parameter is removed.
        if (findCaptureLearns(control, &handleLearn, &captureOne) && handleLearn) {
            // Under the table's lock: the MIDI input may be applying either learn.
            engine_->resetTableLearn(handleLearn);
            engine_->resetTableLearn(captureOne);
            break;
        }
        engine_->removeLearnsOfTarget(index, nullptr, 0);
        text.appendFormat("Unlearned %s", name);
        learnHint(control, text.text(), false);
        break;
    }
    case 12:
        showMidiLearnReport();
        break;
    case 13: {
        SimpleString message;
        if (part < 0)
            message.assign("Copy learns only works on per-part parameters.  This is not a per-part parameter.");
        else
            SynthEngine::copyLearnsToOtherLayers(engine_, index, partParameter, message);
        if (!message.isEmpty())
            showNotice(message.text(), "Notice");
        break;
    }
    case 14: {
        MidiLearn* handleLearn = nullptr;
        MidiLearn* captureOne = nullptr;
        if (findCaptureLearns(control, &handleLearn, &captureOne)) {
            // The handle's own state goes to the host side first, as a move of it would.
            if (HostListener* host = engine_->getHostListener())
                host->parameterChanged(index, 1, 0, control->getValue() > 0.0f ? 1.0f : 0.0f);
        }
        captureLearn(index, control, false, 0);
        text.appendFormat("Capture HW control for %s", name);
        learnHint(control, text.text(), true);
        break;
    }
    case 15: {
        MidiLearn* handleLearn = nullptr;
        MidiLearn* captureOne = nullptr;
        // A control with capture learns drops them at once, without a question; other controls go
        // through captureLearn, which asks before deleting a single capture.
        if (findCaptureLearns(control, &handleLearn, &captureOne)) {
            engine_->resetTableLearn(handleLearn);
            engine_->resetTableLearn(captureOne);
            break;
        }
        captureLearn(index, control, true, 0);
        break;
    }
    case 16:
        captureLearn(index, control, false, 1);
        break;
    case 17: {
        // Negative means there was no learn to toggle; otherwise it is the new state, so 1 reads
        // "On" and 0 reads "Off".
        const int state = engine_->toggleEndless(index);
        if (state < 0) {
            showNotice("Could not find a MIDI learning to toggle endless behavior", "Notice");
            break;
        }
        text.appendFormat("Endless changed to %s", state ? "On" : "Off");
        kit::Control* commandMenu = commandMenuControl();
        learnHint(commandMenu ? commandMenu : control, text.text(), false);
        break;
    }
    default:
        break;
    }
}

// Records or deletes one capture point of the parameter. When deleteOne is set, activation plays
// no part.
void MasterPane::captureLearn(std::int32_t index, kit::Control* control, bool deleteOne, int activation)
{
    if (!engine_ || index < 0 || !control)
        return;
    char choice[256] = {};
    const std::int32_t count = control->getChoiceCount(choice);
    // The choice's name identifies the capture only if the control reports kLearnNamedChoices and
    // really filled in a name; in every other case a null name is passed.
    const bool byName = count == kLearnNamedChoices && choice[0] != '\0';
    if (!deleteOne) {
        engine_->learnTarget(index, byName ? choice : nullptr, activation, nullptr);
        return;
    }
    QuestionBox question(0);
    if (!question.askCaution(kCaptureDeleteQuestion))
        return;
    // Read after the question is answered, so the capture is looked up by the value the parameter
    // has at that moment.
    const float value = engine_->getParameter(index);
    if (engine_->removeCapturePoint(index, byName ? 1 : 0, byName ? choice : nullptr, value) != 0)
        showNotice("Unable to delete the capture-learn", "Notice");
}

// Without an engine or with a negative index the longer form is still called, with -1 for part and
// parameter, so it has to cope with that. The same holds for the add and remove versions below.
void MasterPane::showModulation(std::int32_t index)
{
    int partParameter = -1, part = -1;
    if (engine_ && index >= 0)
        engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);
    showModulation(part, partParameter, 0);
}

void MasterPane::addModulation(std::int32_t index)
{
    int partParameter = -1, part = -1;
    if (engine_ && index >= 0)
        engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);
    addModulation(part, partParameter, 0);
}

void MasterPane::removeModulation(std::int32_t index)
{
    int partParameter = -1, part = -1;
    if (engine_ && index >= 0)
        engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);
    removeModulation(part, partParameter);
}

// Answers whether the control is one of the window's submenus, not whether anything was done: true
// also covers choices that are ignored. False leaves the control to the caller.
bool MasterPane::contextSubmenuChosen(kit::Control* control)
{
    int menu = -1;
    for (int k = 0; k < kSubmenuCount; ++k)
        if (control && control == submenus_[k])
            menu = k;
    if (menu < 0)
        return false;
    // The flex-learn entries have nothing to do yet; every choice needs the control
    // whose menu opened.
    kit::Control* target = lastContextTarget_;
    const std::int32_t index = target ? target->getTag() : -1;
    if (menu == kFlex || !engine_ || index < 0)
        return true;
    std::int32_t position = -1;
    submenus_[menu]->getLastItemMenu(position);
    // An entry that opens a further submenu is not a source itself; the choice made in that inner
    // menu arrives with its own menu number.
    kit::MenuItem* item = submenus_[menu]->getEntry(position);
    if (!item || item->getSubmenu())
        return true;
    int partParameter = -1, part = -1;
    engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);

    switch (menu) {
    case kNrpn:
        if (position == 0 || position == 1) {
            showNotice(kNrpnNotice, "Notice");
            const std::int32_t choices = target->getChoiceCount(nullptr);
            engine_->learnTargetWithRange(index, choices >= 2 ? choices : 0, position, 0);
        }
        break;
    case kShowModulation:
        showModulation(part, partParameter, position);
        break;
    case kModulate:
    case kController:
    case kAllSources: {
        // The same position means a different source in each menu: entry 3 of "Modulate" is source
        // 3, entry 3 of the controller menu is 14, and a listed source with code 3 is 10003.
        int source = position;
        if (menu == kController) {
            source = kControllerSourceFirst + position;
        } else if (menu == kAllSources) {
            auto* coded = dynamic_cast<CodedPopupMenu*>(submenus_[menu]);
            const std::int32_t code = coded ? coded->codeAt(position) : position;
            // Leaves the switch before undo recording is suspended, so the suspend and resume
            // below stay paired.
            if (code <= 0)
                break;
            source = kListedSourceBase + code;
        }
        engine_->UndoManager::suspend(kModulateUndoToken);
        addModulation(part, partParameter, source);
        engine_->UndoManager::resume(kModulateUndoToken);
        break;
    }
    default:
        break;
    }
    return true;
}
