/*
 * Checks single loops: reading them from XML and writing them back, editing slices, building
 * sequences and joining recordings. The XML tests parse a text with ParsedLoop, match it against
 * recordings that have nothing but names, and look at the loop or at the text that written
 * returns. The tests that need frame counts write small WAV files first. Loops use recordings they
 * do not own, so each test keeps its recordings alive for as long as the loops.
 */
#include "GrooveFixtures.h"
#include "Loop.h"
#include "LoopAnalyser.h"
#include "MemoryAudioFile.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace grooves_test;
using brastel::test::makeTempDir;

namespace {

// A LOOP element parsed from text, and the loop read from it.
struct ParsedLoop {
    // The document works on the address of text, so text has to be declared before it. The checks
    // are EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit ParsedLoop(const std::string& xml) : text(xml.c_str()), document(&text)
    {
        EXPECT_TRUE(document.load(top));
        EXPECT_TRUE(top.nextChild(element));
    }
    SimpleString text;
    XmlDocument document;
    XmlElement top;
    XmlElement element;
};

// The loop writes itself into a LOOP tag that the caller has opened. The text is taken only after
// the document is closed.
std::string written(const Loop& loop)
{
    SimpleString out;
    XmlDocument document(&out);
    XmlElement writer;
    document.beginWriting(writer);
    writer.openTag("LOOP");
    loop.writeXml(writer, nullptr, -1, 1);
    writer.closeTag("LOOP");
    document.close();
    return out.text();
}

// Audio files that only carry names (no file behind them).
struct NamedAudio {
    // One vector owns the recordings and the other holds plain pointers in the same order, because
    // the readers take an array of pointers. Only the names are of use, as there is nothing to
    // load.
    explicit NamedAudio(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            files.emplace_back(new MemoryAudioFile("/nonexistent/audio", name));
        for (auto& file : files)
            pointers.push_back(file.get());
    }
    std::vector<std::unique_ptr<MemoryAudioFile>> files;
    std::vector<MemoryAudioFile*> pointers;
};

} // namespace

TEST(LoopXml, MissingKeysFallBackAsStored)
{
    NamedAudio audio({"Kick", "Snare"});
    // Each slice leaves out something else. The loop gives END for STOP, and the first slice START
    // for BEGIN. A missing MOD takes the value of CLASS, and a missing TSP block leaves ts at 1.
    // The unknown COMBOCHILD element is passed over.
    ParsedLoop parsed("<LOOP NAME=\"Beat\" START=\"10\" END=\"900\" AUDIOFILENAME=\"Kick\">"
                      "<SLICE START=\"5\" END=\"50\" CLASS=\"3\"/>"
                      "<SLICE BEGIN=\"60\" END=\"90\" CLASS=\"2\" MOD=\"7\"><TSP TS=\"0\" P1=\"0.9\"/></SLICE>"
                      "<SLICE BEGIN=\"95\" END=\"99\"><TSP TS=\"4\" P2=\"3f000000\"/></SLICE>"
                      "<COMBOCHILD/></LOOP>");
    std::unique_ptr<Loop> loop(Loop::readSuiteLoop(parsed.element, 2, audio.pointers.data()));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->stop, 900);
    EXPECT_EQ(loop->start, 10);
    EXPECT_EQ(std::string(loop->name.text()), "Beat");
    EXPECT_EQ(loop->audio, audio.pointers[0]);
    ASSERT_EQ(loop->sliceCount(), 3);
    EXPECT_EQ(loop->getSlice(0)->begin, 5);
    EXPECT_EQ(loop->getSlice(0)->mod, 3);
    EXPECT_EQ(loop->getSlice(0)->tsp.ts, 1);
    EXPECT_EQ(loop->getSlice(1)->mod, 7);
    EXPECT_EQ(loop->getSlice(1)->tsp.ts, 0);
    EXPECT_EQ(loop->getSlice(1)->tsp.p[0], 0.5f); // TS 0: parameters not read
    EXPECT_EQ(loop->getSlice(2)->tsp.ts, 4);
    // The value was given as 3f000000, the bits of the float 0.5 in hexadecimal.
    EXPECT_EQ(loop->getSlice(2)->tsp.p[1], 0.5f);
    // P5 was not in the block, so its default stands.
    EXPECT_EQ(loop->getSlice(2)->tsp.p[4], 0.17f);

    const std::string xml = written(*loop);
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    ASSERT_FALSE(doc.Error()) << xml;
    const TiXmlElement* root = doc.FirstChildElement("LOOP");
    ASSERT_TRUE(root);
    // Attributes that are left out of the text for this loop. UN and PROV, in contrast, are
    // written although the source had neither.
    for (const char* absent : {"DRUMKITLOOP", "FGMS", "FILL", "AUDIOFILEPATH"})
        EXPECT_EQ(root->Attribute(absent), nullptr) << absent;
    for (const char* present : {"START", "STOP", "UN", "PROV", "NAME"})
        EXPECT_NE(root->Attribute(present), nullptr) << present;
    EXPECT_STREQ(root->Attribute("AUDIOFILENAME"), "Kick");
    // The first slice gets a block although it was read without one, since its ts is 1. The third,
    // with ts 4, gives the other.
    int tspCount = 0;
    for (const TiXmlElement* s = root->FirstChildElement("SLICE"); s; s = s->NextSiblingElement("SLICE"))
        tspCount += s->FirstChildElement("TSP") ? 1 : 0;
    EXPECT_EQ(tspCount, 2); // the TS 0 block is not written back
}

