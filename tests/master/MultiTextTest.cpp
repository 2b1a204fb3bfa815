// The multi text and the host state: the text's form (read back by xmllint),
// its reader (document order, several roots, surplus parts, the description
// on old roots), the load kinds and the learns they bring, multi files,
// default multis and the host chunk, and the refusal of damaged texts.
#include "DiskQueries.h"
#include "FileOperations.h"
#include "MasterParamBlocks.h"
#include "MasterTestEngine.h"
#include "MidiLearn.h"
#include "MultiTextParts.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

// Parameters of the parts lie in one flat range of the master: place q of part p is kPartBase + p
// * kPerPart + q, with both counted from 0. Place 40 of part 2, for example, is kPartBase + 2 *
// kPerPart + 40.
constexpr int kPartBase = DadudOzuduv::kFirstPartParameter;
constexpr int kPerPart = MasterEngineBase::kPartParameterCount;

// A learn as the table holds it, for comparing tables.
using LearnRow = std::tuple<int, int, int, int>;  // target, kind, number, channel

// Takes the table entry by entry into one reused copy and keeps the four fields the tests compare.
// The rows are sorted, so two tables with the same learns compare equal whatever order they were
// added in. Duplicates stay in, which lets callers count how often a learn is present.
std::vector<LearnRow> learnRows(DadudOzuduv& multi)
{
    std::vector<LearnRow> rows;
    MidiLearn copy;
    // A negative answer ends the walk. An entry that answers 0, or one whose copy is not defined,
    // is passed over without ending it, so gaps in the table do not hide later learns.
    for (int i = 0, answer; (answer = multi.copyLearnAtLocked(i, copy)) >= 0; ++i)
        if (answer == 1 && copy.isDefined())
            rows.emplace_back(copy.target, copy.kind, copy.number, copy.channel);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every instance a test uses comes from make() and gets a data folder of its own, so default
// multis written for one are not found by another. The shared preferences are different: a setting
// made through one instance also counts for instances made after it, and several tests rely on
// that.
struct MultiText : ::testing::Test {
    void SetUp() override { multi = make(); }
    // The parts are built in a second step, after the constructor has returned. The instance comes
    // back without its initial state: initialisedState() is still 0 until ensureInitialState() or
    // a load runs, and a test that wants the multi's own text has to call one of them first.
    std::unique_ptr<MultiOfElementParts> make()
    {
        std::unique_ptr<MultiOfElementParts> m(new MultiOfElementParts(makeTempDir("multidata")));
        m->constructPartEngines(nullptr);
        return m;
    }
    // Returns the chunk as a string of its own, less the closing zero byte, so the result can be
    // kept and compared after later getChunk calls. On an instance whose state is not yet
    // initialised the text is that of the default multi, not of the current values.
    std::string chunkOf(DadudOzuduv& m)
    {
        void* data = nullptr;
        const int length = m.getChunk(&data, 0);
        EXPECT_GE(length, 1);
        EXPECT_EQ(static_cast<const char*>(data)[length - 1], 0) << "the chunk ends with one zero byte";
        return std::string(static_cast<const char*>(data), size_t(length - 1));
    }
    // xmllint's verdict on a text written to a file.
    bool wellFormed(const std::string& text, const std::string& name)
    {
        const std::string path = makeTempDir("lint") + "/" + name;
        EXPECT_TRUE(writeFileBytes(path, text));
        // The exit status carries the verdict, 0 for well formed; the parser's messages are thrown
        // away. The path stands in single quotes for the shell, so a name must not contain one.
        return runCommand("xmllint --noout '" + path + "' 2>/dev/null") == 0;
    }
    std::string defaultsFolder() { return multi->data + "/Defaults"; }
    // Gives the latest text reported under a slot, or an empty string if there is none. Because
    // the last one wins, a test may trigger several failures in a row without clearing the list
    // between them.
    std::string notice(int slot)
    {
        std::string last;
        for (auto& n : multi->notices)
            if (n.first == slot)
                last = n.second;
        return last;
    }
    // Declared ahead of the multi on purpose: members are destroyed in reverse order, so the store
    // is still there while the multi is torn down.
    ScopedStore store;
    std::unique_ptr<MultiOfElementParts> multi;
};

// Random values on every part place and every plain mixing place of the
// master (choices, buttons and global settings keep theirs).
void randomise(MultiOfElementParts& m, unsigned seed)
{
    // A fixed seed makes the values repeatable, and a failure can be reproduced. Tests that need
    // two distinguishable states use two different seeds.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The qualified call runs the base class's setParameter directly and bypasses any override in
    // the part, so only the value itself is set here.
    for (int p = 0; p < 8; ++p)
        for (int q = 0; q < kPerPart; ++q)
            m.part(p)->RhEngine::setParameter(q, 0, 0, unit(random));
    ParamDefinitionTable& table = MasterEngineBaseParamBlock::table();
    const int skip[] = {MasterEngineBaseParamBlock::kPanic, MasterEngineBaseParamBlock::kContentChanged,
                        MasterEngineBaseParamBlock::kTuning, MasterEngineBaseParamBlock::kBrowseUp,
                        MasterEngineBaseParamBlock::kBrowseDown};
    for (int b = 0; b < MasterEngineBaseParamBlock::kMixingCount; ++b) {
        // Places without a key are no part of the multi.
        if (table.kindAt(b) != kParamKindValue || !table.ensureShortKeys()->textAt(b)[0] ||
            std::find(std::begin(skip), std::end(skip), b) != std::end(skip))
            continue;
        // The table counts places within the block, the engine counts them within the whole
        // master, hence the added kBlockBase.
        m.RhEngine::setParameter(MasterEngineBase::kBlockBase + b, 0, 0, unit(random));
    }
}

// A full round trip. A named and randomised multi is written, the form of its text is checked, and
// then an instance that never held those values must give back each parameter, the name, the
// library and finally the identical text.
TEST_F(MultiText, ChunkIsTheRootAloneAndRestoresEveryValueInAFreshInstance)
{
    multi->ensureInitialState(1);
    randomise(*multi, 7);
    multi->currentPatch().setName("Night Drive");
    multi->currentPatch().library.assign("Pads");
    const std::string text = chunkOf(*multi);
    // A result of 0 from rfind with start position 0 means "begins with". The double space after
    // the tag name and the space before the closing bracket belong to the expected form.
    EXPECT_EQ(text.rfind("<DadudOzuduv  vers=\"1.5.0e\" >", 0), 0u) << text.substr(0, 80);
    EXPECT_TRUE(wellFormed(text, "chunk.mlt_brs"));
    // Element order of the root's children.
    size_t at = 0;
    // Each search starts where the previous tag was found. A tag that stands only before its
    // predecessor is therefore not found, and the order is checked along with the presence.
    for (const char* tag : {"<ENTRYDESCR", "<DadudOzuduvEngineParamBlock", "<MasterEngineBaseParamBlock",
                            "<InputMapper", "<MIDIlearn", "<SynthSubEngine"}) {
        const size_t found = text.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag;
        at = found;
    }
    size_t parts = 0;
    for (size_t p = text.find("<SynthSubEngine"); p != std::string::npos; p = text.find("<SynthSubEngine", p + 1))
        ++parts;
    EXPECT_EQ(parts, 8u);

    auto fresh = make();
    void* data = nullptr;
    const int length = multi->getChunk(&data, 0);
    ASSERT_EQ(fresh->setChunk(data, length, 0), 1);
    ASSERT_EQ(fresh->parameterCount(), 24548);
    int differing = 0;
    // Every difference is counted, but the second condition lets only the first four be printed:
    // at the fifth, differing is 5 and the message is skipped. A wholly broken load thus does not
    // flood the log with thousands of lines.
    for (int i = 0; i < fresh->parameterCount(); ++i)
        if (fresh->getParameter(i) != multi->getParameter(i) && ++differing < 5)
            ADD_FAILURE() << "parameter " << i << ": " << fresh->getParameter(i) << " vs " << multi->getParameter(i);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(std::string(fresh->currentPatch().name.text()), "Night Drive");
    EXPECT_EQ(std::string(fresh->currentPatch().library.text()), "Pads");
    EXPECT_EQ(std::string(fresh->multiVersion.text()), "1.5.0e");
    // State 2 marks a multi filled by a chunk; one that got its start from ensureInitialState(0)
    // answers 1, as the default multi tests check.
    EXPECT_EQ(fresh->initialisedState(), 2);
    // The text the fresh instance writes is the same text.
    EXPECT_EQ(chunkOf(*fresh), text);
}

// Four learns go into the chunk: two host bindings, one controller and one program change that
// carries a library item. With preference "0" the chunk's table replaces the instance's own. With
// "1" the instance keeps its controller learn, but the host bindings still come from the chunk,
// since they belong to the host's song.
TEST_F(MultiText, HostChunkKeepsHostBindingsAndTheMultisLearnsFollowThePreference)
{
    multi->ensureInitialState(1);
    LibraryItemRef item;
    item.setName("Cold");
    item.library.assign("Keys");
    const int partPlace = kPartBase + 2 * kPerPart + 40;
    multi->addLearn(partPlace, kLearnKindHostAutomation, 3, 0, 0, 0, 1, 0, nullptr, 0, 0);
    multi->addLearn(88, kLearnKindHostAutomation, 4, 0, 0, 0, 1, 0, nullptr, 0, 0);
    multi->addLearn(partPlace, kLearnKindController, 21, 0, 0, 0, 1, 0, nullptr, 0, 0);
    multi->addLearn(kLearnPatchTargetBase + 1, kLearnKindProgram, 9, 2, 0, 0, 1, 0, &item, 0, 0);
    const std::vector<LearnRow> all = learnRows(*multi);
    ASSERT_EQ(all.size(), 4u);
    void* data = nullptr;
    const int length = multi->getChunk(&data, 0);
    const std::string chunk(static_cast<const char*>(data), size_t(length));

    struct Case {
        const char* preference;
        std::vector<LearnRow> expected;
    };
    const LearnRow own{kPartBase + 100, kLearnKindController, 77, 0};
    // It uses the same host number, 4, as the chunk's learn on target 88, but another target. With
    // preference "1" only the chunk's binding may remain, so this row is missing from hostAndOwn
    // while the controller learn on kPartBase + 100 is in it.
    const LearnRow ownHost{kPartBase + 101, kLearnKindHostAutomation, 4, 0};
    std::vector<LearnRow> hostAndOwn = {own, LearnRow{88, kLearnKindHostAutomation, 4, 0},
                                        LearnRow{partPlace, kLearnKindHostAutomation, 3, 0}};
    // Vectors compare in order and learnRows() returns sorted rows, so the expected rows have to
    // be sorted too.
    std::sort(hostAndOwn.begin(), hostAndOwn.end());
    for (const Case& c : {Case{"0", all}, Case{"1", hostAndOwn}}) {
        SCOPED_TRACE(c.preference);
        // The preference text is the reverse of the switch: "0" means that learns are loaded. It
        // is set through multi, and the instance made two lines further on has to follow it.
        multi->setLoadMidiLearnEnabled(c.preference[0] == '0');
        ASSERT_EQ(multi->isLoadMidiLearnEnabled(), c.preference[0] == '0');
        auto fresh = make();
        // The instance's own learns: a controller learn and a host binding
        // the chunk replaces.
        fresh->addLearn(std::get<0>(own), std::get<1>(own), std::get<2>(own), 0, 0, 0, 1, 0, nullptr, 0, 0);
        fresh->addLearn(std::get<0>(ownHost), std::get<1>(ownHost), std::get<2>(ownHost), 0, 0, 0, 1, 0, nullptr,
                        0, 0);
        ASSERT_EQ(fresh->setChunk(chunk.data(), length, 0), 1);
        EXPECT_EQ(learnRows(*fresh), c.expected);
    }
}

// Loads a text of two roots laid end to end, first cut down to the first root and then whole. The
// read counters of the parts show which elements reached which part, and the values show which
// root had the last word.
TEST_F(MultiText, RootsAreReadInOrderSurplusPartsIgnoredAndOldRootsNameTheMulti)
{
    const std::string path = makeTempDir("hand") + "/Hand.mlt_brs";
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " " +
                         brastel::test::sourcePath("tests/master/scripts/multi_chunks.py") + " handwritten '" + path +
                         "'"),
              0);
    const std::string text = readFileBytes(path);
    // Two roots are no well-formed document for xmllint; each on its own is.
    const size_t second = text.find("<DadudOzuduv", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_TRUE(wellFormed(text.substr(0, second), "first.xml"));
    EXPECT_TRUE(wellFormed(text.substr(second), "second.xml"));

    // The first root alone: its own name and library name the multi.
    ASSERT_TRUE(multi->loadMultiData(text.data(), int(second), 0, 0, 1));
    EXPECT_EQ(std::string(multi->currentPatch().name.text()), "Hand Made");
    EXPECT_EQ(std::string(multi->currentPatch().library.text()), "Bench Library");
    EXPECT_EQ(multi->element(0).reads, 1);
    for (int p = 0; p < 8; ++p)
        multi->element(p).reads = 0;

    // The counter is shared by all instances and already includes earlier loads, so only its
    // growth is meaningful: two roots give two reads.
    const int readsBefore = DadudOzuduv::multiReadCount();
    ASSERT_TRUE(multi->loadMultiData(text.data(), int(text.size()), 0, 0, 1));
    EXPECT_EQ(DadudOzuduv::multiReadCount() - readsBefore, 2);
    // The second root came last: part 0 holds its value.
    EXPECT_FLOAT_EQ(multi->getParameter(kPartBase + 5), 0.75f);
    // Part 0 is read once for each root, parts 1 to 7 once in total, so the second root changes
    // part 0 alone and leaves the others as the first root set them.
    EXPECT_EQ(multi->element(0).reads, 2);
    for (int p = 1; p < 8; ++p) {
        // The values rise with the part so that a shifted assignment would show: part 1 holds 2/16
        // = 0.125 and part 7 holds 8/16 = 0.5.
        EXPECT_FLOAT_EQ(multi->getParameter(kPartBase + p * kPerPart + 5), (p + 1) / 16.0f) << p;
        EXPECT_EQ(multi->element(p).reads, 1) << "the ninth part element reaches no part";
    }
    // The second root has no description of its own: it names the multi "".
    EXPECT_EQ(std::string(multi->currentPatch().name.text()), "");
    EXPECT_EQ(std::string(multi->multiVersion.text()), "1.4.2");

    // Without readDescription the name stays.
    multi->currentPatch().setName("Kept");
    // The final argument, 0 here and 1 above, is what decides whether the description is read. The
    // roots are the same, so a change of the name could come from nowhere else.
    ASSERT_TRUE(multi->loadMultiData(text.data(), int(text.size()), 0, 0, 0));
    EXPECT_EQ(std::string(multi->currentPatch().name.text()), "Kept");
}

