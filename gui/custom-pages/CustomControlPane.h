#pragma once
// The pane that shows one part's custom controls: up to 72 controls, each a view on
// one of ten page containers, over the library's own skin. It reads copies of the
// controls from the part engine and rebuilds its views whenever they change; it never
// keeps a control of the engine. Main thread only: the audio thread reaches the pane
// through GOPane::setParameter, which waits for the same busy flag a rebuild holds.
#include "CustomSkin.h"
#include "GOPane.h"
#include "PartEditorPaneFaces.h"
#include "SimpleString.h"

#include <array>
#include <chrono>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class BitmapKnob;
class SteppedPopupMenu;
class ContextMenu;
class CustomSceneMenuListener;
class CustomControl;
class CustomControlTouchListener;
class DesignerPanel;
class StringList;
class WaveformPane;
class WaveformMenuHandler;
class CustomControlsEngine;
class Index;
class NameBarPane;
class PageSwitchPane;
class PatchImageView;
class PngBitmap;
class PushButton;
class RadioGroupPane;
class RhEngine;
class StripSwitch;
class TwoPagePane;
class VelocityCurvePresetsPane;
class ListPane;
class LibraryItemRef;
class AttributeList;
class TextButton;
class TextLabel;
class TuningFileMenu;
class VelocityCurvePresetsPane;
class ToggleButton;
class WhiteTextLabel;
class XmlElement;

namespace kit {
class Bitmap;
class FontDesc;
class View;
struct KeyCode;
struct Point;
struct Rect;
}

// What the part editor hands the pane.
struct CustomControlPaneSetup {
    std::int32_t x = 0;                  // the pane's origin
    std::int32_t y = 0;
    GOControlListener* owner = nullptr;
    RhEngine* engine = nullptr;          // the part engine
    Index* patchIndex = nullptr;         // where the patch's library is looked up
    std::int32_t paneId = 0;             // the part's first parameter
    std::int32_t controlTagBase = 0;     // tag of control i: base + i
    std::int32_t sceneTagBase = 0;       // tags of the eight scene parameters
    std::int32_t partLevelTag = -1;
    std::int32_t triggerTag = -1;        // -1: pane id + 4
    int designEnabled = 0;
    int masterSkin = 0;                  // prefer "GraphicsMaster.xml" and "BackgroundMaster.png"
    int extraToggle = 0;                 // entry 72: a toggle with this tag and bitmap
    std::int32_t extraToggleTag = -1;
    kit::Bitmap* extraToggleBitmap = nullptr;
    kit::Bitmap* defaultBackground = nullptr;
    std::int32_t backgroundX = 0;        // offset of the background from the origin
    std::int32_t backgroundY = 0;
    // How far below that the default background starts (the window's top strip stays
    // shown above it); a skin's own background starts at the offset itself.
    std::int32_t defaultBackgroundTop = 0;
    // The patch picture's rectangle relative to the origin.
    std::int32_t imageX = 0, imageY = 0, imageWidth = 300, imageHeight = 125;
    // The part editor's mask of the patch picture (not owned; none: no mask unless the
    // skin brings one).
    PngBitmap* thumbnailMask = nullptr;
    // The part editor's waveform handler, handed on to the waveform selectors.
    WaveformMenuHandler* waveformHandler = nullptr;
    // Made ahead of its first show (a part editor built in steps): the clipboard is
    // emptied when it shows (catchUpAtFirstShow), not by the construction.
    bool builtAhead = false;
    // The host shows the current patch's name in a bar of its own over the page (the
    // part editor's name bar): the page keeps its own name bar, folder icon and stepper
    // arrows out of sight, whatever the skin's places for them.
    bool hostShowsPatchName = false;
};

class CustomControlPane : public GOPane, public CustomControlsFace {
public:
    static constexpr int kControlCount = 72;
    static constexpr int kPageContainers = 10;
    static constexpr int kDisplayLayers = 144;
    static constexpr int kFirstViewKind = 4;
    static constexpr int kLastViewKind = 34;
    // Where a frame without a view waits.
    static constexpr double kParked = -999;
    static constexpr std::int32_t kLockToggleId = 42089;
    // The part editor's pictures for a control whose style has no skin picture: knobs
    // of styles 0, 1, 2 and 3 or more, buttons (and graphics), menus and radio knobs.
    static constexpr std::int32_t kDefaultKnobIds[4] = {48800, 48801, 48802, 48803};
    static constexpr std::int32_t kDefaultButtonId = 48804;
    static constexpr std::int32_t kDefaultMenuId = 48805;
    static constexpr std::int32_t kDefaultRadioKnobId = 48806;
    static constexpr int kWaveformSlots = 7;
    static constexpr std::int32_t kDefaultHelpButtonId = 48420;
    // The way back to the page the part showed before this one, left of the part's page
    // tabs on their row.
    static constexpr std::int32_t kBackButtonId = 49700;
    static constexpr double kBackButtonX = 205;
    static constexpr double kBackButtonY = 117;
    static constexpr double kBackCaptionWidth = 36;
    // The part editor's close button, for master skins without one.
    static constexpr std::int32_t kDefaultCloseButtonId = 49720;

