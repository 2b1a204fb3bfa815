// EXS conversions through the outside converter, played here by the project's
// fake converter (tests/authoring/fake_converter.py), which writes the zone
// links a manifest in place of the EXS file asks for: the arguments it
// receives, the timeout, the link readers and sample search, the split rule,
// the instrument and multisample built from the records and their checks.
#include "ConversionJob.h"
#include "DiskQueries.h"
#include "ExsConverter.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "TestSupport.h"
#include "ToneSources.h"
#include "VelocityLayerCheck.h"
#include "ZoneRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace exs_conversion {

using brastel::test::makeTempDir;

// Counts matches that do not overlap, since each search starts behind the last match: "aa" occurs
// once in "aaa". The part must not be empty, or the search would step by zero and never end.
int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The names come in bundle index order, so comparing the whole vector checks the order of the
// bundles as well as their names.
std::vector<std::string> bundleNames(const SampledInstrument* instrument)
{
    std::vector<std::string> names;
    for (int b = 0; b < instrument->getHitBundleCount(); ++b)
        names.push_back(instrument->getHitBundleAt(b)->name.text());
    return names;
}

// Each test gets its own temporary root and database. Jobs hold a pointer to the database, so none
// may outlive the fixture. Jobs made with the same libraryPath work on the same library within a
// test, and what one adds is there for the next.
struct ExsConversionTest : ::testing::Test {
    void SetUp() override
    {
        root = makeTempDir("exsconversion");
        libraryPath = root + "/Lib";
        destination = libraryPath + "/Keys";
        // The folder name matters: a converted instrument is named after the folder its samples
        // lie in, so tests look for "Piano Samples" whenever the samples sit next to the EXS file.
        exsFolder = root + "/Piano Samples";
        brastel::test::runCommand("mkdir -p '" + destination + "' '" + exsFolder + "'");
        setExsConverterPath(BRASTEL_FAKE_CONVERTER);
        // Set again before each test because one test lowers it to a second, and TearDown puts
        // back only the converter path.
        setExsConverterTimeout(60.0);
    }
    void TearDown() override { setExsConverterPath(nullptr); }

    // The manifest the fake converter reads in place of the EXS file.
    std::string writeExs(const std::string& name, const std::string& manifest)
    {
        // The file has the .exs ending but holds plain text: one instruction per line, a verb and
        // its fields parted by tabs, such as link, zone name, target.
        const std::string path = exsFolder + "/" + name + ".exs";
        brastel::test::writeFileBytes(path, manifest);
        return path;
    }
    // Returns the path so that a call can stand inside a longer command string. A tone that cannot
    // be made is reported here with its path, before a later conversion fails for want of it.
    std::string tone(const std::string& path, double hz, double seconds = 0.3, const char* format = "wav")
    {
        EXPECT_TRUE(tone_sources::soxTone(path, hz, seconds, format)) << path;
        return path;
    }
    std::unique_ptr<ConversionJob> makeJob(const std::string& source)
    {
        const SimpleString library(libraryPath.c_str());
        // The null stands where a caller could hand in its own message text; the tests read
        // job->messages instead. The paths are read at the time of the call, so a test may change
        // libraryPath and destination first.
        return std::make_unique<ConversionJob>(SimpleString(source.c_str()), &library,
                                               SimpleString(destination.c_str()), nullptr, &database);
    }
    std::string root, libraryPath, destination, exsFolder;
    SampleDatabase database{0};
};

} // namespace exs_conversion

using exs_conversion::ExsConversionTest;

TEST_F(ExsConversionTest, TheConverterGetsItsArgumentsByteForByteWithoutAShell)
{
    using namespace exs_conversion;
    // Spaces, double quotes, a variable, a backtick command and a backslash, each of which a shell
    // would alter. The root inside the backticks brings slashes of its own, so this names a chain
    // of nested folders and needs mkdir -p.
    const std::string odd = root + "/a b \"q\" $HOME `touch " + root + "/ran` back\\slash";
    // Single quotes keep this shell from expanding anything. That works because the folder path
    // has no apostrophe; the one in "It's" is in the file name, which is written without a shell.
    brastel::test::runCommand("mkdir -p '" + root + "/a b \"q\" $HOME `touch " + root + "/ran` back\\slash'");
    const std::string exs = odd + "/It's $(x) \"odd\".exs";
    const std::string record = root + "/arguments";
    // The record instruction makes the fake converter write the arguments it received into the
    // named file.
    brastel::test::writeFileBytes(exs, "record\t" + record + "\n");
    std::string linkFolder, outputRoot, command;
    ASSERT_TRUE(runExsConverter(exs.c_str(), linkFolder, outputRoot, command)) << command;
    const std::string said = brastel::test::readFileBytes(record);
    // The arguments are joined by NUL characters with none at the end: program, EXS path, output
    // folder. Each NUL is added as a character, since a "\0" literal would append as an empty
    // string and the parts would run together.
    const std::string expected = std::string(BRASTEL_FAKE_CONVERTER) + '\0' + exs + '\0' + outputRoot + "/out";
    EXPECT_EQ(said, expected);
    // The links are expected in a folder named like the EXS file without its ending, below the
    // output folder that was passed.
    EXPECT_EQ(linkFolder, outputRoot + "/out/It's $(x) \"odd\"");
    EXPECT_TRUE(isFolder(linkFolder.c_str()));
    EXPECT_FALSE(existsOnDisk((root + "/ran").c_str())) << "a shell ran the backticks";
}

