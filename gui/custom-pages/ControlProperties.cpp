// The properties panel of the custom control pane: building it, filling it from the
// first selected control, enabling its widgets per kind, and the designer's control
// list texts.
#include "ControlProperties.h"

#include "ControlKinds.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "ParameterXmlMenu.h"
#include "PopupMenu.h"
#include "RoutingCurveEditor.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TextEditField.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const kit::Color kPanelBack(40, 40, 46, 255);
const kit::Color kPanelText(230, 230, 230, 255);
const kit::Color kPanelFrame(120, 120, 130, 255);
// The highlight of a switched-on display button.
const kit::Color kPanelOn(250, 224, 135, 255);
const kit::Color kPanelOff(70, 70, 78, 255);
constexpr double kPanelRow = 24;
constexpr double kPanelFieldHeight = 18;
// The order is the meaning: a control's labelSize of 0 to 5 is used directly as the index of the
// menu entry made from this list.
const char* const kFontSizeNames[6] = {"VerySmall", "Smaller", "Small", "Normal", "Big", "VeryBig"};
const char* const kNotAssigned = "Not Yet Assigned";
const char* const kNoStyles = "No styles available";
// controlListText returns a reference, so its answer for a row out of range has to be an object
// that outlives the call.
const std::string kNoListText;

// Kinds whose routing curve, curve point fields and range menu can be used in the panel.
bool isCurveKind(int kind) { return kind == 4 || (kind >= 6 && kind <= 9); }
bool isKnobOrSlider(int kind) { return kind >= 7 && kind <= 9; }

bool styleMenuEnabledFor(int kind)
{
    return kind == 4 || (kind >= 7 && kind <= 13) || kind == 15 || kind == 16 || (kind >= 19 && kind <= 34);
}

bool widthEnabledFor(int kind)
{
    return kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 10 || kind == 11 || kind == 13 ||
           (kind >= 15 && kind <= 20) || (kind >= 22 && kind <= 34);
}

bool labelEnabledFor(int kind)
{
    return (kind >= 4 && kind <= 11) || kind == 13 || kind == 15 || kind == 16 || (kind >= 19 && kind <= 23) ||
           (kind >= 30 && kind <= 34);
}

// The picture family whose styles a kind offers; Count for none.
SkinStyleFamily styleFamilyOf(int kind)
{
    // Count doubles as the answer "no styles", which fillStyleMenu turns into a placeholder entry.
    // The default branch serves the knob kinds 7 and 34, and also any number the switch does not
    // name.
    switch (kind) {
    case 8: case 16: return SkinStyleFamily::HorizSliderHandle;
    case 9: return SkinStyleFamily::VertSliderHandle;
    case 4: case 10: case 11: case 23: case 32: case 33: return SkinStyleFamily::OnOffButton;
    case 12: return SkinStyleFamily::Graphic;
    case 13: case 15: case 22: case 30: case 31: return SkinStyleFamily::MenuBackground;
    case 19: case 20: return SkinStyleFamily::SceneButton;
    case 21: return SkinStyleFamily::RadioKnobStack;
    case 5: case 6: case 14: case 17: case 18: case 24: case 25: case 26: case 27: case 28: case 29:
        return SkinStyleFamily::Count;
    default: return SkinStyleFamily::KnobStack;
    }
}

SkinFont fontOfSizeFamily(KindSizeFamily family)
{
    // Label and None both end in the default branch, so a kind without a size family is sized like
    // a label.
    switch (family) {
    case KindSizeFamily::PlainText: return SkinFont::PlainText;
    case KindSizeFamily::OnOffText: return SkinFont::OnOffText;
    case KindSizeFamily::Radio: return SkinFont::Radio;
    case KindSizeFamily::Menu: return SkinFont::Menu;
    default: return SkinFont::Label;
    }
}

void enableView(kit::View* view, bool on)
{
    if (!view)
        return;
    // Only the mouse is switched off; the view stays visible and keeps its contents, and the
    // redraw lets it show its new state.
    view->setMouseEnabled(on);
    view->setDirty();
}

