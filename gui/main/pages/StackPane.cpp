/*
 * Shows the parts of a stack as ramped bars over a 0 to 128 axis and lets the user drag them,
 * label them, and save or load them as presets. A press on a row asks the Live and Stack pane
 * which part and handle lie there, and moves go back to that pane as whole steps. The zones return
 * through layoutShapes, which redraws the shapes, legend and learned-key markers. Parameter values
 * come from the master through parameter and choice, and setParameter relabels a part when its
 * latch or trigger changes. The shape colours are shared by all panes of this kind.
 */
#include "StackPane.h"
#include "WindowCaptions.h"

#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "FileOperations.h"
#include "ImageControl.h"
#include "InputMapper.h"
#include "LiveStackPane.h"
#include "NoteNames.h"
#include "PolyLineViews.h"
#include "PresetFolders.h"
#include "PopupMenu.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A string of static lifetime, because partName and addPartEntryText return references and hand
// this one out for a part out of range.
const std::string kUnnamedStackPart("Unnamed");

// Until the Live and Stack pane hands colours over.
kit::Color gFill(0, 190, 250, 255);
kit::Color gLine(94, 182, 255, 255);

kit::Color opaque(const kit::Color& c) { return kit::Color(c.red, c.green, c.blue, 255); }

kit::Color withAlpha(const kit::Color& c, std::uint8_t alpha) { return kit::Color(c.red, c.green, c.blue, alpha); }

// The remainder is the place in the octave, counted from C: note 60 gives 0, a white key, and 61
// gives 1, a black one. Notes are expected to be 0 or more, since a negative remainder would match
// no case and count as white.
bool isWhiteKey(int note)
{
    switch (note % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return false;
    default:
        return true;
    }
}

// Markers start hidden at the origin; place gives them their real position and size before they
// are shown.
TextLabel* makeMarker(double height, const kit::Color& colour)
{
    auto* marker = new TextLabel(0, 0, 11, height, nullptr, 0.0f, -1, 1);
    marker->setBackColor(colour);
    marker->setFrameColor(colour);
    marker->setMouseEnabled(false);
    marker->setVisible(false);
    return marker;
}

// Both rectangles are set together, as the drawn area and the mouse area are separate and would
// otherwise drift apart when a view moves.
void place(kit::View* view, double left, double top, double right, double bottom)
{
    view->setViewSize(kit::Rect(left, top, right, bottom), true);
    view->setMouseableArea(kit::Rect(left, top, right, bottom));
}

} // namespace

// One axis value is 6 pixels wide and value 0 lies at x 331, so 64 gives 331 + 384 = 715 and 128
// gives 1099. Values outside 0 to 128 stick to the ends.
int stackAxisToX(int v)
{
    if (v <= 0)
        return 331;
    if (v >= 128)
        return 1099;
    return 331 + 6 * v;
}

// The inverse of stackAxisToX: 42368 is 128 * 331 and 768 is the axis width in pixels, so the
// quotient is (x - 331) / 6 rounded down. x 715 gives 49152 / 768 = 64, and 716 to 720 give 64 as
// well.
int stackXToAxis(int x)
{
    if (x < 332)
        return 0;
    if (x > 1098)
        return 128;
    return std::clamp((128 * x - 42368) / 768, 0, 128);
}

// ---------------------------------------------------------------- StackBarView

StackBarView::StackBarView(const kit::Rect& size, int row, StackPane* owner)
    : kit::View(size), row_(row), owner_(owner)
{
    setTransparency(true);
    // A view with a menu of its own: a right click opens the bar menu alone.
    viewKind = 2;
}

// The row is only a mouse target: it paints nothing and just clears its dirty mark. The grid and
// the part shapes supply what is seen there.
void StackBarView::draw(kit::DrawContext* context)
{
    (void)context;
    setDirty(false);
}