TEST_F(ExsConversionTest, AHangingConverterIsStoppedAtTheTimeout)
{
    const std::string exs = writeExs("Hang", "mode\thang\n");
    // Must follow SetUp's 60 seconds. The 20 second bound below leaves room for a slow machine but
    // stays well under 60, so a pass shows that this value took effect.
    setExsConverterTimeout(1.0);
    const auto start = std::chrono::steady_clock::now();
    auto job = makeJob(exs);
    EXPECT_EQ(job->convertExsFile(), kPhaseFailed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
    EXPECT_NE(std::string(job->messages->text()).find("Stage1-to-Stage2 converter failed"), std::string::npos)
        << job->messages->text();
}

// Each failure of the converter's output costs the lines the readers name.
TEST_F(ExsConversionTest, BrokenConverterOutputsFailWithTheirLines)
{
    using namespace exs_conversion;
    // The line is a piece of text to be found anywhere in the job's messages, so path endings and
    // further lines do not matter.
    struct Case {
        const char* name;
        std::string manifest;
        const char* line;
    };
    const std::string missing = root + "/nowhere/gone.wav";
    const std::vector<Case> cases = {
        {"NoOutput", "mode\tnone\n", "Stage1-to-Stage2 converter failed"},
        {"PlainFiles", "file\t36-47-1-127-bn40\n", "Stage 2 item is not a softlink - "},
        {"Dangling", "link\t36-47-1-127-bn40\t" + missing + "\n", "Audio file not found - "},
        {"NotAudio", "link\t36-47-1-127-bn40\t" + root + "/Lib\n", "Stage 1 item is not an audio file"},
        {"Empty", "", "No zone files in source folder"},
        // Link targets are outside input: one too long for the reader is refused
        // whole, and a loop of links is not followed round.
        {"LongTarget", "link\t36-47-1-127-bn40\t/" + std::string(600, 'a') + ".wav\n",
         "Stage 2 item is not a softlink - "},
        {"Loop", "link\t36-47-1-127-bn40\t" + root + "/loop-a.wav\n", "Audio file not found - "},
    };
    // Two links that point at each other. ln -s accepts a target that does not exist yet, so the
    // first can be made before the second.
    brastel::test::runCommand("ln -s '" + root + "/loop-b.wav' '" + root + "/loop-a.wav' && ln -s '" + root +
                              "/loop-a.wav' '" + root + "/loop-b.wav'");
    brastel::test::writeFileBytes(root + "/words.doc", "not audio at all");
    for (const Case& c : cases) {
        std::string manifest = c.manifest;
        // Takes the place of the table's manifest, which points at a folder: the link now leads to
        // an existing regular file whose content is text.
        if (std::string(c.name) == "NotAudio")
            manifest = "link\t36-47-1-127-bn40\t" + root + "/words.doc\n";
        auto job = makeJob(writeExs(c.name, manifest));
        EXPECT_EQ(job->convertExsFile(), kPhaseFailed) << c.name;
        EXPECT_NE(std::string(job->messages->text()).find(c.line), std::string::npos)
            << c.name << ": " << job->messages->text();
        // The library may still be null when a job fails early; that counts as no instrument, like
        // a library in which the search finds nothing.
        EXPECT_EQ(job->library ? job->library->findSampledInstrument("Piano Samples") : nullptr, nullptr) << c.name;
    }
    // Only the converter's notes: no record, result 2 and no further line.
    auto job = makeJob(writeExs("Notes", "text\tnotes.txt\ntext\tmore.txt\n"));
    EXPECT_EQ(job->convertExsFile(), kPhaseFailed);
    // An empty message text is required here, whereas the "Empty" case above must give a line.
    // Callers therefore have to go by the result and not by whether something was said.
    EXPECT_STREQ(job->messages->text(), "");
}

TEST_F(ExsConversionTest, SamplesAreFoundNearTheExsFileAtTheTargetAndOffTheVolume)
{
    using namespace exs_conversion;
    // Next to the EXS file: found without a warning, wherever the link pointed.
    tone(exsFolder + "/near.wav", 220.0);
    // Only the last part of the link target, near.wav, agrees with the file beside the EXS file,
    // so the match has to be made by file name.
    auto job = makeJob(writeExs("Near", "link\t36-47-1-127-bn40\t/Volumes/Old/Elsewhere/near.wav\n"));
    // Compared with failure and not with kPhaseDone, so that a conversion that ends with remarks
    // passes too.
    EXPECT_NE(job->convertExsFile(), kPhaseFailed) << job->messages->text();
    EXPECT_EQ(countOf(job->messages->text(), "Looking elsewhere"), 0) << job->messages->text();

    // Only at the link target: the warning once per entry. The samples lie in
    // their own instrument folder, as a sampler's library keeps them.
    const std::string elsewhere = root + "/Elsewhere Strings";
    brastel::test::runCommand("mkdir -p '" + elsewhere + "'");
    tone(elsewhere + "/s1.wav", 220.0);
    tone(elsewhere + "/s2.aif", 330.0, 0.3, "aiff");
    // The product takes FLAC-coded samples under the ".wav" name.
    brastel::test::runCommand("flac -s -f -o '" + elsewhere + "/s3.wav' '" + tone(root + "/s3.wav", 440.0) + "'");
    // Makes sure the file really begins with the FLAC stream marker; with plain WAV data the case
    // would pass without testing anything new.
    ASSERT_EQ(brastel::test::readFileBytes(elsewhere + "/s3.wav").substr(0, 4), "fLaC");
    // A vanished drive: /Volumes/Drive/<path> is found again at <path>.
    auto strings = makeJob(writeExs("Strings", "link\t36-47-1-127-bn40\t" + elsewhere + "/s1.wav\n"
                                               "link\t48-59-1-127-bn50\t" + elsewhere + "/s2.aif\n"
                                               "link\t60-71-1-127-bn64\t/Volumes/Drive" + elsewhere + "/s3.wav\n"));
    ASSERT_NE(strings->convertExsFile(), kPhaseFailed) << strings->messages->text();
    // Three links, three warnings: the sample behind the vanished drive is counted like the two
    // found straight at their targets.
    EXPECT_EQ(countOf(strings->messages->text(), "Warning:  Sample file not found near EXS file. Looking elsewhere ...\n"),
              3)
        << strings->messages->text();
    EXPECT_EQ(countOf(strings->messages->text(), "Audio file not found"), 0) << strings->messages->text();
    // The two names have different sources: the instrument takes the samples' folder, "Elsewhere
    // Strings", while the multisample below takes the EXS file's name, "Strings".
    SampledInstrument* instrument = strings->library->findSampledInstrument("Elsewhere Strings");
    ASSERT_NE(instrument, nullptr) << strings->messages->text();
    EXPECT_EQ(bundleNames(instrument), (std::vector<std::string>{"Pitch 36-47", "Pitch 48-59", "Pitch 60-71"}))
        << strings->messages->text();
    // The size is the sum of the distinct sample files (python3's os.stat).
    std::string sizes;
    brastel::test::runCommand(brastel::test::systemPython() + " -c \"import os,sys; print(sum(os.stat(p).st_size "
                                                              "for p in sys.argv[1:]))\" '" +
                                  elsewhere + "/s1.wav' '" + elsewhere + "/s2.aif' '" + elsewhere + "/s3.wav'",
                              &sizes);
    // std::stod stops at the newline python prints after the number. The tolerance of one byte is
    // there because the total is compared as a double.
    EXPECT_NEAR(strings->totalSampleBytes, std::stod(sizes), 1.0);
    InstrumentMultisample* multisample = strings->library->findInstrumentMultisample("Strings");
    ASSERT_NE(multisample, nullptr);
    // The sound's technical line, under the attribute name the browsers read.
    const std::string technical = std::string("Specs") + "=Sampled E2 to E4.";
    // The range runs over the base notes and not the key ranges: bn40 is E2 and bn64 is E4,
    // counting middle C, note 60, as C4. The keys 36 to 71 would have given C2 to B4.
    EXPECT_NE(std::string(multisample->attributeText.text()).find(technical), std::string::npos)
        << multisample->attributeText.text();
}

TEST_F(ExsConversionTest, KeySplitsMakeTheBundlesOfTheRecords)
{
    using namespace exs_conversion;
    tone(exsFolder + "/low.wav", 220.0);
    tone(exsFolder + "/high.wav", 330.0);
    tone(exsFolder + "/mid.wav", 440.0);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;
        std::vector<int> splits;
        std::vector<std::string> bundles;
    };
    // Each record adds its lowest key and the key after its highest; sorted and without duplicates
    // these are the splits. In "Overlap", 36-47 gives 36 and 48, 48-59 gives 48 and 60, and 40-50
    // gives 40 and 51. Five splits bound four bundles, so a case has one split more than it has
    // bundles.
    const std::vector<Case> cases = {
        {"Two", {{"36-47-1-127-bn40", "low.wav"}, {"48-59-1-127-bn50", "high.wav"}}, {36, 48, 60},
         {"Pitch 36-47", "Pitch 48-59"}},
        {"Overlap",
         {{"36-47-1-127-bn40", "low.wav"}, {"48-59-1-127-bn50", "high.wav"}, {"40-50-1-127-bn45", "mid.wav"}},
         {36, 40, 48, 51, 60},
         {"Pitch 36-39", "Pitch 40-47", "Pitch 48-50", "Pitch 51-59"}},
        {"One", {{"36-47-1-127-bn40", "low.wav"}}, {36, 48}, {"Pitch 36-47"}},
    };
    for (const Case& c : cases) {
        std::string manifest;
        std::vector<ZoneRecord> records;
        for (const auto& link : c.links) {
            // The test makes nothing under /Old, so the samples are found by name next to the EXS
            // file.
            manifest += "link\t" + link.first + "\t/Old/" + link.second + "\n";
            ZoneRecord record;
            SimpleString ignored("");
            ASSERT_TRUE(parseZoneName(link.first.c_str(), record, ignored));
            records.push_back(record);
        }
        // Collected in a second pass, once the records are complete: a push_back that made the
        // vector grow would leave earlier pointers dangling.
        std::vector<const ZoneRecord*> pointers;
        for (const ZoneRecord& record : records)
            pointers.push_back(&record);
        EXPECT_EQ(keySplits(pointers), c.splits) << c.name;

        // A library of its own per case: the instrument is named by the samples' folder.
        libraryPath = root + "/Lib" + c.name;
        // Both paths have to be set before makeJob, which passes them on. The new library name
        // also shows up in the message checked below as "LibOverlap".
        destination = libraryPath + "/Keys";
        brastel::test::runCommand("mkdir -p '" + destination + "'");
        auto job = makeJob(writeExs(c.name, manifest));
        ASSERT_NE(job->convertExsFile(), kPhaseFailed) << c.name << ": " << job->messages->text();
        SampledInstrument* instrument = job->library->findSampledInstrument("Piano Samples");
        ASSERT_NE(instrument, nullptr) << c.name;
        EXPECT_EQ(bundleNames(instrument), c.bundles) << c.name;
        InstrumentMultisample* multisample = job->library->findInstrumentMultisample(c.name);
        ASSERT_NE(multisample, nullptr) << c.name;
        // Has to stop the test on a mismatch: the loop reads c.splits[z + 1], which stays in range
        // only while there are as many zones as expected bundles.
        ASSERT_EQ(multisample->getZoneCount(), static_cast<int>(c.bundles.size())) << c.name;
        for (int z = 0; z < multisample->getZoneCount(); ++z) {
            // Zone z runs from its split to the key before the next one, and its hitKind is its
            // lowest key. In "Overlap" zone 1 is 40 to 47 with hitKind 40.
            EXPECT_EQ(multisample->getZone(z)->minPitch, c.splits[z]) << c.name;
            EXPECT_EQ(multisample->getZone(z)->maxPitch, c.splits[z + 1] - 1) << c.name;
            EXPECT_EQ(multisample->getZone(z)->hitKind, c.splits[z]) << c.name;
        }
        if (std::string(c.name) == "Overlap") {
            // The record 40-50 plays in Pitch 40-47 and Pitch 48-50 only.
            for (int b = 0; b < instrument->getHitBundleCount(); ++b) {
                HitVelocity* layer = instrument->getHitBundleAt(b)->getLayerHitStack(0)->findHitVelocity(64);
                ASSERT_NE(layer, nullptr);
                bool hasMid = false;
                // Looks through the whole layer, since mid.wav shares its bundles with another
                // record: low.wav in 40-47 and high.wav in 48-50. Its index is left open.
                for (int w = 0; w < layer->getWaveformCount(); ++w)
                    hasMid |= std::string(layer->getWaveform(w)->audioFilePath.text()).find("mid.wav") !=
                              std::string::npos;
                EXPECT_EQ(hasMid, b == 1 || b == 2) << bundleNames(instrument)[b];
            }
            EXPECT_NE(std::string(job->messages->text()).find("Adding instrument \"Piano Samples\" and zoneMap "
                                                              "\"Overlap\" into library \"LibOverlap\"\n"),
                      std::string::npos)
                << job->messages->text();
        }
    }
}

