/*
 * Sends step events straight into an Arpeggiator and reads back from a test host what was started,
 * bent or reset. Parameters and held notes are set on the host, and the arpeggiator takes them
 * from there when an event arrives. The early tests fix the order of notes for each mode and
 * octave choice and the meaning of the step values. Later ones cover slides, notes pressed late,
 * the clock, groove loading, parameter names and freedom from allocation. An event carries its
 * step value as kValueBias minus the value.
 */
#include "ArpTestHost.h"
#include "TestSupport.h"

#include "ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

constexpr float kStep = 12000.0f;   // samples of one step in these tests

// Plays `steps` step events of one value and answers the notes started.
std::vector<int> play(Arpeggiator& arp, ArpTestHost& host, int steps, int value = 0, int velocity = 100)
{
    // Clears earlier notes, so the answer covers this call alone. The arpeggiator's own position
    // is left as it is: a second call carries on in the cycle where the first one stopped.
    host.started.clear();
    for (int i = 0; i < steps; ++i)
        arp.onPlayerEvent(2, Arpeggiator::kValueBias - value, velocity, kStep, 0.25f * i, kStep * i, 0);
    std::vector<int> notes;
    // Lists notes, not steps: a chord or a divided step adds several entries and a silent step
    // adds none.
    for (const StartedArpNote& n : host.started)
        notes.push_back(n.note);
    return notes;
}

// Joins the cycle to itself the given number of times, which is what a wrapping order should play.
std::vector<int> repeatCycle(const std::vector<int>& cycle, int times)
{
    std::vector<int> out;
    for (int t = 0; t < times; ++t)
        out.insert(out.end(), cycle.begin(), cycle.end());
    return out;
}

// Reads numbers up to the end of the line or the first text that is not a number; an empty line
// gives an empty list.
std::vector<int> parseLine(const std::string& line)
{
    std::istringstream in(line);
    std::vector<int> out;
    int n;
    while (in >> n)
        out.push_back(n);
    return out;
}

} // namespace

TEST(ArpeggiatorOrders, ExamplesOfModesAndOctaves)
{
    struct Case {
        int mode;
        int octave;
        std::vector<int> held;
        std::vector<int> cycle;
    };
    // Octave choice 1 appends the whole chord an octave higher (60 64 72 76), while choice 4 puts
    // each note's octave right after it (60 72 64 76). Stairs go up two places and back one: 1 3 2
    // 4 3 5 4. Up/Down plays its end notes once per turn, the Plus form plays them twice.
    const Case cases[] = {
        {kArpModeJoin, 0, {60, 62, 64, 65, 67}, {60, 67, 62, 65, 64}},
        {kArpModeUpDown, 0, {60, 64, 67}, {60, 64, 67, 64}},
        {kArpModeUpDownPlus, 0, {60, 64, 67}, {60, 64, 67, 67, 64, 60}},
        {kArpModeStairsUp, 0, {1, 2, 3, 4}, {1, 3, 2, 4}},
        {kArpModeStairsUp, 0, {1, 2, 3, 4, 5}, {1, 3, 2, 4, 3, 5, 4}},
        {kArpModeUp, 1, {60, 64}, {60, 64, 72, 76}},
        {kArpModeUp, 4, {60, 64}, {60, 72, 64, 76}},
        {kArpModeDown, 1, {64, 60}, {76, 72, 64, 60}},
        {kArpModeAsPlayed, 0, {67, 60, 64}, {67, 60, 64}},
        {kArpModeRepeat2, 0, {60, 64}, {60, 60, 64, 64}},
        {kArpModeSpread, 0, {60, 62, 64, 65, 67}, {64, 65, 62, 67, 60}},
    };
    for (const Case& c : cases) {
        ArpTestHost host;
        host.setChoice(kArpMode, c.mode);
        host.setChoice(kArpOct, c.octave);
        host.hold(c.held);
        Arpeggiator arp(&host);
        // Two rounds are played so that the wrap is tested too: a cycle of the wrong length would
        // go out of step in the second one.
        EXPECT_EQ(play(arp, host, 2 * static_cast<int>(c.cycle.size())), repeatCycle(c.cycle, 2))
            << arpModeName(c.mode) << " " << arpOctaveName(c.octave);
    }
}

