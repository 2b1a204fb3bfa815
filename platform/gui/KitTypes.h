#pragma once
// Geometry, colours, mouse and key codes and the few process-wide values that every
// part of the view kit shares.
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Mouse buttons and modifier keys, as every view handler receives them.
enum : std::int32_t {
    kLButton = 0x02,
    kMButton = 0x04,
    kRButton = 0x08,
    kShift = 0x10,
    kCommand = 0x20,
    kAlt = 0x40,
    kControl = 0x80,
    kDoubleClick = 0x400,
};
// The default-value click: exactly the left button with command.
constexpr std::int32_t kDefaultValueClick = kLButton | kCommand;

// Answers of the mouse handlers.
enum MouseResult : std::int32_t {
    kMouseHandled = 1,
    kMouseNotHandled = 2,
    kMouseHandledNoMore = 3,  // handled; no moves or mouse up wanted
};

// The editor's magnification: window units are frame units times this. Main thread only.
extern float guiScale;

struct Point {
    double x = 0;
    double y = 0;
    Point() = default;
    Point(double px, double py) : x(px), y(py) {}
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

// Left and top belong to the rectangle, right and bottom do not.
struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    Rect() = default;
    Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    static Rect ofSize(double x, double y, double w, double h) { return Rect(x, y, x + w, y + h); }

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(const Point& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool intersects(const Rect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    Rect& offset(double dx, double dy)
    {
        left += dx; right += dx; top += dy; bottom += dy;
        return *this;
    }
    Rect& inset(double dx, double dy)
    {
        left += dx; right -= dx; top += dy; bottom -= dy;
        return *this;
    }
    // The common part; empty (all zero) when there is none.
    Rect intersection(const Rect& o) const;
    // The smallest rectangle holding both; an empty operand is ignored.
    Rect united(const Rect& o) const;
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// Red, green, blue, alpha bytes. (255, 255, 255, 0) is "no colour": a background,
// frame or font colour equal to it is never drawn.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    Color() = default;
    constexpr Color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const Color& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
    bool isNoColor() const;
};
constexpr Color kNoColor(255, 255, 255, 0);
constexpr Color kBlack(0, 0, 0, 255);
constexpr Color kWhite(255, 255, 255, 255);
constexpr Color kRed(255, 0, 0, 255);

// A key as the views see it: a character (0 for none) or one of the virtual keys below,
// with the modifier bits of the mouse buttons (shift, command, alt, control).
enum VirtualKey : std::int32_t {
    kKeyNone = 0,
    kKeyBack = 1,
    kKeyTab,
    kKeyReturn,
    kKeyEscape,
    kKeySpace,
    kKeyEnd,
    kKeyHome,
    kKeyLeft,
    kKeyUp,
    kKeyRight,
    kKeyDown,
    kKeyPageUp,
    kKeyPageDown,
    kKeyDelete,
    kKeyEnter,  // the keypad's enter
};
struct KeyCode {
    std::int32_t character = 0;
    std::int32_t virtualKey = kKeyNone;
    std::int32_t modifiers = 0;
};
// Answer of the key handlers when the key was not taken.
constexpr std::int32_t kKeyNotHandled = -1;

// What a drag carries into a view: files (their paths) or plain texts.
struct DragItem {
    enum Kind { File, Text };
    Kind kind = File;
    std::string data;
};
using DragItems = std::vector<DragItem>;
// The paths of the file items, in order.
std::vector<std::string> dragItemPaths(const DragItems& items);

// The view kit runs on the main thread only. Debug builds stop a call from any other
// thread; release builds let it pass.
void checkMainThread(const char* where);

// Shared ownership by explicit counts: a new object holds one reference, `forget`
// drops one and deletes the object at zero.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;
    void remember() { ++references_; }
    virtual void forget();
    int getNbReference() const { return references_; }

private:
    int references_ = 1;
};

// Makes `slot` hold `value`, remembering the new object and forgetting the old one.
// False when it already held it.
template <class T>
bool replaceRemembered(T*& slot, T* value)
{
    if (slot == value)
        return false;
    if (value)
        value->remember();
    if (slot)
        slot->forget();
    slot = value;
    return true;
}

} // namespace kit
