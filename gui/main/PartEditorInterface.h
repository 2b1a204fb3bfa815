#pragma once
// What the main window asks of a part's pane: the part editor as the window sees
// it. The window builds one pane per part through the part-pane maker (the part
// editor, a library above this one, registers its own; without it the window
// builds stand-in panes), shows
// its pages, its layers' tabs and its browsers, hands it meter levels and
// background steps, and forwards modulation requests to it.
#include "PagePanes.h"

#include <cstdint>
#include <vector>

class Arpeggiator;
class DadudOzuduv;
class Index;
class MainWindowServices;
class MidiLearnListener;
class MuteSoloButtons;
class NoticeBoard;
class PopupMenu;
class RhEngine;
class SampleDatabase;
class LevelMeter;

// The master values behind the browsers' own controls (auto play, list display, audition
// note, ...): the browsers' tag base and the ten tags after it.
constexpr std::int32_t kBrowserFirstParameter = 397;
constexpr std::int32_t kBrowserLastParameter = kBrowserFirstParameter + 10;

namespace kit {
class Control;
class View;
}

// The part editor's construction arguments, in the order the window gives them.
struct PartEditorSetup {
    std::int32_t firstParameter = 0;         // 756 + 2974 x part
    RhEngine* engine = nullptr;               // the part engine
    NoticeBoard* notices = nullptr;           // the master's notice interface
    Index* patchIndex = nullptr;              // the patch search index
    Index* instrumentIndex = nullptr;
    SampleDatabase* database = nullptr;
    int* afterBuild = nullptr;                // the window's after-build flag
    std::int32_t mixerParameter = -1;         // the mixer block's base + 26 + part
    MuteSoloButtons* muteSolo = nullptr;
    LevelMeter* meters[2] = {};            // the part's level meters (the window keeps them)
    MainWindowServices* services = nullptr;
    void* weights = nullptr;                  // the window's Sorvelle weights interface
    class PartEditorInterface* partOne = nullptr;      // part 1's pane, for parts 2 to 8
    std::int32_t shared = 396;
    void* mapperParts = nullptr;              // the input mapper's part table
    Arpeggiator* arpeggiator = nullptr;
    // The product's option values, flags and colours.
    std::int32_t options[2] = {3, 1};
    std::int32_t flags[4] = {1, 1, 1, 1};
    kit::Color colours[4];
    int part = 0;
    DadudOzuduv* master = nullptr;
    // The window's page group, in which the part editors link their page switches.
    PageGroup* pageGroup = nullptr;
    // Where the part area starts in the pane's coordinates.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Asks a maker that builds in steps (setSteppedPartPaneMaker) for a pane that is
    // not built yet: the window completes it through buildNextStep.
    bool stepwise = false;
};

// The setup with the product's option values 3 and 1, flags 1, 1, 1, 1 and its four
// colours.
PartEditorSetup productPartSetup(const PartEditorSetup& setup);

// A part's pane is a page pane whose pages its own strip switch chooses.
class PartEditorInterface : public SwitchedPagePane {
public:
    // Pages of the part's own page switch.
    static constexpr int kPageCount = 11;
    static constexpr int kLayerPageFirst = 2;   // pages 2 and 3: the layer panes of layers 0 and 1
    static constexpr int kBrowserPage = 9;      // the part's patch browser
    static constexpr int kStartPage = 5;
    static constexpr int kArpPage = 5;          // the part's arpeggiator page
    static constexpr int kLayerBrowserTab = 4;
    static constexpr int kStartupCommand = 6;

    // The window's three sizes: the frame's width, a second width, the frame's height.
    static constexpr int kFullWidth = 1160;
    static constexpr int kNarrowWidth = 890;
    static constexpr int kHeight = 670;

    // The strip switch of `stripStates` states at x, y (no bitmap: the switch is a
    // 0 x 0 view).
    PartEditorInterface(std::int32_t stripStates, kit::Bitmap* stripBitmap, std::int32_t stripX,
                        std::int32_t stripY, GOControlListener* owner, std::int32_t paneId,
                        const PartEditorSetup& setup);
    ~PartEditorInterface() override;
    // The strip switch stays: the page pane base deletes it.
    void deleteOwnedViews() override;

    // A pane made with setup.stepwise is built by these calls, one step each: 1 while
    // steps remain, 0 once it is whole, -1 when it failed. A pane built at once answers 0.
    virtual int buildNextStep() { return 0; }
    // A pane built in steps, now whole, just before the window wires it in at its
    // page's first show: it takes up what a pane built at this moment reads at its
    // construction. refreshed: the window refreshed the part since the construction
    // began (every patch load ends with such a refresh), which the pane, out of the
    // window, did not hear.
    virtual void catchUpAtFirstShow(bool refreshed) { (void)refreshed; }