// Every mode but "Chord" and "Random", every octave range, against the
// python transcription of the ordering rules.
TEST(ArpeggiatorOrders, MatchPythonTranscription)
{
    // From one to seven keys, several of them not in ascending order, so that modes which sort and
    // modes which follow the playing order give different results.
    const std::vector<std::vector<int>> chords = {
        {60}, {60, 64}, {60, 64, 67}, {67, 48, 60, 55}, {50, 53, 57, 60, 62, 65}, {72, 36, 41, 60, 65, 70, 43}};
    std::string input;
    struct Row {
        int mode, octave;
        const std::vector<int>* held;
    };
    std::vector<Row> rows;
    // Starts at 1 because mode 0 is the chord mode, which has no order to compare; the random mode
    // has no fixed one either.
    for (int mode = 1; mode < kArpModeCount; ++mode) {
        if (mode == kArpModeRandom)
            continue;
        for (int octave = 0; octave <= 6; ++octave)
            for (const auto& chord : chords) {
                // Keeps a pointer into chords, which stays valid because the loop variable is a
                // reference and the vector is not changed afterwards.
                rows.push_back({mode, octave, &chord});
                // One line per case, with mode, octave choice and then the keys. The answers are
                // matched to the rows by line number, so both must stay in the same order.
                input += std::to_string(mode) + " " + std::to_string(octave);
                for (int n : chord)
                    input += " " + std::to_string(n);
                input += "\n";
            }
    }
    const std::string dir = brastel::test::makeTempDir("orders");
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/cases.txt", input));
    std::string output;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " "
                                            + brastel::test::sourcePath("tests/master/scripts/arp_orders.py")
                                            + " < '" + dir + "/cases.txt'",
                                        &output),
              0);
    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    while (std::getline(lines, line)) {
        // Stops before reading past the rows if the script prints too many lines; the check after
        // the loop catches too few.
        ASSERT_LT(index, rows.size());
        const Row& row = rows[index++];
        const std::vector<int> cycle = parseLine(line);
        ArpTestHost host;
        host.setChoice(kArpMode, row.mode);
        host.setChoice(kArpOct, row.octave);
        host.hold(*row.held);
        Arpeggiator arp(&host);
        // Two full cycles and the first note of a third. Three copies are enough to cut from,
        // since 3n is at least 2n + 1 for any cycle of one note or more.
        const int steps = static_cast<int>(cycle.size()) * 2 + 1;
        std::vector<int> expected = repeatCycle(cycle, 3);
        expected.resize(static_cast<size_t>(steps));
        ASSERT_EQ(play(arp, host, steps), expected) << arpModeName(row.mode) << " " << arpOctaveName(row.octave)
                                                    << " line " << index;
    }
    EXPECT_EQ(index, rows.size());
}

TEST(ArpeggiatorOrders, RandomNeverRepeatsAnIndex)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeRandom);
    host.hold({60, 64});
    Arpeggiator arp(&host);
    // With two notes, a ban on repeating the last index leaves strict alternation, so 40 steps
    // would show a single slip.
    const std::vector<int> two = play(arp, host, 40);
    for (size_t i = 1; i < two.size(); ++i)
        ASSERT_NE(two[i], two[i - 1]) << i;

    host.hold({60, 64, 67});
    const std::vector<int> three = play(arp, host, 300);
    int seen[3] = {};
    for (size_t i = 0; i < three.size(); ++i) {
        if (i > 0)
            ASSERT_NE(three[i], three[i - 1]) << i;
        // Sorts the 300 notes into three counters, for 60, 64 and 67. An even spread would be near
        // 100 each, so the limit of 50 leaves wide room for chance.
        seen[three[i] == 60 ? 0 : three[i] == 64 ? 1 : 2]++;
    }
    for (int s : seen)
        EXPECT_GT(s, 50);   // every note comes up
    // One note has no other index to move to, so here the repeat has to be allowed.
    host.hold({60});
    EXPECT_EQ(play(arp, host, 3), (std::vector<int>{60, 60, 60}));
}

