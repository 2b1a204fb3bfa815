// The two pictures on their own: UnisonView's eleven traces from a seeded generator
// (the same picture for the same seed, pixel by pixel at chosen places, and nothing
// outside its clipping rectangle), and GranularDisplay's two passes over the engine's
// voice listing (following a voice by id and index, freeing one that left, dropping
// what does not fit in 20 slots).
#include "DrawContext.h"
#include "GranularDisplay.h"
#include "RandomNumbers.h"
#include "UnisonView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace unisongranularviews {

const kit::Color kGround(0x30, 0x30, 0x30, 0xff);
const kit::Color kGreen(0x40, 0xe0, 0x80, 0xff);

// A view over a sine of three cycles, made after the generator took `seed`.
std::unique_ptr<UnisonView> seededView(std::uint32_t seed, const kit::Color& colour = kGreen)
{
    randomState.store(seed);
    auto view = std::make_unique<UnisonView>(kit::Rect::ofSize(0, 0, 366, 230), nullptr, colour, 0);
    std::vector<float> wave(346);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = 0.7f * float(std::sin(6.283185307 * 3.0 * double(i) / double(wave.size())));
    view->setWaveform(wave.data(), int(wave.size()));
    view->setPictureValue(UnisonView::kDepth, 0.8f);
    view->setPictureValue(UnisonView::kSpread, 0.6f);
    view->setPictureValue(UnisonView::kDetune, 0.5f);
    view->setPictureValue(UnisonView::kDrift, 0.4f);
    return view;
}

std::unique_ptr<kit::DrawContext> drawn(UnisonView& view)
{
    auto context = std::make_unique<kit::DrawContext>(366, 230);
    context->clear(kGround);
    view.draw(context.get());
    return context;
}

bool samePixels(const kit::DrawContext& a, const kit::DrawContext& b)
{
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!(a.pixelAt(x, y) == b.pixelAt(x, y)))
                return false;
    return true;
}

TEST(UnisonView, ElevenTracesFromOneSeedGiveOnePictureClippedToTheView)
{
    auto first = seededView(12345);
    auto again = seededView(12345);
    auto other = seededView(777);
    for (int v = 0; v < UnisonView::kVoices; ++v) {
        EXPECT_GE(first->voicePhase(v), 0.1f);
        EXPECT_LT(first->voicePhase(v), 0.4f);
        EXPECT_GE(first->voiceRate(v), 3.0f);
        EXPECT_LT(first->voiceRate(v), 13.0f);
        EXPECT_EQ(first->voicePhase(v), again->voicePhase(v));
        EXPECT_EQ(first->voiceRate(v), again->voiceRate(v));
    }
    auto a = drawn(*first);
    auto b = drawn(*again);
    auto c = drawn(*other);
    EXPECT_EQ(first->lastTraceCount(), UnisonView::kTraces);
    EXPECT_TRUE(samePixels(*a, *b));
    EXPECT_FALSE(samePixels(*a, *c));

    // Chosen pixels: where each trace passes inside the clip, its own colour (the
    // traces drawn later lie over the earlier ones, so only points no later trace
    // covers are taken).
    const kit::Rect clip = first->clipRect();
    EXPECT_EQ(clip, kit::Rect(20, 15, 356, 210));
    int checkedTraces = 0;
    for (int n = 0; n < UnisonView::kTraces; ++n) {
        const kit::Color want = first->traceColour(n);
        bool found = false;
        for (int i = 0; i < first->pointCount() && !found; i += 7) {
            const kit::Point p = first->tracePoint(n, i);
            const kit::Point q = first->tracePoint(n, i + 1);
            // A flat stretch, well inside the clip.
            if (std::fabs(q.y - p.y) > 0.2 || p.x < clip.left + 3 || p.x > clip.right - 3 || p.y < clip.top + 3 ||
                p.y > clip.bottom - 3)
                continue;
            bool covered = false;
            for (int later = n + 1; later < UnisonView::kTraces && !covered; ++later)
                for (int j = 0; j < first->pointCount() && !covered; ++j) {
                    const kit::Point r = first->tracePoint(later, j);
                    covered = std::fabs(r.x - p.x) < 4 && std::fabs(r.y - p.y) < 4;
                }
            if (covered)
                continue;
            const kit::Color got = a->pixelAt(int(p.x), int(std::round(p.y - 0.5)));
            const kit::Color below = a->pixelAt(int(p.x), int(std::round(p.y - 0.5)) + 1);
            auto near = [&](const kit::Color& x) {
                return std::abs(x.red - want.red) + std::abs(x.green - want.green) + std::abs(x.blue - want.blue) <
                       60;
            };
            found = near(got) || near(below);
        }
        checkedTraces += found ? 1 : 0;
    }
    EXPECT_GE(checkedTraces, 5);

    // Nothing outside the clip rectangle, though the traces run beyond it.
    bool beyond = false;
    for (int n = 0; n < UnisonView::kTraces; ++n)
        beyond = beyond || first->tracePoint(n, first->pointCount() - 1).x > clip.right ||
                 first->tracePoint(n, 0).x < clip.left;
    EXPECT_TRUE(beyond);
    for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 366; ++x)
            if (!clip.contains(kit::Point(x + 0.5, y + 0.5)))
                ASSERT_EQ(a->pixelAt(x, y), kGround) << x << "," << y;
    // The drawing state is the caller's again.
    EXPECT_EQ(a->getClipRect(), kit::Rect(0, 0, 366, 230));
}

