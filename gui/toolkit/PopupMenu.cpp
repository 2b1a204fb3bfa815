#include "PopupMenu.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "GOPane.h"
#include "IntArray.h"
#include "MenuClosing.h"
#include "ModalResponder.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <cstdio>
#include <cstring>

namespace {

// The six entry markers; each is two characters.
const char* const kMarkers[] = {"-T", "-G", "-M", "-C", "-I", "-B"};

bool hasMarker(const char* text)
{
    if (!text || text[0] != '-' || !text[1])
        return false;
    for (const char* m : kMarkers)
        if (text[1] == m[1])
            return true;
    return false;
}

bool startsWith(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

kit::Rect menuRect(double x, double y, bool small, bool narrow, double width)
{
    const double w = width > 0 ? width : narrow ? 62 : 110;
    return kit::Rect(x, y, x + w, y + (small ? 12 : 15));
}

void useSmallFont(kit::ParamDisplay* display)
{
    auto* font = new kit::FontDesc("ArialMT", 11);
    display->setFont(font);
    font->forget();  // the display holds its own reference
}

} // namespace

PopupMenu::PopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, bool small,
                     bool narrow, std::int32_t extraStyle, double width)
    : OptionMenu(menuRect(x, y, small, narrow, width), listener, tag, BitmapCache::getBitmap(-1), nullptr,
                 extraStyle | kit::kPopupStyle)
{
    viewKind = tag >= 0 ? 5 : 4;
    useSmallFont(this);
}

PopupMenu::PopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap)
    : OptionMenu(kit::Rect::ofSize(x, y, bitmap ? bitmap->getWidth() : 0, bitmap ? bitmap->getHeight() : 0),
                 listener, tag, bitmap, nullptr, kit::kPopupStyle | kit::kCheckStyle)
{
    viewKind = tag >= 0 ? 5 : 4;
    useSmallFont(this);
}

PopupMenu::~PopupMenu() = default;

bool PopupMenu::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "PopupMenu") == 0) || OptionMenu::isTypeOf(typeName);
}

// ---- entries ------------------------------------------------------------------------------------

kit::MenuItem* PopupMenu::addEntry(kit::MenuItem* item, std::int32_t position)
{
    return OptionMenu::addEntry(item, position);
}

kit::MenuItem* PopupMenu::addEntry(const char* text, std::int32_t position, std::int32_t flags)
{
    const char* t = text ? text : "";
    const bool marked = hasMarker(t);
    auto* item = new kit::MenuItem(marked ? t + 2 : t, flags);
    if (marked) {
        switch (t[1]) {
        case 'T': item->setIsTitle(true); break;
        case 'G': item->setEnabled(false); break;
        case 'C': item->setIcon(BitmapCache::getBitmap(kIconC)); break;
        case 'I': item->setIcon(BitmapCache::getBitmap(kIconI)); break;
        case 'B': item->setIcon(BitmapCache::getBitmap(kIconB)); break;
        default: break;  // "-M" only marks the entry for the context menus
        }
    } else if (std::strcmp(t, "-") == 0) {
        item->setIsSeparator(true);
    }
    OptionMenu::addEntry(item, position);
    item->forget();  // the menu's reference is the only one
    return item;
}

bool PopupMenu::setEntry(std::int32_t position, const char* text)
{
    kit::MenuItem* item = getEntry(position);
    if (!item)
        return false;
    const char* t = text ? text : "";
    if (startsWith(t, "-T"))
        item->setIsTitle(true);
    item->setEnabled(!startsWith(t, "-G"));
    if (startsWith(t, "-B"))
        item->setIcon(BitmapCache::getBitmap(kIconB));
    if (std::strcmp(t, "-") == 0)
        item->setIsSeparator(true);
    item->setTitle(hasMarker(t) ? t + 2 : t);
    setDirty();
    return true;
}

bool PopupMenu::addEntryText(const SimpleString& text)
{
    addEntry(text.text(), -1, 0);
    return true;
}

bool PopupMenu::setEntryText(std::int32_t index, const SimpleString& text, bool parse)
{
    if (parse)
        return setEntry(index, text.text());
    kit::MenuItem* item = getEntry(positionOfChoice(index));
    if (!item)
        return false;
    item->setTitle(text.text());
    setDirty();
    return true;
}

