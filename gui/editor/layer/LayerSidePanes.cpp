/*
 * Builds the selector and routing panes of a layer's Edit page and registers their makers with the
 * part pane factory. Each selector creates its preset panes in index order and adds them as pages,
 * so a page number is also an envelope or LFO number. Changes of the envelope switch arrive in
 * valueChanged, which turns the page, and showPage in turn sets the switch and the picture. The
 * destructors take the panes out of their holder before releasing them. Linking to the envelope
 * editor is a separate call, made once both panes exist.
 */
#include "LayerSidePanes.h"

#include "EditorBitmaps.h"
#include "EnvelopeEditPane.h"
#include "EnvelopePresetsPane.h"
#include "ImageControl.h"
#include "LfoPresetsPane.h"
#include "ModRoutingPane.h"
#include "ModSourceMenu.h"
#include "PartPaneFactory.h"
#include "PresetMenus.h"
#include "StepEnvelopePane.h"
#include "StripSwitches.h"
#include "SynthEngine.h"

namespace {

// The routing pane as its host on the layer's Edit page builds it.
constexpr double kHostRoutingMenuWidth = 189;
constexpr double kHostRoutingSliderWidth = 70;
const kit::Color kHostRoutingOnColour(0, 0, 0);
const kit::Color kHostRoutingOffColour(0x46, 0x49, 0x56);
// The layer's Env page has four envelope pages.
constexpr int kLinkedEnvelopePages = 4;

// Takes the page out of its holder first and then gives up the caller's reference, so the holder
// is not left with a released page. The caller's pointer is nulled, and a null page is skipped.
void dropOwnedPage(PageSwitchPane* holder, GOPane*& page)
{
    if (!page)
        return;
    holder->removeSubPane(page, true);
    page->forget();
    page = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The envelope selector

EnvelopeSelectorPane::EnvelopeSelectorPane(double x, double y, std::int32_t layerBase, std::int32_t partBase,
                                           GOControlListener* owner, kit::Bitmap*, SynthEngine* engine, int layer,
                                           bool knobFlag)
    : PageSwitchPane(owner, layerBase, 0)
{
    switch_ = new StripSwitch(x + 592, y + 372, kSwitchStates, getBitmap(kSwitchBitmapId), this, -1, nullptr, 1, false);
    addControl(switch_);
    // The modulation envelopes' picture, over every page.
    picture_ = new ImageControl(x + 741, y + 493, getBitmap(kPictureBitmapId), nullptr, -1);
    // The picture lies over the pages, so it must not take the mouse from the controls beneath; it
    // stays hidden until showPage decides.
    picture_->setMouseEnabled(false);
    picture_->setVisible(false);
    addView(picture_);
    for (int i = 0; i < kPresetPanes; ++i) {
        panes_[i] = new EnvelopePresetsPane(i, x, y, layerBase, partBase, this, engine, layer, knobFlag);
        addPage(panes_[i], nullptr);
    }
    // The switch and picture have to exist by now, because this class's showPage uses both.
    showPage(0, false);
}

EnvelopeSelectorPane::~EnvelopeSelectorPane()
{
    for (EnvelopePresetsPane*& pane : panes_) {
        GOPane* page = pane;
        // A reference to GOPane* cannot bind to an EnvelopePresetsPane*, so a local copy is passed
        // and the array slot is nulled by hand.
        dropOwnedPage(this, page);
        pane = nullptr;
    }
    deleteOwnedViews();
}

void EnvelopeSelectorPane::showPage(std::int32_t index, bool force)
{
    PageSwitchPane::showPage(index, force);
    // The pages outnumber the switch states: index 3 moves the switch, while 4 and 5 turn the page
    // and leave the switch where it was. The picture shows from index 2 on, so for 2 to 5.
    if (index >= 0 && index < kSwitchStates) {
        switch_->setIndex(index);
        switch_->setDirty(true);
    }
    picture_->setVisible(index >= kFirstPictureEnvelope);
    picture_->setDirty(true);
}

void EnvelopeSelectorPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == switch_)
        showPage(switch_->getIndex(), false);
    // The switch's own change is passed to the base class as well, after the page has turned.
    GOPane::valueChanged(context, control);
}

std::int32_t EnvelopeSelectorPane::idle()
{
    // Pages that are not shown get no idle call from here; with no current page the result is 0.
    GOPane* shown = pageAt(getCurrentPage());
    return shown ? shown->idle() : 0;
}

int EnvelopeSelectorPane::currentEnvelope() const { return switch_->getIndex(); }