std::int32_t StackBarView::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    LiveStackPane* live = owner_ ? owner_->owner() : nullptr;
    if (!getFrame() || !(buttons & kit::kLButton) || !live)
        return kit::kMouseHandled;
    int handle = kLeftEdge;
    // A negative result means no part was hit; dragged_ then stays negative, and the moves that
    // follow are ignored.
    dragged_ = live->stackHitTest(row_, where, false, &handle);
    handle_ = handle;
    if (dragged_ < 0)
        return kit::kMouseHandled;
    // The zone is read once, at the press. Later moves are measured against these start values,
    // not against the zone as already dragged.
    const StackZone zone = live->stackZone(dragged_);
    press_ = where;
    last_ = where;
    startRight_ = zone.right;
    switch (handle_) {
    case kLeftEdge:
    case kWhole:
        startValue_ = zone.left;
        break;
    case kLeftRamp:
        startValue_ = zone.leftRamp;
        break;
    case kRightRamp:
        // Negated so that the value rises as the pointer goes right, like the other handles: a
        // ramp of 10 starts at -10, and the shorter ramp of 8 is -8.
        startValue_ = -zone.rightRamp;
        break;
    default:
        startValue_ = zone.right;
        break;
    }
    return kit::kMouseHandled;
}

std::int32_t StackBarView::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    LiveStackPane* live = owner_ ? owner_->owner() : nullptr;
    // A move to the same point as the last one is dropped, so the part is not dragged and redrawn
    // for nothing.
    if (!getFrame() || !(buttons & kit::kLButton) || dragged_ < 0 || !live || where == last_)
        return kit::kMouseHandled;
    last_ = where;
    // Whole pixels, then whole values: C's division truncates towards zero.
    const int steps = int(std::trunc(where.x - press_.x)) / 6;
    // The steps count from the press point, not from the last move, so slow drags add up and
    // rounding does not build up. 17 pixels to the right give 2 steps, 5 pixels to the left give
    // 0.
    live->dragStackPart(dragged_, handle_, steps, startValue_, startRight_);
    setDirty(true);
    return kit::kMouseHandled;
}

std::int32_t StackBarView::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    (void)where;
    (void)buttons;
    // Ends the drag: onMouseMoved does nothing until a new press hits a part.
    dragged_ = -1;
    return kit::kMouseHandled;
}

// ---------------------------------------------------------------- StackPane

void StackPane::setShapeColours(const kit::Color& fill, const kit::Color& line)
{
    // Stored opaque, since the fill gets its own alpha when a shape is coloured. Shapes that exist
    // already change only when recolourBars runs on their pane.
    gFill = opaque(fill);
    gLine = opaque(line);
}

kit::Color StackPane::fillColour() { return gFill; }

kit::Color StackPane::lineColour() { return gLine; }