TextEditField* panelField(ControlPropertiesPanel* panel, double x, double y, double width, const char* text)
{
    // The panel is the field's listener, so a finished edit arrives in
    // ControlPropertiesPanel::valueChanged and goes on to the pane.
    auto* field = new TextEditField(kit::Rect(x, y, x + width, y + kPanelFieldHeight), panel, -1, text, nullptr, 0, 1, "");
    field->setEditColors();
    // Drawn on its own light face: its dark text would not read on the panel's dark back,
    // nor would a choice field's lit face (a captured position) show.
    field->setTransparency(false);
    panel->addControl(field);
    return field;
}

TextLabel* panelCaption(ControlPropertiesPanel* panel, double x, double y, double width, const char* text)
{
    auto* caption = new TextLabel(x, y, width, kPanelFieldHeight, nullptr, 0, -1, 0);
    caption->setText(text);
    caption->setFontColor(kPanelText);
    caption->setMouseEnabled(false);
    panel->addView(caption);
    return caption;
}

PopupMenu* panelMenu(ControlPropertiesPanel* panel, double x, double y, double width)
{
    auto* menu = new PopupMenu(x, y, panel, -1, false, false, 0, width);
    panel->addControl(menu);
    return menu;
}

PanelButton* panelButton(ControlPropertiesPanel* panel, double x, double y, double width, const char* text)
{
    auto* button = new PanelButton(x, y, width, kPanelFieldHeight, panel, text);
    panel->addControl(button);
    return button;
}

} // namespace

// ---- the panel's widgets ---------------------------------------------------------------------

PanelButton::PanelButton(double x, double y, double width, double height, kit::ControlListener* listener,
                         const char* text)
    : TextLabel(x, y, width, height, listener, 3, -1, 1)
{
    setText(text);
    setFontColor(kPanelText);
    setFrameColor(kPanelFrame);
    // Last, because setOn sets the value, the back colour and the font colour together; the button
    // starts switched off.
    setOn(false);
}

std::int32_t PanelButton::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    (void)where;
    // A disabled button or a press without the left button is reported as not handled.
    if (!getMouseEnabled() || !(buttons & kit::kLButton))
        return kit::kMouseNotHandled;
    // Stored before the listener is told, so that the buttons of this press are already known
    // while the notification runs.
    pressButtons_ = buttons;
    beginEdit();
    // The press does not change the button's own value. It only reports itself; whether the button
    // lights up is decided by whoever calls setOn, as selectRouting does for the two display
    // buttons.
    notifyListener();
    endEdit();
    return kit::kMouseHandledNoMore;
}

void PanelButton::setOn(bool on)
{
    setValue(on ? 1.0f : 0.0f);
    setBackColor(on ? kPanelOn : kPanelOff);
    // The lit face is a pale yellow, on which the panel's light text would be hard to read, hence
    // black.
    setFontColor(on ? kit::Color(0, 0, 0, 255) : kPanelText);
}

kit::Color ControlPropertiesPanel::highlightColour() { return kPanelOn; }

