// Applying the properties panel's changes to the first selected control: its own
// properties, its routings (routing menu, target menu, range menu, curve editor and
// point fields), copy and paste of targets, and the engine's "Assign To Next
// Touched..." report. Every change is made on a copy read from the part engine and
// written back; the panel is then filled again and the views rebuilt.
#include "Alerts.h"
#include "ControlKinds.h"
#include "ControlProperties.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "Frame.h"
#include "ParameterXmlMenu.h"
#include "PopupMenu.h"
#include "RoutingCurveEditor.h"
#include "SimpleString.h"
#include "TextButton.h"
#include "TextEditField.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kSelectOneNotice = "Select exactly 1 control.";
const char* const kPasteKindNotice = "Cannot paste if control kind is different that source control kind";
const char* const kRangeNeedsTarget = "Must assign to a target before setting relative min/max limits";
// A control still carrying this label counts as unnamed: editProperty and onTargetAssigned compare
// it exactly and replace it with the assigned parameter's name.
const char* const kNewControlLabel = "New Control";

// For kinds outside 4 and 6 to 9, applyRangeEntry and the curve editor branch of editProperty do
// not copy the editor's points into the routing.
bool routingsAreCurves(int kind) { return kind == 4 || (kind >= 6 && kind <= 9); }

// pasteCompatible keeps these kinds out of its plain group on both sides, so even kind 5 onto kind
// 5 is refused unless it counts as a choice kind.
bool isFixedRoutingKind(int kind)
{
    return kind == 5 || kind == 14 || (kind >= 16 && kind <= 18) || (kind >= 22 && kind <= 34);
}

// Kinds between which "Paste targets" copies the assignment.
bool pasteCompatible(int from, int to)
{
    if (controlkinds::isChoiceKind(from) && controlkinds::isChoiceKind(to))
        return true;
    auto plainRoutable = [](int k) {
        return CustomControl::isRoutableKind(k) && !controlkinds::isChoiceKind(k) && !isFixedRoutingKind(k);
    };
    return plainRoutable(from) && plainRoutable(to);
}

// A routing's points as the point list's rules keep them: at most the editor's limit,
// at least the two end points, the ends pinned at x 0 and 1.
void normalizeRoutingPoints(CustomControlRouting& routing)
{
    // The points are refilled from a copy because clear() empties the routing they come from.
    CustomControlRouting copy(routing);
    routing.clear();
    const int n = std::min(copy.pointCount(), RoutingCurveEditor::kMostPoints);
    for (int p = 0; p < n; ++p)
        routing.addPoint(std::clamp(copy.pointAt(p)->x, 0.0f, 1.0f), std::clamp(copy.pointAt(p)->y, 0.0f, 1.0f));
    // A single point is discarded too, since a curve needs two ends; the straight line takes its
    // place.
    if (routing.pointCount() < 2) {
        routing.clear();
        routing.addPoint(0.0f, 0.0f);
        routing.addPoint(1.0f, 1.0f);
    }
    // Only the x of the ends is forced. Points 0.2,0.3 and 0.8,0.9 become 0,0.3 and 1,0.9; inner
    // points are not sorted.
    routing.pointAt(0)->x = 0.0f;
    routing.pointAt(routing.pointCount() - 1)->x = 1.0f;
}

// Unlike normalizeRoutingPoints this neither clamps nor pins; points past the editor's limit are
// dropped.
void takeEditorPoints(CustomControlRouting& routing, const CurvePointList& points)
{
    routing.clear();
    for (int p = 0; p < points.pointCount() && p < RoutingCurveEditor::kMostPoints; ++p)
        routing.addPoint(points.pointAt(p)->x, points.pointAt(p)->y);
}

// Text that does not start with a number gives 0, and "12px" gives 12. The callers store the
// result without a range check.
int fieldNumber(const TextEditField* field) { return std::atoi(field->getText().c_str()); }

const char* labelText(const CustomControl& control) { return control.label.text() ? control.label.text() : ""; }

} // namespace

// Builds the routings anew from a snapshot. A chosenTarget of 0 or more goes to the routing at
// currentRouting_; -1 keeps the targets and only brings the points back to the rules of
// normalizeRoutingPoints. Old routings whose target is below 0 are not added again.
void CustomControlPane::rebuildRoutingList(CustomControl& control, int chosenTarget)
{
    // The snapshot has to be taken before removeAllRoutings, which takes away what routingAt
    // points to.
    CustomControlRouting old[kRoutingPages];
    bool had[kRoutingPages] = {};
    for (int k = 0; k < kRoutingPages && k < control.getRoutingCount(); ++k) {
        old[k].copyRouting(*control.routingAt(k));
        had[k] = true;
    }
    control.removeAllRoutings();
    for (int k = 0; k < kRoutingPages; ++k) {
        CustomControlRouting routing;
        // A chosen target starts from a fresh routing, so the old curve is not carried over. This
        // also works where had[k] is false, as for a routing begun with the create entry.
        if (k == currentRouting_ && chosenTarget >= 0) {
            routing.target = chosenTarget;
        } else if (had[k] && old[k].target >= 0) {
            routing.copyRouting(old[k]);
        } else {
            continue;
        }
        normalizeRoutingPoints(routing);
        control.addRouting(routing, 0);
    }
}

