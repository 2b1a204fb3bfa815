#pragma once
// The window's views a pane drawn over them covers, hidden while the pane shows there:
// drawn under it they would be cut off at its edges (a half-covered button reads as
// another), and they are out of reach there. The views that take clicks or show a text
// are hidden; pictures and empty boxes stay (the pane is drawn over them).
//
// A page the window switches to beneath the pane shows its own views there: each idle
// of the window, before it draws, hides those too. While the pane does not show (its
// page left the window) and once it closes, the covered views that the window still
// holds show again. No view is held: a page rebuilt beneath the pane took its old
// views away with it, and they are only compared, never looked into.
//
// Main thread only.
#include "GOControlListener.h"
#include "KitTypes.h"

#include <vector>

class GOPane;
namespace kit {
class View;
}

class PaneCover : public IdleClient {
public:
    ~PaneCover() override = default;

    // Covers under `face` (in window coordinates) at once and, as long as covering()
    // lasts, at each idle of the host (the window, or a pane that passes its idle
    // clients on to it).
    void begin(GOControlListener* host, const kit::Rect& face);
    // Shows again the covered views the window still holds and leaves the host's idle.
    void end();
    // Forgets the covered views without showing them (the window went with them), and
    // leaves the host's idle when it is still there.
    void drop(bool hostAlive);

    void idle() override;
    bool runsEachIdle() const override { return true; }

    bool covering() const { return host_ != nullptr; }
    const kit::Rect& face() const { return face_; }
    const std::vector<kit::View*>& covered() const { return covered_; }

protected:
    // The tree to cover in (the window's frame) while the pane shows over it; null while
    // it does not.
    virtual kit::View* shownIn() = 0;
    // The pane, whose own views are never covered.
    virtual const kit::View* pane() const = 0;
    // The trees that may still hold a covered view: the window's frame, and the pages
    // the window keeps without showing them now. None when the window went.
    virtual void liveRoots(std::vector<const kit::View*>& out) = 0;

    // The window's frame when `pane` and every view that holds it show; null when one of
    // them is hidden or the pane is out of a frame.
    static kit::View* frameShowing(kit::View* pane);
    // The live roots of a pane held by a page: the page's top view, shown or not, and the
    // window's frame, that of the nearest owner the window shows (a part's page the window
    // does not show now is out of its frame, and the window's own views are not).
    static void pageAndFrameOf(GOPane* pane, std::vector<const kit::View*>& out);

private:
    void cover(kit::View* root);
    void uncover();

    GOControlListener* host_ = nullptr;
    kit::Rect face_;
    std::vector<kit::View*> covered_;
};
