#pragma once
// What the plug-in shell asks of its editor window beyond what the host drives:
// control updates, a refresh of every control after a state restore, whether
// the user is inside an edit gesture, and the host's mouse-wheel message. The
// main window registers a factory for it; until then a plug-in has no editor.
#include "AudioEffectX.h"

class VstEngineAdaptor;

class PluginEditor : public AEffEditor {
public:
    // A control of engine parameter `index` shows `value`.
    virtual void setParameter(int index, float value) = 0;
    // Every control reads its value again (the refresh a state restore needs).
    virtual void refreshAll() = 0;
    // True between the begin and the end of a drag of a control.
    virtual bool isInEditGesture() const = 0;
    // The host's wheel message; the handler's answer goes back to the host.
    virtual VstIntPtr onWheel(float distance) = 0;
};

using PluginEditorFactory = PluginEditor* (*)(VstEngineAdaptor* plugin);
// The factory every plug-in made afterwards takes its editor from (null: none).
void setPluginEditorFactory(PluginEditorFactory factory);
PluginEditorFactory pluginEditorFactory();
