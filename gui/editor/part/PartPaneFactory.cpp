/*
 * Keeps one maker function per pane kind in a table of atomics and builds panes through it.
 * makePartPane hands the whole request to the maker registered for its kind; without one it builds
 * a placeholder shaped for that kind: switchable pages for envelope selectors and layer edit
 * panes, an idle client for racks, an empty pane otherwise. Placeholders with pages own them and
 * take them out of their container before forgetting them.
 */
#include "PartPaneFactory.h"

#include <atomic>

namespace {

constexpr int kKinds = int(PartPaneKind::Count);

// A null slot means that no maker is registered for the kind.
std::atomic<PartPaneMakerFunction> makers[kKinds] = {};

// Indexed by the enum's value, so the names must keep the order of PartPaneKind.
const char* const kKindNames[kKinds] = {
    "PatchInfo",    "LayerBackground", "PartNameBar", "VelocityPresets", "Vorl",         "PartSettings",
    "CustomControls", "LfoSelector",   "ModMatrix",   "ModRoutingHost",  "EnvelopeSelector", "LayerEdit",
    "EffectsRack",  "Arpeggiator",     "PatternEditor", "KeymapPresets", "PatchBrowser", "SavePane",
};

bool valid(PartPaneKind kind) { return int(kind) >= 0 && int(kind) < kKinds; }

// Envelope selectors switch between the layer's six envelopes.
constexpr int kEnvelopePages = 6;

} // namespace

const char* partPaneKindName(PartPaneKind kind) { return valid(kind) ? kKindNames[int(kind)] : "?"; }

PartPaneMakerFunction registerPartPaneMaker(PartPaneKind kind, PartPaneMakerFunction maker)
{
    // An invalid kind stores nothing and returns null, just as a first registration does.
    return valid(kind) ? makers[int(kind)].exchange(maker, std::memory_order_acq_rel) : nullptr;
}

PartPaneMakerFunction registeredPartPaneMaker(PartPaneKind kind)
{
    return valid(kind) ? makers[int(kind)].load(std::memory_order_acquire) : nullptr;
}

GOPane* makePartPane(const PartPaneRequest& request)
{
    if (!valid(request.kind))
        return nullptr;
    // A maker's null is passed on as it is; the placeholders below are no fallback for a maker
    // that fails.
    if (PartPaneMakerFunction maker = registeredPartPaneMaker(request.kind))
        return maker(request);
    switch (request.kind) {
    case PartPaneKind::LayerEdit:
        return new PlaceholderLayerEditPane(request.owner, request.index);
    case PartPaneKind::EnvelopeSelector:
        return new PlaceholderPageSwitch(request.owner, request.kind, kEnvelopePages);
    case PartPaneKind::EffectsRack:
        return new PlaceholderRackPane(request.owner);
    default:
        return new PlaceholderPartPane(request.owner, request.kind);
    }
}

// ---------------------------------------------------------------------------

PlaceholderPartPane::PlaceholderPartPane(GOControlListener* owner, PartPaneKind kind)
    : GOPane(owner, -1), kind_(kind)
{
}

PlaceholderPageSwitch::PlaceholderPageSwitch(GOControlListener* owner, PartPaneKind kind, int pages)
    : PageSwitchPane(owner, -1, 0), kind_(kind)
{
    for (int i = 0; i < pages; ++i) {
        own_.push_back(new GOPane(this, -1));
        addPage(own_.back(), nullptr);
    }
}

PlaceholderPageSwitch::~PlaceholderPageSwitch()
{
    for (GOPane* page : own_) {
        removeSubPane(page, true);
        page->forget();
    }
}

PlaceholderLayerEditPane::PlaceholderLayerEditPane(GOControlListener* owner, int)
    : LayerEditFace(owner, -1), mode_(new PlaceholderPageSwitch(nullptr, PartPaneKind::LayerEdit, 2))
{
    for (int i = 0; i < kPageCount; ++i) {
        own_.push_back(new GOPane(this, -1));
        addPage(own_.back(), nullptr);
    }
    // The switch was built in the initialiser list, before the pages existed, so it gets its owner
    // only now.
    mode_->setOwner(own_[kEditPage]);
    own_[kEditPage]->addSubPane(mode_);
}

PlaceholderLayerEditPane::~PlaceholderLayerEditPane()
{
    // The switch leaves the Edit page while that page still exists; the loop below forgets the
    // page.
    own_[kEditPage]->removeSubPane(mode_, true);
    mode_->forget();
    for (GOPane* page : own_) {
        removeSubPane(page, true);
        page->forget();
    }
}