std::int32_t PopupMenu::positionOfChoice(std::int32_t index) const
{
    if (index < 0)
        return -1;
    std::int32_t seen = 0;
    for (std::int32_t p = 0; p < getNbEntries(); ++p) {
        if (getEntry(p)->isSeparator())
            continue;
        if (seen++ == index)
            return p;
    }
    return -1;
}

std::int32_t PopupMenu::choiceIndexOf(std::int32_t position) const
{
    if (position < 0 || position >= getNbEntries())
        return -1;
    std::int32_t index = 0;
    for (std::int32_t p = 0; p < position; ++p)
        if (!getEntry(p)->isSeparator())
            ++index;
    return index;
}

bool PopupMenu::getEntryText(std::int32_t index, SimpleString& out, bool positions)
{
    kit::MenuItem* item = getEntry(positions ? index : positionOfChoice(index));
    if (!item) {
        out.assign("");
        return false;
    }
    const char* title = item->getTitle().c_str();
    // A marker left in a title (set without parsing) is not shown; "-C" stays.
    const bool drop = std::strlen(title) >= 3 && !startsWith(title, "-C") && hasMarker(title);
    out.assign(drop ? title + 2 : title);
    return true;
}

bool PopupMenu::getEntryTitle(std::int32_t position, SimpleString& out)
{
    kit::MenuItem* item = getEntry(position);
    if (!item)
        return false;
    out.assign(item->getTitle().c_str());
    return true;
}

void PopupMenu::getSelectedText(SimpleString& out)
{
    kit::MenuItem* item = getCurrentEntry();
    out.assign(item ? item->getTitle().c_str() : "");
}

void PopupMenu::collectSelectedTexts(StringList& out)
{
    out.clear();
    kit::MenuItem* item = getCurrentEntry();
    if (item && !item->getTitle().empty())
        out.addCString(item->getTitle().c_str());
}

std::int32_t PopupMenu::countEntries()
{
    return getNbEntries();
}

bool PopupMenu::findEntryByTitle(const char* text, SimpleString& outTitle, kit::OptionMenu** outMenu)
{
    if (outMenu)
        *outMenu = nullptr;
    if (!text)
        return false;
    for (std::int32_t p = 0; p < getNbEntries(); ++p) {
        kit::MenuItem* item = getEntry(p);
        if (item->getTitle() == text) {
            outTitle.assign("");
            if (outMenu)
                *outMenu = this;
            return true;
        }
        if (kit::OptionMenu* sub = item->getSubmenu())
            for (std::int32_t q = 0; q < sub->getNbEntries(); ++q)
                if (sub->getEntry(q)->getTitle() == text) {
                    outTitle.assign(item->getTitle().c_str());
                    if (outMenu)
                        *outMenu = sub;
                    return true;
                }
    }
    return false;
}

void PopupMenu::setEntryGreyed(std::int32_t position, const char* marker, bool greyed)
{
    kit::MenuItem* item = getEntry(position);
    if (item && marker && std::strcmp(marker, "-G") == 0)
        item->setEnabled(!greyed);
    setDirty();
}

void PopupMenu::enableEntry(std::int32_t position, const char* marker)
{
    kit::MenuItem* item = getEntry(position);
    if (item && marker && std::strcmp(marker, "-G") == 0)
        item->setEnabled(true);
    setDirty();
}

void PopupMenu::addDecibelEntries(PopupMenu* menu)
{
    if (!menu)
        return;
    char text[16];
    for (int db = -24; db <= 10; ++db) {
        std::snprintf(text, sizeof text, db == 0 ? " %d db" : " %+d db", db);
        menu->addEntry(text, -1, 0);
    }
}

// ---- selection and value --------------------------------------------------------------------

void PopupMenu::setValue(float value)
{
    if (value < 0.99999f) {
        selectIndex(parameterValueToIndex(value), false);
        return;
    }
    // An entry position, as a choice writes it.
    const std::int32_t position = std::int32_t(value + 0.000001f);
    kit::MenuItem* item = getEntry(position);
    if (!item || item->isSeparator())
        return;
    setCurrent(position, true);
    value_ = indexToParameterValue(choiceIndexOf(position));
    setDirty();
}

float PopupMenu::getValue() const
{
    return indexToParameterValue(getSelectedIndex());
}

std::int32_t PopupMenu::getSelectedIndex() const
{
    return parameterValueToIndex(value_);
}

