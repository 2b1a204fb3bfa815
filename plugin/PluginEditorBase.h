#pragma once
// The base of the product's editor window: the frame and its magnification,
// the queue that carries parameter changes from any thread to the next idle
// call, the short display of the value last touched, the editor's timers, the
// notices shown once at the first opening, and the bridge to the master. The
// window's panes are the subclass's: it sets the top pane when it builds them.
#include "Control.h"
#include "EngineObservers.h"
#include "Frame.h"
#include "PluginEditor.h"
#include "Timers.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DadudOzuduv;
class VstEngineAdaptor;

namespace kit {
class View;
class X11Host;
}

// A frame-wide switch that controls set through the editor (tag -15).
constexpr std::int32_t kFrameOptionAttribute = 0x666f7074;  // "fopt"
void setFrameOption(kit::Frame* frame, bool on);
bool frameOption(const kit::Frame* frame);

// Work a background thread leaves for the main thread: the editor's idle runs it
// from the update queue (PluginEditorBase::queueWork).
class QueuedWork {
public:
    virtual ~QueuedWork() = default;
    // Main thread, from the idle body.
    virtual void runQueuedWork() = 0;
};

// What the editor base asks of the window's top pane.
class EditorTopPane {
public:
    virtual ~EditorTopPane() = default;
    virtual bool onKey(kit::KeyCode& key, bool down) = 0;
    // A control of `tag` takes `value` (index: the parameter's own index).
    virtual void setControlValue(std::int32_t tag, float value, std::int32_t index) = 0;
    // The short value display of parameter `index`; `emphasis` while it is new.
    virtual void showValue(std::int32_t index, const char* text, bool learned, bool emphasis) = 0;
    // Non-zero when the pane changed something that needs a redraw.
    virtual std::int32_t idleQuery() = 0;
    virtual void editorClosing() = 0;
    // A control value of the tags below -100, which only the pane knows.
    virtual void specialValue(std::int32_t tag, float value) = 0;
};

