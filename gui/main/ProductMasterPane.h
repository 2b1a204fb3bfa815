#pragma once
// The product's main window: the top strip (command controls, the multi's name and
// browse buttons, the master volume and the page strip), the main page switcher with
// its thirteen pages, the part menu, the views the idle cycle drives, the rules that
// pick the page a click leads to, and the routing of parameter values to the pages.
//
// Pages 0 to 7 start as empty placeholder panes, one per part, which the part panes
// replace when a part is first shown (`replacePartPlaceholder`). The window builds,
// and deletes in its destructor, every pane and view it makes: the switcher does not
// own its pages.
#include "MasterPane.h"
#include "PagePanes.h"
#include "RightClickMenus.h"
#include "SimpleString.h"

#include <string>
#include <vector>

class BitmapPane;
class BoundProgressDisplay;
class DoubleLabelledHorizSlider;
class EffectsPageFace;
class ImageControl;
class InformationPane;
class LevelMeter;
class LiveStackPane;
class MainPageSwitcher;
class MixerPane;
class MultiBrowserPane;
class SaveItemPane;
class MuteSoloButtons;
class PolyLineView;
class PopupMenu;
class ProgressDisplay;
class PushButton;
class TextLabel;
class ToggleButton;
class WhiteTextLabel;

// What the window shows of the current multi and what saving it starts from.
struct MultiDescription {
    std::string name;
    std::string path;
    std::string library;
    bool factory = false;
};

class ProductMasterPane : public MasterPane, public PageListener, public BackgroundMenuProvider {
public:
    // The x offset of the top strip's layout; positions of the strip's controls are
    // relative to it.
    static constexpr int kStripOffsetX = 269;
    // The multi browser's origin: where a part's own browser stands.
    static constexpr double kMultiBrowserTop = 36;
    static constexpr std::int32_t kBackgroundId = 46000;
    static constexpr std::int32_t kSliderHandleId = 2045;
    static constexpr std::int32_t kSliderTrackId = 2047;
    static constexpr std::int32_t kMasterVolume = 88;
    // The master volume's track: the handle's centre travels this far.
    static constexpr double kVolumeTrackLength = 80;
    // The master output meters under the master volume's track.
    static constexpr std::int32_t kVolumeMeterType = 2;
    static constexpr int kWidth = 1160;
    static constexpr int kHeight = 670;
    static constexpr int kNarrowWidth = 890;

    // ---- the layout
    // Pages of the main page switcher.
    enum Page : int { kFirstPartPage = 0, kMultiPage = 8, kSettingsPage = 9, kMultiBrowserPage = 10,
                      kBitmapPage = 11, kInformationPage = 12, kPageCount = 13 };
    // Sub-pages of the multi page.
    enum MultiSubPage : int { kMixerSubPage = 0, kEffectsSubPage = 1, kLiveSubPage = 2, kStackSubPage = 3 };
    static constexpr int kParts = 8;
    static constexpr std::int32_t kTopStripId = 46010;
    static constexpr std::int32_t kPageStripId = 46011;
    static constexpr std::int32_t kMultiStripId = 46012;
    static constexpr std::int32_t kWidthToggleId = 46013;
    static constexpr std::int32_t kLiveModeOneId = 46014;
    static constexpr std::int32_t kLiveModeTwoId = 46015;
    static constexpr std::int32_t kPreviousMultiId = 46016;
    static constexpr std::int32_t kNextMultiId = 46017;
    static constexpr std::int32_t kBitmapPageId = 46018;
    static constexpr std::int32_t kBitmapPageButtonId = 46019;
    // The information page's background (below the top strip), its update indicator
    // (two states), its button to the other page and page 1's button.
    static constexpr std::int32_t kInformationBackgroundId = 46130;
    static constexpr std::int32_t kUpdateIndicatorId = 46131;
    static constexpr std::int32_t kInformationOtherPageId = 46132;
    static constexpr std::int32_t kInformationButtonId = 46133;
    // The hidden control whose change opens the save-multi dialog.
    static constexpr std::int32_t kSaveMultiTag = -1;
    // The window code that shows the information page.
    static constexpr std::int32_t kShowInformationTag = -16;
    // The master parameters the window routes by itself.
    static constexpr std::int32_t kLiveModeParameter = 4;
    static constexpr std::int32_t kAfterBuildParameter = 375;
    static constexpr std::int32_t kWholeMultiParameter = 394;
    // The hint label's home place in the top strip (x from the strip's offset).
    static constexpr int kHintHomeX = 2;
    static constexpr int kHintHomeY = 2;

