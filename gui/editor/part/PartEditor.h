#pragma once
// The editor of one part of the multi: a page pane with eleven pages (Vorl, Main,
// the two layers, Effects, Arp, Vel, two blank pages, Browser, Custom) chosen by its
// tab strip, the header above them (name bar row, layer on switches), the layer mix
// strip beside the layer pages and the browser page's switch. It owns every pane and
// control it builds and takes them down in a fixed order; the panes of other folders
// come through the part pane factory (PartPaneFactory.h).
//
// The main window builds it per part as `ProductPartPane` (ProductPartPane.h) through
// the part-pane maker that `installPartEditor` registers, and reaches it through
// `PartEditorInterface`. Main thread only.
#include "EngineObservers.h"
#include "MidiLearnEngine.h"
#include "PartEditorInterface.h"
#include "PartPaneFactory.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CycleSwitch;
class HorizSlider;
class ImageControl;
class LabelledHorizSlider;
class LabelledToggleButton;
class BitmapKnob;
class PopupMenu;
class StripSwitch;
class ToggleButton;
class TriStateButton;

// Whether the editor's menus offer the extended modulation sources and targets; the
// part editor writes 0 (this product's value).
extern int extendedModulation;

// The main window's record of a part's page: the page kind and a position, which the
// part editor sets to -1 whenever it writes a kind, and whether a browser shows.
struct PartPageKindRecord {
    std::int32_t kind = 0;
    std::int32_t position = -1;
    bool browserShown = false;
};

class PartEditor : public PartEditorInterface, public PageListener, public ParameterListener, public MidiLearnListener {
public:
    // Pages of the part editor's page switch.
    enum Page : std::int32_t {
        kVorlPage = 0,
        kMainPage = 1,
        kLayerAPage = 2,
        kLayerBPage = 3,
        kEffectsPage = 4,
        kArpPage = 5,
        kVelocityPage = 6,
        kPatternPage = 7,
        kKeymapPage = 8,
        kBrowserPartPage = 9,
        kCustomPage = 10,
    };
    // Pages of the browser page's switch.
    enum BrowserSwitchPage : std::int32_t { kBlankSwitchPage = 0, kPatchBrowserPage = 1, kLayerMatrixPage = 2 };
    // Page-group numbers.
    static constexpr std::int32_t kPartEditorGroup = 1411;
    static constexpr std::int32_t kEffectsGroup = 444;
    static constexpr std::int32_t kLayerEditGroup = 222;
    static constexpr std::int32_t kModeSwitchGroup = 3566;
    static constexpr std::int32_t kEnvelopeGroup = 2311;
    // Part-relative parameters the header shows.
    static constexpr std::int32_t kLayerOnOffset[2] = {203, 625};
    static constexpr std::int32_t kLayerLevelOffset[2] = {8, 430};
    static constexpr std::int32_t kVorlOnOffset = 2546;
    static constexpr std::int32_t kBypassOffset = 2507;
    static constexpr std::int32_t kArpOnOffset = 2644;
    static constexpr std::int32_t kLinkVoicesOffset = 698;
    // Bundle bitmaps.
    static constexpr std::int32_t kPageStripId = 6042;
    static constexpr std::int32_t kPartBackgroundId = 6041;
    static constexpr std::int32_t kEffectsStripId = 6043;
    static constexpr std::int32_t kRackBackgroundId = 6044;
    static constexpr std::int32_t kLayerToggleIds[2] = {6202, 6203};
    static constexpr std::int32_t kAuxToggleId = 6047;
    static constexpr std::int32_t kKnobId = 2033;
    // The part background starts below the window's top strip and page tabs.
    static constexpr std::int32_t kPartBackgroundTop = 110;

    // x, y: the corner of the part area; the setup carries P, the engine, the page
    // group and the window's objects. patternHost: the pattern editor's host (the
    // window passes none). Check isBuilt() afterwards: a failed step leaves nothing.
    PartEditor(std::int32_t x, std::int32_t y, GOControlListener* owner, const PartEditorSetup& setup,
               void* patternHost = nullptr);
    ~PartEditor() override;

    bool isBuilt() const { return built_; }
    std::int32_t firstParameter() const { return P_; }

