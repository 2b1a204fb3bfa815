#pragma once
// The main window's base: the top pane of the editor and the owner of what the
// window shows. It holds the link to the master, the submenus of the parameter
// menu, the hidden value entry field, the idle clients and the window controls
// the product builds; the product subclass builds the pages and the controls.
#include "BrowserLink.h"
#include "EngineObservers.h"
#include "GOPane.h"
#include "MainWindowServices.h"
#include "MidiLearnEngine.h"
#include "PagePanes.h"
#include "PluginEditorBase.h"
#include "SimpleString.h"
#include "Timers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HeldNoteTraining;
class BoundProgressDisplay;
class ContextMenu;
class DadudOzuduv;
class HintLabel;
class ImageControl;
class Index;
class LibraryItemRef;
class InformationPane;
class LevelMeter;
class MuteSoloButtons;
class PartEditorInterface;
class MidiLearn;
class PopupMenu;
class PopupMenuOwner;
class ProgressDisplay;
class SimpleString;
class TextEditField;
class UndoManager;
struct UndoStep;
class TextLabel;
class StringList;
class XmlElement;
struct ShareRequest;
struct ShareCollection;

// Frees the share build's collection state (defined beside the build).
struct ShareCollectionDeleter {
    void operator()(ShareCollection* collection) const;
};

namespace kit {
class Bitmap;
class Frame;
class OptionMenu;
}

// An engine report as the window takes it: a code, a further word and a value.
struct EngineEvent {
    std::int32_t code = 0;
    std::intptr_t word = 0;
    std::int32_t value = 0;
};