    ProductMasterPane(int x, int y, GOControlListener* owner, std::int32_t paneId, DadudOzuduv* engine,
                      kit::Bitmap* background, kit::Frame* frame);
    ~ProductMasterPane() override;

    void setParameterValue(std::int32_t index, float value) override;
    // The Live page's reorders (token 404) go back to its order maps.
    void applyWindowStep(int changeId, int key, float value) override;
    void setParameter(std::int32_t index, float value) override;
    std::int32_t idle() override;

    // The master volume with the master output meters beside it.
    DoubleLabelledHorizSlider* masterVolume() const { return masterVolume_; }
    // The parts' mute and solo buttons, told of every parameter the window shows so
    // that a solo set anywhere shows the implied mutes. Not owned; null for none.
    void setMuteSoloButtons(MuteSoloButtons* buttons) { muteSolo_ = buttons; }
    MuteSoloButtons* muteSoloButtons() const { return muteSolo_; }
    const char* getTypeName() const override { return "ProductMasterPane"; }

    // ---- the value readout
    // The value text the window shows for the parameter changed last (the master
    // volume's, say, while it moves), as the engine gives it.
    void showParameterReadout(std::int32_t index, const char* text, bool learned, bool emphasis) override;
    const std::string& readoutText() const { return readoutText_; }

    // ---- pages
    void showMainPage(int page) override;
    void pageChanged(std::int32_t index, PageSwitchPane* pane) override;
    using MasterPane::pageChanged;
    void pageWillChange(std::int32_t index, PageSwitchPane* pane) override;
    MainPageSwitcher* pageSwitcher() const { return pageSwitcher_; }
    // The pane of part `part` (0 to 7) while it is the empty placeholder page, else null.
    GOPane* partPlaceholder(int part) const;
    // Puts a part's pane in place of its placeholder page (the placeholder is deleted;
    // the pane becomes the window's to delete) and answers true; false when the part's
    // page holds a pane already or the arguments are out of range.
    bool replacePartPlaceholder(int part, GOPane* pane);
    // The pane on main page `part`: the part's pane, or null while the placeholder is there.
    GOPane* partPane(int part) const;
    SwitchedPagePane* multiPage() const { return multiPage_; }
    GOPane* multiSubPage(int subPage) const;
    GOPane* settingsPage() const { return pages_[kSettingsPage]; }
    GOPane* multiBrowserPage() const { return pages_[kMultiBrowserPage]; }
    MultiBrowserPane* multiBrowser() const { return multiBrowser_; }
    // The save pane of kind "Multi" that Save Multi opens.
    SaveItemPane* multiSavePane() const { return multiSavePane_; }
    BitmapPane* bitmapPage() const { return bitmapPage_; }
    GOPane* informationPage() const { return pages_[kInformationPage]; }
    InformationPane* informationPane() const override { return information_; }
    // The owner of the multi page's Live sub-page.
    LiveStackPane* liveStackPane() const { return liveStack_; }
    // The aux and master racks on the "Effects" sub-page; null when the editor library
    // registered no maker.
    EffectsPageFace* effectsPage() const { return effectsPage_; }
    // The racks' background and its place.
    static constexpr std::int32_t kRackBackgroundId = 6044;
    static constexpr int kEffectsPageTop = 84;  // below the multi strip, from the top strip's foot
    static constexpr int kRackLeft = 23;        // where the pane puts its racks
    static constexpr int kRackTop = 6;
    // The multi page's Mixer sub-page.
    MixerPane* mixerPane() const { return mixer_; }
    void showStackActivity() override;
    PageSwitchPane* multiLevelHolder() const { return multiLevelHolder_; }
    int rememberedPage() const { return rememberedPage_; }

    // ---- the multi
    // Shows the multi's name: as stored, " Multi" appended to "default" (in any case),
    // "(empty)" for no name.
    void showMultiName(const MultiDescription& description);
    // The current multi as the master keeps it.
    MultiDescription currentMultiDescription() const;
    // Opens the save-multi file dialog on the folder the current multi should be saved
    // in; saves when a name was chosen.
    void saveMultiAs() override;
    // The folder the save dialog starts in for that multi.
    std::string saveMultiFolder(const MultiDescription& description) const;
    // Sets the Live-mode picture from the input mapper's Live mode.
    void updateLiveModeImage();

    // ---- the product's rules for the window's controls
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    bool afterBuildFlag() const { return afterBuild_; }

