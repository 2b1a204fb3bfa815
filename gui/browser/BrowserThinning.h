#pragma once
// The browser's thinning panel as the browser sees it. The panel (the sample memory
// view) lives in the editor library above this one, which registers its maker once
// at start-up; a browser given a thinning rule builds one through it, and without a
// maker it has the thinning switch alone.
#include <atomic>
#include <cstdint>
#include <vector>

class GOControlListener;
class GOPane;
class ThinRule;

namespace kit {
class Control;
}

// What records the notes played while the train button is on.
class ThinningTrainingSource {
public:
    struct Note {
        std::int32_t note = 0;
        bool played = false;
    };
    virtual ~ThinningTrainingSource() = default;
    virtual void startRecording() = 0;
    // Stops; false when nothing was recorded, else the records in `notes`.
    virtual bool stopRecording(std::vector<Note>& notes) = 0;
};

class BrowserThinningPanel {
public:
    virtual ~BrowserThinningPanel() = default;
    // The panel as a pane of the browser's view tree.
    virtual GOPane* panelPane() = 0;
    virtual void openPanel() = 0;
    // Closing applies notes trained meanwhile (with their notice).
    virtual void closePanel() = 0;
    virtual bool panelOpen() const = 0;
    // The switch that keeps the thinning from one item to the next; -1 without one.
    virtual float stickyValue() const = 0;
    // Whether the control belongs to the panel's thinning editor (its menus and buttons).
    virtual bool isThinningEditorControl(kit::Control* control) const = 0;
    // The memory read-out: bytes used and available (0: unknown).
    virtual void showMemory(std::uint64_t used, std::uint64_t available) = 0;
};

struct BrowserThinningPanelRequest {
    double x = 0;
    double y = 0;
    GOControlListener* owner = nullptr;
    // The browser's rule, which the panel edits; it outlives the panel.
    ThinRule* rule = nullptr;
    // The sticky switch's tag; negative builds none.
    std::int32_t stickyTag = -1;
    // What records the notes played while the panel's train button is on (none: the
    // button records nothing).
    ThinningTrainingSource* training = nullptr;
    // What feeds the panel's progress bar; none builds no read-out.
    const std::atomic<float>* progress = nullptr;
};

using BrowserThinningPanelMaker = BrowserThinningPanel* (*)(const BrowserThinningPanelRequest& request);

// Replaces the maker (null: none); answers the old one. Main thread, before the first
// browser.
BrowserThinningPanelMaker setBrowserThinningPanelMaker(BrowserThinningPanelMaker maker);
BrowserThinningPanelMaker browserThinningPanelMaker();
