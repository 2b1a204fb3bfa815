// Capturing a scene from the scene control's context menu: the menu marks the scene
// button under the mouse as it opens, and its one entry "Capture Scene" stores the
// part's present control values as that scene and recalls it. Main thread only.
#include "Alerts.h"
#include "ControlKinds.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "LabelledComposites.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SteppedKnobs.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"

#include <algorithm>

namespace {

constexpr const char* kCaptureSceneEntry = "Capture Scene";


} // namespace

// The scene-menu interface: told when the menu opens and when its entry is chosen.
class CustomSceneMenuListener : public GOControlListener, public PopupMenuOwner {
public:
    explicit CustomSceneMenuListener(CustomControlPane* pane) : pane_(pane) {}
    void menuMouseDown(PopupMenu*, std::int32_t, std::int32_t phase, const kit::Point& where) override
    {
        if (phase == 0)
            pane_->onCaptureSceneMenu(where);
    }
    void controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t itemIndex,
                            const kit::Point&) override
    {
        if (itemIndex == 0)
            pane_->onSceneControlClicked(target, 0.0f);
    }

private:
    CustomControlPane* pane_;
};

void CustomControlPane::buildSceneMenu()
{
    sceneListener_ = new CustomSceneMenuListener(this);
    StringList entries;
    entries.addCString(kCaptureSceneEntry);
    sceneMenu_ = new ContextMenu(sceneListener_, entries);
    sceneMenu_->prepareOwner = sceneListener_;
}

void CustomControlPane::releaseSceneMenu()
{
    if (sceneMenu_)
        sceneMenu_->forget();
    sceneMenu_ = nullptr;
    delete sceneListener_;
    sceneListener_ = nullptr;
}

kit::View* CustomControlPane::findSceneControlView() const
{
    for (int i = 0; i < kControlCount; ++i)
        if (views_[i] && controlkinds::isSceneKind(builtKinds_[i]))
            return views_[i];
    return nullptr;
}

void CustomControlPane::onCaptureSceneMenu(const kit::Point& where)
{
    auto* group = dynamic_cast<LabelledTextChoice*>(findSceneControlView());
    if (!group || !group->choice)
        return;
    const int buttons = std::max(1, int(group->choice->getCount()));
    const int index = group->choice->choiceAt(group->choice->frameToLocal(where));
    markedScene_ = std::clamp(index, 0, buttons - 1);
}

void CustomControlPane::onSceneControlClicked(kit::View* view, float value)
{
    kit::View* scene = findSceneControlView();
    auto* group = dynamic_cast<LabelledTextChoice*>(scene);
    // The menu hangs on the group and on its buttons: either may be the target.
    if (!scene || value != 0.0f || !(view == scene || (group && view == group->choice)))
        return;
    const int buttons = group && group->choice ? std::max(1, int(group->choice->getCount())) : 8;
    captureScene(std::clamp(markedScene_, 0, buttons - 1));
}
