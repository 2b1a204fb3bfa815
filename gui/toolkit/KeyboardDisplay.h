#pragma once
// A passive picture of the 128-note keyboard, 768 x 39 units, on which a pane marks
// notes with coloured rectangles (style 1) or dots (style 0), for example the keys a
// zone or a learn covers, optionally with octave numbers under the C keys. A plain
// view: no value, no listener, and it ignores the mouse.
#include "GrowableArray.h"
#include "View.h"

#include <cstdint>

class KeyboardDisplay : public kit::View {
public:
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 39;
    static constexpr std::int32_t kOctaveBitmapId = 8315;
    static constexpr std::int32_t kLastOctaveBitmapId = 8317;

    struct Mark {
        std::int32_t note;
        kit::Color color;
        std::int32_t style;
    };

    // The settings are kept for the owner; the display reads none of them. The
    // octaves drawn are (keyCount + 11) / 12; octave i is labelled i + offset - 5 when
    // octave numbers are on.
    KeyboardDisplay(double x, double y, std::int32_t setting1, std::int32_t setting2, std::int32_t keyCount,
                    std::int32_t setting3, std::int32_t octaveNumbers, std::int32_t octaveNumberOffset,
                    void* pointerSetting);
    const char* getTypeName() const override { return "KeyboardDisplay"; }

    // With `add` appends the mark (an equal one may exist already); without it removes
    // every mark of that note and that style. A note outside 0..127 is ignored.
    void setMark(std::int32_t note, const kit::Color& color, bool add, std::int32_t style);
    // Removes every mark of the style.
    void clearMarks(std::int32_t style);

    int markCount() const { return marks_.count(); }
    const Mark& markAt(int i) const { return *static_cast<const Mark*>(marks_.itemRef(i)); }
    std::int32_t getKeyCount() const { return keyCount_; }
    // The number of octave pictures drawn.
    std::int32_t octaveCount() const;
    // The rectangle a mark on the note fills (style 1) or centres its dot in (style
    // 0): the black key's upper 23 units, or the white key's part below the black keys.
    kit::Rect keyRect(std::int32_t note) const;

    void draw(kit::DrawContext* context) override;

    void* pointerSetting() const { return pointerSetting_; }
    std::int32_t setting(int which) const { return which == 0 ? setting1_ : which == 1 ? setting2_ : setting3_; }

private:
    void* pointerSetting_;
    std::int32_t setting1_;
    std::int32_t setting2_;
    std::int32_t keyCount_;
    std::int32_t setting3_;
    std::int32_t octaveNumbers_;
    std::int32_t octaveNumberOffset_;
    GrowableArray marks_;
};

// True for the pitch classes of the black keys (1, 3, 6, 8 and 10).
bool isBlackKey(std::int32_t note);
