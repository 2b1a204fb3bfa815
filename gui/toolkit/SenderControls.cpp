#include "SenderControls.h"

#include <cstddef>

const kit::Rect unitRect(0, 0, 1, 1);

namespace {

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

HiddenControl::HiddenControl(std::int32_t tag, float value) : Control(unitRect, nullptr, tag)
{
    value_ = value;
    oldValue_ = value;
}

MessageControl::MessageControl(std::int32_t first, std::int32_t second) : Control(unitRect, nullptr, kTag)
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

FloatMessageControl::FloatMessageControl(float value) : Control(unitRect, nullptr, kTag)
{
    value_ = 0;
    setAttribute(kAttribute, sizeof value, &value);
}

float FloatMessageControl::carried(const kit::View& control)
{
    return readAttribute<float>(control, kAttribute);
}

NotifierControl::NotifierControl() : Control(unitRect, nullptr, kTag) {}

void NotifierControl::draw(kit::DrawContext* context)
{
    (void)context;
}