    explicit CustomControlPane(const CustomControlPaneSetup& setup);
    ~CustomControlPane() override;
    const char* getTypeName() const override { return "CustomControlPane"; }

    // Rebuilds every control view from the engine; with reloadSkin the skin is reset
    // and read again first.
    void rebuildControls(int reloadSkin);

    // ---- the skin
    void resetSkin();
    int findCustomGraphicsFolder(SimpleString& out);
    int hasCustomGraphics();
    int isHiRes(int force);
    // Loads "<folder>/<name>.png" into out when that file exists; whether it exists.
    int loadSkinImage(const char* folder, const char* name, PngBitmap*& out);
    // One folder entry "<Family>_<n>[_<name>]" as style n of the family.
    void loadStyleImage(const char* entryName, SkinStyleFamily family, const char* folder);
    kit::Color readColour(const XmlElement& element, const char* prefix, int defaultValue) const;
    void freeSkinImages();
    const CustomSkin& skin() const { return skin_; }
    const SimpleString& customGraphicsFolder() const { return graphicsFolder_; }

    // ---- views, for the part editor and tests
    kit::View* controlView(int i) const { return i >= 0 && i < kControlCount ? views_[i] : nullptr; }
    int builtKind(int i) const { return i >= 0 && i < kControlCount ? builtKinds_[i] : -1; }
    TextButton* controlFrame(int i) const { return i >= 0 && i <= kControlCount ? frames_[i] : nullptr; }
    GOPane* pageContainer(int page) const;
    PageSwitchPane* pages() const { return pages_; }
    int currentScene() const { return currentScene_; }
    std::int32_t originX() const { return originX_; }
    std::int32_t originY() const { return originY_; }
    int isLocked() const;
    int designMode() const { return designMode_; }
    kit::View* helpButton() const { return helpButton_; }
    NameBarPane* nameBar() const { return nameBar_; }
    kit::View* splashHotSpot() const { return splashHotSpot_; }
    // The skin page's overlay graphics 0..3, close and legal-information buttons, and
    // the settings pane's arpeggiator, solo, glide and thinning buttons (none when absent).
    enum SettingsButton { kArpButton, kSoloButton, kGlideButton, kThinningButton, kSettingsButtons };
    kit::View* overlayView(int n) const { return n >= 0 && n < 4 ? overlays_[n] : nullptr; }
    kit::View* closeButton() const { return closeButton_; }
    kit::View* legalInfoButton() const { return legalInfo_; }
    kit::View* settingsButton(int k) const { return k >= 0 && k < kSettingsButtons ? settingsButtons_[k] : nullptr; }
    // The settings pane's voice, octave, gain (tabbed skins only) and bend menus.
    enum SettingsMenu { kVoiceMenu, kOctaveMenu, kGainMenu, kBendUpMenu, kBendDownMenu, kSettingsMenus };
    SteppedPopupMenu* settingsMenu(int k) const { return k >= 0 && k < kSettingsMenus ? settingsMenus_[k] : nullptr; }
    // Forgets the settings menus without deleting them: the settings pane keeps them.
    void clearSettingsMenuPointers();
    const TextLabel* blackStrip() const { return blackStrip_; }
    // Shown while the patch has no custom control to show.
    const TextLabel* noControlsLabel() const { return noControlsLabel_; }
    // The transparent button under the controls that takes the selection bands.
    const kit::View* clickCatcher() const;
    static constexpr const char* kNoControlsText = "This patch has no custom controls";
    static constexpr double kNoControlsTop = 330;
    // The catcher's top below the pane's origin: under the part's header row (its switches
    // at 145, their captions beside them), which names and takes its own clicks.
    static constexpr double kCatcherTop = 160;
    static constexpr double kCatcherWidth = 900;
    static constexpr double kCatcherHeight = 700;
    WaveformPane* waveformSlot(int slot) const { return slot >= 0 && slot < kWaveformSlots ? waveformSlots_[slot] : nullptr; }
    // The sizes the views of the radio and menu kinds take. A row of radio buttons is
    // at least wide enough that each text, under its button, keeps clear of the next
    // one's: widestText, the widest choice text in the radio font (0: not measured).
    static int radioWidth(int kind, int controlWidth, int sizeClass, const StringList& texts, int imageWidth,
                          int widestText = 0);
    // The gap kept between two texts of a row of radio buttons.
    static constexpr int kRadioTextGap = 6;
    // How far the widest text, centred under its button, reaches past it on each side:
    // the row's margin, which keeps its first and last texts inside its frame.
    static int radioTextOverhang(int widestText, int imageWidth);
    static int radioHeight(int kind, int controlWidth, int sizeClass, int imageHeight);
    static int menuHeight(int backgroundHeight, const kit::Bitmap* stepper, int menuPoints);
    static kit::Bitmap* defaultStyleImage(SkinStyleFamily family, int style);
    // How many rebuilds ran to the end.
    int rebuildCount() const { return rebuilds_; }

