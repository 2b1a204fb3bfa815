#pragma once
// A knob, slider, switch or text choice together with its caption, placed and moved as
// one control: the composite's tag, listener and value are those of its inner control,
// and the caption is laid out around it (centred on it, or the control centred under a
// wider caption).
#include "CompositeControl.h"
#include "GOControlListener.h"

#include <cstdint>

class BitmapKnob;
class CycleSwitch;
class HorizSlider;
class LevelMeter;
class PolyLineView;
class SteppedKnob;
class StereoLevelMeter;
class StringList;
class StyledTextLabel;
class TextChoiceControl;
class TextLabel;
class ToggleButton;
class VertSlider;

namespace kit {
class FontDesc;
}

// What a slider is built from (beside its position, listener and tag), as the slider's
// own constructor takes it.
struct SliderArguments {
    std::int32_t style = 0;
    std::int32_t setting = 0;
    kit::Bitmap* background = nullptr;
    std::int32_t handleId = -1;
    std::int32_t trackId = -1;
    double backgroundX = 0;
    double backgroundY = 0;
    double trackLength = -1;
    kit::Bitmap* highlightHandle = nullptr;
    kit::Bitmap* handle = nullptr;
    kit::Bitmap* track = nullptr;
};

// What a bitmap knob is built from beside its position, listener and tag.
struct KnobArguments {
    kit::Bitmap* backgroundPicture = nullptr;
    kit::Bitmap* film = nullptr;
    kit::Bitmap* highlightFilm = nullptr;
    double pictureX = 0;
    double pictureY = 0;
};

class LabelledToggleButton : public CompositeControl {
public:
    LabelledToggleButton(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap,
                         std::int32_t captionWidth, std::int32_t captionHeight, const char* text, std::int32_t gap);
    const char* getTypeName() const override { return "LabelledToggleButton"; }

    ToggleButton* button;
    TextLabel* caption;
};

class LabelledToggleWithStrip : public CompositeControl {
public:
    LabelledToggleWithStrip(double x, double y, GOControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap,
                            std::int32_t captionWidth, std::int32_t captionHeight, const char* text,
                            std::int32_t captionDx, std::int32_t captionDy, kit::Bitmap* strip,
                            std::int32_t stripStates);
    ~LabelledToggleWithStrip() override;
    const char* getTypeName() const override { return "LabelledToggleWithStrip"; }

    // Shows the strip at `state` in place of the button (or the button again); with
    // notify the strip's listener hears of the strip, then of the composite.
    void showStrip(std::int32_t state, bool stripOn, bool notify);

    ToggleButton* button;
    CycleSwitch* strip = nullptr;
    TextLabel* caption;

private:
    // Marks the composite for redrawing on every editor idle while it has a strip.
    class Redraw : public IdleClient {
    public:
        explicit Redraw(LabelledToggleWithStrip& owner) : owner_(owner) {}
        void idle() override;

    private:
        LabelledToggleWithStrip& owner_;
    };
    Redraw redraw_{*this};
    GOControlListener* idleHost_ = nullptr;
};

// A styled caption centred on a row, with a rule from each side of the text to the row's
// ends when the text leaves room for them.
class RuledCaption : public CompositeControl {
public:
    RuledCaption(double x, double y, double width, double height, kit::ControlListener* listener, std::int32_t tag,
                 bool toggleMode, bool frameFollowsSwap, bool colorSetsOn, const kit::Color& onFont,
                 const kit::Color& offFont, const kit::Color& onFrame, const kit::Color& offFrame,
                 const kit::Color& onBack, const kit::Color& offBack, bool thickFrameWhenOn, std::int32_t frameWidth,
                 const kit::Color& ruleColour, kit::FontDesc* font, const char* text);
    const char* getTypeName() const override { return "RuledCaption"; }

    StyledTextLabel* label;
    PolyLineView* leftRule = nullptr;
    PolyLineView* rightRule = nullptr;
};

class LabelledKnob : public CompositeControl {
public:
    LabelledKnob(double x, double y, GOControlListener* listener, std::int32_t tag, const KnobArguments& knobArguments,
                 std::int32_t captionWidth, std::int32_t captionHeight, const char* text, std::int32_t gap);
    const char* getTypeName() const override { return "LabelledKnob"; }

    BitmapKnob* knob;
    TextLabel* caption;
};