// The tags are offsets from parameterBase: 2 on/off, 3 mode, 4 split axis, 5 controller, 6 label
// form, 7 channel. This pane is the listener of these controls, and valueChanged decides which
// changes go on to the owner.
StackPane::StackPane(int x, int y, std::int32_t parameterBase, LiveStackPane* owner, const kit::Color& markerColour,
                     const Images& images)
    : GOPane(owner, -1), x_(x), y_(y), owner_(owner)
{
    const kit::Rect window(0, 0, 1160, 670);
    setViewSize(window, false);
    setMouseableArea(window);
    const kit::Color menuColour = themeColors[0];

    // 1. Title.
    if (images.title && images.title->getWidth() > 0) {
        title_ = new ImageControl(x + 13, y + 96, images.title, nullptr, -1);
        title_->setMouseEnabled(false);
        addView(title_);
    }
    // 2. Label form.
    labelMenu_ = new PopupMenu(x + 700, y + 113, this, parameterBase + 6, false, false, 0, 163);
    for (const char* text : {"Show Name", "Show Part # ", "Show Name and #"})
        labelMenu_->addEntry(text);
    PopupMenu::applyStandardLook(labelMenu_, menuColour, false);
    resizeControl(labelMenu_, 163, 22);
    addControl(labelMenu_);
    // 3. Stack on/off.
    onOff_ = new ToggleButton(x + 347, y + 109, this, parameterBase + 2, BitmapCache::getBitmap(kOnOffId));
    addControl(onOff_);
    // 4. Stack presets: whole stacks saved and loaded as files of the kind "stack".
    SimpleString folder;
    presetFolder(owner_ ? owner_->master() : nullptr, folder);
    presetMenu_ = new ProtectedPresetMenu(x + 510, y + 110, this, this, folder, SimpleString(kPresetKind), true, false,
                                          false, "Stack Preset", true, 0, 100);
    presetMenu_->selectIndex(0);
    presetMenu_->setBackground(nullptr);
    resizeControl(presetMenu_, 100, 20);
    presetMenu_->setFixedLabel("Stack Preset");
    // No picture carries the menu's name here: the menu writes it itself.
    presetMenu_->setStyle(presetMenu_->getStyle() & ~kit::kNoTextStyle);
    presetMenu_->setFontColor(menuColour);
    addControl(presetMenu_);
    placeCaptions(this, CaptionSet::StackHeader, x, y);
    // 5. Split axis.
    splitSelector_ = new StripSwitch(x + 335, y + 149, 3, images.splitSelector, this, parameterBase + 4, nullptr, 0,
                                     true);
    addControl(splitSelector_);
    // 6. Controller: 0 and 32 (bank select) are shown greyed and cannot be chosen.
    controllerMenu_ = new PopupMenu(x + 126, y + 113, this, parameterBase + 5, false, false, 0, 83);
    // The greyed controllers keep their entries, so that an entry's index equals its controller
    // number; noteControllerValue compares the two directly.
    for (int n = 0; n < 128; ++n) {
        char text[24];
        if (n == 0 || n == 32)
            std::snprintf(text, sizeof text, "%sCC:%d", "-G", n);
        else
            std::snprintf(text, sizeof text, "CC:%d", n);
        controllerMenu_->addEntry(text);
    }
    PopupMenu::applyStandardLook(controllerMenu_, menuColour, false);
    resizeControl(controllerMenu_, 83, 22);
    // Starts at CC 1, because entry 0 is one of the greyed ones.
    controllerMenu_->selectIndex(1);
    addControl(controllerMenu_);
    // 7. Channel.
    channelMenu_ = new PopupMenu(x + 32, y + 113, this, parameterBase + 7, false, false, 0, 83);
    // "Any" takes index 0, so channel c stands at index c.
    channelMenu_->addEntry("Any");
    for (int c = 1; c <= 16; ++c) {
        char text[16];
        std::snprintf(text, sizeof text, "CH:%d", c);
        channelMenu_->addEntry(text);
    }
    PopupMenu::applyStandardLook(channelMenu_, menuColour, false);
    resizeControl(channelMenu_, 83, 22);
    addControl(channelMenu_);
    // 8. Grid.
    grid_ = new ImageControl(kAreaLeft, y + 190, images.grid, nullptr, -1);
    grid_->setMouseEnabled(false);
    addView(grid_);
    // 9. Legend.
    legend_ = new StripSwitch(kAreaLeft, y + 505, 4, BitmapCache::getBitmap(kLegendId), nullptr, -1, nullptr, 0,
                              true);
    legend_->setMouseEnabled(false);
    addView(legend_);
    // 10. Keyboard: the octave pictures side by side, the eleventh a partial one.
    kit::Bitmap* octave = images.octave ? images.octave : BitmapCache::getBitmap(kOctaveId);
    kit::Bitmap* last = images.lastOctave ? images.lastOctave : BitmapCache::getBitmap(kLastOctaveId);
    // The picture's width is the step from one octave to the next. Without a usable picture 72 is
    // taken, which puts octave 3 at 328 + 216 = 544.
    const int w = octave && octave->getWidth() > 0 ? int(octave->getWidth()) : 72;
    for (int k = 0; k < kOctaves; ++k) {
        octaves_[k] = new PushButton(328 + k * w, y + 521, nullptr, -1, k == kOctaves - 1 ? last : octave, false);
        octaves_[k]->setMouseEnabled(false);
        addView(octaves_[k]);
    }
    // 11. The overlay redrawn whenever a marker moves.
    // Over the legend's keys, up to the window's right edge.
    overlay_ = new WhiteTextLabel(327, y + 521, nullptr, 1160 - 327 - 20, 40);
    overlay_->setMouseEnabled(false);
    addView(overlay_);
    // 12. Bar rows, each with the bar menu; its owner runs the commands.
    StringList texts;
    // The order matters, as prepareContextMenu and relabelPart reach entries by index. Counted
    // from 0 with the separators, latch mode is 2, the triggers are 5 to 8 and the add-part
    // entries begin at 10.
    for (const char* text : {"Remove this part", "Popup browser to choose new patch", "Latch mode",
                             "All notes off (panic)", "-", "Trigger immediate", "Trigger next 1/16",
                             "Trigger next beat", "Trigger next bar", "-"})
        texts.addCString(text);
    for (int p = 0; p < kParts; ++p) {
        char text[32];
        std::snprintf(text, sizeof text, "Add part %d to this bar", p + 1);
        texts.addCString(text);
    }
    // One menu serves all the rows, so it does not know which part was clicked; prepareContextMenu
    // finds that out from the pointer's position.
    barMenu_ = new ContextMenu(owner_, texts);
    barMenu_->prepareOwner = this;
    for (int b = 0; b < kBars; ++b) {
        bars_[b] = new StackBarView(kit::Rect::ofSize(331, y + 191 + kBarPitch * b, 769, 39), b, this);
        setContextMenu(barMenu_, bars_[b]);
        addView(bars_[b]);
    }
    // 13. Shapes, hidden until their part joins the stack.
    for (int p = 0; p < kParts; ++p) {
        // The position is a placeholder outside the window; layoutShapes sets the real rectangle
        // and points once the part has a bar.
        shapes_[p] = new PolyLineView(2000, 2000, 768, 30, nullptr, 1, nullptr);
        shapes_[p]->setMouseEnabled(false);
        shapes_[p]->setFontColor(kit::kWhite);
        shapes_[p]->setFrameColor(gLine);
        shapes_[p]->fillColour = withAlpha(gFill, kFillAlpha);
        shapes_[p]->setVisible(false);
        addView(shapes_[p]);
    }
    // 14. and 15. Markers.
    for (TextLabel*& marker : keyMarkers_) {
        marker = makeMarker(39, markerColour);
        addView(marker);
    }
    for (TextLabel*& marker : activityMarkers_) {
        marker = makeMarker(40, gFill);
        addView(marker);
    }
    // 16. Mode receiver: shows "mapMode" off the page.
    modeReceiver_ = new WhiteTextLabel(-100, -100, this, 30, 30);
    modeReceiver_->setTag(parameterBase + 3);
    modeReceiver_->setMouseEnabled(false);
    // Holds the mode for the page; nothing of it is shown.
    modeReceiver_->setVisible(false);
    addControl(modeReceiver_);

    // Runs after everything is built, because relabelPart writes to the shapes and the bar menu,
    // and showSplitLegend uses the legend, octaves, markers and overlay. The negative values ask
    // relabelPart to read latch and trigger from the master.
    for (int p = 0; p < kParts; ++p)
        relabelPart(p, nullptr, -1.0f, -1.0f);
    showSplitLegend(kLegendC3);
}