    // ---- GOPane (PaneEvents.cpp)
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Shown in a window, the click catcher keeps inside it.
    void setFrame(kit::Frame* frame) override;
    void setSubPanesActive(bool active) override;
    void notifySubPanes(std::int32_t code) override;
    // The pane's idle operation: the idle work without levels; answers 1.
    std::int32_t idle() override;

    // ---- CustomControlsFace
    // 0: the lock button beside the thinning button (tag 408: on, a patch load keeps
    // the part's thinning), when the skin page has one; 1: the settings pane's thinning
    // button, which switches both layers' thinning.
    kit::Control* thinningButton(int which) override;
    // The settings pane's glide button shows the Main page's glide of both layers.
    kit::Control* mirrorButton() override;
    // The name bar's click area over the patch name.
    kit::Control* patchNameControl() override;
    // A press of the back button asks the part editor's next refresh to go back: the
    // page it sits on leaves the window after the press has ended.
    bool takeBackRequest() override;
    PushButton* backButton() const { return back_; }
    // Also fills the properties panel's target menu from the text.
    void setParameterMenuText(const std::string& text) override;
    std::string parameterMenuText() const override { return parameterMenu_; }
    // Nothing copied, as a page made now starts; when the part was refreshed since the
    // construction, the controls and the skin read again as the construction reads them.
    void catchUpAtFirstShow(bool refreshed) override;
    bool showsDesignerPanel() const override { return designer_ != nullptr; }
    // The part editor's periodic call: a pending value refresh is tried again and the
    // selection's countdown runs; on the window the waveform selectors list their menus
    // and redraw, and a control whose width the wheel changed is shown again.
    void periodic(float left, float right) override;

    // The messages a rebuild collects; the last one is shown at its end.
    void noteMessage(const char* message);

    // ---- page tabs (PageTabs.cpp)
    // Tab types: 0 the patch image, 1 the info pane, 2 the settings pane, 3 + p page p.
    static constexpr int kSettingsNameIndex = 10;
    static constexpr int kInfoNameIndex = 11;
    static constexpr int kDesignerPage = 8;
    static constexpr int kMostRegularTabs = 9;
    // The text of tab `index` among `count` regular tabs and "Settings", "Info".
    void pageName(int index, int count, SimpleString& out) const;
    // Replaces the tab row with `count` regular tabs followed by "Settings" and "Info".
    void buildPageTabs(int count);
    // The tab row's entries (0 without a row) and their texts.
    int tabEntryCount() const { return int(tabTexts_.size()); }
    const std::string& tabText(int entry) const;
    // Regular pages: the entries less two, 1 without a row.
    int regularPageCount() const;
    int usedPages();
    int tabForPage(int page) const;
    int pageOfTab(int type) const;
    int pageOfControl(int i);
    void showTab(int type);
    int currentTabType() const { return currentTab_; }
    // The row's entry `entry` is chosen by the user.
    void chooseTabEntry(int entry);
    int currentTabEntry() const { return currentEntry_; }
    // "Add Page": one more regular tab than pages in use, at most nine.
    void addPage();
    // Renames the current tab and stores the name under its page (10 "Settings", 11 "Info").
    void renameCurrentTab(const char* name);
    // The page new controls go to: -1 on the "Settings" and "Info" tabs.
    int currentEditPage() const;
    void setDesignerPageShown(bool shown);
    int designerPageShown() const { return designerPage_; }
    // The skin lays its pages out as tabs ("FixedImageMultiPages").
    int isPagedMode() const { return skin_.fixedImageMultiPages == 1 ? 1 : 0; }
    RadioGroupPane* tabRow() const { return tabRow_; }

    // ---- the image, info and settings area (ImageArea.cpp)
    // The part editor's pictures for the three-way switch and the learn-more button
    // when the skin brings none.
    static constexpr std::int32_t kDefaultImageInfoSettingsId = 49520;
    static constexpr std::int32_t kDefaultLearnMoreId = 49521;
    void updatePageBackground();
    void updateImageBackground();
    void showPatchDescription(AttributeList* attributes, LibraryItemRef* item);
    void setImageAreaVisible(bool visible);
    int imageAreaVisible() const { return imageAreaVisible_; }
    void setPatchName(const char* name);
    void fetchLearnMoreUrl();
    void openLearnMoreUrl();
    const SimpleString& learnMoreUrl() const { return learnMoreUrl_; }
    StripSwitch* imageInfoSettingsSwitch() const { return iisSwitch_; }
    TwoPagePane* infoPane() const { return infoPane_; }
    TwoPagePane* settingsPane() const { return settingsPane_; }
    PatchImageView* patchImageView() const { return imageView_; }
    ListPane* infoText() const { return infoText_; }
    kit::View* learnMoreButton() const { return learnMore_; }
    WhiteTextLabel* backdrop() const { return backdrop_; }

