/*
 * Turns block-relative places into engine parameter indexes by adding the base index, so that
 * several groups can share one set of keys and names. Reads and writes both go through the engine,
 * and the object itself caches no value. Resetting and the XML round trip walk the same 25 places,
 * and one routine serves both XML directions so that written and read keys cannot drift apart.
 */
#include "InputMapperBehavior.h"

#include "RhEngine.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <iterator>

namespace {

const NamedPlace kNamed[] = {
    {0, "trig", "GUI Trigger"},
    {1, "moof", "Mouse On-Off"},
    {2, "ccof", "CC On-Off"},
    {3, "pcof", "Program Change On-Off"},
    {4, "noof", "Note On-Off"},
    {5, "stlv", "Use Stack During Live"},
    {6, "moac", "Mouse Mode"},
    {7, "ccac", "CC Mode"},
    {8, "pcac", "Program Change Mode"},
    {9, "noac", "Note Mode"},
    {10, "nxt", "Step Next"},
    {11, "prev", "Step Previous"},
    {12, "nodm", "Note Display Mode"},
    {13, "pcdm", "Program Change Display Mode"},
    {14, "MIDIch", "Channels Accepted"},
    {15, "sh", "Shortcut Display"},
    {24, "ooend", "OnOff End"},
    // The end marker of the key table; no parameter.
    {25, "total", "Final Param"},
};

bool isTextPlace(int i)
{
    return i == InputMapperBehavior::kStepNext || i == InputMapperBehavior::kStepPrevious;
}

} // namespace

GroupNameLists& InputMapperBehavior::lists()
{
    // Built on the first call and shared by every behaviour afterwards; it is not deleted. The
    // extra entry makes room for the end marker at place 25.
    static GroupNameLists* made = [] {
        auto* l = new GroupNameLists(kParameterCount + 1, kNamed, int(std::size(kNamed)));
        // Fills places 16 to 23, which the table above leaves out: slot 0 is place 16, with key
        // "p0" and name "LivePart1".
        l->setNumbered(kFirstSlotParameter, kSlotParameterCount, "p%d", 0, "LivePart%d", 1);
        return l;
    }();
    return *made;
}

InputMapperBehavior::InputMapperBehavior(const char* behaviourName, int base, RhEngine* engine)
    : GroupParamBlock(kParameterCount, &InputMapperBehavior::lists), engine_(engine)
{
    setName(behaviourName);
    setBaseIndex(base);
}

float InputMapperBehavior::value(int i) const
{
    if (!engine_ || i < 0 || i >= kParameterCount)
        return 0.0f;
    return engine_->getParameter(baseIndex + i);
}

int InputMapperBehavior::choice(int i) const
{
    return parameterValueToIndex(value(i));
}

void InputMapperBehavior::set(int i, float v)
{
    if (engine_ && i >= 0 && i < kParameterCount)
        engine_->setParameter(baseIndex + i, 0, 0, v);
}

void InputMapperBehavior::resetToDefaults()
{
    // The zeros must go first, because the switches set to 1 below lie in the same range.
    for (int i = 0; i < kParameterCount; ++i)
        set(i, 0.0f);
    for (int s = 0; s < slotCount(); ++s)
        set(kFirstSlotParameter + s, 1.0f);
    set(kControllerOnOff, 1.0f);
    set(kProgramOnOff, 1.0f);
    set(kNoteOnOff, 1.0f);
    set(kStackInLive, 0.0f);
}

void InputMapperBehavior::serializeParameters(XmlElement& element, int writing)
{
    if (!engine_)
        return;
    const StringList& keys = lists().keys;
    // Stops at place 24, so the "total" marker never becomes an attribute.
    for (int i = 0; i < kParameterCount; ++i) {
        const char* key = keys.textAt(i);
        if (!key[0])
            continue;
        if (isTextPlace(i))
            engine_->serializeTextParameter(element, key, baseIndex + i, writing, nullptr);
        else
            engine_->serializeFloatParameter(element, key, baseIndex + i, writing, nullptr, 1, 0.0f);
    }
}

void InputMapperBehavior::writeXml(XmlElement& parent)
{
    parent.openTag(name.text());
    serializeParameters(parent, 1);
    parent.endAttributes();
    parent.closeTag(name.text());
}

void InputMapperBehavior::readXml(XmlElement& element)
{
    // The element's name is not checked here; the caller picks the element that belongs to this
    // behaviour.
    serializeParameters(element, 0);
}