StackPane::~StackPane()
{
    // The rows drop their pointers to the shared menu before they are deleted, so none of them can
    // reach it any more. The pane then gives the menu up itself, once and last.
    for (StackBarView* bar : bars_)
        if (bar && bar->contextMenu == barMenu_)
            bar->contextMenu = nullptr;
    deleteOwnedViews();
    if (barMenu_)
        barMenu_->forget();
}

void StackPane::presetFolder(DadudOzuduv* master, SimpleString& out)
{
    factoryPresetFolder(master, "Stack", out);
}

void StackPane::notifySubPanes(std::int32_t code)
{
    // Done for every code, so that the menu shows its prompt again whatever the notice was.
    if (presetMenu_)
        presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

void StackPane::menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where)
{
    (void)zero;
    if (phase == 0)
        prepareContextMenu(menu, where);
}

void StackPane::prepareContextMenu(PopupMenu* menu, const kit::Point& where)
{
    if (!menu || menu != barMenu_ || !owner_)
        return;
    // Ticks from the last opening are cleared first. If no part lies under the pointer the menu
    // therefore opens without any tick.
    for (int k = 0; k < kMenuEntries; ++k)
        menu->checkEntry(k, false);
    int p = -1;
    for (int b = 0; b < kBars && p < 0; ++b) {
        int handle = 0;
        // The point is in frame coordinates, so it is converted for each row before the test; the
        // first row that reports a part ends the search.
        const int found = owner_->stackHitTest(b, bars_[b]->frameToLocal(where), true, &handle);
        if (found >= 0)
            p = found;
    }
    if (p < 0 || p >= kParts)
        return;
    // The same threshold as in relabelPart, so the tick and the word "latch" in the label agree.
    if (parameter(kFirstLatch + p) > 0.01f)
        menu->checkEntry(kLatchEntry, true);
    // Clamped to the four trigger entries, so that an odd value cannot tick a separator or an
    // add-part entry.
    const int t = std::clamp(choice(kFirstTrigger + p), 0, 3);
    menu->checkEntry(kFirstTriggerEntry + t, true);
}