    // ---- pages, tabs and switches
    virtual void showPartPage(int page) = 0;
    virtual int currentPartPage() const = 0;
    // The inner switch of part pages 1 and 4 (-1 for pages without one).
    virtual int pageSwitch(int page) const = 0;
    virtual void setPageSwitch(int page, int value) = 0;
    // Layer l's pane: its tab, and the inner switch of its tabs 1, 3 and 6.
    virtual int layerTab(int layer) const = 0;
    virtual void showLayerTab(int layer, int tab) = 0;
    virtual int layerTabSwitch(int layer, int tab) const = 0;
    virtual void setLayerTabSwitch(int layer, int tab, int value) = 0;
    // The pane's own switch for what layer tab 0 shows.
    virtual int layerTabZeroSwitch() const = 0;
    virtual void setLayerTabZeroSwitch(int value) = 0;
    virtual int currentLayer() const = 0;

    // ---- browsers: the part's patch browser and each layer's (tab 4)
    virtual kit::View* patchBrowser() = 0;
    virtual kit::View* layerBrowser(int layer) = 0;
    // The tag of the "Sound Thin" menu of the layer's thinning pane; -1 without one.
    virtual std::int32_t soundThinTag(int layer) const
    {
        (void)layer;
        return -1;
    }
    // True while the browser (-1 the part's, 0 or 1 a layer's) shows its tag editor's
    // second page.
    virtual bool browserShowsTagPage(int layer) const = 0;
    // The part browser's followers: the browsers that move along with it.
    virtual void setFollowingBrowsers(const std::vector<kit::View*>& browsers) = 0;
    virtual void refreshLoadLearns() = 0;
    // Shows the master's value of a browser control (kBrowserFirstParameter to
    // kBrowserLastParameter) in the part's browser.
    virtual void showBrowserParameter(std::int32_t index, float value) = 0;
    // Takes the part menu into the part's browser (shown as one of its views).
    virtual void takePartMenu(kit::View* menu) = 0;

    // ---- start-up, idle and meters
    virtual void applyStartupPreferences() = 0;
    virtual void startupCommand(int command) = 0;
    virtual void updateMeters(float left, float right) = 0;
    virtual void backgroundStep() = 0;

    // ---- modulation and names
    virtual void showModulation(std::int32_t partParameter, int source) = 0;
    virtual void addModulation(std::int32_t partParameter, int source) = 0;
    virtual void removeModulation(std::int32_t partParameter) = 0;
    virtual void fillModSourceMenu(PopupMenu* menu) = 0;
    virtual void decorateName(const char* source, char* destination, int size) = 0;
    virtual void savePatch(int argument) = 0;
    // Asks for WAV or AIFF files or folders and imports them as the musician's own sounds
    // into the layer (pack 1 packs each sound); a pane without sound import does nothing.
    virtual void importAudioFiles(int pack, int layer) { (void)pack; (void)layer; }

    // ---- arpeggiator, learns and range handles
    virtual GOPane* arpeggiatorPane() = 0;
    virtual bool isArpeggiatorVisible() const = 0;
    virtual MidiLearnListener* learnListener() = 0;
    virtual bool rangeHandles(int layer, kit::Control* handles[3]) = 0;

    // The window's sizes as the part pane answers them.
    virtual int fullWidth() const { return kFullWidth; }
    virtual int narrowWidth() const { return kNarrowWidth; }
    virtual int height() const { return kHeight; }

    const PartEditorSetup& setup() const { return setup_; }
    int part() const { return setup_.part; }
    const char* getTypeName() const override { return "PartEditorInterface"; }

protected:
    PartEditorSetup setup_;
};

// Makes part panes; the part editor registers one that builds its panes. The
// window asks it for every pane it builds (null: the stand-in pane).
using PartPaneMaker = PartEditorInterface* (*)(GOControlListener* owner, const PartEditorSetup& setup);
void setPartPaneMaker(PartPaneMaker maker);
PartPaneMaker partPaneMaker();
// The maker that can build panes in steps (it honours setup.stepwise). The window
// builds the panes of parts not shown yet in steps over its idle calls while this
// maker is the registered one (partPaneStepMaker answers null otherwise).
void setSteppedPartPaneMaker(PartPaneMaker maker);
PartPaneMaker partPaneStepMaker();
