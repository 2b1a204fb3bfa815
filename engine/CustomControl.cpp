/*
 * Keeps one custom control's settings, owns its routings and converts values between the control
 * and its targets in both directions. Copies go through assign, which duplicates each routing, so
 * two controls never share one. mapRoutingValue follows a curve forwards; controlValueForTarget
 * runs it backwards or, for stepped kinds, searches the step table. Nothing here locks, so callers
 * that share a control between threads have to keep edits and reads apart.
 */
#include "CustomControl.h"

#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

float clampUnit(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

} // namespace

CustomControl::CustomControl() = default;

CustomControl::~CustomControl()
{
    removeAllRoutings();
}

CustomControl::CustomControl(const CustomControl& other) : CustomControl()
{
    assign(other);
}

CustomControl& CustomControl::operator=(const CustomControl& other)
{
    assign(other);
    return *this;
}

bool CustomControl::isRoutableKind(int kind)
{
    switch (kind) {
    case 0:
    case 5:
    case 14:
    case 16:
    case 17:
    case 18:
        return false;
    default:
        // Kinds 22 to 34 are excluded as a block, so 21 and 35 are both routable.
        return kind < 22 || kind > 34;
    }
}

bool CustomControl::isSteppedKind(int kind)
{
    return kind == 10 || kind == 11 || kind == 13 || kind == 15 || kind == 21;
}

void CustomControl::assign(const CustomControl& other)
{
    if (&other == this)
        return;
    label.assign(&other.label);
    displaySwitch = other.displaySwitch;
    x = other.x;
    y = other.y;
    markLeft = other.markLeft;
    markRight = other.markRight;
    labelOffset = other.labelOffset;
    width = other.width;
    style = other.style;
    polarity = other.polarity;
    labelSize = other.labelSize;
    preferredTarget = other.preferredTarget;
    kind = other.kind;
    choiceTexts.copyFrom(other.choiceTexts, 1);
    // The old routings are freed before the copies go in. The self check above matters here:
    // without it the source's routings would be gone before they were read.
    removeAllRoutings();
    for (int j = 0; j < other.getRoutingCount(); ++j)
        routings.addPointer(new CustomControlRouting(*other.routingAt(j)));
    page = other.page;
    layer = other.layer;
}

// The marks stay as they are; routings and position are reset only when the flags ask for it.
void CustomControl::clear(int deleteRoutings, int resetPosition)
{
    if (resetPosition) {
        x = 0;
        y = 0;
    }
    labelOffset = 0;
    width = 0;
    kind = 0;
    page = 0;
    layer = 0;
    displaySwitch = 1;
    polarity = 0;
    if (deleteRoutings)
        removeAllRoutings();
    label.assign("");
    choiceTexts.clear();
    style = 0;
    labelSize = 2;
    preferredTarget = 0;
}

void CustomControl::setKind(int newKind)
{
    kind = newKind;
    if (newKind == 19 || newKind == 20 || !isRoutableKind(newKind))
        removeAllRoutings();
}

int CustomControl::routingTarget(int j) const
{
    const CustomControlRouting* r = routingAt(j);
    return r != nullptr ? r->target : -1;
}

int CustomControl::getRouting(int j, CustomControlRouting& out) const
{
    const CustomControlRouting* r = routingAt(j);
    if (r == nullptr)
        return 0;
    out.copyRouting(*r);
    return 1;
}

int CustomControl::setRouting(int j, const CustomControlRouting& routing)
{
    CustomControlRouting* r = routingAt(j);
    if (r == nullptr)
        return 0;
    r->copyRouting(routing);
    return 1;
}

int CustomControl::addRouting(const CustomControlRouting& routing, int force)
{
    // With no routings this answers -1, the same as for a full control, so -1 alone does not tell
    // the two cases apart.
    if (!force && !isRoutable())
        return getRoutingCount() - 1;
    for (int j = 0; j < getRoutingCount(); ++j) {
        CustomControlRouting* r = routingAt(j);
        if (r->target == routing.target) {
            // Overwriting the match in place keeps its index and works on a full control too,
            // because the limit is checked only after this loop.
            r->copyRouting(routing);
            return j;
        }
    }
    // Patch files and the designer alike never grow a control past its routing pages.
    if (getRoutingCount() >= kMostRoutings)
        return -1;
    routings.addPointer(new CustomControlRouting(routing));
    return getRoutingCount() - 1;
}