// One chunk is opened from a file once for each load kind and preference. Each case checks the
// flags the parts receive, whose learns survive, whether the multi takes the file's name, and that
// the path and library set for the open are gone afterwards.
TEST_F(MultiText, LoadKindsSetTheFlagsAndDecideTheLearnsAndTheDescription)
{
    multi->ensureInitialState(1);
    multi->addLearn(kPartBase + 30, kLearnKindController, 14, 0, 0, 0, 1, 0, nullptr, 0, 0);
    multi->currentPatch().setName("Source");
    const std::string chunk = chunkOf(*multi);
    const LearnRow fromText{kPartBase + 30, kLearnKindController, 14, 0};
    const LearnRow own{kPartBase + 31, kLearnKindController, 15, 0};

    struct Case {
        int kind;
        const char* preference;
        uint32_t partFlags;
        bool learnsFromText;
        bool ownKept;
    };
    // Two bits vary most. Bit 29 (0x20000000) is missing where the kind itself leaves the text's
    // learns out, as in kind 1. Bit 0 is missing for kinds 3 and 4, which do not stop the
    // background loads. Kind 5 follows the preference in its flags, whereas the last row shows
    // kind 0 keeping all flags set and the preference still holding the learns back. Kind 6 is the
    // one that ends with both sets of learns.
    const Case cases[] = {
        {0, "0", 0xffffffffu, true, false},  {1, "0", 0xdfffffffu, false, true},
        {2, "0", 0xffffffffu, true, false},  {3, "0", 0xeffffffeu, true, false},
        {4, "0", 0xdffffffeu, false, true},  {5, "0", 0xffffffffu, true, false},
        {5, "1", 0xdfffffffu, false, true},  {6, "0", 0xffffffffu, true, true},
        {0, "1", 0xffffffffu, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " preference " << c.preference);
        multi->setLoadMidiLearnEnabled(c.preference[0] == '0');
        auto target = make();
        target->addLearn(std::get<0>(own), kLearnKindController, 15, 0, 0, 0, 1, 0, nullptr, 0, 0);
        target->currentPatch().setName("Before");
        const std::string file = target->data + "/Source.mlt_brs";
        ASSERT_TRUE(writeFileBytes(file, chunk));
        ASSERT_EQ(target->openMulti(file.c_str(), "Lib", c.kind), 1);
        EXPECT_EQ(target->element(0).readFlags, c.partFlags);
        const std::vector<LearnRow> rows = learnRows(*target);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), fromText), c.learnsFromText ? 1 : 0);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), own), c.ownKept ? 1 : 0);
        // Kinds that reset take the file as the multi's item; the others
        // keep the name.
        const bool fresh = !(c.kind == 3 || c.kind == 4 || c.kind == 6);
        EXPECT_EQ(std::string(target->currentPatch().name.text()), fresh ? "Source" : "Before");
        if (fresh) {
            EXPECT_EQ(std::string(target->currentPatch().library.text()), "Lib");
            EXPECT_EQ(std::string(target->currentPatch().path.text()), target->data);
            // Recorded while the part was being read, in the form library, bar, full file path.
            // The parts can thus see where their multi comes from during the load, although the
            // master's fields are empty again once it ends.
            EXPECT_EQ(target->element(0).readContext, "Lib|" + file);
        }
        // The context is the open's only.
        EXPECT_TRUE(target->libraryName.isEmpty());
        EXPECT_TRUE(target->multiPath.isEmpty());
        EXPECT_EQ(target->element(0).context, "|");
        // A full load stops the parts' background loads first.
        EXPECT_EQ(target->element(3).stops.size(), (c.partFlags & 1) ? 1u : 0u);
    }
}

