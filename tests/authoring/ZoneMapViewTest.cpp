// The zone map view drawn into an off-screen context and probed at chosen pixels,
// and its mouse, drop and context-menu paths checked through a recording listener.
#include "DrawContext.h"
#include "DrumKitKeymap.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampledInstrument.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "ZoneMapView.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the zone editor pane: a press selects the point's note and velocity
// the way the pane does, everything else is recorded.
struct RecordingZoneMapListener : ZoneMapListener {
    // The press handler writes its result back through this pointer; while it is null, events are
    // still recorded but no selection moves.
    ZoneMapView* view = nullptr;
    InstrumentMultisample* instrument = nullptr;
    DrumKitKeymap* keymap = nullptr;
    bool zmap = false;
    std::vector<int> mouseKinds;
    // Holds the choice values in order of arrival. A value of -1 is a real entry here, so an empty
    // vector is what means that no call came.
    std::vector<int> choices;
    // The -1 start values cannot be confused with a drop at note 0, velocity 0, which is a valid
    // position.
    int dropNote = -1;
    int dropVelocity = -1;
    int dropCalls = 0;
    std::vector<std::string> dropped;
    // Note and velocity packed into one number as note * 1000 + velocity, so 50/20 becomes 50020.
    // It is taken inside the callback, which lets a test check what was selected at that moment
    // and not just afterwards.
    int selectedAtChoice = -1;

    void zoneMapMouse(int kind, const kit::Point& where, std::int32_t) override
    {
        mouseKinds.push_back(kind);
        // Only kind 0, the press, changes the selection. Moves, releases and drags are logged and
        // leave it alone.
        if (kind == 0 && view) {
            int note = 0;
            int velocity = 0;
            view->noteAndVelocityAt(where, note, velocity);
            view->selectedNote = note;
            view->selectedVelocity = velocity;
        }
    }
    void zoneMapDropFiles(int note, int velocity, const StringList& paths) override
    {
        ++dropCalls;
        dropNote = note;
        dropVelocity = velocity;
        // Keeps the paths of the latest drop only, so an empty drop leaves an empty list, while
        // dropCalls goes on counting across drops.
        dropped.clear();
        for (int i = 0; i < paths.count(); ++i)
            dropped.push_back(paths.item(i)->text());
    }
    void zoneMapDeleteChoice(int choice) override
    {
        choices.push_back(choice);
        if (view)
            selectedAtChoice = view->selectedNote * 1000 + view->selectedVelocity;
    }
    InstrumentMultisample* currentInstrument() override { return instrument; }
    DrumKitKeymap* drumKeymap() override { return keymap; }
    bool isZmapMode() override { return zmap; }
};

// An instrument whose zones each own a bundle of velocity layers.
struct ZoneMapFixture {
    // Zones keep a raw pointer to this group. It is declared before the instrument so that it is
    // destroyed after it.
    std::unique_ptr<SampledInstrument> group = std::make_unique<SampledInstrument>("Fixture");
    std::unique_ptr<InstrumentMultisample> instrument = std::make_unique<InstrumentMultisample>("Fixture");

    // Builds one zone with one bundle holding a single stack, and one velocity layer per pair of
    // minimum and maximum. An empty list still gives a zone and a bundle, but no layer. The lowest
    // pitch doubles as the bundle's number, so each zone of a fixture needs its own minPitch.
    void addZone(int minPitch, int maxPitch, const std::vector<std::pair<int, int>>& layers)
    {
        const std::string name = "Zone " + std::to_string(minPitch);
        auto* bundle = new HitBundle(name.c_str());
        // The zone is never handed the bundle itself. It gets the same number as its hitKind
        // below, together with the group that holds the bundle, so the two numbers have to stay
        // equal.
        bundle->bundleKind = minPitch;
        auto* stack = new LayerHitStack("DI");
        for (const auto& span : layers) {
            auto* layer = new HitVelocity();
            layer->minimum = span.first;
            layer->maximum = span.second;
            stack->addHitVelocity(layer);
        }
        bundle->addLayerHitStack(stack);
        group->bundles.addObject(bundle, 1);
        auto* zone = new MultisampleZone();
        zone->minPitch = minPitch;
        zone->maxPitch = maxPitch;
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->hitKind = minPitch;
        zone->names.group = group.get();
        instrument->addZone(zone, 0);
    }
};