ControlPropertiesPanel::ControlPropertiesPanel(CustomControlPane* pane, double x, double y)
    : GOPane(pane, -1), pane_(pane), x_(x), y_(y)
{
    // The backdrop is added before the widgets so that they are drawn over it. With its mouse
    // disabled it does not take clicks meant for them.
    back_ = new WhiteTextLabel(x, y, nullptr, kWidth, kHeight);
    back_->setColors(kPanelBack, kPanelBack, kPanelBack, kPanelBack, kPanelBack, kPanelBack);
    back_->setBackColor(kPanelBack);
    back_->setTransparency(false);
    back_->setFrameColor(kPanelFrame);
    back_->setMouseEnabled(false);
    addView(back_);

    // The first row's widgets show the control's own values: a caption above each says
    // which property it is.
    const struct {
        double dx, width;
        const char* text;
    } headings[] = {{8, 150, "Kind"}, {166, 130, "Style"}, {304, 56, "Polarity"}, {362, 90, "Font size"},
                    {460, 150, "Label"}};
    for (const auto& h : headings)
        panelCaption(this, x + h.dx, y + 2, h.width, h.text);
    // From here on row is the top edge of the current line of widgets and is moved down after each
    // line. The order of the blocks below is therefore also their order on the screen.
    double row = y + 20;
    kindMenu = panelMenu(this, x + 8, row, 150);
    // Entries are added in position order because kindFromMenu reads the chosen entry's index back
    // as the menu position. A position without text would be skipped and shift all later entries
    // by one, so the table must have no gaps.
    for (int p = 0; p < controlkinds::kMenuEntryCount; ++p)
        if (const char* text = controlkinds::menuText(p))
            kindMenu->kit::OptionMenu::addEntry(text, -1, 0);
    styleMenu = panelMenu(this, x + 166, row, 130);
    polarityMenu = panelMenu(this, x + 304, row, 50);
    polarityMenu->addEntry("Uni");
    polarityMenu->addEntry("Bi");
    fontMenu = panelMenu(this, x + 362, row, 90);
    for (const char* name : kFontSizeNames)
        fontMenu->addEntry(name);
    labelField = panelField(this, x + 460, row, 150, "");
    copyTargets = panelButton(this, x + 620, row, 90, "Copy targets");
    pasteTargets = panelButton(this, x + 716, row, 90, "Paste targets");
    close = panelButton(this, x + 860, row, 30, "X");

    row += kPanelRow;
    offsetCaption = panelCaption(this, x + 8, row, 62, "Label gap");
    offsetField = panelField(this, x + 72, row, 50, "0");
    widthCaption = panelCaption(this, x + 128, row, 50, "Width");
    widthField = panelField(this, x + 180, row, 50, "0");
    panelCaption(this, x + 238, row, 16, "X");
    xField = panelField(this, x + 256, row, 50, "0");
    panelCaption(this, x + 312, row, 16, "Y");
    yField = panelField(this, x + 330, row, 50, "0");
    displayThis = panelButton(this, x + 392, row, 130, "Display this target");
    generic = panelButton(this, x + 528, row, 110, "Generic display");

    row += kPanelRow;
    for (int k = 0; k < kChoiceFields; ++k)
        choiceFields[k] = panelField(this, x + 8 + 80 * k, row, 74, "");
    row += kPanelFieldHeight + 2;
    // Each pair lines up with its field: for k = 0 the capture button runs from x + 8 to x + 56
    // and the clear button from x + 60 to x + 82, which is where the 74 wide field above ends.
    for (int k = 0; k < kChoiceFields; ++k) {
        captureButtons[k] = panelButton(this, x + 8 + 80 * k, row, 48, "Capture");
        clearButtons[k] = panelButton(this, x + 60 + 80 * k, row, 22, "X");
    }

    row += kPanelRow + 4;
    routingMenu = panelMenu(this, x + 8, row, 170);
    routingMenu->setFixedLabel("Routings");
    assignmentCaption = panelCaption(this, x + 186, row, 74, "Assignment");
    // Created without contents; setParameterMenuText loads the parameter tree once the text for it
    // is there.
    targetMenu = new ParameterXmlMenu(x + 262, row, this, nullptr, nullptr);
    addControl(targetMenu);
    targetMenu->setFixedLabel(kNotAssigned);
    rangeMenu = panelMenu(this, x + 480, row, 150);
    // The title and the middle command are later reached through kRangeTitle and kRangeMiddle, so
    // the order of these texts must agree with those constants.
    for (const char* text : {"Set Range ...", "Reset the range for this control to 0 to 1",
                             "Make current value the minimum value for this control",
                             "Make current value the middle value for this control",
                             "Make current value the maximum value for this control"})
        rangeMenu->kit::OptionMenu::addEntry(text, -1, 0);
    rangeMenu->getEntry(kRangeTitle)->setIsTitle(true);
    pointX = panelField(this, x + 640, row, 60, "0.0");
    pointY = panelField(this, x + 706, row, 60, "1.0");

    row += kPanelRow;
    // The row is at y + 140 by now (20 + 24 + 24 + 20 + 28 + 24), and the editor fills the rest of
    // the panel down to 8 above its lower edge. Another row of widgets above takes its height from
    // the curve.
    curveEditor = new RoutingCurveEditor(kit::Rect(x + 8, row, x + 248, y + kHeight - 8), this);
    addControl(curveEditor);
    panelCaption(this, x + 256, row, 100, "Routing curve");

    // Like the pane, the panel keeps the window's corner: its views lie in the pane's
    // coordinates, and it answers the mouse only over its own rectangle.
    setViewSize(kit::Rect(0, 0, x + kWidth, y + kHeight), false);
    setMouseableArea(area());
}

