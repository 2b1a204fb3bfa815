#pragma once
// The process-wide switch of the sound designer's tools. The master engine's global
// parameter "designer" sets it when an engine reports in; tests set it directly.
class RhEngine;

bool soundDesignerMode();
void setSoundDesignerMode(bool on);
// Reads the "designer" parameter of a master engine into the switch; an engine
// without that parameter leaves the switch as it was.
void readSoundDesignerMode(RhEngine* master);

// A view built once that shows the sound designer's tools only while the switch is on:
// told on each change of the switch, on the thread that changes it (the editor's).
class SoundDesignerModeWatcher {
public:
    virtual ~SoundDesignerModeWatcher() = default;
    virtual void soundDesignerModeChanged(bool on) = 0;
};
void watchSoundDesignerMode(SoundDesignerModeWatcher* watcher);
void unwatchSoundDesignerMode(SoundDesignerModeWatcher* watcher);
