#pragma once
// The page of one layer of a part (the part editor's pages "A" and "B"): itself a page
// switch over the layer's overview "Edit", the envelope editor "Env", the filter page
// "Filter", the modulation matrix "Mod Matrix", the layer's sound-source browser, a
// blank page and the synth pages, which a second switch chooses among "MAIN", "FM",
// "RING", "WS" and "HARM". Transparent click areas over the artwork move between the
// pages; seven section lamps say which synthesis sections play, and the voice
// multiplier's lamps and on switches follow the engine's "vma" and "vmt". Every other
// control change goes on to the part editor. Main thread only.
#include "LayerSubPage.h"
#include "PartPaneFactory.h"

#include <cstdint>

class BrowserOwner;
class BrowserPartHost;
class Index;
class LayerEditPage;
class RhEngine;
class StepEnvelopePane;
class SwitchedPagePane;
class TriStateButton;
class WhiteTextLabel;
struct PartPageKindRecord;

// What the pane is built from. The part editor's maker fills it from the part editor;
// the panes it names (routing host, selectors, background) stay the part editor's.
struct LayerEditSetup {
    std::int32_t x = 0;                        // the pane's origin
    std::int32_t y = 0;
    GOControlListener* owner = nullptr;        // the part editor
    std::int32_t layerBase = 0;                // b = P + 7 + 422 x layer
    int layer = 0;
    RhEngine* engine = nullptr;
    std::int32_t partBase = 0;                 // P
    PageGroup* pageGroup = nullptr;
    GOPane* routingHost = nullptr;             // the layer's routing host
    GOPane* lfoSelector = nullptr;             // the part's LFO selector
    PageSwitchPane* envelopeSelector = nullptr;  // the layer's envelope selector
    GOPane* layerBackground = nullptr;         // the part's layer background
    PartPageKindRecord* pageKind = nullptr;    // the window's record of the page shown
    Index* instrumentIndex = nullptr;          // what the sound-source browser lists
    BrowserOwner* browserOwner = nullptr;
    kit::Bitmap* browserBackground = nullptr;
    BrowserPartHost* browserHost = nullptr;    // loads the browser's chosen source
    // Pages made by the caller instead of the pane (the pane owns them from then on):
    // a synth page per section and the Edit page's source pane.
    LayerSubPage* sectionPages[LayerSubPage::kSectionCount] = {};
    LayerSubPage* sourcePane = nullptr;
    // The Filter page, whose preset selector the Edit page shows too.
    LayerSubPage* filterPage = nullptr;
};

class LayerEditPane : public LayerEditFace {
public:
    // The layer's picture, or on the sound-source browser's page the plain panel colour
    // in its place: the picture's frame lines would run behind the browser's columns.
    void drawBackgroundRect(kit::DrawContext* context, const kit::Rect& updateRect) override;
    enum Page : std::int32_t {
        kEdit = 0,
        kEnv = 1,
        kFilter = 2,
        kModMatrix = 3,
        kBrowser = 4,
        kBlank = 5,
        kSynth = 6,
    };
    enum SynthPage : std::int32_t { kMainPage = 0, kFmPage, kRingPage, kWaveShaperPage, kHarmonicsPage };
    enum Area : int { kA1 = 0, kA2, kA3, kA4, kB1, kB2, kB3, kAreaCount };
    // Layer parameters this pane handles, from the layer's base.
    static constexpr std::int32_t kMultiplierTypeOffset = 25;  // "vmt"
    static constexpr std::int32_t kMultiplierOffset = 26;      // "vma"
    static constexpr std::int32_t kLayerOnOffset = 196;        // "onoff"
    static constexpr std::int32_t kFmOffset = 79;              // "fm"
    static constexpr std::int32_t kRingOffset = 86;            // "am"
    static constexpr std::int32_t kWaveShaperOffset = 409;     // "act"
    // The multiplier is on above this value.
    static constexpr float kMultiplierOnThreshold = 0.01f;
    // A lamp whose section can be turned on but is not.
    static constexpr float kDimLamp = 0.3f;
    // Engine feature bits of the module groups.
    static constexpr int kWaveShaperFeature = 0x40000;
    static constexpr int kMultiplierFeature = 0x10000;
    // Page groups.
    static constexpr std::int32_t kEnvelopeGroup = 2311;
    static constexpr std::int32_t kModMatrixGroup = 8261;
    // The undo token of turning the layer on for its browser.
    static constexpr int kBrowserUndoToken = 811;
    // Bundle bitmaps.
    static constexpr std::int32_t kBackgroundId = 6330;
    static constexpr std::int32_t kSynthSwitchId = 6322;
    static constexpr std::int32_t kLampId = 6343;