ControlPropertiesPanel::~ControlPropertiesPanel() { deleteOwnedViews(); }

kit::Rect ControlPropertiesPanel::area() const { return kit::Rect(x_, y_, x_ + kWidth, y_ + kHeight); }

void ControlPropertiesPanel::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    (void)context;
    // All widgets report here, and the pane is given the widget itself. Nothing is decided in the
    // panel.
    pane_->editProperty(control);
}

bool ControlPropertiesPanel::owns(const kit::View* view) const
{
    if (!view)
        return false;
    // Only widgets that can be operated are listed; captions and the backdrop do not count as
    // owned. A new widget has to be added here as well as in the constructor, or owns will deny
    // it.
    const kit::View* widgets[] = {kindMenu, styleMenu, polarityMenu, fontMenu, labelField, offsetField, widthField,
                                  xField, yField, displayThis, generic, copyTargets, pasteTargets, close,
                                  routingMenu, targetMenu, rangeMenu, curveEditor, pointX, pointY};
    for (const kit::View* w : widgets)
        if (w == view)
            return true;
    for (int k = 0; k < kChoiceFields; ++k)
        if (choiceFields[k] == view || captureButtons[k] == view || clearButtons[k] == view)
            return true;
    return false;
}

// ---- the pane's side -------------------------------------------------------------------------

CustomControl& CustomControlPane::targetsClipboard()
{
    // Lives until the end of the process, as the designer expects of a clipboard.
    static CustomControl* clipboard = new CustomControl();
    // The object is made on the first call and shared by all panes of the process, so targets
    // copied in one pane can be pasted in another.
    return *clipboard;
}

void CustomControlPane::buildControlProperties()
{
    // The panel exists only in design mode and is built once. The other methods therefore check
    // properties_ before they use it, or rely on a caller that has.
    if (!designEnabled_ || properties_)
        return;
    // Below the part's row of layer switches, which would otherwise lie over its top edge.
    properties_ = new ControlPropertiesPanel(this, originX_, originY_ + 162);
    addSubPane(properties_);
    properties_->setVisible(false);
    // The part editor hands the parameter list over once it is written.
    if (!parameterMenu_.empty())
        setParameterMenuText(parameterMenu_);
    // Comes after the menu text is loaded, since it resets the target menu to its unassigned
    // state.
    clearProperties();
}

void CustomControlPane::setParameterMenuText(const std::string& text)
{
    // Kept even when there is no panel yet, so that buildControlProperties can load it later. An
    // empty text leaves the menu as it was.
    parameterMenu_ = text;
    if (!properties_ || text.empty())
        return;
    ParameterXmlMenu* menu = properties_->targetMenu;
    // The part editor's text holds the tree's menus side by side in one element: they
    // become the submenus of the target menu.
    const std::string wrapped = "<targets>" + text + "</targets>";
    const SimpleString xml(wrapped.c_str());
    // Loading adds to the menu, so the old entries go first; otherwise a second call would leave
    // two trees in it.
    menu->clearEntries();
    menu->loadFromText(&xml);
    // An engine of another type gives a null pointer here, just as it gives an empty name in
    // parameterDisplayName.
    menu->setEngine(dynamic_cast<SynthEngine*>(partEngine_));
    menu->relabel();
    menu->setFixedLabel("Not Yet Assigned");
}