TEST_F(ExsConversionTest, VelocityGapsAndRoundRobinsOfTheBuiltInstrument)
{
    using namespace exs_conversion;
    tone(exsFolder + "/rr1.wav", 220.0);
    tone(exsFolder + "/rr2.wav", 220.0);
    tone(exsFolder + "/up.wav", 330.0);
    // The rr suffix counts from 1 while roundRobinSequenceNum counts from 0, so rr01 and rr02
    // become 0 and 1. Both records have the same keys and velocities and end up in one velocity
    // layer.
    auto job = makeJob(writeExs("Rounds", "link\t36-47-1-127-bn40-rr01\t/x/rr1.wav\n"
                                          "link\t36-47-1-127-bn40-rr02\t/x/rr2.wav\n"
                                          "link\t48-59-1-127-bn50\t/x/up.wav\n"));
    // Remarks are expected although each sample is found: the zones start at velocity 1, so
    // velocity 0 has no sample, as the check further down reports.
    EXPECT_EQ(job->convertExsFile(), kPhaseDoneWithRemarks) << job->messages->text();
    SampledInstrument* instrument = job->library->findSampledInstrument("Piano Samples");
    ASSERT_NE(instrument, nullptr);
    HitVelocity* layer = instrument->getHitBundleAt(0)->getLayerHitStack(0)->findHitVelocity(64);
    ASSERT_NE(layer, nullptr);
    // Stops the test unless both waveforms are there, because getWaveform(1) is used below.
    ASSERT_EQ(layer->getWaveformCount(), 2);
    EXPECT_NE(std::string(layer->getWaveform(0)->audioFilePath.text()).find("rr1.wav"), std::string::npos);
    EXPECT_EQ(layer->getWaveform(0)->roundRobinSequenceNum, 0);
    EXPECT_EQ(std::string(layer->getWaveform(1)->audioFilePath.text()),
              "AudioFiles/Piano Samples/rr2.wav");
    EXPECT_EQ(layer->getWaveform(1)->roundRobinSequenceNum, 1);
    EXPECT_EQ(layer->getWaveform(0)->baseNote, 40);

    // A fresh text keeps the job's own messages out of the counts below.
    SimpleString checked("");
    checkVelocityLayers(instrument, checked);
    const std::string text = checked.text();
    // One line per bundle, not per waveform: "Pitch 36-47" has two round robins and is still named
    // once.
    for (const char* bundle : {"Pitch 36-47", "Pitch 48-59"})
        EXPECT_EQ(countOf(text, std::string("Warning: no samples (no round-robins) at velocity 0 in sound ") + bundle +
                                    ", layer=Default Layer\n"),
                  1)
            << text;
    // The space after the 1 keeps velocities such as 10 or 127 from matching.
    EXPECT_EQ(countOf(text, "at velocity 1 "), 0) << text;
    // With a single layer stack, a bare velocity is reported as having no samples and not as a
    // zone gap.
    EXPECT_EQ(countOf(text, "Zone Gap"), 0) << text;
}