    // ---- control editing (ControlEditing.cpp)
    static constexpr int kMoveRecordSize = 2 * kControlCount;
    static constexpr std::int32_t kNoPosition = -999;
    static constexpr int kWidestControl = 900;
    // How long a press must be held before it drags.
    static constexpr int kDragDelayMs = 151;
    // Creates a control of `kind` with the font size class `sizeClass` on the current
    // page; its index, or -1 when none was made (a notice tells why).
    int createControl(int kind, int sizeClass);
    void deleteSelectedControls();
    void clearSelectedRoutings();
    void sendSelectedToBack();
    void pushMoveUndo();
    int undoLastMove();
    int moveUndoDepth() const { return int(moveUndo_.size()); }
    void setLocked(bool locked);
    const char* lockMenuText() const;
    void selectControl(int i);
    void clearSelection();
    int countSelected() const;
    int firstSelected() const;
    int isControlSelected(const kit::View* view) const;
    int isSlotSelected(int i) const;
    void setControlSelected(kit::View* view, bool selected);
    void setSlotSelected(int i, bool selected);
    int controlIndexOfView(const kit::View* view) const;
    int onControlMouseDown(const kit::Point& where, std::int32_t buttons, kit::View* view);
    int onControlMouseMoved(const kit::Point& where);
    int onControlMouseUp();
    int dragPhase() const { return dragPhase_; }
    // A control-list row `from` dropped on row `to` (-1 on no row).
    void dropListRow(int from, int to);
    static kit::Point listRowPosition(int row);
    // One report of a selection band drawn on the page background.
    void dragSelectionBand(const kit::Rect& band, std::int32_t buttons, bool finished);
    int selectionBandActive() const { return bandActive_; }
    int nudgeSelected(const kit::KeyCode& key);
    // Wheel with the edit modifier: widths of the selected non-knob controls +-1.
    int stepSelectedWidths(bool up, std::int32_t buttons);
    int pendingShownControl() const { return pendingShown_; }
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    std::int32_t onKeyDown(kit::KeyCode& key) override;

    // ---- control properties and routings (ControlProperties.cpp, CustomRoutings.cpp)
    // A control takes at most 47 routings from the routing menu; the panel has a page
    // more. Eight choice texts.
    static constexpr int kMostRoutings = 47;
    static constexpr int kRoutingPages = 48;
    static constexpr int kChoiceTextCount = 8;
    // Fills the properties panel from control i (nothing for an unreadable slot).
    void showControlProperties(int i);
    void clearProperties();
    void configurePropertiesForKind(int kind);
    // Applies the change of one panel widget to the first selected control; 1 when the
    // widget was the panel's.
    int editProperty(kit::Control* widget);
    void selectRouting(int index, const CustomControl* control);
    // A routing chosen in the routing menu (entry position of the menu).
    void onRoutingChosen(int entry);
    // "Assign To Next Touched..." gave `control` a routing to `parameter`.
    void onTargetAssigned(int parameter, const CustomControl& control);
    void refreshControlList();
    const std::string& controlListText(int row) const;
    // The kind and default font size class of the kind menu's current entry.
    void kindFromMenu(int& kind, int& sizeClass) const;
    static void defaultChoiceTexts(CustomControl& control);
    // Shows or hides the properties panel (design mode only; a double click with the
    // edit modifier on a control opens it).
    void openControlProperties(bool open);
    class ControlPropertiesPanel* propertiesPanel() const { return properties_; }
    int currentRouting() const { return currentRouting_; }
    // The process-wide clipboard of "Copy targets".
    static CustomControl& targetsClipboard();
    // The display name of a part parameter.
    std::string parameterDisplayName(int parameter) const;

    // ---- captures of choice positions and scenes (CapturesAndScenes.cpp)
    // "Capture" button k pressed with `buttons` (Option clears a captured position).
    void onCaptureButton(int k, std::int32_t buttons);
    // "X" button k.
    void onClearButton(int k);
    // Captures scene k after confirmation and recalls it.
    void captureScene(int k);
    // Choice field k shows whether position or scene k of the first selected control
    // is captured.
    void refreshCaptureIndicator(int k);
    void clearAllScenes();
    // ---- capturing scenes from the scene control (SceneCapture.cpp)
    // The one-entry menu "Capture Scene" of the scene control's view.
    ContextMenu* sceneMenu() const { return sceneMenu_; }
    // The view of the first control of a scene kind, or none.
    kit::View* findSceneControlView() const;
    // The menu opens over the scene control: the scene button under `where` (a window
    // point) is the one a choice captures.
    void onCaptureSceneMenu(const kit::Point& where);
    // "Capture Scene" chosen on `view` (value 0): captures the marked scene.
    void onSceneControlClicked(kit::View* view, float value);
    int markedScene() const { return markedScene_; }

