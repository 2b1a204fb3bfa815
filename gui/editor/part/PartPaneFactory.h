#pragma once
// Where the part editor gets the panes that other folders build: the patch browser
// (gui/browser), the custom control pane (gui/custom-pages) and the panes of the
// part and layer pages. Each kind has one maker; a kind nobody registered gets a
// placeholder pane, so that the editor's page tree, page switching and header work
// whatever is there yet.
//
// Who registers: a library above this one (gui/custom-pages) from its own start-up
// call; for a pane of a library below (gui/browser, which this library reaches
// through gui/main), a maker in this library next to installPartEditor; tests
// register stand-ins. Once at start-up (main thread), before the first part editor:
//
//     GOPane* makePatchBrowser(const PartPaneRequest& request)
//     {
//         // request.owner is the pane's owner (the part editor), request.engine
//         // the part engine, request.firstParameter the part's first index,
//         // request.setup the window's objects (indexes, database, notices).
//         return new ItemBrowserPane(...);
//     }
//     registerPartPaneMaker(PartPaneKind::PatchBrowser, makePatchBrowser);
//
// The editor owns what a maker returns and deletes it with forget() (after taking it
// out of its containers; a pane deletes its own views). A maker that returns null
// fails the editor's construction: everything built so far is taken down again,
// newest first, and the window keeps its stand-in pane.
#include "PagePanes.h"

#include <cstdint>
#include <string>

class Index;
class LibraryItemRef;
class PartEditor;
class RhEngine;
struct PartEditorSetup;

namespace kit {
class Bitmap;
}

enum class PartPaneKind : int {
    PatchInfo,         // per layer (index 0 or 1): the layer's information pane
    LayerBackground,   // the layer pages' background pane
    PartNameBar,       // the header row of the part
    VelocityPresets,   // page "Vel"
    Vorl,              // page "Vorl"
    PartSettings,      // page "Main"
    CustomControls,    // page "Custom"
    LfoSelector,
    ModMatrix,         // per layer; a page of the browser page's layer switch
    ModRoutingHost,    // per layer
    EnvelopeSelector,  // per layer; must be a PageSwitchPane (linked under 2311)
    LayerEdit,         // per layer, pages "A" and "B"; must be a LayerEditFace
    EffectsRack,       // index 0 "Aux", 1 layer A, 2 layer B, 3 "Comm"
    Arpeggiator,       // page "Arp" (without a pattern host)
    PatternEditor,     // page "Pattern" (with a pattern host)
    KeymapPresets,     // page "Keymap" (with a pattern host)
    PatchBrowser,      // page 1 of the browser page's switch
    SavePane,          // the patch browser's save pane
    Count
};

const char* partPaneKindName(PartPaneKind kind);

// What a maker is told.
struct PartPaneRequest {
    PartPaneKind kind = PartPaneKind::PatchInfo;
    int index = 0;                      // the layer (0 A, 1 B) or the rack
    std::int32_t x = 0;                 // the pane's place
    std::int32_t y = 0;
    GOControlListener* owner = nullptr; // the part editor's pane face
    std::int32_t firstParameter = 0;    // P of the part
    std::int32_t paneBase = 0;          // the pane's first parameter (the layer base, P + 2169, ...)
    RhEngine* engine = nullptr;
    PartEditor* editor = nullptr;
    const PartEditorSetup* setup = nullptr;
    kit::Bitmap* background = nullptr;  // the part background the pane draws behind it
};

using PartPaneMakerFunction = GOPane* (*)(const PartPaneRequest& request);

// Replaces the maker of a kind; null brings the placeholder back. Returns the maker
// it replaced.
PartPaneMakerFunction registerPartPaneMaker(PartPaneKind kind, PartPaneMakerFunction maker);
PartPaneMakerFunction registeredPartPaneMaker(PartPaneKind kind);
// The registered maker's pane, or a placeholder.
GOPane* makePartPane(const PartPaneRequest& request);

// What the part editor needs of a layer's edit pane: its pages (0 the "Edit" page,
// 4 the sound-source browser, 5 and 6 the other sub-pages), the mode page switch of
// its Edit page, and the browser that gets the layer menu.
class LayerEditFace : public PageSwitchPane {
public:
    static constexpr std::int32_t kEditPage = 0;
    static constexpr std::int32_t kSoundSourceBrowserPage = 4;
    static constexpr std::int32_t kSynthPages = 6;

