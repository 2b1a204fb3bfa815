#include "PaneCover.h"

#include "Container.h"
#include "Control.h"
#include "Frame.h"
#include "GOPane.h"
#include "ListPane.h"
#include "ParamDisplay.h"
#include "View.h"

#include <algorithm>
#include <set>

namespace {

// The shown views under `face` that take clicks or show a text: panes are looked into,
// pictures and empty boxes stay (the pane is drawn over them; a text half under its edge
// would read as another).
void collectUnderFace(kit::View* v, const kit::Rect& face, const kit::View* pane, std::vector<kit::View*>& out)
{
    if (v == pane || !v->isVisible() || !v->frameRect().intersects(face))
        return;
    // A list pane is shown by its list (a browser shows one of its level columns at a
    // time): one whose list is hidden shows nothing to cover, nor to show again.
    if (auto* list = dynamic_cast<ListPane*>(v); list && (!list->getList() || !list->getList()->isVisible()))
        return;
    auto* group = dynamic_cast<kit::Container*>(v);
    auto* text = dynamic_cast<kit::ParamDisplay*>(v);
    if ((dynamic_cast<kit::Control*>(v) && v->getMouseEnabled() && (!group || dynamic_cast<ListPane*>(v))) ||
        (text && !group && !text->displayText().empty())) {
        out.push_back(v);
        return;
    }
    if (group)
        for (kit::View* child : group->getChildren())
            collectUnderFace(child, face, pane, out);
}

// The views of the tree under `v`, whether shown or not.
void collectTree(const kit::View* v, std::set<const kit::View*>& out)
{
    out.insert(v);
    if (auto* group = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : group->getChildren())
            collectTree(child, out);
}

} // namespace

void PaneCover::begin(GOControlListener* host, const kit::Rect& face)
{
    face_ = face;
    if (kit::View* root = shownIn())
        cover(root);
    if (host != host_) {
        if (host_)
            host_->removeIdleClient(this);
        host_ = host;
        if (host_)
            host_->addIdleClient(this);
    }
}

void PaneCover::end()
{
    uncover();
    drop(true);
}

void PaneCover::drop(bool hostAlive)
{
    if (host_ && hostAlive)
        host_->removeIdleClient(this);
    host_ = nullptr;
    covered_.clear();
}

void PaneCover::idle()
{
    if (kit::View* root = shownIn())
        cover(root);
    else
        uncover();
}

void PaneCover::cover(kit::View* root)
{
    std::vector<kit::View*> shown;
    collectUnderFace(root, face_, pane(), shown);
    for (kit::View* v : shown) {
        v->setVisible(false);
        if (std::find(covered_.begin(), covered_.end(), v) == covered_.end())
            covered_.push_back(v);
    }
}

void PaneCover::uncover()
{
    if (covered_.empty())
        return;
    std::vector<const kit::View*> roots;
    liveRoots(roots);
    std::set<const kit::View*> live;
    for (const kit::View* root : roots)
        if (root)
            collectTree(root, live);
    for (kit::View* v : covered_)
        if (live.count(v))
            v->setVisible(true);
    covered_.clear();
}

kit::View* PaneCover::frameShowing(kit::View* pane)
{
    kit::Frame* frame = pane ? pane->getFrame() : nullptr;
    if (!frame)
        return nullptr;
    for (const kit::View* v = pane; v; v = v->getParentView())
        if (!v->isVisible())
            return nullptr;
    return frame;
}

void PaneCover::pageAndFrameOf(GOPane* pane, std::vector<const kit::View*>& out)
{
    const kit::View* top = pane;
    while (top->getParentView())
        top = top->getParentView();
    out.push_back(top);
    for (GOControlListener* owner = pane; owner;) {
        if (auto* view = dynamic_cast<kit::View*>(owner))
            if (kit::Frame* frame = view->getFrame()) {
                if (frame != top)
                    out.push_back(frame);
                return;
            }
        auto* owning = dynamic_cast<GOPane*>(owner);
        owner = owning ? owning->getOwner() : nullptr;
    }
}