// Parameters 25 and 26 of a layer keep their learns on a load only if both are learned to the same
// controller. One alone, or two with different controllers, such as 20 and 21, are dropped
// together.
TEST_F(MultiText, LayerParameters25And26AreOnlyLearnedInPairs)
{
    // Layers start at place 7 of a part and lie 422 places apart. The second address is thus layer
    // 1 of part 3, and its parameter 26 is place 7 + 422 + 26 = 455 of that part. Using a later
    // part and layer checks the arithmetic beyond the first of each.
    const int layer0 = kPartBase + 7, layer1 = kPartBase + 3 * kPerPart + 7 + 422;
    struct Case {
        std::vector<std::pair<int, int>> learns;  // target, controller
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {{{layer0 + 25, 20}, {layer0 + 26, 20}}, {true, true}},
        {{{layer0 + 25, 20}}, {false}},
        {{{layer1 + 26, 5}}, {false}},
        {{{layer0 + 25, 20}, {layer0 + 26, 21}}, {false, false}},
        {{{layer1 + 25, 9}, {layer1 + 26, 9}, {layer1 + 24, 9}}, {true, true, true}},
        // Outside the layers and on the master nothing is paired.
        {{{kPartBase + 900, 3}, {32, 3}}, {true, true}},
    };
    // Without this the loaded instances would ignore the learns in the text, and each case that
    // expects one to be kept would fail.
    multi->setLoadMidiLearnEnabled(1);
    for (const Case& c : cases) {
        auto target = make();
        target->ensureInitialState(1);
        std::vector<MidiLearn*> made;
        for (auto& l : c.learns)
            made.push_back(target->addLearn(l.first, kLearnKindController, l.second, 0, 0, 0, 1, 0, nullptr, 0, 0));
        const std::string chunk = chunkOf(*target);
        auto loaded = make();
        ASSERT_TRUE(loaded->loadMultiData(chunk.data(), int(chunk.size()), 0, 0, 1));
        const std::vector<LearnRow> rows = learnRows(*loaded);
        for (size_t i = 0; i < c.learns.size(); ++i) {
            const LearnRow row{c.learns[i].first, kLearnKindController, c.learns[i].second, 0};
            EXPECT_EQ(std::count(rows.begin(), rows.end(), row), c.kept[i] ? 1 : 0)
                << "learn on " << c.learns[i].first << " cc " << c.learns[i].second;
        }
        // Without the learn flag nothing is dropped.
        target->dropUnpairedLayerLearns(0xdfffffffu);
        EXPECT_EQ(learnRows(*target).size(), c.learns.size());
    }
}

