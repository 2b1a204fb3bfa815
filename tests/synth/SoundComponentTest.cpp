/*
 * Checks the component that shapes and mixes sound, the pool that maps handles to components, and
 * the tree that feeds child components into a parent. The decision tests set chances to 1 so that
 * random draws become predictable. The block tests fill component.block, call processBlock() and
 * read the target block, mostly after a second or later block, because the level glides in from 0
 * during the first. The pool and tree tests tie handles to components first, since lookups and
 * nodes depend on that mapping.
 */
#include "ModComponent.h"
#include "SimpleString.h"
#include "SliceVoice.h"
#include "SoundComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// True when text is prefix followed by one to three digits.
bool numbered(const std::string& text, const std::string& prefix)
{
    // This check also protects the substr below, which would throw if the text were shorter than
    // the prefix.
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string digits = text.substr(prefix.size());
    return !digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos;
}

// A component whose every chance is certain.
void makeEverythingLikely(SoundComponent& c)
{
    // The random switch is deliberately not touched here, so a test can show that certain chances
    // do nothing until randomOn is set.
    c.reverseChance = 1.0f;
    c.repeatChance = 1.0f;
    c.tuneChance = 1.0f;
    c.tuneAmount = 1.0f;
    c.panChance = 1.0f;
    c.panAmount = 1.0f;
    c.levelChance = 1.0f;
    c.levelAmount = 1.0f;
    c.rollChance = 1.0f;
    c.jumpChance = 1.0f;
}

} // namespace

TEST(SoundComponent, DecisionsAreFixedWhileRandomIsOff)
{
    SoundComponent c;
    makeEverythingLikely(c);
    for (int allow : {0, 1}) {
        // Repeated because a decision that was drawn by mistake could match the fixed value once
        // by luck.
        for (int round = 0; round < 20; ++round) {
            EXPECT_EQ(c.shouldReverse(allow, 0), 0);
            EXPECT_EQ(c.pitchRatio(allow, 0), 1.0f);
            RollDecision roll;
            c.rollDecision(&roll, allow, 0);
            EXPECT_EQ(roll.on, 0);
            EXPECT_EQ(roll.level, 1.0f);
            // With randomness off the level passed in comes back unchanged, not a default.
            EXPECT_EQ(c.randomLevel(allow, 0, 0.4f), 0.4f);
            EXPECT_EQ(c.randomPanOffset(allow), 0.0f);
            EXPECT_EQ(c.jumpDecision(allow), 0);
            EXPECT_EQ(c.repeatDecision(allow), 0);
        }
    }
    // The same chances decide once the random switch is on, but only where allowed.
    c.randomOn = 1;
    EXPECT_EQ(c.shouldReverse(1, 0), 1);
    EXPECT_EQ(c.jumpDecision(1), 1);
    EXPECT_EQ(c.shouldReverse(0, 0), 0);
    EXPECT_EQ(c.jumpDecision(0), 0);
    // A chance below 0.001 counts as none.
    c.reverseChance = 0.0005f;
    EXPECT_EQ(c.shouldReverse(1, 0), 0);
    c.setAlwaysReverse(1);
    // The fixed reverse setting wins over both the disallowing argument and the negligible chance.
    EXPECT_EQ(c.shouldReverse(0, 0), 1);
}