// ---------------------------------------------------------------------------
// The LFO selector

LfoSelectorPane::LfoSelectorPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                                 kit::Bitmap*, RhEngine* engine, int lfoCount)
    : SwitchedPagePane(lfoCount, getBitmap(kSwitchBitmapId), std::int32_t(x + 118), std::int32_t(y + 372), owner,
                       parameterBase, nullptr),
      count_(lfoCount < 0 ? 0 : lfoCount > kLfoCount ? kLfoCount : lfoCount)
{
    // count_ is clamped to 0..kLfoCount, so a request for 9 builds six panes and -1 builds none,
    // which keeps this loop inside panes_.
    for (int k = 0; k < count_; ++k) {
        panes_[k] = new LfoPresetsPane(k, x, y, parameterBase, this, engine);
        addPage(panes_[k], nullptr);
    }
    showPage(0, false);
}

LfoSelectorPane::~LfoSelectorPane()
{
    // Walks all the slots, not just count_ of them; the unfilled ones are null and dropOwnedPage
    // skips them.
    for (LfoPresetsPane*& pane : panes_) {
        GOPane* page = pane;
        dropOwnedPage(this, page);
        pane = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The routing host

ModRoutingHostPane::ModRoutingHostPane(double x, double y, std::int32_t partBase, GOControlListener* owner,
                                       kit::Bitmap*, SynthEngine* engine, int layer, int extended)
    : GOPane(owner, partBase)
{
    routing_ = new ModRoutingPane(x, y, partBase, this, engine, layer, extended, kHostRoutingMenuWidth,
                                  kHostRoutingOnColour, kHostRoutingOffColour, kHostRoutingSliderWidth, -1, -1, -1, -1);
    addSubPane(routing_);
}

ModRoutingHostPane::~ModRoutingHostPane()
{
    // Same order as for the selector pages: out of this pane first, then released, and only then
    // are the remaining views deleted.
    removeSubPane(routing_, true);
    routing_->forget();
    routing_ = nullptr;
    deleteOwnedViews();
}

std::int32_t ModRoutingHostPane::idle() { return routing_->idle(); }

// ---------------------------------------------------------------------------

void linkEnvelopeSelectorPresets(PageSwitchPane* selector, StepEnvelopePane* editor)
{
    // A selector of another class makes the cast null, and the call then does nothing.
    auto* envelopes = dynamic_cast<EnvelopeSelectorPane*>(selector);
    if (!envelopes || !editor)
        return;
    for (int i = 0; i < kLinkedEnvelopePages; ++i) {
        EnvelopePresetsPane* pane = envelopes->presetsPane(i);
        if (!pane)
            continue;
        // The editor becomes the preset owner even when it has no page i; the menus are linked
        // only if that page and its menu exist.
        pane->presetMenu()->setPresetOwner(editor);
        EnvelopeEditPane* page = editor->editor(i);
        if (page && page->presetMenu())
            pane->presetMenu()->linkWith(page->presetMenu(), true);
    }
}

namespace {

GOPane* makeLfoSelectorPane(const PartPaneRequest& request)
{
    return new LfoSelectorPane(request.x, request.y, request.paneBase, request.owner, request.background,
                               request.engine, LfoSelectorPane::kLfoCount);
}

GOPane* makeEnvelopeSelectorPane(const PartPaneRequest& request)
{
    // The lowest bit of the index picks the layer: 2 gives layer 0 and 3 gives layer 1. The cast
    // passes null if the engine is not a SynthEngine.
    return new EnvelopeSelectorPane(request.x, request.y, request.paneBase, request.firstParameter, request.owner,
                                    request.background, dynamic_cast<SynthEngine*>(request.engine), request.index & 1,
                                    true);
}

GOPane* makeModRoutingHostPane(const PartPaneRequest& request)
{
    return new ModRoutingHostPane(request.x, request.y, request.firstParameter, request.owner, request.background,
                                  dynamic_cast<SynthEngine*>(request.engine), request.index & 1, extendedModulation);
}

} // namespace

// Has to run before the factory is asked for one of these three kinds, since this is where their
// makers are registered.
void installLayerSidePanes()
{
    registerPartPaneMaker(PartPaneKind::LfoSelector, makeLfoSelectorPane);
    registerPartPaneMaker(PartPaneKind::EnvelopeSelector, makeEnvelopeSelectorPane);
    registerPartPaneMaker(PartPaneKind::ModRoutingHost, makeModRoutingHostPane);
}