TEST(ArpeggiatorSteps, StepValuesOnAHeldChord)
{
    struct Case {
        int value;
        std::vector<int> notes;
    };
    // Values from -24 upwards transpose the note at the position. From 57 on come chords of the
    // held notes: 60, 61 and 62 lift one, two and all three notes by an octave, and 65 drops all
    // three. 78 picks the lowest key, 79 and 88 the highest. The keys are held as 67, 60, 64, but
    // the full chord comes out ascending.
    const Case cases[] = {
        {0, {60}},
        {7, {67}},
        {-24, {36}},
        {57, {60, 64, 67}},
        {58, {60, 67}},              // every second from the second dropped
        {59, {64}},                  // every second from the first dropped
        {60, {72, 64, 67}},
        {61, {72, 76, 67}},
        {62, {72, 76, 79}},
        {63, {55, 64, 60}},
        {65, {55, 52, 48}},
        {70, {60, 64, 67}},
        {78, {60}},
        {79, {67}},
        {88, {67}},
        {-25, {}},
        {110, {}},
        {150, {}},
    };
    for (const Case& c : cases) {
        ArpTestHost host;
        host.setChoice(kArpMode, kArpModeUp);
        host.setChoice(kArpOct, 1);   // lowest, highest and chords use the held notes, not the octaves
        host.hold({67, 60, 64});
        Arpeggiator arp(&host);
        EXPECT_EQ(play(arp, host, 1, c.value), c.notes) << c.value << " " << arpStepValueName(c.value);
        // Holds for the silent values as well: -25, 110 and 150 start nothing and still use up a
        // place in the order.
        EXPECT_EQ(arp.notePosition(), 1);
    }
}

TEST(ArpeggiatorSteps, VoicingTwoKeepsASingleNote)
{
    ArpTestHost host;
    host.hold({62});
    Arpeggiator arp(&host);
    host.setChoice(kArpMode, kArpModeUp);
    // Dropping every second note from the first would leave nothing of a single key, so that key
    // is kept.
    EXPECT_EQ(play(arp, host, 1, 59), (std::vector<int>{62}));
    EXPECT_EQ(play(arp, host, 1, 58), (std::vector<int>{62}));
}

TEST(ArpeggiatorSteps, VelocitiesAndTheMix)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    // Each pair is a key and the velocity it was played with. At half mix the first step gives
    // (100 + 60) / 2 = 80, and the chord's second note (100 + 90) / 2 = 95.
    host.held = {{60, 60}, {64, 90}};
    host.values[kArpVelMix] = 0.5f;
    Arpeggiator arp(&host);
    play(arp, host, 1, 0, 100);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].stepVelocity, 100);
    EXPECT_EQ(host.started[0].playedVelocity, 60);
    EXPECT_EQ(host.started[0].velocity, 80);
    EXPECT_EQ(host.started[0].length, static_cast<int>(kStep));
    EXPECT_EQ(arp.lastNotePlayed(), 60);
    // Chords carry each held note's own velocity as the played one.
    play(arp, host, 1, 57, 100);
    // The chord takes both keys whatever the position, which the first step has already moved on
    // to 64.
    ASSERT_EQ(host.started.size(), 2u);
    EXPECT_EQ(host.started[1].playedVelocity, 90);
    EXPECT_EQ(host.started[1].velocity, 95);
}

TEST(ArpeggiatorSteps, StepDividers)
{
    struct Case {
        int value;
        int stepVelocity;
        std::vector<int> velocities;
    };
    // The number of parts is 2 + (value - 89) mod 3, so 96 gives 2 + 7 mod 3 = 3. From 89 the
    // velocity stays level, from 92 it rises to the full value (94: 25, 50, 75, 100) and from 95
    // it falls from it (96: 90, 60, 30).
    const Case cases[] = {
        {89, 90, {90, 90}},
        {90, 90, {90, 90, 90}},
        {91, 80, {80, 80, 80, 80}},
        {92, 100, {50, 100}},
        {94, 100, {25, 50, 75, 100}},
        {96, 90, {90, 60, 30}},
        {97, 100, {100, 75, 50, 25}},
        {98, 90, {90, 90}},            // (98 - 89) mod 3 = 0: two parts, velocity unchanged
        {109, 90, {90, 90, 90, 90}},   // (109 - 89) mod 3 = 2: four parts
    };
    for (const Case& c : cases) {
        ArpTestHost host;
        host.setChoice(kArpMode, kArpModeUp);
        host.hold({60, 64});
        Arpeggiator arp(&host);
        play(arp, host, 1, c.value, c.stepVelocity);
        const int parts = static_cast<int>(c.velocities.size());
        // Must stop the test when the count is wrong, since the loop below indexes the started
        // notes by part.
        ASSERT_EQ(host.started.size(), c.velocities.size()) << c.value;
        for (int u = 0; u < parts; ++u) {
            const StartedArpNote& n = host.started[static_cast<size_t>(u)];
            EXPECT_EQ(n.note, 60);
            EXPECT_EQ(n.stepVelocity, c.velocities[static_cast<size_t>(u)]) << c.value << " part " << u;
            // The parts split the step evenly and follow each other without a gap: with four parts
            // each lasts 3000 samples and the last one starts at 9000. All of them play the same
            // key, 60.
            EXPECT_EQ(n.length, static_cast<int>(kStep / parts));
            EXPECT_EQ(n.delay, static_cast<int>(kStep / parts * u));
        }
    }
}