void CustomControlPane::openControlProperties(bool open)
{
    if (!properties_)
        return;
    properties_->setVisible(open);
    if (open) {
        // Over whatever the pane placed since: the page's areas come and go with rebuilds.
        properties_->remember();
        // The reference taken just before keeps the panel alive while it is out of the pane's
        // list; forget gives it back once addSubPane has taken the panel in again. Without the
        // pair, the removal could delete the panel.
        removeSubPane(properties_, true);
        addSubPane(properties_);
        properties_->forget();
        // With nothing selected this returns at once, and the panel opens with the contents it
        // had.
        showControlProperties(firstSelected());
    }
    invalid();
}

std::string CustomControlPane::parameterDisplayName(int parameter) const
{
    auto* synth = dynamic_cast<SynthEngine*>(partEngine_);
    if (!synth)
        return std::string();
    SimpleString name(SimpleString::reserve256);
    const char* text = synth->getParameterNameText(parameter, name, false, false);
    // The text may lie in the local name buffer, so it is copied into the result before that
    // buffer goes away.
    return text ? std::string(text) : std::string();
}

void CustomControlPane::defaultChoiceTexts(CustomControl& control)
{
    const int k = control.kind;
    if (!(controlkinds::isChoiceKind(k) || controlkinds::isSceneKind(k)))
        return;
    // Numbers the choices from 1: index 0 gets "1", index 1 gets "2". Kinds without choices were
    // turned away above and keep their texts.
    for (int c = 0; c < kChoiceTextCount; ++c)
        control.setChoiceText(c, std::to_string(c + 1).c_str());
}

void CustomControlPane::kindFromMenu(int& kind, int& sizeClass) const
{
    // Without a panel the position is 0, which the table maps to kind 7, the knob.
    const int position = properties_ ? properties_->kindMenu->getCurrent(true) : 0;
    // The menu lists the kinds in their menu order, so its entry is the menu position.
    kind = controlkinds::kindFromMenu(position);
    const ControlKindInfo* row = controlkinds::find(kind);
    // The size class comes from the skin font of the kind's family, so a new control matches the
    // skin in use.
    sizeClass = skin_.sizeClass(fontOfSizeFamily(row ? row->sizeFamily : KindSizeFamily::Label));
}

void CustomControlPane::fillStyleMenu(int kind)
{
    PopupMenu* menu = properties_->styleMenu;
    menu->removeAllEntry();
    const SkinStyleFamily family = styleFamilyOf(kind);
    int styles = 0;
    // Counting stops at the first style the skin lacks: with styles 0, 1 and 3 present, the menu
    // offers two. This keeps the entry index equal to the style index.
    if (family != SkinStyleFamily::Count)
        for (; styles < CustomSkin::kStyleCount && skin_.style(family, styles); ++styles) {
            const SimpleString& name = skin_.styleNames[int(family)][styles];
            char text[64];
            // A style without a name gets its number counted from 1, so the third shows as "Style
            // 3". Names that do not fit the buffer are cut off.
            if (name.text() && name.text()[0])
                std::snprintf(text, sizeof text, "%s", name.text());
            else
                std::snprintf(text, sizeof text, "Style %d", styles + 1);
            menu->kit::OptionMenu::addEntry(text, -1, 0);
        }
    // Keeps one entry in the menu, so entry 0 exists for showControlProperties to select.
    if (styles == 0)
        menu->kit::OptionMenu::addEntry(kNoStyles, -1, 0);
    menu->setDirty();
}

