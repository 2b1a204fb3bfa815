#pragma once
// The part pane the window builds when no part editor registered its maker (the
// window's own tests, and a window without the editor library): a pane that keeps
// the pages, tabs, switches and browsers the window works with, records what the
// window asks of it, and shows nothing of its own.
#include "BrowserLink.h"
#include "MidiLearnEngine.h"
#include "PartEditorInterface.h"

#include <atomic>
#include <string>
#include <vector>

// A browser of the stand-in pane: a place the window can show and follow, which
// records what the window's browser services hand it.
class StandInBrowser : public GOPane, public BrowserLink {
public:
    StandInBrowser(GOControlListener* owner, int layer);
    const char* getTypeName() const override { return "StandInBrowser"; }
    int remoteStepSelection(int next) override;
    int remoteSelectItem(int index) override;
    int remoteItemName(int index, SimpleString& out) override;
    int remoteStepFilterColumn(int direction, int column, float value) override;
    bool isIndependent() const override { return independent; }
    void setFollowingBrowsers(const std::vector<BrowserLink*>& browsers) override { linkedFollowers = browsers; }
    void addToProject(const StringList& items, const char* project) override;
    // The remote calls in order ("step 1", "select 4", "name -1", "column 1 2 64").
    std::vector<std::string> remoteCalls;
    bool independent = false;
    std::vector<BrowserLink*> linkedFollowers;
    std::vector<std::string> projects;
    int layer;
    bool tagPage = false;
    int loadLearnRefreshes = 0;
    // The master's browser values shown, by index from kBrowserFirstParameter on.
    float shownValues[kBrowserLastParameter - kBrowserFirstParameter + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<kit::View*> followers;
    kit::View* partMenu = nullptr;
};

class ArpeggiatorPane;
class StepEnvelopePane;

class StandInPartPane : public PartEditorInterface, public MidiLearnListener {
public:
    StandInPartPane(GOControlListener* owner, const PartEditorSetup& setup);
    ~StandInPartPane() override;

    void showPartPage(int page) override;
    int currentPartPage() const override { return page_; }
    int pageSwitch(int page) const override;
    void setPageSwitch(int page, int value) override;
    int layerTab(int layer) const override { return layerTabs_[layer & 1]; }
    void showLayerTab(int layer, int tab) override;
    int layerTabSwitch(int layer, int tab) const override;
    void setLayerTabSwitch(int layer, int tab, int value) override;
    int layerTabZeroSwitch() const override { return tabZeroSwitch_; }
    void setLayerTabZeroSwitch(int value) override { tabZeroSwitch_ = value; }
    int currentLayer() const override { return currentLayer_; }

    kit::View* patchBrowser() override { return browsers_[0]; }
    kit::View* layerBrowser(int layer) override { return browsers_[1 + (layer & 1)]; }
    bool browserShowsTagPage(int layer) const override;
    void setFollowingBrowsers(const std::vector<kit::View*>& browsers) override;
    void refreshLoadLearns() override;
    void showBrowserParameter(std::int32_t index, float value) override;
    void takePartMenu(kit::View* menu) override;

    void applyStartupPreferences() override { ++startupPreferences; }
    void startupCommand(int command) override { lastStartupCommand = command; }
    void updateMeters(float left, float right) override;
    void backgroundStep() override { ++backgroundSteps; }

    void showModulation(std::int32_t partParameter, int source) override;
    void addModulation(std::int32_t partParameter, int source) override;
    void removeModulation(std::int32_t partParameter) override;
    void fillModSourceMenu(PopupMenu* menu) override;
    void decorateName(const char* source, char* destination, int size) override;
    void savePatch(int argument) override { lastSave = argument; }

    GOPane* arpeggiatorPane() override;
    bool isArpeggiatorVisible() const override;
    MidiLearnListener* learnListener() override { return this; }
    bool rangeHandles(int layer, kit::Control* handles[3]) override;

    void learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag) override;

    StandInBrowser* browser(int layer) const { return browsers_[layer < 0 ? 0 : 1 + (layer & 1)]; }
    // Layer l's envelope page, shown on the layer's page with its first tab (null
    // without a part engine that has envelopes).
    StepEnvelopePane* envelopePage(int layer) const { return envelopes_[layer & 1]; }
    void setCurrentLayer(int layer) { currentLayer_ = layer; }
    // The part's arpeggiator page, shown on part page 5 (null without an arpeggiator).
    ArpeggiatorPane* arpeggiatorPage() const { return arpeggiator_; }
    const char* getTypeName() const override { return "StandInPartPane"; }

    // What the window asked, for tests.
    int startupPreferences = 0;
    int lastStartupCommand = -1;
    int backgroundSteps = 0;
    std::atomic<int> learnReports{0};
    int lastSave = -1;
    float meterLevels[2] = {0, 0};
    struct ModulationCall {
        char kind;  // 's' show, 'a' add, 'r' remove
        std::int32_t parameter;
        int source;
    };
    std::vector<ModulationCall> modulationCalls;
    int menuFills = 0;

private:
    int page_ = 0;
    int pageSwitches_[kPageCount] = {};
    int layerTabs_[2] = {0, 0};
    int layerTabSwitches_[2][8] = {};
    int tabZeroSwitch_ = 0;
    int currentLayer_ = 0;
    StandInBrowser* browsers_[3] = {};
    StepEnvelopePane* envelopes_[2] = {};
    ArpeggiatorPane* arpeggiator_ = nullptr;
};
