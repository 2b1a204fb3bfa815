/*
 * Defines controls that draw no content of their own and serve to carry a value or message through
 * the control interface. Message payloads travel as view attributes, and the static readers fetch
 * them from a plain view, so a receiver needs no cast.
 */
#include "SenderControls.h"

#include <cstddef>

namespace {

// The toolkit's unit rectangle, as a constant of this file so that sender controls
// built by static initialisers of other files never see it unmade.
const kit::Rect kSenderRect(0, 0, 1, 1);

// Returns zero when the attribute is missing or its stored size differs from T, so callers cannot
// tell that from a carried zero.
template <class T>
T readAttribute(const kit::View& view, std::int32_t id)
{
    T value{};
    std::size_t size = 0;
    if (!view.getAttribute(id, sizeof value, &value, size) || size != sizeof value)
        return T{};
    return value;
}

} // namespace

HiddenControl::HiddenControl(std::int32_t tag, float value) : Control(kSenderRect, nullptr, tag)
{
    value_ = value;
    // Starts equal to value_, so the two show no difference at first.
    oldValue_ = value;
}

MessageControl::MessageControl(std::int32_t first, std::int32_t second) : Control(kSenderRect, nullptr, kTag)
{
    value_ = 0;
    setAttribute(kFirstAttribute, sizeof first, &first);
    setAttribute(kSecondAttribute, sizeof second, &second);
}

std::int32_t MessageControl::first(const kit::View& control)
{
    return readAttribute<std::int32_t>(control, kFirstAttribute);
}

std::int32_t MessageControl::second(const kit::View& control)
{
    return readAttribute<std::int32_t>(control, kSecondAttribute);
}

FloatMessageControl::FloatMessageControl(float value) : Control(kSenderRect, nullptr, kTag)
{
    value_ = 0;
    setAttribute(kAttribute, sizeof value, &value);
}

float FloatMessageControl::carried(const kit::View& control)
{
    return readAttribute<float>(control, kAttribute);
}

NotifierControl::NotifierControl() : Control(kSenderRect, nullptr, kTag) {}

void NotifierControl::draw(kit::DrawContext* context)
{
    (void)context;
}