void CustomControlPane::configurePropertiesForKind(int kind)
{
    if (!properties_)
        return;
    ControlPropertiesPanel& p = *properties_;
    const ControlKindInfo* row = controlkinds::find(kind);
    // A kind that is not in the menu, such as 0, is shown as the knob's entry. That changes just
    // the display, not the control.
    p.kindMenu->setCurrent(row && row->menuPosition >= 0 ? row->menuPosition : controlkinds::find(7)->menuPosition);
    p.kindMenu->setDirty();
    // Rebuilds the style list for the new kind, so a style can be selected only after this method
    // has run.
    fillStyleMenu(kind);
    enableView(p.styleMenu, styleMenuEnabledFor(kind));

    const bool routable = CustomControl::isRoutableKind(kind);
    for (kit::View* v : {static_cast<kit::View*>(p.routingMenu), static_cast<kit::View*>(p.targetMenu),
                         static_cast<kit::View*>(p.assignmentCaption)})
        enableView(v, routable);
    const bool curves = isCurveKind(kind);
    for (kit::View* v : {static_cast<kit::View*>(p.curveEditor), static_cast<kit::View*>(p.pointX),
                         static_cast<kit::View*>(p.pointY), static_cast<kit::View*>(p.rangeMenu)})
        enableView(v, curves);
    // The middle command is closed to knobs and sliders. Of the kinds with a curve, that leaves it
    // to 4 and 6.
    p.rangeMenu->getEntry(ControlPropertiesPanel::kRangeMiddle)->setEnabled(!isKnobOrSlider(kind));
    // Polarity is hidden for other kinds, not just disabled like the remaining widgets.
    p.polarityMenu->setVisible(isKnobOrSlider(kind));
    const bool choices = controlkinds::isChoiceKind(kind) || controlkinds::isSceneKind(kind);
    for (int k = 0; k < ControlPropertiesPanel::kChoiceFields; ++k) {
        enableView(p.choiceFields[k], choices);
        enableView(p.captureButtons[k], choices);
        enableView(p.clearButtons[k], choices);
        refreshCaptureIndicator(k);
    }
    enableView(p.widthField, widthEnabledFor(kind));
    // For the vertical slider (9) and the vertical line (18) the control's width value is its
    // length down the screen, so only the caption changes.
    p.widthCaption->setText(kind == 9 || kind == 18 ? "Height" : "Width");
    const bool label = labelEnabledFor(kind);
    enableView(p.labelField, label);
    // One field serves two purposes: the waveform kinds have no label here and use the label
    // offset as the height of the wave, as the caption below says.
    enableView(p.offsetField, label || controlkinds::isWaveformKind(kind));
    p.offsetCaption->setText(controlkinds::isWaveformKind(kind) ? "Wave hght" : "Label gap");
    p.invalid();
}

void CustomControlPane::clearProperties()
{
    // Reset even without a panel, because the routing page is state of the pane and not of the
    // panel.
    currentRouting_ = 0;
    if (!properties_)
        return;
    ControlPropertiesPanel& p = *properties_;
    p.targetMenu->selectParameter(-1);
    p.targetMenu->setFixedLabel(kNotAssigned);
    p.labelField->setText("");
    // The routing widgets are enabled by whether anything is selected, not by kind;
    // configurePropertiesForKind narrows this once a control is shown.
    const bool selected = firstSelected() >= 0;
    for (kit::View* v : {static_cast<kit::View*>(p.routingMenu), static_cast<kit::View*>(p.curveEditor),
                         static_cast<kit::View*>(p.assignmentCaption)})
        enableView(v, selected);
    enableDesignerRoutings(selected);
    p.invalid();
}

