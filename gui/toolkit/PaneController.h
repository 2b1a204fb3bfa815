#pragma once
// The window-side owner of the editor's views as the panes see it: the frame the
// panes are shown in (null while the editor is closed) and the redraw request.
#include <cstdint>

namespace kit {
class Frame;
}

class PaneController {
public:
    PaneController() = default;
    virtual ~PaneController() = default;
    PaneController(const PaneController&) = delete;
    PaneController& operator=(const PaneController&) = delete;

    // With force every view of the frame is marked dirty; then the frame itself is
    // marked clean. Nothing while there is no frame.
    virtual void refresh(bool force);
    // The frame, or null while closed.
    virtual kit::Frame* getFrame() const { return frame_; }

protected:
    kit::Frame* frame_ = nullptr;
};