// Each damaged copy must be refused with a single notice, and the instance must keep its values,
// learns, name and undo step. That can only hold if a text is judged as a whole before anything is
// applied.
TEST_F(MultiText, DamagedChunksAreRefusedWithNothingLost)
{
    multi->setLoadMidiLearnEnabled(1);
    multi->ensureInitialState(1);
    randomise(*multi, 11);
    const std::string good = chunkOf(*multi);
    const std::string folder = makeTempDir("damaged");
    ASSERT_TRUE(writeFileBytes(folder + "/good", good));
    std::string listing;
    // The script writes the damaged copies into the folder and prints their names one to a line;
    // the loop below works through that listing.
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " " +
                             brastel::test::sourcePath("tests/master/scripts/multi_chunks.py") + " damage '" +
                             folder + "/good' '" + folder + "' 78",
                         &listing),
              0);

    // The state a refused chunk must leave untouched.
    auto target = make();
    target->ensureInitialState(1);
    randomise(*target, 12);
    target->addLearn(kPartBase + 8, kLearnKindController, 30, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // An undo step is part of the state at stake: a refused chunk has to leave it in the ring,
    // while the good chunk at the end empties the ring.
    auto* step = new UndoStep;
    step->changeId = 120;
    target->addStep(step, 0);
    target->currentPatch().setName("Mine");
    const std::string before = chunkOf(*target);
    const std::vector<LearnRow> learnsBefore = learnRows(*target);

    std::istringstream names(listing);
    std::string name;
    int refused = 0;
    while (std::getline(names, name)) {
        if (name.empty())
            continue;
        SCOPED_TRACE(name);
        const std::string bytes = readFileBytes(folder + "/" + name);
        // The file foreign_root is proper XML with the wrong root, so parsing without errors is
        // not enough for a chunk to be accepted. The other copies fail in xmllint as well.
        EXPECT_EQ(wellFormed(bytes, name), name == "foreign_root") << "xmllint's verdict";
        // Exactly the damaged bytes, with no terminator after them.
        std::vector<char> buffer(bytes.begin(), bytes.end());
        target->notices.clear();
        EXPECT_EQ(target->setChunk(buffer.data(), int(buffer.size()), 0), 0);
        // Checked with ASSERT because the next line reads element 0, which would not exist if no
        // notice had come.
        ASSERT_EQ(target->notices.size(), 1u);
        EXPECT_EQ(target->notices[0].second,
                  "Cannot load Multi data because it is corrupted (either from song or from multi file 'Mine'). "
                  "Try loading another Multi from the Multi browser.");
        EXPECT_EQ(target->stepCount(), 1);
        EXPECT_EQ(learnRows(*target), learnsBefore);
        EXPECT_EQ(chunkOf(*target), before);
        ++refused;
    }
    // Guards the loop itself: with an empty or shortened listing it would pass without having
    // tested the damage.
    EXPECT_EQ(refused, 17);

    // A root whose content nests as deep as hostile files go.
    std::string nested = "<DadudOzuduv vers=\"1\">";
    // The tags are balanced, so the depth of 40000 is what matters here. The call has to come back
    // with 0 and an unchanged multi instead of using up the stack.
    for (int i = 0; i < 40000; ++i)
        nested += "<SynthSubEngine>";
    for (int i = 0; i < 40000; ++i)
        nested += "</SynthSubEngine>";
    nested += "</DadudOzuduv>";
    EXPECT_EQ(target->setChunk(nested.data(), int(nested.size()), 0), 0);
    EXPECT_EQ(chunkOf(*target), before);

    // The good chunk without its terminator loads, and a load empties the undo ring.
    std::vector<char> whole(good.begin(), good.end());
    ASSERT_EQ(target->setChunk(whole.data(), int(whole.size()), 0), 1);
    EXPECT_EQ(target->stepCount(), 0);
    EXPECT_EQ(chunkOf(*target), good);
    // A length that stops early reads no further than it.
    EXPECT_EQ(target->setChunk(good.data(), int(good.size()) / 2, 0), 0);
    EXPECT_EQ(target->setChunk(nullptr, 10, 0), 0);
    EXPECT_EQ(target->setChunk(good.data(), 0, 0), 0);
}

