#pragma once
// The zone map of the zone editor: every key and velocity zone of the instrument
// being edited drawn as a rectangle on a grid of notes across and velocities
// upwards. The view owns no data; it asks its listener (the zone editor pane) for
// the instrument, the drum keymap and the edit mode at every draw, and turns
// presses, moves, releases, drags of files and context-menu choices into calls on
// that listener. Records a voice may read are only looked at here.
#include "GOControlListener.h"
#include "PopupMenu.h"
#include "View.h"
#include <cstdint>
class ContextMenu;
class DrumKitKeymap;
class InstrumentMultisample;
class StringList;
namespace kit {
class Container;
class DrawContext;
}

class ZoneMapListener {
public:
    virtual ~ZoneMapListener() = default;
    // kind 0 press, 1 move, 2 release, 3 drag-over; the point in view coordinates.
    virtual void zoneMapMouse(int kind, const kit::Point& where, std::int32_t buttons) = 0;
    virtual void zoneMapDropFiles(int note, int velocity, const StringList& paths) = 0;
    // -1: fill the context menu; 0 and higher: the chosen entry.
    virtual void zoneMapDeleteChoice(int choice) = 0;
    virtual InstrumentMultisample* currentInstrument() = 0;
    virtual DrumKitKeymap* drumKeymap() = 0;
    virtual bool isZmapMode() = 0;
};

class ZoneMapView : public kit::View, public GOControlListener, public PopupMenuOwner {
public:
    // Two more columns than MIDI notes: the pedal-noise zones on notes 128 and 129
    // fall inside the view, right of the grid.
    static constexpr int kColumns = 130;
    static constexpr int kRows = 128;

    ZoneMapView(int x, int y, int pixelsPerNote, int pixelsPerVelocity, kit::Container* parent,
                ZoneMapListener* listener);
    ~ZoneMapView() override;
    const char* getTypeName() const override { return "ZoneMapView"; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;
    // Files dragged over the map: the pane moves its hover marker.
    bool onDragMove(const kit::DragItems& items, const kit::Point& where);

    // The context menu before it opens (point in frame coordinates) and its choice.
    void menuWillOpen(PopupMenu* menu, int flag, const kit::Point& where);
    void menuChoice(PopupMenu* menu, int itemIndex, const kit::Point& where);
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;

    // Note and velocity under a point of the view, the column read through the drum
    // keymap when the listener has one.
    void noteAndVelocityAt(const kit::Point& where, int& note, int& velocity);
    int bottom() const { return top + kRows * pixelsPerVelocity + 1; }
    ContextMenu* menu() const { return menu_; }

    int left;
    int top;
    int pixelsPerNote;
    int pixelsPerVelocity;
    int roundRobin = 0;
    int selectedNote = 60;
    int selectedVelocity = 60;
    int allVelocities = 0;
    int allKeys = 0;

private:
    void drawSpan(kit::DrawContext* context, int firstColumn, int lastColumn, int lo, int hi, int minPitch,
                  int maxPitch, bool zmap, bool edited);

    ZoneMapListener* listener_;
    ContextMenu* menu_ = nullptr;
};
