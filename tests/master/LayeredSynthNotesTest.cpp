// The layered synth's note path: legato hand-over and hand-back, pedal
// sounds, re-struck keys at pedal up, flourish figures, the arpeggiator's
// reset trigger and the voice count.
#include "Arpeggiator.h"
#include "KnobCurves.h"
#include "LayeredArpHost.h"
#include "LayeredTestPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

namespace {

// Drives the layered synth's note handling from outside: a test builds a LayeredTestPart, sets
// parameters, sends status bytes (0x90 key down, 0x80 key up, 0xB0 with controller 64 for the
// pedal) and reads back voices, queue, prepared layer data and arpeggiator state. Order matters,
// because queued notes start and released voices leave the list in renderBlock, not in send. The
// active voices come oldest first, so index 0 is the earlier key. Voice pointers fetched before an
// event are kept to follow the same voice after it.
constexpr int kMultisample = 2032;
constexpr int kPedalLevel = kMultisample + 21;
// One decibel as an amplitude factor, 10^(1/20); powers of it give the expected gains, such as
// 1.122^-9 = 0.3548.
constexpr float kDecibel = 1.1220184f;

// Returns a copy of the first entry with this status and note, so passing a temporary list is
// fine. Where several entries match, queue order decides which one a test sees.
LayeredTestPart::Queued findQueued(const std::vector<LayeredTestPart::Queued>& list, int status, int note)
{
    for (const auto& q : list)
        if (q.status == status && q.note == note)
            return q;
    // A miss yields -1 in the fields, which no expected velocity, tag or due time equals, so a
    // missing entry fails the caller's checks.
    return {-1, -1, -1, -1, -1};
}

} // namespace

TEST(LayeredSynthNotes, LegatoHandsOverAndBack)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setValue(RhLayeredSynth::kUseLegato, 1.0f);
    // Choice 0 reaches one semitone, so 60 to 61 counts as legato.
    part->setChoice(RhLayeredSynth::kLegatoInterval, 0);

    part->send(0x90, 60, 100);
    ASSERT_EQ(part->prepared_[0].legato, 0);
    part->send(0x90, 61, 90);
    auto voices = part->activeVoices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_TRUE(voices[0]->isHandedOver());
    EXPECT_FALSE(voices[1]->isHandedOver());
    EXPECT_EQ(part->prepared_[0].legato, 1) << "the second note starts legato";
    part->renderBlock();
    EXPECT_TRUE(voices[0]->fadeOutRendered());
    EXPECT_EQ(part->soundingVoices(60), 1) << "handed over, it stays on the list until released";

    // Releasing the second key while the first is held queues the first again.
    part->send(0x80, 61, 0);
    auto queue = part->queued();
    auto again = findQueued(queue, 0x90, 60);
    // The returning note carries the velocity of the key just released (90), not the 100 with
    // which key 60 was first struck.
    EXPECT_EQ(again.velocity, 90);
    EXPECT_EQ(again.tag, 0);
    EXPECT_EQ(again.due, 0);
    EXPECT_TRUE(part->legatoPending());
    EXPECT_EQ(part->legatoTargetNote(), 60);
    EXPECT_EQ(part->soundingVoices(60), 0) << "the handed-over voice is released";

    // The queued note starts as a legato note.
    part->renderBlock();
    EXPECT_EQ(part->soundingVoices(60), 1);
    EXPECT_EQ(part->prepared_[0].legato, 1);
    EXPECT_FALSE(part->legatoPending());

    // Releasing the first key then queues a note-on of velocity 0 for it.
    part->send(0x80, 60, 0);
    // The render above has already consumed the earlier note-on for 60. Were it still queued, this
    // search would find that entry with velocity 90 instead of the one with velocity 0.
    auto off = findQueued(part->queued(), 0x90, 60);
    EXPECT_EQ(off.velocity, 0);
    EXPECT_EQ(off.tag, 0);
    EXPECT_EQ(part->legatoTargetNote(), -1);
}