// A missing file and a truncated one both fail, each with its own notice, and the text of the
// multi is the same afterwards. The notice for the truncated file names that file, not the multi
// that is loaded.
TEST_F(MultiText, OpenMultiChecksItsFileBeforeTheMultiChanges)
{
    multi->ensureInitialState(1);
    randomise(*multi, 3);
    const std::string before = chunkOf(*multi);
    const std::string folder = makeTempDir("open");
    const std::string missing = folder + "/Missing.mlt_brs";
    EXPECT_EQ(multi->openMulti(missing.c_str(), "Lib", 0), 0);
    EXPECT_EQ(notice(1), "Cannot open Multi " + missing);
    const std::string broken = folder + "/Broken.mlt_brs";
    ASSERT_TRUE(writeFileBytes(broken, before.substr(0, before.size() / 3)));
    EXPECT_EQ(multi->openMulti(broken.c_str(), "Lib", 0), 0);
    EXPECT_EQ(notice(1).find("Cannot load Multi data because it is corrupted (either from song or from multi file "
                             "'Broken.mlt_brs')"),
              0u);
    EXPECT_EQ(chunkOf(*multi), before);

    // A good file: master place 394 is cleared by every open.
    const std::string good = folder + "/Good.mlt_brs";
    ASSERT_TRUE(writeFileBytes(good, before));
    // Set to 1 first, so that the 0 found after the open is the work of the open and not a value
    // that was there before.
    multi->RhEngine::setParameter(394, 0, 0, 1.0f);
    ASSERT_EQ(multi->openMulti(good.c_str(), "Lib", 5), 1);
    EXPECT_EQ(multi->getParameter(394), 0.0f);
    // The name comes from the file name without its extension; nothing in this test ever gave the
    // multi that name.
    EXPECT_EQ(std::string(multi->currentPatch().name.text()), "Good");
}

