#pragma once
// The curve view of one multi-point envelope of a part: the envelope drawn over a
// beat grid, points dragged, segments bent, the window scrolled and zoomed, points
// added and removed, segment shapes picked from the point menu, and a dropped
// Standard MIDI File turned into an envelope of spikes.
//
// The view never owns the envelope: each operation copies it out of the part
// engine, changes the copy and hands the whole copy back, so the voices and the
// stored patch follow every change while the audio thread never waits for the
// view. The stored pan and zoom of the envelope are the truth the view follows.
#include "Control.h"
#include "GOControlListener.h"
#include "PopupMenu.h"
#include "SegmentShape.h"
#include "StoredEnvelope.h"

#include <cstdint>
#include <memory>
#include <vector>

class ContextMenu;
class SynthEngine;
class UndoManager;

namespace kit {
class Bitmap;
class DrawContext;
}

class EnvelopeCurveView : public kit::Control, public GOControlListener, public PopupMenuOwner {
public:
    // The handle picture shared by every curve view.
    static constexpr std::int32_t kHandleBitmapId = 46097;
    // Undo tokens: one drag gesture, one point-menu choice.
    static constexpr int kGestureToken = 44;
    static constexpr int kMenuToken = 909;

    // Mode bits.
    enum : int { kFine = 1, kSnap = 2, kMoveLater = 4, kAxisLock = 8, kStretch = 16 };
    // Edit kinds handed to `BreakpointEnvelope::applyEdit`.
    enum : int { kEditPoint = 0, kEditLater = 2, kEditStretch = 3, kEditLaterTimesOnly = 4 };
    // Entries of the point menu.
    enum : int {
        kMenuRemove = 0, kMenuAdd, kMenuCurve1, kMenuCurve2, kMenuPulse, kMenuSpike, kMenuStep, kMenuLinear,
        kMenuBump, kMenuFourPulses, kMenuThreePulses, kMenuEntries
    };

    // The rectangle x..x + width, y..y + height; the owner pane is the listener.
    EnvelopeCurveView(double x, double y, GOControlListener* ownerPane, std::int32_t tag, SynthEngine* engine,
                      kit::Bitmap* background, double width, double height);
    ~EnvelopeCurveView() override;
    const char* getTypeName() const override { return "EnvelopeCurveView"; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;
    void setValue(float value) override;

    void setEnvelopeId(int id) { envelopeId_ = id; }
    int getEnvelopeId() const { return envelopeId_; }
    void setMode(int mode) { mode_ = mode; }
    int getMode() const { return mode_; }
    void setStickyMode(int mode) { stickyMode_ = mode; }
    int getStickyMode() const { return stickyMode_; }

    // The zoom knob 0..1 and its visible span 0.9989 z^4 + 0.0011.
    void setZoom(float zoom);
    void setZoomAndPan(float zoom, float pan);
    float getZoom() const { return zoom_; }
    float getSpan() const { return span_; }
    float getViewStart() const { return viewStart_; }
    static float spanOfZoom(float zoom);
    // The grid step: 0.0025 doubled while below a tenth of the span.
    float gridStep() const;

    // The point menu: its check mark before it opens (point in parent coordinates),
    // and the action of an entry chosen at a point; `allSegments` is the control
    // modifier held at the choice.
    void prepareMenu(const kit::Point& where);
    void menuChosen(int entry, const kit::Point& where, bool allSegments);
    ContextMenu* pointMenu() const { return menu_; }

    // The editor pane repeats the last move while the pointer rests beyond the right
    // edge during a point drag.
    bool isEdgeZooming() const { return edgeZoom_; }
    const kit::Point& lastRawPosition() const { return rawPos_; }
    bool isPanning() const { return panning_; }
    bool isCurvatureDrag() const { return curvatureDrag_; }
    int selectedIndex() const { return selected_; }
    int dragKind() const { return dragKind_; }

    // Geometry in parent coordinates, for the point with time t and level v.
    kit::Rect handleRect(float t, float v) const;
    kit::Point handleCentre(float t, float v) const;
    // The time and level under a position (before the fine mode and grab offsets).
    void positionToValue(const kit::Point& where, float& time, float& level) const;
    int handleWidth() const { return hw_; }
    int handleHeight() const { return hh_; }

    // The offscreen buffer of the last draw (null before the first).
    kit::DrawContext* offscreen() const { return buffer_.get(); }

    // GOControlListener: the point menu's choice; PopupMenuOwner: before it opens.
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;

private:
    // Reads the stored zoom and pan into the view from `env`.
    void synchronise(const StoredEnvelope& env);
    void readEnvelope(StoredEnvelope& out);
    void writeEnvelope(const StoredEnvelope& env);
    void redraw() { setDirty(true); }
    void tellListener();
    int hitPoint(const StoredEnvelope& env, const kit::Point& where) const;
    // The segment whose handles' left edges enclose the x (last one wins), -1 none.
    int hitSegmentColumn(const StoredEnvelope& env, const kit::Point& where) const;
    // A segment whose drawn curve passes within 20 pixels of the pointer; -1 none.
    int hitCurve(const StoredEnvelope& env, const kit::Point& where, bool& inverted);
    void valueAt(const kit::Point& where, float& time, float& level) const;
    void paintSegment(kit::DrawContext& dc, const StoredEnvelope& env, int segment, double scale);
    float shapeValue(int shape, float curvature, float startLevel, float endLevel, float x);
    void applyMouseMove(const kit::Point& where, std::int32_t buttons);
    UndoManager* undo() const;

    SynthEngine* engine_;
    int envelopeId_ = 0;
    GOControlListener* owner_;
    float zoom_ = 0.5f;
    float span_;
    float viewStart_ = 0.0f;
    StoredEnvelope working_;
    StoredEnvelope snapshot_;
    StoredEnvelope scratch_;
    int mode_ = 0;
    int stickyMode_ = 0;
    int selected_ = -1;
    int dragKind_ = 0;
    bool panning_ = false;
    bool curvatureDrag_ = false;
    bool inverted_ = false;
    bool needsRefresh_ = false;
    bool edgeZoom_ = false;
    bool dragging_ = false;
    kit::Point downPos_;
    kit::Point storedPos_;
    kit::Point rawPos_;
    float downTime_ = 0, downLevel_ = 0;
    float timeOffset_ = 0, levelOffset_ = 0;
    float grid_ = 0.0025f;
    float downPan_ = 0;
    ContextMenu* menu_ = nullptr;
    kit::Bitmap* handle_ = nullptr;
    int hw_ = 0;
    int hh_ = 0;
    std::unique_ptr<kit::DrawContext> buffer_;
    SegmentShape segmentShape_;
    // The drawing's point lists, kept between draws.
    std::vector<kit::Point> path_;
    std::vector<kit::Point> columns_;
};