// The origin is away from 0/0 on purpose of the probes: a position computed without the view's
// offset would be 10 pixels off, more than one 6-pixel column.
constexpr int kMapLeft = 10;
constexpr int kMapTop = 5;

// Couples a view with its listener and an off-screen context. Tests declare the fixture or keymap
// before this object, so that whatever the listener points to outlives the view.
struct DrawnMap {
    RecordingZoneMapListener listener;
    // Columns are 6 pixels wide and velocity steps 2 pixels high; the probe formulas below repeat
    // these two numbers and must change with them. The listener is declared first because its
    // address is passed here.
    ZoneMapView* view = new ZoneMapView(kMapLeft, kMapTop, 6, 2, nullptr, &listener);
    std::unique_ptr<kit::DrawContext> context;
    DrawnMap() { listener.view = view; }
    // The view is released by forget(), not delete. This runs before the members are destroyed, so
    // the listener still exists while the view goes away.
    ~DrawnMap() { view->forget(); }
    void draw()
    {
        // Each draw starts on a new context, since translucent fills painted over an earlier
        // picture would blend into different colours. The spare 20 pixels on the right leave room
        // to probe beyond the map.
        context = std::make_unique<kit::DrawContext>(kMapLeft + 130 * 6 + 20, kMapTop + 257 + 10);
        view->draw(context.get());
    }
    // The centre of a note column at a velocity row.
    kit::Color at(int note, int velocity) const
    {
        // Velocity grows upwards from bottom(), which is one past the last pixel row. With
        // bottom() at 262, note 53 at velocity 100 is x = 10 + 318 + 3 = 331 and y = 262 - 200 - 1
        // = 61; velocity 0 lands on row 261.
        return context->pixelAt(kMapLeft + note * 6 + 3, view->bottom() - velocity * 2 - 1);
    }
    kit::Point pointOf(int note, int velocity) const
    {
        // Same formula as at(), so a click or drop made here hits exactly the pixel that at()
        // reads for that note and velocity.
        return kit::Point(kMapLeft + note * 6 + 3, view->bottom() - velocity * 2 - 1);
    }
};

bool looksLike(const kit::Color& c, int r, int g, int b)
{
    // The margin of 12 per channel absorbs rounding in the blending, yet is far smaller than the
    // distance between the fills told apart below.
    return std::abs(c.red - r) <= 12 && std::abs(c.green - g) <= 12 && std::abs(c.blue - b) <= 12;
}

// A fill of the given opacity over the map background, as the map shows it.
bool looksLikeOverBackground(const kit::Color& c, int r, int g, int b, int alpha)
{
    // Mixes the fill with the background 8/57/85. Yellow at opacity 200 comes out near 201/212/18,
    // white at 250 near 250/251/251 and grey at 100 near 80/109/126.
    const double a = alpha / 255.0;
    return looksLike(c, int(r * a + 8 * (1 - a)), int(g * a + 57 * (1 - a)), int(b * a + 85 * (1 - a)));
}

bool isYellow(const kit::Color& c) { return looksLikeOverBackground(c, 255, 255, 0, 200); }
bool isWhite(const kit::Color& c) { return looksLikeOverBackground(c, 255, 255, 255, 250); }
bool isGrey(const kit::Color& c) { return looksLikeOverBackground(c, 192, 192, 192, 100); }
// An outline line between two pixel rows: cyan stronger than anything else there.
bool isCyanish(const kit::Color& c) { return c.green > 180 && c.blue > 180 && c.red < 140; }

}  // namespace

TEST(ZoneMapView, SpansThirteenColumnsAndOneHundredTwentyEightRowsOfTheGivenSizes)
{
    DrawnMap map;
    const kit::Rect& r = map.view->getViewSize();
    EXPECT_EQ(r.left, kMapLeft);
    EXPECT_EQ(r.top, kMapTop);
    // 130 columns of 6 pixels plus one closing pixel make 781; 128 velocities of 2 pixels plus one
    // make 257.
    EXPECT_EQ(r.width(), 781);
    EXPECT_EQ(r.height(), 257);
    EXPECT_EQ(map.view->bottom(), kMapTop + 257);
}