// Covers the refusal when there is no file to write to, a save that creates its folders and clears
// the modified mark, and saves that cannot succeed and must leave the mark set.
TEST_F(MultiText, SaveMultiWritesTheTextAndReportsFailures)
{
    multi->ensureInitialState(1);
    multi->notices.clear();
    // Never loaded or saved: no file to write.
    multi->currentPatch().setName("");
    multi->currentPatch().path.assign("");
    EXPECT_FALSE(multi->saveMulti(nullptr, nullptr, 0));
    EXPECT_EQ(notice(1), "Must load a multi before trying to save it");

    const std::string folder = makeTempDir("save") + "/Multis/User";  // made by the save
    const std::string path = folder + "/Evening.mlt_brs";
    AttributeList attributes;
    // Mood has to reach the description, while Library tells where a multi lies and must be left
    // out of the written text.
    attributes.fromString("Mood=Calm;Library=Somewhere;", true);
    int sampleA = 0, sampleB = 0;
    // The size adds up each distinct sample: 1000 + 24 = 1024. Counting sampleA again for part 1
    // would give 2024.
    multi->element(0).samples = {{&sampleA, 1000.0}, {&sampleB, 24.0}};
    multi->element(1).samples = {{&sampleA, 1000.0}};  // the same sample counts once
    multi->setModified(1);
    ASSERT_TRUE(multi->saveMulti(path.c_str(), &attributes, 1));
    EXPECT_EQ(notice(0), "Multi Evening.mlt_brs has been saved to disk");
    EXPECT_EQ(multi->isModified(), 0);
    const std::string text = readFileBytes(path);
    EXPECT_TRUE(wellFormed(text, "saved.xml"));
    EXPECT_EQ(text, chunkOf(*multi)) << "the file is the multi text, without a terminator";
    const std::string description = text.substr(0, text.find("<DadudOzuduvEngineParamBlock"));
    EXPECT_NE(description.find("Mood=Calm;"), std::string::npos) << description;
    EXPECT_NE(description.find("size=1024;"), std::string::npos) << description;
    EXPECT_EQ(description.find("Somewhere"), std::string::npos) << "no location attributes";

    // Places no one can write, not even a privileged user: the file's path
    // is a folder, or the folder's path runs through a file.
    const std::string blocked = makeTempDir("blocked");
    ASSERT_EQ(runCommand("mkdir -p '" + blocked + "/Taken.mlt_brs' '" + blocked + "/Locked' && touch '" + blocked +
                         "/plain' && chmod 500 '" + blocked + "/Locked'"),
              0);
    std::vector<std::string> unwritable = {blocked + "/Taken.mlt_brs", blocked + "/plain/Inside.mlt_brs"};
    // A read-only folder stops only an unprivileged user.
    if (geteuid() != 0)
        unwritable.push_back(blocked + "/Locked/Evening.mlt_brs");
    for (const std::string& bad : unwritable) {
        // The mark is set anew for each path, so the check after the failed save sees what that
        // save did and not what an earlier one left.
        multi->setModified(1);
        EXPECT_FALSE(multi->saveMulti(bad.c_str(), nullptr, 0));
        EXPECT_EQ(notice(1), "Error: Cannot write to Multi file " + bad);
        EXPECT_EQ(multi->isModified(), 1);
    }
}