TEST(ArpeggiatorSteps, ChordModePlaysEveryHeldNote)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeChord);
    host.setChoice(kArpOct, 3);   // ignored in "Chord" mode
    host.held = {{60, 50}, {64, 70}, {67, 90}};
    Arpeggiator arp(&host);
    // In this mode a transposition moves the whole chord, so +12 turns 60, 64, 67 into 72, 76, 79.
    EXPECT_EQ(play(arp, host, 1, 12), (std::vector<int>{72, 76, 79}));
    EXPECT_EQ(host.started[2].playedVelocity, 90);
    // The position moves by one per step, not by one per note, even when three notes start.
    EXPECT_EQ(arp.notePosition(), 1);
    EXPECT_EQ(play(arp, host, 1, 62), (std::vector<int>{72, 76, 79}));
    EXPECT_EQ(play(arp, host, 1, 78), (std::vector<int>{60}));
    EXPECT_EQ(arp.notePosition(), 3);
    // A divider in "Chord" mode: every held note in every part, its own
    // velocity scaled, the note at the position's velocity as the played one.
    play(arp, host, 1, 93, 100);
    // Three parts of three notes, stored part by part: entries 0 to 2 are the first part and entry
    // 8 is the top key in the last one. Velocities rise from a third to the full value of each
    // key, 90 / 3 = 30 up to 90. The position is 3 here, which wraps to the first key, hence the
    // played velocity of 50.
    ASSERT_EQ(host.started.size(), 9u);
    EXPECT_EQ(host.started[0].stepVelocity, 50 / 3);
    EXPECT_EQ(host.started[2].stepVelocity, 90 / 3);
    EXPECT_EQ(host.started[8].stepVelocity, 90);
    EXPECT_EQ(host.started[8].playedVelocity, 50);
    EXPECT_EQ(host.started[8].delay, static_cast<int>(kStep / 3 * 2));
    EXPECT_TRUE(play(arp, host, 1, 150).empty());
    EXPECT_EQ(arp.notePosition(), 5);
}

TEST(ArpeggiatorSteps, NothingPlaysWithoutNotesOrLength)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    Arpeggiator arp(&host);
    EXPECT_TRUE(play(arp, host, 3).empty());
    // With no keys held the position stays put, unlike a silent step value, which moves it on.
    EXPECT_EQ(arp.notePosition(), 0);
    host.hold({60});
    host.started.clear();
    // Half a sample is too short to start a note, yet the step's position in the song is still
    // taken over, as the check of 1.0 shows.
    arp.onPlayerEvent(2, Arpeggiator::kValueBias, 100, 0.5f, 1.0f, 0.0f, 0);
    EXPECT_TRUE(host.started.empty());
    EXPECT_FLOAT_EQ(arp.currentStepPosition(), 1.0f);
    // Other kinds answer without playing; kind 5 tells the record's flag.
    EXPECT_EQ(arp.onPlayerEvent(5, 0, 0, kStep, 0, 0, 0), 1);
    // The last argument decides the answer for kind 5: 1 when it is 0, and 0 when it is 1.
    EXPECT_EQ(arp.onPlayerEvent(5, 0, 0, kStep, 0, 0, 1), 0);
    EXPECT_EQ(arp.onPlayerEvent(3, 0, 0, kStep, 0, 0, 0), 1);
    EXPECT_TRUE(host.started.empty());
}

TEST(ArpeggiatorSteps, PlayerEventsReachTheSteps)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    host.hold({60, 64});
    Arpeggiator arp(&host);
    // Goes through the interface the pattern player uses, which checks that each field of the
    // event lands in the right argument: velocity 70, start 2.0 and value +5, turning key 60 into
    // 65.
    GrooveListener& listener = arp;
    GrooveEvent e;
    e.slice = Arpeggiator::kValueBias - 5;   // the negated stored value of a +5 step
    e.velocity = 70;
    e.durationFrames = kStep;
    e.startQuarters = 2.0f;
    listener.event(2, e);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].note, 65);
    EXPECT_EQ(host.started[0].stepVelocity, 70);
    EXPECT_FLOAT_EQ(arp.currentStepPosition(), 2.0f);
    host.tempo = 133.0f;
    // The host's tempo replaces the 120 passed in.
    EXPECT_FLOAT_EQ(listener.tempo(120.0f), 133.0f);
}