TEST_F(ExsConversionTest, CheckVelocityLayersNamesGapsOverlapsAndUnevenRoundRobins)
{
    using namespace exs_conversion;
    SampledInstrument instrument("Check");
    auto* bundle = new HitBundle("Pitch 36-47");
    instrument.bundles.addObject(bundle, 1);
    auto* close = new LayerHitStack("Close");
    auto* room = new LayerHitStack("Room");
    bundle->addLayerHitStack(close);
    bundle->addLayerHitStack(room);
    // Adds a velocity layer from low to high, both included. The waveforms stay blank, because the
    // check is about how many there are: that number is the layer's count of round robins.
    auto layerOf = [](LayerHitStack* stack, int low, int high, int waveforms) {
        auto* layer = new HitVelocity();
        layer->minimum = low;
        layer->maximum = high;
        for (int w = 0; w < waveforms; ++w)
            layer->addWaveform(new SampleWaveform());
        stack->addHitVelocity(layer);
    };
    layerOf(close, 0, 80, 2);
    layerOf(close, 70, 127, 1);
    layerOf(room, 0, 100, 1);
    SimpleString checked("");
    checkVelocityLayers(&instrument, checked);
    const std::string text = checked.text();
    // The two layers of Close share velocities 70 to 80, with one line for each: 80 - 70 + 1 = 11.
    EXPECT_EQ(countOf(text, "Warning: vel zone overlap in Close at "), 11) << text;
    // Room ends at 100 while Close goes on to 127, so 101 to 127 are gaps: 27 velocities, one line
    // each.
    EXPECT_EQ(countOf(text, "Zone Gap found (velo="), 27) << text;
    EXPECT_NE(text.find("Zone Gap found (velo=101, pitch=Pitch 36-47, mic layer=Room)"), std::string::npos);
    // At velocity 0 Close has two waveforms and Room has one.
    EXPECT_NE(text.find("Warning: num round-robins not consistent across layers: Room at 0 in Pitch 36-47\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Warning: LayerWithStackOfVelocitiess"), std::string::npos);
}

