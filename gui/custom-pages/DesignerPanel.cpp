#include "DesignerPanel.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ControlKinds.h"
#include "CurveControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DiagnosticsLog.h"
#include "PathTexts.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SteppedKnobs.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "Alerts.h"
#include "SoundDesignerMode.h"
#include "SynthEngine.h"
#include "ControlProperties.h"
#include "RoutingCurveEditor.h"
#include "CustomControl.h"
#include "Frame.h"
#include "DrawContext.h"
#include "TextLabel.h"
#include "ImageControl.h"

#include <algorithm>
#include <string>

#include <cstdio>
#include <cstring>

namespace {

const kit::Color kDesignerYellow(255, 255, 0, 255);
const kit::Color kDesignerClear(255, 255, 255, 0);
const kit::Color kDesignerLabel(230, 230, 230, 255);
// The property rows' captions end just left of their widgets at dx 72, inside the panel.
constexpr double kDesignerLabelLeft = 2;
constexpr double kDesignerLabelBox = 66;
// The routing and scene menus start at the panel's left edge rather than 40 left of dx 35,
// which is outside it.
constexpr double kMenuShift = 31;
// A routing curve's grid: eleven cells of this many pixels.
constexpr std::int32_t kRoutingCurveCell = 11;

const char* const kRangeEntries[] = {
    "Set Range ...",
    "Reset the range for this control to 0 to 1",
    "Make current value the minimum value for this control",
    "Make current value the middle value for this control",
    "Make current value the maximum value for this control",
};
const char* const kFontSizeEntries[] = {"Very small", "Smaller", "Small", "Medium", "Big", "Very big"};

// A page menu that shows a fixed title, `width` by `height`, moved left of its place.
void fixMenuTitle(PopupMenu* menu, const char* title, double width, double height)
{
    kit::Rect r = menu->getViewSize();
    r.left -= kMenuShift;
    r.right = r.left + width;
    r.bottom = r.top + height;
    menu->setViewSize(r, true);
    menu->setMouseableArea(r);
    menu->setFixedLabel(title);
}

} // namespace

