/*
 * Lays out the mixer strips from fixed pixel offsets and keeps them in step with the engine. The
 * constructor creates the controls first and copies the engine's current values into them last.
 * After that, user changes leave through `valueChanged`, parameter values arrive through
 * `setParameter`, and `updateMeters` pulls peaks when called. The strip arrays are filled only up
 * to `strips_`, so loops and accessors stay below that count. A null engine is allowed: the strips
 * are still built, but show defaults and idle meters.
 */
#include "MixerPane.h"
#include "WindowCaptions.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "MuteSoloButtons.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cstdio>

namespace {

// The names' colour: the toolkit's highlight colour.
const kit::Color kHighlight(250, 224, 135, 255);

// A peak as the meters take it: NaN and negatives give 0, above 1 gives 1, so
// that a wild sample cannot pin a meter or poison the sums.
float meterLevel(float peak)
{
    // The negated test is deliberate: a comparison with NaN is false, so NaN lands here too, while
    // `peak <= 0.0f` would let it through.
    if (!(peak > 0.0f))
        return 0.0f;
    return std::min(peak, 1.0f);
}

PopupMenu* makeStripMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag)
{
    auto* menu = new PopupMenu(x, y, listener, tag, true, false, 0, 46);
    PopupMenu::applyStandardLook(menu, kHighlight, false);
    // At 17 high, the channel menu at 106 ends at 123, which leaves 4 pixels before the output
    // menu at 127.
    resizeControl(menu, 46, 17);
    return menu;
}

} // namespace

// `strips_` is clamped before anything uses it, because it bounds the fixed arrays: a `partCount`
// of 12 gives 8 strips, and -3 gives none.
MixerPane::MixerPane(int x, int y, GOControlListener* owner, std::int32_t tagBase, int partCount, int reserved,
                     DadudOzuduv* engine, std::int32_t firstPartParameter, std::int32_t parametersPerPart,
                     kit::Bitmap* background)
    : GOPane(owner, -1),
      engine_(engine),
      tagBase_(tagBase),
      strips_(std::max(0, std::min(partCount, kMaxStrips)))
{
    // The parts' own parameters never reach this pane: it shows the master's.
    (void)reserved;
    (void)firstPartParameter;
    (void)parametersPerPart;

    // 1. The background, and the parts' mute and solo buttons. The pane's own
    // rectangle starts at the window's corner, as its controls' places do.
    setBackground(background, x, y);
    {
        // Measured from 0, 0, so the offset adds to the size: x = 10 with an 880 wide background
        // puts the right edge at 890. Without a background, 880 by 560 still holds eight strips,
        // whose last output menu ends at y + 557.
        const kit::Rect area(0, 0, x + (background ? background->getWidth() : 880),
                             y + (background ? background->getHeight() : 560));
        setViewSize(area, false);
        setMouseableArea(area);
    }
    // Created before the loop because each strip places its two buttons through `moveButton`.
    muteSolo_.reset(new MuteSoloButtons(strips_, tagBase_ + kMuteOffset, tagBase_ + kSoloOffset, this,
                                        BitmapCache::getBitmap(kMuteBitmapId),
                                        BitmapCache::getBitmap(kSoloBitmapId)));

    SliderArguments level;
    level.handleId = kLevelHandleId;
    level.trackId = kLevelTrackId;
    level.highlightHandle = BitmapCache::getBitmap(kLevelHighlightId);

    // 2. The strips.
    for (int i = 0; i < strips_; ++i) {
        const int r = kStripPitch * i;
        level_[i] = new LabelledHorizSlider(x + 419, y + 105 + r, this, tagBase_ + kLevelOffset + i, level,
                                            kMeterType, 0, 16);
        level_[i]->setDefaultValue(unityGainKnob());
        // The level is set here, so the engine pass at the end leaves its tag out.
        level_[i]->setValue(engine_ ? engine_->getParameter(tagBase_ + kLevelOffset + i) : unityGainKnob());
        // The control covers its meter below the track, so that it is drawn where it
        // lies; the mouse still reaches the slider only.
        const kit::Rect sliderArea = level_[i]->getMouseableArea();
        // The mouse area was read before the view grows and is put back afterwards, so widening
        // the view cannot widen the clickable part.
        level_[i]->setViewSize(level_[i]->getViewSize().united(level_[i]->meter->getViewSize()), false);
        level_[i]->setMouseableArea(sliderArea);
        addControl(level_[i]);

        name_[i] = new TextLabel(x + 189, y + 115 + r, 211, 22, nullptr, 0.0f, -1, 0);
        name_[i]->setFontColor(kHighlight);
        name_[i]->setBackColor(kit::Color(255, 255, 255, 0));
        name_[i]->setMouseEnabled(false);
        addView(name_[i]);
        // Over the name: a click on it goes to the owner, which shows the part.
        click_[i] = new WhiteTextLabel(x + 176, y + 115 + r, this, 224, 22);
        addControl(click_[i]);

        channel_[i] = makeStripMenu(x + 53, y + 106 + r, this, tagBase_ + kChannelOffset + i);
        for (int c = 1; c <= kChannelEntries; ++c) {
            char text[16];
            std::snprintf(text, sizeof text, "CH. %d", c);
            channel_[i]->addEntry(text);
        }
        addControl(channel_[i]);

        output_[i] = makeStripMenu(x + 53, y + 127 + r, this, tagBase_ + kOutputOffset + i);
        for (int o = 0; o < kOutputEntries; ++o) {
            char text[16];
            std::snprintf(text, sizeof text, "OUT %c", char('A' + o));
            output_[i]->addEntry(text);
        }
        addControl(output_[i]);

        muteSolo_->moveButton(true, i, x + 115, y + 114 + r);
        muteSolo_->moveButton(false, i, x + 139, y + 114 + r);

        pan_[i] = new BitmapKnob(x + 584, y + 111 + r, this, tagBase_ + kPanOffset + i, nullptr, nullptr, nullptr,
                                 0, 0);
        pan_[i]->setDefaultValue(0.5f);
        // Size 0 and a null pointer: the attribute's presence alone is the mark.
        pan_[i]->setAttribute(kNoDataAttribute, 0, nullptr);
        addControl(pan_[i]);
        static const int kSendX[kSends] = {670, 722, 774, 826};
        for (int k = 0; k < kSends; ++k) {
            // Sends are numbered strip by strip: strip 2, send 3 gives 145 + 4 * 2 + 3 = 156 above
            // the tag base.
            const std::int32_t tag = tagBase_ + kSendOffset + kSends * i + k;
            send_[i][k] = new BitmapKnob(x + kSendX[k], y + 111 + r, this, tag, nullptr, nullptr, nullptr, 0, 0);
            send_[i][k]->setDefaultValue(0.0f);
            send_[i][k]->setAttribute(kNoDataAttribute, 0, nullptr);
            addControl(send_[i][k]);
        }
    }
    placeCaptions(this, CaptionSet::Mixer, x, y);
    // 3. The mute and solo buttons last, above the strips.
    muteSolo_->addToPane(this);

    // Runs once the controls and the mute and solo buttons are in the pane, so that the values
    // find them. Virtual calls inside a constructor resolve to this class, so a subclass's
    // `setParameter` would not be used here.
    if (engine_)
        for (int i = 0; i < strips_; ++i) {
            const std::int32_t tags[] = {tagBase_ + kChannelOffset + i, tagBase_ + kOutputOffset + i,
                                         tagBase_ + kPanOffset + i,     tagBase_ + kMuteOffset + i,
                                         tagBase_ + kSoloOffset + i};
            for (std::int32_t tag : tags)
                setParameter(tag, engine_->getParameter(tag));
            for (int k = 0; k < kSends; ++k) {
                const std::int32_t tag = tagBase_ + kSendOffset + kSends * i + k;
                setParameter(tag, engine_->getParameter(tag));
            }
        }
}

