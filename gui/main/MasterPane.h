#pragma once
// The main window's base: the top pane of the editor and the owner of what the
// window shows. It holds the link to the master, the submenus of the parameter
// menu, the hidden value entry field, the idle clients and the window controls
// the product builds; the product subclass builds the pages and the controls.
#include "EngineObservers.h"
#include "GOPane.h"
#include "MainWindowServices.h"
#include "MidiLearnEngine.h"
#include "PluginEditorBase.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ContextMenu;
class DadudOzuduv;
class HintLabel;
class MidiLearn;
class PopupMenu;
class SimpleString;
class TextEditField;

namespace kit {
class Bitmap;
class Frame;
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
                   public MidiLearnListener {
public:
    // The page on which the idle cycle keeps the diagnostics line current.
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
    // The window's idle work; answers non-zero when something needs a redraw.
    virtual std::int32_t idle() override = 0;
    virtual bool isMaster401On();
    // Keys the window takes before its views; the views get the rest.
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
    virtual void showModulation(std::int32_t index) { (void)index; }
    virtual void addModulation(std::int32_t index) { (void)index; }
    virtual void removeModulation(std::int32_t index) { (void)index; }
    virtual void fillModSourceMenu(PopupMenu* menu) { (void)menu; }
    virtual void decorateName(const char* source, char* destination, int size);
    // Shows one main page (0 to 7 the parts, 8 the multi, 9 settings, ..., 12 information).
    virtual void showMainPage(int page) { shownPage_ = page; }
    int shownMainPage() const { return shownPage_; }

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
    // The control whose context menu opened last, and whether a menu of the window is up.
    kit::Control* contextTarget() const { return lastContextTarget_; }
    bool isMenuOpen() const { return menuOpen_; }
    // Opens the value entry field for the control's parameter at its left side, when
    // the parameter's display can be inverted.
    bool startValueEntry(kit::Control* control);
    // The modulation of a part parameter: whether it is a target and how many routings
    // lead to it; routing texts as the window shows them. The base asks the part engine.
    virtual void partModulation(int part, int partParameter, int* isTarget, int* routings);
    virtual void routingText(int part, int partParameter, int routing, SimpleString& out);
    // The full learn report; the command menu gives it.
    virtual void showMidiLearnReport() {}
    // The top strip's command menu, where window-wide hints show; null: none.
    virtual kit::Control* commandMenuControl() { return nullptr; }

    // ---- the editor's top pane
    bool onKey(kit::KeyCode& key, bool down) override;
    void setControlValue(std::int32_t tag, float value, std::int32_t index) override;
    void showValue(std::int32_t index, const char* text, bool learned, bool emphasis) override;
    std::int32_t idleQuery() override { return idle(); }
    void editorClosing() override;
    void specialValue(std::int32_t tag, float value) override;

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

    const char* getTypeName() const override { return "MasterPane"; }

protected:
    // The product adds its window to the process-wide list once it is built.
    void registerWindow();
    // Calls every idle client, in list order, on every fourth call.
    void runIdleClients();
    // The normalised value whose text shows the number; the largest float when none.
    virtual float findValueForNumber(std::int32_t index, float number, float low, float high);

    enum Submenu { kController, kShowModulation, kNrpn, kFlex, kAllSources, kModulate, kSubmenuCount };

    DadudOzuduv* engine_;
    PopupMenu* submenus_[kSubmenuCount] = {};
    TextEditField* valueEntry_ = nullptr;
    std::int32_t valueEntryIndex_ = -1;
    std::vector<IdleClient*> idleClients_;
    std::uint32_t idleClientTicks_ = 0;
    int modulationEntries_;
    int shownPage_ = 0;
    std::int32_t progressCountdown_ = -1;
    std::int32_t updateCheckState_ = 0;
    kit::Control* lastContextTarget_ = nullptr;
    kit::Control* widthToggle_ = nullptr;
    kit::View* progressDisplay_ = nullptr;
    kit::View* secondHint_ = nullptr;
    std::int32_t readoutIndex_ = -1;
    bool learnListening_ = false;
    std::atomic<bool> learnEventPending_{false};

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
    ContextMenu* contextMenu_ = nullptr;
    ContextMenuOwner* contextMenuOwner_ = nullptr;
    bool menuOpen_ = false;
    bool menuChoosing_ = false;
    bool valueEntryChosen_ = false;

    // ---- the hint label and its connector line (WindowHints.cpp)
    // Builds both, hidden, the label with its home place; the product calls it.
    void createHintViews(double homeX, double homeY);
    void raiseHint();
    HintLabel* hint_ = nullptr;
};
