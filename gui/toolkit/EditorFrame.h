#pragma once
// The editor's frame: window positions become frame points rounded to the nearest
// unit, right clicks are offered to the editor's right-click menus before any view
// sees them, and keys are offered to the views in order until one takes them.
#include "Frame.h"

#include <cstdint>

class BackgroundMenuProvider;
class EditorFrame;

// The editor's answer to right clicks, asked before the views; true consumes the click.
class RightClickHook {
public:
    virtual ~RightClickHook() = default;
    virtual bool offerRightClick(EditorFrame* frame, const kit::Point& where, std::int32_t buttons) = 0;
};

class EditorFrame : public kit::Frame {
public:
    // The press a file drag starts from: where it was (window units) and its buttons.
    struct MouseDownRecord {
        kit::Point window;
        std::int32_t buttons = 0;
    };

    EditorFrame(const kit::Rect& size, void* hostWindow, void* editor);
    ~EditorFrame() override;
    const char* getTypeName() const override { return "EditorFrame"; }

    void setBackgroundMenuProvider(BackgroundMenuProvider* provider) { backgroundMenuProvider_ = provider; }
    // Clears the provider.
    void clearBackgroundMenuProvider() { backgroundMenuProvider_ = nullptr; }
    BackgroundMenuProvider* getBackgroundMenuProvider() const { return backgroundMenuProvider_; }
    // The context menu every parameter control offers (the main pane's).
    void setCommonMenu(::ContextMenu* menu) { commonMenu_ = menu; }
    ::ContextMenu* getCommonMenu() const { return commonMenu_; }
    void setRightClickHook(RightClickHook* hook) { rightClickHook_ = hook; }
    RightClickHook* getRightClickHook() const { return rightClickHook_; }

    // The first view in list order, depth first through containers (searched with the
    // same position), that is mouse-enabled and hit; null when none.
    static kit::View* findViewAt(kit::Container* container, const kit::Point& where, std::int32_t buttons);

    // Window position / guiScale, less the frame's origin offset, rounded half up.
    kit::Point windowToFrame(const kit::Point& window) const override;
    kit::Point frameToWindow(const kit::Point& frame) const override;

    // Every press is recorded as the one a file drag out of the editor starts from
    // (`recordEditorMouseDown`: this frame and its MouseDownRecord).
    std::int32_t onMouseDown(kit::Point& window, std::int32_t buttons) override;
    const MouseDownRecord& lastMouseDown() const { return lastMouseDown_; }
    // Offered to the views in order; the focus view gets no first turn.
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    std::int32_t onKeyUp(kit::KeyCode& key) override;

    // The right click of the last mouse down (frame units, buttons); cleared at each
    // mouse down.
    const kit::Point& lastRightClick() const { return lastRightClick_; }
    std::int32_t lastRightClickButtons() const { return lastRightClickButtons_; }

private:
    BackgroundMenuProvider* backgroundMenuProvider_ = nullptr;
    ::ContextMenu* commonMenu_ = nullptr;
    RightClickHook* rightClickHook_ = nullptr;
    kit::Point lastRightClick_;
    std::int32_t lastRightClickButtons_ = 0;
    MouseDownRecord lastMouseDown_;
    bool recordedMouseDown_ = false;
};