int CustomControl::addRoutingTo(int parameter, int force)
{
    CustomControlRouting routing;
    routing.target = parameter;
    return addRouting(routing, force);
}

void CustomControl::removeRouting(int j)
{
    CustomControlRouting* r = routingAt(j);
    if (r == nullptr || j < 0)
        return;
    routings.removeAt(j);
    delete r;
}

void CustomControl::removeAllRoutings()
{
    // The list holds bare pointers, so each routing has to be deleted before clear forgets them.
    for (int j = 0; j < routings.count(); ++j)
        delete routingAt(j);
    routings.clear();
}

bool CustomControl::findRouting(int parameter, int& j) const
{
    // A control of kind 0 counts as empty here, even if it still holds routings.
    if (kind == 0)
        return false;
    for (int k = 0; k < getRoutingCount(); ++k) {
        if (routingAt(k)->target == parameter) {
            j = k;
            return true;
        }
    }
    return false;
}

int CustomControl::setRoutingPoint(int j, int p, float px, float py)
{
    CustomControlRouting* r = routingAt(j);
    if (r == nullptr || p < 0)
        return 0;
    // A point beyond the end grows the curve: with 2 points and p = 4, three are added at (px,
    // py), and the two in between keep those coordinates.
    while (r->pointCount() <= p)
        r->addPoint(px, py);
    r->pointAt(p)->x = px;
    r->pointAt(p)->y = py;
    return 1;
}

int CustomControl::countStepValues() const
{
    const CustomControlRouting* r = routingAt(0);
    if (r == nullptr)
        return 0;
    int n = 0;
    for (float v : r->stepValues)
        if (CustomControlRouting::isStepSet(v))
            ++n;
    return n;
}

bool CustomControl::mapRoutingValue(int j, float xValue, float& yValue) const
{
    const CustomControlRouting* r = routingAt(j);
    const float v = r != nullptr ? r->yAtX(xValue) : CurvePointList::kNoValue;
    // yValue is filled on failure too, with the unclamped input, so a caller can use it without
    // checking the answer.
    if (v == CurvePointList::kNoValue) {
        yValue = xValue;
        return false;
    }
    yValue = clampUnit(v);
    return true;
}

bool CustomControl::controlValueForTarget(int j, float targetValue, float& value) const
{
    const CustomControlRouting* r = routingAt(j);
    if (r == nullptr) {
        value = targetValue;
        return false;
    }
    if (isStepped()) {
        // The lowest matching step wins when two hold the same value. An unset step holds -1 and
        // so cannot match a target value in 0..1.
        for (int s = 0; s < CustomControlRouting::kStepCount; ++s) {
            if (std::fabs(r->stepValues[s] - targetValue) < 0.001f) {
                value = indexToParameterValue(s);
                return true;
            }
        }
        value = targetValue;
        return false;
    }
    const float xValue = r->xAtY(targetValue);
    if (xValue == CurvePointList::kNoValue) {
        value = targetValue;
        return false;
    }
    value = clampUnit(xValue);
    return true;
}

int CustomControl::getChoiceText(int i, SimpleString& out) const
{
    if (i < 0 || i >= choiceTexts.count()) {
        out.assign("");
        return 0;
    }
    out.assign(choiceTexts.textAt(i));
    return 1;
}

int CustomControl::setChoiceText(int i, const char* text)
{
    if (i < 0 || i >= kChoiceCount)
        return 0;
    // Grows the list up to i first: writing index 3 into an empty list adds four "unnamed" entries
    // and then replaces the last.
    while (choiceTexts.count() <= i)
        choiceTexts.addCString("unnamed");
    choiceTexts.setItem(i, text);
    return 1;
}
