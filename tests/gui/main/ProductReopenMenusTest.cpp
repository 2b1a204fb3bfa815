// The window's menus after the host closed and opened the editor again: a click on
// the command menu, the part menu and the window's background still asks for a choice,
// however often the editor was closed and opened.
#include "ProductEditorSupport.h"

#include "PopupMenu.h"

namespace {

using producteditor::ResponderScope;
using producteditor::Session;

kit::Point middle(const kit::Rect& r) { return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST(ProductReopenMenus, CommandPartAndBackgroundMenusAskAfterEveryReopen)
{
    Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        if (cycle > 0) {
            s.host.dispatch(kPluginEditorClose);
            ASSERT_TRUE(s.openEditor());
        }
        // The menus are in the frame again: a menu of a frame on screen opens its list there.
        EXPECT_EQ(window->commandMenu(0)->getFrame(), s.frame());
        EXPECT_EQ(window->partMenu()->getFrame(), s.frame());
        kit::ScriptedResponder responder;
        ResponderScope scope(&responder);
        const struct {
            const char* what;
            kit::Point at;
            std::int32_t buttons;
        } clicks[] = {
            {"command menu", middle(window->commandMenu(0)->frameRect()), kit::kLButton},
            {"part menu", middle(window->partMenu()->frameRect()), kit::kLButton},
            {"background", kit::Point(200, 200), kit::kRButton},
        };
        for (const auto& c : clicks) {
            const size_t before = responder.requests().size();
            responder.queueMenuCancel();
            s.driver->click(c.at.x, c.at.y, c.buttons);
            ASSERT_EQ(responder.requests().size(), before + 1) << c.what;
            EXPECT_EQ(responder.requests().back().kind, "menu") << c.what;
            EXPECT_GT(responder.requests().back().entries.size(), 1u) << c.what;
            s.idle();
        }
    }
}

} // namespace