// Asking an untouched instance for its chunk answers with the default multi. As the user has none
// yet, the factory file is copied into place first, byte for byte, and the instance stays
// uninitialised.
TEST_F(MultiText, FreshInstanceAnswersTheDefaultMultiMadeFromTheFactoryOne)
{
    // A factory default multi written by another instance.
    auto maker = make();
    maker->ensureInitialState(1);
    randomise(*maker, 5);
    const std::string factoryText = chunkOf(*maker);
    ASSERT_EQ(runCommand("mkdir -p '" + defaultsFolder() + "/Factory'"), 0);
    ASSERT_TRUE(writeFileBytes(defaultsFolder() + "/Factory/default factory.mlt_brs", factoryText));
    const std::string user = defaultsFolder() + "/default.mlt_brs";
    ASSERT_FALSE(pathExists(user.c_str()));

    EXPECT_EQ(multi->initialisedState(), 0);
    // Read as text files are read: without line feeds.
    std::string unbroken = factoryText;
    // The copy on disk keeps its line feeds, but the chunk answered from it has none, so the
    // expected text is stripped before comparing.
    unbroken.erase(std::remove(unbroken.begin(), unbroken.end(), '\n'), unbroken.end());
    EXPECT_EQ(chunkOf(*multi), unbroken);
    EXPECT_EQ(readFileBytes(user), factoryText) << "copied to the user's default first";
    EXPECT_EQ(multi->initialisedState(), 0);

    // The user's own default wins from then on.
    ASSERT_EQ(multi->ensureInitialState(0), 1);
    EXPECT_EQ(multi->initialisedState(), 1);
    EXPECT_EQ(multi->ensureInitialState(0), 0) << "once only";
    EXPECT_EQ(multi->getParameter(kPartBase + 4 * kPerPart + 17), maker->getParameter(kPartBase + 4 * kPerPart + 17));
}

// With neither default present the set-up reports the missing file first and the unusable text
// second, and still counts as done: the state is 1, and the next chunk is written from the multi
// itself.
TEST_F(MultiText, WithoutDefaultMultisTheInitialStateReportsBothFailures)
{
    multi->notices.clear();
    ASSERT_EQ(multi->ensureInitialState(0), 1);
    const std::string user = defaultsFolder() + "/default.mlt_brs";
    ASSERT_EQ(multi->notices.size(), 2u);
    EXPECT_EQ(multi->notices[0], std::make_pair(1, std::string("Cannot find default multi " + user)));
    EXPECT_EQ(multi->notices[1].first, 1);
    EXPECT_EQ(multi->notices[1].second.find("Cannot load Multi data because it is corrupted"), 0u);
    EXPECT_EQ(multi->initialisedState(), 1);
    // The chunk of an initialised multi is its own text.
    EXPECT_EQ(chunkOf(*multi).rfind("<DadudOzuduv", 0), 0u);
}