// A sliding +2 step: the curve starts two semitones down and glides to the
// centre over the slide time; times are scaled by the gate.
TEST(ArpeggiatorSlides, TranspositionGlidesIntoPlace)
{
    struct Case {
        float gate;
        float slide;
    };
    // The slide is a share of the step. The last case lies below the smallest slide, so the
    // expected time is worked out with 0.01 instead of 0.001.
    const Case cases[] = {{1.0f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.25f}, {1.0f, 0.001f}};
    for (const Case& c : cases) {
        ArpTestHost host;
        host.setChoice(kArpMode, kArpModeUp);
        host.setChoice(kArpClock, 4);   // 1/4 beat: 6000 samples at 120 and 48 kHz
        host.values[kArpLen] = c.gate;
        host.hold({60});
        Arpeggiator arp(&host);
        installPattern(arp, makePattern({2, 0}, 1152, 4608, {}, {c.slide, -1.0f}));
        const float S = 6000.0f;
        // With zero steps this plays nothing and just empties the list of started notes.
        play(arp, host, 0);
        arp.onPlayerEvent(2, Arpeggiator::kValueBias - 2, 100, S, 0.0f, 0.0f, 0);
        ASSERT_EQ(host.started.size(), 1u);
        EXPECT_EQ(host.started[0].note, 62);
        // The bend covers 24 semitones on each side of 8192, so two semitones are 2 * 8192 / 24 =
        // 682.667.
        EXPECT_NEAR(host.curveStart, 8192.0f - 682.667f, 0.01f);
        ASSERT_EQ(host.curve.size(), 3u);
        const float slide = std::max(c.slide, 0.01f);
        EXPECT_NEAR(host.curve[0].first, 0.0f, 1e-3f);
        EXPECT_NEAR(host.curve[0].second, 8192.0f - 682.667f, 0.01f);
        // With gate 0.8 and slide 0.25 the centre is reached after 0.25 * 6000 * 0.8 = 1200
        // samples, and the curve ends at 4800, where the shortened note does.
        EXPECT_NEAR(host.curve[1].first, slide * S * c.gate, 0.01f);
        EXPECT_FLOAT_EQ(host.curve[1].second, 8192.0f);
        EXPECT_NEAR(host.curve[2].first, S * c.gate, 0.01f);
        // The gate enters twice in this value: for gate 0.5 and slide 0.5 it is 0.5 * 0.5 * 0.5 *
        // 6000 = 750, while the curve's own point is at 1500.
        EXPECT_EQ(host.curveStartedFor, static_cast<int>(c.gate * c.gate * slide * S));
        EXPECT_EQ(host.stopModes, std::vector<int>{4});
        EXPECT_EQ(host.fullRangeCalls, 1);
        EXPECT_TRUE(arp.slideActive());
    }
}

TEST(ArpeggiatorSlides, LongNotesWalkTheCoveredSteps)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    host.setChoice(kArpClock, 4);
    host.hold({60});
    Arpeggiator arp(&host);
    // Step 1 is the current one (a plain step), step 2 slides to +5, step 3 is a chord.
    installPattern(arp, makePattern({0, 0, 5, 57}, 1152, 4608, {}, {-1.0f, -1.0f, 0.5f, -1.0f}));
    const float S = 6000.0f;
    // Starts at beat 0.25, the pattern's second step, and is three steps long, so the curve has to
    // take in steps 1, 2 and 3.
    arp.onPlayerEvent(2, Arpeggiator::kValueBias, 100, 3 * S, 0.25f, S, 0);
    // No sliding step at B = 1 itself: the curve starts at the centre.
    EXPECT_FLOAT_EQ(host.curveStart, 8192.0f);
    // Two points at the same time make a jump. The sounding note belongs to a step of value 0, so
    // reaching +5 in step 2 means bending up five semitones, 5 * 341.3333 above the centre. A step
    // without a slide of its own gets the shortest one, 0.01 of a step.
    const std::vector<std::pair<float, float>> expected = {
        {0, 8192}, {0.01f * S, 8192}, {S, 8192},                                 // step 1 (value 0, no slide)
        {S, 8192}, {1.5f * S, 8192 + 5 * 341.3333f}, {2 * S, 8192 + 5 * 341.3333f},   // step 2 glides up
        {2 * S, 8192}, {3 * S, 8192},                                             // step 3, not a transposition
    };
    ASSERT_EQ(host.curve.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(host.curve[i].first, expected[i].first, 0.05f) << i;
        EXPECT_NEAR(host.curve[i].second, expected[i].second, 0.05f) << i;
    }
    // A step whose covered steps do not slide ends the slide.
    const int resets = host.playbackResets;
    // Beat 0.75 is step 3, the chord, and the note covers that step alone, so there is no slide
    // left to follow and the playback rate is put back once.
    arp.onPlayerEvent(2, Arpeggiator::kValueBias, 100, S, 0.75f, 3 * S, 0);
    EXPECT_FALSE(arp.slideActive());
    EXPECT_EQ(host.playbackResets, resets + 1);
}