TEST(LayeredSynthNotes, LegatoNeedsTheIntervalAndTheSwitch)
{
    struct Case {
        bool useLegato;
        int interval;
        int second;
        bool legato;
    };
    // Choice 0 accepts 61 but not 62, and choice 1 accepts 62. Striking the same key again is no
    // legato, and neither is a fitting interval with the switch off.
    const Case cases[] = {
        {true, 0, 61, true}, {true, 0, 62, false}, {true, 1, 62, true}, {true, 0, 60, false}, {false, 0, 61, false},
    };
    auto part = std::make_unique<LayeredTestPart>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // The part is shared by the cases, so voices and queue are emptied first; otherwise
        // front() below could be a voice of the previous case.
        part->stopVoices(1);
        part->clearQueue();
        part->setValue(RhLayeredSynth::kUseLegato, c.useLegato ? 1.0f : 0.0f);
        part->setChoice(RhLayeredSynth::kLegatoInterval, c.interval);
        part->send(0x90, 60, 100);
        part->send(0x90, c.second, 100);
        EXPECT_EQ(part->prepared_[0].legato, c.legato ? 1 : 0);
        EXPECT_EQ(part->activeVoices().front()->isHandedOver(), c.legato);
    }
}

TEST(LayeredSynthNotes, PedalSoundLevelFollowsSustainAndLastVelocity)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setValue(kPedalLevel, 0.75f); // unity gain
    EXPECT_NEAR(part->pedalSoundLevel(0), 0.3548f, 1e-4f) << "no sustained voice: 9 dB down";

    // A voice sustained by the pedal: down, key struck and let go.
    part->send(0xB0, 64, 127);
    part->send(0x90, 60, 127);
    part->renderBlock();
    part->send(0x80, 60, 0);
    ASSERT_EQ(part->soundingVoices(60), 1);
    struct Case {
        int velocity;
        int decibels;
    };
    // Neighbouring velocities sit on both sides of a step: 118/117, 107/106, 96/95, 61/60 and
    // 54/53. Velocities 1 and 0 both give -9 dB, the same gain as without a sustained voice.
    const Case cases[] = {{127, 3}, {118, 3}, {117, 2}, {107, 2}, {106, 1}, {96, 1}, {95, 0}, {61, 0},
                          {60, -1}, {54, -1}, {53, -2}, {30, -5}, {1, -9}, {0, -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        part->setLastVelocity(c.velocity);
        EXPECT_NEAR(part->pedalSoundLevel(0), std::pow(kDecibel, static_cast<float>(c.decibels)), 1e-4f);
    }
    // Checks the constant itself, independently of the synth: 3 dB is a factor of about 1.4125.
    EXPECT_NEAR(std::pow(kDecibel, 3.0f), 1.4125f, 1e-3f);
}

TEST(LayeredSynthNotes, PedalSoundNotesTakeThePedalLevel)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setValue(kPedalLevel, 0.75f);
    // No key is sustained here, so the pedal sound gets the 9 dB cut, 0.3548, in its four levels.
    part->handleSustainPedal(1, 1);
    auto voices = part->activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]->note, RhLayeredSynth::kPedalDownNote);
    EXPECT_EQ(part->voiceTag(voices[0]), RhLayeredSynth::kEngineTag);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(part->prepared_[0].levels[j], 0.3548f, 1e-4f);
    EXPECT_EQ(part->prepared_[0].keyTrack, 0);

    // Pedal up fades the pedal-down sound and starts the pedal-up one.
    part->handleSustainPedal(0, 1);
    voices = part->activeVoices();
    ASSERT_EQ(voices.size(), 2u);
    // The pedal-down voice is still listed while it fades, which is why two voices are expected.
    EXPECT_GT(voices[0]->fadeRemaining, 0);
    EXPECT_EQ(voices[1]->note, RhLayeredSynth::kPedalUpNote);
}

