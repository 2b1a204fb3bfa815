#pragma once
// The product's editor opened as a host opens it, on a top-level window of the test's
// own under Xvfb, and clicked by xdotool where a person clicks. Include it after the
// product's headers: it brings in Xlib, whose macros would break them.
#include "OptionMenu.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "../XvfbTestSupport.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace producteditor {

struct EditorOnScreen {
    // The host's window has room for the editor's window at its largest size.
    xvfbtest::HostWindow host{1300, 800};
    Session s;
    // The editor's own X window, the host window's one child, and its id as xdotool
    // takes it.
    Window editor = 0;
    std::string editorWindow;

    ::testing::AssertionResult open()
    {
        if (!host.display)
            return ::testing::AssertionFailure() << "no X display";
        s.parentWindow = reinterpret_cast<void*>(host.window);
        if (!s.open() || !s.editor->x11Host())
            return ::testing::AssertionFailure() << "the editor did not open on the window";
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(host.display, host.window, &root, &parent, &children, &count) || count != 1) {
            if (children)
                XFree(children);
            return ::testing::AssertionFailure() << "the host window holds " << count << " windows, not the editor's one";
        }
        editor = children[0];
        XFree(children);
        editorWindow = std::to_string(editor);
        return ::testing::AssertionSuccess();
    }

    // A click at a point of the editor's window; false when xdotool failed.
    bool click(const kit::Point& at) const { return xvfbtest::xdoClick(editor, at.x, at.y); }

    // Clicks at a point of the editor's window and idles until `done` holds (the X
    // server delivers the click when it gets to it); false when it never did.
    template <typename Done>
    bool clickUntil(const kit::Point& at, Done done)
    {
        EXPECT_TRUE(click(at));
        return brastel::test::eventually(done, [&] { s.idle(1); }, 60);
    }

    // Idles until `listed` names nothing (a bounded wait): what it names then, nothing
    // or what never went.
    template <typename Listed>
    std::vector<std::string> untilNone(Listed listed)
    {
        std::vector<std::string> out;
        brastel::test::eventually(
            [&] {
                out = listed();
                return out.empty();
            },
            [&] { s.idle(1); });
        return out;
    }

    // The menu clicked, then the entries titled along the path clicked in the lists the
    // editor opens for it (a submenu's list opens in its entry's place); true once the
    // last list closed.
    bool choose(kit::OptionMenu* menu, std::initializer_list<const char*> path)
    {
        kit::View* list = nullptr;
        // Where the window shows the menu (its frame rectangle counts every pane's offset).
        const kit::Rect place = menu->frameRect();
        const kit::Point centre(std::floor((place.left + place.right) / 2), std::floor((place.top + place.bottom) / 2));
        if (!clickUntil(centre, [&] { return (list = s.frame()->getModalView()); }))
            return false;
        kit::OptionMenu* current = menu;
        size_t step = 0;
        for (const char* title : path) {
            int at = -1;
            for (int i = 0; current && i < current->getNbEntries() && at < 0; ++i)
                if (current->getEntry(i)->getTitle() == title)
                    at = i;
            if (at < 0) {
                ADD_FAILURE() << "no entry " << title;
                return false;
            }
            const kit::Rect r = list->getViewSize();
            const bool last = ++step == path.size();
            kit::OptionMenu* submenu = current->getEntry(at)->getSubmenu();
            kit::View* before = list;
            if (!clickUntil(kit::Point(r.left + 20, r.top + 18 * at + 9), [&] {
                    list = s.frame()->getModalView();
                    return last ? list == nullptr : list != nullptr && list != before;
                }))
                return false;
            current = submenu;
        }
        return true;
    }
};

// The product's editor on screen as the module makes it: the part editor and its pages
// registered for the test (undone after it), the editor opened on the window and the
// product's window found. The test runs under Xvfb (xvfbtest::rerunUnderXvfb).
struct ProductOnScreen : PartEditorInstalled, EditorOnScreen {
    ProductMasterPane* window = nullptr;

    // Whether the test ran in a process of its own under Xvfb (it re-runs itself there
    // when its display is not one, and reports what that run found): the caller returns
    // at once then.
    static bool ranUnderXvfbElsewhere()
    {
        if (xvfbtest::underXvfb())
            return false;
        xvfbtest::rerunUnderXvfb();
        return true;
    }

    // After an install into a fresh data folder, whose path goes into `data`.
    ::testing::AssertionResult openAfterInstall(std::string* data = nullptr)
    {
        if (!freshInstall(data))
            return ::testing::AssertionFailure() << "the factory files did not install";
        return openOnData();
    }

    // On the data folder as the test made it.
    ::testing::AssertionResult openOnData()
    {
        if (!brastel::test::haveTool("xdotool"))
            return ::testing::AssertionFailure() << "xdotool is not installed";
        if (::testing::AssertionResult opened = open(); !opened)
            return opened;
        window = dynamic_cast<ProductMasterPane*>(s.window());
        if (!window)
            return ::testing::AssertionFailure() << "the editor shows no product window";
        return ::testing::AssertionSuccess();
    }
};

// Runs `body` on the product's editor opened on screen after an install into a fresh
// data folder (its path into `data`), unless the test ran under Xvfb in a process of
// its own; a failure to open fails the test before `body`.
template <typename Body>
void afterInstallOnScreen(Body body, std::string* data = nullptr)
{
    if (ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    ProductOnScreen screen;
    ASSERT_TRUE(screen.openAfterInstall(data));
    body(screen, screen.s, screen.window);
}

// The same on the data folder as the test made it.
template <typename Body>
void onDataOnScreen(Body body)
{
    if (ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    ProductOnScreen screen;
    ASSERT_TRUE(screen.openOnData());
    body(screen, screen.s, screen.window);
}

} // namespace producteditor