TEST(ArpeggiatorSlides, OtherValuesCentreTheBend)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    host.hold({60, 64});
    Arpeggiator arp(&host);
    // A chord step resets the playback rate even though no slide was running before it.
    play(arp, host, 1, 57);
    EXPECT_EQ(host.playbackResets, 1);
    EXPECT_FALSE(arp.slideActive());
    play(arp, host, 1, 0);
    EXPECT_EQ(host.playbackResets, 1);   // a transposition without slides leaves the rate alone
}

TEST(ArpeggiatorLateNotes, FirstStepReplaysForEarlyNotes)
{
    struct Case {
        int mode;
        int firstValue;
        float elapsedShare;
        bool plays;
    };
    // A late key is still accepted with 0.44 of the first step gone and refused at 0.50. Outside
    // the chord mode the first step must itself be a chord.
    const Case cases[] = {
        {kArpModeUp, 57, 0.40f, true},
        {kArpModeUp, 57, 0.50f, false},
        {kArpModeUp, 57, 0.44f, true},
        {kArpModeUp, 0, 0.10f, false},    // not a chord step
        {kArpModeChord, 0, 0.10f, true},  // any first step in "Chord" mode
    };
    for (const Case& c : cases) {
        ArpTestHost host;
        host.setChoice(kArpMode, c.mode);
        host.setChoice(kArpClock, 2);   // one beat: 24000 samples
        host.hold({60, 64});
        Arpeggiator arp(&host);
        installPattern(arp, makePattern({c.firstValue, 0}, 4608, 4608));
        const float perStep = 24000.0f;
        host.playerStep.index = 0;
        // The player's stored value is the step value minus the bias, the negative of what an
        // event carries.
        host.playerStep.storedValue = c.firstValue - Arpeggiator::kValueBias;
        host.playerStep.lengthSamples = perStep;
        host.playerStep.samplesToNext = perStep * (1.0f - c.elapsedShare);
        host.started.clear();
        arp.catchLateNote();
        EXPECT_EQ(!host.started.empty(), c.plays) << c.mode << " " << c.elapsedShare;
        // The caught note gets what is left of the step: with 0.40 gone, 14400 of 24000 samples.
        if (c.plays)
            EXPECT_NEAR(host.started[0].length, perStep * (1.0f - c.elapsedShare), 1.0f);
    }
}

TEST(ArpeggiatorLateNotes, SoundingNotesAreLeftOutAndOtherStepsWait)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    host.setChoice(kArpClock, 2);
    host.hold({60, 64, 67});
    host.sounding = {60, 64};
    Arpeggiator arp(&host);
    installPattern(arp, makePattern({57, 0}, 4608, 4608));
    host.playerStep = ArpPlayerStep{0, 57 - Arpeggiator::kValueBias, 24000.0f, 20000.0f};
    arp.catchLateNote();
    // Keys 60 and 64 are reported as sounding, so starting them again would double them; 67 is the
    // one that is missing.
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0].note, 67);
    EXPECT_EQ(host.playbackResets, 0);   // a late replay leaves slides alone

    host.started.clear();
    // The replay belongs to the first step; on the second one a late key waits for the next event.
    host.playerStep.index = 1;
    arp.catchLateNote();
    EXPECT_TRUE(host.started.empty());
    // Back to the first step, so that the switched-off arpeggiator is the one reason left for
    // silence.
    host.playerStep.index = 0;
    host.values[kArpOnOff] = 0.0f;
    arp.catchLateNote();
    EXPECT_TRUE(host.started.empty());
    // Phase choice 2 restarts the pattern at every note-on.
    host.setChoice(kArpPhase, 2);
    arp.catchLateNote();
    // The on/off value is still 0 at this point, and the pattern is restarted all the same. A
    // count of 1 also shows that the calls before it did not restart the player.
    EXPECT_EQ(host.playerStarts, 1);
}

