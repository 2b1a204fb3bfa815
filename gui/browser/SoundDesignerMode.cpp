#include "SoundDesignerMode.h"

#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {
std::atomic<bool> designerMode{false};

// The views that follow the switch; changed and told on the editor's thread only.
std::vector<SoundDesignerModeWatcher*>& watchers()
{
    static std::vector<SoundDesignerModeWatcher*> list;
    return list;
}
} // namespace

void watchSoundDesignerMode(SoundDesignerModeWatcher* watcher)
{
    auto& list = watchers();
    if (watcher && std::find(list.begin(), list.end(), watcher) == list.end())
        list.push_back(watcher);
}

void unwatchSoundDesignerMode(SoundDesignerModeWatcher* watcher)
{
    auto& list = watchers();
    list.erase(std::remove(list.begin(), list.end(), watcher), list.end());
}

bool soundDesignerMode()
{
    return designerMode.load(std::memory_order_relaxed);
}

void setSoundDesignerMode(bool on)
{
    if (designerMode.exchange(on, std::memory_order_relaxed) == on)
        return;
    // A watcher told may leave the list (a pane rebuilt): each is told from a copy, if
    // it is still watching.
    const std::vector<SoundDesignerModeWatcher*> told = watchers();
    for (SoundDesignerModeWatcher* watcher : told) {
        const auto& now = watchers();
        if (std::find(now.begin(), now.end(), watcher) != now.end())
            watcher->soundDesignerModeChanged(on);
    }
}

void readSoundDesignerMode(RhEngine* master)
{
    auto* base = dynamic_cast<MasterEngineBase*>(master);
    if (!base)
        return;
    const int index = MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner;
    setSoundDesignerMode(base->getParameter(index) > 0.5f);
}
