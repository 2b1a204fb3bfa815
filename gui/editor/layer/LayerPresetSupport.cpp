#include "LayerPresetSupport.h"

#include "GOControlListener.h"
#include "PathTexts.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "UndoManager.h"

#include <memory>

namespace layerpresets {

PresetUndoStep::PresetUndoStep(RhEngine* engine, const char* label, std::int32_t token)
    : engine_(engine), token_(token)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (!undo || undo->isSuspended())
        return;
    undo->recordStep(label, engine_, engine_->getPartNumber(), -1, 0, 0);
    undo->suspend(token_);
    suspended_ = true;
}

PresetUndoStep::~PresetUndoStep()
{
    if (suspended_)
        engine_->getUndoManager()->resume(token_);
}

void tellOwner(GOControlListener* owner, kit::DrawContext* context, std::int32_t tag, float value)
{
    if (!owner)
        return;
    HiddenControl change(tag, value);
    owner->valueChanged(context, &change);
}

void reportBlock(GOControlListener* owner, RhEngine* engine, std::int32_t tagBase, std::int32_t engineFirst,
                 std::int32_t count)
{
    if (!owner || !engine)
        return;
    for (std::int32_t i = 0; i < count; ++i)
        tellOwner(owner, nullptr, tagBase + i, engine->getParameter(engineFirst + i));
}

void factoryPresetFolder(RhEngine* engine, const char* kind, SimpleString& out)
{
    out.assign("");
    if (engine)
        engine->getDataFolder(out);
    for (const char* part : {"Settings Library", "Presets", "Factory", kind})
        appendPathComponent(out, part);
}

void presetNameOfPath(const char* path, SimpleString& out)
{
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path ? path : ""));
    out.assign(name ? name->text() : "");
}

} // namespace layerpresets