class MasterPane : public MainWindowServices,
                   public GOPane,
                   public EditorTopPane,
                   public MidiLearnListener,
                   public BrowserRemote,
                   public SorvelleWeights {
public:
    // The page on which the idle cycle keeps the diagnostics line current.
    static constexpr int kMultiPageIndex = 8;
    static constexpr int kSettingsPage = 9;
    static constexpr int kInformationPage = 12;
    // The value entry field's place: a point until "Enter Parameter Value" opens it.
    static constexpr int kValueEntryX = 100;
    static constexpr int kValueEntryY = 120;

    MasterPane(GOControlListener* owner, std::int32_t paneId, DadudOzuduv* engine, kit::Bitmap* currentLight,
               kit::Bitmap* otherLights, int circularControllers, kit::Frame* frame, int modulationEntries,
               int checkDefaultMulti);
    ~MasterPane() override;

    // ---- the window's own operations
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Shows a parameter value in the window's controls.
    virtual void setParameterValue(std::int32_t index, float value) = 0;
    virtual void savePartPatch(int part) { (void)part; }
    virtual void saveMultiAs() {}
    Index* getPatchSearchIndex() override;
    // The sound-source report covers the patches of the search index.
    void* getPatchData() override;
    PluginEditorBase* updateQueue() override { return updateQueue_.load(); }
    // The editor that shows the window (its update queue), set when it opens; pool
    // jobs read it to post their view work.
    void setUpdateQueue(PluginEditorBase* editor) { updateQueue_.store(editor); }
    // The window's idle work; answers non-zero when something needs a redraw.
    virtual std::int32_t idle() override = 0;
    virtual bool isMaster401On();
    // Keys the window takes before its views (undo: Command or Control with Z;
    // redo: Shift with Z alone, Command or Control with Y); the views get the rest.
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    virtual void onEngineEvent(EngineEvent& event);
    virtual void showNextBrowser() {}
    // The value text of a parameter, shown for a moment after a change.
    virtual void showParameterReadout(std::int32_t index, const char* text, bool learned, bool emphasis);
    void addIdleClient(IdleClient* client) override;
    void removeIdleClient(IdleClient* client) override;
    bool isMaster399On() override;
    void setSampleDatabaseSetting(std::int32_t value) override;
    bool getSampleDatabaseRecord(ThinRule& out) override;
    virtual int getSettingsPageIndex() { return kSettingsPage; }
    virtual int getOne() { return 1; }
    virtual void doNothing() {}
    // Refreshes part i's controls from the master: every parameter of the part,
    // or all but its first five when the patch did not change.
    virtual void updatePartControls(int part, int patchChanged, int parametersPerPart);
    // The part and layer the window shows; both -1 here.
    virtual void getCurrentPartAndLayer(int* part, int* layer);
    // The modulation of a global parameter index, handed to its part's pane
    // (ParameterContextMenu.cpp); a parameter of no part has none.
    virtual void showModulation(std::int32_t index);
    virtual void addModulation(std::int32_t index);
    virtual void removeModulation(std::int32_t index);
    virtual void fillModSourceMenu(PopupMenu* menu) { (void)menu; }
    virtual void decorateName(const char* source, char* destination, int size);
    // Shows one main page (0 to 7 the parts, 8 the multi, 9 settings, ..., 12 information).
    // A part page builds its part's pane first.
    virtual void showMainPage(int page);
    int shownMainPage() const { return shownPage_; }
    // The top strip's child the page and browser changes chose last.
    int topStripChild() const { return topStripChild_; }

    // True when the control is a handle of a layer's range display (the part's
    // parameters 33 and 455); the outs are the learn on the control's parameter
    // with the controller of the handle's capture learn, and that capture learn.
    bool findCaptureLearns(kit::Control* control, MidiLearn** learn, MidiLearn** captureLearn);
    // The handles of the range display of a part's layer (three controls, or none).
    virtual bool rangeHandles(int part, int layer, kit::Control* handles[3])
    {
        (void)part;
        (void)layer;
        (void)handles;
        return false;
    }
    // GOPane::setParameter without the window's own routing.
    void setPaneParameter(std::int32_t index, float value) { GOPane::setParameter(index, value); }

    // ---- the parameter context menu (ParameterContextMenu.cpp)
    // The one context menu of every parameter control of the window; the editor
    // hands it to its frame as the common menu.
    ContextMenu* getContextMenu() const { return contextMenu_; }
    // Told by the window's popup menus with phase 0 just before they pop up and 1
    // after the choice or the cancel: the context menu's entries are prepared for
    // its target control, and phase 1 starts the value entry that was chosen.
    virtual void onMenuPopup(PopupMenu* menu, int phase);
    // A choice of the context menu's own entries (0 to 17) for its target control.
    virtual void onContextMenuChoice(kit::Control* control, int choice);
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    // Starts a capture learn on the parameter (activation 1: an activation capture),
    // or with deleteOne deletes one capture point after asking.
    virtual void captureLearn(std::int32_t index, kit::Control* control, bool deleteOne, int activation);
    // The normalised value whose display shows the number; the largest float when none.
    float findValueFor(std::int32_t index, float number, float low, float high)
    {
        return findValueForNumber(index, number, low, high);
    }
    // The control whose context menu opened last (isMenuOpen tells whether a menu is up).
    kit::Control* contextTarget() const { return lastContextTarget_; }
    // Opens the value entry field for the control's parameter at its left side, when
    // the parameter's display can be inverted.
    bool startValueEntry(kit::Control* control);
    // The modulation of a part parameter: whether it is a target and how many routings
    // lead to it; routing texts as the window shows them. The base asks the part engine.
    virtual void partModulation(int part, int partParameter, int* isTarget, int* routings);
    virtual void routingText(int part, int partParameter, int routing, SimpleString& out);
    // A choice in one of the context menu's submenus (modulate, show a routing, NRPN
    // learn) for the menu's target control; false when the control is none of them.
    bool contextSubmenuChosen(kit::Control* control);
    // The full learn report as a page in the system's browser; the command menu
    // and the context menu give it (MidiLearnReport.cpp).
    virtual void showMidiLearnReport();
    // The top strip's command menu, where window-wide hints show; null: none.
    virtual kit::Control* commandMenuControl() { return nullptr; }

    // ---- the command menu and the window commands (CommandMenu.cpp, WindowCommands.cpp)
    // Command ids are positions in the process-wide command table.
    enum Command : int { kUndoCommand = 18, kRedoCommand = 19, kFirstMagnifyCommand = 47, kLastMagnifyCommand = 55,
                         kPublishCommand = 56, kUpdatePageCommand = 58 };
    // Refresh codes runCommand answers: the caller refreshes the editor by them.
    enum Refresh : int { kRefreshNothing = 0, kRefreshAll = 1, kRefreshPatch = 4, kRefreshLayer = 5 };
    // The window's command menus: 0 the top strip's, 1 the background's; null where
    // the window has none.
    virtual PopupMenu* commandMenu(int which)
    {
        (void)which;
        return nullptr;
    }
    // The table's text of a command id; "" for a separator or an id outside it.
    static const char* commandText(int id);
    // Fills the table once, clears the menu and adds the entries and submenus.
    void buildCommandMenu(PopupMenu* menu);
    // Phase 0 of a command menu: greying, titles, marks; the modifiers are those of
    // the mouse down that opened it.
    void prepareCommandMenu(PopupMenu* menu, std::int32_t modifiers);
    // -1 when control is neither the menu nor one of its submenus, else the command
    // id of the chosen entry (a "Publish Library" entry stores its library index).
    int commandOfMenuChoice(PopupMenu* menu, kit::Control* control);
    // The position of the entry of a command among the menu's own entries; -1 none.
    int findMenuEntryOfCommand(kit::OptionMenu* menu, int id);
    // Carries out one command; answers its refresh code.
    int runCommand(int id);
    // Both command menus check "Load Current MIDI Assignments with Multi" as the
    // preference says.
    void markLoadLearnsEntry();
    // The "Publish Library" entry chosen last (-1 none).
    int chosenLibrary() const { return chosenLibrary_; }

    // ---- the editor's top pane
    bool onKey(kit::KeyCode& key, bool down) override;
    void setControlValue(std::int32_t tag, float value, std::int32_t index) override;
    void showValue(std::int32_t index, const char* text, bool learned, bool emphasis) override;
    std::int32_t idleQuery() override { return idle(); }
    void editorClosing() override;
    void specialValue(std::int32_t tag, float value) override;
    // The browsers' pool jobs leave view work, which the editor's queue runs.
    bool postViewWork() override;
    // The master's sample memory, for a browser's thinning panel.
    bool memoryUse(std::uint64_t& used, std::uint64_t& available) override;
    // What records the notes played while a browser's thinning panel trains; made on
    // first use, polled at every idle step.
    HeldNoteTraining* thinningTraining();

    // ---- the learn manager's reports
    void learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag) override;

    // The learn report the manager left for the main thread, handled as an engine
    // event; false when none was waiting.
    bool runPendingLearnEvent();

    // ---- state
    DadudOzuduv* engine() const { return engine_; }
    PopupMenu* modulateMenu() const { return submenus_[kModulate]; }
    PopupMenu* controllerMenu() const { return submenus_[kController]; }
    PopupMenu* allSourcesMenu() const { return submenus_[kAllSources]; }
    PopupMenu* showModulationMenu() const { return submenus_[kShowModulation]; }
    PopupMenu* nrpnMenu() const { return submenus_[kNrpn]; }
    PopupMenu* flexMenu() const { return submenus_[kFlex]; }
    TextEditField* valueEntryField() const { return valueEntry_; }
    // Opens the value entry field for a parameter with its current text.
    void openValueEntry(std::int32_t index, const char* text);
    int idleClientCount() const { return int(idleClients_.size()); }
    bool hasIdleClient(const IdleClient* client) const;
    // The group in which the part panes link their page switches.
    PageGroup* partPageGroup() { return &partPageGroup_; }
    int modulationEntries() const { return modulationEntries_; }
    // The window controls the product builds; null in the base.
    kit::Control* widthToggle() const { return widthToggle_; }
    kit::View* progressDisplay() const { return progressDisplay_; }
    // The view the window moves with its width (not owned).
    void setProgressDisplay(kit::View* view) { progressDisplay_ = view; }
    kit::View* secondHintView() const { return secondHint_; }
    // The readout last shown.
    std::int32_t readoutIndex() const { return readoutIndex_; }

    // Every main window of the process, in the order they were made.
    static std::vector<MasterPane*> openWindows();
    // ---- the data folder link and the default-multi upgrade (DataFolderLink.cpp)
    // Run once by the constructor, in this order, on the main thread.
    void locateDataFolder(const char* productName, int depth);
    void upgradeDefaultMulti(bool allQuestions);
    // The notice of unwritable user folders, with the removable-drive hint where the
    // system version calls for it.
    void checkDataFolderWritable();
    static bool removableDriveHintApplies(int major, int minor);
    // The maker's folder in Application Support (made when missing) + "/MORVA".
    static void dataFolderLinkPath(SimpleString& out);

    // The pictures of the parts' activity lights, for the current part and the
    // others, as the last window made was given them; null means the default
    // pictures (ids 46101 and 46102).
    static constexpr std::int32_t kCurrentLightId = 46101;
    static constexpr std::int32_t kOtherLightsId = 46102;
    static kit::Bitmap* currentLightBitmap();
    static kit::Bitmap* otherLightsBitmap();
    // The master parameters behind the browsers' own controls: three of the patch
    // browser's, then two of the sound-source browser's. Set by every window made.
    struct BrowserParameters {
        std::int32_t browser[3] = {-1, -1, -1};
        std::int32_t soundSourceBrowser[2] = {-1, -1};
    };
    static BrowserParameters browserParameters();

    // ---- the hint label and its connector line (WindowHints.cpp)
    // Shows the hint label above the control (persistent, or for 50 idle ticks),
    // with the text when one is given and with the connector line when asked; no
    // control hides the label.
    void showHint(kit::Control* control, bool persistent, const char* text, bool connector);
    // Where the panes' hint requests end: the window's own hint.
    void showControlHint(kit::Control* control, bool keepShown, const char* text, bool extraPopup) override;
    // The label at its home place with the text, for the normal count of ticks.
    void showHintAtHome(const char* text);
    // One idle tick of the label's countdown.
    void tickHint();
    HintLabel* hintLabel() const { return hint_; }

    // ---- part panes, activity lights and the operations on one part (PartPanes.cpp)
    static constexpr int kMaxParts = 8;
    // Part i's pane; null until built.
    virtual PartEditorInterface* getPartPane(int part);
    // Builds part i's pane and attaches it.
    virtual void createPart(int part, int flag);
    // Wires a built pane into the window: its page, browsers, learns and values.
    virtual void attachPartPane(int part, int flag);
    // Builds part i's pane when it has none yet (before its page shows).
    virtual void ensurePartPane(int part);
    // Light i shows picture i of the bitmap (the part count side by side), or
    // nothing for none.
    virtual void setActivityLight(int part, bool active, bool current, kit::Bitmap* bitmap);
    ImageControl* activityLight(int part) const;
    // Idle step: each part's MIDI activity since the last tick lights its light.
    void updateActivityLights();
    // Idle step while the multi page shows: the held notes on the Stack page's
    // keyboard (the product window has that page).
    virtual void showStackActivity() {}
    // The part whose patch browser (layer -1) or layer browser (layer 0, 1) is the
    // control; -1 when none.
    int partOfControl(void* control, int* layer) override;
    // From a part's or layer's browser to the next one.
    void showNextBrowser(void* browser);
    void showModulation(int part, std::int32_t partParameter, int source);
    void addModulation(int part, std::int32_t partParameter, int source);
    void removeModulation(int part, std::int32_t partParameter);
    void fillModSourceMenu(PopupMenu* menu, int part);
    void decorateName(int part, const char* source, char* destination, int size);
    void savePartPatch(int part, int argument);
    // Panes built by this window so far.
    int partPanesBuilt() const { return partPanesBuilt_; }
    // One step of building the next part pane not built yet, when the registered
    // maker builds in steps; false when there is nothing to build.
    bool advancePartPaneBuild();
    // Part panes built in steps and waiting for their first show.
    bool hasReadyPartPane(int part) const { return part >= 0 && part < kMaxParts && readyPanes_[part]; }
    // The window's refreshes of the part so far (updatePartControls).
    unsigned partRefreshCount(int part) const { return part >= 0 && part < kMaxParts ? partRefreshes_[part] : 0; }

    // ---- GUI links between learned controls and views (GuiLinks.cpp)
    static constexpr int kNoGuiLink = 0x00FF;
    static int guiLinkValue(int view, int layer) { return ((view & 0xFF) << 8) | (layer & 0xFF); }
    static int guiLinkView(int link) { return (link >> 8) & 0xFF; }
    static int guiLinkLayer(int link) { return link & 0xFF; }
    // The link value of the view the window shows (view 0: nothing to link).
    int currentViewCode();
    // Training: stores the current view in the learn (or capture point) the event
    // belongs to.
    void recordGuiLink(const MidiLearn* event, int controllerValue);
    // Shows the view linked to the event.
    void followGuiLink(const MidiLearn* event, int controllerValue);
    // The command menu's training commands 13 to 16.
    void guiLinkCommand(int command);
    // Idle step: the follow memory ends 101 ms after its stopwatch started.
    void expireFollowMemory();
    bool hasFollowMemory() const { return followWatch_ != nullptr; }
    static constexpr std::int32_t kFollowMemoryMs = 101;

    const char* getTypeName() const override { return "MasterPane"; }

    // ---- services for pages and browsers (WindowServices.cpp)
    // Load learns: a learn whose target is above this loads the item its name
    // record names, into no part, a part or a part's layer.
    static constexpr int kLoadLearnTargetFloor = 888888886;
    static constexpr int kMultiLoadTarget = 888888887;
    static constexpr int kPartLoadTarget = 888888888;
    static constexpr int kLayerLoadTarget = 888888938;
    static constexpr int kMaxItemLearns = 999;
    // The logo area's place on a part page and on the other pages (window units,
    // the horizontal ones from the window's left edge).
    static constexpr int kPartPageLogo[4] = {707, 147, 820, 200};
    static constexpr int kOtherPageLogo[4] = {715, 96, 810, 144};
    // The return memory's mode after a page change.
    static constexpr std::int32_t kPageReturnMode = 2;
    // The load target of part p and layer l (each -1 when not given).
    static int loadLearnTarget(int part, int layer);
    // Called after the main page switch moved to page i.
    virtual void pageChanged(int page);
    // A browser of the shown part page opened (true) or closed.
    void browserShown(bool shown) override;
    // Kinds: 0x90, 0xB0, 0xC0 arm and bind a learn, 0xF0 a capture learn, 0
    // unlearns the item; the control is where the hint points.
    void learnLoadTarget(const LibraryItemRef& item, int kind, kit::Control* control, int part, int layer);
    // 1 when the item has a load learn at part and layer: the first goes to
    // `first` (may be null) and, with a list, copies of at most 999 to it.
    int getLoadLearns(int part, int layer, const LibraryItemRef& item, MidiLearn* first,
                      std::vector<std::unique_ptr<MidiLearn>>* list);
    // Appends a copy of every load learn of the table, in table order.
    void collectLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& list);
    // Names of the libraries of both library index sets, sorted without regard
    // to case, repeats dropped; all 0 keeps only the user's own named libraries.
    void listLibraryNames(int all, std::vector<std::string>& out);
    static void listLibraryNames(Index* const* indexes, int count, int all, std::vector<std::string>& out);
    // A library of the user's own: not factory, not expansion, not named "User..."
    // or "Sharing".
    static bool isUsersOwnLibrary(const char* name, const char* folder);
    // The sound-source and patch index sets; null where there is none.
    virtual void libraryIndexSets(Index* out[2]);
    // Hands the browser the browsers that follow it (all of them with
    // `everyBrowser`). The start folder preference's scope and key.
    static constexpr const char* kStartFolderScope = "General";
    static constexpr const char* kStartFolderKey = "StartupBrowserDirectory_v2";
    void collectSiblingBrowsers(BrowserLink* browser, bool everyBrowser);

    // ---- browser services (BrowserServices.cpp)
    double attributeWeight(const char* name) override;
    float nameWordWeight() override { return 3.0f; }
    float keywordWeight() override { return 1.0f; }
    // The browser the user sees: a part page's patch or layer browser, the
    // multi browser on pages 8 to 10; null elsewhere.
    BrowserLink* activeBrowser();
    int remoteStepSelection(int next) override;
    int remoteSelectItem(int index) override;
    int remoteItemName(int index, SimpleString& out) override;
    int remoteStepFilterColumn(int direction, int column, float value) override;
    // Gives the items another browser added to a project to part 0's patch and
    // layer A browsers and to the multi browser, as the sender allows.
    void addItemsToProject(BrowserLink* sender, const StringList& items, const char* project);
    void projectChanged(BrowserPane* browser, const StringList& names, const char* newName) override;
    // The browsers' learns: a part's patch browser serves the part, its layer
    // browsers the part and the layer, the multi browser neither.
    void browserPartAndSlot(BrowserPane* browser, std::int32_t* part, std::int32_t* slot) override;
    void copyItemLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& out) override;
    std::int32_t copyLearnsOfItem(BrowserPane* browser, const LibraryItemRef& item,
                                  std::vector<std::unique_ptr<MidiLearn>>& out) override;
    void requestItemLearn(const LibraryItemRef& item, std::int32_t status, BrowserPane* browser, std::int32_t part,
                          std::int32_t slot) override;
    bool itemLearn(BrowserPane* browser, const LibraryItemRef& item, std::int32_t* status,
                   std::int32_t* number) override;
    // Every browser of the window: the part panes' patch and layer browsers, the
    // multi browser.
    void collectBrowserPanes(std::vector<BrowserPane*>& out);
    // The multi-level pane: the multi browser (none until one is set).
    virtual kit::View* getMultiLevelPane() { return multiLevelPane_; }
    void setMultiLevelPane(kit::View* pane) { multiLevelPane_ = pane; }
    // The browser behind a view; null when the view is none.
    static BrowserLink* browserOf(kit::View* view);

    // ---- share archives and published libraries (ShareArchive.cpp)
    //
    // A share archive (mode 0) holds the multis and patches tagged with a project
    // and the user sound sources they use; a published library (mode 1) holds a
    // whole user library. The folder is the staging folder, emptied first and
    // removed at the end; the archive appears beside it as folder + ".brastel".
    // Nonzero when the archive was written. Main thread only; a build or install
    // already running makes a second request show a busy notice and answer 0.
    std::int32_t buildShareArchive(const char* name, const char* folder, std::int32_t publish,
                                   std::int32_t silent, std::int32_t quickShare) override;
    static bool buildShareArchiveStatic(ShareRequest* request);
    // Gathers the items of the index of one kind ("Multis" or "Patches") and the
    // user sound sources they name.
    void collectLibraryItems(ShareRequest& request, const char* staging, Index* index, const char* kind);
    // Gathers the user sound sources tagged with the project (share mode).
    void collectUserSoundSourceEntries(ShareRequest& request, const char* staging);
    // The visitor of one "ENTRY" of a library index during collection.
    void visitIndexEntry(const XmlElement& entry);
    // Adds the user sound sources a patch or multi file names to the lists.
    void scanItemForUserSoundSources(const char* path);
    // The element and every element below it: each "OSC" or "MS_IM_*" element whose
    // "library" is "User" and that has a "name" adds the name and "User".
    static void collectUserSoundSources(const XmlElement& element, StringList& names, StringList& libraries);
    // Copies the collected files into the staging folder; the count of copies that failed.
    int copyFilesToShareArchive(ShareRequest& request);
    // The user's own library at `choice` of the publish list, published after the
    // caution question and the file-name chooser.
    void publishLibrary(int choice);
    // The collection state of the last build (null before the first).
    const ShareCollection* shareCollection() const { return share_.get(); }

    // ---- package install (PackageInstall.cpp)
    // Installs a ".brastel" package: a quick-share session after the overwrite
    // question, any other package after the question that counts its files; the
    // report, then the patch browser showing the installed library. The result
    // is whether the install ran (callers may ignore it).
    bool installPackage(const char* path);
    // The command that installs a package the user chooses, after the caution.
    void addSounds();
    // The frame's drop hook: the first window shown in the frame installs each
    // dropped ".brastel" file; anything else gets a notice. True when a package
    // was installed.
    static bool onFilesDropped(const kit::DragItems& items, kit::Frame* frame, const kit::Point& where);
    static void installDropHook();

    // ---- undo and redo (UndoServices.cpp)
    static constexpr int kParameterUndoToken = 4811;
    static constexpr int kStateUndoToken = 34351;
    static constexpr std::uint32_t kAllLoadFlags = 0xffffffffu;
    static constexpr std::uint32_t kStateLoadFlags = 0xffff7fffu;
    UndoManager* undoManager() const;
    // The steps the next undo and redo would take; null when none.
    UndoStep* stepToUndo();
    UndoStep* stepToRedo();
    // Undoes one step; with ask, only after the user's OK.
    void undo(int ask);
    void redo();
    void applyUndoStep(UndoStep* step, int redo);
    // A kind-1 step (change id, key, the value to restore) that a page of the window
    // recorded; the page that recorded it restores it. Nothing here.
    virtual void applyWindowStep(int changeId, int key, float value)
    {
        (void)changeId;
        (void)key;
        (void)value;
    }
    void describeUndoStep(UndoStep* step);
    // The part's refresh after a load: a load an undo made resumes recording.
    void partRefreshedAfterLoad(int part);

    // ---- the idle cycle's base part (MasterPaneIdle.cpp)
    //
    // idle() is pure, and its base definition is the cycle's base part, which
    // the product's idle calls after its own part: the notices the master
    // posted, progress texts, activity lights, the diagnostics line, the memory
    // job and display, the idle clients and the update check. It answers 1
    // after the out-of-memory hint, else 0.
    static constexpr std::int32_t kProgressHideTicks = 40;
    static constexpr std::uint32_t kMemoryJobTicks = 100;
    static constexpr std::uint32_t kIdleClientTicks = 4;
    static constexpr std::uint32_t kLastTick = 9999999;
    // The process-wide tick counter that every window's cycle advances.
    static std::uint32_t idleTicks();
    static void setIdleTicks(std::uint32_t ticks);
    // Notice 6: when the master's value notice number is exactly 0, the path a
    // standalone host left in "sps_temp_path.txt" of the temporary folder goes
    // to the browser's standalone-host import once.
    void importStandaloneHostPath();
    // The browser's import of a standalone host's path: the multi-level pane's
    // (the multi browser's quick share of the current multi); nothing until that
    // browser is built.
    virtual void importFromStandaloneHost(const char* path, int flag);
    // Set while a popup menu of the window is open: the cycle then does nothing.
    void setMenuOpen(bool open) { menuOpen_ = open; }
    bool isMenuOpen() const { return menuOpen_; }
    std::int32_t progressCountdown() const { return progressCountdown_; }
    // 0 not started, 1 running, 2 up to date, 3 updates available, 4 offline, 5 reported.
    std::int32_t updateCheckState() const { return updateCheckState_.load(std::memory_order_acquire); }
    // The check itself, on a pool thread: the state it found (2, 3 or 4). It asks
    // the configured update service (UpdateCheck.cpp): no address, no connection,
    // a failed or stopped fetch give 4; a reply with the marker 3, any other 2.
    virtual std::int32_t checkForUpdates();
    // Shows the check's result on the information page; the state shown is kept.
    virtual void showUpdateNotice(std::int32_t state);
    // Shows state 2, 3 or 4 on the page's update label and indicator; 5 and a
    // missing page change nothing.
    static void showUpdateNotice(InformationPane* page, std::int32_t state);
    std::int32_t shownUpdateState() const { return shownUpdateState_; }
    // The pool job of the update check; the argument is the window.
    static void runUpdateCheck(void* window);
    // The pool let the check go without running it (it shut down with the job queued).
    static void dropUpdateCheck(void* window);
    // Ends a fetch under way at once (it reports 4); the editor's teardown asks
    // before it waits for the pool.
    void stopUpdateCheck() { updateStop_.store(true, std::memory_order_release); }
    // ---- the hardware-profile menu and indicator (HardwareProfileMenu.cpp)
    // A choice at `index` of the hardware-profile menu (its N entries: 0 "None",
    // N-6 "Save User Tweaks", N-5 "Clear User Tweaks (Restore Factory Defaults)",
    // N-4 "Save as Default Multi", N-3 "Open Hardware Profile Guide", N-1 "Link
    // Halvora GUI"; any other index a group, whose submenu's chosen entry is the
    // profile to load). Afterwards the menu selects the master's profile; the
    // result of that selection.
    bool onHardwareProfileMenu(int index);
    // The profile's attributes from its folder's "attrib.txt", into the outputs
    // given (each may be null); false, with the notice "Unable to find data for
    // %s", when no group of the menu lists the profile.
    bool findHardwareProfileData(const char* name, SimpleString* prefix, SimpleString* url, SimpleString* nrpn,
                                 SimpleString* hiRes, SimpleString* outside, SimpleString* sysex,
                                 SimpleString* manufacturerIDcode, SimpleString* synthDeviceName);
    // Fills the menu from the profiles folder: "None", one submenu per group
    // folder, the fixed entries; selects the master's profile and greys what
    // needs a loaded profile (or its tweak files).
    void fillHardwareProfileMenu();
    // Selects the entry naming the master's profile (ignoring case), else "None".
    bool selectCurrentHardwareProfile();
    // A choice in the menu or one of its group submenus goes to
    // onHardwareProfileMenu; false for any other control.
    bool takeHardwareProfileChoice(kit::Control* control);
    PopupMenu* hardwareProfileMenu() const { return hardwareProfileMenu_; }
    kit::Control* profileIndicator() const { return profileIndicator_; }
    // A profile counts as loaded while the indicator is above 0.01 (or there is no
    // indicator and the master names a profile).
    bool hardwareProfileShown() const;
    const SimpleString& profileMultiPath() const { return profileMultiPath_; }
    const SimpleString& profileTemplatePath() const { return profileTemplatePath_; }
    // The guide page's address: "BRASTEL_PROFILE_GUIDE" from the environment
    // unless set here; empty opens nothing.
    static void setHardwareProfileGuideAddress(const char* address);
    static std::string hardwareProfileGuideAddress();

    // ---- the information page's services (InformationServices.cpp)
    // The window's information page; null in the base.
    virtual InformationPane* informationPane() const { return nullptr; }
    // "Reset Defaults and Preferences": after the user's OK, the factory default
    // multi and user settings of the data folder's "Defaults/Factory" replace the
    // user's, and the default MIDI-learn template goes; a notice for each file that
    // is missing or cannot be written, and one for success.
    void resetToFactory();
    // Fills the page's inventory list once for the page: the factory sound sources
    // and patches with the sizes of their packed archives, and the data folder.
    void showFactoryInventory(InformationPane* page);
    // Fills the page's library list: the heading, the version text, then the lines
    // of each of the product's libraries. Either text may be null.
    void listLibraryVersions(const char* version, const char* heading);
    // The views the cycle keeps current; each may be null. Not owned.
    void setIdleProgressDisplay(ProgressDisplay* display) { idleProgress_ = display; }
    ProgressDisplay* idleProgressDisplay() const { return idleProgress_; }
    void setMemoryDisplay(BoundProgressDisplay* display) { memoryDisplay_ = display; }
    BoundProgressDisplay* memoryDisplay() const { return memoryDisplay_; }
    // The text the memory display shows over its bar.
    const SimpleString& memoryText() const { return memoryText_; }
    void setDiagnosticsLabel(TextLabel* label) { diagnosticsLabel_ = label; }
    TextLabel* diagnosticsLabel() const { return diagnosticsLabel_; }