TEST_F(ExsConversionTest, FolderImportsTagTheirMultisamples)
{
    struct Case {
        const char* folder;
        const char* cluster;
    };
    // The cluster follows from the folder name: one with "Release" or "Legato" in it gives that
    // word, and plain "Bass" falls back to "Sustain".
    for (const Case& c : {Case{"Bass Release", "Release"}, Case{"Bass Legato", "Legato"}, Case{"Bass", "Sustain"}}) {
        auto job = makeJob(root);
        job->instrumentFolderName.assign(c.folder);
        // Added out of order on purpose. The tags number the sublayers from 1 by name, not by
        // order of adding: Amp, DI, mic.
        job->layerNames.addCString("mic");
        job->layerNames.addCString("Amp");
        job->layerNames.addCString("DI");
        InstrumentMultisample multisample(c.folder);
        job->tagSublayerInstrument(&multisample);
        const std::string text = multisample.attributeText.text();
        EXPECT_NE(text.find(std::string("Cluster=") + c.cluster), std::string::npos) << text;
        const std::size_t amp = text.find("Sublayer_1=Amp"), di = text.find("Sublayer_2=DI"),
                          mic = text.find("Sublayer_3=mic");
        EXPECT_NE(amp, std::string::npos) << text;
        EXPECT_NE(di, std::string::npos) << text;
        EXPECT_NE(mic, std::string::npos) << text;
    }
    auto job = makeJob(root);
    job->instrumentFolderName.assign("Cello");
    job->groupNames.addCString("Sustain");
    job->groupNames.addCString("Release");
    InstrumentMultisample sustain("Cello Sustain");
    // The number is an index into groupNames, so 0 is Sustain. Its multisample gets a link to the
    // release one, made of the folder name and the group name: "Cello Release".
    job->tagGroupInstrument(&sustain, 0);
    EXPECT_NE(std::string(sustain.attributeText.text()).find("Cluster=Sustain"), std::string::npos);
    EXPECT_NE(std::string(sustain.attributeText.text()).find("ReleaseIM=Cello Release"), std::string::npos)
        << sustain.attributeText.text();
    InstrumentMultisample release("Cello Release");
    job->tagGroupInstrument(&release, 1);
    EXPECT_NE(std::string(release.attributeText.text()).find("Cluster=Release"), std::string::npos);
    // The release group must not carry a release link of its own.
    EXPECT_EQ(std::string(release.attributeText.text()).find("ReleaseIM"), std::string::npos);
}