// Restoring loads the factory default and then takes chosen aspects back from the user's default:
// kLoadMidiLearns brings its learns, 0x2 its values, both bring both, and 0 gives the plain
// factory multi. Different seeds let the values tell which of the two they came from.
TEST_F(MultiText, FactoryDefaultIsRestoredWithTheChosenAspectsOfTheUsersDefault)
{
    auto factory = make();
    factory->ensureInitialState(1);
    randomise(*factory, 21);
    auto user = make();
    user->ensureInitialState(1);
    randomise(*user, 22);
    const int place = kPartBase + 6 * kPerPart + 300;
    user->addLearn(place, kLearnKindController, 40, 0, 0, 0, 1, 0, nullptr, 0, 0);
    ASSERT_EQ(runCommand("mkdir -p '" + defaultsFolder() + "/Factory'"), 0);
    ASSERT_TRUE(writeFileBytes(defaultsFolder() + "/Factory/default factory.mlt_brs", chunkOf(*factory)));
    ASSERT_TRUE(writeFileBytes(defaultsFolder() + "/default.mlt_brs", chunkOf(*user)));
    const LearnRow learned{place, kLearnKindController, 40, 0};
    // Loads take the learns of multis: the factory default's (none) replace
    // the table's.
    multi->setLoadMidiLearnEnabled(1);

    struct Case {
        uint32_t flags;
        bool userValues;
        bool userLearns;
    };
    for (const Case& c : {Case{0, false, false}, Case{kLoadMidiLearns, false, true}, Case{0x2u, true, false},
                          Case{kLoadMidiLearns | 0x2u, true, true}}) {
        SCOPED_TRACE(c.flags);
        // Each pass ends with the restored multi stored as the user's default, so the original has
        // to be written again or the next case would start from the last result.
        ASSERT_TRUE(writeFileBytes(defaultsFolder() + "/default.mlt_brs", chunkOf(*user)));
        multi->addLearn(kPartBase + 5, kLearnKindController, 41, 0, 0, 0, 1, 0, nullptr, 0, 0);
        multi->restoreFactoryDefaultMulti(c.flags);
        DadudOzuduv& expected = c.userValues ? static_cast<DadudOzuduv&>(*user) : *factory;
        EXPECT_EQ(multi->getParameter(place), expected.getParameter(place));
        EXPECT_EQ(multi->getParameter(kPartBase + 7), expected.getParameter(kPartBase + 7));
        const std::vector<LearnRow> rows = learnRows(*multi);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), learned), c.userLearns ? 1 : 0);
        // Restored parts are named "Empty"; the result is the user's default now.
        EXPECT_EQ(std::string(multi->part(2)->currentPatch().name.text()), c.flags ? "Empty" : "");
        EXPECT_EQ(readFileBytes(defaultsFolder() + "/default.mlt_brs"), chunkOf(*multi));
    }
}

// Follows two things from the text to the master: a notice written on a part element, and a learn
// whose target is a patch and not a parameter.
TEST_F(MultiText, PartNoticesAndLearnsOfPatchTargetsReachTheMaster)
{
    struct Listener : MidiLearnListener {
        void learnChanged(int target, MidiLearn*, MidiLearnManager*, int) override { targets.push_back(target); }
        std::vector<int> targets;
    } listener;
    multi->ensureInitialState(1);
    LibraryItemRef item;
    item.setName("Warm");
    item.library.assign("Keys");
    multi->addLearn(kLearnPatchTargetBase + 3, kLearnKindController, 12, 0, 0, 0, 1, 0, &item, 0, 0);
    std::string text = chunkOf(*multi);
    const size_t part = text.find("<SynthSubEngine");
    // The attribute goes in right behind the first part's tag name, so one part out of eight
    // carries a notice and the master still has to report it.
    text.insert(part + std::strlen("<SynthSubEngine"), " notice=\"Made by a newer version\"");
    multi->setLoadMidiLearnEnabled(1);
    auto target = make();
    target->addListener(&listener);
    ASSERT_TRUE(target->loadMultiData(text.data(), int(text.size()), 0, 0, 1));
    SimpleString notice;
    EXPECT_EQ(target->getLoadNotice(notice), 1);
    EXPECT_EQ(std::string(notice.text()), "Made by a newer version");
    // The listener is told once, with the base of the patch targets, although the learn sits on
    // base + 3. The table itself keeps the exact target, as the count below shows.
    EXPECT_EQ(listener.targets, std::vector<int>{kLearnPatchTargetBase});
    const std::vector<LearnRow> rows = learnRows(*target);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), LearnRow{kLearnPatchTargetBase + 3, kLearnKindController, 12, 0}),
              1);
    target->removeListener(&listener);
}

TEST_F(MultiText, MultiIndexEntryIsTheFileBeingOpened)
{
    SimpleString entry;
    // The indexes are shared by all instances; dropping them makes sure that no entry from an
    // earlier test answers the lookup.
    DadudOzuduv::releaseSearchIndexes();
    EXPECT_EQ(multi->findMultiIndexEntry(SimpleString("Any"), SimpleString("Lib"), entry), 0);
    // Sets by hand the two fields that openMulti fills only while it runs. With them set, the name
    // and library passed to the lookup no longer matter: the entry is the folder of the path, and
    // the multi becomes "Dusk" of "Opened Library" instead of "Any" of "Lib".
    multi->libraryName = "Opened Library";
    multi->multiPath = "/a/b/Dusk.mlt_brs";
    ASSERT_EQ(multi->findMultiIndexEntry(SimpleString("Any"), SimpleString("Lib"), entry), 1);
    EXPECT_EQ(std::string(entry.text()), "/a/b");
    EXPECT_EQ(std::string(multi->currentPatch().name.text()), "Dusk");
    EXPECT_EQ(std::string(multi->currentPatch().library.text()), "Opened Library");
}

} // namespace