DesignerPanel::DesignerPanel(double x, double y, CustomControlPane* owner, CustomControlsEngine* engine,
                             bool designMode, bool soundDesigner)
    : TwoPageImagePane(BitmapCache::getBitmap(kBitmapId), owner, std::int32_t(x), std::int32_t(y), kWidth, kHeight,
                       0, -1),
      pane_(owner),
      engine_(engine),
      x_(x),
      y_(y)
{
    // The panel's picture lies under its widgets and takes no click of its own.
    if (image())
        image()->setMouseEnabled(false);
    // 16. The control list, made first so that it lies below every other widget: its
    // rows reach under the buttons, the fields and the routing editor's widgets, and
    // each of those takes the click where it is drawn.
    buildControlList(x, y);
    // 1, 2. The routing editor and its two display buttons.
    buildRoutingEditor(x, y);
    // 3. The commands.
    const struct {
        DesignerCommand command;
        const char* text;
        double dy;
    } commands[] = {
        {DesignerCommand::CreateControl, "Create New Control", 57},
        {DesignerCommand::DeleteControl, "Delete Control", 79},
        {DesignerCommand::ClearRoutings, "Clear All Routings", 101},
        {DesignerCommand::ClearScenes, "Clear All Scenes", 101},
        {DesignerCommand::AssignToNextTouched, "Assign To Next Touched...", 123},
        {DesignerCommand::UndoLastMove, "Undo Last Move", 145},
        {DesignerCommand::RestoreOriginal, "Restore Orig Params", 167},
        {DesignerCommand::SendToBack, "Send To Back", 189},
    };
    // Left of the control list, wide enough for "Assign To Next Touched...".
    for (const auto& c : commands)
        addButton(this, c.command, c.text, x + 4, y + c.dy, 158, 19);
    // Only one of the two clearing buttons shows at a time; the routings' one first.
    button(DesignerCommand::ClearScenes)->setVisible(false);

    // 4. The lock switch.
    lock_ = new ToggleButton(x + 4, y + 10, owner, -1, BitmapCache::getBitmap(kLockBitmapId));
    addControl(lock_);
    addLabel("Lock", x + 24, y + 12, 30);

    // 5. The preset menus, over the user's preset folders.
    if (designMode) {
        SimpleString base;
        if (auto* part = dynamic_cast<RhEngine*>(engine))
            part->getDataFolder(base);
        for (const char* component : {"Settings Library", "Presets", "Factory"})
            appendPathComponent(base, component);
        const struct {
            const char* folder;
            const char* prefix;
            const char* name;
            const char* title;
            double x, y, width;
            std::int32_t kind;
        } menus[] = {
            {"Custom", "ccp_", "Pane", "Pane Presets", 57, 10, 100, kPanePresets},
            {"Custom Cluster", "ccc_", "Cluster", "Cluster Presets", 161, 10, 100, kClusterPresets},
            {"Custom Curve", "crv_", "Curve", "Curves", 12, 610, 55, kCurvePresets},
        };
        for (int m = 0; m < 3; ++m) {
            SimpleString folder(base);
            appendPathComponent(folder, menus[m].folder);
            auto* menu = new ProtectedPresetMenu(x + menus[m].x, y + menus[m].y, this, owner, folder,
                                                 SimpleString("xml"), true, false, true, menus[m].name, true,
                                                 menus[m].kind, menus[m].width);
            menu->setSkipPrefix("");
            menu->setFixedLabel(menus[m].title);
            // A preset menu elsewhere lies over a display of its choice; here it shows its title.
            menu->setStyle(menu->getStyle() & ~kit::kNoTextStyle);
            // On the panel's face, as its other menus' titles: the stand-in picture a menu
            // made without one gets would show a piece of a frame beside the title.
            menu->setBackground(nullptr);
            menu->setTransparency(true);
            const kit::Rect r = kit::Rect::ofSize(x + menus[m].x, y + menus[m].y, menus[m].width, 20);
            menu->setViewSize(r, true);
            menu->setMouseableArea(r);
            presets_[m] = menu;
            presetTitles_[m] = menus[m].title;
            // The curve presets sit on the routing editor, the others on the panel.
            if (m == 2)
                routings_->addControl(menu);
            else
                addControl(menu);
        }
    }

    // 6. The targets clipboard.
    addButton(this, DesignerCommand::CopyTargets, "Copy targets", x + 15, y + 34, 120, 16);
    addButton(this, DesignerCommand::PasteTargets, "Paste targets", x + 140, y + 34, 120, 16);

    // 7. The property rows.
    buildPropertyRows(x, y);

    // 8. The page buttons.
    // The designer's page switch: the control list's rows, or none.
    listSwitch_ = addButton(this, DesignerCommand::ListPage, "MIDI Sequence GUI", x + 10, y + 382, 145, 20);
    listSwitch_->toggleMode = true;
    listSwitch_->setValue(0.0f);
    addButton(this, DesignerCommand::AddPage, "Add Page", x + 160, y + 382, 105, 20);
    if (soundDesigner) {
        // The sound designer's switch to page 8: on shows that page alone.
        StyledTextLabel* mlcc = addButton(this, DesignerCommand::DesignerPage, "MLCC", x + 165, y + 382, 70, 20);
        mlcc->toggleMode = true;
        mlcc->setValue(0.0f);
    }
    // 9. The page name.
    pageName_ = addField(this, x + 160, y + 405, x + 265, y + 422, "<page name>");

    // 10. The scenes menu.
    scenesMenu_ = new PopupMenu(x + 35, y + 403, owner, -1);
    scenesMenu_->addEntry("Clear All Scenes");
    // Narrower than the routing menu's 180 so that it ends before the page name field.
    fixMenuTitle(scenesMenu_, "Scenes", 150, 15);
    addControl(scenesMenu_);
    // It lies where the routing menu does: it shows, in its place, for the scene kinds.
    scenesMenu_->setVisible(false);

    // 11. The poly-line marker.
    // Between the routing menu and the page name, which would cover it at (15, 408); it
    // only marks, it takes no click.
    marker_ = new PolyLineView(x + 132, y + 401, 20, 20, this, 1.0f, nullptr);
    marker_->setMouseEnabled(false);
    addView(marker_);

    // 12. Each routing's range fields, range menu and curve.
    for (int r = 0; r < kRoutingPages; ++r) {
        GOPane* page = routingPages_[r];
        minFields_[r] = addField(page, x + 19, y + 495, x + 49, y + 515, "0.0");
        maxFields_[r] = addField(page, x + 19, y + 525, x + 49, y + 545, "1.0");
        // Wide enough for its title, "Set Range ...".
        auto* range = new PopupMenu(x + 4, y + 581, owner, -1, false, false, 0, kRangeMenuWidth);
        for (const char* entry : kRangeEntries)
            range->addEntry(entry);
        // It shows its title until a control is chosen, as after every choice.
        range->setCurrent(ControlPropertiesPanel::kRangeTitle);
        const kit::Rect rr = kit::Rect::ofSize(x + 4, y + 581, kRangeMenuWidth, 21);
        range->setViewSize(rr, true);
        range->setMouseableArea(rr);
        page->addControl(range);
        ranges_[r] = range;
        auto* curve = new CurveGridControl(x + 69, y + 443, kRoutingCurveCell, owner, 0, -1);
        curve->setTag(-1);
        // A fresh routing is a straight line: its two end points.
        while (curve->pointCount() > 2)
            curve->removeAt(1);
        curves_[r] = curve;
        page->addControl(curve);
        // Named above it, under the routing menu.
        addLabel("Routing curve", x + 69, y + 426, 121, page);
    }

    // 13. The point labels: "Point" heads the selected point's two fields, each named by
    // its axis beside it (inside the panel, where the curve does not lie).
    addLabel("", x + 21, y + 498, 200);
    addLabel("Point", x + 2, y + 478, 47);
    addLabel("X", x + 2, y + 497, 15);
    addLabel("Y", x + 2, y + 527, 15);

    // 14. The scene capture buttons, in a column right of the routing curve.
    for (int k = 0; k < kSceneCount; ++k) {
        captures_[k] = addButton(routings_, DesignerCommand::None, "Capture", x + 194, y + 443 + 18 * k, 55, 16);
        clears_[k] = addButton(routings_, DesignerCommand::None, "X", x + 251, y + 443 + 18 * k, 16, 16);
    }
    // 15. The choice texts, shown for the choice kinds: two columns of four below the curve,
    // each field numbered by its choice on its left (an empty one included).
    for (int k = 0; k < kChoiceFields; ++k) {
        const double left = x + 84 + 65 * (k / 4), top = y + 568 + 16 * (k % 4);
        const double width = k < 4 ? 54 : 42;
        choiceFields_[k] = addField(routings_, left, top, left + width, top + 15, "Enum Label");
        choiceFields_[k]->setVisible(false);
        const char number[2] = {char('1' + k), 0};
        choiceLabels_[k] = addLabel(number, left - 11, top, 9, routings_);
        choiceLabels_[k]->setVisible(false);
    }
}