protected:
    // The product adds its window to the process-wide list once it is built.
    void registerWindow();
    // Calls the idle clients in list order: every one when `all` (the cycle asks so every
    // fourth tick), else those that run at each idle.
    void runIdleClients(bool all);
    // The normalised value whose text shows the number; the largest float when none.
    virtual float findValueForNumber(std::int32_t index, float number, float low, float high);

    enum Submenu { kController, kShowModulation, kNrpn, kFlex, kAllSources, kModulate, kSubmenuCount };

    DadudOzuduv* engine_;
    std::unique_ptr<HeldNoteTraining> thinningTraining_;
    std::unique_ptr<ShareCollection, ShareCollectionDeleter> share_;
    PopupMenu* submenus_[kSubmenuCount] = {};
    TextEditField* valueEntry_ = nullptr;
    std::int32_t valueEntryIndex_ = -1;
    std::vector<IdleClient*> idleClients_;
    int modulationEntries_;
    int shownPage_ = 0;
    std::int32_t progressCountdown_ = -1;
    kit::Control* lastContextTarget_ = nullptr;
    kit::Control* widthToggle_ = nullptr;
    kit::View* progressDisplay_ = nullptr;
    kit::View* secondHint_ = nullptr;
    std::int32_t readoutIndex_ = -1;
    // The parameter of the part page's control the hint last stood over, and, after that
    // control let go of it, the idle ticks during which the readouts of its last change
    // stay away from the label's home: the value was shown above the control while it
    // was held.
    std::int32_t hintAnchorTag_ = -1;
    std::int32_t releasedHintTag_ = -1;
    int releasedHintTicks_ = 0;
    bool learnListening_ = false;
    std::atomic<bool> learnEventPending_{false};

    // ---- the idle cycle's state (MasterPaneIdle.cpp)
    // The base part of the cycle, in its order; idle()'s base definition.
    std::int32_t runBaseIdle();
    // The notice of slot k with its text.
    void handleNotice(int slot, const SimpleString& text);
    void showProgressText(const char* text);
    void updateDiagnosticsLine();
    void updateMemoryText();
    void stepUpdateCheck();
    // Waits until a queued update check has ended (the window's teardown).
    void finishUpdateCheck();
    std::atomic<std::int32_t> updateCheckState_{0};
    std::atomic<bool> updateJobActive_{false};
    std::int32_t shownUpdateState_ = 0;
    bool menuOpen_ = false;
    ProgressDisplay* idleProgress_ = nullptr;
    BoundProgressDisplay* memoryDisplay_ = nullptr;
    TextLabel* diagnosticsLabel_ = nullptr;
    SimpleString memoryText_;
    // Set by the teardown: a running update fetch ends within milliseconds.
    std::atomic<bool> updateStop_{false};
    // ---- the parameter context menu (ParameterContextMenu.cpp)
    // Builds the menu; the constructor calls it once.
    void buildContextMenu();
    // Takes the menu and its owner away; the destructor calls it.
    void destroyContextMenu();
    // Fills the entries for the target control (null: only the modulation entries,
    // greyed).
    void prepareContextMenu(kit::Control* target);
    // Sets an entry's text with its marker: "-M" gives it its submenu back.
    void setContextEntry(int position, const char* text);
    // A hint of the learn choices at the control.
    void learnHint(kit::Control* control, const char* text, bool connector);
    class ContextMenuOwner;
    // The owner that takes every popup of the window's menus to onMenuPopup.
    PopupMenuOwner* menuPopupOwner();
    ContextMenu* contextMenu_ = nullptr;
    ContextMenuOwner* contextMenuOwner_ = nullptr;
    bool menuChoosing_ = false;
    bool valueEntryChosen_ = false;

    // ---- the command menus (CommandMenu.cpp)
    // Each menu's "Publish Library" submenu while Control is held (null otherwise).
    PopupMenu* publishMenus_[2] = {};
    int chosenLibrary_ = -1;
    // The commands of the part and layer copy files (WindowCommands.cpp).
    int copyPart(int part);
    int pastePart(int part);
    int copyLayer(int part, int layer);
    int pasteLayer(int part, int layer);

    // ---- the hint label and its connector line (WindowHints.cpp)
    // Builds both, hidden, the label with its home place; the product calls it.
    void createHintViews(double homeX, double homeY);
    void raiseHint();
    HintLabel* hint_ = nullptr;

    // ---- part panes and activity lights (PartPanes.cpp)
    // The learn manager forgets the part panes' listeners before the panes go.
    void removePartLearnListeners();
    // A pane built (or being built) in steps for the part, finished; null when none.
    // refreshed: the window refreshed the part since the pane's construction began.
    PartEditorInterface* takeSteppedPane(int part, bool& refreshed);
    void dropSteppedPanes();
    // The product's places for a built pane and the views around it; the base
    // keeps the pane as a child of the window, shown with its main page.
    virtual void placePartPane(int part, PartEditorInterface* pane);
    virtual void selectPartInStrip(int part) { (void)part; }
    virtual kit::View* partMenuView() { return nullptr; }
    // Where a part pane places its part area (window coordinates).
    virtual kit::Point partAreaOrigin() const { return kit::Point(0, 0); }
    virtual void takeMixerMuteSolo(int part) { (void)part; }
    // The parts' mute and solo buttons that the part panes show; none here.
    virtual MuteSoloButtons* partMuteSolo() const { return nullptr; }
    virtual void showPartName(int part, const char* name)
    {
        (void)part;
        (void)name;
    }
    // The part's pair of level meters that its pane shows; none here.
    virtual LevelMeter* partMeter(int part, int which) const
    {
        (void)part;
        (void)which;
        return nullptr;
    }
    // Takes the product's lights as the parts' activity lights, all dark.
    void adoptActivityLights(ImageControl* const lights[kMaxParts]);
    // Declared before the panes' fields: the part panes leave it while the window
    // deletes them.
    PageGroup partPageGroup_;
    PartEditorInterface* partPanes_[kMaxParts] = {};
    std::atomic<PluginEditorBase*> updateQueue_{nullptr};
    ImageControl* activityLights_[kMaxParts] = {};
    int afterBuild_ = 0;
    int partPanesBuilt_ = 0;
    // Part panes built in steps over the idle calls (PartPanes.cpp): the one being
    // built, those whole and waiting for their page's first show, and the parts whose
    // steps failed (their panes are built at once when their page shows).
    PartEditorInterface* pendingPane_ = nullptr;
    int pendingPart_ = -1;
    PartEditorInterface* readyPanes_[kMaxParts] = {};
    // Each part's refreshes (the end of every patch load brings one), and their count
    // when the construction of its pane in steps began: a pane out of the window
    // hears none of them.
    unsigned partRefreshes_[kMaxParts] = {};
    unsigned stepsBegan_[kMaxParts] = {};
    bool stepsFailed_[kMaxParts] = {};
    bool startingInSteps_ = false;

    // ---- the hardware-profile menu (HardwareProfileMenu.cpp)
    // Puts the menu and the indicator into the pane at those places.
    void buildHardwareProfileControls(GOPane* pane, double menuX, double menuY, double indicatorX,
                                      double indicatorY);
    void loadHardwareProfile(int index);
    void unloadHardwareProfile();
    // The profile's port, input settings, name, menu choice and indicator go; the
    // parts and learns stay as they are.
    void releaseHardwareProfile();
    void saveUserTweaks();
    void clearUserTweaks();
    // The user tweak of a profile file: the MIDI Learn folder + its file name.
    void userTweakPath(const SimpleString& factoryFile, SimpleString& out);
    // Opens a profile's multi or template in the master (the load kind), keeping the
    // master's profile name.
    void openProfileFile(const char* path, const char* library, int kind);
    // The user's tweak of the factory file when there is one (saying so), else the
    // factory file.
    void openTweakOrFactory(const SimpleString& factory, int kind);
    // The master's notice; one still waiting in the slot is shown first, so that
    // two notices of one choice both reach the musician.
    void postWindowNotice(const char* text);
    PopupMenu* hardwareProfileMenu_ = nullptr;
    kit::Control* profileIndicator_ = nullptr;
    SimpleString profileMultiPath_;
    SimpleString profileTemplatePath_;

    // ---- GUI links (GuiLinks.cpp)
    // The product's multi page: its shown sub-page (0 Mixer, 1 Effects, 2 Live,
    // 3 Stack) and the effects page's rack tab; -1 where the window has none.
    virtual int multiSubPage() { return -1; }
    virtual void showMultiSubPage(int subPage) { (void)subPage; }
    virtual int effectsRackTab() { return -1; }
    virtual void showEffectsRackTab(int tab) { (void)tab; }
    // Selects the view of a link: a part page view needs the part's pane.
    void showLinkedPartView(int part, int view, int layerByte);
    std::int32_t followTarget_ = -1;
    int followLayer_ = -1;
    std::unique_ptr<Stopwatch> followWatch_;
    static bool trainingNoticeShown_;

    // ---- services for pages and browsers (WindowServices.cpp)
    // The product's views the page changes move; none in the base.
    virtual kit::View* logoView() { return nullptr; }
    virtual int windowLeftEdge() const { return 0; }
    virtual void markPartMenu(int part) { (void)part; }
    virtual void showTopStripChild(int child) { topStripChild_ = child; }
    virtual void showMultiLevelChild(int child) { (void)child; }
    // The multi browser's refresh after a page change; the flag is false on its
    // full page.
    virtual void refreshMultiLevelPane(bool notFullPage) { (void)notFullPage; }
    // True when the part's pane shows one of its browsers.
    bool partShowsBrowser(int part);
    int topStripChild_ = 1;
    kit::View* multiLevelPane_ = nullptr;
};