void PopupMenu::selectIndex(std::int32_t index, bool)
{
    setCurrent(index, false);
    value_ = indexToParameterValue(index);
    setDirty();
}

void PopupMenu::step(std::int32_t direction)
{
    std::int32_t t = getSelectedIndex() + (direction == 1 ? 1 : -1);
    if (t < 0) {
        t = 0;
    } else {
        std::int32_t n = 0;
        for (std::int32_t p = 0; p < getNbEntries(); ++p)
            if (getEntry(p)->getTitle() != "-")
                ++n;
        if (t >= n)
            t = n - 1;
    }
    selectIndex(t, false);
}

bool PopupMenu::selectByText(const SimpleString& text, bool append)
{
    for (std::int32_t p = 0; p < getNbEntries(); ++p) {
        kit::MenuItem* item = getEntry(p);
        if (item->isSeparator())
            continue;
        if (text.compareNoCase(item->getTitle().c_str()) == 0) {
            selectIndex(choiceIndexOf(p), false);
            return true;
        }
    }
    if (!append)
        return false;
    addEntry(text.text(), -1, 0);
    const std::int32_t last = getNbEntries() - 1;
    if (getEntry(last)->isSeparator())
        return false;
    selectIndex(choiceIndexOf(last), false);
    return true;
}

bool PopupMenu::selectIncludingSubmenus(const SimpleString& text)
{
    if (selectByText(text, false))
        return true;
    SimpleString holderTitle;
    kit::OptionMenu* holder = nullptr;
    if (!findEntryByTitle(text.text(), holderTitle, &holder) || holder == this)
        return false;
    return selectByText(text, true);
}

void PopupMenu::selectOrAppend(const SimpleString& text)
{
    if (!selectByText(text, false))
        addEntry(text.text(), -1, 0);
}

void PopupMenu::copyEntries(kit::OptionMenu* from, kit::OptionMenu* to)
{
    for (std::int32_t p = 0; p < from->getNbEntries(); ++p) {
        kit::MenuItem* item = from->getEntry(p);
        if (kit::OptionMenu* sub = item->getSubmenu()) {
            auto* copy = new kit::OptionMenu(kit::Rect(), to->getListener(), to->getTag());
            copyEntries(sub, copy);
            to->addEntry(copy, item->getTitle().c_str());
            copy->forget();  // the entry holds it
        } else {
            to->addEntry(item->getTitle().c_str(), -1, 0);
        }
    }
}

void PopupMenu::copyFrom(PopupMenu* other)
{
    if (!other || other == this)
        return;
    removeAllEntry();
    copyEntries(other, this);
    fixedLabelOn_ = other->fixedLabelOn_;
    std::memcpy(fixedLabel_, other->fixedLabel_, sizeof fixedLabel_);
    setDirty();
    StringList selected;
    other->collectSelectedTexts(selected);
    for (int i = 0; i < selected.count(); ++i)
        selectByText(SimpleString(selected.textAt(i)), false);
    setDirty();
}

std::int32_t PopupMenu::getChoiceCount(char*)
{
    return reportsChoiceCount ? getNbEntries() : 0;
}

// ---- looks, place, owner ----------------------------------------------------------------------

void PopupMenu::applyStandardLook(PopupMenu* menu, const kit::Color& fontColor, bool resize)
{
    if (!menu)
        return;
    menu->setTransparency(true);
    menu->setFontColor(fontColor);
    menu->setBackColor(kit::kNoColor);
    menu->setFrameColor(kit::kNoColor);
    useSmallFont(menu);
    menu->setBackground(nullptr);
    menu->setHoriAlign(1);
    menu->setStyle((menu->getStyle() | kit::kCheckStyle) & ~kit::kNoTextStyle);
    if (resize) {
        kit::Rect r = menu->getViewSize();
        r.right = r.left + 100;
        menu->setViewSize(r, true);
        menu->setMouseableArea(r);
        r.bottom = r.top + 20;
        menu->setViewSize(r, true);
        menu->setMouseableArea(r);
    }
    menu->selectIndex(0, false);
}

void PopupMenu::applyPlainLook(PopupMenu* menu)
{
    if (!menu)
        return;
    menu->setFontColor(kit::kBlack);
    menu->setFrameColor(kit::kBlack);
    menu->setBackColor(kit::kWhite);
    menu->setTransparency(false);
    menu->setBackground(nullptr);
    menu->setStyle((menu->getStyle() | kit::kCheckStyle) & ~kit::kNoTextStyle);
}