DesignerPanel::~DesignerPanel()
{
    // The panel made its sub-panes: they go with their views before the pages do.
    for (GOPane*& page : routingPages_) {
        routings_->removeSubPane(page, true);
        page->deleteOwnedViews();
        page->forget();
        page = nullptr;
    }
    // The routing editor's own menu is its destructor's to delete: it leaves the
    // views the panel added to the editor first.
    routings_->GOPane::removeOwnedView(routings_->menu(), false);
    for (GOPane* pane : {static_cast<GOPane*>(routings_), static_cast<GOPane*>(list_)}) {
        removeSubPane(pane, true);
        pane->deleteOwnedViews();
        pane->forget();
    }
    routings_ = nullptr;
    list_ = nullptr;
}

StyledTextLabel* DesignerPanel::addButton(kit::Container* into, DesignerCommand command, const char* text, double x,
                                          double y, double width, double height)
{
    auto* label = new StyledTextLabel(x, y, width, height, pane_, 0, -1, false, false, false, kit::kWhite,
                                      kit::kWhite, kit::kWhite, kit::kWhite, kit::kBlack, kit::kBlack, false, 1);
    label->setDefaultColors();
    label->setText(text);
    if (auto* pane = dynamic_cast<GOPane*>(into))
        pane->addControl(label);
    else
        into->addView(label);
    if (command != DesignerCommand::None && buttonCount_ < int(sizeof buttons_ / sizeof buttons_[0]))
        buttons_[buttonCount_++] = {command, label};
    return label;
}

TextEditField* DesignerPanel::addField(kit::Container* into, double left, double top, double right, double bottom,
                                       const char* text)
{
    auto* field = new TextEditField(kit::Rect(left, top, right, bottom), pane_, -1, text, nullptr, 0, 1, nullptr);
    // Drawn on its own light face: its dark text would not read on the panel's dark
    // picture, nor would a choice field's lit face (a captured position) show.
    field->setEditColors();
    field->setTransparency(false);
    if (auto* pane = dynamic_cast<GOPane*>(into))
        pane->addControl(field);
    else
        into->addView(field);
    return field;
}

FittedTextLabel* DesignerPanel::addLabel(const char* text, double boxLeft, double y, double width, GOPane* into)
{
    // The text ends at the right edge of its box.
    auto* label = new FittedTextLabel(boxLeft, y, text, kDesignerLabel, width, 16);
    label->setHoriAlign(2);
    // A caption's box reaches under the fields right of it: the fields take the clicks.
    label->setMouseEnabled(false);
    // A routing page deletes what it owns, the views its own addView took.
    if (into)
        into->addView(label);
    else
        addView(label);
    return label;
}

void DesignerPanel::buildRoutingEditor(double x, double y)
{
    routings_ = new MenuPagePane(std::int32_t(x + 35), std::int32_t(y + 403), this, -1, 0, 0, 0, kit::kNoColor);
    for (int r = 0; r < kRoutingPages; ++r) {
        routingPages_[r] = new GOPane(routings_, -1);
        routings_->addPage(routingPages_[r], "Unassigned");
    }
    fixMenuTitle(routings_->menu(), "Routings", 120, 15);
    routings_->showPage(0, true);
    addSubPane(routings_);
    displayThis_ = addButton(routings_, DesignerCommand::None, "Display this target", x + 5, y + 632, 120, 20);
    generic_ = addButton(routings_, DesignerCommand::None, "Generic display", x + 135, y + 632, 100, 20);
    // They show the control's display switch; a click sets it, it does not toggle it.
    for (StyledTextLabel* b : {displayThis_, generic_}) {
        b->toggleMode = true;
        b->setValue(0.0f);
    }
}