// Writes the target's present value as the y of one curve point: the first for minimum, the second
// for middle, the last for maximum. Answers 1 when an entry was applied, 0 without a target or for
// an unknown entry. The caller stores the control.
int CustomControlPane::applyRangeEntry(CustomControl& control, int entry)
{
    ControlPropertiesPanel& p = *properties_;
    CustomControlRouting* routing = control.routingAt(currentRouting_);
    if (!routing || routing->target < 0) {
        showNotice(kRangeNeedsTarget, "Notice");
        p.rangeMenu->setCurrent(ControlPropertiesPanel::kRangeTitle);
        return 0;
    }
    const float v = std::clamp(partEngine_ ? partEngine_->getParameter(routing->target) : 0.0f, 0.0f, 1.0f);
    // A reference to the editor's own list: the changes below reach the editor before the control
    // is stored.
    CurvePointList& points = p.curveEditor->points();
    // With fewer than two points, minimum and maximum would hit the same point or none.
    if (points.pointCount() < 2) {
        points.clear();
        points.addPoint(0.0f, 0.0f);
        points.addPoint(1.0f, 1.0f);
    }
    switch (entry) {
    case ControlPropertiesPanel::kRangeReset:
        points.clear();
        points.addPoint(0.0f, 0.0f);
        points.addPoint(1.0f, 1.0f);
        break;
    case ControlPropertiesPanel::kRangeMinimum:
        *points.pointAt(0) = CurvePoint{0.0f, v};
        break;
    case ControlPropertiesPanel::kRangeMiddle:
        // A line of two points gets its last one doubled before index 1 is overwritten. With v at
        // 0.7, (0,0) (1,1) grows to (0,0) (1,1) (1,1) and ends as (0,0) (0.5,0.7) (1,1).
        while (points.pointCount() < 3) {
            const CurvePoint last = *points.pointAt(points.pointCount() - 1);
            points.addPoint(last.x, last.y);
        }
        *points.pointAt(1) = CurvePoint{0.5f, v};
        break;
    case ControlPropertiesPanel::kRangeMaximum:
        *points.pointAt(points.pointCount() - 1) = CurvePoint{1.0f, v};
        break;
    default:
        return 0;
    }
    if (routingsAreCurves(control.kind))
        takeEditorPoints(*routing, points);
    p.rangeMenu->setCurrent(ControlPropertiesPanel::kRangeTitle);
    return 1;
}

// Changes only the copy it is given; the caller writes that to the engine when the answer is 1.
// With Alt or Command held, position, look and kind are taken over as well, so the kinds need not
// be compatible beforehand.
int CustomControlPane::pasteTargets(CustomControl& control)
{
    const CustomControl& clip = targetsClipboard();
    const kit::Frame* frame = getFrame();
    const std::int32_t buttons = frame ? frame->getCurrentMouseButtons() : 0;
    if (buttons & (kit::kAlt | kit::kCommand)) {
        control.x = clip.x;
        control.y = clip.y;
        control.markLeft = clip.markLeft;
        control.markRight = clip.markRight;
        control.labelOffset = clip.labelOffset;
        control.width = clip.width;
        control.style = clip.style;
        control.polarity = clip.polarity;
        control.labelSize = clip.labelSize;
        control.setKind(clip.kind);
    } else if (!pasteCompatible(clip.kind, control.kind)) {
        showNotice(kPasteKindNotice, "Notice");
        return 0;
    }
    // The old routings go only after the kind test, so a refused paste leaves the control as it
    // was.
    control.removeAllRoutings();
    for (int j = 0; j < clip.getRoutingCount() && j < kMostRoutings; ++j)
        control.addRouting(*clip.routingAt(j), 0);
    control.label.assign(clip.label.text() ? clip.label.text() : "");
    SimpleString text;
    for (int k = 0; k < kChoiceTextCount && k < clip.getChoiceCount(); ++k)
        if (clip.getChoiceText(k, text))
            control.setChoiceText(k, text.text());
    return 1;
}

