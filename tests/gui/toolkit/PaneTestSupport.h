#pragma once
// Helpers of the GUI toolkit tests: a controller that holds a frame made by the test,
// and a listener at the top of an owner chain that records what reaches it.
#include "Frame.h"
#include "GOControlListener.h"
#include "PaneController.h"

#include <memory>
#include <string>
#include <vector>

namespace toolkittest {

// Shows its panes in a headless frame of the given size and counts full refreshes.
class FrameController : public PaneController {
public:
    explicit FrameController(const kit::Rect& size = kit::Rect(0, 0, 800, 600))
        : frameObject_(new kit::Frame(size, nullptr, nullptr))
    {
        frame_ = frameObject_;
    }
    ~FrameController() override
    {
        frameObject_->removeAll(false);
        frameObject_->forget();
    }
    void refresh(bool force) override
    {
        refreshes += force ? 1 : 0;
        PaneController::refresh(force);
    }
    kit::Frame* frame() const { return frameObject_; }
    int refreshes = 0;

private:
    kit::Frame* frameObject_;
};

// Records the calls that climb to the top of an owner chain.
class RecordingListener : public GOControlListener {
public:
    struct Call {
        std::string what;
        kit::Control* control = nullptr;
        std::int32_t tag = 0;
        float value = 0;
        bool flag = false;
        bool extra = false;
        std::string text;
    };
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        record("valueChanged", control);
    }
    void controlDoubleClicked(kit::Control* control, std::int32_t) override { record("doubleClicked", control); }
    void showControlHint(kit::Control* control, bool keepShown, const char* text, bool extraPopup) override
    {
        Call& c = record("hint", control);
        c.flag = keepShown;
        c.extra = extraPopup;
        c.text = text ? text : "";
    }
    void addIdleClient(IdleClient*) override { calls.push_back(Call{"addIdle"}); }
    void removeIdleClient(IdleClient*) override { calls.push_back(Call{"removeIdle"}); }

    std::vector<Call> calls;

private:
    Call& record(const char* what, kit::Control* control)
    {
        Call c;
        c.what = what;
        c.control = control;
        if (control) {
            c.tag = control->getTag();
            c.value = control->getValue();
        }
        calls.push_back(c);
        return calls.back();
    }
};

} // namespace toolkittest
