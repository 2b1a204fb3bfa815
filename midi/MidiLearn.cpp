/*
 * Holds MIDI learn bindings, copies them, describes them as text and converts parameter values for
 * targets with discrete choices. A learn owns its capture points and its library item, and each
 * point may own an item too, so copying duplicates these objects and reset deletes them. Points
 * are appended in call order; sorting is a separate call, needed after adding when order matters.
 * The value conversions need only a choice count, so they also work without a learn.
 */
#include "MidiLearn.h"

#include "ArrayRoom.h"
#include "LibraryItemRef.h"
#include "NoteNames.h"
#include "ValueConversions.h"

// The caller owns the result. The cast is there because copyFrom takes a non-const pointer.
LibraryItemRef* copyLibraryItem(const LibraryItemRef* item)
{
    if (!item)
        return nullptr;
    LibraryItemRef* copy = new LibraryItemRef();
    copy->copyFrom(const_cast<LibraryItemRef*>(item));
    return copy;
}

// ---- MidiLearnCapturePoint -------------------------------------------------

MidiLearnCapturePoint::MidiLearnCapturePoint() : name("", SimpleString::zeroed) {}

MidiLearnCapturePoint::~MidiLearnCapturePoint() { delete item; }

void MidiLearnCapturePoint::reset()
{
    value = -1;
    paramValue = -1.0f;
    // The text is emptied in its own buffer and the length recomputed to agree with the new
    // terminator; a name with no buffer is left alone.
    if (name.isAllocated()) {
        name.buffer()[0] = 0;
        name.recomputeLength();
    }
    guiView = -1;
    guiPage = 0;
    delete item;
    item = nullptr;
}

void MidiLearnCapturePoint::assign(const MidiLearnCapturePoint& other)
{
    // Without this test, assigning a point to itself would delete the item and then copy from the
    // deleted object.
    if (&other == this)
        return;
    value = other.value;
    paramValue = other.paramValue;
    name.assign(other.name.text());
    guiView = other.guiView;
    guiPage = other.guiPage;
    delete item;
    item = copyLibraryItem(other.item);
}

// ---- MidiLearn ---------------------------------------------------------------

MidiLearn::MidiLearn() : capturePoints(8) { reset(); }

MidiLearn::~MidiLearn()
{
    // The array holds bare pointers, so the points have to be deleted through reset before freeAll
    // gives up the storage.
    reset();
    capturePoints.freeAll();
}

void MidiLearn::reset()
{
    target = -1;
    kind = kLearnKindController;
    number = -1;
    inverted = 0;
    toggled = 0;
    enabled = 1;
    choiceCount = 0;
    delete item;
    item = nullptr;
    clearCapturePoints();
    rangeOn = 0;
    rangeMin = 0;
    rangeMax = 127;
    nrpn = 0;
    activation = 0;
    flex = 0;
    guiView = -1;
    guiPage = 0;
    endless = 0;
    endlessDirection = 1;
    endlessLast = 64;
}

void MidiLearn::assign(const MidiLearn& other)
{
    if (&other == this)
        return;
    target = other.target;
    kind = other.kind;
    number = other.number;
    channel = other.channel;
    inverted = other.inverted;
    toggled = other.toggled;
    enabled = other.enabled;
    choiceCount = other.choiceCount;
    delete item;
    item = copyLibraryItem(other.item);
    // The old points go first, then each source point is copied into a new object in the source's
    // order, so a sorted list stays sorted.
    clearCapturePoints();
    for (int i = 0; i < other.capturePointCount(); ++i) {
        MidiLearnCapturePoint* point = new MidiLearnCapturePoint();
        point->assign(*other.getCapturePoint(i));
        appendCapturePoint(point);
    }
    rangeOn = other.rangeOn;
    rangeMin = other.rangeMin;
    rangeMax = other.rangeMax;
    nrpn = other.nrpn;
    activation = other.activation;
    flex = other.flex;
    guiView = other.guiView;
    guiPage = other.guiPage;
    endless = other.endless;
    endlessDirection = other.endlessDirection;
    endlessLast = other.endlessLast;
}

MidiLearnCapturePoint* MidiLearn::getCapturePoint(int i) const
{
    return static_cast<MidiLearnCapturePoint*>(capturePoints.pointerAt(i));
}

void MidiLearn::clearCapturePoints()
{
    for (int i = 0; i < capturePoints.count(); ++i)
        delete getCapturePoint(i);
    capturePoints.clear();
}

MidiLearnCapturePoint* MidiLearn::addCapturePoint(std::int32_t value, float paramValue, const char* name,
                                                  std::int8_t guiView, std::uint8_t guiPage,
                                                  const LibraryItemRef* item)
{
    MidiLearnCapturePoint* point = new MidiLearnCapturePoint();
    point->value = value;
    point->paramValue = paramValue;
    if (name && *name)
        point->name.assign(name);
    point->guiView = guiView;
    point->guiPage = guiPage;
    point->item = copyLibraryItem(item);
    appendCapturePoint(point);
    return point;
}

void MidiLearn::appendCapturePoint(MidiLearnCapturePoint* point)
{
    capturePoints.add(&point);
}

MidiLearnCapturePoint* MidiLearn::detachCapturePoint(int i)
{
    MidiLearnCapturePoint* point = getCapturePoint(i);
    // Once removed, the point is no longer deleted with the list; that duty passes to the caller.
    if (point)
        capturePoints.removeAt(i);
    return point;
}

