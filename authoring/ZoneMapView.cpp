/*
 * Paints an instrument's zones over a note and velocity grid and passes pointer input on to a
 * listener. Drawing walks the zones, clips each to the visible columns and hands one or more spans
 * to drawSpan, which colours them from the public selection fields that the listener's side sets.
 * noteAndVelocityAt reverses the same geometry, so the two must change together. Mouse events go
 * out as unconverted points, while drops are turned into a note and velocity first. A context-menu
 * choice is sent as a press followed by the entry index, because deletion works on the selection.
 */
#include "ZoneMapView.h"
#include "Container.h"
#include "DrawContext.h"
#include "DrumKitKeymap.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include <algorithm>

namespace {
const kit::Color kZoneMapBackground(8, 57, 85, 255);
const kit::Color kZoneMapFrame(127, 127, 127, 255);
const kit::Color kZoneMapNoteLine(70, 73, 86, 255);
// The fills are translucent to different degrees, so the grid stays visible through plain zones at
// alpha 100 and almost vanishes under the selected one at 250.
const kit::Color kZoneMapSelected(255, 255, 255, 250);
const kit::Color kZoneMapEditAll(255, 255, 0, 200);
const kit::Color kZoneMapPlain(192, 192, 192, 100);
const kit::Color kZoneMapZmapOutline(255, 255, 0, 255);
const kit::Color kZoneMapOutline(0, 255, 255, 255);
const kit::Color kZoneMapEdited(255, 0, 0, 255);
}  // namespace

// The extra pixel in each direction holds the closing line of the last column and row: 130 columns
// of 5 pixels make a width of 651.
ZoneMapView::ZoneMapView(int x, int y, int notePixels, int velocityPixels, kit::Container* parent,
                         ZoneMapListener* listener)
    : kit::View(kit::Rect(x, y, x + kColumns * notePixels + 1, y + kRows * velocityPixels + 1)),
      left(x),
      top(y),
      pixelsPerNote(notePixels),
      pixelsPerVelocity(velocityPixels),
      listener_(listener)
{
    (void)parent;  // the pane adds the view as one of its controls
    // These entries are placeholders; the listener clears and refills the menu when it is asked
    // with choice -1.
    StringList texts;
    texts.addCString("Delete zone; clear all samples");
    texts.addCString("spare B");
    menu_ = new ContextMenu(this, texts);
    menu_->prepareOwner = this;
    setContextMenu(menu_, this);
}

// The inherited pointer is cleared before the reference is given up, so it cannot be left pointing
// at a menu that may be gone.
ZoneMapView::~ZoneMapView()
{
    if (contextMenu == menu_)
        contextMenu = nullptr;
    if (menu_)
        menu_->forget();
}

// With left 10 and 5 pixels per note, x 313 falls in column 60. With top 0 and 2 pixels per
// velocity, bottom() is 257 and y 137 gives velocity 60. Under a drum keymap the column is a slot
// and is translated to its note. Nothing is clamped, so points outside the view can give values
// off the grid.
void ZoneMapView::noteAndVelocityAt(const kit::Point& where, int& note, int& velocity)
{
    const int column = int((where.x - left) / pixelsPerNote);
    velocity = int((bottom() - where.y) / pixelsPerVelocity);
    DrumKitKeymap* keymap = listener_ ? listener_->drumKeymap() : nullptr;
    note = keymap ? keymap->findNoteForSlot(column, 0) : column;
}

void ZoneMapView::draw(kit::DrawContext* context)
{
    // The background and grid cover 128 notes, although the view itself is two columns wider.
    const double right = left + 128 * pixelsPerNote + 1;
    context->setLineWidth(1);
    context->setFillColor(kZoneMapBackground);
    context->setFrameColor(kZoneMapFrame);
    context->drawRect(kit::Rect(left, top, right, bottom()), kit::DrawStyle::FilledAndStroked);

    context->setFrameColor(kZoneMapNoteLine);
    // The inclusive limit draws the line that closes the last column. Every twelfth line is
    // thicker and marks an octave start, such as note 60.
    for (int i = 0; i <= 128; ++i) {
        context->setLineWidth(i % 12 == 0 ? 2 : 1);
        const double x = left + i * pixelsPerNote;
        context->drawLine(kit::Point(x, top), kit::Point(x, bottom()));
    }
    context->setLineWidth(1);

    // Without a listener or an instrument the empty grid is the finished picture.
    if (!listener_)
        return;
    InstrumentMultisample* instrument = listener_->currentInstrument();
    if (!instrument)
        return;
    DrumKitKeymap* keymap = listener_->drumKeymap();
    const bool zmap = listener_->isZmapMode();
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        // A sound source unloaded while the map draws stops the drawing at once.
        instrument = listener_->currentInstrument();
        // The index is checked again because the instrument fetched just now may hold fewer zones
        // than the one the loop tested.
        if (!instrument || z >= instrument->getZoneCount())
            break;
        const MultisampleZone* zone = instrument->getZone(z);
        if (!zone)
            continue;
        int first = zone->minPitch;
        int last = zone->maxPitch;
        if (keymap) {
            // A drum zone takes a single column, the slot of its lowest note; a negative slot
            // means it has no place on the map.
            first = last = keymap->findSlotForNote(zone->minPitch, 0);
            if (first < 0)
                continue;
        }
        // Columns outside the view would draw over the pane around it.
        first = std::max(first, 0);
        // A zone on 120 to 140 is cut to 120 to 129. One on 135 to 140 ends up with first above
        // last and is skipped.
        last = std::min(last, kColumns - 1);
        if (first > last)
            continue;
        const HitBundle* bundle = zone->getHitBundle();
        const LayerHitStack* stack = bundle ? bundle->getLayerHitStack(0) : nullptr;
        if (!stack)
            continue;
        // Zmap mode draws one rectangle for the zone's own velocity range, and only if its first
        // stack has a layer. The other mode draws one for each layer.
        if (zmap) {
            if (stack->getHitVelocityCount() > 0) {
                if (!listener_->currentInstrument())
                    break;
                drawSpan(context, first, last, zone->minVelocity, zone->maxVelocity, zone->minPitch,
                         zone->maxPitch, true, zone->editFlags.load() != 0);
            }
            continue;
        }
        // A break inside the layer loop leaves only that loop; the flag carries the stop to the
        // zone loop.
        bool gone = false;
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            const HitVelocity* layer = stack->getHitVelocity(v);
            // Layers outside the zone's velocities are skipped, including one that merely touches
            // a limit. In a zone of 40 to 80, a layer of 70 to 127 is drawn as 70 to 80 and one of
            // 80 to 127 is not drawn.
            if (!layer || layer->minimum >= zone->maxVelocity || layer->maximum <= zone->minVelocity)
                continue;
            if (!listener_->currentInstrument()) {
                gone = true;
                break;
            }
            drawSpan(context, first, last, std::max(layer->minimum, zone->minVelocity),
                     std::min(layer->maximum, zone->maxVelocity), zone->minPitch, zone->maxPitch, false,
                     zone->editFlags.load() != 0 || layer->editFlags.load() != 0);
        }
        if (gone)
            break;
    }
    context->setLineWidth(1);
}