TEST(LoopXml, ABlankBeforeTheAudioNameMatchesAndTheLastMatchWins)
{
    // Kick appears twice, so the index of the match shows which one is taken.
    NamedAudio audio({"Kick", "Snare", "Kick"});
    ParsedLoop parsed("<LOOP AUDIOFILENAME=\" Kick\"/>");
    std::unique_ptr<Loop> loop(Loop::readSuiteLoop(parsed.element, 3, audio.pointers.data()));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->audio, audio.pointers[2]);

    ParsedLoop missing("<LOOP NAME=\"Gone\" AUDIOFILENAME=\"Tom\"><SLICE BEGIN=\"1\" END=\"2\"/></LOOP>");
    EXPECT_EQ(Loop::readSuiteLoop(missing.element, 3, audio.pointers.data()), nullptr);
    // With this extra argument the loop is still handed out when its recording is missing, though
    // the return value stays null. The caller then owns it. It remembers the audio name it was
    // read with, so writing it back loses nothing.
    Loop* kept = nullptr;
    EXPECT_EQ(Loop::readSuiteLoop(missing.element, 3, audio.pointers.data(), &kept), nullptr);
    ASSERT_TRUE(kept);
    std::unique_ptr<Loop> owner(kept);
    EXPECT_EQ(kept->sliceCount(), 1);
    EXPECT_NE(written(*kept).find("AUDIOFILENAME=\"Tom\""), std::string::npos);
}

TEST(LoopXml, TheFullReaderReportsMissingAudioAndMapsClasses)
{
    NamedAudio audio({"Kick"});
    SimpleString error;
    ParsedLoop missing("<LOOP AUDIOFILENAME=\"Tom\"/>");
    EXPECT_EQ(Loop::readLoop(missing.element, 1, audio.pointers.data(), 1, nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.text(), "Unable to open audio file Tom");

    // The names stop at the first gap: SUBEL2 is missing, so SUBEL3 is not read. The empty
    // SLICESEQ leaves the loop without a sequence.
    ParsedLoop parsed("<LOOP AUDIOFILENAME=\"Kick\" UN=\"1\" PROV=\"4\" SUBEL0=\"a\" SUBEL1=\"b\" SUBEL3=\"d\">"
                      "<SLICE BEGIN=\"0\" END=\"9\" CLASS=\"-1\"/><SLICE BEGIN=\"9\" END=\"20\" CLASS=\"-5\"/>"
                      "<SLICESEQ/></LOOP>");
    // Translates negative classes. Class -1 picks the entry 41, while -5 finds no entry in a map
    // of two and stays as it is.
    IntArray map;
    map.add(40);
    map.add(41);
    std::unique_ptr<Loop> loop(Loop::readLoop(parsed.element, 1, audio.pointers.data(), 0, &map, nullptr, nullptr));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->channelSplit, 1);
    EXPECT_EQ(loop->prov, 4);
    EXPECT_EQ(loop->subElementNames.count(), 2);
    EXPECT_EQ(loop->getSliceClass(0), 41);
    EXPECT_EQ(loop->getSliceClass(1), -5);
    EXPECT_EQ(loop->sequence, nullptr);
}