class LabelledSteppedKnob : public CompositeControl {
public:
    // k1, k2 and k3 are the knob's label box width, command-click flag and label radius
    // offset; the caption height is also the knob's label box height.
    LabelledSteppedKnob(double x, double y, std::int32_t value, kit::Bitmap* bitmap, kit::ControlListener* listener,
                        std::int32_t tag, const StringList* texts, std::int32_t k1, bool k2, std::int32_t k3,
                        std::int32_t captionWidth, std::int32_t captionHeight, const char* text, std::int32_t gap);
    const char* getTypeName() const override { return "LabelledSteppedKnob"; }

    void setTextStyle(std::int32_t textMode, kit::FontDesc* font, const kit::Color& colour);
    std::int32_t getChoiceCount(char* text) override;

    SteppedKnob* knob;
    TextLabel* caption;
};

class CaptionedHorizSlider : public CompositeControl {
public:
    CaptionedHorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                         const SliderArguments& sliderArguments, std::int32_t captionWidth,
                         std::int32_t captionHeight, const char* text, std::int32_t gap);
    const char* getTypeName() const override { return "CaptionedHorizSlider"; }

    HorizSlider* slider;
    TextLabel* caption;
};

class LabelledVertSlider : public CompositeControl {
public:
    LabelledVertSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                       const SliderArguments& sliderArguments, std::int32_t captionWidth, std::int32_t captionHeight,
                       const char* text, std::int32_t gap);
    const char* getTypeName() const override { return "LabelledVertSlider"; }

    VertSlider* slider;
    TextLabel* caption;
};

// A stereo level meter with its caption centred under it. It only shows levels: the
// meter and the caption take no click.
class LabelledLevelMeter : public CompositeControl {
public:
    // The meter as StereoLevelMeter's constructor takes it (tag -1, meter type 0);
    // the caption cw by ch, gap below the meter.
    LabelledLevelMeter(double x, double y, kit::Bitmap* barBitmap, kit::Bitmap* background, std::int32_t barX,
                       std::int32_t barY, std::int32_t barGap, std::int32_t cw, std::int32_t ch, const char* text,
                       std::int32_t gap);
    const char* getTypeName() const override { return "LabelledLevelMeter"; }
    // Sizes the meter (a meter without pictures), the caption following it.
    void setMeterSize(const kit::Rect& size);

    StereoLevelMeter* meter;
    TextLabel* caption;

private:
    std::int32_t captionWidth_, captionHeight_, gap_;
};

// A horizontal slider with a level meter beside it.
class LabelledHorizSlider : public CompositeControl {
public:
    LabelledHorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                        const SliderArguments& sliderArguments, std::int32_t meterType, double meterDx,
                        double meterDy);
    const char* getTypeName() const override { return "LabelledHorizSlider"; }

    LevelMeter* meter;
    HorizSlider* slider;
};

// A horizontal slider with two level meters (left and right) beside it.
class DoubleLabelledHorizSlider : public CompositeControl {
public:
    DoubleLabelledHorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                              const SliderArguments& sliderArguments, std::int32_t meterType, double meterDx,
                              double firstMeterDy, double secondMeterDy);
    const char* getTypeName() const override { return "DoubleLabelledHorizSlider"; }

    LevelMeter* firstMeter;
    LevelMeter* secondMeter;
    HorizSlider* slider;
};

// A row or column of text choices with a caption. With an entry tag base of 0 or more
// the composite stands for one parameter of a row: a click on entry i makes its tag
// base + i.
class LabelledTextChoice : public CompositeControl {
public:
    LabelledTextChoice(double x, double y, double width, double height, kit::ControlListener* listener,
                       std::int32_t tag, std::int32_t entryTagBase, const StringList* entries, bool vertical,
                       kit::Bitmap* choiceBitmap, std::int32_t ignored, const kit::Color& normalColour,
                       const kit::Color& selectedColour, std::int32_t choiceSetting, kit::FontDesc* captionFont,
                       const kit::FontDesc* choiceFont, std::int32_t choiceMargin, std::int32_t captionWidth,
                       std::int32_t captionHeight, const char* text, std::int32_t gap);
    const char* getTypeName() const override { return "LabelledTextChoice"; }

    std::int32_t getChoiceIndex() const;
    // With restore the construction tag comes back; otherwise the entry under the
    // position picks the tag.
    void chooseAt(bool restore, const kit::Point& position);
    std::int32_t getChoiceCount(char* text) override;
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;

    TextChoiceControl* choice;
    TextLabel* caption;
    std::int32_t entryTagBase;
    std::int32_t constructionTag;
    std::int32_t centringPending = 1;

private:
    bool vertical_;
    std::int32_t margin_;
};