void DesignerPanel::buildPropertyRows(double x, double y)
{
    // Labels end just left of the widgets at dx 72.
    const double box = x + kDesignerLabelLeft;
    addLabel("Kind", box, y + 227, kDesignerLabelBox);
    kindMenu_ = new PopupMenu(x + 72, y + 224, pane_, -1, false, false, 0, 128);
    for (int position = 0; position < controlkinds::kMenuEntryCount; ++position)
        kindMenu_->addEntry(controlkinds::menuText(position));
    // Before a control is chosen the menu shows the kind "Create New Control" makes.
    kindMenu_->setCurrent(0);
    addControl(kindMenu_);

    addLabel("Style", box, y + 249, kDesignerLabelBox);
    styleMenu_ = new PopupMenu(x + 72, y + 246, pane_, -1, false, false, 0, 128);
    addControl(styleMenu_);

    StringList choices;
    choices.addCString("Uni");
    choices.addCString("Bi");
    polarity_ = new TextChoiceControl(x + 110, y + 267, 60, 20, pane_, -1, &choices, false, nullptr, kit::kWhite,
                                      kDesignerYellow, 1, nullptr, 0);
    addControl(polarity_);
    addLabel("Polarity", x + 40, y + 270, kDesignerLabelBox);

    addLabel("Label", box, y + 289, kDesignerLabelBox);
    labelField_ = addField(this, x + 72, y + 289, x + 200, y + 304, "Label string");
    addLabel("Label gap", box, y + 310, kDesignerLabelBox);
    gapField_ = addField(this, x + 72, y + 310, x + 200, y + 325, "Label offset");

    addLabel("Font size", box, y + 335, kDesignerLabelBox);
    fontSizeMenu_ = new PopupMenu(x + 72, y + 332, pane_, -1, false, false, 0, 128);
    for (const char* entry : kFontSizeEntries)
        fontSizeMenu_->addEntry(entry);
    addControl(fontSizeMenu_);

    addLabel("Width", box, y + 357, kDesignerLabelBox);
    widthField_ = addField(this, x + 72, y + 354, x + 107, y + 374, "");
    addLabel("X", x + 110, y + 357, 22);
    xField_ = addField(this, x + 134, y + 354, x + 164, y + 374, "");
    addLabel("Y", x + 166, y + 357, 13);
    yField_ = addField(this, x + 181, y + 354, x + 211, y + 374, "");
}

void DesignerPanel::buildControlList(double x, double y)
{
    list_ = new TwoPagePane(this, -1);
    for (int i = 0; i < kListRows; ++i) {
        const kit::Point at = rowPosition(i);
        auto* row = new TextButton(nullptr, at.x, at.y, 100, 15, pane_, this, i, false, 0, nullptr, TextButton::kMove,
                                   0, nullptr, true, kit::kWhite, kit::kWhite, kDesignerYellow, kDesignerClear,
                                   kDesignerClear, kDesignerClear, nullptr);
        // The row is known by its callback id: a tag would make it a receiver of part
        // parameter i's value.
        row->setTag(-1);
        row->setFrameWidth(2);
        row->setValue(0.0f);
        rows_[i] = row;
        list_->addControl(row);
    }
    // The rows a page of the list does not show are reached by these two.
    listUp_ = addButton(list_, DesignerCommand::ListUp, "Up", x + kListLeft, y + kListTop + kListShown * 15 + 2, 48, 15);
    listDown_ =
        addButton(list_, DesignerCommand::ListDown, "Down", x + kListLeft + 52, y + kListTop + kListShown * 15 + 2, 48, 15);
    list_->showPage(1, true);
    scrollList(0);
    addSubPane(list_);
}

kit::Point DesignerPanel::rowPosition(int row) const
{
    return kit::Point(x_ + kListLeft, y_ + kListTop + 15 * (row - listTop_));
}

void DesignerPanel::scrollList(int first)
{
    listTop_ = std::clamp(first, 0, kListRows - kListShown);
    // Only the rows of the page shown are; the others wait, hidden, at their places.
    for (int i = 0; i < kListRows; ++i) {
        const kit::Point at = rowPosition(i);
        const kit::Rect r = kit::Rect::ofSize(at.x, at.y, 100, 15);
        rows_[i]->setViewSize(r, true);
        rows_[i]->setMouseableArea(r);
        rows_[i]->setVisible(i >= listTop_ && i < listTop_ + kListShown);
    }
    listUp_->setMouseEnabled(listTop_ > 0);
    listDown_->setMouseEnabled(listTop_ < kListRows - kListShown);
    invalid();
}

void DesignerPanel::showRow(int row)
{
    if (row < listTop_)
        scrollList(row);
    else if (row >= listTop_ + kListShown)
        scrollList(row - kListShown + 1);
}

int DesignerPanel::rowOfView(const kit::View* view) const
{
    for (int i = 0; i < kListRows; ++i)
        if (view && rows_[i] == view)
            return i;
    return -1;
}

std::int32_t DesignerPanel::textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId,
                                              double, double, double, double, kit::View* view, std::int32_t,
                                              std::int32_t, std::int32_t)
{
    if (phase != 1 || callbackId < 0 || callbackId >= kListRows || button != rows_[callbackId])
        return 0;
    // The row goes back to its place whatever it was dropped on.
    const kit::Point home = rowPosition(callbackId);
    const kit::Rect r = kit::Rect::ofSize(home.x, home.y, 100, 15);
    button->setViewSize(r, true);
    button->setMouseableArea(r);
    pane_->dropListRow(callbackId, rowOfView(view));
    return 1;
}