TEST(ZoneMapView, WithoutInstrumentDrawsBackgroundAndNoteLinesOnly)
{
    DrawnMap map;
    map.draw();
    // Inside a column: the map background, at every height.
    for (int velocity : {1, 60, 126})
        EXPECT_TRUE(looksLike(map.at(60, velocity), 8, 57, 85)) << velocity;
    // On note lines: the line colour, octave lines two pixels wide.
    const int y = map.view->bottom() - 100;
    // Note lines sit on the left edge of a column, at multiples of 6. The probes above pass
    // between them because at() looks 3 pixels further right.
    EXPECT_TRUE(looksLike(map.context->pixelAt(kMapLeft + 7 * 6, y), 70, 73, 86));
    EXPECT_TRUE(looksLike(map.context->pixelAt(kMapLeft + 12 * 6, y), 70, 73, 86));
    // The octave line at note 12 also covers the pixel to its left, which is still part of column
    // 11.
    EXPECT_TRUE(looksLike(map.context->pixelAt(kMapLeft + 12 * 6 - 1, y), 70, 73, 86));
    EXPECT_TRUE(looksLike(map.context->pixelAt(kMapLeft + 128 * 6, y), 70, 73, 86));
    // Columns 128 and 129 stay empty: nothing but the pane behind.
    EXPECT_EQ(map.context->pixelAt(kMapLeft + 129 * 6 + 3, y).alpha, 0);
    EXPECT_TRUE(map.listener.mouseKinds.empty());
}

TEST(ZoneMapView, VelocityLayersDrawStackedAndAClickSelectsTheUpperOne)
{
    ZoneMapFixture fixture;
    fixture.addZone(48, 59, {{0, 63}, {64, 127}});
    DrawnMap map;
    map.listener.instrument = fixture.instrument.get();
    map.draw();
    // Twelve columns wide, light grey over the background (selection 60/60 is outside).
    for (int note : {48, 53, 59})
        for (int velocity : {10, 100})
            EXPECT_FALSE(looksLike(map.at(note, velocity), 8, 57, 85)) << note << "/" << velocity;
    EXPECT_TRUE(looksLike(map.at(47, 100), 8, 57, 85));
    EXPECT_TRUE(looksLike(map.at(60, 100), 8, 57, 85));
    const kit::Color lower = map.at(53, 10);
    EXPECT_TRUE(isGrey(lower));
    // Exact equality, not a tolerance: two unselected layers must get the very same fill.
    EXPECT_EQ(lower, map.at(53, 100));
    // The seam between the layers carries the cyan outline.
    // Both layers' edges meet on this row: the lower one's top and the upper one's bottom.
    const int seamY = map.view->bottom() - 64 * 2 - 1;
    const kit::Color seam = map.context->pixelAt(kMapLeft + 53 * 6 + 3, seamY);
    EXPECT_TRUE(isCyanish(seam)) << int(seam.red) << "," << int(seam.green) << "," << int(seam.blue);

    kit::Point click = map.pointOf(53, 100);
    // The press travels through the view to the recording listener, which asks noteAndVelocityAt
    // for the position and stores 53/100 as the selection. The next draw picks it up.
    EXPECT_EQ(map.view->onMouseDown(click, 1), 1);
    EXPECT_EQ(map.view->selectedNote, 53);
    EXPECT_EQ(map.view->selectedVelocity, 100);
    map.draw();
    EXPECT_TRUE(isWhite(map.at(53, 100)));
    // Note 48 at velocity 127 is the far corner of the upper layer, so the whole rectangle turns
    // white and not just the clicked column. The lower layer must keep its earlier colour exactly.
    EXPECT_TRUE(isWhite(map.at(48, 127)));
    EXPECT_EQ(map.at(53, 10), lower);
}