// Both routes end with key 60 held and two voices on it under the pedal. In the first the older
// voice had its key released in between; in the second it had not, yet it must still stop when the
// pedal rises.
TEST(LayeredSynthNotes, AtPedalUpOnlyTheLastVoiceOfAHeldKeyGoesOn)
{
    struct Case {
        const char* name;
        bool letGoInBetween;
    };
    const Case cases[] = {{"struck again after letting go", true}, {"struck twice", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = std::make_unique<LayeredTestPart>();
        part->send(0xB0, 64, 127);
        part->send(0x90, 60, 100);
        part->renderBlock();
        if (c.letGoInBetween)
            part->send(0x80, 60, 0);
        part->renderBlock();
        part->send(0x90, 60, 100);
        part->renderBlock();
        // Fetched before the pedal rises, so both voices can still be checked by pointer after the
        // render.
        auto voices = part->activeVoices();
        ASSERT_EQ(voices.size(), 2u);
        EXPECT_EQ(part->soundingVoices(60), 2) << "two voices under the pedal";
        part->send(0xB0, 64, 0);
        part->renderBlock();
        EXPECT_EQ(part->soundingVoices(60), 1);
        EXPECT_FALSE(part->isVoiceReleased(voices[1])) << "the newest voice goes on";
        EXPECT_TRUE(part->isVoiceReleased(voices[0]));
    }
}

TEST(LayeredSynthNotes, ArpResetRestartsOnceOnEachRisingEdge)
{
    auto part = std::make_unique<LayeredTestPart>();
    // The trigger fires when the value goes from at most 0.05 to above it. Repeating 0.06 adds
    // nothing, 0.04 rearms it and the next 0.06 makes two. The value 0.05 itself must count as
    // low, or the step to 1.0 would be no rising edge and the count would stay at 2.
    const float values[] = {0.0f, 0.06f, 0.06f, 0.06f, 0.04f, 0.06f, 0.05f, 1.0f};
    const int restarts[] = {0, 1, 1, 1, 1, 2, 2, 3};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        part->arpValue(3).base = values[i];
        // Marked as changed on each pass, even when the value repeats, so the restart count can't
        // simply follow this flag. The update clears it again.
        part->arpValue(3).changed = 1;
        part->updateBlockModulations(i);
        EXPECT_EQ(part->arpResetCount(), restarts[i]);
        EXPECT_EQ(part->arpValue(3).changed, 0);
    }
}

TEST(LayeredSynthNotes, FlourishStepsAreQueuedWithTiesAndSpeed)
{
    // "mffm=." at 120 beats per minute: steps of 3675 frames.
    struct Case {
        float speedKnob;
        double speed;
    };
    // The knob's middle is normal speed and its ends are eight times faster and eight times
    // slower.
    const Case cases[] = {{0.5f, 1.0}, {1.0f, 8.0}, {0.0f, 0.125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedKnob);
        auto part = std::make_unique<LayeredTestPart>();
        part->setChoice(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kFlourishTemplatePlace), 13);
        part->setValue(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kFlourishSpeedPlace), c.speedKnob);
        part->applyParameterChange(RhLayeredSynth::kArpLength, 1.0f);
        // With the mix at 0 the steps carry the figure's own velocities, 127 and 57, and not the
        // struck 100.
        part->setValue(RhLayeredSynth::kArpVelocityMix, 0.0f);
        part->send(0x90, 60, 100);
        auto voices = part->activeVoices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0]->mode(), LayeredSynthVoice::kFlourish);
        EXPECT_EQ(voices[0]->extraKind(), LayeredSynthVoice::kPlaceholderExtra);

        // Frames per step: one beat at 120 is 22050 frames, and a sixth of it is 3675.
        const double step = 44100.0 * 60.0 / 120.0 / 6.0;
        struct Step {
            int index;
            int velocity;
            double gate;
        };
        // The fourth step absorbs the tie after it, so its gate is 2.0, and the closing rest adds
        // nothing. That leaves four notes from six characters.
        const Step steps[] = {{0, 127, 1.0}, {1, 57, 1.0}, {2, 57, 1.0}, {3, 127, 2.0}};
        auto queue = part->queued();
        int ons = 0;
        for (const auto& q : queue)
            ons += q.status == 0x90 && q.tag == RhLayeredSynth::kFlourishStepTag ? 1 : 0;
        EXPECT_EQ(ons, 4) << "rests and ties queue no note";
        for (const Step& s : steps) {
            SCOPED_TRACE(s.index);
            // The start is cut to whole frames before the division by speed and again after it.
            // Step 1 is due at 3675 at normal speed and at 459 at speed 8.
            const int start = static_cast<int>(static_cast<int>(s.index * (1.0 / 6.0) * 22050.0) / c.speed);
            // A note ends 1200 frames before its gate does, and speed scales that gap too. Gate
            // 1.0 gives 3675 - 1200 = 2475 frames and gate 2.0 gives 6150; at speed 8 these become
            // 309 and 768.
            const int length = static_cast<int>((s.gate * step - 1200.0) / c.speed);
            bool found = false;
            // Stops one short of the end because the entry after a note-on is read as its
            // note-off; the queue has to keep the two adjacent.
            for (size_t i = 0; i + 1 < queue.size(); ++i) {
                const auto& on = queue[i];
                if (on.status != 0x90 || on.due != start || on.tag != RhLayeredSynth::kFlourishStepTag)
                    continue;
                found = true;
                EXPECT_EQ(on.velocity, s.velocity);
                const auto& off = queue[i + 1];
                EXPECT_EQ(off.status, 0x80);
                EXPECT_EQ(off.due - on.due, length);
            }
            // Without this check a step missing from the queue would pass unnoticed, as the loop
            // would compare nothing.
            EXPECT_TRUE(found);
        }
    }
}