bool DesignerPanel::savePreset(const SimpleString& path, std::int32_t kind) { return pane_->savePreset(path, kind) != 0; }

void DesignerPanel::loadPreset(const SimpleString& path, std::int32_t kind) { pane_->loadPreset(path, kind); }

DesignerCommand DesignerPanel::commandOf(const kit::Control* control) const
{
    if (!control)
        return DesignerCommand::None;
    for (int b = 0; b < buttonCount_; ++b)
        if (buttons_[b].label == control)
            return buttons_[b].command;
    if (control == lock_)
        return DesignerCommand::Lock;
    if (control == pageName_)
        return DesignerCommand::PageName;
    if (control == scenesMenu_)
        return DesignerCommand::ScenesMenu;
    if (control == kindMenu_ || control == styleMenu_ || control == polarity_ || control == labelField_ ||
        control == gapField_ || control == fontSizeMenu_ || control == widthField_ || control == xField_ ||
        control == yField_)
        return DesignerCommand::Property;
    return DesignerCommand::None;
}

void DesignerPanel::resetPresetMenus()
{
    // The menus' own reset names their kind; the panel's titles stay what they show.
    for (int m = 1; m < 3; ++m)
        if (presets_[m]) {
            presets_[m]->resetToPrompt();
            presets_[m]->setFixedLabel(presetTitles_[m]);
        }
}

StyledTextLabel* DesignerPanel::button(DesignerCommand command) const
{
    for (int b = 0; b < buttonCount_; ++b)
        if (buttons_[b].command == command)
            return buttons_[b].label;
    return nullptr;
}

void DesignerPanel::setRowText(int row, const char* text)
{
    if (row < 0 || row >= kListRows || !text)
        return;
    // A long control name is shortened in its middle to the row's width.
    kit::DrawContext measure(4, 4);
    measure.setFont(rows_[row]->getFont());
    const std::unique_ptr<SimpleString> fitted =
        truncateText(&measure, text, std::int32_t(rows_[row]->getViewSize().width()) - 4);
    rows_[row]->setText(fitted ? fitted->text() : text);
}

int DesignerPanel::chosenKind() const { return controlkinds::kindFromMenu(kindMenu_->getCurrent()); }

bool DesignerPanel::bipolar() const { return polarity_->getValue() > 0.5f; }

void DesignerPanel::showPosition(int x, int y)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", x);
    xField_->setText(text);
    std::snprintf(text, sizeof text, "%d", y);
    yField_->setText(text);
}

void DesignerPanel::setPageNameText(const char* text) { pageName_->setText(text ? text : ""); }

void DesignerPanel::setPageFieldsVisible(bool visible)
{
    button(DesignerCommand::AddPage)->setVisible(visible);
    pageName_->setVisible(visible);
}

int DesignerPanel::routingPageOf(const kit::Control* control, RoutingWidget& role) const
{
    role = RoutingWidget::None;
    if (!control)
        return -1;
    for (int r = 0; r < kRoutingPages; ++r) {
        if (control == curves_[r])
            role = RoutingWidget::Curve;
        else if (control == minFields_[r])
            role = RoutingWidget::MinField;
        else if (control == maxFields_[r])
            role = RoutingWidget::MaxField;
        else if (control == ranges_[r])
            role = RoutingWidget::RangeMenu;
        if (role != RoutingWidget::None)
            return r;
    }
    return -1;
}

void DesignerPanel::showRoutingPage(int page)
{
    if (page >= 0 && page < kRoutingPages && routings_->getCurrentPage() != page)
        routings_->showPage(page, true);
}

int DesignerPanel::shownRoutingPage() const { return routings_->getCurrentPage(); }

void DesignerPanel::setRoutingPageName(int page, const char* name)
{
    kit::MenuItem* item = page >= 0 && page < kRoutingPages ? routings_->menu()->getEntry(page) : nullptr;
    if (item && item->getTitle() != name) {
        item->setTitle(name);
        routings_->menu()->setDirty();
    }
}

void DesignerPanel::showListRows(bool shown)
{
    list_->showPage(shown ? 1 : 0, true);
    if (shown)
        scrollList(listTop_);
    listSwitch_->setValue(shown ? 0.0f : 1.0f);
    listSwitch_->setDirty();
}

bool DesignerPanel::listRowsShown() const { return list_->isContentShown(); }

CurveGridControl* DesignerPanel::curveView(int page) const
{
    return page >= 0 && page < kRoutingPages ? curves_[page] : nullptr;
}

// ---- the pane's side of the panel ------------------------------------------------------------

namespace {

// The skin font whose size class a new control of the kind takes.
SkinFont designerFontOfKind(int kind)
{
    const ControlKindInfo* info = controlkinds::find(kind);
    switch (info ? info->sizeFamily : KindSizeFamily::Label) {
    case KindSizeFamily::PlainText: return SkinFont::PlainText;
    case KindSizeFamily::OnOffText: return SkinFont::OnOffText;
    case KindSizeFamily::Radio: return SkinFont::Radio;
    case KindSizeFamily::Menu: return SkinFont::Menu;
    default: return SkinFont::Label;
    }
}

} // namespace