// Takes pitches as well as columns because the selection is a note, while columns may be drum
// slots. The exact selection wins over the "edit all" colour, which needs each axis to be either
// hit or set to all.
void ZoneMapView::drawSpan(kit::DrawContext* context, int firstColumn, int lastColumn, int lo, int hi,
                           int minPitch, int maxPitch, bool zmap, bool edited)
{
    const bool keyHit = minPitch <= selectedNote && selectedNote <= maxPitch;
    const bool velocityHit = lo <= selectedVelocity && selectedVelocity <= hi;
    if (keyHit && velocityHit)
        context->setFillColor(kZoneMapSelected);
    else if ((allKeys || keyHit) && (allVelocities || velocityHit))
        context->setFillColor(kZoneMapEditAll);
    else
        context->setFillColor(kZoneMapPlain);
    // A zone or layer whose boundary was moved is outlined in red until committed.
    context->setFrameColor(edited ? kZoneMapEdited : (zmap ? kZoneMapZmapOutline : kZoneMapOutline));
    context->setLineWidth(1);
    // Neighbours overlap by one pixel and so share an outline. At left 0 with 5 pixels per note,
    // column 60 spans x 300 to 306 and column 61 starts at 305.
    const kit::Rect r(left + firstColumn * pixelsPerNote, bottom() - (hi + 1) * pixelsPerVelocity - 1,
                      left + (lastColumn + 1) * pixelsPerNote + 1, bottom() - lo * pixelsPerVelocity);
    context->drawRect(r, kit::DrawStyle::FilledAndStroked);
}

std::int32_t ZoneMapView::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (listener_)
        listener_->zoneMapMouse(0, where, buttons);
    return 1;
}

std::int32_t ZoneMapView::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (listener_)
        listener_->zoneMapMouse(1, where, buttons);
    return 1;
}

std::int32_t ZoneMapView::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (listener_)
        listener_->zoneMapMouse(2, where, buttons);
    return 1;
}

// A drag brings no button state, so 0 is passed.
bool ZoneMapView::onDragMove(const kit::DragItems&, const kit::Point& where)
{
    if (listener_)
        listener_->zoneMapMouse(3, where, 0);
    return true;
}

// Text items are taken as paths just like files; other kinds are dropped. The listener is called
// even with an empty list and has to cope with it.
bool ZoneMapView::onDrop(const kit::DragItems& items, const kit::Point& where)
{
    StringList paths;
    for (const kit::DragItem& item : items) {
        if (item.kind == kit::DragItem::File || item.kind == kit::DragItem::Text)
            paths.addCString(item.data.c_str());
    }
    int note = 0;
    int velocity = 0;
    noteAndVelocityAt(where, note, velocity);
    if (listener_)
        listener_->zoneMapDropFiles(note, velocity, paths);
    return true;
}

// Acts only for this view's own menu and only in phase 0, so later phases do not refill it.
void ZoneMapView::menuWillOpen(PopupMenu* menu, int flag, const kit::Point& where)
{
    if (menu != menu_ || flag != 0 || !listener_)
        return;
    int note = 0;
    int velocity = 0;
    noteAndVelocityAt(frameToLocal(where), note, velocity);
    listener_->zoneMapDeleteChoice(-1);
}

void ZoneMapView::menuChoice(PopupMenu* menu, int itemIndex, const kit::Point& where)
{
    if (menu != menu_)
        return;
    // The zone under the point becomes the selection first, exactly as for a click.
    kit::Point local = frameToLocal(where);
    // The press must come before the deletion, which reads the selection that the press sets.
    onMouseDown(local, 0);
    if (listener_)
        listener_->zoneMapDeleteChoice(itemIndex);
}

void ZoneMapView::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point& where)
{
    menuWillOpen(menu, phase, where);
}

// Passes menu_ itself, so the identity test in menuChoice holds for choices arriving by this
// route.
void ZoneMapView::controlContextMenu(kit::DrawContext*, kit::View*, std::int32_t itemIndex,
                                     const kit::Point& clickPosition)
{
    menuChoice(menu_, itemIndex, clickPosition);
}