    // ---- the designer panel (DesignerPanel.cpp)
    // Builds the panel's widgets at (x, y) when designing is allowed.
    void buildDesignerPanel(double x, double y);
    DesignerPanel* designer() const { return designer_; }
    // Designing follows the sound designer's switch once the pane is built: turned on,
    // the panel, the properties and the lock menu appear and the page unlocks; turned
    // off, the panel goes and the page locks. Called from the idle work.
    void followDesignerSwitch();

    // Where the scene selection's random part comes from, uniform in [0, 1); tests put
    // in their own (nullptr: the default source).
    static void setSceneRandomSource(double (*source)());

    // ---- following the engine (FollowingTheEngine.cpp)
    // The part-relative parameter a built-in kind always shows, -1 for other kinds.
    static int fixedTargetOfKind(int kind);
    // The engine's value of the parameter control shows; tag the view's tag for it, -1
    // when it shows none.
    float controlTarget(const CustomControl& control, std::int32_t& tag) const;
    // Every control frame takes its control's tag; the tag-to-slots map is rebuilt.
    void refreshControlTags();
    // Sets every control view from the engine; with wait a busy engine is asked again
    // up to 20 times, 100 microseconds apart. 1 when every slot was read.
    int refreshControlValues(int wait);
    // Engine to pane, on the main thread (the editor's update queue).
    void setParameter(std::int32_t tag, float value) override;
    int refreshPending() const { return refreshPending_; }
    // "Assign To Next Touched..." armed: the next change of a targeted parameter is
    // the learn's, not the view's.
    void setLearnPending(int pending) { learnPending_ = pending; }
    int learnPending() const { return learnPending_; }
    int learned() const { return learned_; }
    int selectionKeeping() const { return selectionKeep_; }
    int skinReloads() const { return skinReloads_; }
    // The skin page's thinning button shows whether thinning applies to the part.
    void refreshThinningButton();
    // The settings pane's velocity curve, its lock, the thinning lock (tag 408) beside
    // the thinning button and the scale menu (SettingsFollowing.cpp); none when the
    // skin leaves them out.
    static constexpr std::int32_t kThinningLockTag = 408;
    class VelocityCurvePresetsPane* velocityCurve() const { return velocityCurve_; }
    ToggleButton* velocityLockButton() const { return velocityLock_; }
    ToggleButton* thinningLockButton() const { return thinningLock_; }
    class TuningFileMenu* scaleMenu() const { return scaleMenu_; }
    float thinningLockState() const { return thinningLockState_; }
    // Changes the engine reported from any thread ("Assign To Next Touched..." gave a
    // control a target) wait here until the pane's next idle work.
    int pendingTouchReports() const;

    // ---- presets and commands (CustomPresets.cpp)
    // The kinds the preset menus pass: the pane, the selected controls, a tuning file
    // (loading only) and the current routing's curve.
    enum PresetKind { kPanePreset = 0, kClusterPreset = 1, kTuningPreset = 2, kCurvePreset = 3 };
    static constexpr int kPasteOffset = 20;
    static constexpr int kPasteSelectionKeep = 20;
    // Whether the preset was written (kinds 0, 1 and 3; nothing else is written).
    int savePreset(const SimpleString& path, std::int32_t kind);
    // Whether the preset was taken.
    int loadPreset(const SimpleString& path, std::int32_t kind);
    // The curve of the shown control's current routing; 1 when written or read.
    int saveCurveFile(const SimpleString& path);
    int loadCurveFile(const SimpleString& path);
    // Removes every point of routing `routing` (the routing itself stays).
    static void clearRoutingCurve(CustomControl& control, int routing);
    // The page a pasted cluster goes to; -1 on a tab that shows no controls.
    int pasteTargetPage() const;
    // Adds a cluster file's controls to free slots of the target page, 20 pixels right
    // and down of where they were saved, and selects them; whether any was pasted.
    int pasteCluster(const SimpleString& path);
    // The help button and "Assign To Next Touched..."; whether the event ends here.
    bool handlePresetAndCommandControl(kit::Control* control);
    // The folder of the patch's library: as the index lists it, else the one holding
    // the page's skin. 1 when found.
    int libraryFolderForHelp(SimpleString& out);