TEST(SoundComponent, PitchRatioOfCoarseAndFineKnobs)
{
    struct Case { float tune; float fine; float ratio; };
    // The coarse knob spans 48 semitones around 0.5: 0.75 is 0.25 * 48 = 12 semitones up, a ratio
    // of 2. The fine knob reaches one semitone to either side. At 0.5005 it still counts as
    // centred; a straight line would give about 1.00006 there, which the tolerance of 1e-5 would
    // refuse.
    const Case cases[] = {
        {0.75f, 0.5f, 2.0f}, {0.25f, 0.5f, 0.5f}, {1.0f, 0.5f, 4.0f}, {0.0f, 0.5f, 0.25f},
        {0.5f, 1.0f, 1.05946f}, {0.5f, 0.0f, 1.0f - 0.056123f}, {0.5f, 0.5005f, 1.0f},
        // 0.5 + 7/48: seven semitones up.
        {0.5f + 7.0f / 48.0f, 0.5f, 1.49831f},
    };
    for (Case k : cases) {
        SoundComponent c;
        c.tune = k.tune;
        c.fineTune = k.fine;
        EXPECT_NEAR(c.pitchRatio(1, 0), k.ratio, 1e-5f) << k.tune << " " << k.fine;
    }
    // The centre must give exactly 1, without rounding from a power function.
    EXPECT_EQ(semitoneKnobRatio(0.5f), 1.0f);
    // 13 semitones down is an octave and one semitone, so the ratio is 1 / (2 * 1.05946).
    EXPECT_NEAR(semitoneKnobRatio(0.5f - 13.0f / 48.0f), 1.0f / (2.0f * 1.05946f), 1e-6f);
}

TEST(SoundComponent, RollDecisionsAndTheirSpeedOfZero)
{
    SoundComponent c;
    c.randomOn = 1;
    c.rollChance = 1.0f;
    c.rollRate = 0.5f;
    c.rollFactorKnob = 0.6f;
    c.rollLevel = 0.8f;
    RollDecision roll;
    c.rollDecision(&roll, 1, 0);
    EXPECT_EQ(roll.on, 1);
    // 44100 * 0.1 = 4410, divided by 0.5 * 15 = 7.5, gives 588 frames.
    EXPECT_EQ(roll.frames, static_cast<int>(44100.0 * 0.1 / (0.5 * 15.0)));
    EXPECT_NEAR(roll.factor, 0.9f, 1e-6f);
    EXPECT_EQ(roll.level, 0.8f);
    // A drawn speed of 0 gives no roll instead of an endless one.
    c.rollRate = 0.0f;
    // A separate object is used so that the values of the successful roll above cannot show
    // through.
    RollDecision none;
    c.rollDecision(&none, 1, 0);
    EXPECT_EQ(none.on, 0);
    EXPECT_EQ(none.level, 1.0f);
}

TEST(SoundComponent, FollowersReuseTheirRootsDecisions)
{
    SoundComponent root, middle, follower;
    // The follower reaches the root through two links, so the lookup has to walk the whole chain
    // and not stop at the first master.
    middle.randomMaster = &root;
    follower.randomMaster = &middle;
    root.randomOn = 1;
    root.tuneChance = 1.0f;
    root.tuneAmount = 1.0f;
    root.startKnob = 0.25f;
    // A second argument of 0 asks for a new decision, which is stored in the root and not in the
    // follower that asked.
    float first = follower.pitchRatio(1, 0);
    EXPECT_EQ(root.cachedPitch, first);
    EXPECT_EQ(follower.pitchRatio(1, 1), first);  // reuse: the root's last result
    EXPECT_EQ(follower.startKnobValue(), 0.25f);
    root.alwaysReverse = 1;
    // This call also stores the decision 1 in the root, which the reuse below depends on.
    EXPECT_EQ(follower.shouldReverse(0, 0), 1);
    root.alwaysReverse = 0;
    EXPECT_EQ(follower.shouldReverse(0, 1), 1);   // still the cached decision
    // Deciding afresh drops the cached 1, since the fixed setting is off again and reversal is not
    // allowed here.
    EXPECT_EQ(follower.shouldReverse(0, 0), 0);
    // A loop of masters does not hang the walk.
    root.randomMaster = &follower;
    EXPECT_NE(follower.root(), nullptr);
}

