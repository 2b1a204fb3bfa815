#pragma once
// What the layer pages with preset menus (harmony voices, wave shaper, filter) share:
// one undo step around a preset load, the report of a block's values to the owner
// after it, the folder a preset kind lives in, and a file's name as a setting's name.
// Main thread only.
#include <cstdint>

class GOControlListener;
class RhEngine;
class SimpleString;

namespace kit {
class DrawContext;
}

namespace layerpresets {

// Records one labelled undo step of the part and suspends recording with `token`
// unless the ring is already suspended (then nothing is recorded and the suspension
// is left to its holder); the destructor resumes with the same token.
class PresetUndoStep {
public:
    PresetUndoStep(RhEngine* engine, const char* label, std::int32_t token);
    ~PresetUndoStep();
    PresetUndoStep(const PresetUndoStep&) = delete;
    PresetUndoStep& operator=(const PresetUndoStep&) = delete;
    // True when this scope recorded the step and holds the suspension.
    bool recorded() const { return suspended_; }

private:
    RhEngine* engine_;
    std::int32_t token_;
    bool suspended_ = false;
};

// Tells the owner of a change of one parameter with a hidden control.
void tellOwner(GOControlListener* owner, kit::DrawContext* context, std::int32_t tag, float value);

// Tells the owner, place by place, the engine's values of `count` parameters: host
// tag `tagBase` + i carries engine parameter `engineFirst` + i.
void reportBlock(GOControlListener* owner, RhEngine* engine, std::int32_t tagBase, std::int32_t engineFirst,
                 std::int32_t count);

// The engine's data folder, then "Settings Library", "Presets", "Factory" and `kind`.
void factoryPresetFolder(RhEngine* engine, const char* kind, SimpleString& out);

// The last component of a path without its extension ("" for none).
void presetNameOfPath(const char* path, SimpleString& out);

} // namespace layerpresets
