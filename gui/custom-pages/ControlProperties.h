#pragma once
// The properties panel of the custom control pane: the widgets that show the first
// selected control (kind, style, polarity, label, font size, label offset, width, X, Y,
// display switches, choice texts) and edit its routings (routing menu, target menu,
// range menu, curve editor and point fields, copy and paste of targets). The pane
// fills the widgets and applies every change (ControlProperties.cpp,
// CustomRoutings.cpp); the panel only holds them and hands each change to the pane.
#include "GOPane.h"
#include "TextLabel.h"

class CustomControlPane;
class ParameterXmlMenu;
class PopupMenu;
class RoutingCurveEditor;
class PanelButton;
class TextEditField;
class TextLabel;
class WhiteTextLabel;

// A text button of the panel: a click (while enabled) reports to the listener; its
// value is its on state for the buttons that show one.
class PanelButton : public TextLabel {
public:
    PanelButton(double x, double y, double width, double height, kit::ControlListener* listener, const char* text);
    const char* getTypeName() const override { return "PanelButton"; }
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    void setOn(bool on);
    // The mouse buttons and modifiers of the last press.
    std::int32_t pressButtons() const { return pressButtons_; }

private:
    std::int32_t pressButtons_ = 0;
};

class ControlPropertiesPanel : public GOPane {
public:
    static constexpr int kChoiceFields = 8;
    // The part of the page the window shows right of the page's origin.
    static constexpr double kWidth = 891;
    static constexpr double kHeight = 262;
    // Range menu entries (after its title, entry 0).
    enum RangeEntry : int { kRangeTitle = 0, kRangeReset = 1, kRangeMinimum = 2, kRangeMiddle = 3, kRangeMaximum = 4 };
    // Routing menu entries before the routings.
    enum RoutingEntry : int { kCreateRouting = 0, kDeleteRouting = 1, kFirstRoutingEntry = 3 };

    // Places the panel's views at (x, y) in the pane's coordinates.
    ControlPropertiesPanel(CustomControlPane* pane, double x, double y);
    ~ControlPropertiesPanel() override;
    const char* getTypeName() const override { return "ControlPropertiesPanel"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Whether the view is one of the panel's widgets.
    bool owns(const kit::View* view) const;
    // The panel's rectangle.
    kit::Rect area() const;

    PopupMenu* kindMenu = nullptr;
    PopupMenu* styleMenu = nullptr;
    PopupMenu* polarityMenu = nullptr;  // "Uni", "Bi"
    PopupMenu* fontMenu = nullptr;      // the six size classes
    TextEditField* labelField = nullptr;
    TextEditField* offsetField = nullptr;
    TextEditField* widthField = nullptr;
    TextEditField* xField = nullptr;
    TextEditField* yField = nullptr;
    TextLabel* offsetCaption = nullptr;  // "Label gap" / "Wave hght"
    TextLabel* widthCaption = nullptr;   // "Width" / "Height"
    PanelButton* displayThis = nullptr;   // "Display this target"
    PanelButton* generic = nullptr;       // "Generic display"
    PanelButton* copyTargets = nullptr;
    PanelButton* pasteTargets = nullptr;
    PanelButton* close = nullptr;
    TextEditField* choiceFields[kChoiceFields] = {};
    // Beside each choice field: "Capture" and "X" (clear) for choice positions and scenes.
    PanelButton* captureButtons[kChoiceFields] = {};
    PanelButton* clearButtons[kChoiceFields] = {};
    // The colour of a captured position's or scene's field, white otherwise.
    static kit::Color highlightColour();
    PopupMenu* routingMenu = nullptr;     // "Routings"
    ParameterXmlMenu* targetMenu = nullptr;
    TextLabel* assignmentCaption = nullptr;
    PopupMenu* rangeMenu = nullptr;       // "Set Range ..."
    RoutingCurveEditor* curveEditor = nullptr;
    TextEditField* pointX = nullptr;
    TextEditField* pointY = nullptr;
    // The routing index of every routing menu entry from kFirstRoutingEntry on.
    int routingOfEntry[64] = {};
    int routingEntries = 0;

private:
    CustomControlPane* pane_;
    WhiteTextLabel* back_ = nullptr;
    double x_, y_;
};
