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
#include "BrowserPartHost.h"
#include "EngineObservers.h"
#include "MidiLearnEngine.h"
#include "PartEditorFaces.h"
#include "PartEditorInterface.h"
#include "PartPaneFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <set>
#include <vector>

class CycleSwitch;
class DropState;
class PartEditor;
class SimpleString;
class HorizSlider;
class ImageControl;
class LabelledHorizSlider;
class LabelledToggleButton;
class BitmapKnob;
class PopupMenu;
class StripSwitch;
class ToggleButton;
class TriStateButton;
class ThinRule;
class LibraryItemRef;
class XmlElement;
class CustomControlsFace;
class PartMainPageFace;
class LayerInfoFace;
class PartMainTabPane;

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

// The import of dropped files, run by the drop job on a pool thread with the
// editor's import mutex held: it imports the paths into the layer and leaves its
// report text in `report`. Registered once at start-up; none means dropped files
// are only logged. Returns the importer it replaced.
using UserSoundImporter = void (*)(PartEditor& editor, const std::vector<std::string>& paths, int layer, int flag,
                                   SimpleString& report);
UserSoundImporter setUserSoundImporter(UserSoundImporter importer);

// What the engine, the window and the panes reach, in the order of the editor's
// operations: the parameter listener's two calls (parameterChanged; the control
// mark), the destructor, valueChanged, setParameter, the periodic refresh,
// learnChanged (the MIDI-learn notice), notifySubPanes, setSubPanesActive,
// pageShown, dropFiles, the three waveform-menu operations, the full-frame
// answer, the pattern host's operations and insertSampleIntoSoundSource. The
// faces (PartEditorFaces.h, MidiLearnListener) repeat some of them for the panes.
class PartEditor : public PartEditorInterface,
                   public PageListener,
                   public ParameterListener,
                   public MidiLearnListener,
                   public FileDropHandler,
                   public WaveformMenuHandler,
                   public PatternEditorHost,
                   public SampleInsertHandler,
                   public BrowserPartHost {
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
    // With setup.stepwise nothing is built yet: buildNextStep builds it.
    PartEditor(std::int32_t x, std::int32_t y, GOControlListener* owner, const PartEditorSetup& setup,
               void* patternHost = nullptr);
    ~PartEditor() override;

    bool isBuilt() const { return built_; }
    // The steps of the construction (setup.stepwise makes an editor built by them).
    static constexpr int kBuildSteps = 10;
    // An editor made with setup.stepwise: the next step of its construction. 1 while
    // steps remain, 0 once it is whole, -1 when a step failed (nothing is left built).
    // Its teardown is that of a whole editor: one whose steps have not ended is
    // completed before it is deleted.
    int buildNextStep() override;
    // An editor built in steps at its first show: its custom page starts with nothing
    // copied, and after a refresh of the part it missed (a patch load, say) what read
    // the patch at the construction reads it again, without what a load's notice asks
    // of the engine and the undo ring (the window did that for the part meanwhile).
    void catchUpAtFirstShow(bool refreshed) override;
    std::int32_t firstParameter() const { return P_; }

    // ---- pages, start-up page and layer switching
    void showStartupPage();
    void showCustomControlsPage();
    void showPageOfKind();
    void recordPageKind();
    bool isBrowserShown() const;
    // The part's picture, or on a browser's page the plain panel colour over its place:
    // the picture's frame lines would run behind the full browser's columns.
    void drawBackgroundRect(kit::DrawContext* context, const kit::Rect& updateRect) override;
    void pageShown(std::int32_t page, PageSwitchPane* pane);
    static std::int32_t pageKindOf(std::int32_t page);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;

    // PageListener
    void pageChanged(std::int32_t index, PageSwitchPane* pane) override { pageShown(index, pane); }
    void pageWillChange(std::int32_t, PageSwitchPane*) override {}
    // ParameterListener: nothing to do on a change of part parameter 0.
    float parameterChanged(int, intptr_t, float value) override { return value; }
    // ParameterListener: a modulation source was taken into use (added) or left
    // by its last routing (removed): its controls carry the mark while in use.
    void routingChanged(int added, int removed) override { markParameter(added, removed); }

    // ---- parameter changes the engine reports (the index is the window's)
    void setParameter(std::int32_t index, float value) override;
    void setSubPanesActive(bool active) override;
    void showSoundSourceName(int layer);
    void showSoundSourceInfo(int layer);
    void refreshTuningIndicator();

    // ---- control handling
    void openLayerSoundSources(int layer);
    void showLayerSourceInfo(int layer, int mode);

    // ---- services for the main window
    // The periodic refresh with the part's output levels.
    void refresh(float levelLeft, float levelRight);
    // An effect type in one of slots 1 to 4 of the four racks with its switch on.
    bool anyEffectActive() const;
    // Part-relative indexes, negative for none.
    void markParameter(std::int32_t newIndex, std::int32_t oldIndex);
    // target: the part-relative parameter; which: the source kind of a new routing.
    void showModulationOfParameter(std::int32_t target, int which);
    void showNewModulationOfParameter(std::int32_t target, int which);
    void removeModRoutingsOfParameter(std::int32_t target);
    // Four "menu" elements "FX Unit 1" to "FX Unit 4" of the rack from base.
    void writeEffectUnitMenus(XmlElement& writer, std::int32_t base);
    // The menu tree of the part's parameters that custom controls can address, as
    // "menu" elements (a "name", entries a0, a1, ... holding part-local indexes plus
    // indexOffset, then the submenus), written from this editor's panes.
    void writeParameterMenu(XmlElement& writer, int modEnvelopeCount, std::int32_t indexOffset);
    // The tree as this editor writes it (modulation-envelope count 2, offset 0), inside
    // an element "dummy".
    std::string parameterMenuDocument();
    // The tree inside a "dummy" element, written once per process (by the first
    // editor that asks, under a process-wide mutex) and shared by every editor.
    static std::string sharedParameterMenu();
    // How often the shared text was written (tests: once per process).
    static int parameterMenuWrites();
    // Loads the source (the layer browser's selection when ref is null) into the
    // layer with the thinning; flag goes to the engine's load. 1 when a load ran.
    int loadSoundSourceIntoLayer(int layer, ThinRule* thinRule, int flag, LibraryItemRef* ref);
    // BrowserPartHost: a row chosen in a layer's sound-source browser loads into that
    // layer with the layer's thinning.
    void loadSoundSource(BrowserPane* browser, std::int32_t slot) override;
    // The rounds the removal of a parameter's routings takes at most.
    static constexpr int kMaxRemovalRounds = 48;
    // MidiLearnListener: passed on to the browsers; a learn of a layer's voice
    // multiplier also learns (or forgets) its type on the same controller, with
    // the type of the synth page on show.
    void learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag) override;

    // ---- dropped files: the paths go to a pool job that imports them into the
    // layer whose drop zone took them (layer A elsewhere); answers 1 at once.
    int dropFiles(kit::View* dropView, const kit::DragItems& items) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;
    // 0 for A, 1 when the view lies in one of layer B's zones.
    int dropLayerOf(kit::View* view) const;
    // A report longer than 300 characters: its first 300 and " ...".
    static void cutReport(const char* report, SimpleString& out);
    // The paths go to the import job for the layer; pack 1 packs each sound.
    void queueImport(std::vector<std::string> paths, int layer, int pack);

    // ---- user sound import (UserSoundImport.cpp): asks for WAV or AIFF files or
    // folders and queues their import into the layer.
    void importAudioFiles(int pack, int layer) override;
    // From the import job's thread: the layer browser's progress (-1 hides it), and
    // the first imported sound, which the layer then plays. Both reach the views
    // through the main-thread queue.
    void postImportProgress(int layer, int percent);
    void postImportedSound(int layer, const char* soundName);
    // Main thread: the layer becomes a sound-source layer and loads the sound.
    void takeImportedSound(int layer, const char* soundName);

    // Writes the shared parameter menu unless it is there, and hands it to the custom
    // control pane.
    void shareParameterMenu();

    // ---- waveform menus
    int showWaveformName(float value, int layer, PopupMenu* menu, int table) override;
    int chooseWaveform(std::int32_t tag, PopupMenu* menu, int table) override;
    int loadWaveformFile(const char* path, int layer, int table) override;
    // The window restores its full frame for this editor.
    int restoresFullFrame() const { return 1; }

    // ---- the step pattern editor's host
    int hostQueryA() override { return 0; }
    void hostNoticeA() override {}
    int hostQueryB() override { return 1; }
    void hostNoticeB() override {}
    int hostQueryC() override { return 0; }
    int hostQueryD() override { return 0; }
    void auditionNote(int note, int duration) override;
    float songPositionInBeats() override;
    float clockStepInBeats() override;
    int clockStepTicks() override;
    float hostScale() override { return 1.0f; }
    void copyNoteTables(std::int32_t* first, std::int32_t* second) override;
    int hostQueryE() override { return 9; }
    void hostNoticeC() override {}
    void replacePatternSteps(const SliceSequence& steps) override;
    int hostQueryF() override { return 0; }
    int hostQueryG() override { return 0; }
    int hostQueryH() override { return 0; }
    int hostQueryI() override { return 0; }

    // ---- a sample put into the part's sound source (at a key above the MIDI
    // range) and auditioned; only with flag 0.
    void insertSampleIntoSoundSource(int flag, const char* samplePath) override;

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
    GOPane* savePane() const { return savePane_; }
    kit::View* layerBrowser(int layer) override;
    bool browserShowsTagPage(int) const override { return false; }
    std::int32_t soundThinTag(int layer) const override;
    void setFollowingBrowsers(const std::vector<kit::View*>& browsers) override { followers_ = browsers; }
    void refreshLoadLearns() override {}
    void showBrowserParameter(std::int32_t index, float value) override;
    void takePartMenu(kit::View* menu) override;
    void applyStartupPreferences() override { showStartupPage(); }
    void startupCommand(int command) override { notifySubPanes(command); }
    void updateMeters(float left, float right) override;
    void backgroundStep() override {}
    void showModulation(std::int32_t partParameter, int source) override;
    void addModulation(std::int32_t partParameter, int source) override;
    void removeModulation(std::int32_t partParameter) override;
    void fillModSourceMenu(PopupMenu* menu) override;
    void decorateName(const char* source, char* destination, int size) override;
    // Overwrites the current patch file after the "Caution" question, or opens
    // the save pane (PatchSaveAndName.cpp).
    void savePatch(int overwrite) override;
    // Brings the name bar, the main page and the browser up to the current patch.
    void showPatchName();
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
    // The captions the editor placed beside controls their panes left unnamed.
    const std::vector<kit::View*>& placedCaptions() const { return controlCaptions_; }
    // The panes a layer's edit pane shows on its pages (built before it).
    GOPane* lfoSelectorPane() const { return lfoSelector_; }
    GOPane* routingHostPane(int layer) const { return routing_[layer & 1]; }
    PageSwitchPane* envelopeSelectorPane(int layer) const { return envelopeSelector_[layer & 1]; }
    GOPane* layerBackgroundPane() const { return layerBackground_; }
    PopupMenu* layerMenu() const { return layerMenu_; }
    ToggleButton* nameBarLayerToggle(int layer) const { return layerToggle_[layer & 1]; }
    CycleSwitch* nameBarCycleSwitch(int layer) const { return cycle_[layer & 1]; }
    IdleClient* cycleSwitchIdle(int layer) const;
    LabelledToggleButton* layerButton(int layer) const { return layerButton_[layer & 1]; }
    LabelledHorizSlider* mixSlider(int layer) const { return mixSlider_[layer & 1]; }
    ToggleButton* velocityLayerToggle(int layer) const { return velocityToggle_[layer & 1]; }
    BitmapKnob* velocityAmpKnob(int layer) const { return ampVelocity_[layer & 1]; }
    GOPane* velocityPane() const { return velocity_; }
    GOPane* partSettingsPane() const { return partSettings_; }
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
    TriStateButton* effectsButton() const { return bypass_; }
    ToggleButton* linkToggle() const { return linkToggle_; }
    GOPane* customPane() const { return custom_; }
    GOPane* mainPage() const { return partSettings_; }
    // The tab pane that owns the "Vorl" and "Main" pages (none: the editor owns them).
    PartMainTabPane* mainTabPane() const { return mainTab_; }
    GOPane* infoPane(int layer) const { return patchInfo_[layer & 1]; }
    GOPane* routingHost(int layer) const { return routing_[layer & 1]; }
    bool refreshNeeded() const { return refreshNeeded_ != 0; }
    bool firstRefreshDone() const { return firstRefresh_ != 0; }

