// The EXS folder imports run on folders the tests make, with the project's
// fake converter (tests/authoring/fake_converter.py) in place of the outside
// one: the articulation folder (layers, groups, round-robin folders), and the
// separate and multichannel folders whose EXS names carry round robin and
// sublayer.
#include "ConversionDriver.h"
#include "ConversionJob.h"
#include "ExsConverter.h"
#include "InstrumentMultisample.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampledInstrument.h"
#include "SampleNameRules.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace folder_imports {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each test gets a new fixture object, so the temp folder, the database and what the jobs put into
// it never carry over from test to test. Within one test all jobs share both: the library is
// root/Lib and the imports land in its subfolder Strings.
struct FolderImportTest : ::testing::Test {
    void SetUp() override
    {
        root = brastel::test::makeTempDir("folderimports");
        libraryPath = root + "/Lib";
        destination = libraryPath + "/Strings";
        brastel::test::runCommand("mkdir -p '" + destination + "'");
        // This setting lives outside the fixture object and would outlast the test, which is why
        // TearDown takes it back with nullptr.
        setExsConverterPath(BRASTEL_FAKE_CONVERTER);
        setExsConverterTimeout(60.0);
    }
    void TearDown() override { setExsConverterPath(nullptr); }

    // A round-robin folder with one sample and the manifest the fake
    // converter reads in place of its EXS file.
    void roundRobinFolder(const std::string& folder, const std::string& exsName, double hz)
    {
        // The single quotes keep folder names with spaces, such as "first take", in one piece; a
        // name passed here must not hold a single quote itself.
        brastel::test::runCommand("mkdir -p '" + folder + "'");
        // A failed ASSERT in a helper leaves only the helper. The failure is recorded, but the
        // calling test goes on, so its later checks may fail as a consequence.
        ASSERT_TRUE(tone_sources::soxTone(folder + "/tone.wav", hz, 0.2));
        // The path in the manifest does not exist on the test machine. The tone made above has the
        // same file name and lies beside the EXS file, so the import has to find it there.
        brastel::test::writeFileBytes(folder + "/" + exsName, "link\t36-47-1-127-bn40\t/Volumes/Old/tone.wav\n");
    }
    std::unique_ptr<ConversionJob> makeJob(const std::string& source)
    {
        const SimpleString library(libraryPath.c_str());
        return std::make_unique<ConversionJob>(SimpleString(source.c_str()), &library,
                                               SimpleString(destination.c_str()), nullptr, &database);
    }
    static StringList tags(std::initializer_list<const char*> names)
    {
        StringList list;
        for (const char* name : names)
            list.addCString(name);
        return list;
    }
    std::string root, libraryPath, destination;
    // makeJob hands out the address of this member. The jobs are locals of the test body and are
    // destroyed before the fixture, so the database outlives them.
    SampleDatabase database{0};
};

} // namespace folder_imports

using folder_imports::FolderImportTest;

// Two layers with two groups each make four EXS files but only two instruments. An instrument is
// named after the source folder and the group, as "Violins" and "Sustain" give "Violins Sustain",
// while the layers go inside it.
TEST_F(FolderImportTest, ArticulationLayersAndGroupsGiveOneInstrumentPerGroup)
{
    const std::string source = root + "/Violins";
    for (const char* layer : {"OH", "Close"})
        for (const char* group : {"Sustain", "Release"})
            roundRobinFolder(source + "/" + layer + "/" + group + "/RR1", "v.exs", 440.0);
    auto job = makeJob(source);
    const std::int32_t result = job->convertArticulationFolder();
    // Copied once before the checks, so that a failure below can print what the import reported.
    const std::string said = job->messages->text();
    ASSERT_NE(result, kPhaseFailed) << said;
    SampledInstrument* sustain = job->library->findSampledInstrument("Violins Sustain");
    SampledInstrument* release = job->library->findSampledInstrument("Violins Release");
    ASSERT_NE(sustain, nullptr) << said;
    ASSERT_NE(release, nullptr) << said;
    InstrumentMultisample* sustainMap = job->library->findInstrumentMultisample("Violins Sustain");
    InstrumentMultisample* releaseMap = job->library->findInstrumentMultisample("Violins Release");
    ASSERT_NE(sustainMap, nullptr);
    ASSERT_NE(releaseMap, nullptr);
    // The link runs one way: the attribute text of the Sustain map names the Release instrument,
    // and the Release map must hold no such entry, or a release would point on to another release.
    EXPECT_TRUE(folder_imports::contains(sustainMap->attributeText.text(), "ReleaseIM=Violins Release"))
        << sustainMap->attributeText.text();
    EXPECT_FALSE(folder_imports::contains(releaseMap->attributeText.text(), "ReleaseIM"));
    // Both layers' round robins are in the table of each group.
    for (int group = 0; group < 2; ++group)
        for (int layer = 0; layer < 2; ++layer)
            EXPECT_NE(job->zonesAt(group, layer, 0), nullptr) << group << " " << layer;
    // The two layers share one hit bundle; a bundle for each layer would give 2 here.
    EXPECT_EQ(sustain->getHitBundleCount(), 1);
}

