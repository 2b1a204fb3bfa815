// The slice sequence view: a sequence read by the grooves library from a Standard MIDI
// File that python3-mido writes, drawn as boxes whose pixels are checked against the
// positions computed here from the file's ticks; box widths, the played colour, the
// grey repeats at both ends, a position mapper and the empty sequence.
#include "KitTestSupport.h"
#include "ScrollingPanes.h"

#include "DrawContext.h"
#include "Frame.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "StyledLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sliceviewtest {

using kit::Rect;

constexpr int kFileTicksPerQuarter = 480;
// Note starts and lengths in the file's ticks: one 4/4 bar.
const std::vector<int> kStarts{0, 480, 600, 1440};
const std::vector<int> kLengths{240, 120, 480, 240};

std::string tempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Writes the notes with python3-mido; empty when python3 or mido is missing.
std::string writeMidiFile()
{
    const std::string path = tempFolder() + "/sliceview_" + std::to_string(::getpid()) + ".mid";
    std::string starts, lengths;
    for (std::size_t i = 0; i < kStarts.size(); ++i) {
        starts += std::to_string(kStarts[i]) + ",";
        lengths += std::to_string(kLengths[i]) + ",";
    }
    const std::string script =
        "import sys, mido\n"
        "starts=[" + starts + "]\nlengths=[" + lengths + "]\n"
        "f=mido.MidiFile(ticks_per_beat=" + std::to_string(kFileTicksPerQuarter) + ")\n"
        "t=mido.MidiTrack(); f.tracks.append(t)\n"
        "t.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
        "ev=[]\n"
        "for i,(s,l) in enumerate(zip(starts,lengths)):\n"
        "  ev.append((s,1,mido.Message('note_on', note=36+i, velocity=100)))\n"
        "  ev.append((s+l,0,mido.Message('note_off', note=36+i, velocity=0)))\n"
        "ev.sort(key=lambda e:(e[0],e[1]))\n"
        "now=0\n"
        "for tick,_,m in ev:\n"
        "  m.time=tick-now; now=tick; t.append(m)\n"
        "t.append(mido.MetaMessage('end_of_track', time=1920-now))\n"
        "f.save(sys.argv[1])\n";
    const std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath + " " + path;
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// Where the view puts a tick of the file without a mapper: 64 pixels per quarter, 10 in,
// and the box one pixel further.
int boxLeftOf(int fileTick)
{
    return int(std::floor(double(fileTick) / kFileTicksPerQuarter * 64)) + 10 + 1;
}

class SliceViewTest : public ::testing::Test {
protected:
    SliceViewTest() : frame(new kit::Frame(Rect(0, 0, 400, 100), nullptr, nullptr))
    {
        path = writeMidiFile();
        if (!path.empty())
            sequence.reset(SliceSequence::fromMidiFile(SimpleString(path.c_str())));
    }
    ~SliceViewTest() override
    {
        frame->removeAll(false);
        if (view)
            view->forget();
        frame->forget();
        if (!path.empty()) {
            std::remove(path.c_str());
            std::remove((path + ".py").c_str());
        }
    }
    void make(std::int32_t fixedWidth, TickPositionMapper* mapper = nullptr, std::int32_t clip = 0)
    {
        view = new SliceSequenceView(nullptr, 0, 0, mapper, fixedWidth, 20, &colour, 0, 400, clip);
        frame->addView(view);
    }
    kit::Color drawnAt(int x, int y)
    {
        kit::DrawContext context(400, 100);
        for (int i = 0; i < view->boxCount(); ++i)
            view->boxAt(i)->draw(&context);
        return context.pixelAt(x, y);
    }

    kittest::KitScope scope;
    kit::Frame* frame;
    std::string path;
    std::unique_ptr<SliceSequence> sequence;
    SliceSequenceView* view = nullptr;
    const kit::Color colour{200, 40, 40, 255};
};

bool same(const kit::Color& a, const kit::Color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

TEST_F(SliceViewTest, BoxesFromAMidiFileLieWhereTheTicksSay)
{
    ASSERT_FALSE(path.empty()) << "python3-mido could not write the file";
    ASSERT_TRUE(sequence);
    make(6);
    view->showSequence(sequence.get(), false, nullptr, false);
    ASSERT_EQ(view->boxCount(), int(kStarts.size()));
    for (std::size_t i = 0; i < kStarts.size(); ++i) {
        const int left = boxLeftOf(kStarts[i]);
        const Rect& r = view->boxAt(int(i))->getViewSize();
        EXPECT_EQ(r.left, left) << i;
        EXPECT_EQ(r.width(), 6) << i;
        EXPECT_EQ(r.top, 1);
        EXPECT_EQ(r.bottom, 21);
        // Inside the box its colour; just before it (no other box there) nothing.
        EXPECT_TRUE(same(drawnAt(left + 3, 10), colour)) << i;
        EXPECT_EQ(drawnAt(left - 2, 10).alpha, 0) << i;
    }
}

TEST_F(SliceViewTest, BoxWidthsFollowTheStepEnds)
{
    ASSERT_TRUE(sequence);
    make(6);
    view->showSequence(sequence.get(), true, nullptr, false);
    ASSERT_EQ(view->boxCount(), int(kStarts.size()));
    for (std::size_t i = 0; i < kStarts.size(); ++i) {
        const int expected = boxLeftOf(kStarts[i] + kLengths[i]) - boxLeftOf(kStarts[i]);
        EXPECT_EQ(view->boxAt(int(i))->getViewSize().width(), expected) << i;
    }
    const int lastPixel = boxLeftOf(kStarts[2] + kLengths[2]) - 1;
    EXPECT_TRUE(same(drawnAt(lastPixel, 10), colour));
}

TEST_F(SliceViewTest, PlayedStepsTurnBlueAndTheEndsRepeatInGrey)
{
    ASSERT_TRUE(sequence);
    make(6);
    const float position = 1.5f; // quarters: the first three steps lie behind it
    view->showSequence(sequence.get(), false, &position, true);
    const int n = int(kStarts.size());
    ASSERT_EQ(view->boxCount(), 3 * n);
    const kit::Color blue(10, 150, 233, 255);
    const kit::Color grey(192, 192, 192, 255);
    EXPECT_TRUE(same(view->boxAt(0)->getBackColor(), blue));
    EXPECT_TRUE(same(view->boxAt(1)->getBackColor(), blue));
    EXPECT_TRUE(same(view->boxAt(2)->getBackColor(), blue));
    EXPECT_TRUE(same(view->boxAt(3)->getBackColor(), colour));
    // The grooves library ends a file's sequence where its last note ends.
    const double length = sequence->getLengthInQuarters() * 64;
    EXPECT_FLOAT_EQ(sequence->getLengthInQuarters(), float(kStarts.back() + kLengths.back()) / kFileTicksPerQuarter);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(same(view->boxAt(n + i)->getBackColor(), grey));
        EXPECT_EQ(view->boxAt(n + i)->getViewSize().left, boxLeftOf(kStarts[std::size_t(i)]) + length);
        EXPECT_EQ(view->boxAt(2 * n + i)->getViewSize().left, boxLeftOf(kStarts[std::size_t(i)]) - length);
    }
}

class Doubling : public TickPositionMapper {
public:
    double tickToX(double tick, double ticksPerQuarter) override { return tick / ticksPerQuarter * 20; }
};

TEST_F(SliceViewTest, AMapperPlacesTheBoxesAndClippingDropsThoseOutside)
{
    ASSERT_TRUE(sequence);
    Doubling mapper;
    make(4, &mapper, 1);
    view->setViewSize(Rect(0, 0, 40, 22), false);
    view->showSequence(sequence.get(), false, nullptr, false);
    // Quarters 0, 1 and 1.25 map to 0, 20 and 25; quarter 3 to 60, outside the 40 wide pane.
    ASSERT_EQ(view->boxCount(), 3);
    EXPECT_EQ(view->boxAt(0)->getViewSize().left, 1);
    EXPECT_EQ(view->boxAt(1)->getViewSize().left, 21);
    EXPECT_EQ(view->boxAt(2)->getViewSize().left, 26);
    view->showSequence(nullptr, false, nullptr, false);
    EXPECT_EQ(view->boxCount(), 0);
    EXPECT_FLOAT_EQ(view->getSequence().getLengthInQuarters(), 4);
}

} // namespace sliceviewtest