void resizeControl(kit::ParamDisplay* display, double width, double height)
{
    if (!display)
        return;
    kit::Rect r = display->getViewSize();
    if (width >= 0)
        r.right = r.left + width;
    if (height >= 0)
        r.bottom = r.top + height;
    display->setViewSize(r, true);
    display->setMouseableArea(r);
    if (height >= 31)
        display->setFont(boldFont12);
}

void PopupMenu::moveBy(double dx, double dy)
{
    GOPane::moveView(this, dx, dy, true);
}

void PopupMenu::setFixedLabel(const char* text)
{
    if (text) {
        fixedLabelOn_ = 1;
        std::snprintf(fixedLabel_, sizeof fixedLabel_, "%s", text);
    } else {
        fixedLabelOn_ = 0;
    }
    setDirty();
}

const char* PopupMenu::getFixedLabel() const
{
    return fixedLabelOn_ ? fixedLabel_ : nullptr;
}

void PopupMenu::shownText(SimpleString& out)
{
    kit::MenuItem* item = getCurrentEntry();
    if (getSelectedIndex() < 0 || getNbEntries() == 0 || !item) {
        out.assign("");
        return;
    }
    const char* title = item->getTitle().c_str();
    out.assign(hasMarker(title) ? title + 2 : title);
}

void PopupMenu::draw(kit::DrawContext* context)
{
    if (context) {
        const kit::Point savedOffset = backOffset_;
        if (background_) {
            const kit::Point offset = ownOriginBackground
                                          ? kit::Point(0, 0)
                                          : kit::Point(size_.left - backOffset_.x, size_.top - backOffset_.y);
            backOffset_ = offset;
        }
        SimpleString text;
        if (fixedLabelOn_)
            text.assign(fixedLabel_);
        else
            shownText(text);
        drawText(context, text.text(), background_);
        backOffset_ = savedOffset;
        if (outlined && !getFrameColor().isNoColor()) {
            const kit::Color savedColor = context->getFrameColor();
            const double savedWidth = context->getLineWidth();
            context->setLineWidth(1);
            context->setFrameColor(getFrameColor());
            const kit::Rect r(size_.left + 0.5, size_.top + 0.5, size_.right - 0.5, size_.bottom - 0.5);
            context->drawRect(r, kit::DrawStyle::Stroked);
            context->setFrameColor(savedColor);
            context->setLineWidth(savedWidth);
        }
    }
    setDirty(false);
}

void PopupMenu::drawText(kit::DrawContext* context, const char* text, kit::Bitmap* background)
{
    if (!context)
        return;
    context->setFont(font_);
    const std::unique_ptr<SimpleString> shortened =
        truncateText(context, text, std::int32_t(getViewSize().width()));
    OptionMenu::drawText(context, shortened ? shortened->text() : text, background);
}

std::int32_t PopupMenu::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    lastMouseButtons_ = buttons;
    if (owner_)
        owner_->menuMouseDown(this, 0, 0, where);
    OptionMenu::onMouseDown(where, buttons);
    if (!owner_)
        return kit::kMouseHandled;
    if (kit::isMenuOpen(*this)) {
        // Its list stays open on screen and takes the choice later: the owner hears of
        // the closing when the list closes, after the choice, as it does of a menu
        // answered at once.
        const kit::Point at = where;
        kit::whenMenuCloses(*this, [this, at] {
            if (owner_)
                owner_->menuMouseDown(this, 0, 1, at);
        });
    } else {
        owner_->menuMouseDown(this, 0, 1, where);
    }
    return kit::kMouseHandled;
}

bool PopupMenu::onWheel(const kit::Point&, float distance, std::int32_t)
{
    if (!wheelEnabled)
        return true;
    step((distance > 0) != (wheelDirection > 0) ? 1 : 0);
    if (listener_) {
        beginEdit();
        listener_->valueChanged(nullptr, this);
        endEdit();
    }
    return true;
}

// ---- CodedPopupMenu ---------------------------------------------------------------------------

CodedPopupMenu::CodedPopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, bool small,
                               bool narrow, std::int32_t extraStyle)
    : PopupMenu(x, y, listener, tag, small, narrow, extraStyle, 0), codes_(new IntArray)
{
    codes_->add(0);
}

