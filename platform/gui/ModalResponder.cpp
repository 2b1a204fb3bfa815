#include "ModalResponder.h"

#include "DrawContext.h"
#include "Frame.h"
#include "MenuClosing.h"
#include "OptionMenu.h"
#include "PlatformStandIn.h"
#include "ScreenPanels.h"
#include "X11Host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kit {

namespace {
ModalResponder defaultResponder;
ModalResponder* installed = nullptr;

// Tests of other things that drive the editor on screen say so in their environment:
// their panels are answered here as in a process without a window.
bool panelsOnScreen()
{
    const char* v = std::getenv("BRASTEL_PANELS_ON_STDERR");
    return !(v && *v && *v != '0');
}

void logLine(const char* what, const std::string& title, const std::string& message)
{
    std::fprintf(stderr, "%s: %s%s%s\n", what, title.c_str(), message.empty() ? "" : ": ", message.c_str());
}
} // namespace

std::int32_t ModalResponder::chooseMenuEntry(OptionMenu& menu)
{
    // A menu of a frame on screen opens its list there; without a window it is cancelled.
    Frame* frame = menu.getFrame();
    if (frame && frame->isOnScreen()) {
        static ScreenResponder* screen = new ScreenResponder;  // lives as long as the process
        return screen->chooseMenuEntry(menu);
    }
    return kModalCancel;
}

std::int32_t ModalResponder::runPanel(const std::string& title, const std::string& message,
                                      const std::vector<std::string>& buttons)
{
    // In the window on screen, answered there; only a process without one answers
    // here.
    if (Frame* frame = panelsOnScreen() ? X11Host::screenFrame() : nullptr) {
        std::int32_t answer = kModalCancel;
        if (runScreenPanel(*frame, title, message, buttons, answer))
            return answer;
    }
    logLine("panel", title, message);
    return 0;
}

bool ModalResponder::runFileSelector(FileSelector& selector, std::vector<std::string>& paths)
{
    paths.clear();
    Frame* frame = static_cast<Frame*>(selector.getFrame());
    if (!X11Host::showsFrame(frame))
        frame = X11Host::screenFrame();
    if (frame && panelsOnScreen()) {
        bool shown = false;
        const bool chosen = runScreenFileSelector(*frame, selector, paths, shown);
        if (shown)
            return chosen;
    }
    logLine("file selector", selector.getTitle(), std::string());
    return false;
}

void setModalResponder(ModalResponder* responder)
{
    installed = responder;
}

ModalResponder& modalResponder()
{
    return installed ? *installed : defaultResponder;
}

namespace {

// The menu a responder is answering now, and the menu whose list is shown on screen.
const OptionMenu* answeringMenu = nullptr;
const OptionMenu* listedMenu = nullptr;
// The menu whose mouse down opened the list on screen (the list may be a submenu's), and
// the word to run when that list closes.
const OptionMenu* rootMenu = nullptr;
const OptionMenu* closingMenu = nullptr;
std::function<void()> closingWord;

bool holdsMenu(const OptionMenu& menu, const OptionMenu* open)
{
    if (!open)
        return false;
    if (open == &menu)
        return true;
    for (std::int32_t i = 0; i < menu.getNbEntries(); ++i)
        if (const OptionMenu* submenu = menu.getEntry(i)->getSubmenu())
            if (holdsMenu(*submenu, open))
                return true;
    return false;
}

} // namespace

MenuOpenScope::MenuOpenScope(const OptionMenu& menu) : outer_(answeringMenu)
{
    answeringMenu = &menu;
}

MenuOpenScope::~MenuOpenScope()
{
    answeringMenu = outer_;
}

std::int32_t askMenuChoice(OptionMenu& menu)
{
    // A scripted answer is given within the call: the menu is open until it returns.
    MenuOpenScope open(menu);
    return modalResponder().chooseMenuEntry(menu);
}

bool isMenuOpen(const OptionMenu& menu)
{
    return holdsMenu(menu, answeringMenu) || holdsMenu(menu, listedMenu);
}

void whenMenuCloses(const OptionMenu& menu, std::function<void()> then)
{
    if (!holdsMenu(menu, listedMenu))
        return;
    closingMenu = &menu;
    closingWord = std::move(then);
}

void menuListClosed(const OptionMenu& menu)
{
    if (closingMenu != &menu)
        return;
    closingMenu = nullptr;
    // Taken out first: the word may open another menu, which leaves a word of its own.
    const std::function<void()> word = std::exchange(closingWord, nullptr);
    if (word)
        word();
}

void forgetMenuClosing(const OptionMenu& menu)
{
    if (rootMenu == &menu)
        rootMenu = nullptr;
    if (closingMenu == &menu) {
        closingMenu = nullptr;
        closingWord = nullptr;
    }
}

// ---- ScriptedResponder -------------------------------------------------------

void ScriptedResponder::queueMenuEntry(std::int32_t position)
{
    answers_.push_back(Answer{"menu", position, {}});
}

