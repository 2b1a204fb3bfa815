#pragma once
// The sound designer's side panel of a custom control pane: the routing editor with its
// 48 routing pages, the command buttons, the lock, the preset menus, the property rows
// (kind, style, polarity, label, gap, font size, width, X, Y), the page name field, the
// scenes menu and the list of the 72 controls. It only holds the widgets: what they do
// is the pane's (CustomControlPane::valueChanged names the command of a widget through
// `commandOf`). Main thread only.
#include "PagePanes.h"
#include "PresetMenus.h"
#include "TextButton.h"

#include <cstdint>

class CurveGridControl;
class FittedTextLabel;
class CustomControlPane;
class CustomControlsEngine;
class MenuPagePane;
class PolyLineView;
class PopupMenu;
class ProtectedPresetMenu;
class StyledTextLabel;
class TextEditField;
class TextChoiceControl;
class ToggleButton;

// What a widget of the panel asks the pane to do.
enum class DesignerCommand : int {
    None,
    CreateControl,
    DeleteControl,
    ClearRoutings,
    ClearScenes,
    AssignToNextTouched,
    UndoLastMove,
    RestoreOriginal,
    SendToBack,
    Lock,
    CopyTargets,
    PasteTargets,
    AddPage,
    DesignerPage,
    ListPage,
    ListUp,
    ListDown,
    PageName,
    ScenesMenu,
    Property,
};

class DesignerPanel : public TwoPageImagePane, public TextButtonListener, public PresetMenuOwner {
public:
    static constexpr std::int32_t kBitmapId = 46258;
    static constexpr std::int32_t kLockBitmapId = 46259;
    static constexpr int kWidth = 270;
    static constexpr int kHeight = 656;
    static constexpr int kRoutingPages = 48;
    static constexpr int kListRows = 72;
    // The list shows this many rows at a time, right of the command buttons.
    static constexpr int kListShown = 9;
    static constexpr double kListLeft = 166;
    static constexpr double kListTop = 57;
    static constexpr double kRangeMenuWidth = 76;
    static constexpr int kSceneCount = 8;
    static constexpr int kChoiceFields = 8;
    // The preset kinds the three menus pass.
    static constexpr std::int32_t kPanePresets = 0;
    static constexpr std::int32_t kClusterPresets = 1;
    static constexpr std::int32_t kCurvePresets = 3;

    // Builds every widget relative to (x, y); `designMode` adds the preset menus,
    // `soundDesigner` the "MLCC" button.
    DesignerPanel(double x, double y, CustomControlPane* owner, CustomControlsEngine* engine, bool designMode,
                  bool soundDesigner);
    ~DesignerPanel() override;
    const char* getTypeName() const override { return "DesignerPanel"; }
    // Nothing of the pane's codes concerns the panel's pages.
    void notifySubPanes(std::int32_t) override {}

    DesignerCommand commandOf(const kit::Control* control) const;