TEST(Loop, CopyingTakesTheSourceStartWithoutAudioAndNeverFgms)
{
    Loop source;
    source.start = 123;
    source.stop = 999;
    source.fgms = 5;
    source.fill = 2;
    source.addSlice(0, 10);
    // Without a recording for the copy, its stop becomes the source's start, 123, not its stop of
    // 999. The fill is taken over, but fgms begins at 0 again.
    Loop copy(source, nullptr, 0);
    EXPECT_EQ(copy.stop, 123);
    EXPECT_EQ(copy.fgms, 0);
    EXPECT_EQ(copy.fill, 2);
    EXPECT_EQ(copy.sliceCount(), 1);
    // Set to -1 to show that getPlayRange fills in both values even when it returns 0.
    int32_t b = -1, e = -1;
    EXPECT_EQ(copy.getSlice(0)->getPlayRange(&b, &e), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 10);
}

TEST(Loop, SlicesAreEditedByIndexAndSpareSlotsReused)
{
    Loop loop;
    loop.addSlice(300, 400);
    loop.addSlice(100, 200);
    loop.addSlice(200, 300);
    // Removes 300 to 400. The next call names an index that does not exist and changes nothing.
    loop.removeSlice(0);
    loop.removeSlice(7);
    EXPECT_EQ(loop.sliceCount(), 2);
    loop.addSlice(0, 100);
    // New slices need not arrive in order of position. After sorting they begin at 0, 100 and 200.
    loop.sortSlices();
    EXPECT_EQ(loop.getSlice(0)->begin, 0);
    EXPECT_EQ(loop.getSlice(2)->begin, 200);
    EXPECT_EQ(loop.getSlice(3), nullptr);
    EXPECT_EQ(loop.getSlice(-1), nullptr);
    loop.setSliceLevel(9, 0.1f); // ignored
    loop.setSliceLevel(1, 0.1f);
    EXPECT_EQ(loop.getSlice(1)->voice.lv, 0.1f);
    // Index 3 is one past the last slice, so there is no loop to make.
    EXPECT_EQ(loop.makeSliceLoop(3, "x", 0, 1, 0), nullptr);
    std::unique_ptr<Loop> single(loop.makeSliceLoop(1, "one", 0, 9, 2));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->getSliceClass(0), 9);
    EXPECT_EQ(single->drumKitLoop, 2);
    EXPECT_EQ(loop.makeStepLoop(0, "no sequence"), nullptr);
}