void ScriptedResponder::queueMenuCancel()
{
    answers_.push_back(Answer{"menu", kModalCancel, {}});
}

void ScriptedResponder::queueButton(std::int32_t button)
{
    answers_.push_back(Answer{"panel", button, {}});
}

void ScriptedResponder::queuePaths(const std::vector<std::string>& paths)
{
    answers_.push_back(Answer{"file", 0, paths});
}

void ScriptedResponder::queueFileCancel()
{
    answers_.push_back(Answer{"file", kModalCancel, {}});
}

bool ScriptedResponder::take(const char* kind, Answer& answer)
{
    if (answers_.empty() || answers_.front().kind != kind)
        return false;
    answer = answers_.front();
    answers_.pop_front();
    return true;
}

std::int32_t ScriptedResponder::chooseMenuEntry(OptionMenu& menu)
{
    Request r;
    r.kind = "menu";
    for (std::int32_t i = 0; i < menu.getNbEntries(); ++i)
        r.entries.push_back(menu.getEntry(i)->isSeparator() ? "-" : menu.getEntry(i)->getTitle());
    requests_.push_back(r);
    Answer a;
    if (!take("menu", a))
        return ModalResponder::chooseMenuEntry(menu);
    return a.number;
}

std::int32_t ScriptedResponder::runPanel(const std::string& title, const std::string& message,
                                         const std::vector<std::string>& buttons)
{
    requests_.push_back(Request{"panel", title, message, buttons});
    Answer a;
    if (!take("panel", a))
        return ModalResponder::runPanel(title, message, buttons);
    return a.number;
}

bool ScriptedResponder::runFileSelector(FileSelector& selector, std::vector<std::string>& paths)
{
    requests_.push_back(Request{"file", selector.getTitle(), selector.getInitialDirectory(), selector.getExtensions()});
    Answer a;
    if (!take("file", a))
        return ModalResponder::runFileSelector(selector, paths);
    paths = a.paths;
    return a.number != kModalCancel && !paths.empty();
}

// ---- ScreenResponder ----------------------------------------------------------

// The open list of a menu: entries in rows (or side by side for horizontal menus),
// separators as lines, greyed entries and titles that cannot be chosen, check marks.
// As the frame's modal view it takes every click.
class MenuListView : public View {
public:
    MenuListView(const Rect& r, ScreenResponder* owner, OptionMenu* menu, bool horizontal, double cell)
        : View(r), owner_(owner), menu_(menu), horizontal_(horizontal), cell_(cell) {}
    const char* getTypeName() const override { return "MenuList"; }
    bool hitTest(const Point&, std::int32_t) override { return true; }

    std::int32_t positionAt(const Point& where) const
    {
        if (!size_.contains(where))
            return kModalCancel;
        const double along = horizontal_ ? where.x - size_.left : where.y - size_.top;
        const auto position = std::int32_t(std::floor(along / cell_));
        return position < menu_->getNbEntries() ? position : kModalCancel;
    }

    std::int32_t onMouseDown(Point& where, std::int32_t) override
    {
        owner_->listClicked(positionAt(where));
        return kMouseHandledNoMore;
    }

    void draw(DrawContext* c) override
    {
        c->setFillColor(Color(245, 245, 245));
        c->setFrameColor(Color(90, 90, 90));
        c->setLineWidth(1);
        c->drawRect(size_, DrawStyle::FilledAndStroked);
        c->setFont(menu_->getFont());
        for (std::int32_t i = 0; i < menu_->getNbEntries(); ++i) {
            const MenuItem* item = menu_->getEntry(i);
            Rect row = horizontal_ ? Rect(size_.left + i * cell_, size_.top, size_.left + (i + 1) * cell_, size_.bottom)
                                   : Rect(size_.left, size_.top + i * cell_, size_.right, size_.top + (i + 1) * cell_);
            if (item->isSeparator()) {
                c->setFrameColor(Color(160, 160, 160));
                const double mid = std::floor((row.top + row.bottom) / 2);
                c->drawLine(Point(row.left + 4, mid), Point(row.right - 5, mid));
                continue;
            }
            if (item->isChecked()) {
                c->setFillColor(Color(40, 40, 40));
                c->drawRect(Rect(row.left + 4, row.top + cell_ / 2 - 2, row.left + 8, row.top + cell_ / 2 + 2),
                            DrawStyle::Filled);
            }
            c->setFontColor(item->isChoosable() ? kBlack : Color(150, 150, 150));
            Rect text = row;
            text.left += 12;
            c->drawString(item->getTitle().c_str(), text, TextAlign::Left);
        }
        setDirty(false);
    }

private:
    ScreenResponder* owner_;
    OptionMenu* menu_;
    bool horizontal_;
    double cell_;
};

ScreenResponder::~ScreenResponder()
{
    closeList();
    if (retired_)
        retired_->forget();
}

View* ScreenResponder::openList() const
{
    return list_;
}