    // A list row dragged onto another row (or onto none) reports to the pane.
    std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                   double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                   std::int32_t startY, std::int32_t reserved) override;
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    // Row i's text; its highlight is its value (1 while its control is selected).
    void setRowText(int row, const char* text);
    TextButton* listRow(int row) const { return row >= 0 && row < kListRows ? rows_[row] : nullptr; }
    kit::Point rowPosition(int row) const;
    // The list's page starting at row `first` (kept inside the list), and the page that
    // holds a row.
    void scrollList(int first);
    void showRow(int row);
    int firstListRow() const { return listTop_; }
    // The row under a view reported at the end of a drag; -1 when it is no row.
    int rowOfView(const kit::View* view) const;

    // The kind the kind menu stands on.
    int chosenKind() const;
    // The polarity switch stands on "Bi".
    bool bipolar() const;
    void showPosition(int x, int y);
    void setPageNameText(const char* text);
    void setPageFieldsVisible(bool visible);

    StyledTextLabel* button(DesignerCommand command) const;
    ToggleButton* lockSwitch() const { return lock_; }
    MenuPagePane* routingEditor() const { return routings_; }
    GOPane* routingPage(int r) const { return r >= 0 && r < kRoutingPages ? routingPages_[r] : nullptr; }
    PopupMenu* kindMenu() const { return kindMenu_; }
    PopupMenu* styleMenu() const { return styleMenu_; }
    PopupMenu* fontSizeMenu() const { return fontSizeMenu_; }
    PopupMenu* scenesMenu() const { return scenesMenu_; }
    TextChoiceControl* polarityChoice() const { return polarity_; }
    TextEditField* gapField() const { return gapField_; }
    TextEditField* choiceField(int k) const { return k >= 0 && k < kChoiceFields ? choiceFields_[k] : nullptr; }
    // The number beside choice field k, shown with it.
    FittedTextLabel* choiceLabel(int k) const { return k >= 0 && k < kChoiceFields ? choiceLabels_[k] : nullptr; }
    StyledTextLabel* captureButton(int k) const { return k >= 0 && k < kSceneCount ? captures_[k] : nullptr; }
    StyledTextLabel* clearButton(int k) const { return k >= 0 && k < kSceneCount ? clears_[k] : nullptr; }
    TextEditField* labelField() const { return labelField_; }
    TextEditField* widthField() const { return widthField_; }
    TextEditField* xField() const { return xField_; }
    TextEditField* yField() const { return yField_; }
    TextEditField* pageNameField() const { return pageName_; }
    ProtectedPresetMenu* presetMenu(int which) const { return which >= 0 && which < 3 ? presets_[which] : nullptr; }
    // The cluster and curve menus name no preset again, only their titles.
    void resetPresetMenus();
    CurveGridControl* curveView(int page) const;
    TwoPagePane* controlList() const { return list_; }
    CustomControlsEngine* engine() const { return engine_; }

    // ---- the routing editor's widgets, one set per routing page
    // The X and Y fields of the curve's selected point ("0.0" and "1.0" at first).
    TextEditField* minField(int page) const { return page >= 0 && page < kRoutingPages ? minFields_[page] : nullptr; }
    TextEditField* maxField(int page) const { return page >= 0 && page < kRoutingPages ? maxFields_[page] : nullptr; }
    PopupMenu* rangeMenu(int page) const { return page >= 0 && page < kRoutingPages ? ranges_[page] : nullptr; }
    StyledTextLabel* displayThisButton() const { return displayThis_; }
    StyledTextLabel* genericButton() const { return generic_; }
    // The switch between the control list's two pages (the rows, or none).
    StyledTextLabel* listSwitch() const { return listSwitch_; }
    // What a routing-page widget is: its page (-1 for no such widget) and its role.
    enum class RoutingWidget { None, Curve, MinField, MaxField, RangeMenu };
    int routingPageOf(const kit::Control* control, RoutingWidget& role) const;
    void showRoutingPage(int page);
    int shownRoutingPage() const;
    // The page's name in the routing menu.
    void setRoutingPageName(int page, const char* name);
    // Shows the list's rows or hides them, uncovering what lies under them.
    void showListRows(bool shown);
    bool listRowsShown() const;

private:
    struct CommandButton {
        DesignerCommand command;
        StyledTextLabel* label;
    };
    StyledTextLabel* addButton(kit::Container* into, DesignerCommand command, const char* text, double x, double y,
                               double width, double height);
    TextEditField* addField(kit::Container* into, double left, double top, double right, double bottom,
                            const char* text);
    // Onto the panel, or into `into`.
    FittedTextLabel* addLabel(const char* text, double boxLeft, double y, double width, GOPane* into = nullptr);
    void buildRoutingEditor(double x, double y);
    void buildPropertyRows(double x, double y);
    void buildControlList(double x, double y);

    CustomControlPane* pane_;
    CustomControlsEngine* engine_;
    double x_, y_;
    MenuPagePane* routings_ = nullptr;
    GOPane* routingPages_[kRoutingPages] = {};
    CurveGridControl* curves_[kRoutingPages] = {};
    CommandButton buttons_[24] = {};
    int buttonCount_ = 0;
    ToggleButton* lock_ = nullptr;
    ProtectedPresetMenu* presets_[3] = {};
    const char* presetTitles_[3] = {};
    PopupMenu* kindMenu_ = nullptr;
    PopupMenu* styleMenu_ = nullptr;
    TextChoiceControl* polarity_ = nullptr;
    TextEditField* labelField_ = nullptr;
    TextEditField* gapField_ = nullptr;
    PopupMenu* fontSizeMenu_ = nullptr;
    TextEditField* widthField_ = nullptr;
    TextEditField* xField_ = nullptr;
    TextEditField* yField_ = nullptr;
    TextEditField* pageName_ = nullptr;
    PopupMenu* scenesMenu_ = nullptr;
    PolyLineView* marker_ = nullptr;
    TextEditField* choiceFields_[kChoiceFields] = {};
    FittedTextLabel* choiceLabels_[kChoiceFields] = {};
    StyledTextLabel* captures_[kSceneCount] = {};
    StyledTextLabel* clears_[kSceneCount] = {};
    TwoPagePane* list_ = nullptr;
    TextButton* rows_[kListRows] = {};
    TextEditField* minFields_[kRoutingPages] = {};
    TextEditField* maxFields_[kRoutingPages] = {};
    PopupMenu* ranges_[kRoutingPages] = {};
    StyledTextLabel* displayThis_ = nullptr;
    StyledTextLabel* generic_ = nullptr;
    StyledTextLabel* listSwitch_ = nullptr;
    StyledTextLabel* listUp_ = nullptr;
    StyledTextLabel* listDown_ = nullptr;
    int listTop_ = 0;
};