TEST(Loop, SequenceFromSlicesSpansTheBars)
{
    const std::string path = makeTempDir("seq") + "/a.wav";
    writeStereoWav(path, 44100);
    MemoryAudioFile audio(path.c_str(), "a");
    // Four equal quarters of the recording, one for each beat of a 4/4 bar.
    const LoopSlice slices[4] = {LoopSlice::make(0, 11024), LoopSlice::make(11025, 22049),
                                 LoopSlice::make(22050, 33074), LoopSlice::make(33075, 44099)};
    Loop loop(&audio, 1, slices, 4, 0, 120.0f, nullptr, nullptr, nullptr, 980, 4, 4);
    EXPECT_EQ(loop.stop, 44100);
    // The same call with 1.0 succeeds below. With 0.05 no sequence is built and the loop is left
    // as it was.
    loop.buildSequenceFromSlices(4, 4, 0, -1, 0.05f);
    EXPECT_EQ(loop.sequence, nullptr);
    loop.buildSequenceFromSlices(4, 4, 0, -1, 1.0f);
    ASSERT_NE(loop.sequence, nullptr);
    // One bar of four beats in the one second that 44100 frames last at 44100 Hz: 4 * 60 / 1 =
    // 240. The 120 given to the constructor is not used.
    EXPECT_FLOAT_EQ(loop.sequence->tempo, 240.0f);
    // Four slices and a closing step with slice index -1. The second slice starts a quarter of the
    // way in, at tick 980 of 3920, or one less where the truncation bites.
    ASSERT_EQ(loop.sequence->count(), 5);
    EXPECT_NEAR(loop.sequence->stepAt(1)->begin, 980, 1); // ticks are truncated
    EXPECT_EQ(loop.sequence->stepAt(1)->channel, -1);
    EXPECT_EQ(loop.sequence->stepAt(4)->sliceIndex, -1);
    EXPECT_TRUE(loop.isSequenceLoop());

    // With split channels each slice plays once per channel.
    loop.channelSplit = 1;
    loop.buildSequenceFromSlices(4, 4, 1, 2, 1.0f);
    // Two slices on two channels and the closing step again make five. The steps come in pairs
    // that start together, so index 1 is the first slice on the other channel and index 2 the next
    // slice.
    ASSERT_EQ(loop.sequence->count(), 5);
    EXPECT_EQ(loop.sequence->stepAt(1)->channel, 1);
    EXPECT_NEAR(loop.sequence->stepAt(2)->begin, 980, 1);
    EXPECT_EQ(loop.getChannelVariantCount(), 3);

    // The loop made from one step holds just that step's slice, with one step to play it and one
    // to close the sequence.
    std::unique_ptr<Loop> step(loop.makeStepLoop(2, "step"));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->sliceCount(), 1);
    EXPECT_EQ(step->sequence->count(), 2);

    // No span, no tempo: nothing changes.
    Loop empty(&audio, 1, slices, 4, 0, 120.0f, nullptr, nullptr, nullptr, 980, 4, 4);
    empty.stop = empty.start;
    empty.buildSequenceFromSlices(4, 4, 0, -1, 1.0f);
    EXPECT_EQ(empty.sequence, nullptr);
}

TEST(Loop, AppendingASliceClampsItsRangeToTheAudio)
{
    const std::string dir = makeTempDir("appendslice");
    writeStereoWav(dir + "/a.wav", 1000);
    writeStereoWav(dir + "/b.wav", 500);
    MemoryAudioFile a((dir + "/a.wav").c_str(), "a");
    MemoryAudioFile b((dir + "/b.wav").c_str(), "b");
    const LoopSlice mine[1] = {LoopSlice::make(0, 999)};
    LoopSlice theirs[2] = {LoopSlice::make(100, 200), LoopSlice::make(400, 9000)};
    theirs[0].sliceClass = 5;
    Loop target(&a, 1, mine, 1, 0, 120.0f, nullptr, nullptr, nullptr, 980, 4, 4);
    Loop other(&b, 1, theirs, 2, 0, 120.0f, nullptr, nullptr, nullptr, 980, 4, 4);
    // Copies the slice's 200 - 100 = 100 frames to the end of a, so the target's own recording
    // grows from 1000 to 1100. The slice's class 5 is not carried over: the class comes from the
    // last argument.
    EXPECT_EQ(target.appendSliceFrom(other, 0, 0), 1);
    EXPECT_EQ(a.frameCount, 1100);
    EXPECT_EQ(target.getSlice(1)->begin, 1000);
    EXPECT_EQ(target.getSlice(1)->end, 1100);
    EXPECT_EQ(target.getSliceClass(1), 0);
    // The slice claims to run from 400 to 9000, but b ends at 500.
    EXPECT_EQ(target.appendSliceFrom(other, 1, 1), 1); // only 100 frames exist
    EXPECT_EQ(a.frameCount, 1200);
    EXPECT_EQ(target.getSlice(2)->begin, 1100);
    EXPECT_EQ(target.getSlice(2)->end, 1200);         // the slice covers what was appended
    EXPECT_EQ(target.appendSliceFrom(other, 2, 1), 0);
    // Appends all 500 frames of b and adds both of its slices to the three that are there.
    EXPECT_EQ(target.layerLoop(other), 1);
    EXPECT_EQ(a.frameCount, 1700);
    EXPECT_EQ(target.sliceCount(), 5);
    // Reading from b must not leave its samples in memory.
    EXPECT_FALSE(b.isLoaded());
}

