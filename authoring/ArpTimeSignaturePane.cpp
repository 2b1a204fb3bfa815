/*
 * Shows a small panel that edits one arpeggiator's time signature and passes the choice to the
 * part's engine. The constructor draws ground, border and captions, then embeds a
 * TimeSignaturePane that reports back to this pane under kChoiceTag and starts from the engine's
 * present setting. valueChanged keeps that tag for itself and writes the value to the engine;
 * other controls go on to GOPane. The engine may be null: the panel still draws, and choices then
 * do nothing.
 */
#include "ArpTimeSignaturePane.h"

#include "ArtStyle.h"
#include "BitmapCache.h"
#include "Control.h"
#include "RhLayeredSynth.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "TimeSignaturePane.h"

#include <cstdio>

namespace {

// The steppers' arrows, the ones the arpeggiator page's preset menu has.
constexpr std::int32_t kUpArrowId = 50131;
constexpr std::int32_t kDownArrowId = 50132;
constexpr double kInset = 10;
constexpr double kTitleTop = 6;
constexpr double kCaptionTop = 26;
constexpr double kMenuTop = 40;

} // namespace

ArpTimeSignaturePane::ArpTimeSignaturePane(double x, double y, GOControlListener* owner, RhLayeredSynth* engine,
                                           int part)
    : GOPane(owner, kChoiceTag), engine_(engine)
{
    // A darker ground than the window's, and a border drawn inside the panel's edges.
    auto* background = new TextLabel(x, y, kWidth, kHeight, nullptr, 0, -1, 1);
    background->setBackColor(kit::art::kEdge);
    addControl(background);
    auto* border = new TextLabel(x, y, kWidth, kHeight, nullptr, 0, -1, 1);
    border->setFrameColor(kit::art::kScale);
    addControl(border);
    char title[64];
    // Part 0 reads as "PART 1" in the title.
    std::snprintf(title, sizeof title, "PART %d ARP TIME SIGNATURE", part + 1);
    addControl(new FittedTextLabel(x + kInset, y + kTitleTop, title, kit::art::kTitle));
    addControl(new FittedTextLabel(x + kInset, y + kCaptionTop, "Signature", kit::art::kCaption));
    addControl(new FittedTextLabel(x + kInset + TimeSignaturePane::kVariantMenuOffsetX, y + kCaptionTop, "Variant",
                                   kit::art::kCaption));

    views_ = new TimeSignaturePane(x + kInset, y + kMenuTop, kChoiceTag, this, BitmapCache::getBitmap(kUpArrowId),
                                   BitmapCache::getBitmap(kDownArrowId));
    // The pattern is the arpeggiator's own: its first entry reads "Original".
    views_->showGrooveSignature(nullptr);
    addSubPane(views_);
    if (engine_)
        views_->setParameter(kChoiceTag, engine_->arpTimeSignature());
}

ArpTimeSignaturePane::~ArpTimeSignaturePane()
{
    // views_ is used again after it leaves the sub-pane list, so forget() has to follow
    // removeSubPane.
    removeSubPane(views_, true);
    static_cast<GOPane*>(views_)->forget();
    deleteOwnedViews();
}

void ArpTimeSignaturePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control->getTag() == kChoiceTag) {
        if (engine_)
            engine_->setArpTimeSignature(control->getValue());
        // Returns even without an engine, so the tag stays inside this pane.
        return;
    }
    GOPane::valueChanged(context, control);
}
