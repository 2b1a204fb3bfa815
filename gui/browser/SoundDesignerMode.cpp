#include "SoundDesignerMode.h"

#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"

#include <atomic>

namespace {
std::atomic<bool> designerMode{false};
}

bool soundDesignerMode()
{
    return designerMode.load(std::memory_order_relaxed);
}

void setSoundDesignerMode(bool on)
{
    designerMode.store(on, std::memory_order_relaxed);
}

void readSoundDesignerMode(RhEngine* master)
{
    auto* base = dynamic_cast<MasterEngineBase*>(master);
    if (!base)
        return;
    const int index = MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner;
    setSoundDesignerMode(base->getParameter(index) > 0.5f);
}
