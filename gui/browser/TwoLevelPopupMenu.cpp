/*
 * Shows two stacked popup menus and converts between their two indices and one flat position in
 * value_. setValue carries a position down: it walks the item counts to find the category, then
 * selects in both menus. Choices made in the menus come up through valueChanged, which works out
 * the flat position and passes the change to the outer listener. Counts are summed afresh on each
 * conversion, so no table of offsets has to be kept in step. Drawing and clicks reach just the
 * category menu and the current category's item menu.
 */
#include "TwoLevelPopupMenu.h"

#include "SimpleString.h"
#include "StringList.h"

#include <cmath>
#include <cstring>

TwoLevelPopupMenu::TwoLevelPopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag)
    : PopupMenu(x, y, listener, tag, false, false, kit::kCheckStyle), originX(x), originY(y)
{
    // This object is the listener, so a choice here arrives in valueChanged and is turned into a
    // flat position before the outer listener hears of it.
    categoryMenu = new PopupMenu(x, y, this, tag, false, false, 0, kMenuWidth);
    // Tall enough for the category menu and an item menu below it.
    kit::Rect r = getViewSize();
    r.bottom = r.top + 2 * categoryMenu->getViewSize().height() + kItemMenuOffsetY;
    setViewSize(r, false);
    setMouseableArea(r);
    value_ = 0;
}

TwoLevelPopupMenu::~TwoLevelPopupMenu()
{
    // The menus were created by this object, which gives up its hold on them here.
    for (PopupMenu* menu : itemMenus)
        menu->forget();
    categoryMenu->forget();
}

bool TwoLevelPopupMenu::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "TwoLevelPopupMenu") == 0) || PopupMenu::isTypeOf(typeName);
}

void TwoLevelPopupMenu::addCategory(const char* name, const StringList& items)
{
    if (items.count() == 0)
        return;
    // Counted before the new menu joins itemMenus, so the new menu's tag is the flat position of
    // its first item: after categories of 3 and 4 items it is 7.
    const std::int32_t before = countEntries();
    categoryMenu->addEntry(name ? name : "");
    PopupMenu* menu =
        new PopupMenu(originX, originY + kItemMenuOffsetY, this, before, false, false, 0, kMenuWidth);
    // The look is copied once, at this moment; fonts and colours set on this object later do not
    // reach item menus that already exist.
    menu->setFont(getFont());
    menu->setFontColor(getFontColor());
    menu->setBackColor(getBackColor());
    menu->setBackground(getBackground());
    menu->setHoriAlign(getHoriAlign());
    for (int i = 0; i < items.count(); ++i)
        menu->addEntry(items.textAt(i));
    itemMenus.push_back(menu);
    // The first category starts with its first item chosen, which matches the value_ of 0 set by
    // the constructor.
    if (itemMenus.size() == 1) {
        categoryMenu->selectIndex(0);
        menu->selectIndex(0);
    }
}

PopupMenu* TwoLevelPopupMenu::getItemMenu(std::int32_t category) const
{
    if (category < 0 || category >= categoryCount())
        return nullptr;
    return itemMenus[std::size_t(category)];
}

// A category past the end gives the total of all items, which countEntries relies on; a negative
// one gives 0.
std::int32_t TwoLevelPopupMenu::itemsBefore(std::int32_t category) const
{
    std::int32_t n = 0;
    for (std::int32_t c = 0; c < category && c < categoryCount(); ++c)
        n += itemMenus[std::size_t(c)]->getNbEntries();
    return n;
}

std::int32_t TwoLevelPopupMenu::countEntries()
{
    return itemsBefore(categoryCount());
}

std::int32_t TwoLevelPopupMenu::currentCategory() const
{
    if (itemMenus.empty())
        return -1;
    const std::int32_t n = getSelectedIndex();
    std::int32_t sum = 0;
    // The first running total above the position decides. With categories of 3 and 4 items,
    // position 3 passes the total 3 and stops at 7, giving category 1. A negative position gives
    // category 0.
    for (std::int32_t c = 0; c < categoryCount(); ++c) {
        sum += itemMenus[std::size_t(c)]->getNbEntries();
        if (sum > n)
            return c;
    }
    // A position past the last item leaves the category menu's own choice.
    const std::int32_t shown = categoryMenu->getSelectedIndex();
    return shown >= 0 && shown < categoryCount() ? shown : 0;
}

bool TwoLevelPopupMenu::getEntryText(std::int32_t index, SimpleString& out, bool)
{
    std::int32_t before = 0;
    for (PopupMenu* menu : itemMenus) {
        const std::int32_t n = menu->getNbEntries();
        if (index >= before && index < before + n)
            return menu->getEntryText(index - before, out, true);
        before += n;
    }
    out.assign("");
    return false;
}