// Handles one changed widget of the panel. Answers 0 only when there is no panel or it does not
// own the widget; otherwise 1, even if nothing was selected or the input was refused.
int CustomControlPane::editProperty(kit::Control* widget)
{
    if (!properties_ || !properties_->owns(widget))
        return 0;
    ControlPropertiesPanel& p = *properties_;
    int newKind = 0, newSizeClass = 0;
    // 1. What needs no selection.
    if (widget == p.kindMenu) {
        // Read before the selection is looked at, so the panel follows the menu even with nothing
        // selected; step 3 uses the same two values.
        kindFromMenu(newKind, newSizeClass);
        configurePropertiesForKind(newKind);
    }
    if (widget == p.close) {
        openControlProperties(false);
        return 1;
    }
    // 2. The first selected control.
    const int i = firstSelected();
    CustomControl control;
    if (i < 0 || !engine_ || !engine_->getCustomControl(i, control))
        return 1;

    // Font size and label offset go to every selected control.
    if (widget == p.fontMenu || widget == p.offsetField) {
        const int size = std::clamp(int(p.fontMenu->getCurrent(true)), 0, 5);
        const int offset = fieldNumber(p.offsetField);
        // Only the property whose widget changed is written, so selected controls keep their
        // differing values of the other one.
        const bool font = widget == p.fontMenu;
        for (int j = 0; j < kControlCount; ++j) {
            CustomControl c;
            if (!isSlotSelected(j) || !engine_->getCustomControl(j, c))
                continue;
            if (font)
                c.labelSize = size;
            else
                c.labelOffset = offset;
            engine_->setCustomControl(j, c);
        }
        rebuildControls(0);
        showControlProperties(i);
        return 1;
    }
    for (int k = 0; k < ControlPropertiesPanel::kChoiceFields; ++k) {
        if (widget == p.captureButtons[k]) {
            onCaptureButton(k, p.captureButtons[k]->pressButtons());
            return 1;
        }
        if (widget == p.clearButtons[k]) {
            onClearButton(k);
            return 1;
        }
    }
    if (widget == p.copyTargets || widget == p.pasteTargets) {
        if (countSelected() != 1) {
            showNotice(kSelectOneNotice, "Notice");
            return 1;
        }
        if (widget == p.copyTargets) {
            // The whole control is copied because a paste with Alt or Command also needs its
            // position, look and kind.
            targetsClipboard().assign(control);
            return 1;
        }
        if (!pasteTargets(control))
            return 1;
        engine_->setCustomControl(i, control);
        rebuildControls(1);
        showControlProperties(i);
        return 1;
    }

    // 3. One change to the copy.
    bool changed = true;
    bool targetChosen = false, rangeUsed = false;
    int chosenTarget = -1;
    if (widget == p.kindMenu) {
        // Must be read before setKind: the default choice texts are filled in only when the
        // control comes from a kind without choices.
        const int previous = control.kind;
        control.polarity = 0;
        control.labelSize = newSizeClass;
        control.setKind(newKind);
        if (controlkinds::widthFollowsImage(newKind))
            control.width = -1;
        if (!controlkinds::isChoiceKind(previous))
            defaultChoiceTexts(control);
    } else if (widget == p.styleMenu) {
        // Menu entries count from 0, stored styles from 1: entry 2 is style 3, and a negative
        // entry falls back to style 1.
        control.style = std::max(0, int(p.styleMenu->getCurrent(true))) + 1;
        if (controlkinds::widthFollowsImage(control.kind))
            control.width = -1;
    } else if (widget == p.polarityMenu) {
        control.polarity = p.polarityMenu->getCurrent(true) == 1 ? 1 : 0;
    } else if (widget == p.labelField) {
        control.label.assign(p.labelField->getText().c_str());
    } else if (widget == p.widthField) {
        control.width = fieldNumber(p.widthField);
    } else if (widget == p.xField) {
        control.x = fieldNumber(p.xField);
    } else if (widget == p.yField) {
        control.y = fieldNumber(p.yField);
    } else if (widget == p.generic) {
        control.preferredTarget = -1;
        p.generic->setOn(true);
        p.displayThis->setOn(false);
    } else if (widget == p.displayThis) {
        control.preferredTarget = currentRouting_;
        p.displayThis->setOn(true);
        p.generic->setOn(false);
    } else if (widget == p.targetMenu) {
        chosenTarget = p.targetMenu->selectedParameter();
        targetChosen = true;
        // Only the first routing names a control, and only one still unnamed. The label is set on
        // the copy, so it is lost if step 4 refuses the target.
        if (currentRouting_ == 0 && std::strcmp(labelText(control), kNewControlLabel) == 0)
            control.label.assign(parameterDisplayName(chosenTarget).c_str());
    } else if (widget == p.rangeMenu) {
        rangeUsed = applyRangeEntry(control, p.rangeMenu->getCurrent(true)) == 1;
        changed = rangeUsed;
    } else if (widget == p.curveEditor) {
        // The tag is twice the point index, plus 1 for y: tag 5 is the y of point 2. With a
        // negative tag the selected point is used.
        const int tag = p.curveEditor->getTag();
        const int point = tag >= 0 ? tag / 2 : p.curveEditor->selectedPoint();
        const CurvePoint* at = p.curveEditor->points().pointAt(point);
        char text[32];
        if (at) {
            std::snprintf(text, sizeof text, "%.3f", double(tag % 2 == 0 ? at->x : at->y));
            (tag % 2 == 0 ? p.pointX : p.pointY)->setText(text);
        }
        CustomControlRouting* routing = control.routingAt(currentRouting_);
        changed = routing && routingsAreCurves(control.kind);
        if (changed)
            takeEditorPoints(*routing, p.curveEditor->points());
        // Put back to -1 so that a later change is not read with this point's tag.
        p.curveEditor->setTag(-1);
    } else if (widget == p.pointX || widget == p.pointY) {
        const float x = std::strtof(p.pointX->getText().c_str(), nullptr);
        const float y = std::strtof(p.pointY->getText().c_str(), nullptr);
        const int point = p.curveEditor->selectedPoint();
        // setSelectedPoint has to stay last: it changes the editor, which must not happen when
        // there is no routing to store the point in.
        changed = point >= 0 && control.hasRouting(currentRouting_) && point < RoutingCurveEditor::kMostPoints &&
                  p.curveEditor->setSelectedPoint(x, y);
        if (changed) {
            // Read back from the editor, so the control stores the point as the editor holds it,
            // not the raw field text.
            const CurvePoint* at = p.curveEditor->points().pointAt(point);
            control.setRoutingPoint(currentRouting_, point, at->x, at->y);
        }
    } else if (widget == p.routingMenu) {
        // Choosing or beginning a routing alters what the panel shows, not the control; only
        // deletion sets changed.
        changed = false;
        const int entry = p.routingMenu->getCurrent(true);
        if (entry == ControlPropertiesPanel::kDeleteRouting) {
            control.removeRouting(currentRouting_);
            currentRouting_ = 0;
            changed = true;
        } else if (entry == ControlPropertiesPanel::kCreateRouting) {
            // The routing comes into being when its target is chosen.
            if (control.getRoutingCount() < kMostRoutings)
                selectRouting(control.getRoutingCount(), &control);
        } else {
            onRoutingChosen(entry);
        }
    } else {
        changed = false;
        for (int k = 0; k < ControlPropertiesPanel::kChoiceFields && k < kChoiceTextCount; ++k)
            if (widget == p.choiceFields[k]) {
                control.setChoiceText(k, p.choiceFields[k]->getText().c_str());
                changed = true;
            }
    }

    // 4. A new target or range rebuilds the routing list; a routing beyond the most a
    // control takes is never written.
    if (targetChosen || rangeUsed) {
        // A refused target leaves the stored control untouched. A range entry passes -1, which
        // keeps the targets.
        if (targetChosen && (chosenTarget < 0 || currentRouting_ >= kMostRoutings ||
                             !CustomControl::isRoutableKind(control.kind)))
            changed = false;
        else
            rebuildRoutingList(control, targetChosen ? chosenTarget : -1);
    }
    // 5. Stored, shown again and the views rebuilt.
    if (changed) {
        // The panel is given only the slot index, so the copy must be in the engine before the
        // panel is filled again.
        engine_->setCustomControl(i, control);
        showControlProperties(i);
        rebuildControls(0);
    } else {
        showControlProperties(i);
    }
    return 1;
}