    LayerEditFace(GOControlListener* owner, std::int32_t paneId) : PageSwitchPane(owner, paneId, 0) {}
    virtual PageSwitchPane* modePageSwitch() = 0;
    virtual GOPane* editPage() = 0;
    virtual GOPane* soundSourceBrowser() = 0;
    // The layer's envelope editor (its "Env" page); null when the pane has none.
    virtual GOPane* envelopeEditor() { return nullptr; }
    // The title of the synth page on show ("MAIN", "FM", "RING", "WS", "HARM",
    // "GRAN"); null when the pane shows none.
    static constexpr const char* kHarmonicsPage = "HARM";
    static constexpr const char* kGranularPage = "GRAN";
    virtual const char* shownSynthPage() const { return nullptr; }
    const char* getTypeName() const override { return "LayerEditFace"; }
    // What the sound-source browser appends to the source's name: " [c]" for a
    // source of compressed sample files, else empty.
    virtual void setSourceNameSuffix(const char* suffix) { sourceNameSuffix_ = suffix ? suffix : ""; }
    // The layer's sound source by name (or "(empty)"), and its picture looked up in
    // the index (none: the empty picture), on the panes that show it.
    virtual void showSoundSource(const char* name, LibraryItemRef* item, Index* index)
    {
        (void)name;
        (void)item;
        (void)index;
    }
    const std::string& sourceNameSuffix() const { return sourceNameSuffix_; }

private:
    std::string sourceNameSuffix_;
};

// The pane that stands in for a kind nobody registered: empty, named by its kind.
class PlaceholderPartPane : public GOPane {
public:
    PlaceholderPartPane(GOControlListener* owner, PartPaneKind kind);
    PartPaneKind kind() const { return kind_; }
    const char* getTypeName() const override { return "PlaceholderPartPane"; }
    const char* kindName() const { return partPaneKindName(kind_); }

private:
    PartPaneKind kind_;
};

// A placeholder of a kind that switches pages (envelope selector).
class PlaceholderPageSwitch : public PageSwitchPane {
public:
    PlaceholderPageSwitch(GOControlListener* owner, PartPaneKind kind, int pages);
    ~PlaceholderPageSwitch() override;
    PartPaneKind kind() const { return kind_; }
    const char* getTypeName() const override { return "PlaceholderPageSwitch"; }

private:
    PartPaneKind kind_;
    std::vector<GOPane*> own_;
};

// An effects rack that joins the window's idle calls: the part editor registers its
// client while the rack lives.
class RackIdleSource {
public:
    virtual ~RackIdleSource() = default;
    virtual IdleClient* rackIdleClient() = 0;
};

// A placeholder effects rack: it joins the window's idle calls as the rack does and
// counts them.
class PlaceholderRackPane : public PlaceholderPartPane, public RackIdleSource {
public:
    explicit PlaceholderRackPane(GOControlListener* owner) : PlaceholderPartPane(owner, PartPaneKind::EffectsRack) {}
    IdleClient* rackIdleClient() override { return &client_; }
    int idleCalls() const { return client_.calls; }

private:
    struct Client : IdleClient {
        void idle() override { ++calls; }
        int calls = 0;
    } client_;
};

// A placeholder layer edit pane: seven empty pages, the Edit page holding a mode page
// switch of two empty pages, page 4 standing for the sound-source browser.
class PlaceholderLayerEditPane : public LayerEditFace {
public:
    static constexpr int kPageCount = 7;
    PlaceholderLayerEditPane(GOControlListener* owner, int layer);
    ~PlaceholderLayerEditPane() override;
    PageSwitchPane* modePageSwitch() override { return mode_; }
    GOPane* editPage() override { return own_[kEditPage]; }
    GOPane* soundSourceBrowser() override { return own_[kSoundSourceBrowserPage]; }
    const char* getTypeName() const override { return "PlaceholderLayerEditPane"; }

private:
    std::vector<GOPane*> own_;
    PlaceholderPageSwitch* mode_;
};