TEST(ZoneMapView, EditAllTurnsEveryOtherRectangleYellow)
{
    ZoneMapFixture fixture;
    fixture.addZone(48, 59, {{0, 63}, {64, 127}});
    fixture.addZone(60, 71, {{0, 127}});
    fixture.addZone(72, 72, {{0, 40}, {41, 90}, {91, 127}});
    DrawnMap map;
    map.listener.instrument = fixture.instrument.get();
    // Selects the 64 to 127 layer of the first zone directly, without a click. Velocity 100 also
    // decides which layers of other zones count as lying across the selection.
    map.view->selectedNote = 50;
    map.view->selectedVelocity = 100;
    // Probes: the lower layer of the selected zone, and the other zones' layers
    // below and above the selected velocity.
    struct Case {
        // allKeys reaches other zones' layers that contain velocity 100, here 91 to 127 on note 72
        // and the full layer on 60 to 71. allVelocities reaches the other layer of the selected
        // zone. Layers 0 to 40 and 41 to 90 on note 72 need both flags.
        int allKeys, allVelocities;
        bool lowerSameZone, otherBelow, otherAcross, otherKeyZoneAcross;
    } cases[] = {{0, 0, false, false, false, false},
                 {1, 0, false, false, true, true},
                 {0, 1, true, false, false, false},
                 {1, 1, true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "allKeys " << c.allKeys << " allVelocities " << c.allVelocities);
        map.view->allKeys = c.allKeys;
        map.view->allVelocities = c.allVelocities;
        map.draw();
        EXPECT_TRUE(isWhite(map.at(50, 100)));
        EXPECT_EQ(isYellow(map.at(50, 10)), c.lowerSameZone);
        EXPECT_EQ(isYellow(map.at(72, 10)), c.otherBelow);
        EXPECT_EQ(isYellow(map.at(72, 60)), c.otherBelow);
        EXPECT_EQ(isYellow(map.at(72, 120)), c.otherAcross);
        EXPECT_EQ(isYellow(map.at(65, 10)), c.otherKeyZoneAcross);
        // Every probe must be one of the three known fills, so a false expectation above means
        // grey or white, not some unexpected colour.
        for (int note : {50, 65, 72})
            for (int velocity : {10, 60, 120})
                EXPECT_TRUE(isWhite(map.at(note, velocity)) || isYellow(map.at(note, velocity)) ||
                            isGrey(map.at(note, velocity)));
    }
}

TEST(ZoneMapView, PedalNoiseZonesDrawRightOfTheLastNoteLineInsideTheView)
{
    ZoneMapFixture fixture;
    fixture.addZone(128, 128, {{0, 127}});
    fixture.addZone(129, 129, {{0, 127}});
    fixture.addZone(140, 150, {{0, 127}});  // off the map: must not draw beyond it
    DrawnMap map;
    map.listener.instrument = fixture.instrument.get();
    map.draw();
    const int right = kMapLeft + 130 * 6;
    EXPECT_FALSE(looksLike(map.at(128, 50), 8, 57, 85));
    // Without a zone these columns stay fully transparent, so any alpha other than 0 shows that a
    // rectangle was drawn there.
    EXPECT_NE(map.at(128, 50).alpha, 0);
    EXPECT_NE(map.at(129, 50).alpha, 0);
    EXPECT_LT(kMapLeft + 129 * 6 + 3, right);
    // Column 129 ends at x = 790; this probe at 795 is outside the map but still inside the
    // 810-pixel context.
    EXPECT_EQ(map.context->pixelAt(right + 5, map.view->bottom() - 100).alpha, 0);
}

TEST(ZoneMapView, ZmapModeDrawsOneRectanglePerZoneWithYellowOutline)
{
    ZoneMapFixture fixture;
    fixture.addZone(48, 59, {{0, 63}, {64, 127}});
    fixture.addZone(62, 62, {});  // no velocity layer: nothing drawn
    DrawnMap map;
    map.listener.instrument = fixture.instrument.get();
    map.listener.zmap = true;
    map.draw();
    const int seamY = map.view->bottom() - 64 * 2;
    EXPECT_FALSE(isCyanish(map.context->pixelAt(kMapLeft + 53 * 6 + 3, seamY)));
    // The two layers meet around this row. A colour equal to the middle of the upper layer means
    // one fill runs across the boundary with no seam.
    EXPECT_EQ(map.context->pixelAt(kMapLeft + 53 * 6 + 3, seamY), map.at(53, 100));
    EXPECT_TRUE(looksLike(map.at(62, 50), 8, 57, 85));
}