void CustomControlPane::fillRoutingMenu(const CustomControl& control)
{
    ControlPropertiesPanel& p = *properties_;
    PopupMenu* menu = p.routingMenu;
    menu->removeAllEntry();
    menu->kit::OptionMenu::addEntry("Create New Routing", -1, 0);
    menu->kit::OptionMenu::addEntry("Delete Routing", -1, 0);
    // Creating stops at kMostRoutings and deleting needs at least one routing. These two entries
    // and the separator stand before the routings, so kFirstRoutingEntry must count all three.
    menu->getEntry(ControlPropertiesPanel::kCreateRouting)->setEnabled(control.getRoutingCount() < kMostRoutings);
    menu->getEntry(ControlPropertiesPanel::kDeleteRouting)->setEnabled(control.getRoutingCount() > 0);
    menu->kit::OptionMenu::addEntry("-", -1, kit::MenuItem::kSeparator);
    p.routingEntries = 0;
    for (int j = 0; j < control.getRoutingCount() && j < kRoutingPages; ++j) {
        // A target of 0 or more is assigned.
        if (control.routingTarget(j) < 0)
            continue;
        menu->kit::OptionMenu::addEntry(parameterDisplayName(control.routingTarget(j)).c_str(), -1, 0);
        // Unassigned routings get no entry, so entry and routing numbers can differ. With targets
        // 12, -1 and 40 the array holds 0 and 2, and the second routing entry stands for routing
        // 2. The loop's limit of kRoutingPages bounds what is written here.
        p.routingOfEntry[p.routingEntries++] = j;
    }
    menu->setFixedLabel("Routings");
}

void CustomControlPane::showRoutingTarget(const CustomControl& control)
{
    ControlPropertiesPanel& p = *properties_;
    // Menu selection and caption are set together in both branches, so the caption cannot go on
    // naming the target of an earlier routing.
    const int target = control.routingTarget(currentRouting_);
    if (target >= 0) {
        p.targetMenu->selectParameter(target);
        p.targetMenu->setFixedLabel(parameterDisplayName(target).c_str());
    } else {
        p.targetMenu->selectParameter(-1);
        p.targetMenu->setFixedLabel(kNotAssigned);
    }
}

void CustomControlPane::showControlProperties(int i)
{
    CustomControl control;
    // The engine fills a local copy; when it has no control at this index, the panel is left
    // untouched.
    if (!properties_ || i < 0 || i >= kControlCount || !engine_ || !engine_->getCustomControl(i, control))
        return;
    shownControl_ = i;
    ControlPropertiesPanel& p = *properties_;
    enableView(p.routingMenu, firstSelected() >= 0);
    configurePropertiesForKind(control.kind);
    // Styles count from 1 and menu entries from 0, so style 3 selects entry 2. The clamp takes
    // style 0 to the first entry and a style beyond the skin's list to the last. It relies on the
    // menu having just been refilled for this kind.
    p.styleMenu->setCurrent(std::clamp(control.style - 1, 0, std::max(0, p.styleMenu->getNbEntries() - 1)));
    p.polarityMenu->setCurrent(control.polarity ? 1 : 0);
    p.labelField->setText(control.label.text() ? control.label.text() : "");
    p.fontMenu->setCurrent(std::clamp(control.labelSize, 0, 5));
    char number[32];
    const std::pair<TextEditField*, int> numbers[] = {
        {p.offsetField, control.labelOffset}, {p.widthField, control.width}, {p.xField, control.x}, {p.yField, control.y}};
    for (const auto& n : numbers) {
        std::snprintf(number, sizeof number, "%d", n.second);
        n.first->setText(number);
    }
    SimpleString text;
    for (int k = 0; k < ControlPropertiesPanel::kChoiceFields; ++k) {
        // Cleared first, since a choice without a text would otherwise keep that of the control
        // shown before.
        p.choiceFields[k]->setText("");
        if (control.getChoiceText(k, text))
            p.choiceFields[k]->setText(text.text());
    }
    fillRoutingMenu(control);
    p.rangeMenu->setCurrent(ControlPropertiesPanel::kRangeTitle);
    // The routing page stays the same when another control is shown. The routing menu has to be
    // filled before this, because the tick is placed through routingOfEntry.
    selectRouting(currentRouting_, &control);
    p.invalid();
    showDesignerProperties(control);
}