TEST(LayeredSynthNotes, LoopedFlourishQueuesItsRestartAndTheNoteOffClearsIt)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setChoice(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kFlourishTemplatePlace), 2); // "mmmm"
    part->setValue(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kFlourishSpeedPlace), 0.5f);
    part->setValue(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kFlourishLoopPlace), 1.0f);
    part->send(0x90, 64, 80);
    // The first note-on for 64 in the queue is a figure step, not the restart, as the tag check
    // below confirms. The restart is found by its tag instead.
    auto loop = findQueued(part->queued(), 0x90, 64);
    auto queue = part->queued();
    int restarts = 0;
    for (const auto& q : queue)
        if (q.tag == RhLayeredSynth::kFlourishLoopTag) {
            ++restarts;
            EXPECT_EQ(q.due, 22050) << "one beat of four steps";
            EXPECT_EQ(q.velocity, 80);
        }
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(loop.tag, RhLayeredSynth::kFlourishStepTag);
    part->send(0x80, 64, 0);
    EXPECT_TRUE(part->queued().empty()) << "steps and restart removed with the note";
}

TEST(LayeredSynthNotes, VoiceCountStopsAt65)
{
    auto part = std::make_unique<LayeredTestPart>(0);
    part->allocateVoices();
    part->setVoiceCount(100);
    EXPECT_EQ(part->voicePool(1).count(), 65);
    // A smaller count leaves the pool at 65, so voices once built are not taken away.
    part->setVoiceCount(10);
    EXPECT_EQ(part->voicePool(1).count(), 65);
}