bool StackPane::saveStackRamps(const char* path)
{
    // Without a mapper or a path the save fails silently; the alert is kept for a file that could
    // not be written.
    InputMapper* mapper = owner_ ? owner_->mapper() : nullptr;
    if (!mapper || !path)
        return false;
    SimpleString text;
    XmlDocument document(&text);
    XmlElement root;
    document.beginWriting(root);
    InputMapper::writeZones(mapper->zoneSet(), root, 0);
    // A new file beside the old one, put in its place once whole.
    const bool written = replaceFileContents(path, text.text(), std::strlen(text.text())) == 1;
    if (!written) {
        char message[2048];
        std::snprintf(message, sizeof message, "Cannot write to file %s\n", path);
        AlertReporter().showAlert("Error", message);
    }
    return written;
}

void StackPane::loadStackRamps(const char* path)
{
    InputMapper* mapper = owner_ ? owner_->mapper() : nullptr;
    if (!mapper || !owner_)
        return;
    ArchiveXmlDocument document(SimpleString(path ? path : ""));
    XmlElement top;
    XmlElement root;
    // The steps stop at the first failure, so a null path is never loaded. The first child must
    // carry the preset root's name; a readable file of another kind is refused like a missing one.
    const bool found = path && document.load(top) && top.nextChild(root) && root.name.compare(kPresetRoot) == 0;
    if (!found) {
        char message[2048];
        std::snprintf(message, sizeof message, "Cannot read file %s\n", path ? path : "");
        AlertReporter().showAlert("Error", message);
    } else {
        owner_->replaceStack(root);
    }
    // Runs after a failure too; in that case the stack was not replaced and the page shows it as
    // it was.
    owner_->refreshStack();
}

bool StackPane::savePreset(const SimpleString& path, std::int32_t kind)
{
    (void)kind;
    return saveStackRamps(path.text());
}

void StackPane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    (void)kind;
    loadStackRamps(path.text());
}

// These are the controls whose changes valueChanged passes to the owner. The preset menu and the
// mode receiver are left out, so theirs take the base's way.
bool StackPane::ownsControl(const kit::Control* control) const
{
    return control && (control == labelMenu_ || control == onOff_ || control == splitSelector_
                       || control == controllerMenu_ || control == channelMenu_);
}

const std::string& StackPane::partName(int part) const
{
    return part >= 0 && part < kParts ? names_[part] : kUnnamedStackPart;
}

const std::string& StackPane::addPartEntryText(int part) const
{
    return part >= 0 && part < kParts ? addPartTexts_[part] : kUnnamedStackPart;
}

// Without a master every parameter reads as 0, so callers need no check of their own.
float StackPane::parameter(std::int32_t index) const
{
    DadudOzuduv* master = owner_ ? owner_->master() : nullptr;
    return master ? master->getParameter(index) : 0.0f;
}