// The group folder holds three subfolders, "first take", "zz" and RR3, so the import looks for
// RR1, RR2 and RR3 by name. The first two do not exist and are only reported, RR3 is read, RR4 is
// never tried, and the result is still kPhaseDone.
TEST_F(FolderImportTest, AGroupFolderIsReadAsRR1ToItsSubfolderCount)
{
    const std::string group = root + "/Cello/Close/Sustain";
    brastel::test::runCommand("mkdir -p '" + group + "/first take' '" + group + "/zz'");
    roundRobinFolder(group + "/RR3", "c.exs", 220.0);
    auto job = makeJob(root + "/Cello");
    // convertArticulationGroup is called directly, without convertArticulationFolder before it, so
    // the test itself fills in the source path and the list of layers that the group conversion
    // works from.
    job->sourceCopy.assign((root + "/Cello").c_str());
    job->layerNames.addCString("Close");
    EXPECT_EQ(job->convertArticulationGroup(0, "Sustain"), kPhaseDone);
    const std::string said = job->messages->text();
    EXPECT_TRUE(folder_imports::contains(said, "No EXS file found in folder " + group + "/RR1")) << said;
    EXPECT_TRUE(folder_imports::contains(said, "No EXS file found in folder " + group + "/RR2")) << said;
    EXPECT_FALSE(folder_imports::contains(said, "/RR4"));
    // Round robins count from zero in the table, so RR3 is at index 2. The single link line of its
    // manifest gives a single zone.
    ASSERT_NE(job->zonesAt(0, 0, 2), nullptr) << said;
    EXPECT_EQ(job->zonesAt(0, 0, 2)->size(), 1u);
}

// Structure errors refuse the whole source with one line and build nothing.
TEST_F(FolderImportTest, ArticulationStructureErrorsAndTableLimits)
{
    // The folders are relative to the source folder of the case, and line is a part of the message
    // that must appear, not the whole text.
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        const char* line;
    };
    // With "take 0" to "take 20" there are 21 subfolders, one more than the limit. None is named
    // RR, which shows that the limit goes by the number of subfolders and not by their names.
    std::vector<std::string> many;
    for (int i = 0; i < 21; ++i)
        many.push_back("Close/Sustain/take " + std::to_string(i));
    // Unequal and Renamed give the same message for different reasons. In Unequal the layers have
    // one and two groups; in Renamed both have one, but the names differ, so comparing the counts
    // alone would let it through.
    const std::vector<Case> cases = {
        {"Empty", {}, "No Audio subfolders found under selected Vexo EXS folder"},
        {"NoGroups", {"Close"}, "No Artic. Group subfolders found under layer folder"},
        {"Unequal", {"Close/Sustain", "OH/Sustain", "OH/Release"}, "layers dont all have same Artic Groups"},
        {"Renamed", {"Close/Sustain", "OH/Sustained"}, "layers dont all have same Artic Groups"},
        {"ManyRR", many, "too many round robins: 21 (at most 20)"},
    };
    for (const Case& c : cases) {
        const std::string source = root + "/" + c.name;
        // Made apart from the subfolders because the Empty case has none, and its source must
        // still exist to be refused for missing layers.
        brastel::test::runCommand("mkdir -p '" + source + "'");
        for (const std::string& folder : c.folders)
            brastel::test::runCommand("mkdir -p '" + source + "/" + folder + "'");
        auto job = makeJob(source);
        EXPECT_EQ(job->convertArticulationFolder(), kPhaseFailed) << c.name;
        EXPECT_TRUE(folder_imports::contains(job->messages->text(), c.line)) << c.name << ": " << job->messages->text();
        // The cases share the fixture's database, so this also shows that no earlier refusal left
        // an instrument behind.
        EXPECT_EQ(job->library->sampledInstruments.count(), 0) << c.name;
    }
}

