#pragma once
// Invisible controls that exist only to carry a tag, a value or a few numbers to a
// listener's valueChanged where no real control sends. They have no listener and no
// background, draw nothing and are never added to a container; senders build them on
// the stack or keep them as members.
#include "Control.h"

#include <cstdint>

// A tag and a value.
class HiddenControl : public kit::Control {
public:
    HiddenControl(std::int32_t tag, float value);
    const char* getTypeName() const override { return "HiddenControl"; }
};

// Tag -14 and two integers under the view attributes 0 and 1 (for example a new editor
// size or a view's left and top); value 0.
class MessageControl : public kit::Control {
public:
    enum : std::int32_t { kTag = -14, kFirstAttribute = 0, kSecondAttribute = 1 };
    MessageControl(std::int32_t first, std::int32_t second);
    const char* getTypeName() const override { return "MessageControl"; }
    // The integers as a receiver reads them back (0 when absent).
    static std::int32_t first(const kit::View& control);
    static std::int32_t second(const kit::View& control);
};

// Tag -17 and one float under the view attribute 7; value 0.
class FloatMessageControl : public kit::Control {
public:
    enum : std::int32_t { kTag = -17, kAttribute = 7 };
    explicit FloatMessageControl(float value);
    const char* getTypeName() const override { return "FloatMessageControl"; }
    static float carried(const kit::View& control);
};

// Tag -2: "the contents changed". Browser views keep one and send copies whose tag
// they change to -3.
class NotifierControl : public kit::Control {
public:
    enum : std::int32_t { kTag = -2, kOtherTag = -3 };
    NotifierControl();
    const char* getTypeName() const override { return "NotifierControl"; }
    void draw(kit::DrawContext* context) override;
};