void CustomControlPane::buildDesignerPanel(double x, double y)
{
    if (!designEnabled_ || designer_)
        return;
    designer_ = new DesignerPanel(x, y, this, engine_, designMode_ != 0, soundDesignerMode());
    addSubPane(designer_);
}

void CustomControlPane::followDesignerSwitch()
{
    const int wanted = soundDesignerMode() ? 1 : 0;
    if (wanted == designEnabled_ || beingDestroyed_)
        return;
    // The musician turns the switch on the System page while this pane, built when the
    // editor opened, keeps the answer it had then.
    designEnabled_ = designMode_ = wanted;
    if (wanted) {
        buildDesignerPanel(0, 1);
        if (designer_)
            designer_->showPage(1, true);
        buildControlProperties();
        offerLockMenu();
        setLocked(false);
    } else {
        clearSelection();
        if (properties_)
            properties_->setVisible(false);
        if (designer_) {
            removeSubPane(designer_, true);
            designer_->forget();
            designer_ = nullptr;
        }
        setLocked(true);
    }
    // The pages a designer sees differ (page 8, patches of no library): a full rebuild.
    rebuildControls(1);
}

void CustomControlPane::raiseDesignerPanel()
{
    if (!designer_)
        return;
    // The panel lies over the page's left edge: above the controls that reach under it,
    // so that it is drawn and clicked where it is. An open properties panel stays on top.
    for (GOPane* pane : {static_cast<GOPane*>(designer_), static_cast<GOPane*>(properties_)}) {
        if (!pane || (pane == properties_ && !properties_->isVisible()) || !isChild(pane))
            continue;
        Container::removeView(pane, false);
        Container::addView(pane);
    }
}

bool CustomControlPane::forwardDesignerEdit(kit::Control* control)
{
    if (!designer_ || !properties_ || !control)
        return false;
    if (forwardDesignerRoutingEdit(control))
        return true;
    DesignerPanel& d = *designer_;
    ControlPropertiesPanel& p = *properties_;
    // Menus and fields carry their state over to the property they stand for; the
    // editing itself is one for both.
    const auto menu = [&](PopupMenu* from, PopupMenu* to) {
        to->setCurrent(std::clamp(int(from->getCurrent(true)), 0, std::max(0, to->getNbEntries() - 1)));
        return to;
    };
    const auto field = [](TextEditField* from, TextEditField* to) {
        to->setText(from->getText().c_str());
        return to;
    };
    kit::Control* property = nullptr;
    if (control == d.kindMenu())
        property = menu(d.kindMenu(), p.kindMenu);
    else if (control == d.styleMenu())
        property = menu(d.styleMenu(), p.styleMenu);
    else if (control == d.fontSizeMenu())
        property = menu(d.fontSizeMenu(), p.fontMenu);
    else if (control == d.polarityChoice()) {
        p.polarityMenu->setCurrent(d.bipolar() ? 1 : 0);
        property = p.polarityMenu;
    } else if (control == d.labelField())
        property = field(d.labelField(), p.labelField);
    else if (control == d.gapField())
        property = field(d.gapField(), p.offsetField);
    else if (control == d.widthField())
        property = field(d.widthField(), p.widthField);
    else if (control == d.xField())
        property = field(d.xField(), p.xField);
    else if (control == d.yField())
        property = field(d.yField(), p.yField);
    else if (control == d.button(DesignerCommand::CopyTargets))
        property = p.copyTargets;
    else if (control == d.button(DesignerCommand::PasteTargets))
        property = p.pasteTargets;
    for (int k = 0; k < DesignerPanel::kChoiceFields && !property; ++k)
        if (control == d.choiceField(k))
            property = field(d.choiceField(k), p.choiceFields[k]);
    if (property) {
        editProperty(property);
        return true;
    }
    for (int k = 0; k < DesignerPanel::kSceneCount; ++k) {
        if (control == d.captureButton(k)) {
            const kit::Frame* frame = getFrame();
            onCaptureButton(k, frame ? frame->getCurrentMouseButtons() : 0);
            return true;
        }
        if (control == d.clearButton(k)) {
            onClearButton(k);
            return true;
        }
    }
    return false;
}

void CustomControlPane::showDesignerProperties(const CustomControl& control)
{
    if (!designer_ || !properties_)
        return;
    DesignerPanel& d = *designer_;
    const ControlPropertiesPanel& p = *properties_;
    d.kindMenu()->setCurrent(p.kindMenu->getCurrent(true));
    PopupMenu* styles = d.styleMenu();
    styles->removeAllEntry();
    for (int e = 0; e < p.styleMenu->getNbEntries(); ++e)
        if (const kit::MenuItem* item = p.styleMenu->getEntry(e))
            styles->kit::OptionMenu::addEntry(item->getTitle().c_str(), -1, 0);
    styles->setCurrent(p.styleMenu->getCurrent(true));
    styles->setDirty();
    d.polarityChoice()->setValue(control.polarity ? 1.0f : 0.0f);
    d.fontSizeMenu()->setCurrent(p.fontMenu->getCurrent(true));
    const std::pair<TextEditField*, TextEditField*> fields[] = {{d.labelField(), p.labelField},
                                                                {d.gapField(), p.offsetField},
                                                                {d.widthField(), p.widthField},
                                                                {d.xField(), p.xField},
                                                                {d.yField(), p.yField}};
    for (const auto& f : fields)
        f.first->setText(f.second->getText().c_str());
    const bool choices = controlkinds::isChoiceKind(control.kind) || controlkinds::isSceneKind(control.kind);
    for (int k = 0; k < DesignerPanel::kChoiceFields; ++k) {
        d.choiceField(k)->setText(p.choiceFields[k]->getText().c_str());
        d.choiceField(k)->setVisible(choices);
        d.choiceLabel(k)->setVisible(choices);
    }
    showDesignerRoutings(control);
    d.invalid();
}