    // ---- pages, start-up page and layer switching
    void showStartupPage();
    void showCustomControlsPage();
    void showPageOfKind();
    void recordPageKind();
    bool isBrowserShown() const;
    void pageShown(std::int32_t page, PageSwitchPane* pane);
    static std::int32_t pageKindOf(std::int32_t page);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;

    // PageListener
    void pageChanged(std::int32_t index, PageSwitchPane* pane) override { pageShown(index, pane); }
    void pageWillChange(std::int32_t, PageSwitchPane*) override {}
    // ParameterListener: nothing to do on a change of part parameter 0.
    float parameterChanged(int, intptr_t, float value) override { return value; }
    // MidiLearnListener: the browsers' learn display comes with the browsers.
    void learnChanged(int, MidiLearn*, MidiLearnManager*, int) override {}

    // ---- PartEditorInterface
    void showPartPage(int page) override { showPage(page, false); }
    int currentPartPage() const override { return getCurrentPage(); }
    int pageSwitch(int page) const override;
    void setPageSwitch(int page, int value) override;
    int layerTab(int layer) const override;
    void showLayerTab(int layer, int tab) override;
    int layerTabSwitch(int layer, int tab) const override;
    void setLayerTabSwitch(int layer, int tab, int value) override;
    int layerTabZeroSwitch() const override;
    void setLayerTabZeroSwitch(int value) override;
    int currentLayer() const override { return currentLayer_; }
    kit::View* patchBrowser() override { return patchBrowser_; }
    kit::View* layerBrowser(int layer) override;
    bool browserShowsTagPage(int) const override { return false; }
    void setFollowingBrowsers(const std::vector<kit::View*>& browsers) override { followers_ = browsers; }
    void refreshLoadLearns() override {}
    void showBrowserParameter(std::int32_t, float) override {}
    void takePartMenu(kit::View* menu) override { partMenu_ = menu; }
    void applyStartupPreferences() override { showStartupPage(); }
    void startupCommand(int command) override { notifySubPanes(command); }
    void updateMeters(float left, float right) override;
    void backgroundStep() override {}
    void showModulation(std::int32_t, int) override {}
    void addModulation(std::int32_t, int) override {}
    void removeModulation(std::int32_t) override {}
    void fillModSourceMenu(PopupMenu*) override {}
    void decorateName(const char* source, char* destination, int size) override;
    void savePatch(int) override {}
    GOPane* arpeggiatorPane() override { return arpeggiator_; }
    bool isArpeggiatorVisible() const override { return arpeggiator_ && getCurrentPage() == kArpPage; }
    MidiLearnListener* learnListener() override { return this; }
    bool rangeHandles(int, kit::Control*[3]) override { return false; }
    const char* getTypeName() const override { return "PartEditor"; }

    // ---- what tests and the window's neighbours read
    PageSwitchPane* effectsSwitch() const { return effectsSwitch_; }
    PageSwitchPane* browserSwitch() const { return browserSwitch_; }
    PageSwitchPane* layerPageSwitch() const { return layerPageSwitch_; }
    TwoPagePane* sidePane() const { return sidePane_; }
    GOPane* nameBar() const { return nameBar_; }
    GOPane* blankPage() const { return blankPage_; }
    LayerEditFace* layerEditPane(int layer) const { return layerEdit_[layer & 1]; }
    PopupMenu* layerMenu() const { return layerMenu_; }
    ToggleButton* nameBarLayerToggle(int layer) const { return layerToggle_[layer & 1]; }
    CycleSwitch* nameBarCycleSwitch(int layer) const { return cycle_[layer & 1]; }
    IdleClient* cycleSwitchIdle(int layer) const;
    LabelledToggleButton* layerButton(int layer) const { return layerButton_[layer & 1]; }
    LabelledHorizSlider* mixSlider(int layer) const { return mixSlider_[layer & 1]; }
    ToggleButton* velocityLayerToggle(int layer) const { return velocityToggle_[layer & 1]; }
    kit::Control* nameBarControl(int k) const;
    GOPane* rackPane(int rack) const { return racks_[rack & 3]; }
    bool tabsVisible() const;
    // The page tabs: the base's strip switch.
    StripSwitch* tabStrip() const { return SwitchedPagePane::pageSwitch(); }
    std::int32_t returnPage() const { return returnPage_; }
    std::int32_t returnLayerSubPage() const { return returnLayerSubPage_; }
    PartPageKindRecord& pageKindRecord() { return *pageKind_; }
    void setPageKindRecord(PartPageKindRecord* record) { pageKind_ = record ? record : &ownPageKind_; }
    const char* pageTitle(int page) const;
    float meterLevel(int channel) const { return meters_[channel & 1]; }

private:
    class CycleIdle;