TEST(ArpeggiatorClock, StartResetAndUpdates)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeUp);
    host.setChoice(kArpClock, 5);          // 1/8 beat
    host.values[kArpSpan] = indexToParameterValue(16);
    host.setChoice(kArpPly, 2);
    host.values[kArpSpd] = 0.75f;
    host.hold({60, 64, 67});
    Arpeggiator arp(&host);
    EXPECT_EQ(arp.lastNotePlayed(), -1);
    EXPECT_FLOAT_EQ(arp.getClockBeats(), 0.125f);
    EXPECT_EQ(arp.getSpanChoice(), 16);
    play(arp, host, 2);
    EXPECT_EQ(arp.notePosition(), 2);
    // Returns to the first note and hands the player its loop, listener, length, rate and play
    // mode in one go, as the checks below show.
    arp.start();
    EXPECT_EQ(arp.notePosition(), 0);
    EXPECT_EQ(host.playerLoop, arp.patternLoop());
    EXPECT_EQ(host.playerListener, static_cast<GrooveListener*>(&arp));
    // The span counts steps of the clock: 16 * 0.125 beats are 2 beats, and the span of 8 set
    // further down gives 1.
    EXPECT_FLOAT_EQ(host.playerLength, 2.0f);
    EXPECT_FLOAT_EQ(host.playerRate, knobToRateFactor(0.75f));
    EXPECT_EQ(host.playerMode, 2);

    play(arp, host, 2);
    // Besides the position this clears the last note, back to -1, and the step position, so the
    // next step plays the lowest key again.
    arp.reset();
    EXPECT_EQ(arp.notePosition(), 0);
    EXPECT_EQ(arp.lastNotePlayed(), -1);
    EXPECT_FLOAT_EQ(arp.currentStepPosition(), 0.0f);
    EXPECT_EQ(play(arp, host, 1), std::vector<int>{60});

    host.values[kArpSpan] = indexToParameterValue(8);
    host.parameterSets.clear();
    // Both calls bring the player's length up to date. The argument decides whether the trigger
    // parameter is raised as well; false must leave the parameters alone.
    arp.updateClock(false);
    EXPECT_FLOAT_EQ(host.playerLength, 1.0f);
    EXPECT_TRUE(host.parameterSets.empty());
    arp.updateClock(true);
    EXPECT_FLOAT_EQ(host.values[kArpTrigger], 1.0f);
}

TEST(ArpeggiatorClock, LoadGrooveSwitchesFeelAndGrid)
{
    ArpTestHost host;
    Arpeggiator arp(&host);
    SliceSequence groove = makePattern({0, 0, 0}, 2304, 4608);
    arp.loadGroove(&groove, "Shuffle");
    EXPECT_STREQ(arp.grooveName().text(), "Shuffle");
    // Three steps count as four entries, as a sequence has one more entry than it has steps.
    EXPECT_EQ(host.feel.templateSequence.count(), 4);
    EXPECT_EQ(arp.getPlayerSequence(), &host.feel.templateSequence);
    // The two switches move in opposite directions: a groove turns its feel on and the grid off,
    // and loading null swaps them back.
    EXPECT_FLOAT_EQ(host.values[kArpFeelGrooveOnOff], 1.0f);
    EXPECT_FLOAT_EQ(host.values[kArpSnapToGridOnOff], 0.0f);
    EXPECT_EQ(host.playerUpdates, 1);

    host.values[kArpSwing] = 0.3f;
    host.parameterSets.clear();
    arp.loadGroove(nullptr, nullptr);
    EXPECT_STREQ(arp.grooveName().text(), "");
    EXPECT_FLOAT_EQ(host.values[kArpFeelGrooveOnOff], 0.0f);
    EXPECT_FLOAT_EQ(host.values[kArpSnapToGridOnOff], 1.0f);
    EXPECT_FLOAT_EQ(host.values[kArpSwing], 0.3f);
    // The swing keeps its 0.3 but is set again, so the check looks for the write and not for a new
    // value.
    EXPECT_NE(std::find(host.parameterSets.begin(), host.parameterSets.end(), kArpSwing), host.parameterSets.end());

    // Without the part's groove object the name and feel stay.
    host.groove = false;
    arp.loadGroove(&groove, "Other");
    EXPECT_STREQ(arp.grooveName().text(), "");
    // Still 2, one for each earlier load, so this call did not reach the player; the feel switch
    // is turned on nevertheless.
    EXPECT_EQ(host.playerUpdates, 2);
    EXPECT_FLOAT_EQ(host.values[kArpFeelGrooveOnOff], 1.0f);
}