// The two names stand for one round robin with two sublayers, and the number of chosen tags must
// equal that number of sublayers. The same folder therefore passes with two tags and is refused
// with three.
TEST_F(FolderImportTest, SeparateImportChecksSublayerNamesAgainstTheChosenTags)
{
    const std::string source = root + "/Bass";
    brastel::test::runCommand("mkdir -p '" + source + "/samples'");
    ASSERT_TRUE(tone_sources::soxTone(source + "/samples/b.wav", 110.0, 0.2));
    for (const char* name : {"RR01_SL01 Bass.exs", "RR01_SL02 Bass.exs"})
        brastel::test::writeFileBytes(source + "/" + name, "link\t36-47-1-127-bn40\t/Volumes/Old/b.wav\n");
    // A file without the EXS ending must be passed over; the message further down still counts 2
    // sublayers.
    brastel::test::writeFileBytes(source + "/notes.txt", "not an EXS file");

    const StringList two = tags({"DI", "Amp"});
    auto job = makeJob(source);
    const std::int32_t passed = job->convertSublayerFolder(&two, false, nullptr);
    ASSERT_NE(passed, kPhaseFailed) << job->messages->text();
    // The table is indexed by group, sublayer and round robin, all from zero: SL01 of RR01 is at
    // 0, 0, 0 and SL02 at 0, 1, 0.
    EXPECT_NE(job->zonesAt(0, 0, 0), nullptr);
    EXPECT_NE(job->zonesAt(0, 1, 0), nullptr);
    EXPECT_NE(job->library->findSampledInstrument("Bass"), nullptr);
    // Cancelled: the library is as before for the next import.
    EXPECT_EQ(job->finish(false, ConversionKind::SeparateExsFolder), 1);

    const StringList three = tags({"DI", "Amp", "Mic"});
    auto refused = makeJob(source);
    EXPECT_EQ(refused->convertSublayerFolder(&three, false, nullptr), kPhaseFailed);
    EXPECT_TRUE(folder_imports::contains(refused->messages->text(),
                                         "Sublayer mismatch:  3 sublayers in Import GUI; but 2 sublayers in EXS data"))
        << refused->messages->text();
    // A null here needs two things to hold: the refused import built nothing, and cancelling the
    // first job took its "Bass" out again.
    EXPECT_EQ(refused->library->findSampledInstrument("Bass"), nullptr);
}

// The other refusals of the name check, each on a folder of its own.
TEST_F(FolderImportTest, SublayerFolderRefusals)
{
    struct Case {
        const char* folder;
        std::vector<const char*> files;
        int tagCount;
        const char* line;
    };
    // Deep has one file only, so the 21 comes from the number in its name. The articulation import
    // differs, as it counts subfolders.
    const std::vector<Case> cases = {
        {"Mixed", {"RR01_SL02 Mixed.exs", "RR02 Mixed.exs"}, 2,
         "Some EXS file names have SL in name, others do not.  Must all either have SL or not"},
        {"None", {"readme.txt"}, 1, "No EXS files found."},
        {"NoTags", {"RR01 NoTags.exs"}, 0, "No sublayer names selected in GUI menus"},
        {"Deep", {"RR21 Deep.exs"}, 1, "too many round robins: 21 (at most 20)"},
    };
    for (const Case& c : cases) {
        const std::string source = root + "/" + c.folder;
        brastel::test::runCommand("mkdir -p '" + source + "'");
        // Every file gets a manifest, even readme.txt, so it is the name that rules a file out and
        // not its content. No b.wav is made either, because these refusals come before a sample is
        // needed.
        for (const char* file : c.files)
            brastel::test::writeFileBytes(source + "/" + file, "link\t36-47-1-127-bn40\t/Volumes/Old/b.wav\n");
        StringList chosen;
        // This gives distinct tags for at most two sublayers; a case with a tagCount of 3 would
        // get "Amp" twice.
        for (int i = 0; i < c.tagCount; ++i)
            chosen.addCString(i == 0 ? "DI" : "Amp");
        auto job = makeJob(source);
        EXPECT_EQ(job->convertSublayerFolder(&chosen, false, nullptr), kPhaseFailed) << c.folder;
        EXPECT_TRUE(folder_imports::contains(job->messages->text(), c.line)) << c.folder << ": " << job->messages->text();
    }
}