void MidiLearn::sortCapturePoints(int* follow)
{
    auto** points = static_cast<MidiLearnCapturePoint**>(capturePoints.items());
    int n = capturePoints.count();
    for (int i = 1; i < n; ++i) {
        MidiLearnCapturePoint* moving = points[i];
        int j = i;
        // Insertion sort: the strict comparison leaves equal values in their order, and a point
        // still being captured, value -1, moves ahead of those at 0 and above.
        while (j > 0 && points[j - 1]->value > moving->value) {
            points[j] = points[j - 1];
            if (follow && *follow == j - 1)
                *follow = j;
            --j;
        }
        points[j] = moving;
        if (follow && *follow == i)
            *follow = j;
    }
}

void MidiLearn::reserveCapturePoints(int extra)
{
    reserveArrayRoom(capturePoints, extra);
}

// Builds the text in a fixed order: message kind and number, capture points, choice count, then
// the switches and the GUI page. A kind without a case adds nothing to the first part.
void MidiLearn::describe(SimpleString& out, int shortForm, int hiResCoarseMin, const char* filter) const
{
    switch (kind) {
    case kLearnKindHostAutomation:
        out.appendFormat("Host Automation ID: %d", number);
        break;
    case kLearnKindNote: {
        SimpleString note("", SimpleString::zeroed);
        noteName(number, &note, 0, 1, 1);
        out.appendFormat(shortForm ? "%s" : "Note %s", note.text());
        break;
    }
    case kLearnKindController:
        if (nrpn) {
            out.append("NRPN");
        } else {
            out.append("CC");
            // Controllers 0 to 31 have their fine half 32 higher: number 1 with hiResCoarseMin 0
            // gives "CC HiRes(33) 1". A negative hiResCoarseMin leaves the note out.
            if (hiResCoarseMin >= 0 && hiResCoarseMin <= number && number < 32)
                out.appendFormat(" HiRes(%d)", number + 32);
        }
        // A negative number is shown as 0; cast directly, -1 would become a huge unsigned value.
        out.appendFormat(" %s", formatThousands(static_cast<std::uint64_t>(number < 0 ? 0 : number)));
        if (rangeOn)
            out.appendFormat(" Range %d-%d", rangeMin, rangeMax);
        break;
    case kLearnKindProgram:
        out.appendFormat(shortForm ? "PG %d" : "Program Change %d", number);
        break;
    default:
        break;
    }
    if (capturePointCount() > 0) {
        out.append(" Captured");
        bool first = true;
        for (int i = 0; i < capturePointCount(); ++i) {
            const MidiLearnCapturePoint* point = getCapturePoint(i);
            // With a filter, points that have no item or another item name are passed over. They
            // leave first untouched, so no comma leads the list.
            if (filter && (!point->item || point->item->name.compare(filter) != 0))
                continue;
            if (!first)
                out.append(",");
            first = false;
            if (point->value < 0)
                out.append(" <in progress>=");
            else
                out.appendFormat(" %d=", point->value);
            // A choice name wins, then item and library in the long form; otherwise the value is
            // printed with two significant digits.
            if (!point->name.isEmpty() && choiceCount == kLearnNamedChoices)
                out.appendFormat("'%s'", point->name.text());
            else if (!shortForm && point->item)
                out.appendFormat("%s (%s)", point->item->name.text(), point->item->library.text());
            else
                out.appendFormat("%.2g", static_cast<double>(point->paramValue));
            if (point->guiPage != 0)
                out.appendFormat(" (G=%d)", point->guiPage);
        }
    }
    // kLearnNamedChoices is a marker, not a quantity, so it is not printed as a count.
    if (choiceCount > 0 && choiceCount != kLearnNamedChoices)
        out.appendFormat(" (%d choices)", choiceCount);
    if (flex)
        out.append(" Flex-Learn");
    if (inverted)
        out.append(" Inverted");
    if (toggled)
        out.append(" Toggled");
    if (!enabled)
        out.append(" Disabled");
    if (activation)
        out.append(" Activation");
    if (endless)
        out.append(" Endless");
    if (guiPage != 0)
        out.appendFormat(" GUI=%d", guiPage);
}

int MidiLearn::choiceFromHostValue(int choiceCount, float* value)
{
    // One choice would make the divisor below 0, and the named-choices marker is no real count;
    // both leave the value as it was.
    if (choiceCount < 2 || choiceCount == kLearnNamedChoices || !value)
        return 0;
    int index = parameterValueToIndex(*value);
    // The first choice maps to 0 and the last to 1: with 5 choices, index 2 becomes 2 / 4 = 0.5.
    float x = static_cast<float>(index) / static_cast<float>(choiceCount - 1);
    *value = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return 1;
}

int MidiLearn::snapToChoice(int choiceCount, float* value)
{
    if (choiceCount < 2 || choiceCount == kLearnNamedChoices || !value)
        return 0;
    // With 5 choices, 0.5 gives 2.5 and so index 2, undoing choiceFromHostValue; 1.0 gives 5 and
    // is held to index 4. Both ends are settled before the cast, since converting NaN or an
    // out-of-range float to int is undefined.
    float x = static_cast<float>(choiceCount) * *value;
    int index;
    if (!(x > 0.0f))
        index = 0;  // NaN included
    else if (x >= static_cast<float>(choiceCount - 1))
        index = choiceCount - 1;
    else
        index = static_cast<int>(x);
    *value = indexToParameterValue(index);
    return 1;
}