int StackPane::choice(std::int32_t index) const { return parameterValueToIndex(parameter(index)); }

int StackPane::legendState() const { return legend_ ? legend_->getIndex() : 0; }

// Builds the part's menu entry and the text on its shape. A negative latch or trigger means "read
// it from the master"; setParameter passes the one that has just arrived. For part index 1 named
// "Pad", label form 2, latch on and trigger 1, the shape reads "Pad - Part 2 (latch, next 1/16)".
void StackPane::relabelPart(int part, const char* name, float latch, float trigger)
{
    if (part < 0 || part >= kParts)
        return;
    // The conditional makes a new string before the assignment, so name may point into
    // names_[part] itself, as it does when setParameter calls. A null or empty name becomes
    // "Unnamed".
    names_[part] = name && *name ? name : kUnnamedStackPart;
    char text[512];
    std::snprintf(text, sizeof text, "Add part %d - %s", part + 1, names_[part].c_str());
    addPartTexts_[part] = text;
    if (kit::MenuItem* entry = barMenu_ ? barMenu_->getEntry(kFirstAddPartEntry + part) : nullptr)
        entry->setTitle(text);

    std::string label;
    char number[16];
    std::snprintf(number, sizeof number, "Part %d", part + 1);
    switch (choice(kLabelParameter)) {
    case 0:
        label = names_[part];
        break;
    case 1:
        label = number;
        break;
    case 2:
        label = names_[part] + " - " + number;
        break;
    default:
        break;
    }
    if (latch < 0)
        latch = parameter(kFirstLatch + part);
    if (trigger < 0)
        trigger = parameter(kFirstTrigger + part);
    const bool latched = latch > 0.01f;
    const int t = parameterValueToIndex(trigger);
    // Trigger 0 is the immediate one and is not written, so a part without latch gets no brackets
    // at all.
    if (latched || t != 0) {
        label += " (";
        if (latched)
            label += "latch";
        if (t != 0) {
            if (latched)
                label += ", ";
            switch (t) {
            case 1:
                label += "next 1/16";
                break;
            case 2:
                label += "next beat";
                break;
            case 3:
                label += "next bar";
                break;
            default:
                break;
            }
        }
        label += ")";
    }
    shapes_[part]->setText(label.c_str());
    shapes_[part]->setDirty(true);
}

// Full colours mean that the stack itself plays. In the live modes the bars are white where the
// stack is switched into the block and at half brightness where it is not; in the remaining modes
// they are at half brightness.
void StackPane::recolourBars()
{
    const int m = choice(kLiveModeParameter);
    for (int p = 0; p < kParts; ++p) {
        kit::Color line = gLine;
        kit::Color fill = gFill;
        if (m == InputMapper::kModeLive || m == InputMapper::kModeDualLive) {
            // Plain live mode has one switch, index 0, for all parts. In dual live mode parts 0 to
            // 3 look at switch 1 and parts 4 upwards at switch 2.
            const int block = m == InputMapper::kModeLive ? 0 : (p < 4 ? 1 : 2);
            if (parameter(kStackInLiveParameters[block]) != 0.0f) {
                line = kit::kWhite;
                fill = kit::kWhite;
            } else {
                line = scaleColor(gLine, 0.5f);
                fill = scaleColor(gFill, 0.5f);
            }
        } else if (m != InputMapper::kModeStack) {
            line = scaleColor(gLine, 0.5f);
            fill = scaleColor(gFill, 0.5f);
        }
        PolyLineView* s = shapes_[p];
        s->setFrameColor(line);
        s->fillColour = withAlpha(fill, kFillAlpha);
        s->setFontColor(kit::kWhite);
        s->setDirty(true);
    }
}

