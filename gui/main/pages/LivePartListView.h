#pragma once
// One view of the Live page: eight draggable part buttons with their shortcut
// labels, a list layout with a row of part controls per part, a grid layout for
// performing, and a settings layout. The single view serves the whole keyboard;
// the dual view's positions 0-3 are the left hand and 4-7 the right hand.
//
// The buttons stand at fixed positions; the parts move between them (the order
// map of the view, kept by the input mapper). The row controls belong to parts
// and move with them; the row pictures and browse icons stay with positions.
#include "GOPane.h"

#include <cstdint>
#include <mutex>
#include <string>

class HorizSlider;
class ImageControl;
class InputBehaviourPane;
class LiveStackPane;
class PageSwitchPane;
class PopupMenu;
class PushButton;
class StripSwitch;
class TextButton;
class TextLabel;
class ToggleButton;

namespace kit {
class FontDesc;
}

class LivePartListView : public GOPane {
public:
    enum Layout : int { kList = 0, kGrid = 1, kSettings = 2 };
    enum Kind : int { kSingle = 1, kDual = 2 };
    static constexpr int kPositions = 8;
    static constexpr int kRowPitch = 52;
    static constexpr int kButtonWidth = 288;
    static constexpr int kButtonHeight = 48;
    static constexpr int kGridWidth = 361;
    static constexpr int kGridHeight = 85;
    static constexpr int kLabelWidth = 49;
    static constexpr int kLabelHeight = 85;
    // Master parameters of the part rows: level, latch and trigger of part p.
    static constexpr std::int32_t kFirstLevel = 112;
    static constexpr std::int32_t kFirstLatch = 129;
    static constexpr std::int32_t kFirstTrigger = 146;
    static constexpr float kDefaultLevel = 0.75f;
    // Shortcut kinds by the "Shortcut Display" choice.
    static constexpr int kNoteKind = 144;
    static constexpr int kControllerKind = 176;
    static constexpr int kProgramKind = 192;
    static constexpr int kPartNumberKind = -1;
    // Images.
    static constexpr std::int32_t kBrowseIconId = 8210;
    static constexpr std::int32_t kRowId = 46601;
    static constexpr std::int32_t kSliderRowId = 46602;
    static constexpr std::int32_t kLiveSwitchId = 46603;
    static constexpr std::int32_t kLatchId = 46608;
    static constexpr std::int32_t kTriggerSwitchId = 46609;
    static constexpr std::int32_t kStepId = 46610;
    static constexpr std::int32_t kPerformBackgroundId = 46613;
    static constexpr std::int32_t kTriggerMenuId = 46614;
    static constexpr std::int32_t kShortcutMenuId = 46615;
    // Highlight pictures: base + (active) + 2 (grid) + 4 (right half), for the
    // buttons and for their labels.
    static constexpr std::int32_t kButtonHighlightId = 46620;
    static constexpr std::int32_t kLabelHighlightId = 46630;
    // The list layout's label colour.
    static const kit::Color kListLabelColour;

    // first and second: the trigger parameters of positions 0 and 4 less 0 and 4
    // (the single view gives 26 and 30, the dual view 51 and 76); behaviourBase:
    // the master index of the first behaviour block's parameter 0.
    LivePartListView(int x, int y, std::int32_t firstTrigger, std::int32_t secondTrigger, int behaviourBase,
                     LiveStackPane* owner, int kind);
    ~LivePartListView() override;

    virtual std::int32_t triggerParameter(int position) const = 0;
    virtual int isSingle() const = 0;
    // The order map this view uses (0 single, 1 dual).
    int orderMap() const { return isSingle() ? 0 : 1; }
    // The master index of behaviour parameter j of the column a position belongs to.
    virtual std::int32_t behaviourParameter(int position, int j) const = 0;

    void setDisplayMode(int mode);
    int displayMode() const { return mode_; }
    void refreshShortcuts();
    // Highlights and colours of the buttons from the engine's values.
    void refreshButtons();
    // The label text of a shortcut (see the Live page's rules).
    std::string shortcutText(std::int32_t trigger, int kind, int part, int position) const;
    // Puts a button back where its position stands in the layout shown.
    void placeButton(int position);
    // Moves the row controls of part P to the row of position `row`.
    void placePartRow(int part, int row);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;