    // ---- the settings page's velocity curve lock (VelocityCurveLock.cpp); the curve
    // and its lock are the settings followers' (SettingsFollowing.cpp)
    static constexpr int kVelocityCurveName = 2513;
    static constexpr int kVelocityCurveFirst = 2514;
    static constexpr std::int32_t kVelocityLockOff = 0x10;
    // The lock is on while bit 0x10 of the part editor's flag word is clear.
    int velocityCurveLocked() const { return (*editorFlags_ & kVelocityLockOff) == 0 ? 1 : 0; }
    // The part editor's flag word; the pane keeps its own until it is given one.
    void setEditorFlags(std::int32_t* flags) { editorFlags_ = flags ? flags : &ownEditorFlags_; }
    std::int32_t editorFlags() const { return *editorFlags_; }
    // With the lock on, the part's velocity curve becomes the user's default curve.
    void saveUserDefaultVelocityCurve();
    // A curve point, the lock or the curve's preset menu; whether the event ends.
    bool handleVelocityCurveControl(kit::Control* control);

    // ---- events, idle work and lifecycle (PaneEvents.cpp)
    // Deferred-delete lists: 0 the views rebuilds take off, 1 the waveform selectors.
    static constexpr std::size_t kKeptParkedViews = 144;
    static constexpr std::size_t kKeptParkedWaveforms = 10;
    // The part editor's periodic work with the part's output levels: the selection's
    // countdown, the engine's touch reports, the target menu, the VU meter, a pending
    // re-show and refresh. 0 while the pane is off the window.
    int idle(float left, float right);
    // Makes the routing target menu part of the designer's 48 routing pages (once,
    // with the designer).
    void createCurvePopup();
    int curvePopupCreated() const { return curvePopup_ ? 1 : 0; }
    // With all every parked view is deleted; otherwise each list keeps its newest
    // views and, wherever it lies, the view last reported by a mouse press.
    void trimDeferredDeletes(bool all);
    // The waveform selectors leave their containers for the second list.
    void removeWaveformViews();
    int parkedViewCount(int list) const;
    bool isParked(const kit::View* view) const;
    kit::View* lastPressedView() const { return lastPressed_; }
    // The engine's touch-to-assign reports, as the engine holds them (none before the
    // pane registers and after it goes).
    CustomControlTouchListener* touchRelay() const;

private:
    std::string parameterMenu_;

    void buildFrames();
    void buildPages();
    void loadSkin();
    void readSkinFile(const char* folder);
    void loadSkinImages(const char* folder);
    void showSkinBackground();
    // Where the click catcher lies: the page below the part's header row of switches and
    // their captions, no further right or down than the pane reaches.
    kit::Rect catcherArea() const;
    void fitClickCatcher();
    void buildControlView(int i, const CustomControl& control);
    void fitFrames();
    void buildWaveformView(int i, const CustomControl& control, double x, double y, GOPane* container);
    // The fixed views a skin reload replaces or places.
    void placeFixedViews();
    // The info and settings panes and the patch picture (construction).
    void buildImageArea();
    // Their backgrounds, the info text, the learn-more button and the switch (reload).
    void placeImageAreaViews();
    // The tab a rebuild shows (every rebuild).
    void chooseTabAfterRebuild();
    // Lights the row's tab `entry` and shows the others unlit.
    void lightTab(int entry);
    // The row entry of a tab type.
    int entryOfTab(int type) const;
    void retirePane(GOPane* pane);
    void retireFixedView(kit::View*& view);
    void retireNameBar();
    kit::Bitmap* styleImage(SkinStyleFamily family, int style) const;
    kit::Bitmap* styleImageOrDefault(SkinStyleFamily family, int style) const;
    float engineValue(std::int32_t tag) const;
    kit::FontDesc* skinFont(SkinFont font, int sizeClass) const;
    // A negative width of a kind sized by its picture becomes the picture's (120
    // without one) and is written back to the engine.
    int resolveImageWidth(int i, CustomControl& control, const kit::Bitmap* image, bool vertical);