private:
    class CycleIdle;
    friend class DropState;

    // The voice multiplier type of the synth page the layer shows: 1 for the
    // harmonics page, 2 for the granular page, else 0.
    int multiplierTypeOnShow(int layer) const;
    static void runDropJob(void* job);
    static void dropDropJob(void* job);

    bool build(std::int32_t x, std::int32_t y, void* patternHost);
    bool buildStep(int step, std::int32_t x, std::int32_t y, void* patternHost);
    void joinPageGroup(PageSwitchPane* pane, std::int32_t group, std::int32_t lastPage, std::int32_t firstPage);
    // Makes a pane of the factory into `field`; false (nothing kept) when the maker fails.
    bool makePane(GOPane*& field, PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                  std::int32_t paneBase);
    template <class T>
    bool makeTypedPane(T*& field, PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                       std::int32_t paneBase);
    // Takes a pane out of every container of this editor that may hold it, then deletes it.
    void dropPane(GOPane*& pane);
    void releaseMainTabPages();
    void dropHeaderCaptions();
    PartPaneRequest paneRequest(PartPaneKind kind, int index, std::int32_t x, std::int32_t y, std::int32_t paneBase);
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
    // Control handling helpers.
    bool handleOwnControl(kit::DrawContext* context, kit::Control* control);
    bool handleLayerControl(kit::DrawContext* context, kit::Control* control, int layer);
    void applyLinkRule(kit::Control* control, int layer);
    void handleSecondThinningButton(kit::DrawContext* context, kit::Control* t1, kit::Control* t2);
    // A choice in the release menu of the layer's information pane: entry 0 empties
    // the layer's release slot, entry k loads the k-th release source into it.
    void chooseReleaseSource(int layer, int entry);
    // The refresh's effects step: the button, the racks' overlays and the engine's
    // table of modulatable effect parameters.
    void refreshEffects();
    void passToOwner(kit::DrawContext* context, std::int32_t tag, float value);
    void soundSourceChanged(int layer);
    void showLayerModes(bool alternative);
    void patchChanged();
    // The first parameter of the target's routing number `routing` (0: its first) and
    // how many routings lead to the target.
    bool findRoutingRow(std::int32_t target, int& rowFirst, int& count, int routing = 0);
    void showRoutingRow(int rowFirst);
    void showRoutingPages();
    // The window takes the editor frame's whole size.
    void sendFrameSize(kit::DrawContext* context);
    CustomControlsFace* customFace() const;
    PartMainPageFace* mainFace() const;
    // The Main page's toggle the custom pane's mirror button shows.
    kit::Control* mirroredGlide() const;
    LayerInfoFace* infoFace(int layer) const;
    float partValue(std::int32_t offset) const;
    void rememberReturnPage();
    void showFirstFreeRoutingRows();
    // Captions the controls of the page now shown that no caption names yet.
    void captionShownPage();
    // Titles the page now shown where it groups controls of one kind.
    void titleShownPage();

    std::int32_t P_;
    RhEngine* engine_;
    // The captions placed beside the pages' controls, the editor's to release.
    std::vector<kit::View*> controlCaptions_;
    // The pages that got their section title (among the captions above).
    std::set<const kit::View*> titledPages_;
    // Which controls showed when the captions were last placed (shownControlsSignature).
    std::uint64_t captionedPages_ = 0;
    PageGroup* pageGroup_;
    bool built_ = false;
    bool listening_ = false;
    std::vector<std::function<void()>> unwind_;
    // The construction in steps: where it stands, and the group joins it keeps for
    // its end.
    struct Join {
        PageSwitchPane* pane;
        std::int32_t group;
        std::int32_t lastPage;
        std::int32_t firstPage;
    };
    bool stepwise_ = false;
    int nextStep_ = 0;
    std::int32_t buildX_ = 0;
    std::int32_t buildY_ = 0;
    void* patternHost_ = nullptr;
    std::vector<Join> joins_;
    std::vector<std::string> titles_;
    // The header row's captions, which the name bar does not delete.
    std::vector<kit::View*> headerCaptions_;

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
    PartMainTabPane* mainTab_ = nullptr;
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
    std::unique_ptr<DropState> drops_;
    // Set by the parameter and control handling, cleared by the refresh when it
    // recomputes the effects button.
    int refreshNeeded_ = 0;
    int firstRefresh_ = 0;
    // The custom page showed the designer's panel at the last refresh.
    bool designerInSight_ = false;
    std::int32_t browserBeforeDesigner_ = kBlankSwitchPage;
};