// No slot index comes with the report, so the slot is found by label text: the lowest slot with an
// equal label is taken. Without a match no control is changed.
void CustomControlPane::onTargetAssigned(int parameter, const CustomControl& control)
{
    if (control.getRoutingCount() == 0 || !engine_)
        return;
    int routing = 0;
    for (int j = 0; j < control.getRoutingCount(); ++j)
        if (control.routingTarget(j) == parameter) {
            routing = j;
            break;
        }
    currentRouting_ = routing;
    int slot = -1;
    CustomControl stored;
    // The loop ends at the first match, so stored still holds that slot's control for the renaming
    // below.
    for (int i = 0; i < kControlCount && slot < 0; ++i)
        if (engine_->getCustomControl(i, stored) && std::strcmp(labelText(stored), labelText(control)) == 0)
            slot = i;
    if (slot < 0)
        return;
    // The tag follows the first routing, whichever one was just assigned: target 42 with a
    // parameterBase_ of 1000 gives 1042.
    frames_[slot]->setTag(std::int32_t(control.routingTarget(0) + parameterBase_));
    // The pane's tag ranges follow the frame's new tag.
    rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    if (std::strcmp(labelText(stored), kNewControlLabel) == 0) {
        stored.label.assign(parameterDisplayName(parameter).c_str());
        engine_->setCustomControl(slot, stored);
    }
    showControlProperties(slot);
    rebuildControls(0);
}