    int masterSkin_;
    std::int32_t originX_;
    std::int32_t originY_;
    CustomControlsEngine* engine_;
    RhEngine* partEngine_;
    Index* patchIndex_;
    int designMode_;
    int designEnabled_;
    std::vector<kit::View*> removed_;
    std::mutex buildMutex_;
    std::int32_t triggerTag_;
    bool beingDestroyed_ = false;
    int currentScene_ = 0;
    int handlingChange_ = 0;
    std::int32_t controlTagBase_;
    std::int32_t sceneTagBase_;
    std::int32_t parameterBase_;
    std::int32_t partLevelTag_;
    int builtKinds_[kControlCount];
    CustomSkin skin_;
    kit::Bitmap* defaultBackground_;
    std::int32_t defaultBackgroundTop_ = 0;
    std::int32_t backgroundX_;
    std::int32_t backgroundY_;
    WhiteTextLabel* backdrop_ = nullptr;
    TextButton* clickCatcher_ = nullptr;
    TextLabel* blackStrip_ = nullptr;
    TextLabel* noControlsLabel_ = nullptr;
    WhiteTextLabel* trigger_ = nullptr;
    TextButton* frames_[kControlCount + 1] = {};
    PageSwitchPane* pages_ = nullptr;
    GOPane* containers_[kPageContainers] = {};
    ToggleButton* lock_ = nullptr;
    PushButton* back_ = nullptr;
    bool backRequested_ = false;
    kit::Control* extraToggle_ = nullptr;
    BitmapKnob* partLevel_ = nullptr;
    WhiteTextLabel* sceneReceivers_[8] = {};
    SimpleString graphicsFolder_;
    int hiResState_ = -1;
    kit::View* views_[kControlCount] = {};
    WaveformPane* waveformSlots_[kWaveformSlots] = {};
    WaveformMenuHandler* waveformHandler_ = nullptr;
    int waveformOwners_[kWaveformSlots] = {};
    kit::View* helpButton_ = nullptr;
    kit::View* splashHotSpot_ = nullptr;
    NameBarPane* nameBar_ = nullptr;
    kit::View* overlays_[4] = {};
    kit::View* closeButton_ = nullptr;
    kit::View* legalInfo_ = nullptr;
    kit::View* settingsButtons_[kSettingsButtons] = {};
    SteppedPopupMenu* settingsMenus_[kSettingsMenus] = {};
    // Reload step 17: the settings menus, each made anew.
    void placeSettingsMenus();
    // The gain menu sends its level as the part's gain; the octave menu sets both
    // layers' octave. Whether the change ends there.
    bool handleSettingsMenu(kit::Control* control);
    // Reload steps 3, 5, 7, 10 and 13: overlays, close button, page backgrounds,
    // settings buttons and the legal-information button.
    void placeSkinExtras();
    void retireViewOf(GOPane* holder, kit::View*& view);
    SimpleString message_;
    int rebuilds_ = 0;
    bool rebuilding_ = false;

    // Page tabs.
    std::vector<std::string> tabTexts_;
    int currentTab_ = 3;
    int currentEntry_ = 0;
    int designerPage_ = 0;
    RadioGroupPane* tabRow_ = nullptr;
    // The image, info and settings area.
    StripSwitch* iisSwitch_ = nullptr;
    TwoPagePane* infoPane_ = nullptr;
    TwoPagePane* settingsPane_ = nullptr;
    PatchImageView* imageView_ = nullptr;
    ListPane* infoText_ = nullptr;
    kit::View* learnMore_ = nullptr;
    int imageAreaVisible_ = 1;
    bool hostShowsPatchName_ = false;
    // Whether the page's own name bar shows: not while the host shows the name, nor
    // with the image area hidden or page 8 alone on screen.
    bool ownNameBarShown(bool page8 = false) const { return !hostShowsPatchName_ && imageAreaVisible_ && !page8; }
    SimpleString learnMoreUrl_;
    // Editing.
    bool controlOnCurrentPage(int i);
    template <class Edit>
    int editSelected(Edit edit);
    bool shownInWindow() const;
    void moveSelectedBy(int dx, int dy);
    std::vector<std::array<std::int32_t, kMoveRecordSize>> moveUndo_;
    int dragPhase_ = 0;
    int pressedControl_ = -1;
    kit::View* pressedView_ = nullptr;
    double pressX_ = 0, pressY_ = 0;
    int appliedDx_ = 0, appliedDy_ = 0;
    std::chrono::steady_clock::time_point pressTime_;
    bool bandActive_ = false;
    std::vector<int> bandKept_;
    double bandStartX_ = 0, bandStartY_ = 0;
    std::int32_t bandButtons_ = 0;
    int pendingShown_ = -1;
    // Control properties and routings.
    void buildControlProperties();
    void fillStyleMenu(int kind);
    void fillRoutingMenu(const CustomControl& control);
    void showRoutingTarget(const CustomControl& control);
    int applyRangeEntry(CustomControl& control, int entry);
    int pasteTargets(CustomControl& control);
    void rebuildRoutingList(CustomControl& control, int chosenTarget);
    class ControlPropertiesPanel* properties_ = nullptr;
    int currentRouting_ = 0;
    int shownControl_ = -1;
    std::vector<std::string> controlList_;
    // The designer panel.
    DesignerPanel* designer_ = nullptr;
    // The scene control's context menu and its listener.
    ContextMenu* sceneMenu_ = nullptr;
    CustomSceneMenuListener* sceneListener_ = nullptr;
    int markedScene_ = 0;
    void buildSceneMenu();
    void releaseSceneMenu();
    // A designer widget's command; whether the control was one.
    bool handleDesignerControl(kit::Control* control);
    // The designer's property rows, targets buttons, captures and choice fields go
    // through the same editing as the properties panel's; whether `control` was one.
    bool forwardDesignerEdit(kit::Control* control);
    // The designer's property rows show what the properties show of `control`.
    void showDesignerProperties(const CustomControl& control);
    // Construction steps 2, 7 and 12 (PaneSetupSteps.cpp): the targets clipboard made
    // empty, the lock's popup menu and the area it is offered over (design mode, after
    // the views it must not cover), and the name bar before the skin's. (Step 2's touch
    // relay is attachTouchRelay's.)
    void resetTargetsClipboard();
    void buildLockMenu();
    void offerLockMenu();
    void buildFirstNameBar();
    struct LockMenuParts;
    std::unique_ptr<LockMenuParts, void (*)(LockMenuParts*)> lockMenuParts_{nullptr, nullptr};
    kit::View* lockMenuArea_ = nullptr;