namespace {

void setDesignerWidgetEnabled(kit::View* view, bool on)
{
    if (!view || view->getMouseEnabled() == on)
        return;
    view->setMouseEnabled(on);
    view->setDirty();
}

// The on state of a designer button that mirrors a properties button.
void mirrorDesignerSwitch(StyledTextLabel* to, const kit::Control* from)
{
    const float value = from->getValue() > 0.5f ? 1.0f : 0.0f;
    setDesignerWidgetEnabled(to, from->getMouseEnabled());
    if (to->getValue() != value) {
        to->setValue(value);
        to->setDirty();
    }
}

} // namespace

void CustomControlPane::showDesignerRoutings(const CustomControl& control)
{
    if (!designer_ || !properties_)
        return;
    DesignerPanel& d = *designer_;
    const ControlPropertiesPanel& p = *properties_;
    const bool curves = p.curveEditor->getMouseEnabled();
    const CustomControlRouting straight;
    for (int k = 0; k < DesignerPanel::kRoutingPages; ++k) {
        // Each page's curve shows its routing; an absent routing the straight line.
        const CustomControlRouting* routing = control.routingAt(k);
        const CurvePointList& points = routing && routing->pointCount() >= 2 ? *routing : straight;
        CurveGridControl* curve = d.curveView(k);
        const int selected = curve->selectedPoint();
        curve->clear();
        for (int n = 0; n < points.pointCount() && n < RoutingCurveEditor::kMostPoints; ++n)
            curve->addPoint(points.pointAt(n)->x, points.pointAt(n)->y);
        curve->setSelectedPoint(selected < curve->pointCount() ? selected : -1);
        curve->setDirty();
        const int target = control.routingTarget(k);
        d.setRoutingPageName(k, target >= 0 ? parameterDisplayName(target).c_str() : "Unassigned");
        // The range menu is back on its title; its entries are enabled as the properties' are.
        PopupMenu* range = d.rangeMenu(k);
        range->setCurrent(ControlPropertiesPanel::kRangeTitle);
        for (int e = 0; e < range->getNbEntries() && e < p.rangeMenu->getNbEntries(); ++e)
            range->getEntry(e)->setEnabled(p.rangeMenu->getEntry(e)->isEnabled());
        for (kit::View* v : {static_cast<kit::View*>(curve), static_cast<kit::View*>(range),
                             static_cast<kit::View*>(d.minField(k)), static_cast<kit::View*>(d.maxField(k))})
            setDesignerWidgetEnabled(v, curves);
    }
    // The current routing's page, with the point fields the properties show.
    d.showRoutingPage(currentRouting_);
    if (!p.pointX->getText().empty())
        d.minField(currentRouting_)->setText(p.pointX->getText().c_str());
    if (!p.pointY->getText().empty())
        d.maxField(currentRouting_)->setText(p.pointY->getText().c_str());
    setDesignerWidgetEnabled(d.routingEditor()->menu(), p.routingMenu->getMouseEnabled());
    // A scene control has scenes instead of routings: the "Scenes" menu and "Clear All
    // Scenes" take the places of the routing menu and "Clear All Routings".
    const bool scenes = controlkinds::isSceneKind(control.kind);
    const std::pair<kit::View*, bool> shown[] = {{d.scenesMenu(), scenes},
                                                 {d.button(DesignerCommand::ClearScenes), scenes},
                                                 {d.routingEditor()->menu(), !scenes},
                                                 {d.button(DesignerCommand::ClearRoutings), !scenes}};
    for (const auto& v : shown)
        if (v.first->isVisible() != v.second) {
            v.first->setVisible(v.second);
            v.first->setDirty();
        }
    mirrorDesignerSwitch(d.displayThisButton(), p.displayThis);
    mirrorDesignerSwitch(d.genericButton(), p.generic);
}

void CustomControlPane::enableDesignerRoutings(bool selected)
{
    if (!designer_)
        return;
    DesignerPanel& d = *designer_;
    setDesignerWidgetEnabled(d.routingEditor()->menu(), selected);
    setDesignerWidgetEnabled(d.scenesMenu(), selected);
    for (int k = 0; k < DesignerPanel::kRoutingPages; ++k)
        setDesignerWidgetEnabled(d.curveView(k), selected && d.curveView(k)->getMouseEnabled());
}