// The folder imports build from the zone table: bundles by key split, one stack
// per layer, velocity layers by the layer's velocity splits, one waveform per
// round robin, and the archive paths of the instrument folder.
TEST_F(ExsConversionTest, FolderImportsBuildFromTheZoneTable)
{
    using namespace exs_conversion;
    // The base note is simply the lowest key. The test makes no files under /s, as building from
    // the table works with the paths alone.
    auto record = [](int minKey, int maxKey, int minVelocity, int maxVelocity, const char* file, const char* layer) {
        ZoneRecord r;
        r.minKey = minKey;
        r.maxKey = maxKey;
        r.minVelocity = minVelocity;
        r.maxVelocity = maxVelocity;
        r.baseNote = minKey;
        r.samplePath.assign(file);
        r.layerName.assign(layer);
        return r;
    };
    auto job = makeJob(root);
    job->instrumentFolderName.assign("Cello");
    job->groupNames.addCString("Sustain");
    job->groupNames.addCString("Release");
    job->layerNames.addCString("Close");
    job->layerNames.addCString("Room");
    // Both layers get the same four records. The first three arguments are group, layer and round
    // robin, so loud2.wav is the second round robin of loud.wav's range. Group 0 stays empty.
    for (int layer = 0; layer < 2; ++layer) {
        const char* name = job->layerNames.textAt(layer);
        ASSERT_TRUE(job->addZoneRecord(1, layer, 0, record(36, 47, 0, 63, "/s/soft.wav", name)));
        ASSERT_TRUE(job->addZoneRecord(1, layer, 0, record(36, 47, 64, 127, "/s/loud.wav", name)));
        ASSERT_TRUE(job->addZoneRecord(1, layer, 1, record(36, 47, 64, 127, "/s/loud2.wav", name)));
        ASSERT_TRUE(job->addZoneRecord(1, layer, 0, record(48, 59, 0, 127, "/s/up.wav", name)));
    }
    SampledInstrument* instrument = job->buildGroupInstrument("Cello Release", 1);
    ASSERT_NE(instrument, nullptr) << job->messages->text();
    EXPECT_EQ(bundleNames(instrument), (std::vector<std::string>{"Pitch Release-36-47", "Pitch Release-48-59"}));
    HitBundle* low = instrument->getHitBundleAt(0);
    // In this build of group 1 the kind is the lowest key plus 1000: 36 gives 1036 here, and 48
    // gives 1048 in the second zone below. Bundle and zone have to agree on it.
    EXPECT_EQ(low->bundleKind, 1036);
    ASSERT_EQ(low->getLayerHitStackCount(), 2);
    EXPECT_STREQ(low->getLayerHitStack(1)->name.text(), "Room");
    // The layer's velocity splits over all its records: 0, 64, 128.
    ASSERT_EQ(low->getLayerHitStack(0)->getHitVelocityCount(), 2);
    // The second layer covers 64 to 127. The 0-127 record of the upper keys adds no split of its
    // own, as 0 and 128 are already there.
    HitVelocity* loud = low->getLayerHitStack(0)->getHitVelocity(1);
    EXPECT_EQ(loud->minimum, 64);
    ASSERT_EQ(loud->getWaveformCount(), 2);
    // The path climbs out of the instrument's folder because the instrument is "Cello Release"
    // while the audio lies under "Cello", where the groups share it.
    EXPECT_STREQ(loud->getWaveform(0)->audioFilePath.text(), "../Cello/AudioFiles/loud.wav");
    EXPECT_EQ(loud->getWaveform(1)->roundRobinSequenceNum, 1);
    InstrumentMultisample* multisample = job->library->findInstrumentMultisample("Cello Release");
    ASSERT_NE(multisample, nullptr);
    ASSERT_EQ(multisample->getZoneCount(), 2);
    EXPECT_EQ(multisample->getZone(1)->hitKind, 1048);
    EXPECT_NE(std::string(multisample->attributeText.text()).find("Cluster=Release"), std::string::npos);
    // A second build of the same name is refused.
    EXPECT_EQ(job->buildGroupInstrument("Cello Release", 1), nullptr);
    // The line speaks of reusing, yet the call returns null, so a caller has to test the pointer.
    EXPECT_NE(std::string(job->messages->text()).find("Reusing Instrument Cello Release in library Lib\n"),
              std::string::npos);

    // The multichannel import names the per-sublayer file, and takes only the
    // records of the bundle's exact key range into a stack's velocity splits.
    auto multi = makeJob(root);
    // Set on the job before it builds, so that this import gets a library apart from the "Lib"
    // used above.
    multi->libraryPath.assign((root + "/LibMulti").c_str());
    multi->importMode = kImportMultichannel;
    multi->instrumentFolderName.assign("Bass Legato");
    multi->groupNames.addCString("Legato");
    multi->layerNames.addCString("DI");
    ASSERT_TRUE(multi->addZoneRecord(0, 0, 0, record(36, 47, 1, 127, "/s/b.wav", "DI")));
    ASSERT_TRUE(multi->addZoneRecord(0, 0, 0, record(48, 59, 1, 60, "/s/c.wav", "DI")));
    ASSERT_TRUE(multi->addZoneRecord(0, 0, 0, record(36, 59, 61, 127, "/s/e.wav", "DI")));
    SampledInstrument* bass = multi->buildSublayerInstrument("Bass Legato", 0);
    ASSERT_NE(bass, nullptr) << multi->messages->text();
    EXPECT_EQ(bundleNames(bass), (std::vector<std::string>{"Pitch 36-47", "Pitch 48-59"}));
    // 36-59 is no bundle's exact range: it splits no stack's velocities.
    LayerHitStack* upper = bass->getHitBundleAt(1)->getLayerHitStack(0);
    // The bundle 48-59 has one record of its exact range, velocities 1 to 60, so its splits are 1
    // and 61: one layer ending at 60. Taking in the 36-59 record would have added a second layer
    // from 61 to 127.
    ASSERT_EQ(upper->getHitVelocityCount(), 1);
    EXPECT_EQ(upper->getHitVelocity(0)->maximum, 60);
    HitVelocity* only = bass->getHitBundleAt(0)->getLayerHitStack(0)->getHitVelocity(0);
    ASSERT_NE(only, nullptr);
    // Just b.wav: the 36-59 record overlaps this layer in keys and in velocities, but does not
    // join it.
    ASSERT_EQ(only->getWaveformCount(), 1);
    // The sublayer name goes between the file name and its ending, b.wav becoming "b DI.wav", the
    // form in which the multichannel split names its files.
    EXPECT_STREQ(only->getWaveform(0)->audioFilePath.text(), "../Bass Legato/AudioFiles/b DI.wav");
    // The commit adds the multisample: it is not in the library yet.
    EXPECT_EQ(multi->library->findInstrumentMultisample("Bass Legato"), nullptr);
    // Cancelled: the rollback takes back the instrument and the waiting multisample.
    EXPECT_EQ(multi->finish(false, ConversionKind::MultichannelExsFolder), 1);
    EXPECT_EQ(multi->library->findSampledInstrument("Bass Legato"), nullptr);
}

