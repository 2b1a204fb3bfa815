// The cover a pane drawn over the window keeps: the window's controls under the pane's
// face hidden (a control its edge runs through among them), those above it and the
// pictures under it left alone; a control a page switch shows there later hidden at the
// next idle; everything shown again while the pane does not show and covered again when
// it does; at the end only the covered views the window still holds shown again.
#include "Control.h"
#include "Frame.h"
#include "GOControlListener.h"
#include "KitTestSupport.h"
#include "PaneCover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace panecovertest {

using kit::Rect;

// The window's idle as the cover meets it.
struct IdleHost : GOControlListener {
    void addIdleClient(IdleClient* client) override { clients.push_back(client); }
    void removeIdleClient(IdleClient* client) override
    {
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    }
    void idle()
    {
        for (IdleClient* client : std::vector<IdleClient*>(clients))
            client->idle();
    }
    std::vector<IdleClient*> clients;
};

class TestCover : public PaneCover {
public:
    kit::Frame* frame = nullptr;
    kit::View* face = nullptr;
    bool shown = true;
    std::vector<const kit::View*> extraRoots;

protected:
    kit::View* shownIn() override { return shown ? frame : nullptr; }
    const kit::View* pane() const override { return face; }
    void liveRoots(std::vector<const kit::View*>& out) override
    {
        out.push_back(frame);
        out.insert(out.end(), extraRoots.begin(), extraRoots.end());
    }
};

kit::Control* addControl(kit::Container* to, const Rect& r, bool clicks = true)
{
    auto* c = new kit::Control(r, nullptr, -1);
    c->setMouseEnabled(clicks);
    to->addView(c);
    return c;
}

TEST(PaneCover, HidesWhatItsFaceCoversWhileThePaneShowsAndShowsAgainOnlyWhatTheWindowStillHolds)
{
    kittest::KitScope scope;
    auto* frame = new kit::Frame(Rect(0, 0, 400, 300), nullptr, nullptr);
    auto* page = new kit::Container(Rect(0, 0, 400, 300));
    frame->addView(page);
    kit::Control* cut = addControl(page, Rect(10, 60, 60, 80));      // the pane's top edge runs through it
    kit::Control* under = addControl(page, Rect(10, 200, 60, 220));  // wholly under the pane
    kit::Control* above = addControl(page, Rect(10, 10, 60, 70));    // ends where the pane starts
    kit::Control* picture = addControl(page, Rect(100, 100, 200, 200), false);
    auto* paneView = new kit::Container(Rect(0, 70, 400, 300));
    kit::Control* own = addControl(paneView, Rect(20, 100, 80, 120));
    frame->addView(paneView);

    IdleHost host;
    TestCover cover;
    cover.frame = frame;
    cover.face = paneView;
    cover.begin(&host, Rect(0, 70, 400, 300));
    EXPECT_TRUE(cover.covering());
    ASSERT_EQ(host.clients.size(), 1u);
    const auto visible = [](std::initializer_list<const kit::View*> views) {
        std::vector<bool> out;
        for (const kit::View* v : views)
            out.push_back(v->isVisible());
        return out;
    };
    EXPECT_EQ(visible({cut, under, above, picture, own}), (std::vector<bool>{false, false, true, true, true}));

    // A page switch beneath the pane shows a control there: hidden at the next idle.
    kit::Control* later = addControl(page, Rect(300, 250, 350, 270));
    host.idle();
    EXPECT_FALSE(later->isVisible());

    // The pane's page leaves the window: all show again; it comes back: all hidden.
    cover.shown = false;
    host.idle();
    EXPECT_EQ(visible({cut, under, later}), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(cover.covered().empty());
    cover.shown = true;
    host.idle();
    EXPECT_EQ(visible({cut, under, later}), (std::vector<bool>{false, false, false}));

    // A view the window let go (a page rebuilt) is not touched; one in a page the
    // window keeps without showing it is shown again.
    page->removeView(under, false);
    auto* kept = new kit::Container(Rect(0, 0, 400, 300));
    page->removeView(later, false);
    kept->addView(later);
    cover.extraRoots = {kept};
    cover.end();
    EXPECT_FALSE(cover.covering());
    EXPECT_TRUE(host.clients.empty());
    EXPECT_EQ(visible({cut, under, later}), (std::vector<bool>{true, false, true}));
    under->forget();
    kept->forget();
    frame->forget();
}

} // namespace panecovertest