MixerPane::~MixerPane()
{
    // The buttons are this pane's views; the set only holds their lists.
    muteSolo_.reset();
    deleteOwnedViews();
}

float MixerPane::updateMeters(float* leftSum, float* rightSum, int chosenPart, float* chosenLeft,
                              float* chosenRight)
{
    float lefts = 0.0f, rights = 0.0f, means = 0.0f;
    // Without an engine the loop never runs, and the sums and the answer are 0.
    for (int i = 0; i < strips_ && engine_; ++i) {
        if (!engine_->part(i))
            continue;
        // Taking a peak clears it, so this must stay the only take per side in a pass; the meter,
        // the sums and the chosen part share these two values.
        const float left = meterLevel(engine_->takePartPeak(i, 0));
        const float right = meterLevel(engine_->takePartPeak(i, 1));
        const float mean = (left + right) * 0.5f;
        if (LevelMeter* meter = level_[i]->meter) {
            meter->setLevel(mean);
            // The slider's view was widened over its meter in the constructor, so marking the
            // slider dirty redraws the meter as well.
            if (meter->isDirty())
                level_[i]->setDirty(true);
        }
        // Each part is limited to 1 but the sums are not: eight parts at full level give 8.
        lefts += left;
        rights += right;
        means += mean;
        // If `chosenPart` matches no strip, or its part has no engine, the chosen outputs are left
        // untouched, so the caller must set them beforehand.
        if (i == chosenPart) {
            if (chosenLeft)
                *chosenLeft = left;
            if (chosenRight)
                *chosenRight = right;
        }
    }
    if (leftSum)
        *leftSum = lefts;
    if (rightSum)
        *rightSum = rights;
    return means;
}

void MixerPane::setParameter(std::int32_t index, float value)
{
    GOPane::setParameter(index, value);
    // The pointer is empty early in construction and again during destruction, hence the test.
    if (muteSolo_)
        muteSolo_->soloChanged(index, value);
}

void MixerPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // The change itself goes first, so the owner has handled the new bus before the notice
    // arrives.
    GOPane::valueChanged(context, control);
    if (!control)
        return;
    for (int i = 0; i < strips_; ++i)
        if (control == output_[i]) {
            output_[i]->setDirty(true);
            if (owner_) {
                // The notice lives on the stack, so the owner must not keep its address after the
                // call returns.
                HiddenControl notice(kOutputChangedTag, 0.0f);
                owner_->valueChanged(context, &notice);
            }
            return;
        }
}

void MixerPane::setPartName(int part, const char* name)
{
    // Out-of-range parts are ignored, so callers may pass a part number beyond the strips shown.
    if (!holds(part) || !name_[part])
        return;
    name_[part]->setText(name ? name : "");
    name_[part]->setDirty(true);
}