TEST(SoundComponent, AmpEnvelopeFillFollowsTheVelocityKnob)
{
    SoundComponent c;
    c.setAmpEnvelopeTimes(0.5f, 0.6f, 0.95f, 0.2f);
    // A time knob of 0.5 gives 0.5^5 * 10 = 0.3125 seconds, or 13781 samples after truncation.
    EXPECT_EQ(c.ampShape.getLength(0), static_cast<int>(0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 10.0f * 44100.0f));
    EXPECT_EQ(c.ampShape.getLength(2), envelopeTimeSamples(0.95f));
    // Near the top the factor 10 gives way to a division by 1 - v: 0.95^5 / 0.05 is about 15.5
    // seconds. At 1.0 that divisor would be 0, so the time is held at about 1000 seconds.
    EXPECT_NEAR(envelopeTime(0.95f), std::pow(0.95f, 5.0f) / 0.05f, 1e-4f);
    EXPECT_NEAR(envelopeTime(1.0f), 1000.0f, 0.05f);

    // Eight segments have nine levels, which is why the comparisons below run from index 0 to 8.
    BreakpointEnvelope shape(8);
    c.ampVelocityAmount = 1.0f;
    c.fillAmpEnvelope(shape, 0.5f);
    // Velocity enters squared: 0.5 * 0.5 = 0.25 at the two held points.
    const float upper[9] = {1.0f, 0.25f, 0.25f, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(shape.getLevel(i), upper[i]) << i;
    // Below 0.5 the knob turns the velocity curve over: 0.25 * -0.5 + 1 = 0.875, a dip between
    // ends that stay at 1.
    c.ampVelocityKnob = 0.25f;
    c.fillAmpEnvelope(shape, 0.5f);
    // (L^2 a + 1 - a)(-2 (0.5 - k)) + 1 with a start and end at 1.
    EXPECT_FLOAT_EQ(shape.getLevel(1), 0.25f * -0.5f + 1.0f);
    EXPECT_FLOAT_EQ(shape.getLevel(0), 1.0f);
    EXPECT_FLOAT_EQ(shape.getLevel(8), 1.0f);
    c.ampVelocityKnob = 1.0f;
    // Half an amount blends the squared velocity with full level: 0.25 * 0.5 + 0.5 = 0.625.
    c.ampVelocityAmount = 0.5f;
    c.fillAmpEnvelope(shape, 0.5f);
    EXPECT_FLOAT_EQ(shape.getLevel(1), 0.25f * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(shape.getLevel(0), 0.0f);
    // The linear variant of the second shape.
    c.shape2VelocityKnob = 0.5f;
    c.shape2VelocityAmount = 1.0f;
    c.fillShape2(shape, 0.5f);
    // Velocity enters unsquared here, so 0.5 stays 0.5 where the amplitude envelope would give
    // 0.25.
    EXPECT_FLOAT_EQ(shape.getLevel(1), 0.5f);

    // Lengths follow the sample rate.
    c.setSampleRate(88200.0f);
    c.fillAmpEnvelope(shape, 1.0f);
    // The stored shape keeps its 44100 Hz lengths and the fill scales them, so twice the rate
    // gives exactly twice the samples.
    EXPECT_EQ(shape.getLength(1), 2 * c.ampShape.getLength(1));
    EXPECT_EQ(shape.getLength(7), 2 * c.ampShape.getLength(7));
}

TEST(SoundComponent, InputBuffersAndNoteMarks)
{
    SoundComponent c;
    c.addFrame(0.5f, -0.25f);
    c.markNoteStart(0.7f);
    float l = 0, r = 0;
    // The return value tells whether a frame has been added since the last clear; it is 1 here and
    // 0 after clearInput below.
    EXPECT_EQ(c.readOutput(&l, &r), 1);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, -0.25f);
    EXPECT_EQ(c.noteLevel, 0.7f);
    c.clearInput(1);
    EXPECT_EQ(c.readOutput(&l, &r), 0);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(c.noteEndMark, SoundComponent::kNoMark);
}

TEST(SoundComponent, ChainScalesAndBalancesTheBlock)
{
    struct Case { float level; float pan; float left; float right; };
    // Input 0.5 / 0.25; 0.75 is unity level; the balance moves one side into the other.
    const Case cases[] = {{0.75f, 0.5f, 0.5f, 0.25f}, {0.375f, 0.5f, 0.25f, 0.125f}, {0.75f, 0.0f, 0.75f, 0.0f},
                          {0.75f, 1.0f, 0.0f, 0.75f}, {0.75f, 0.25f, 0.625f, 0.125f}};
    for (Case k : cases) {
        SoundComponent c;
        c.active = 1;
        AudioBlock out;
        out.initStereo();
        c.setOutputTarget(&out);
        c.level = k.level;
        c.pan = k.pan;
        // Two blocks are needed because the level starts its glide at 0; the checks below look at
        // what the second one leaves in out.
        for (int blockIndex = 0; blockIndex < 2; ++blockIndex) {
            out.clear(128);
            for (int i = 0; i < 128; ++i) {
                c.block.samples[0][i] = 0.5f;
                c.block.samples[1][i] = 0.25f;
            }
            c.processBlock(128, nullptr);
        }
        // The second block runs at the settled level and pan.
        for (int i : {0, 64, 127}) {
            EXPECT_NEAR(out.samples[0][i], k.left, 1e-5f) << k.level << " " << k.pan;
            EXPECT_NEAR(out.samples[1][i], k.right, 1e-5f) << k.level << " " << k.pan;
        }
    }
    // The first block ramps from the previous level (0) upwards.
    SoundComponent c;
    c.active = 1;
    AudioBlock out;
    out.initStereo();
    c.setOutputTarget(&out);
    for (int i = 0; i < 128; ++i)
        c.block.samples[0][i] = c.block.samples[1][i] = 1.0f;
    c.processBlock(128, nullptr);
    // The ramp takes the full block: the first sample is still almost silent and the last one has
    // reached unity.
    EXPECT_LT(out.samples[0][0], 0.05f);
    EXPECT_NEAR(out.samples[0][127], 1.0f, 1e-5f);
}

TEST(SoundComponent, ParameterTexts)
{
    // The formatters receive no buffer size, so this array has to hold the longest text they
    // produce.
    char text[32];
    // The lambdas capture nothing and therefore convert to plain function pointers. They fix the
    // sync argument of lfoRateText so that it fits the same table as the other formatters.
    struct Case { void (*format)(float, char*); float value; const char* expected; };
    const Case cases[] = {
        {[](float v, char* t) { lfoRateText(v, 1, t); }, 17.0f / 27.0f, "1/96"},
        {[](float v, char* t) { lfoRateText(v, 1, t); }, 0.0f, "32X"},
        {[](float v, char* t) { lfoRateText(v, 1, t); }, 1.0f, "1/16 triplet"},
        {[](float v, char* t) { lfoRateText(v, 0, t); }, 0.2f, "3.000 Hz"},
        {panText, 0.5f, "C"},
        {panText, 0.25f, "0.500 L"},
        {panText, 1.0f, "1.000 R"},
        {envelopeTimeText, 0.6f, "0.778 secs"},
        {cutoffText, 0.5f, "5062 Hz"},
        {filterPositionText, 0.5f, "0"},
        {filterPositionText, 0.25f, "5062 Hz LP"},
        {filterPositionText, 0.75f, "5062 Hz HP"},
        {semitoneText, 0.75f, "12"},
        {semitoneText, 0.0f, "-24"},
        {bipolarAmountText, 0.75f, "0.500"},
    };
    // Synced rates are picked from steps 0 to 27, so 17/27 selects step 17, while a free rate of
    // 0.2 reads 0.2 * 15 = 3 Hz. Filter positions count outward from the centre: 0.25 and 0.75
    // both show the frequency of cutoff knob 0.5, as low-pass and high-pass.
    for (const Case& k : cases) {
        k.format(k.value, text);
        EXPECT_STREQ(text, k.expected) << k.value;
    }
    // 120 beats per minute are 2 beats per second, so 2 Hz makes one cycle per beat.
    filterLfoRateText(2.0f, 1, 120.0f, text);
    EXPECT_STREQ(text, "1.000 cpb");
    filterLfoRateText(2.0f, 0, 120.0f, text);
    EXPECT_STREQ(text, "2.000 Hz");
    // Step 17 is the 1/96 note; with a quarter note as the beat that is 4/96 = 1/24 of a beat.
    EXPECT_NEAR(lfoDivisionBeats(17), 1.0f / 24.0f, 1e-7f);
}

TEST(ModComponentPool, HandlesMapToComponents)
{
    ModComponent pool(3, false);
    // Even handle 0 resolves before names are set, because component 0 is also the fallback for
    // unmapped handles.
    EXPECT_EQ(pool.componentOfHandle(0), pool.componentAt(0));
    // Handles that map to nothing reach component 0.
    for (int handle : {1, 7, -1, -40})
        EXPECT_EQ(pool.componentOfHandle(handle), pool.componentAt(0)) << handle;

    StringList names;
    names.addCString("Kick");
    names.addCString("Snare");
    names.addCString("Hat");
    pool.setHandleNames(names);
    EXPECT_EQ(pool.handleCount(), 3);
    EXPECT_EQ(pool.findHandleByName("Snare"), 1);
    // Starts at a value that acquire is not expected to report, so the checks below see what the
    // call wrote.
    int status = -9;
    // Only components from 254 up are handed out fresh; a pool of three has none.
    EXPECT_EQ(pool.acquire(1, &status, 0, 0), -1);
    EXPECT_EQ(pool.acquire(1, &status, 1, 1), 1);
    // Status 1 means the handle was newly tied to a component. Asking again returns the same
    // component with status 0.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pool.componentAt(1)->active, 1);
    EXPECT_EQ(pool.componentOfHandle(1), pool.componentAt(1));
    EXPECT_EQ(pool.acquire(1, &status, 1, 1), 1);
    EXPECT_EQ(status, 0);
    // Handle 1 holds component 1, so handle 2 ends up with component 2.
    EXPECT_EQ(pool.acquire(2, &status, 1, 1), 2);
    // Handle 9 lies beyond the three names. That gives -2, distinct from the -1 for having no
    // component to hand out.
    EXPECT_EQ(pool.acquire(9, &status, 1, 1), -2);
    EXPECT_EQ(pool.handleOfIndex(2), 2);
    EXPECT_EQ(pool.handleOfComponent(pool.componentAt(2)), 2);
    SoundComponent stranger;
    // Temporary handles are negative numbers, so a missing handle needs its own constant, whereas
    // a missing index can be -1.
    EXPECT_EQ(pool.handleOfComponent(&stranger), ModComponent::kNoHandle);
    EXPECT_EQ(pool.indexOfComponent(&stranger), -1);

    SoundComponent* found[4];
    int indexes[4];
    // Goes in as the room in the two arrays and comes back as the number of components found.
    int n = 4;
    pool.collectActive(found, indexes, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(indexes[0], 1);
    EXPECT_EQ(pool.release(1), 1);
    // A released handle falls back to component 0, like one that was never acquired.
    EXPECT_EQ(pool.componentOfHandle(1), pool.componentAt(0));
    pool.resetAll();
    EXPECT_EQ(pool.componentAt(2)->active, 0);

    // Followers of a master.
    pool.componentAt(1)->master = pool.componentAt(0);
    EXPECT_EQ(pool.countFollowers(0), 1);
    // With a single follower there is no group left to lead, and the answer is -1. With two, the
    // first follower's index 1 is chosen, and a component that nobody follows gives -2.
    EXPECT_EQ(pool.chooseNewMaster(pool.componentAt(0)), -1);
    pool.componentAt(2)->master = pool.componentAt(0);
    EXPECT_EQ(pool.chooseNewMaster(pool.componentAt(0)), 1);
    EXPECT_EQ(pool.chooseNewMaster(pool.componentAt(2)), -2);
}

TEST(ModComponentPool, TemporaryHandlesAndTheirNames)
{
    ModComponent pool(1, false);
    // The table begins with two entries, so the first run created below starts at -3.
    EXPECT_EQ(pool.tempHandleCount(), 2);
    int first = pool.createTempHandles(nullptr, 3);
    // A run grows downwards from the handle returned: these three are -3, -4 and -5, and the next
    // run begins at -6.
    EXPECT_EQ(first, -3);
    SimpleString a, b, c;
    pool.handleName(first, a);
    pool.handleName(first - 1, b);
    pool.handleName(first - 2, c);
    std::string base = a.text();
    // Without a given name the pool makes one up from SC_ and a number; later entries of the run
    // add _1 and _2 to it.
    ASSERT_TRUE(numbered(base, "SC_")) << base;
    EXPECT_EQ(std::string(b.text()), base + "_1");
    EXPECT_EQ(std::string(c.text()), base + "_2");
    EXPECT_EQ(pool.findHandleByName(b.text()), first - 1);

    int named = pool.createTempHandles("Groove", 2);
    EXPECT_EQ(named, -6);
    pool.handleName(named - 1, a);
    EXPECT_STREQ(a.text(), "Groove_1");
    // A taken name gets a number appended until it is unique.
    pool.nameTempHandle(named, "Groove_1");
    pool.handleName(named, a);
    EXPECT_TRUE(numbered(a.text(), "Groove_1")) << a.text();

    // Released entries are reused by the next run.
    pool.releaseTempHandle(first);
    pool.releaseTempHandle(first - 1);
    pool.releaseTempHandle(first - 2);
    EXPECT_EQ(pool.createTempHandles("Again", 2), first);
    pool.handleName(12, a);
    // A handle outside the table clears the string, which still held the previous name.
    EXPECT_STREQ(a.text(), "");
    pool.setTempHandleName(-9, "far");
    // Naming -9 extends the table to nine entries, past the seven in use so far.
    EXPECT_EQ(pool.tempHandleCount(), 9);
    EXPECT_EQ(pool.findHandleByName("far"), -9);
    pool.resetTempHandles();
    EXPECT_EQ(pool.tempHandleCount(), 2);
    // An unknown name gives 0, the same value as the first handle, so a result of 0 alone does not
    // prove a match.
    EXPECT_EQ(pool.findHandleByName("far"), 0);
}

TEST(ComponentTree, ChildrenMixIntoTheirParentsInput)
{
    ModComponent pool(4, false);
    StringList names;
    for (const char* n : {"root", "a", "b", "c"})
        names.addCString(n);
    pool.setHandleNames(names);
    int status = 0;
    for (int h = 1; h < 4; ++h)
        ASSERT_EQ(pool.acquire(h, &status, h, 1), h);
    // The loop above leaves component 0 out, so it has to be activated by hand before it can pass
    // its children on.
    pool.componentAt(0)->activate();
    // The nodes point to components inside the pool, so the pool is declared first and outlives
    // them.
    ComponentNode root(pool.componentAt(0)), a(pool.componentAt(1)), b(pool.componentAt(2)), c(pool.componentAt(3));
    ASSERT_TRUE(root.addChild(&a));
    ASSERT_TRUE(root.addChild(&b));
    // No node may become its own ancestor.
    EXPECT_FALSE(root.addChild(&root));
    // Here the ancestor is found one step up, through the parent of a, and not by comparing the
    // node with itself.
    EXPECT_FALSE(a.addChild(&root));

    AudioBlock out;
    out.initStereo();
    for (int round = 0; round < 2; ++round) {
        out.clear(128);
        for (int i = 0; i < 128; ++i) {
            pool.componentAt(1)->block.samples[0][i] = 0.5f;
            pool.componentAt(1)->block.samples[1][i] = 0.5f;
            pool.componentAt(2)->block.samples[0][i] = 0.25f;
            pool.componentAt(2)->block.samples[1][i] = 0.25f;
            // The root has no signal of its own, so what arrives in out comes from its children:
            // 0.5 + 0.25 = 0.75.
            pool.componentAt(0)->block.samples[0][i] = 0.0f;
            pool.componentAt(0)->block.samples[1][i] = 0.0f;
        }
        root.render(128, &out, nullptr);
    }
    EXPECT_NEAR(out.samples[0][100], 0.75f, 1e-5f);
    EXPECT_NEAR(out.samples[1][100], 0.75f, 1e-5f);
    // The input pointer is null again after rendering, so no reference to a block stays behind in
    // the component.
    EXPECT_EQ(pool.componentAt(0)->input, nullptr);

    // A follower moves onto its master's node; one whose master has no node is reported.
    ASSERT_TRUE(root.addChild(&c));
    pool.componentAt(3)->master = pool.componentAt(1);
    SoundComponent stray;
    // This master belongs neither to the pool nor to a node, so b cannot be moved and stays under
    // the root.
    pool.componentAt(2)->master = &stray;
    ComponentNode* nodes[] = {&root, &a, &b, &c};
    SimpleString report;
    EXPECT_EQ(root.moveFollowersToMasters(nodes, 4, pool, report), 1);
    EXPECT_EQ(c.parent, &a);
    // Node c has left for a, leaving a and b as the root's children.
    EXPECT_EQ(root.childCount, 2);
    // The text names component 2 and its parent 0; the last number is what is printed for a master
    // unknown to the pool.
    EXPECT_STREQ(report.text(), "Failed to MOVE a slave childSC 2 from parent 0 to masterEG -876543\n");
}

namespace {

// A rack that scales what passes through it and remembers its rate.
class ScalingRack : public ComponentRack {
public:
    explicit ScalingRack(float g, bool on) : gain(g), activeUnit(on) {}
    void setSampleRate(float r) override { rate = r; }
    void processBlock(AudioBlock& b) override
    {
        // Counting calls lets a test tell a rack that was passed by from one that ran without
        // audible effect.
        ++calls;
        for (unsigned i = 0; i < b.frameCount; ++i) {
            b.samples[0][i] *= gain;
            b.samples[1][i] *= gain;
        }
    }
    bool hasActiveUnit() const override { return activeUnit; }
    float gain;
    bool activeUnit;
    float rate = 0.0f;
    int calls = 0;
};

// The settled output of a component for a constant input of 0.5 on both sides.
float settledOutput(SoundComponent& c)
{
    AudioBlock out;
    out.initStereo();
    c.setOutputTarget(&out);
    c.active = 1;
    // The level glides in during the first block, so the last sample of the third is taken as
    // settled.
    for (int round = 0; round < 3; ++round) {
        out.clear(128);
        for (int i = 0; i < 128; ++i)
            c.block.samples[0][i] = c.block.samples[1][i] = 0.5f;
        c.processBlock(128, nullptr);
    }
    return out.samples[0][127];
}

} // namespace

TEST(SoundComponent, RacksInTheChain)
{
    SoundComponent plain;
    EXPECT_NEAR(settledOutput(plain), 0.5f, 1e-5f);

    // The insert rack processes the block in place.
    SoundComponent inserted;
    ScalingRack insert(0.5f, true);
    inserted.insertRack = &insert;
    EXPECT_NEAR(settledOutput(inserted), 0.25f, 1e-5f);
    // One call for each block that settledOutput runs.
    EXPECT_EQ(insert.calls, 3);

    // The send path: block x sendLevel1 x 4/3 through the rack, added back at sendLevel2 x 4/3.
    SoundComponent sent;
    ScalingRack send(2.0f, true);
    sent.sendRack = &send;
    sent.setSendLevels(0.375f, 0.375f);  // both 0.5 after the 4/3 scaling
    // The copy sent is 0.5 * 0.5 = 0.25, doubled by the rack to 0.5 and halved on return, so 0.25
    // is added to the dry 0.5.
    EXPECT_NEAR(settledOutput(sent), 0.5f + 0.5f * 0.5f * 2.0f * 0.5f, 1e-5f);
    // A rack without a running unit, or a second send level of 0, is passed by.
    SoundComponent idle;
    ScalingRack quiet(2.0f, false);
    idle.sendRack = &quiet;
    EXPECT_NEAR(settledOutput(idle), 0.5f, 1e-5f);
    EXPECT_EQ(quiet.calls, 0);

    // The rate reaches both racks.
    inserted.sendRack = &send;
    inserted.setSampleRate(48000.0f);
    EXPECT_EQ(insert.rate, 48000.0f);
    EXPECT_EQ(send.rate, 48000.0f);
    EXPECT_EQ(inserted.sampleRate, 48000.0f);

    // Bypassed or inactive components add nothing.
    SoundComponent bypassed;
    bypassed.bypass = 1;
    // settledOutput activates the component, so the bypass alone accounts for the silence.
    EXPECT_EQ(settledOutput(bypassed), 0.0f);
}

TEST(SoundComponent, SweepFilterRunsOffCentreAndOneSecondAfter)
{
    SoundComponent c;
    c.setFilterPosition(0.1f, 0.0f);  // low-pass, low cutoff
    AudioBlock out;
    out.initStereo();
    c.setOutputTarget(&out);
    c.active = 1;
    // A fast alternating signal: the low-pass takes most of it away.
    auto run = [&](int blocks) {
        // The peak is taken from the last block of a run, leaving out the glides and filter
        // settling before it.
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            out.clear(128);
            for (int i = 0; i < 128; ++i)
                c.block.samples[0][i] = c.block.samples[1][i] = (i & 1) ? 0.5f : -0.5f;
            c.processBlock(128, nullptr);
            if (b == blocks - 1)
                for (int i = 0; i < 128; ++i)
                    peak = std::fmax(peak, std::fabs(out.samples[0][i]));
        }
        return peak;
    };
    // 200 blocks are 25600 frames, enough for the level and filter to settle.
    EXPECT_LT(run(200), 0.1f);
    c.setFilterPosition(0.5f, 0.0f);
    // 10 blocks are 1280 frames, well inside the second for which the filter keeps running; the
    // 400 blocks that follow are 51200 frames and outlast it.
    run(10);
    EXPECT_GT(c.sweepHold, 0);       // still running after the knob came back
    EXPECT_GT(run(400), 0.45f);      // a second later the block passes as it is
    EXPECT_LE(c.sweepHold, 0);
}

TEST(SoundComponent, LfoSetUpsMapWaveformsAndRates)
{
    SoundComponent c;
    struct Case { int choice; int waveform; };
    // Choices that have no waveform of their own, such as 3 and 9, end up as waveform 0.
    const Case cases[] = {{1, 2}, {2, 3}, {4, 5}, {5, 4}, {6, 8}, {0, 0}, {3, 0}, {9, 0}};
    for (Case k : cases) {
        c.setupLfo(0, 0, k.choice, 0, 0.2f, 0.0f);
        EXPECT_EQ(c.filterLfo.waveform, k.waveform) << k.choice;
    }
    EXPECT_NEAR(c.filterLfo.getFrequency(), 3.0f, 1e-5f);  // free: value x 15 Hz
    c.tempo = 120.0f;
    c.setupLfo(2, 1, 0, 1, 17.0f / 27.0f, 0.4f);            // synced to 1/96: 2 beats/s x 24
    EXPECT_NEAR(c.panLfo.getFrequency(), 48.0f, 1e-3f);
    EXPECT_EQ(c.panLfoRetrigger, 1);
    EXPECT_EQ(c.retriggerPending, 1);
    EXPECT_EQ(c.panLfoDepth, 0.4f);
    // The level follows the chain's own level LFO once that owns it.
    c.setLevel(0.3f);
    EXPECT_EQ(c.level, 0.3f);
    c.setLevelLfoFromChain();
    // Once the chain owns the level, setLevel leaves the stored 0.3 untouched.
    c.setLevel(0.9f);
    EXPECT_EQ(c.level, 0.3f);
    // The chain sets its level LFO up at the next retrigger: depth 0.5 around full level.
    c.levelLfoDepth = 0.5f;
    c.activate();
    c.processBlock(128, nullptr);
    // Offset 0.75 and amplitude 0.25 swing between 0.5 and 1.0, so the depth takes away from full
    // level and does not exceed it. The targets are compared because both values glide.
    EXPECT_FLOAT_EQ(c.levelLfo.offsetGlide.target, 0.75f);
    EXPECT_FLOAT_EQ(c.levelLfo.amplitudeGlide.target, 0.25f);
    c.setNote(3, 4, 0);
    EXPECT_EQ(c.noteFirst, 3);
    EXPECT_EQ(c.noteSecond, 4);
}