// In this mode the names carry no SL number. Each EXS file is converted once for every chosen tag,
// so two files and two tags make four runs.
TEST_F(FolderImportTest, MultichannelImportRunsTheConverterOncePerSublayer)
{
    const std::string source = root + "/Keys";
    brastel::test::runCommand("mkdir -p '" + source + "/samples'");
    ASSERT_TRUE(tone_sources::soxTone(source + "/samples/k.wav", 110.0, 0.2));
    const std::string runs = root + "/runs.txt";
    // The count line names runs.txt, where each run of the fake converter leaves the path of the
    // EXS file it was given. That makes the number and the order of the runs visible afterwards.
    for (const char* name : {"RR01_MULT Keys.exs", "RR02_MULT Keys.exs"})
        brastel::test::writeFileBytes(source + "/" + name,
                                      "count\t" + runs + "\nlink\t36-47-1-127-bn40\t/Volumes/Old/k.wav\n");
    const StringList two = tags({"DI", "Mic"});
    StringList channels = tags({"Sublayer 1 L (or mono)", "Sublayer 2 L (or mono)"});
    auto job = makeJob(source);
    EXPECT_NE(job->convertSublayerFolder(&two, true, &channels), kPhaseFailed) << job->messages->text();
    EXPECT_EQ(job->importMode, kImportMultichannel);
    // The job keeps the caller's pointer and not a copy, so the list must live as long as the job
    // uses it. Here channels is declared before job and is destroyed after it.
    EXPECT_EQ(job->channelAssignments, &channels);
    const std::string lines = brastel::test::readFileBytes(runs);
    // The files are the outer loop and the sublayers the inner one: both runs of RR01 come before
    // the first run of RR02.
    EXPECT_EQ(lines, source + "/RR01_MULT Keys.exs\n" + source + "/RR01_MULT Keys.exs\n" + source +
                         "/RR02_MULT Keys.exs\n" + source + "/RR02_MULT Keys.exs\n");
    // Each of the four runs must fill a slot of its own; if the second sublayer overwrote the
    // first, one of the slots would stay null.
    for (int layer = 0; layer < 2; ++layer)
        for (int rr = 0; rr < 2; ++rr)
            EXPECT_NE(job->zonesAt(0, layer, rr), nullptr) << layer << " " << rr;
    // finish returns 1 for a cancelled import too, so the value does not tell whether anything was
    // committed.
    EXPECT_EQ(job->finish(false, ConversionKind::MultichannelExsFolder), 1);
}

// The same import through the command-line tool, committed into a library of
// the product's data folder.
TEST_F(FolderImportTest, TheToolImportsAnArticulationFolderIntoTheDataFolder)
{
    const std::string source = root + "/Horns";
    for (const char* layer : {"OH", "Close"})
        for (const char* group : {"Sustain", "Release"})
            for (const char* take : {"RR1", "RR2"})
                roundRobinFolder(source + "/" + layer + "/" + group + "/" + take, "h.exs", 330.0);
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    // The library is the folder directly under the data folder, so the tool's messages must call
    // it "Brass", and Horns is a category in it.
    const std::string library = std::string(factory.text()) + "/Brass";
    const std::string category = library + "/Horns";
    brastel::test::runCommand("mkdir -p '" + category + "'");
    // Starts at a value other than 0, so a run that never sets it cannot pass for a success.
    int status = -1;
    // The tool is a process of its own and sees neither the fixture's database nor the converter
    // path set in SetUp. The converter is therefore passed as an option, and the results are read
    // from the output and from the files on disk.
    const std::string said = render_commands::runJoined(std::string(BRASTEL_AUTHOR) + " import-exs-folder '" + source +
                                                            "' --articulation --dest '" + category +
                                                            "' --converter '" + BRASTEL_FAKE_CONVERTER + "'",
                                                        &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_TRUE(folder_imports::contains(said, "Adding instrument \"Horns Sustain\"  into library \"Brass\"")) << said;
    EXPECT_TRUE(folder_imports::contains(said, "Adding instrument \"Horns Release\"  into library \"Brass\"")) << said;
    // The first grep lists the files that mention "Horns Release", and the second keeps those that
    // also hold ReleaseIM. The names go between them separated by NUL bytes (-Z and -0), because
    // names such as "Horns Sustain" contain spaces.
    std::string found;
    // The Sustain instrument's map names the Release instrument as its release.
    brastel::test::runCommand("grep -rlZ 'Horns Release' '" + library + "' | xargs -0 grep -l ReleaseIM", &found);
    EXPECT_TRUE(folder_imports::contains(found, "Horns Sustain")) << found;
    // The dot ties the match to a file called "Horns Release" with an extension.
    EXPECT_FALSE(folder_imports::contains(found, "Horns Release.")) << found;
}