TEST(Loop, ReorderingBySequenceMovesRanges)
{
    Loop loop;
    loop.addSlice(0, 10);
    loop.addSlice(10, 20);
    loop.addSlice(20, 30);
    // There is no order to follow without a sequence, so nothing is done.
    EXPECT_EQ(loop.reorderSlicesBySequence(), 0);
    const int begins[4] = {0, 100, 200, 300};
    const int ends[3] = {100, 200, 300};
    // Step 0 plays slice 2, so the range 20 to 30 has to become slice 0, followed by 0 to 10 and
    // 10 to 20. The steps are renumbered 0, 1, 2 and so still play the same ranges.
    const int order[3] = {2, 0, 1};
    // The loop takes over the sequence, which the test never deletes.
    loop.sequence = new SliceSequence(false, begins, ends, order, 3, 120.0f, 980, 4, 4, nullptr, nullptr);
    EXPECT_EQ(loop.reorderSlicesBySequence(), 1);
    EXPECT_EQ(loop.getSlice(0)->begin, 20);
    EXPECT_EQ(loop.getSlice(1)->begin, 0);
    EXPECT_EQ(loop.getSlice(2)->begin, 10);
    EXPECT_EQ(loop.sequence->stepAt(2)->sliceIndex, 2);
    // Steps that played slice 2 now play slice 0. No step plays slice 9, so the last call returns
    // 0.
    EXPECT_EQ(loop.remapSliceIndex(2, 0), 1);
    EXPECT_EQ(loop.sequence->stepAt(2)->sliceIndex, 0);
    EXPECT_EQ(loop.remapSliceIndex(9, 0), 0);
}

TEST(LoopXml, ParameterSetsKeepMissingValuesAndWriteHexFloats)
{
    ParsedLoop parsed("<PARAMS S=\"128\" P1=\"0.25\" P3=\"3f400000\"/>");
    LoopParamSet set;
    // Changed before reading: P2 is missing from the element, so this value must still be there
    // afterwards. P3 is the hexadecimal form of 0.75, and plain decimals such as P1 are read as
    // well.
    set.p[1] = 0.9f;
    set.readXml(parsed.element);
    EXPECT_EQ(set.s, 128);
    EXPECT_EQ(set.p[0], 0.25f);
    EXPECT_EQ(set.p[1], 0.9f);
    EXPECT_EQ(set.p[2], 0.75f);
    EXPECT_EQ(set.p[4], 0.17f);
    SimpleString out;
    XmlDocument document(&out);
    XmlElement writer;
    document.beginWriting(writer);
    writer.openTag("PARAMS");
    set.writeXml(writer);
    writer.closeTag("PARAMS");
    document.close();
    const std::string text = out.text();
    EXPECT_NE(text.find(" S=\"128\" "), std::string::npos) << text;
    // Values are written as their bits in hexadecimal, so a float comes back exactly, without
    // rounding.
    EXPECT_NE(text.find(" P3=\"3f400000\" "), std::string::npos) << text;
    EXPECT_LT(text.find("S="), text.find("P1="));

    SliceTspSettings a, b;
    a.reset();
    b.reset();
    EXPECT_EQ(a.differs(b), 0);
    // NaN is unequal to everything, so the sets must count as different. A test for a difference
    // above some limit would miss it, because comparisons with NaN are false.
    b.p[7] = std::nanf("");
    EXPECT_EQ(a.differs(b), 1);
}