    bool build(std::int32_t x, std::int32_t y, void* patternHost);
    // Makes a pane of the factory into `field`; false (nothing kept) when the maker fails.
    bool makePane(GOPane*& field, PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                  std::int32_t paneBase);
    template <class T>
    bool makeTypedPane(T*& field, PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                       std::int32_t paneBase);
    // Takes a pane out of every container of this editor that may hold it, then deletes it.
    void dropPane(GOPane*& pane);
    template <class T>
    void dropTypedPane(T*& pane)
    {
        GOPane* p = pane;
        pane = nullptr;
        dropPane(p);
    }
    // Takes a control out of the pane it was added to (when that pane still lives) and
    // deletes it.
    template <class T>
    void dropControl(GOPane* holder, T*& control);
    void onUnwind(std::function<void()> undo) { unwind_.push_back(std::move(undo)); }
    void unwindBuild();
    void addPage(GOPane* page, const char* title) override;
    void switchLayerOnActivity(int layer, float value);
    void rememberReturnPage();

    std::int32_t P_;
    RhEngine* engine_;
    PageGroup* pageGroup_;
    bool built_ = false;
    bool listening_ = false;
    std::vector<std::function<void()>> unwind_;
    std::vector<std::string> titles_;

    // State of page handling.
    std::int32_t returnPage_ = kLayerAPage;
    std::int32_t returnLayerSubPage_ = 0;
    std::int32_t currentLayer_ = 0;
    std::int32_t velocityFromMain_ = 0;
    PartPageKindRecord ownPageKind_;
    PartPageKindRecord* pageKind_ = &ownPageKind_;
    float meters_[2] = {0, 0};
    std::vector<kit::View*> followers_;
    kit::View* partMenu_ = nullptr;

    // Inner panes.
    GOPane* blankPage_ = nullptr;
    PageSwitchPane* browserSwitch_ = nullptr;
    GOPane* blankSwitchPage_ = nullptr;
    PageSwitchPane* layerPageSwitch_ = nullptr;

    // Panes and controls, in the order of building.
    TwoPagePane* sidePane_ = nullptr;
    GOPane* patchInfo_[2] = {};
    LabelledToggleButton* layerButton_[2] = {};
    GOPane* layerBackground_ = nullptr;
    GOPane* nameBar_ = nullptr;
    GOPane* velocity_ = nullptr;
    ToggleButton* vorlToggle_ = nullptr;
    ToggleButton* disabledToggle_ = nullptr;
    CycleSwitch* cycle_[2] = {};
    CycleIdle* cycleIdle_[2] = {};
    ToggleButton* layerToggle_[2] = {};
    TriStateButton* bypass_ = nullptr;
    ToggleButton* arpToggle_ = nullptr;
    GOPane* vorl_ = nullptr;
    GOPane* partSettings_ = nullptr;
    GOPane* custom_ = nullptr;
    GOPane* lfoSelector_ = nullptr;
    PopupMenu* layerMenu_ = nullptr;
    GOPane* modMatrix_[2] = {};
    GOPane* routing_[2] = {};
    PageSwitchPane* envelopeSelector_[2] = {};
    LayerEditFace* layerEdit_[2] = {};
    SwitchedPagePane* effectsSwitch_ = nullptr;
    GOPane* racks_[4] = {};
    IdleClient* rackIdle_[4] = {};
    HorizSlider* rackSlider_[4] = {};
    ImageControl* rackImage_[4] = {};
    ToggleButton* rackToggle_[2] = {};
    GOPane* arpeggiator_ = nullptr;
    GOPane* patternEditor_ = nullptr;
    GOPane* keymap_ = nullptr;
    ToggleButton* velocityToggle_[2] = {};
    BitmapKnob* ampVelocity_[2] = {};
    BitmapKnob* filterVelocity_[2] = {};
    GOPane* patchBrowser_ = nullptr;
    LabelledHorizSlider* mixSlider_[2] = {};
    ToggleButton* linkToggle_ = nullptr;
    GOPane* savePane_ = nullptr;
};