    // ---- the window's controls
    GOPane* topStrip() const { return topStrip_; }
    PopupMenu* partMenu() const { return partMenu_; }
    TextLabel* multiNameLabel() const { return multiName_; }
    WhiteTextLabel* browseButton() const { return browseButton_; }
    WhiteTextLabel* logoArea() const { return logoArea_; }
    PushButton* previousMultiButton() const { return previousMulti_; }
    PushButton* nextMultiButton() const { return nextMulti_; }
    ToggleButton* widthToggleControl() const { return widthButton_; }
    ImageControl* liveModeImage() const { return liveModeImage_; }
    ImageControl* activityLight(int part) const;
    LevelMeter* partMeter(int part, int which) const override;
    kit::Control* saveMultiControl() const { return saveMultiControl_; }
    // The information page's back button and its button to page 11.
    WhiteTextLabel* informationBackButton() const { return informationBack_; }
    WhiteTextLabel* informationNextButton() const { return informationNext_; }
    // Page 11's label covering its picture, and its button.
    WhiteTextLabel* bitmapPageLabel() const { return bitmapLabel_; }
    PushButton* bitmapPageButton() const { return bitmapButton_; }
    // The multi browser's close control on its full page.
    WhiteTextLabel* multiBrowserCloseControl() const { return browserClose_; }
    TextLabel* diagnosticsLabel() const { return diagnostics_; }
    // The label at the hint's home place that shows the value text of the parameter
    // changed last.
    TextLabel* readoutLabel() const { return readoutLabel_; }
    // The information page's library list, whose rows begin with the product line.
    kit::View* productLine() const;
    ProgressDisplay* windowProgress() const { return progress_; }
    // The settings page's display of the sample memory in use, bound to the master's
    // figure and to the window's memory text (which the idle cycle writes).
    BoundProgressDisplay* memoryDisplay() const { return memoryDisplay_; }
    SimpleString& memoryText() { return memoryText_; }

    // ---- the two command menus (ProductCommandMenus.cpp)
    // The top strip's (0) and the background's (1), hidden until a right click on
    // the window's background opens it.
    PopupMenu* commandMenu(int which) override;
    kit::Control* commandMenuControl() override;
    PopupMenu* backgroundMenuAt(std::int32_t x, std::int32_t y) override;
    // A choice in either menu runs its command and refreshes the editor as the
    // command answers; false for any other control.
    bool handleCommandChoice(kit::DrawContext* context, kit::Control* control);

    // ---- part panes, GUI links and hints (ProductPartPanes.cpp)
    // A page that holds a pane already builds none.
    void ensurePartPane(int part) override;
    int multiSubPage() override;
    void showMultiSubPage(int subPage) override;
    // The shown rack of the "Effects" sub-page: 0 to 3 the aux racks, 4 the master
    // rack; -1 without the pane.
    int effectsRackTab() override;
    void showEffectsRackTab(int tab) override;
    kit::View* partMenuView() override;
    // The Live page shows the part's patch name on its buttons.
    void showPartName(int part, const char* name) override;
    // A built part pane's mute and solo buttons take the mixer's values.
    void takeMixerMuteSolo(int part) override;
    // The window's own pairs, which the part panes show: tagged with the mixer's
    // mute and solo parameters, so that they act on the part's output and show
    // what the mixer's buttons show.
    MuteSoloButtons* partMuteSolo() const override { return partMuteSolo_; }