// The folder imports' readers: an articulation group's RR folder, and a
// separate import's EXS file whose samples lie below its "samples" folder.
TEST_F(ExsConversionTest, FolderImportReadersFillTheZoneTable)
{
    using namespace exs_conversion;
    // The folders are nested as instrument, layer, group and round robin. The group folder's path
    // is passed in, and the layer name is taken from the folder above it.
    const std::string group = root + "/Cello/Close/Sustain";
    brastel::test::runCommand("mkdir -p '" + group + "/RR1' '" + group + "/RR2'");
    tone(group + "/RR1/c1.wav", 220.0);
    // Has ".exs" in its name but does not end with it, so the reader must not take it for the EXS
    // file.
    brastel::test::writeFileBytes(group + "/RR1/notes.exs.txt", "x");
    // The zone name brings a layer name of its own, "Ignored", which must give way to the "Close"
    // of the folder.
    brastel::test::writeFileBytes(group + "/RR1/Sustain RR1.exs", "link\t36-47-1-127-bn40-lyIgnored\t/x/c1.wav\n");
    auto job = makeJob(root + "/Cello");
    EXPECT_EQ(job->convertRoundRobinFolder(0, "Sustain", group.c_str(), 0, 0), kPhaseDone) << job->messages->text();
    const std::vector<ZoneRecord>* zones = job->zonesAt(0, 0, 0);
    ASSERT_NE(zones, nullptr) << job->messages->text();
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_STREQ((*zones)[0].layerName.text(), "Close");
    EXPECT_EQ(std::string((*zones)[0].samplePath.text()), group + "/RR1/c1.wav");
    // The last argument is the round robin counted from 0, so 1 means the folder RR2, which exists
    // but is empty.
    EXPECT_EQ(job->convertRoundRobinFolder(0, "Sustain", group.c_str(), 0, 1), kPhaseFailed);
    EXPECT_NE(std::string(job->messages->text()).find("No EXS file found in folder " + group + "/RR2"),
              std::string::npos);

    const std::string separate = root + "/Bass";
    brastel::test::runCommand("mkdir -p '" + separate + "/samples/deep'");
    // One level further down than "samples", so the search has to go into sub-folders.
    tone(separate + "/samples/deep/b1.wav", 110.0);
    const std::string exs = separate + "/RR01_SL02 Bass.exs";
    brastel::test::writeFileBytes(exs, "link\t36-47-1-127-bn40\t/Volumes/Old/b1.wav\n"
                                       "link\t48-59-1-127-bn50\t/Volumes/Old/missing.wav\n");
    auto sublayers = makeJob(separate);
    sublayers->layerNames.addCString("DI");
    sublayers->layerNames.addCString("Amp");
    // The missing sample does not fail the import: it costs its own record and a line, and the
    // record that was found still goes into the table.
    EXPECT_EQ(sublayers->convertSublayerExsFile(0, "Bass", exs.c_str(), 1, 0), kPhaseDone);
    const std::vector<ZoneRecord>* amp = sublayers->zonesAt(0, 1, 0);
    ASSERT_NE(amp, nullptr) << sublayers->messages->text();
    ASSERT_EQ(amp->size(), 1u);
    // The name comes from layerNames at the layer index passed in, here 1.
    EXPECT_STREQ((*amp)[0].layerName.text(), "Amp");
    EXPECT_EQ(std::string((*amp)[0].samplePath.text()), separate + "/samples/deep/b1.wav");
    EXPECT_NE(std::string(sublayers->messages->text()).find("Cannot find audio file - missing.wav\n"),
              std::string::npos)
        << sublayers->messages->text();
}
