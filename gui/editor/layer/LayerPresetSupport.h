#pragma once
// What the layer pages with preset menus (harmony voices, wave shaper, filter) share:
// their preset menu, one undo step around a preset load, the report of a block's values
// to the owner after it, and a file's name as a setting's name.
// Main thread only.
#include <cstdint>
#include <functional>

class GOControlListener;
class PresetMenuOwner;
class ProtectedPresetMenu;
class RhEngine;
class SimpleString;
class XmlElement;

namespace kit {
struct Color;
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

// A block preset loaded as one undo step `label` (token `token`): the file's first
// element, when it is `root`, goes to `read` under a full load, then `after` runs
// inside the same step. False (with a log line) when the file held no such element.
bool loadPresetInOneStep(RhEngine* engine, const char* path, const char* root, const char* label, std::int32_t token,
                         const std::function<void(XmlElement&)>& read, const std::function<void()>& after);

// Tells the owner of a change of one parameter with a hidden control.
void tellOwner(GOControlListener* owner, kit::DrawContext* context, std::int32_t tag, float value);

// Tells the owner, place by place, the engine's values of `count` parameters: host
// tag `tagBase` + i carries engine parameter `engineFirst` + i.
void reportBlock(GOControlListener* owner, RhEngine* engine, std::int32_t tagBase, std::int32_t engineFirst,
                 std::int32_t count);

// The page's preset menu over the kind's factory folder (and the user's beside it):
// Save, Copy and Paste, wheel stepping, a listing made when first needed; `width` by 19
// at (x, y), drawing its text (the current preset's name) in `textColour`.
ProtectedPresetMenu* makePresetMenu(double x, double y, double width, PresetMenuOwner* owner,
                                    GOControlListener* listener, RhEngine* engine, const char* kind,
                                    const char* extension, const char* title, std::int32_t tag,
                                    const kit::Color& textColour);

// The last component of a path without its extension ("" for none).
void presetNameOfPath(const char* path, SimpleString& out);

} // namespace layerpresets