    explicit LayerEditPane(const LayerEditSetup& setup);
    ~LayerEditPane() override;
    const char* getTypeName() const override { return "LayerEditPane"; }

    void setParameter(std::int32_t tag, float value) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    std::int32_t idle() override;

    // LayerEditFace
    PageSwitchPane* modePageSwitch() override;
    GOPane* editPage() override;
    GOPane* soundSourceBrowser() override { return browser_; }
    GOPane* envelopeEditor() override { return envPage_; }
    const char* shownSynthPage() const override;
    void showSoundSource(const char* name, LibraryItemRef* item, Index* index) override;

    // ---- what tests and the part editor's neighbours read
    SwitchedPagePane* synthPages() const { return synthPages_; }
    LayerEditPage* layerEditPage() const { return editPage_; }
    GOPane* envPage() const { return envPage_; }
    StepEnvelopePane* stepEnvelopePage() const;
    GOPane* filterPage() const { return filterPage_; }
    GOPane* modMatrixPage() const { return modMatrixPage_; }
    GOPane* blankPage() const { return blankPage_; }
    TriStateButton* lamp(int section) const;
    WhiteTextLabel* area(int area) const { return area >= 0 && area < kAreaCount ? areas_[area] : nullptr; }
    WhiteTextLabel* backArea(int section) const;
    // The page of a section: built, or the empty page that keeps its place.
    LayerSubPage* sectionPage(int section) const;
    // Whether the section has its own page (sectionPage answers an empty stand-in
    // page for one that has none).
    bool hasSectionPage(int section) const
    {
        return section >= 0 && section < LayerSubPage::kSectionCount && sections_[section];
    }
    LayerSubPage* sourcePane() const;
    int layer() const { return layer_; }
    std::int32_t layerBase() const { return b_; }

private:
    // The voice multiplier's indicators for a "vma" value (the type read from the engine).
    void showMultiplier(float value);
    // The index of a voice multiplier control's section (kUnison, kHarmonics,
    // kGranular), or -1.
    int multiplierSectionOf(const kit::Control* control) const;
    void sendToOwner(kit::DrawContext* context, std::int32_t tag, float value);
    void showEnvelopeOfSelector();
    void stepBrowser(bool forward);
    void openBrowser(kit::DrawContext* context);
    WhiteTextLabel* makeArea(GOPane* page, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                             const char* name);

    std::int32_t b_;
    std::int32_t P_;
    std::int32_t L_;
    int layer_;
    RhEngine* engine_;
    PageGroup* pageGroup_;
    PartPageKindRecord* pageKind_;
    PageSwitchPane* envelopeSelector_;
    GOPane* routingHost_;

    LayerEditPage* editPage_ = nullptr;
    GOPane* envPage_ = nullptr;
    GOPane* filterPage_ = nullptr;
    GOPane* modMatrixPage_ = nullptr;
    GOPane* browser_ = nullptr;
    GOPane* blankPage_ = nullptr;
    SwitchedPagePane* synthPages_ = nullptr;
    // Built section pages (null where the engine lacks the module group).
    LayerSubPage* sections_[LayerSubPage::kSectionCount] = {};
    // Where a section is missing: one empty page that keeps the switch's indexes.
    LayerSubPage* placeholder_;
    TriStateButton* lamps_[LayerSubPage::kSectionCount] = {};
    WhiteTextLabel* areas_[kAreaCount] = {};
    WhiteTextLabel* backAreas_[LayerSubPage::kSectionCount] = {};
    // Titles of the synth switch's pages; null for a placeholder.
    const char* synthTitles_[5] = {};
};

// The maker of PartPaneKind::LayerEdit that installPartEditor registers: the pane over
// the request's part editor, whose selectors, routing host and background it shows.
GOPane* makeLayerEditPane(const PartPaneRequest& request);