class PluginEditorBase : public PluginEditor,
                         public kit::ControlListener,
                         public kit::EditGestureListener,
                         public ValueHook {
public:
    static constexpr int kQueueSize = 380;
    static constexpr std::int32_t kEmptyKey = -23597;
    static constexpr std::int32_t kQueuedWorkKey = -16;
    static constexpr std::int32_t kIdleIntervalMs = 10;
    // The view attribute under which a control of tag -12 carries its list of
    // parameter indexes (an IntArray the sender keeps until the next idle).
    static constexpr std::int32_t kParameterListAttribute = 0x6c697374;  // "list"
    // The value a display request passes so that the text shows the current value.
    static constexpr float kCurrentValueMarker = 1.17549435e-38f;

    PluginEditorBase(VstEngineAdaptor* effect, int width, int height);
    ~PluginEditorBase() override;

    // ---- the host's editor requests
    bool getRect(VstEditorRect** rect) override;
    bool open(void* parentWindow) override;  // the subclass opens the window
    void close() override;
    void idle() override;
    // Queues the value (only with a top pane), then the refresh hook.
    void setParameter(int index, float value) override;
    void refreshAll() override { queueUpdate(-5, nullptr, -1, 0.0f); }
    bool isInEditGesture() const override { return gestures_.load(std::memory_order_relaxed) > 0; }
    VstIntPtr onWheel(float distance) override;

    // ---- the operations the editor adds
    virtual void setParameterWithDisplay(int index, float value);
    virtual bool onKeyDown(kit::KeyCode& key);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    virtual float defaultScale() { return 1.0f; }
    virtual void setBaseSize(int width, int height, int verticalOffset);
    virtual bool setScale(int ask, float scale);
    virtual void applySize();
    virtual void setRect(int left, int top, int right, int bottom);
    virtual int openFrame(void* parentWindow, const VstEditorRect& rect);
    virtual void afterOpen();
    // Called at the end of each idle call with the number of places the frame painted
    // in it and the milliseconds the call took so far: work ahead for later calls
    // fits in what is left of the call's share.
    // An idle call's share of the main thread in milliseconds; 0: none (every call
    // draws what changed, whatever came before it).
    virtual double idleShareMs() const { return 0.0; }
    // True when the last idle call left its drawing to the next one (its work
    // before the drawing took half its share).
    bool drawingLeftForNextCall() const { return !drewLastCall_; }
    virtual void afterIdleDrawing(int painted, double spentMs)
    {
        (void)painted;
        (void)spentMs;
    }
    virtual DadudOzuduv* engine();
    // 0: no library records; 1: every library fits; 2: a library needs a newer product.
    virtual int libraryCheck();
    virtual void refreshHook() {}
    virtual void controlValueByTag(std::int32_t tag, float value, std::int32_t index);
    virtual void controlTouched(kit::Control* control);
    virtual void refresh(int index, int flag, int part) = 0;
    virtual void batchHook(int flag) { (void)flag; }
    virtual void secondHook() {}
    virtual int partOfParameter(int globalIndex, int flag)
    {
        (void)globalIndex;
        (void)flag;
        return -1;
    }
    virtual TimerList* timerList() { return &timers_; }
    virtual void tickTimers() { timerList()->tick(); }
    // Safe from any thread: never blocks and never allocates.
    virtual void queueUpdate(std::int32_t key, void* pointer, std::int32_t integer, float number);
    // Queues the work for the next idle body (key kQueuedWorkKey). Each post takes
    // its own entry, so that posts of different work never replace one another;
    // work posted twice runs twice. Safe from any thread, as queueUpdate.
    void queueWork(QueuedWork* work) { queueUpdate(kQueuedWorkKey, work, -1, 0.0f); }
    // Takes every entry of the work out of the queue, so that it is never run
    // again. Main thread, once nothing posts the work any more.
    void withdrawWork(const QueuedWork* work);
    virtual void applyQueuedParameters();
    virtual void clearUpdateQueue();
    // The body every 10 ms: queued updates, the value display, the shared zoom, redraws.
    virtual void idleUpdate();
    // The start-up notices, shown once per editor.
    virtual void handleNotice(int checkResult);

    // ---- the master's value hook: only queues
    float hookValue(int index, RhEngine* engine, float value) override;

    // ---- the frame's edit gestures reach the host
    void beginEdit(std::int32_t tag) override;
    void endEdit(std::int32_t tag) override;

    kit::Frame* frame() const { return frame_; }
    // The window on the X server while the editor is open in a host's window; else null.
    kit::X11Host* x11Host() const { return window_.get(); }
    kit::View* contentView() const { return content_; }
    EditorTopPane* topPane() const { return topPane_.get(); }
    // The subclass's top pane, owned from here on.
    void setTopPane(EditorTopPane* pane) { topPane_.reset(pane); }
    float scale() const { return scale_; }
    bool isOpen() const { return open_ != 0; }
    int shownParameter() const { return shownParameter_.load(std::memory_order_relaxed); }
    int displayCountdown() const { return displayCountdown_.load(std::memory_order_relaxed); }
    bool overflowed() const { return overflow_.load(std::memory_order_relaxed); }
    int noticesShown() const { return noticesShown_; }
    VstEngineAdaptor* effect() const { return effect_; }

protected:
    // The short value display of a parameter for `ticks` idle ticks (0: none).
    void startValueDisplay(int index, int ticks)
    {
        shownParameter_.store(index);
        displayCountdown_.store(ticks);
    }
    // Redraws the idle body still owes the frame.
    int pendingRedraws() const { return redrawCountdown_; }

    VstEditorRect rect_;
    // The magnified size answered before the first open (the frame does not exist yet).
    VstEditorRect unopenedRect_{};
    kit::Frame* frame_ = nullptr;
    kit::View* content_ = nullptr;
    std::unique_ptr<kit::X11Host> window_;
    VstEngineAdaptor* effect_;
    std::unique_ptr<EditorTopPane> topPane_;
    TimerList timers_;

private:
    struct Entry {
        std::atomic<std::int32_t> key{kEmptyKey};
        std::atomic<std::uint64_t> value{0};
    };
    static void idleTimer(void* editor);
    void showStartupNotices();

    Entry queue_[kQueueSize];
    std::atomic<bool> overflow_{false};
    std::atomic<int> used_{0};  // entries [used_, size) were never taken
    std::atomic<int> shownParameter_{-1};
    std::atomic<int> displayCountdown_{0};
    std::atomic<int> gestures_{0};
    int redrawCountdown_ = 0;
    int secondRedraw_ = 0;
    bool drewLastCall_ = true;
    int open_ = 0;
    int busy_ = 0;
    int closing_ = 0;
    int noticesShown_ = 0;
    float scale_ = 1.0f;
    int baseWidth_ = 0;
    int baseHeight_ = 0;
    int baseOffset_ = 0;
    bool hookRegistered_ = false;
};
