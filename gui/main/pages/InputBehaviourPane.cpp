/*
 * Builds three nested panes of menus and switches whose tags are parameter numbers, so no table
 * links a control to its setting. The outer pane makes the background pane, which owns the
 * columns, and each column owns its controls. A user's change climbs the listeners from column to
 * background pane to outer pane, while values coming down enter at setParameter, which filters a
 * few indices first. Each level detaches and releases its children in its own destructor.
 */
#include "InputBehaviourPane.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ImageControl.h"
#include "InputMapperBehavior.h"
#include "ToolkitResources.h"

#include <cstdio>

namespace {

const kit::Rect kBehaviourWindow(0, 0, 1160, 670);

// Returns an empty menu. The caller adds the entries first, then applies lookOfBehaviourMenu and
// adds the menu to the column.
PopupMenu* makeBehaviourSettingMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag)
{
    auto* menu = new PopupMenu(x, y, listener, tag, false, false, 0, BehaviourMenu::kWidth);
    return menu;
}

void lookOfBehaviourMenu(PopupMenu* menu)
{
    PopupMenu::applyStandardLook(menu, themeColors[0], false);
    // The width is set after the standard look, so every menu ends at the column's width whatever
    // the look did to it.
    resizeControl(menu, BehaviourMenu::kWidth, -1);
}

} // namespace

// ---------------------------------------------------------------- BehaviourMenu

BehaviourMenu::BehaviourMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, int choices)
    : PopupMenu(x, y, listener, tag, false, false, 0, kWidth)
{
    addEntry("Latch");
    addEntry("Touch");
    // The mode is stored by position, so the two extra entries must come after the shared ones:
    // "Latch" is 0 and "Touch" is 1 in the short and the long menu alike.
    if (choices >= 4) {
        addEntry("Switch");
        addEntry("Single Sound");
    }
    setTransparency(true);
}

// ---------------------------------------------------------------- InputBehaviourColumn

InputBehaviourColumn::InputBehaviourColumn(int x, int y, GOControlListener* owner, std::int32_t first)
    : GOPane(owner, -1), first_(first)
{
    setViewSize(kBehaviourWindow, false);
    setMouseableArea(kBehaviourWindow);
    kit::Bitmap* switchImage = BitmapCache::getBitmap(kSwitchId);
    const int switchOffsets[4] = {kControllerOnOff, kProgramOnOff, kNoteOnOff, kStackInLive};
    // The order of switchOffsets fixes which switch each named getter returns. With first = 10 the
    // tags are 12, 13, 14 and 15, at y + 38, 72, 106 and 140.
    for (int i = 0; i < 4; ++i) {
        switches_[i] = new ToggleButton(x - 1, y + 38 + 34 * i, this, first + switchOffsets[i], switchImage);
        addControl(switches_[i]);
    }
    channels_ = makeBehaviourSettingMenu(x + 1, y + 172, this, first + kChannels);
    channels_->addEntry("Any");
    // Entry 0 is "Any", so the entry index equals the channel number: "CH:10" is entry 10.
    for (int c = 1; c <= 16; ++c) {
        char text[16];
        std::snprintf(text, sizeof text, "CH:%d", c);
        channels_->addEntry(text);
    }
    lookOfBehaviourMenu(channels_);
    addControl(channels_);
    // From the channel menu down, the menus keep the 34-pixel pitch of the switches: y + 172, 206,
    // 240, 274, 308 and 342.
    mouseMode_ = new BehaviourMenu(x + 1, y + 206, this, first + kMouseMode, 2);
    controllerMode_ = new BehaviourMenu(x + 1, y + 240, this, first + kControllerMode, 4);
    noteMode_ = new BehaviourMenu(x + 1, y + 274, this, first + kNoteMode, 4);
    for (BehaviourMenu* menu : {mouseMode_, controllerMode_, noteMode_}) {
        lookOfBehaviourMenu(menu);
        addControl(menu);
    }
    mouseMode_->selectIndex(0);
    noteMode_->selectIndex(0);
    noteDisplay_ = makeBehaviourSettingMenu(x + 1, y + 308, this, first + kNoteDisplay);
    for (const char* text : {"C3 is 60 ", "C4 is 60 "})
        noteDisplay_->addEntry(text);
    lookOfBehaviourMenu(noteDisplay_);
    addControl(noteDisplay_);
    programDisplay_ = makeBehaviourSettingMenu(x + 1, y + 342, this, first + kProgramDisplay);
    for (const char* text : {"11 to 88", "0 to 127", "1 to 128"})
        programDisplay_->addEntry(text);
    lookOfBehaviourMenu(programDisplay_);
    addControl(programDisplay_);
}