void ScreenResponder::closeList()
{
    if (!list_)
        return;
    if (Frame* frame = list_->getFrame()) {
        if (frame->getModalView() == list_)
            frame->setModalView(nullptr);
        frame->removeView(list_, true);  // the frame's reference
    }
    // The list may be in the middle of its own mouse down: the responder's reference is
    // released later.
    if (retired_)
        retired_->forget();
    retired_ = list_;
    list_ = nullptr;
    menu_ = nullptr;
    listedMenu = nullptr;
    // Closed without a choice (a choice reaches its menu first, see listClicked).
    if (const OptionMenu* root = std::exchange(rootMenu, nullptr))
        menuListClosed(*root);
}

std::int32_t ScreenResponder::chooseMenuEntry(OptionMenu& menu)
{
    Frame* frame = menu.getFrame();
    if (!frame)
        return kModalCancel;
    const std::int32_t answer = openIn(menu, frame, menu.frameRect());
    if (answer == kModalPending)
        rootMenu = &menu;
    return answer;
}

std::int32_t ScreenResponder::openIn(OptionMenu& menu, Frame* frame, const Rect& anchor)
{
    closeList();
    if (menu.getNbEntries() == 0)
        return kModalCancel;
    const double cell = 18;
    const bool horizontal = (menu.getStyle() & kHorizontal) != 0;
    // As wide as the widest title (at least the menu).
    DrawContext* measure = frame->getBackingContext();
    measure->setFont(menu.getFont());
    double widest = 0;
    for (std::int32_t i = 0; i < menu.getNbEntries(); ++i)
        widest = std::max(widest, measure->getStringWidth(menu.getEntry(i)->getTitle().c_str()) / measure->getScale());
    const double itemWidth = std::ceil(widest) + 24;
    const double width = horizontal ? itemWidth * menu.getNbEntries() : std::max(anchor.width(), itemWidth);
    const double height = horizontal ? cell : cell * menu.getNbEntries();
    const Rect bounds = frame->getViewSize();
    double left = std::min(anchor.left, bounds.right - width);
    double top = anchor.bottom;
    // The popup style opens the list with the current entry over the menu.
    if ((menu.getStyle() & kPopupStyle) && !horizontal && menu.getCurrent() >= 0)
        top = anchor.top - cell * menu.getCurrent();
    if (top + height > bounds.bottom)
        top = std::max(bounds.top, anchor.top - height);
    top = std::max(bounds.top, top);
    left = std::max(bounds.left, left);
    list_ = new MenuListView(Rect(left, top, left + width, top + height), this, &menu, horizontal,
                             horizontal ? itemWidth : cell);
    menu_ = &menu;
    listedMenu = &menu;
    frame->addView(list_);
    list_->remember();  // the responder's own reference: the list outlives a closed frame
    frame->setModalView(list_);
    return kModalPending;
}

void ScreenResponder::listClicked(std::int32_t position)
{
    OptionMenu* menu = menu_;
    Frame* frame = list_ ? list_->getFrame() : nullptr;
    const Rect listRect = list_ ? list_->getViewSize() : Rect();
    // The menu that opened the list stays open through a submenu's list and hears of the
    // closing after the choice.
    const OptionMenu* root = std::exchange(rootMenu, nullptr);
    closeList();
    MenuItem* item = menu ? menu->getEntry(position) : nullptr;
    if (item && item->isChoosable() && item->getSubmenu() && frame) {
        // The submenu's list opens beside the entry; its choice goes to the submenu.
        const double rowTop = listRect.top + 18 * position;
        if (openIn(*item->getSubmenu(), frame, Rect(listRect.right, rowTop - 18, listRect.right + 1, rowTop)) ==
            kModalPending) {
            rootMenu = root;
            return;
        }
    } else if (menu) {
        menu->takeChoice(position);
    }
    if (root)
        menuListClosed(*root);
}

// ---- panels ------------------------------------------------------------------

std::int32_t runAlertPanel(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons)
{
    if (!platformIsMainThread())
        return kModalCancel;
    return modalResponder().runPanel(title, message, buttons);
}

void connectPlatformPanels()
{
    platformSetAlertHandler([](const char* title, const char* text, const char* const* buttons, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(buttons && buttons[i] ? buttons[i] : "");
        return int(runAlertPanel(title ? title : "", text ? text : "", names));
    });
}

// ---- FileSelector ------------------------------------------------------------

FileSelector::FileSelector(void* frame, Style style) : frame_(frame), style_(style) {}

void FileSelector::addFileExtension(const std::string& extension, const std::string& description)
{
    extensions_.push_back(extension);
    descriptions_.push_back(description);
}

bool FileSelector::runModal()
{
    selected_.clear();
    if (!platformIsMainThread())
        return false;
    std::vector<std::string> paths;
    if (!modalResponder().runFileSelector(*this, paths) || paths.empty())
        return false;
    if (!multiple_ || style_ != kSelectFile)
        paths.resize(1);
    selected_ = paths;
    return true;
}

const char* FileSelector::getSelectedFile(int index) const
{
    if (index < 0 || index >= int(selected_.size()))
        return nullptr;
    return selected_[std::size_t(index)].c_str();
}

} // namespace kit