TEST(UnisonView, TracesTheColourOfTheFrontAreSkipped)
{
    // Black scales to black: only the front trace is drawn.
    auto view = seededView(99, kit::Color(0, 0, 0, 0xff));
    auto context = drawn(*view);
    EXPECT_EQ(view->lastTraceCount(), 1);
    for (int n = 0; n < UnisonView::kTraces - 1; ++n)
        EXPECT_EQ(view->traceColour(n), kit::Color(0, 0, 0, 0xff));
    // A colour: each trace nearer the front is brighter, the front the colour itself.
    auto green = seededView(99);
    for (int n = 1; n < UnisonView::kTraces; ++n)
        EXPECT_GE(green->traceColour(n).green, green->traceColour(n - 1).green);
    EXPECT_EQ(green->traceColour(0).green, std::uint8_t(int(kGreen.green * 0.4)));
    EXPECT_EQ(green->traceColour(UnisonView::kTraces - 1), kGreen);
}

GrainVoiceRecord listed(int id, int index, int note)
{
    GrainVoiceRecord r;
    r.id = id;
    r.index = index;
    r.note = note;
    r.oscillatorState.active = 1;
    r.oscillatorState.position[0] = 0.001f * float(id);
    return r;
}

TEST(GranularDisplay, VoicesAreFollowedByIdAndIndexFreedWhenGoneAndDroppedBeyondTwenty)
{
    GranularDisplay display(kit::Rect::ofSize(0, 0, 832, 166), nullptr, 763);
    EXPECT_EQ(display.slotOfTag(763 + 151), 0);
    EXPECT_EQ(display.slotOfTag(763 + 154), 7);
    EXPECT_EQ(display.slotOfTag(763 + 158), -1);

    std::vector<GrainVoiceRecord> records;
    for (int v = 0; v < 24; ++v)
        records.push_back(listed(v, 100 + v, 40 + v));
    display.trackVoices(records.data(), int(records.size()), 1);
    EXPECT_EQ(display.trackedCount(), GranularDisplay::kTrackedVoices);
    std::set<int> ids;
    for (int t = 0; t < GranularDisplay::kTrackedVoices; ++t)
        ids.insert(display.trackedVoice(t).id);
    EXPECT_EQ(ids, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));

    // Voice 3 gone, voice 5 restarted at a lower index (a new note): both leave their
    // slots; voice 21 and the new voice 5 take the free slots, first come first.
    std::vector<GrainVoiceRecord> next;
    for (int v = 0; v < 24; ++v) {
        if (v == 3)
            continue;
        next.push_back(listed(v, v == 5 ? 50 : 100 + v, v == 5 ? 77 : 40 + v));
    }
    display.trackVoices(next.data(), int(next.size()), 1);
    EXPECT_EQ(display.trackedCount(), GranularDisplay::kTrackedVoices);
    EXPECT_EQ(display.trackedVoice(3).id, 5);
    EXPECT_EQ(display.trackedVoice(3).note, 77);
    EXPECT_EQ(display.trackedVoice(5).id, 20);
    EXPECT_EQ(display.trackedVoice(0).id, 0);
    EXPECT_FLOAT_EQ(display.trackedVoice(0).state.position[0], 0.0f);

    // An empty listing frees every slot.
    std::vector<GrainVoiceRecord> none(20);
    display.trackVoices(none.data(), int(none.size()), 1);
    EXPECT_EQ(display.trackedCount(), 0);
    EXPECT_EQ(display.trackedVoice(0).note, 60);
    EXPECT_EQ(display.trackedVoice(0).index, 0);

    // A sound-source layer tracks only voices that have their sample voice.
    GrainVoiceRecord bare = listed(30, 1, 60);
    GrainVoiceRecord sampled = listed(31, 1, 60);
    sampled.sampleState.active = 1;
    GrainVoiceRecord both[2] = {bare, sampled};
    display.trackVoices(both, 2, GranularDisplay::kSoundSourceType);
    EXPECT_EQ(display.trackedCount(), 1);
    EXPECT_EQ(display.trackedVoice(0).id, 31);
}

} // namespace unisongranularviews
