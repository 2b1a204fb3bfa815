// The master's services on top of its MIDI learn table for the editor's
// learn menu: the HTML page of every assignment, cloning part 1's learns to
// the other parts, clearing learns, and where a flex-learn's effect slot is.
//
// Every read and change of the table goes through the table's locked
// operations, so the page and the commands never see a learn half-changed.
#include "CustomControl.h"
#include "CustomControlsEngine.h"
#include "DadudOzuduv.h"
#include "EffectsRack.h"
#include "LibraryItemRef.h"
#include "MidiLearn.h"

namespace {

// Part places of the effect racks: the common and aux racks, then the two
// layers' racks; 17 places per slot.
// Master block places (from the block's base) of part 1's mixing parameters
// that cloning copies to the other parts, one place apart per part.
constexpr int kClonedMixing[] = {26, 9, 94, 111, 43};  // level, pan, mute, solo, latch
// Engine indexes of part 1's four aux sends, four places apart per part.
constexpr int kFirstAuxSend = 231;
constexpr int kAuxSends = 4;
// The part's custom controls and its refresh parameter.
constexpr int kFirstCustomControl = 2552;
constexpr int kCustomControlsRefresh = 4;
constexpr int kLayerLoadTargets = 128;

// Appends text with the characters HTML gives a meaning replaced.
void appendHtml(SimpleString& out, const char* text)
{
    for (const char* c = text; c && *c; ++c) {
        switch (*c) {
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '&': out.append("&amp;"); break;
        case '"': out.append("&quot;"); break;
        default: out.appendChar(*c); break;
        }
    }
}

// The words of a load target: "multi:", "part N:" or "layer X (part N):".
void appendLoadTargetText(SimpleString& out, int target)
{
    if (target == kLearnMultiTarget) {
        out.append("multi:");
    } else if (target < kLearnVoiceTargetBase) {
        out.appendFormat("part %d:", target - kLearnMultiTarget);
    } else {
        const int d = target - kLearnVoiceTargetBase;
        out.appendFormat("layer %c (part %d):", 'A' + d % kLayerLoadTargets, d / kLayerLoadTargets + 1);
    }
}

} // namespace

void DadudOzuduv::findFlexLearnSlot(int target, SimpleString& label, int* slot, int* position)
{
    int kind = -1;
    if (target >= kFirstPartParameter) {
        const int p = (target - kFirstPartParameter) / parametersPerPart_;
        MasterPart* owner = part(p);
        if (owner && owner->findPartRackParameter((target - kFirstPartParameter) % parametersPerPart_, &kind, slot,
                                                  position)) {
            if (kind == 0)
                label.assign("Common");
            else if (kind == 1)
                label.assign("Aux");
            else
                label.assign("");
            if (kind >= 2)
                label.appendFormat("Voice %c", 'A' + kind - 2);
            return;
        }
    }
    // The master's own racks give the slot and place but no rack kind; the
    // rack itself names the label.
    EffectsRack* found = findRackParameter(target, slot, position);
    for (int r = 0; found && r < kRackCount; ++r) {
        if (found != &rack(r))
            continue;
        label.assign("");
        if (r == 0)
            label.append("Master");
        else
            label.appendFormat("Aux %d", r);
        return;
    }
    label.assign("(unknown)");
}