TEST(ArpeggiatorBlock, KeysNamesAndDefaults)
{
    ArpParamBlock block;
    // The block covers 2637 to 2653, and the indexes in the rows count from its base: row 13 is
    // parameter 2650.
    EXPECT_EQ(block.getBaseIndex(), 2637);
    EXPECT_EQ(block.getParameterCount(), 17);
    struct Row {
        int index;
        const char* key;
        const char* name;
        float value;
    };
    // The short key and the name differ for some parameters, such as ArpLen and ArpLength or
    // ArpSpd and ArpSpeed, so both are checked.
    const Row rows[] = {
        {0, "ArpMode", "ArpMode", 0.0f},
        {2, "ArpSpan", "ArpSpan", indexToParameterValue(32)},
        {3, "ArpLen", "ArpLength", 1.0f},
        {5, "ArpVelMix", "ArpVelocity", 0.0f},
        {7, "ArpOnOff", "ArpOn/Off", 0.0f},
        {8, "ArpSnapToGridOnOff", "ArpSnapToGridOnOff", 1.0f},
        {9, "ArpSnpGrvty", "ArpGrooveLockStrength", 1.0f},
        {10, "ArpFeelGrooveOnOff", "ArpFeelGrooveOnOff", 1.0f},
        {13, "Arp13_", "Arp13_", 0.0f},
        {15, "ArpSpd", "ArpSpeed", 0.5f},
        {16, "ArpPly", "ArpPlay", 0.0f},
    };
    ParamDefinitionTable& t = *block.definitionTable();
    for (const Row& r : rows) {
        SimpleString key;
        SimpleString name;
        EXPECT_STREQ(block.getShortKey(r.index, key), r.key);
        EXPECT_STREQ(block.getParameterName(r.index, name, false, nullptr), r.name);
        EXPECT_FLOAT_EQ(t.defaultAt(r.index), r.value) << r.key;
    }
    EXPECT_EQ(t.kindAt(1), kParamKindChoice);
    EXPECT_EQ(t.kindAt(6), kParamKindChoice);
    EXPECT_STREQ(arpModeName(18), "Stairs Down/Up");
    EXPECT_STREQ(arpOctaveName(6), "4 OCT Alt");
    EXPECT_STREQ(arpStepValueName(96), "Step Divider 3 Fall");
    // The name follows the same rule as the parts: (101 - 89) mod 3 is 0, which means two.
    EXPECT_STREQ(arpStepValueName(101), "Step Divider 2");
}

TEST(ArpeggiatorRealTime, StepsAllocateNothing)
{
    ArpTestHost host;
    host.setChoice(kArpMode, kArpModeRepeat4);
    host.setChoice(kArpOct, 3);
    host.setChoice(kArpClock, 4);
    std::vector<int> notes;
    // Fourteen keys, 40 to 66, together with a repeating mode and an octave choice make a long
    // order to build.
    for (int i = 0; i < 14; ++i)
        notes.push_back(40 + 2 * i);
    host.hold(notes);
    Arpeggiator arp(&host);
    installPattern(arp, makePattern({2, 57, 5, 96}, 1152, 4608, {}, {0.5f, -1.0f, 0.3f, -1.0f}));
    // Five values run against a pattern of four steps, so the pairing of event value and pattern
    // step shifts from round to round.
    const int values[] = {2, 57, 5, 96, 62};
    // Starts counting once the pattern is installed and the keys are held, since that setup may
    // allocate.
    brastel::test::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        arp.onPlayerEvent(2, Arpeggiator::kValueBias - values[i % 5], 100, 6000.0f, 0.25f * i, 6000.0f * i, 0);
    EXPECT_EQ(counter.count(), 0u);
    // Guards against a trivial pass: chord and divider steps start several notes each, so 50 steps
    // must give more than 50 notes.
    EXPECT_GT(host.started.size(), 50u);
}