TEST(LayeredSynthNotes, APlayedNoteWithTheArpeggiatorOnBecomesItsClockVoice)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setValue(RhLayeredSynth::kArpOnOff, 1.0f);
    part->setChoice(RhLayeredSynth::kArpSpan, 4);
    part->setChoice(RhLayeredSynth::kArpClock, 5);
    part->setChoice(RhLayeredSynth::kArpPlay, 0);
    // A pending arpeggiated note-on goes; its note-off becomes due.
    part->scheduleArpNote(67, 100, 100, 1000, 500);
    // One scheduled note makes two entries, a note-on and its note-off.
    ASSERT_EQ(part->arpSchedule().count(), 2);
    part->send(0x90, 60, 100);
    auto voices = part->activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]->mode(), LayeredSynthVoice::kArpeggiator);
    EXPECT_EQ(voices[0]->extraKind(), LayeredSynthVoice::kGrooveExtra);
    ASSERT_NE(voices[0]->groovePlayer(), nullptr);
    EXPECT_EQ(part->findArpVoicePlayer(), voices[0]->groovePlayer());
    const ArpNoteSchedule& schedule = part->arpSchedule();
    // The played key drops the pending note-on but keeps the note-off, moved to frame 0, so a note
    // 67 already sounding would still be ended.
    ASSERT_EQ(schedule.count(), 1);
    EXPECT_EQ(schedule.at(0).status & 0xF0, 0x80);
    EXPECT_EQ(schedule.at(0).note, 67);
    EXPECT_EQ(schedule.at(0).frame, 0);
    EXPECT_FLOAT_EQ(part->arpHost()->playerLengthBeats(), 4.0f * part->arpeggiator()->getClockBeats());
    const int starts = part->arpHost()->playerStarts();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(part->isArpOrSoloActive());

    // The reset trigger restarts the player once per rising edge.
    part->arpValue(3).base = 0.06f;
    part->updateBlockModulations(0);
    part->updateBlockModulations(1);
    EXPECT_EQ(part->arpHost()->playerStarts(), starts + 1);

    // An arpeggiated note is a normal voice; the key's release ends the clock voice.
    part->send(0x90, 64, 90, RhLayeredSynth::kArpeggiatorTag);
    voices = part->activeVoices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[1]->mode(), LayeredSynthVoice::kNormal);
    part->send(0x80, 60, 0);
    EXPECT_TRUE(part->isVoiceReleased(voices[0]));
    EXPECT_EQ(part->findArpVoicePlayer(), voices[0]->groovePlayer()) << "still listed until its render ends it";
    part->renderBlock();
    EXPECT_EQ(part->findArpVoicePlayer(), nullptr);
}

TEST(LayeredSynthNotes, NoteCaptureRecordsZoneNotesOnce)
{
    auto part = std::make_unique<LayeredTestPart>();
    // Room for four pairs of note and velocity; the second argument of takeNoteCapture counts
    // pairs, not integers.
    int32_t pairs[8];
    EXPECT_EQ(part->takeNoteCapture(pairs, 4), -1) << "not capturing";
    part->beginNoteCapture();
    part->send(0x90, 60, 100);
    part->send(0x90, 67, 50);
    ASSERT_EQ(part->takeNoteCapture(pairs, 4), 2);
    EXPECT_EQ(pairs[0], 60);
    EXPECT_EQ(pairs[1], 100);
    EXPECT_EQ(pairs[2], 67);
    EXPECT_EQ(pairs[3], 50);
    EXPECT_EQ(part->takeNoteCapture(pairs, 4), -1) << "taken once";
}