void DadudOzuduv::buildMidiLearnReport(SimpleString& out)
{
    out.assign("<HTML><TITLE>MIDI Learn Assignments</TITLE><BODY bgcolor=\"silver\"><H3>MIDI Learn Assignments</H3>");
    out.append("<table cellspacing=\"5\"><tr><td></td><td></td></tr><tr><td></td><td>  <table cellspacing=\"5\">");
    MidiLearn learn;
    SimpleString text;
    char name[kNameSize];
    for (int i = 0;; ++i) {
        const int copied = copyLearnAtLocked(i, learn);
        if (copied < 0)
            break;
        if (copied == 0)
            continue;
        out.append("<tr>");
        const int target = learn.target;
        if (learn.activation) {
            getParameterName(target, name, sizeof name);
            out.append("<td>Activation of ");
            appendHtml(out, name);
            out.append("</td><td>");
        } else if (learn.flex) {
            int slot = -1;
            int position = -1;
            findFlexLearnSlot(target, text, &slot, &position);
            out.append("<td>Flex-learn in ");
            appendHtml(out, text.text());
            out.appendFormat(" FX rack, slot %d, rank %d</td><td>", slot + 1, position - 1);
        } else if (target < kLearnMultiTarget) {
            getParameterName(target, name, sizeof name);
            out.append("<td>Parameter ");
            appendHtml(out, name);
            out.append("</td><td>");
        } else {
            const LibraryItemRef* item = learn.item;
            if (!item && learn.capturePointCount() > 0)
                item = learn.getCapturePoint(0)->item;
            if (item && !item->name.isEmpty()) {
                text.assign("");
                appendLoadTargetText(text, target);
                out.append("<td>Load ");
                out.append(text);
                out.append(" ");
                appendHtml(out, item->name.text());
                out.append(" (");
                appendHtml(out, item->library.text());
                out.append(")</td><td>");
            } else {
                out.append("<td>(unknown)</td><td>");
            }
        }
        text.assign("");
        learn.describe(text, 0, hiResCoarseMin, nullptr);
        appendHtml(out, text.text());
        out.append("</td>");
        if (learn.kind != kLearnKindHostAutomation) {
            if (learn.channel < 0)
                out.append("<td>Channel=Omni</td>");
            else
                out.appendFormat("<td>Channel=%d</td>", learn.channel + 1);
        }
        out.append("</tr>");
    }
    out.append("</table> </td></tr></table>\n");
    out.append("</BODY></HTML>");
}

void DadudOzuduv::cloneFirstPartLearns()
{
    const int n = partCountValue_;
    const int P = parametersPerPart_;
    // Part 1's mixing and aux sends.
    for (int place : kClonedMixing)
        spreadLearnsToParts(kBlockBase + place, kBlockBase + place, 1);
    for (int s = 0; s < kAuxSends; ++s)
        spreadLearnsToParts(kFirstAuxSend + s, kFirstAuxSend + s, kAuxSends);
    // The other parts' own learns give way to part 1's.
    clearLearnsInRange(kFirstPartParameter + P, kFirstPartParameter + P * n);
    spreadLearnsToParts(kLearnPatchTargetBase, kLearnPatchTargetBase, 1);
    for (int layer = 0; layer < kLayerLoadTargets; ++layer)
        spreadLearnsToParts(kLearnVoiceTargetBase + layer, kLearnVoiceTargetBase + layer, kLayerLoadTargets);
    spreadLearnsToParts(kFirstPartParameter, kFirstPartParameter + P, P);

    // Part 1's controls of the MIDI learn page replace the other parts'.
    CustomControl control;
    for (int i = 1; i < n; ++i) {
        CustomControlsEngine* controls = part(i) ? part(i)->customControlsEngine() : nullptr;
        for (int c = 0; controls && c < CustomControlsEngine::kControlCount; ++c) {
            if (!controls->getCustomControl(c, control) || control.page != CustomControl::kMlccPage)
                continue;
            control.clear(1, 1);
            controls->setCustomControl(c, control);
        }
    }
    CustomControlsEngine* first = part(0) ? part(0)->customControlsEngine() : nullptr;
    CustomControl free;
    for (int j = 0; first && j < CustomControlsEngine::kControlCount; ++j) {
        if (!first->getCustomControl(j, control) || control.kind == 0 || control.page != CustomControl::kMlccPage)
            continue;
        for (int i = 1; i < n; ++i) {
            CustomControlsEngine* controls = part(i) ? part(i)->customControlsEngine() : nullptr;
            for (int k = 0; controls && k < CustomControlsEngine::kControlCount; ++k) {
                if (!controls->getCustomControl(k, free) || free.kind != 0 || !controls->setCustomControl(k, control))
                    continue;
                const int controlsBase = partParameterBase(i) + kFirstCustomControl;
                if (k != j)
                    retargetLearn(controlsBase + j, controlsBase + k);
                break;
            }
        }
    }
    for (int k = 0; k < n; ++k)
        setParameterAndNotifyHooks(partParameterBase(k) + kCustomControlsRefresh, 0, 0, 1.0f);
}

void DadudOzuduv::clearLearns(int hostOnly, int resetCustomControls, int resetMode, int browserOnly)
{
    if (resetCustomControls) {
        for (int i = 0; i < partCountValue_; ++i)
            if (CustomControlsEngine* controls = part(i) ? part(i)->customControlsEngine() : nullptr)
                controls->resetCustomControls(resetMode);
    }
    MidiLearnManager::clearLearns(hostOnly, browserOnly);
    notifyListeners(-1, nullptr, 0, 0);
    notifyGuiListener();
}