// The comparison is exact, including case. Null text matches nothing and gives -1.
std::int32_t TwoLevelPopupMenu::flatPositionOf(const char* text)
{
    std::int32_t before = 0;
    SimpleString title;
    for (PopupMenu* menu : itemMenus) {
        const std::int32_t n = menu->getNbEntries();
        for (std::int32_t k = 0; k < n; ++k) {
            menu->getEntryText(k, title, true);
            if (text && std::strcmp(title.text(), text) == 0)
                return before + k;
        }
        before += n;
    }
    return -1;
}

bool TwoLevelPopupMenu::selectByText(const SimpleString& text, bool)
{
    const std::int32_t p = flatPositionOf(text.text());
    if (p < 0)
        return false;
    // The listener is not told; setValue just moves the menus.
    setValue(float(p));
    return true;
}

bool TwoLevelPopupMenu::selectCategoryByText(const char* text)
{
    SimpleString title;
    for (std::int32_t c = 0; c < categoryCount(); ++c) {
        categoryMenu->getEntryText(c, title, true);
        if (text && std::strcmp(title.text(), text) == 0) {
            categoryMenu->selectIndex(c);
            // valueChanged reads the category menu's index, so the selection above has to come
            // first. The new category then starts at its first item.
            valueChanged(nullptr, categoryMenu);
            return true;
        }
    }
    return false;
}

void TwoLevelPopupMenu::getSelectedText(SimpleString& out)
{
    getEntryText(getSelectedIndex(), out, true);
}

std::int32_t TwoLevelPopupMenu::getSelectedIndex() const
{
    // Rounds down just as setValue does, so both agree on the entry: 2.9 is entry 2.
    return std::int32_t(std::floor(value_));
}

void TwoLevelPopupMenu::selectIndex(std::int32_t index, bool notify)
{
    setValue(float(index));
    if (notify)
        tellListener();
}

void TwoLevelPopupMenu::setValue(float value)
{
    value_ = value;
    if (itemMenus.empty())
        return;
    // With categories of 3 and 4 items, 5 selects category 1 and its item 2. A position outside
    // all categories is still stored in value_, but both menus keep their earlier choices.
    const std::int32_t n = std::int32_t(std::floor(value));
    std::int32_t before = 0;
    for (std::int32_t c = 0; c < categoryCount(); ++c) {
        PopupMenu* menu = itemMenus[std::size_t(c)];
        const std::int32_t count = menu->getNbEntries();
        if (n >= before && n < before + count) {
            categoryMenu->selectIndex(c);
            menu->selectIndex(n - before);
            setDirty();
            return;
        }
        before += count;
    }
}

void TwoLevelPopupMenu::tellListener()
{
    setDirty();
    if (listener_) {
        beginEdit();
        listener_->valueChanged(nullptr, this);
        endEdit();
    }
}

void TwoLevelPopupMenu::valueChanged(kit::DrawContext*, kit::Control* control)
{
    if (control == categoryMenu) {
        const std::int32_t c = categoryMenu->getSelectedIndex();
        if (c < 0 || c >= categoryCount())
            return;
        // A new category resets to its first item: with 3 items in category 0, choosing category 1
        // gives 3.
        value_ = float(itemsBefore(c));
        itemMenus[std::size_t(c)]->selectIndex(0);
        tellListener();
        return;
    }
    for (std::int32_t c = 0; c < categoryCount(); ++c) {
        PopupMenu* menu = itemMenus[std::size_t(c)];
        if (control != menu)
            continue;
        const std::int32_t k = menu->getSelectedIndex();
        if (k < 0 || k >= menu->getNbEntries())
            return;
        // Item 2 of category 1, after 3 items in category 0, gives 5.
        value_ = float(itemsBefore(c) + k);
        tellListener();
        return;
    }
}

void TwoLevelPopupMenu::draw(kit::DrawContext* context)
{
    categoryMenu->draw(context);
    if (PopupMenu* menu = getItemMenu(currentCategory()))
        menu->draw(context);
    setDirty(false);
}

std::int32_t TwoLevelPopupMenu::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    PopupMenu* target = nullptr;
    // The category menu is tested first, and an item menu is reachable only while its category is
    // current.
    if (categoryMenu->getViewSize().contains(where)) {
        target = categoryMenu;
    } else if (PopupMenu* menu = getItemMenu(currentCategory())) {
        if (menu->getViewSize().contains(where))
            target = menu;
    }
    std::int32_t answer = kit::kMouseNotHandled;
    if (target)
        answer = target->onMouseDown(where, buttons);
    setDirty();
    return answer;
}