    // ---- the views, for the owner and for tests
    TextButton* button(int position) const { return buttons_[position]; }
    TextLabel* label(int position) const { return labels_[position]; }
    ImageControl* buttonHighlight(int position) const { return buttonHighlights_[position]; }
    ImageControl* labelHighlight(int position) const { return labelHighlights_[position]; }
    HorizSlider* levelSlider(int part) const { return levels_[part]; }
    ToggleButton* latchSwitch(int part) const { return latches_[part]; }
    StripSwitch* triggerSwitch(int part) const { return triggerSwitches_[part]; }
    PopupMenu* triggerMenu(int part) const { return triggerMenus_[part]; }
    ImageControl* browseIcon(int position) const { return browseIcons_[position]; }
    ToggleButton* liveSwitch() const { return liveSwitch_; }
    PopupMenu* shortcutMenu() const { return shortcutMenu_; }
    PushButton* stepButton(int n) const { return n >= 0 && n < 4 ? steps_[n] : nullptr; }
    PageSwitchPane* innerPages() const { return inner_; }
    // The behaviour settings of the view's block or blocks (page 1 in the settings layout).
    InputBehaviourPane* behaviourPane() const { return behaviour_; }
    int originX() const { return x_; }
    int originY() const { return y_; }
    // The button's rectangle at a position in a layout (list or grid).
    kit::Rect buttonRect(int position, int layout) const;
    // True while the engine's Live mode is this view's.
    bool isActive() const;
    const char* getTypeName() const override { return "LivePartListView"; }

protected:
    void build();

    LiveStackPane* stack_;
    int x_;
    int y_;
    std::int32_t firstTrigger_;
    std::int32_t secondTrigger_;
    int behaviourBase_;
    int kind_;

private:
    void buildRows();
    void buildPerformControls();

    std::mutex mutex_;
    kit::FontDesc* font_ = nullptr;
    int mode_ = kList;
    GOPane* buttonPane_ = nullptr;
    GOPane* labelPane_ = nullptr;
    PageSwitchPane* inner_ = nullptr;
    GOPane* rowPage_ = nullptr;
    GOPane* performPage_ = nullptr;
    GOPane* settingsPage_ = nullptr;
    InputBehaviourPane* behaviour_ = nullptr;
    TextButton* buttons_[kPositions] = {};
    TextLabel* labels_[kPositions] = {};
    ImageControl* buttonHighlights_[kPositions] = {};
    ImageControl* labelHighlights_[kPositions] = {};
    ImageControl* rowImages_[kPositions] = {};
    ImageControl* sliderRows_[kPositions] = {};
    ImageControl* browseIcons_[kPositions] = {};
    HorizSlider* levels_[kPositions] = {};
    ToggleButton* latches_[kPositions] = {};
    StripSwitch* triggerSwitches_[kPositions] = {};
    PopupMenu* triggerMenus_[kPositions] = {};
    ToggleButton* liveSwitch_ = nullptr;
    PopupMenu* shortcutMenu_ = nullptr;
    PushButton* steps_[4] = {};
};

class LiveSingleView : public LivePartListView {
public:
    LiveSingleView(int x, int y, LiveStackPane* owner);
    std::int32_t triggerParameter(int position) const override { return firstTrigger_ + position; }
    int isSingle() const override { return 1; }
    std::int32_t behaviourParameter(int position, int j) const override;
    const char* getTypeName() const override { return "LiveSingleView"; }
};

class LiveDualView : public LivePartListView {
public:
    LiveDualView(int x, int y, LiveStackPane* owner);
    std::int32_t triggerParameter(int position) const override
    {
        return position < 4 ? firstTrigger_ + position : secondTrigger_ + position;
    }
    int isSingle() const override { return 0; }
    std::int32_t behaviourParameter(int position, int j) const override;
    const char* getTypeName() const override { return "LiveDualView"; }
};