TEST(LayeredSynthNotes, BuiltInSourcesBelongToEachVoiceAndLayerAndWaveBankTypesChooseNoZones)
{
    struct Case {
        int place;  // where the built-in type is written
        int type;
        bool builtIn;
        int kind;  // layer B's element: 0 nothing of the voice's own, 1 its oscillator
    };
    // Layer B's "type" is at 7 + 422; parameter 422 itself is another place of layer A,
    // so layer B keeps its synthesis waveform (step 0) and plays its oscillator.
    const Case cases[] = {{7 + 422, RhLayeredSynth::kBuiltInTypeFirst, true, 0},
                          {422, RhLayeredSynth::kBuiltInTypeFirst, false, 1},
                          {7 + 422, RhLayeredSynth::kBuiltInTypeFirst + 1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        auto part = std::make_unique<LayeredTestPart>();
        part->setChoice(RhLayeredSynth::layerParameter(1, RhLayeredSynth::kTypePlace), 0);
        part->setChoice(c.place, c.type);
        part->send(0x90, 60, 100);
        part->send(0x90, 64, 100);
        auto voices = part->activeVoices();
        ASSERT_EQ(voices.size(), 2u);
        // Compared with the voice's own source, so two voices sharing one would fail.
        for (LayeredSynthVoice* v : voices)
            EXPECT_EQ(v->layerExtra(1), c.builtIn ? &v->builtInSource(1) : nullptr);
        EXPECT_EQ(part->prepared_[1].kind, c.kind) << "no zones for layer B";
        EXPECT_EQ(part->prepared_[1].zoneCount, 0);
    }
}

TEST(LayeredSynthNotes, DumpStateListsTheVoices)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setPartNumber(3);
    part->send(0x90, 60, 100);
    part->send(0x90, 67, 90);
    part->send(0x80, 67, 0);
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    ASSERT_NE(file, nullptr);
    part->dumpState(file);
    // Closing flushes the stream and makes text and size final, so it has to come before they are
    // read. The buffer belongs to the caller and is freed once the string has copied it.
    std::fclose(file);
    const std::string dump(text, size);
    std::free(text);
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix check.
    EXPECT_EQ(dump.rfind("Engine Data 3; arpOn=0\nNotePool  2/16\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("    note  ptch=60 meta=0 aux=0 rel=0 \n"), std::string::npos);
    EXPECT_NE(dump.find("    note  ptch=67 meta=0 aux=0 rel=1 \n"), std::string::npos);
    size_t blocks = 0;
    for (size_t at = dump.find(" mPLC="); at != std::string::npos; at = dump.find(" mPLC=", at + 1))
        ++blocks;
    // Two voices with two blocks apiece; the released one still counts because nothing has been
    // rendered since its note-off.
    EXPECT_EQ(blocks, 4u);
    EXPECT_EQ(dump.back(), '\n');
}

TEST(LayeredSynthNotes, ArpeggiatorQueriesAndTheVoiceLimitAfterNoteOns)
{
    auto part = std::make_unique<LayeredTestPart>();
    EXPECT_EQ(part->samplesToNextArpStep(), -1) << "arpeggiator off";
    EXPECT_FALSE(part->isArpOrSoloActive());
    part->setValue(RhLayeredSynth::kSoloMode, 1.0f);
    EXPECT_TRUE(part->isArpOrSoloActive());
    part->setValue(RhLayeredSynth::kSoloMode, 0.0f);

    // The held chord: the first voice that is neither arpeggiated nor released.
    part->send(0x90, 67, 80, RhLayeredSynth::kArpeggiatorTag);
    part->send(0x90, 64, 70);
    part->send(0x90, 60, 90);
    int32_t pairs[8];
    // Key 60 is held as well, but one pair comes back: the arpeggiated 67 is passed over and the
    // search ends at 64.
    ASSERT_EQ(part->collectHeldChord(pairs, 4, 1), 1);
    EXPECT_EQ(pairs[0], 64);
    EXPECT_EQ(pairs[1], 70);
    part->send(0x80, 64, 0);
    ASSERT_EQ(part->collectHeldChord(pairs, 4, 1), 1);
    EXPECT_EQ(pairs[0], 60);

    // With the arpeggiator on, the note-ons of a block leave poly + 2 voices
    // (2 in solo mode); off, the part's own limit applies elsewhere.
    struct Case {
        bool arp;
        bool solo;
        int poly;
        int sounding;
    };
    // Five voices sound before the limit is applied. Polyphony 1 leaves 1 + 2 = 3 of them, solo
    // mode leaves 2, and with the arpeggiator off the five go on.
    const Case cases[] = {{true, false, 1, 3}, {true, true, 1, 2}, {false, false, 1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sounding);
        auto p = std::make_unique<LayeredTestPart>(c.poly);
        // Sent before the switches are set, so the cases start from the same five voices and
        // differ just in what notesStarted does.
        for (int i = 0; i < 5; ++i)
            p->send(0x90, 50 + i, 100, RhLayeredSynth::kArpeggiatorTag);
        p->setValue(RhLayeredSynth::kArpOnOff, c.arp ? 1.0f : 0.0f);
        p->setValue(RhLayeredSynth::kSoloMode, c.solo ? 1.0f : 0.0f);
        p->notesStarted(-1);
        int sounding = 0;
        // Voices cut by the limit may still be listed, so the count leaves out released ones
        // instead of using the list's size.
        for (LayeredSynthVoice* v : p->activeVoices())
            sounding += p->isVoiceReleased(v) ? 0 : 1;
        EXPECT_EQ(sounding, c.sounding);
    }
}