InputBehaviourColumn::~InputBehaviourColumn() { deleteOwnedViews(); }

// ---------------------------------------------------------------- BehaviourColumnsPane

BehaviourColumnsPane::BehaviourColumnsPane(int x, int y, GOControlListener* owner, kit::Bitmap* background)
    : GOPane(owner, -1)
{
    setViewSize(kBehaviourWindow, false);
    setMouseableArea(kBehaviourWindow);
    image_ = new ImageControl(x, y, background, nullptr, -1);
    // The picture covers the area under the columns, so it takes no mouse input.
    image_->setMouseEnabled(false);
    addView(image_);
}

BehaviourColumnsPane::~BehaviourColumnsPane()
{
    for (InputBehaviourColumn*& column : columns_)
        if (column) {
            removeSubPane(column, true);
            // The column is taken out of the child list before it is released, and its slot is
            // cleared, so column() gives null from then on.
            column->forget();
            column = nullptr;
        }
    deleteOwnedViews();
}

// Takes over the caller's reference in every case: a column that finds a free slot is released by
// the destructor, and one that finds both slots taken is released here. The caller must not use it
// afterwards unless column() returns it.
void BehaviourColumnsPane::addColumn(InputBehaviourColumn* column)
{
    if (!column)
        return;
    for (InputBehaviourColumn*& slot : columns_)
        if (!slot) {
            slot = column;
            addSubPane(column);
            return;
        }
    column->forget();
}

// ---------------------------------------------------------------- InputBehaviourPane

InputBehaviourPane::InputBehaviourPane(int x, int y, GOControlListener* owner, std::int32_t first, int columns)
    : PageSwitchPane(owner, -1, 0), first_(first), columns_(columns == 2 ? 2 : 1)
{
    setViewSize(kBehaviourWindow, false);
    setMouseableArea(kBehaviourWindow);
    background_ = new BehaviourColumnsPane(
        x + 32, y + 179, this, BitmapCache::getBitmap(columns_ == 1 ? kSingleBackgroundId : kDualBackgroundId));
    // One column starts at x + 455. Two start at x + 394 and, one pitch of 126 further, x + 520.
    // Any column count other than 2 was already turned into 1.
    const int x0 = columns_ == 1 ? x + 455 : x + 394;
    for (int i = 0; i < columns_; ++i)
        background_->addColumn(new InputBehaviourColumn(x0 + kColumnPitch * i, y + 179, background_,
                                                        first + InputMapperBehavior::kParameterCount * i));
    empty_ = new GOPane(this, -1);
    empty_->setViewSize(kBehaviourWindow, false);
    empty_->setMouseableArea(kBehaviourWindow);
    // The order of these calls gives the page numbers: the empty pane becomes page 0 and the
    // columns page 1.
    addPage(empty_, "");
    addPage(background_, "");
    showPage(0, false);
}

InputBehaviourPane::~InputBehaviourPane()
{
    for (GOPane* page : {static_cast<GOPane*>(empty_), static_cast<GOPane*>(background_)}) {
        removeSubPane(page, true);
        page->forget();
    }
    empty_ = nullptr;
    background_ = nullptr;
    // Both pages are released by now, so the inherited list is emptied before the base destructor
    // runs and holds no dangling pointers.
    pages_.clear();
}

void InputBehaviourPane::setParameter(std::int32_t index, float value)
{
    // The index is made relative to the first block, so one test serves any starting parameter.
    // The second pair of comparisons looks one block further on, where the right-hand column's
    // parameters lie.
    const std::int32_t r = index - first_;
    const std::int32_t step = InputMapperBehavior::kStepNext;
    const std::int32_t next = InputMapperBehavior::kParameterCount;
    if (r == step || r == step + 1 || r == next + step || r == next + step + 1)
        index = -1;
    GOPane::setParameter(index, value);
}