void CustomControlPane::selectRouting(int index, const CustomControl* control)
{
    // Clamped and stored before the check for a panel, so the pane's routing page changes even
    // without one.
    currentRouting_ = std::clamp(index, 0, kRoutingPages - 1);
    if (!properties_)
        return;
    ControlPropertiesPanel& p = *properties_;
    for (int e = 0; e < p.routingMenu->getNbEntries(); ++e)
        p.routingMenu->getEntry(e)->setChecked(false);
    // If the page has no assigned routing, no entry matches and none is ticked.
    for (int e = 0; e < p.routingEntries; ++e)
        if (p.routingOfEntry[e] == currentRouting_)
            p.routingMenu->getEntry(ControlPropertiesPanel::kFirstRoutingEntry + e)->setChecked(true);
    // A null control updates the page and the ticks alone; the curve, the target and the display
    // buttons stay as they are.
    if (!control)
        return;
    // The routing page's curve: an absent routing shows the straight line.
    CustomControlRouting straight;
    const CustomControlRouting* routing = control->routingAt(currentRouting_);
    // A routing with fewer than two points has no line to draw and is replaced in the editor too;
    // the control itself is not changed.
    p.curveEditor->setPoints(routing && routing->pointCount() >= 2 ? *routing : straight);
    showRoutingTarget(*control);
    const bool has = control->getRoutingCount() > 0;
    enableView(p.displayThis, has);
    enableView(p.generic, has);
    if (control->preferredTarget == -1) {
        p.displayThis->setOn(false);
        p.generic->setOn(true);
    } else {
        // A preferred target beyond the routings counts as routing 0: with preferredTarget 3 and
        // two routings, the button is lit on page 0. A preferred target of -1 was taken above as
        // the generic display.
        const int shown = control->preferredTarget < control->getRoutingCount() ? control->preferredTarget : 0;
        p.displayThis->setOn(shown == currentRouting_);
        p.generic->setOn(false);
    }
}

void CustomControlPane::onRoutingChosen(int entry)
{
    CustomControl control;
    const int i = firstSelected();
    if (!properties_ || i < 0 || !engine_->getCustomControl(i, control))
        return;
    const int e = entry - ControlPropertiesPanel::kFirstRoutingEntry;
    // The entries before the routings give a negative e and are ignored here. The chosen entry
    // goes through routingOfEntry, since its place in the menu need not be the routing's number.
    if (e >= 0 && e < properties_->routingEntries)
        selectRouting(properties_->routingOfEntry[e], &control);
}

void CustomControlPane::refreshControlList()
{
    // All rows are built anew, so controlListText can answer for each index below kControlCount
    // once this has run.
    controlList_.assign(kControlCount, std::string());
    char number[16];
    for (int i = 0; i < kControlCount; ++i) {
        std::snprintf(number, sizeof number, "%d ", i + 1);
        std::string row = number;
        CustomControl control;
        if (engine_ && engine_->getCustomControl(i, control)) {
            // Brackets mark controls whose target cannot be chosen, and kind 0. The name is the
            // label if there is one, then "SceneControl" for scene kinds, then the first routing's
            // parameter: index 4 of kind 19 without a label reads "5 (SceneControl)".
            const bool bracket = control.kind == 0 || controlkinds::isSceneKind(control.kind) || controlkinds::isFixedKind(control.kind);
            if (bracket)
                row += "(";
            if (control.label.text() && control.label.text()[0])
                row += control.label.text();
            else if (controlkinds::isSceneKind(control.kind))
                row += "SceneControl";
            else if (control.routingTarget(0) >= 0)
                row += parameterDisplayName(control.routingTarget(0));
            if (bracket)
                row += ")";
        }
        // Kept in the pane whether or not a designer is open; an open one also gets each row at
        // once.
        controlList_[std::size_t(i)] = row;
        if (designer_)
            designer_->setRowText(i, row.c_str());
    }
}

const std::string& CustomControlPane::controlListText(int row) const
{
    // The sign is tested before the cast, which would turn a negative row into a huge index. The
    // reference returned holds until refreshControlList builds the list again.
    return row >= 0 && std::size_t(row) < controlList_.size() ? controlList_[std::size_t(row)] : kNoListText;
}