void CustomControlPane::chooseDesignerRouting(int page)
{
    CustomControl control;
    const int i = firstSelected();
    if (!designer_ || i < 0 || !engine_ || !engine_->getCustomControl(i, control)) {
        // Without a control there is no routing to choose: the page stays.
        if (designer_)
            designer_->showRoutingPage(currentRouting_);
        return;
    }
    selectRouting(page, &control);
    showDesignerRoutings(control);
}

bool CustomControlPane::forwardDesignerRoutingEdit(kit::Control* control)
{
    DesignerPanel& d = *designer_;
    ControlPropertiesPanel& p = *properties_;
    if (control == d.routingEditor()->menu()) {
        chooseDesignerRouting(d.routingEditor()->menu()->getSelectedIndex());
        return true;
    }
    if (control == d.displayThisButton() || control == d.genericButton()) {
        editProperty(control == d.displayThisButton() ? p.displayThis : p.generic);
        // A control without a routing keeps the buttons as they were.
        CustomControl shown;
        if (firstSelected() < 0 || !engine_->getCustomControl(firstSelected(), shown)) {
            mirrorDesignerSwitch(d.displayThisButton(), p.displayThis);
            mirrorDesignerSwitch(d.genericButton(), p.generic);
        }
        return true;
    }
    DesignerPanel::RoutingWidget role;
    const int page = d.routingPageOf(control, role);
    if (page < 0)
        return false;
    CurveGridControl* curve = d.curveView(page);
    // The tag a curve reports a drag with is read once: from here on it is no
    // parameter's.
    const std::int32_t dragTag = curve->getTag();
    curve->setTag(-1);
    if (page != currentRouting_) {
        CustomControl shown;
        if (firstSelected() >= 0 && engine_->getCustomControl(firstSelected(), shown))
            selectRouting(page, &shown);
    }
    // The properties' curve editor takes the page's curve and selected point: the
    // editing of the routing is the properties' own.
    p.curveEditor->setPoints(*curve);
    p.curveEditor->selectPoint(role == DesignerPanel::RoutingWidget::Curve && dragTag >= 0 ? dragTag / 2
                                                                                            : curve->selectedPoint());
    switch (role) {
    case DesignerPanel::RoutingWidget::Curve:
        p.curveEditor->setTag(dragTag);
        editProperty(p.curveEditor);
        break;
    case DesignerPanel::RoutingWidget::MinField:
    case DesignerPanel::RoutingWidget::MaxField:
        p.pointX->setText(d.minField(page)->getText().c_str());
        p.pointY->setText(d.maxField(page)->getText().c_str());
        editProperty(role == DesignerPanel::RoutingWidget::MinField ? p.pointX : p.pointY);
        break;
    case DesignerPanel::RoutingWidget::RangeMenu:
        p.rangeMenu->setCurrent(d.rangeMenu(page)->getCurrent(true));
        editProperty(p.rangeMenu);
        d.rangeMenu(page)->setCurrent(ControlPropertiesPanel::kRangeTitle);
        break;
    default:
        break;
    }
    return true;
}

bool CustomControlPane::handleDesignerControl(kit::Control* control)
{
    if (!designer_)
        return false;
    if (forwardDesignerEdit(control))
        return true;
    switch (designer_->commandOf(control)) {
    case DesignerCommand::CreateControl: {
        const int kind = designer_->chosenKind();
        createControl(kind, skin_.sizeClass(designerFontOfKind(kind)));
        return true;
    }
    case DesignerCommand::DeleteControl:
        deleteSelectedControls();
        return true;
    case DesignerCommand::ClearRoutings:
        clearSelectedRoutings();
        return true;
    case DesignerCommand::ClearScenes:
    case DesignerCommand::ScenesMenu:
        clearAllScenes();
        return true;
    case DesignerCommand::UndoLastMove:
        undoLastMove();
        return true;
    case DesignerCommand::RestoreOriginal:
        if (auto* synth = dynamic_cast<SynthEngine*>(partEngine_); !synth || !synth->reloadCurrentPatch(0xcfffffffu))
            showNotice("Unable to find original patch data to restore.", "Notice");
        return true;
    case DesignerCommand::SendToBack:
        sendSelectedToBack();
        return true;
    case DesignerCommand::Lock:
        setLocked(control->getValue() > 0.01f);
        return true;
    case DesignerCommand::AddPage:
        addPage();
        return true;
    case DesignerCommand::ListUp:
        designer_->scrollList(designer_->firstListRow() - DesignerPanel::kListShown);
        return true;
    case DesignerCommand::ListDown:
        designer_->scrollList(designer_->firstListRow() + DesignerPanel::kListShown);
        return true;
    case DesignerCommand::ListPage:
        designer_->showListRows(control->getValue() < 0.5f);
        return true;
    case DesignerCommand::DesignerPage:
        // The change also goes on to the owner, as any other.
        setDesignerPageShown(control->getValue() > 0.5f);
        return false;
    case DesignerCommand::PageName: {
        SimpleString name;
        designer_->pageNameField()->getText(name);
        renameCurrentTab(name.text());
        return true;
    }
    default:
        // The property rows, the routings and the targets clipboard are the properties'
        // handling; they pass on like any other change.
        return false;
    }
}
