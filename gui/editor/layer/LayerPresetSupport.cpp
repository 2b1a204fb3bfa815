/*
 * Loads a block preset into the engine as a single undo step and passes the resulting values on to
 * the owning listener. The load opens a PresetUndoStep, reads the file and runs a follow-up
 * callback before the step's destructor resumes recording, so changes made by either stay inside
 * that step. Values reach the listener through short-lived hidden controls, one call per
 * parameter. A page's preset menu over the factory folder of its kind is also built and styled
 * here.
 */
#include "LayerPresetSupport.h"

#include "ArtStyle.h"

#include "ControlNames.h"

#include <string>

#include "GOControlListener.h"
#include "DiagnosticsLog.h"
#include "PathTexts.h"
#include "PresetFolders.h"
#include "PresetMenus.h"
#include "PresetText.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "UndoManager.h"

#include <memory>

namespace layerpresets {

PresetUndoStep::PresetUndoStep(RhEngine* engine, const char* label, std::int32_t token)
    : engine_(engine), token_(token)
{
    // A null engine, a missing undo manager or one already suspended leaves suspended_ false, and
    // the destructor then does nothing.
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (!undo || undo->isSuspended())
        return;
    // The step has to be recorded while recording is still on; the suspension after it keeps later
    // changes from adding steps of their own.
    undo->recordStep(label, engine_, engine_->getPartNumber(), -1, 0, 0);
    undo->suspend(token_);
    suspended_ = true;
}

PresetUndoStep::~PresetUndoStep()
{
    if (suspended_)
        engine_->getUndoManager()->resume(token_);
}

bool loadPresetInOneStep(RhEngine* engine, const char* path, const char* root, const char* label, std::int32_t token,
                         const std::function<void(XmlElement&)>& read, const std::function<void()>& after)
{
    if (!engine || !path)
        return false;
    PresetUndoStep step(engine, label, token);
    if (!readPresetFile(*engine, path, root, read)) {
        logMessage("LayerPresets::load %s not read: no \"%s\" element", path, root);
        return false;
    }
    after();
    return true;
}

void tellOwner(GOControlListener* owner, kit::DrawContext* context, std::int32_t tag, float value)
{
    if (!owner)
        return;
    // Lives on the stack for this one call, so a listener must not keep the pointer.
    HiddenControl change(tag, value);
    owner->valueChanged(context, &change);
}

void reportBlock(GOControlListener* owner, RhEngine* engine, std::int32_t tagBase, std::int32_t engineFirst,
                 std::int32_t count)
{
    if (!owner || !engine)
        return;
    // With tagBase 100 and engineFirst 40, i = 2 reports engine parameter 42 under tag 102; a
    // count of 0 or less reports nothing.
    for (std::int32_t i = 0; i < count; ++i)
        tellOwner(owner, nullptr, tagBase + i, engine->getParameter(engineFirst + i));
}

ProtectedPresetMenu* makePresetMenu(double x, double y, double width, PresetMenuOwner* owner,
                                    GOControlListener* listener, RhEngine* engine, const char* kind,
                                    const char* extension, const char* title, std::int32_t tag,
                                    const kit::Color& textColour)
{
    SimpleString folder;
    factoryPresetFolder(engine, kind, folder);
    auto* menu = new ProtectedPresetMenu(x, y, owner, listener, folder, SimpleString(extension), true, true, true,
                                         title, true, tag, width);
    menu->setViewSize(kit::Rect::ofSize(x, y, width, 19), true);
    menu->setMouseableArea(menu->getViewSize());
    // Clears the no-text bit alone and keeps the other style bits.
    menu->setStyle(menu->getStyle() & ~kit::kNoTextStyle);
    menu->setFontColor(textColour);
    // Framed, so that the menu reads as one before a preset names it (it shows no text
    // until then).
    menu->setFrameColor(kit::art::kScale);
    menu->outlined = true;
    // Named for its caption by what it holds.
    const std::string name = title && *title ? std::string(title) + " Presets" : std::string("Presets");
    controlnames::setName(menu, name.c_str());
    return menu;
}

void presetNameOfPath(const char* path, SimpleString& out)
{
    // The unique_ptr deletes the string handed back here; a null path is read as "", and a null
    // result gives an empty name.
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path ? path : ""));
    out.assign(name ? name->text() : "");
}

} // namespace layerpresets