    // ---- the idle cycle's product part (ProductMasterPaneIdle.cpp)
    // The cycle drives the shown part's level meter pair (partMeter) and the
    // master output meters of the master volume.
    // The part whose meters the cycle drives: the shown page clamped to 0 .. 7.
    int meteredPart() const;
    // The levels the last tick took: the metered part's and the master's.
    float lastPartLevel(int side) const { return side == 0 || side == 1 ? partLevels_[side] : 0.0f; }
    float lastMasterLevel(int side) const { return side == 0 || side == 1 ? masterLevels_[side] : 0.0f; }

protected:
    // ---- what the window's page and browser services move (ProductMasterPane.cpp)
    kit::View* logoView() override;
    int windowLeftEdge() const override { return x_; }
    void markPartMenu(int part) override;
    void showTopStripChild(int child) override;
    void showMultiLevelChild(int child) override;
    // Tells the parts' own patch browsers whether the multi column stands over them.
    void markPartBrowsersCovered(bool covered);
    // The multi browser full size on its own page, a compact column elsewhere.
    void refreshMultiLevelPane(bool notFullPage) override;
    void placePartPane(int part, PartEditorInterface* pane) override;
    kit::Point partAreaOrigin() const override { return kit::Point(x_, 0); }
    // The hint label, the activity lights and part 1's pane, once the pages exist.
    void buildPartPanes(int x);

private:
    // The part whose name label on the mixer the control is, else -1.
    int mixerNameControl(kit::Control* control) const;
    // The part standing at the Live row whose browse icon the control is (either
    // view), else -1.
    int liveBrowseControl(kit::Control* control) const;
    // The part whose patch browser's back button the control is, else -1.
    int partBrowserBackControl(kit::Control* control);
    // The part whose compact browser's "Switch To Multi" menu the control is, else -1.
    int partMultiSwitchControl(kit::Control* control);
    // Shows a parameter value in the window's controls.
    void showParameter(std::int32_t index, float value);
    // The layout, in the order the window is built (ProductMasterPaneLayout.cpp).
    void buildTopStrip(int x, int y);
    void buildPages(int x, int y);
    void buildWindowViews(int x, int y);
    // Takes a view (or pane) out of the pane holding it and releases it.
    static void deleteView(GOPane* holder, kit::View* view);
    static void deletePane(GOPane* holder, GOPane* pane, bool ownedViews = true);
    void buildCommandMenus(int x);
    void deleteCommandMenus();
    // Shows the remembered page, page 0 in its place when it is the page the caller
    // leaves (the multi browser's close from page 10, page 11's label from page 11).
    void showRemembered(int leaving);

    DoubleLabelledHorizSlider* masterVolume_ = nullptr;
    MuteSoloButtons* muteSolo_ = nullptr;
    // The window's own set (muteSolo_ until a caller hands the window another).
    MuteSoloButtons* partMuteSolo_ = nullptr;
    void buildPartMuteSolo();
    void deletePartMuteSolo();

    // ---- the idle cycle's product part
    // The part levels every part's peaks give (and reset), the metered part's out.
    void takePartLevels(int metered, float* left, float* right);
    float partLevels_[2] = {};
    float masterLevels_[2] = {};

    std::string readoutText_;

    // ---- the layout
    int x_ = 0;
    int y_ = 0;
    TwoPagePane* topStrip_ = nullptr;
    MainPageSwitcher* pageSwitcher_ = nullptr;
    GOPane* pages_[kPageCount] = {};
    // True while page i (a part page) is still the placeholder.
    bool placeholder_[kParts] = {};
    SwitchedPagePane* multiPage_ = nullptr;
    GOPane* multiSubPages_[4] = {};
    EffectsPageFace* effectsPage_ = nullptr;
    BitmapPane* bitmapPage_ = nullptr;
    MultiBrowserPane* multiBrowser_ = nullptr;
    SaveItemPane* multiSavePane_ = nullptr;
    PageSwitchPane* multiLevelHolder_ = nullptr;
    GOPane* multiLevelChildren_[2] = {};
    PopupMenu* partMenu_ = nullptr;
    PopupMenu* commandMenus_[2] = {};
    TextLabel* multiName_ = nullptr;
    PushButton* previousMulti_ = nullptr;
    PushButton* nextMulti_ = nullptr;
    WhiteTextLabel* browseButton_ = nullptr;
    WhiteTextLabel* logoArea_ = nullptr;
    ToggleButton* widthButton_ = nullptr;
    ImageControl* liveModeImage_ = nullptr;
    ImageControl* lights_[kParts] = {};
    LevelMeter* meters_[kParts][2] = {};
    kit::Control* saveMultiControl_ = nullptr;
    WhiteTextLabel* informationBack_ = nullptr;
    WhiteTextLabel* informationNext_ = nullptr;
    std::vector<kit::View*> informationCaptions_;
    WhiteTextLabel* bitmapLabel_ = nullptr;
    PushButton* bitmapButton_ = nullptr;
    WhiteTextLabel* browserClose_ = nullptr;
    TextLabel* diagnostics_ = nullptr;
    ProgressDisplay* progress_ = nullptr;
    GOPane* progressHolder_ = nullptr;
    PolyLineView* secondHintView_ = nullptr;
    TextLabel* readoutLabel_ = nullptr;
    InformationPane* information_ = nullptr;
    LiveStackPane* liveStack_ = nullptr;
    MixerPane* mixer_ = nullptr;
    BoundProgressDisplay* memoryDisplay_ = nullptr;
    SimpleString memoryText_;
    int rememberedPage_ = 0;
};