void StackPane::showSplitLegend(int state)
{
    // The caller only says that a keyboard legend is wanted; which of the two appears follows the
    // note display setting. Asking for C3 can thus show C4.
    if (state == kLegendC3 || state == kLegendC4)
        state = choice(kSingleNoteDisplayParameter) == 1 ? kLegendC4 : kLegendC3;
    state = std::clamp(state, 0, 3);
    legend_->setIndex(state);
    // The octave pictures belong to the keyboard legends only and are hidden under the other two.
    const bool keys = state == kLegendC3 || state == kLegendC4;
    for (PushButton* key : octaves_)
        setViewVisible(key, keys);
    showLearnedKeys();
    overlay_->setDirty(true);
}

// keyboardKeyPosition counts from the keyboard's left edge, and 328 is where the first octave
// picture starts. All three pointers must be valid, as they are written without a check.
void StackPane::keyRect(int note, int* left, int* width, bool* white) const
{
    int w = 0;
    const int kx = keyboardKeyPosition(note, &w);
    *left = 328 + kx;
    *width = w;
    *white = isWhiteKey(note);
}

void StackPane::showLearnedKeys()
{
    // All markers are hidden before any is placed, so a key that is no longer learned loses its
    // marker, and a legend without keys shows none.
    for (TextLabel* marker : keyMarkers_)
        setViewVisible(marker, false);
    overlay_->setDirty(true);
    const int state = legendState();
    if (state != kLegendC3 && state != kLegendC4)
        return;
    DadudOzuduv* master = owner_ ? owner_->master() : nullptr;
    if (!master)
        return;
    // Called from the learn manager's own notice, the table's lock is already held.
    const int lockHeld = master->isNotifyingOnThisThread() ? 1 : 0;
    int next = 0;
    // Markers are handed out from the lowest note up. When they run out the search stops, and
    // higher learned keys stay unmarked.
    for (int n = 1; n <= 119 && next < kMarkers; ++n) {
        if (!master->findLearn(-1, -1, n, -1, kNoteOnKind, nullptr, 0, lockHeld))
            continue;
        int left = 0, width = 0;
        bool white = false;
        keyRect(n, &left, &width, &white);
        // Marks the lower end of the key with an 8 pixel square. With y_ 0 a white key has top 547
        // and bottom 547 + 14 - 3 = 558, a black one top 522 and bottom 522 + 23 - 2 = 543.
        const int top = y_ + 522 + (white ? 25 : 0);
        const int height = white ? 14 : 23;
        const int bottom = top + height - 2 - (white ? 1 : 0);
        // The middle of the key plus half a pixel: left 400 and width 10 give 405.5, so the marker
        // runs from 401.5 to 409.5.
        const double c = (2.0 * left + width) / 2.0 + 0.5;
        TextLabel* marker = keyMarkers_[next++];
        place(marker, c - 4, bottom - 8, c + 4, bottom);
        setViewVisible(marker, true);
    }
}

void StackPane::showActivityMarkers(const int* notes, const int* velocities, int controllerValue)
{
    for (TextLabel* marker : activityMarkers_)
        if (marker->isVisible())
            setViewVisible(marker, false);
    int next = 0;
    // Takes the next free marker without checking for one, so the loops test next against kMarkers
    // first. Value 64 covers x 714 to 720, one axis step wide.
    auto valueMarker = [&](int v) {
        TextLabel* marker = activityMarkers_[next++];
        place(marker, 330 + 6 * v, y_ + 522, 336 + 6 * v, y_ + 561);
        setViewVisible(marker, true);
    };
    // The split axis decides which input is shown: one marker for each sounding velocity, one for
    // each held note, or a single one for the controller. Either array may be null and then gives
    // no marker.
    switch (choice(kSplitParameter)) {
    case InputMapper::kSplitVelocity:
        for (int i = 0; velocities && i < 128 && next < kMarkers; ++i)
            if (velocities[i] > 0)
                valueMarker(i);
        break;
    case InputMapper::kSplitNote:
        for (int j = 0; notes && j < 128 && next < kMarkers; ++j) {
            if (notes[j] <= 0)
                continue;
            int left = 0, width = 0;
            bool white = false;
            keyRect(j, &left, &width, &white);
            // White keys are marked on their lower part, 25 pixels further down, where the black
            // keys do not reach.
            const int top = y_ + (white ? 547 : 522);
            TextLabel* marker = activityMarkers_[next++];
            place(marker, left, top, left + width, top + (white ? 14 : 23));
            setViewVisible(marker, true);
        }
        break;
    default:
        // A negative value means that there is nothing to show. The cap at 127 keeps the marker
        // inside the axis, ending at 336 + 762 = 1098.
        if (controllerValue >= 0)
            valueMarker(std::min(controllerValue, 127));
        break;
    }
    overlay_->setDirty(true);
}