    // Reload step 2 (SkinReloadSteps.cpp): the patch picture with its mask. Steps 11
    // and 16 are the settings followers' (SettingsFollowing.cpp).
    PatchImageView* makePatchImageView(const kit::Rect& area, PngBitmap* mask);
    void placePatchPicture();
    PngBitmap* imageMask_ = nullptr;
    PngBitmap* defaultThumbnailMask_ = nullptr;

public:
    PngBitmap* patchImageMask() const { return imageMask_; }
    // The pane's popup menu: its one entry locks or unlocks the page.
    ContextMenu* lockMenu() const;
    void chooseLockMenuEntry(int entry);

private:
    // The designer's routing editor runs on the properties' routing editing: a routing
    // page chosen, one of a page's widgets used (whether `control` was one), and the
    // pages shown for `control`.
    void chooseDesignerRouting(int page);
    // The routing menu, the "Scenes" menu and the curves take clicks only while a
    // control is selected.
    void enableDesignerRoutings(bool selected);
    // The designer panel (and an open properties panel) above every view of the page.
    void raiseDesignerPanel();
    bool forwardDesignerRoutingEdit(kit::Control* control);
    void showDesignerRoutings(const CustomControl& control);

    // Captures and scenes.
    void selectScene(int i, kit::Control* control);
    void sendHidden(std::int32_t tag, float value);
    // Following the engine.
    bool sendFixedKind(int i, kit::Control* control);
    // Control i's waveform selector shows the waveform the value stands for.
    void showWaveformValue(int i, std::int32_t tag, float value);
    void patchLoaded();
    int refreshPending_ = 0;
    int learnPending_ = 0;
    int learned_ = 0;
    int selectionKeep_ = -1;
    int skinReloads_ = 0;
    std::string lastLibrary_;
    // (tag, slot) pairs of every routing target and fixed target, sorted by tag.
    std::vector<std::pair<std::int32_t, int>> tagSlots_;
    // The value each entry of the map last saw, so that a learn waits for a change.
    std::vector<float> seenValues_;
    WhiteTextLabel* sender_ = nullptr;
    // The skin page's settings views that follow the engine (SettingsFollowing.cpp).
    void placeSettingsFollowers();
    void retireSettingsFollowers();
    void rereadScaleMenu();
    bool followSettingsParameter(std::int32_t tag, float value);
    bool sendIgnoreReleaseRoundRobins(int kind, float value);
    float ignoreReleaseRoundRobinsValue(int kind) const;
    void takeTouchReports();
    void showVelocityCurveName();
    void followThinningLock(float value);
    std::int32_t thinningButtonTag() const;
    void attachTouchRelay();
    void detachSettingsFollowers();
    std::string offeredMenu_;
    class VelocityCurvePresetsPane* velocityCurve_ = nullptr;
    ToggleButton* velocityLock_ = nullptr;
    ToggleButton* thinningLock_ = nullptr;
    class TuningFileMenu* scaleMenu_ = nullptr;
    class ScaleMenuListener* scaleListener_ = nullptr;
    float thinningLockState_ = -1.0f;
    class CustomTouchRelay* touchRelay_ = nullptr;
    // Bit 0x10 of the part editor's flag word: the velocity curve's lock is off.
    std::int32_t ownEditorFlags_ = 0;
    std::int32_t* editorFlags_ = &ownEditorFlags_;

    // Events, idle work and lifecycle.
    void parkView(kit::View* view, int list);
    // The slot whose view (or scene choice, or tag) `control` is; -1 for none.
    int slotOfControl(const kit::Control* control) const;
    std::vector<kit::View*> removedWaveforms_;
    kit::View* lastPressed_ = nullptr;
    bool curvePopup_ = false;
};

// The part editor's maker of the "Custom" page.
GOPane* makeCustomControlPane(const struct PartPaneRequest& request);
// Registers the maker with the part editor's pane factory (once, at start-up).
void installCustomControlPages();
