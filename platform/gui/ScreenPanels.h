#pragma once
// Alert panels and file selectors of a frame shown on screen: drawn into the frame as
// its modal view, in the window's style, and answered by the musician's click or by
// Return (the first button, or the selector's own) and Escape (cancel). The call waits
// for the answer inside the window's own event handling (X11Host::runModal): the
// window, its timers and every other open window keep going meanwhile, the audio
// thread never hears of it.
#include "KitTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

class FileSelector;
class Frame;

// The panel's layout and answer, apart from the screen so that it can be shown and
// answered without waiting (tests, pictures).
class PanelView;
class FileSelectorView;

// The button number chosen (0 the first), or kModalCancel when the panel was closed
// without one (Escape, or the window went away). False when the frame has no window to
// wait in: nothing was shown.
bool runScreenPanel(Frame& frame, const std::string& title, const std::string& message,
                    const std::vector<std::string>& buttons, std::int32_t& answer);
// True with the chosen paths; false with none (cancelled, or the frame has no window:
// `shown` tells which).
bool runScreenFileSelector(Frame& frame, FileSelector& selector, std::vector<std::string>& paths, bool& shown);

// The panel as a view, for a caller that answers it itself: added to the frame as its
// modal view by `showPanel`; `panelAnswer` is kModalPending until a button was chosen.
PanelView* showPanel(Frame& frame, const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons);
std::int32_t panelAnswer(const PanelView* panel);
// The rectangle (frame units) of a panel's button.
Rect panelButtonRect(const PanelView* panel, std::size_t button);
// Where the panel lies in its frame.
Rect panelRect(const PanelView* panel);
// Takes the panel out of its frame and releases it.
void closePanel(PanelView* panel);

FileSelectorView* showFileSelector(Frame& frame, FileSelector& selector);
// kModalPending until chosen, then 0 (chosen) or kModalCancel.
std::int32_t fileSelectorAnswer(const FileSelectorView* view);
const std::vector<std::string>& fileSelectorPaths(const FileSelectorView* view);
// The folder shown and the entries listed ("../" first where there is a parent,
// folders with a trailing '/', then the files the extensions let through).
const std::string& fileSelectorFolder(const FileSelectorView* view);
const std::vector<std::string>& fileSelectorEntries(const FileSelectorView* view);
// The name typed in a save selector.
const std::string& fileSelectorName(const FileSelectorView* view);
Rect fileSelectorRect(const FileSelectorView* view);
void closeFileSelector(FileSelectorView* view);

} // namespace kit