void StackPane::noteControllerValue(int controller, int value)
{
    InputMapper* mapper = owner_ ? owner_->mapper() : nullptr;
    if (controller < 0 || controller > 127)
        return;
    // The value is stored in every mode, so the mapper has it when the stack is switched on later;
    // only the redraw depends on what the page shows.
    if (mapper)
        mapper->setControllerValue(controller, value);
    if (choice(kLiveModeParameter) == InputMapper::kModeStack
        && choice(kSplitParameter) == InputMapper::kSplitByController && choice(kControllerParameter) == controller)
        overlay_->setDirty(true);
}

// Expects one zone for each part, in part order. A negative bar means that the part is not in the
// stack, and its shape is hidden.
void StackPane::layoutShapes(const StackZone* zones)
{
    for (int p = 0; p < kParts; ++p) {
        const StackZone& z = zones[p];
        PolyLineView* s = shapes_[p];
        if (z.bar < 0) {
            setViewVisible(s, false);
            continue;
        }
        setViewVisible(s, true);
        // The inner ends of the ramps, where the bar reaches full height. Left 20 with ramp 10
        // gives x 511, and right 100 without a ramp gives 931, so the label's middle starts at
        // 721.
        const int x1 = stackAxisToX(z.left + z.leftRamp);
        const int x2 = stackAxisToX(z.right - z.rightRamp);
        // Half the label's width at 6 pixels a character keeps it inside the area.
        const int h = 3 * int(std::strlen(s->text()));
        int u = (x1 + x2) / 2;
        // With a label of 6 characters h is 18, and the middle is kept between 348 and 1080.
        if (u < 330 + h)
            u = 330 + h;
        else
            u = std::min(u, 1098 - h);
        const int top = y_ + 190 + 1 + kBarPitch * z.bar;
        // The view reaches 2000 pixels to each side of u, so its middle carries the label while
        // the points, given in window coordinates, stay inside it.
        s->setViewSize(kit::Rect(u - 2000, top - 3, u + 2000, top + 33), true);
        // Points of the previous layout go first, or the new outline would be added to the old
        // one. The four points then run from the lower left over the top to the lower right.
        s->CurvePointList::clear();
        s->addPoint(stackAxisToX(z.left), top + 31);
        s->addPoint(x1, top);
        s->addPoint(x2, top);
        s->addPoint(stackAxisToX(z.right), top + 31);
        s->setDirty(true);
    }
    // Passing the current state back looks up the note display setting again and places the
    // learned-key markers anew.
    showSplitLegend(legendState());
    for (StackBarView* b : bars_)
        b->setDirty(true);
}

void StackPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (owner_ && ownsControl(control))
        owner_->valueChanged(context, control);
    else
        GOPane::valueChanged(context, control);
}

void StackPane::setParameter(std::int32_t index, float value)
{
    // The Live page's own switches are none of this page's business.
    if (index == kLiveOnOffParameter || index == kDualOnOffParameter)
        return;
    // The stored name is passed back unchanged and the new value is used directly, while -1 lets
    // the other of the two come from the master.
    if (index >= kFirstLatch && index < kFirstLatch + kParts)
        relabelPart(index - kFirstLatch, names_[index - kFirstLatch].c_str(), value, -1.0f);
    else if (index >= kFirstTrigger && index < kFirstTrigger + kParts)
        relabelPart(index - kFirstTrigger, names_[index - kFirstTrigger].c_str(), -1.0f, value);
    // Latch and trigger changes reach the base too, after the relabelling; only the two switches
    // above are held back.
    GOPane::setParameter(index, value);
}