TEST(ZoneMapView, DrumKeymapPutsAZoneInItsSlotColumn)
{
    ZoneMapFixture fixture;
    fixture.addZone(36, 36, {{0, 127}});
    fixture.addZone(99, 99, {{0, 127}});  // no slot: skipped
    DrumKitKeymap keymap;
    // Sends the zone at pitch 36 to column 3. Its own column 36 must then stay background, as must
    // column 99, whose zone has no entry.
    keymap.addMapEntry(36, 3, -1, 0, 127);
    DrawnMap map;
    map.listener.instrument = fixture.instrument.get();
    map.listener.keymap = &keymap;
    map.draw();
    EXPECT_FALSE(looksLike(map.at(3, 50), 8, 57, 85));
    EXPECT_TRUE(looksLike(map.at(36, 50), 8, 57, 85));
    EXPECT_TRUE(looksLike(map.at(99, 50), 8, 57, 85));
    int note = 0;
    int velocity = 0;
    // The lookup goes the other way: a point in column 3 reports the mapped pitch 36, not the
    // column number.
    map.view->noteAndVelocityAt(map.pointOf(3, 20), note, velocity);
    EXPECT_EQ(note, 36);
    EXPECT_EQ(velocity, 20);
}

TEST(ZoneMapView, DropsReportTheirPointAndKeepFileAndTextItems)
{
    DrawnMap map;
    // The last pixel row inside the view, which has to resolve to note 0 and velocity 0.
    const kit::Point bottomLeft(kMapLeft, map.view->bottom() - 1);
    kit::DragItems items = {{kit::DragItem::File, "/a/one.wav"}, {kit::DragItem::Text, "two"}};
    EXPECT_TRUE(map.view->onDrop(items, bottomLeft));
    EXPECT_EQ(map.listener.dropNote, 0);
    EXPECT_EQ(map.listener.dropVelocity, 0);
    EXPECT_EQ(map.listener.dropped, (std::vector<std::string>{"/a/one.wav", "two"}));

    // A drop without items is still accepted and still reported with its position.
    EXPECT_TRUE(map.view->onDrop({}, map.pointOf(64, 90)));
    EXPECT_EQ(map.listener.dropCalls, 2);
    EXPECT_TRUE(map.listener.dropped.empty());
    EXPECT_EQ(map.listener.dropNote, 64);
    EXPECT_EQ(map.listener.dropVelocity, 90);
}

TEST(ZoneMapView, MouseAndDragOverAreForwardedWithTheirKinds)
{
    DrawnMap map;
    kit::Point p = map.pointOf(10, 10);
    map.view->onMouseDown(p, 1);
    map.view->onMouseMoved(p, 1);
    map.view->onMouseUp(p, 0);
    map.view->onDragMove({{kit::DragItem::File, "/x.wav"}}, p);
    // In the order of the calls above: press 0, move 1, release 2, drag over 3.
    EXPECT_EQ(map.listener.mouseKinds, (std::vector<int>{0, 1, 2, 3}));
}

TEST(ZoneMapView, ContextMenuChoiceFirstMovesTheSelectionUnderThePoint)
{
    ZoneMapFixture fixture;
    fixture.addZone(48, 59, {{0, 63}, {64, 127}});
    DrawnMap map;
    map.listener.instrument = fixture.instrument.get();
    ASSERT_NE(map.view->menu(), nullptr);
    EXPECT_EQ(map.view->contextMenu, map.view->menu());

    map.view->menuMouseDown(map.view->menu(), 0, 0, map.pointOf(50, 20));
    EXPECT_EQ(map.listener.choices, std::vector<int>{-1});
    // Another menu or another flag is not this view's business.
    map.view->menuWillOpen(nullptr, 0, map.pointOf(50, 20));
    map.view->menuWillOpen(map.view->menu(), 1, map.pointOf(50, 20));
    EXPECT_EQ(map.listener.choices, std::vector<int>{-1});

    map.view->controlContextMenu(nullptr, map.view, 1, map.pointOf(50, 20));
    EXPECT_EQ(map.listener.choices, (std::vector<int>{-1, 1}));
    // 50020 stands for note 50 and velocity 20, read inside the callback, so the selection was
    // already in place when the choice arrived.
    EXPECT_EQ(map.listener.selectedAtChoice, 50 * 1000 + 20);
    map.view->menuChoice(nullptr, 0, map.pointOf(52, 30));
    // Choice 0 is not passed on, so the list keeps its two entries.
    EXPECT_EQ(map.listener.choices.size(), 2u);
}