CodedPopupMenu::~CodedPopupMenu()
{
    delete codes_;
}

kit::MenuItem* CodedPopupMenu::appendWithCode(const char* text, std::int32_t code, std::int32_t flags)
{
    const std::int32_t position = getNbEntries();
    if (position >= codes_->count())
        codes_->add(0);
    codes_->setAt(position, code);
    return PopupMenu::addEntry(text, -1, flags);
}

kit::MenuItem* CodedPopupMenu::addEntry(const char* text, std::int32_t, std::int32_t flags)
{
    // Coded menus always append; a plain entry's code is its entry position.
    return appendWithCode(text, getNbEntries(), flags);
}

bool CodedPopupMenu::addEntryWithCode(const char* text, std::int32_t code)
{
    appendWithCode(text, code, 0);
    return true;
}

std::int32_t CodedPopupMenu::codeAt(std::int32_t position) const
{
    return position >= 0 && position < codes_->count() ? codes_->at(position) : 0;
}

std::int32_t CodedPopupMenu::positionOfCode(std::int32_t code) const
{
    for (std::int32_t p = 0; p < getNbEntries(); ++p)
        if (codeAt(p) == code)
            return p;
    return -1;
}

void CodedPopupMenu::setDefaultText(const char* text)
{
    std::snprintf(defaultText_, sizeof defaultText_, "%s", text ? text : "");
}

void CodedPopupMenu::textForCode(std::int32_t code, SimpleString& out) const
{
    const std::int32_t p = positionOfCode(code);
    out.assign(p >= 0 ? getEntry(p)->getTitle().c_str() : defaultText_);
}

bool CodedPopupMenu::checkCodeAlone(std::int32_t code)
{
    const std::int32_t p = positionOfCode(code);
    return p >= 0 && checkEntryAlone(p);
}

void CodedPopupMenu::setValue(float value)
{
    if (value < 0.99999f) {
        selectIndex(parameterValueToIndex(value), false);
        return;
    }
    const std::int32_t position = std::int32_t(value + 0.000001f);
    kit::MenuItem* item = getEntry(position);
    if (item && !item->isSeparator())
        setCurrent(position, true);
    const std::int32_t current = getCurrent(true);
    value_ = indexToParameterValue(current >= 0 && current < getNbEntries() ? codeAt(current) : codeAt(0));
    setDirty();
}

std::int32_t CodedPopupMenu::getSelectedIndex() const
{
    const std::int32_t code = parameterValueToIndex(value_);
    return code == 0 ? codeAt(0) : code;
}

void CodedPopupMenu::selectIndex(std::int32_t code, bool)
{
    const std::int32_t p = positionOfCode(code);
    if (p >= 0)
        setCurrent(p, true);
    value_ = indexToParameterValue(code);
    setDirty();
}

void CodedPopupMenu::getSelectedText(SimpleString& out)
{
    textForCode(getSelectedIndex(), out);
}

bool CodedPopupMenu::getEntryTitle(std::int32_t code, SimpleString& out)
{
    textForCode(code, out);
    return positionOfCode(code) >= 0;
}

void CodedPopupMenu::shownText(SimpleString& out)
{
    textForCode(getSelectedIndex(), out);
}

// ---- ClickPositionedPopupMenu -------------------------------------------------------------------

ClickPositionedPopupMenu::ClickPositionedPopupMenu(double x, double y, kit::ControlListener* listener,
                                                   std::int32_t tag)
    : PopupMenu(x, y, listener, tag, BitmapCache::getBitmap(BitmapCache::kFallbackId))
{
    // The fallback picture is 110 x 15; the menu keeps that size whatever the picture.
    const kit::Rect r = kit::Rect::ofSize(x, y, 110, 15);
    setViewSize(r, false);
    setMouseableArea(r);
}

std::int32_t ClickPositionedPopupMenu::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    clickX_ = std::int32_t(where.x);
    clickY_ = std::int32_t(where.y);
    savedRect_ = getViewSize();
    const kit::Rect at(where.x, where.y + 2, where.x, where.y + 2);
    setViewSize(at, false);
    setMouseableArea(at);
    PopupMenu::onMouseDown(where, buttons);
    setViewSize(savedRect_, true);
    setMouseableArea(savedRect_);
    return kit::kMouseHandledNoMore;
}
