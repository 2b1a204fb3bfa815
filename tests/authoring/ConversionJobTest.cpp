// Phase two of a conversion and its rollback, over sample folders made by sox
// and python3's wave module: where the archives go for each kind of source,
// that the audio read back through them is what sox decodes from the
// originals, and that a cancel or a failed commit leaves the library and the
// disk as they were.
#include "ConversionJob.h"
#include "DiskQueries.h"
#include "InstrumentMultisample.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "HitBundle.h"
#include "SampleDatabase.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampleNameRules.h"
#include "SampledInstrument.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace conversion_job {

using brastel::test::makeTempDir;
using tone_sources::ToneLayout;

bool onDisk(const std::string& path) { return existsOnDisk(path.c_str()) != 0; }

// The file's first channel as sox decodes it, as floats.
std::vector<float> soxDecode(const std::string& path)
{
    const std::string raw = path + ".f32";
    brastel::test::runCommand("sox '" + path + "' -t f32 -e floating-point -c 1 '" + raw + "' remix 1");
    const std::string bytes = brastel::test::readFileBytes(raw);
    std::remove(raw.c_str());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The first channel as our reader gives it (through an archive when the path lies in one).
std::vector<float> ourDecode(const std::string& path)
{
    int error = 0;
    std::unique_ptr<SampleFile> file(openSampleFile(path.c_str(), &error));
    if (!file)
        return {};
    std::vector<float> left(static_cast<std::size_t>(file->frameCount));
    std::vector<float> right(static_cast<std::size_t>(file->frameCount));
    float* destinations[2] = {left.data(), right.data()};
    int32_t count = file->frameCount;
    if (file->readFrames(file->channelCount, destinations, &count, 0, -1, 0.0f, 0, nullptr) != 0)
        return {};
    left.resize(static_cast<std::size_t>(count));
    return left;
}

void expectSameAudio(const std::string& original, const std::string& packed)
{
    const std::vector<float> reference = soxDecode(original);
    const std::vector<float> read = ourDecode(packed);
    ASSERT_FALSE(reference.empty()) << original;
    ASSERT_EQ(read.size(), reference.size()) << packed;
    double worst = 0.0;
    for (std::size_t i = 0; i < read.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(read[i] - reference[i])));
    EXPECT_LT(worst, 1e-4) << packed;
}

struct ConversionJobTest : ::testing::Test {
    void SetUp() override
    {
        root = makeTempDir("conversionjob");
        libraryPath = root + "/Lib";
        destination = libraryPath + "/Keys";
        brastel::test::runCommand("mkdir -p '" + destination + "'");
    }
    // A source folder of sine files: a sox WAV, a python3 WAV and a sox AIFF.
    std::string makeSource(const std::string& name)
    {
        const std::string folder = root + "/" + name;
        brastel::test::runCommand("mkdir -p '" + folder + "'");
        EXPECT_TRUE(tone_sources::soxTone(folder + "/a.wav", 220.0, 0.2));
        EXPECT_TRUE(tone_sources::pythonTone(folder + "/b.wav", 330.0, 0.15));
        EXPECT_TRUE(tone_sources::soxTone(folder + "/c.aif", 440.0, 0.1, "aiff"));
        return folder;
    }
    std::unique_ptr<ConversionJob> makeJob(const std::string& source)
    {
        const SimpleString library(libraryPath.c_str());
        return std::make_unique<ConversionJob>(SimpleString(source.c_str()), &library,
                                               SimpleString(destination.c_str()), nullptr, &database);
    }
    std::string root, libraryPath, destination;
    SampleDatabase database{0};
};

} // namespace conversion_job

using conversion_job::ConversionJobTest;

// Kinds 1 to 3 pack each folder into N.db inside destinationFolder/N/AudioFiles, kind 0
// (a kit) into <library>/AudioFiles/N.db.
TEST_F(ConversionJobTest, KindsZeroToThreePackEachFolderIntoItsOwnArchive)
{
    using namespace conversion_job;
    for (ConversionKind kind : {ConversionKind::KitFolder, ConversionKind::InstrumentFolder,
                                ConversionKind::StageTwoFolder, ConversionKind::ExsFile}) {
        const std::string name = "Tones" + std::to_string(static_cast<int>(kind));
        const std::string source = makeSource(name);
        auto job = makeJob(source);
        ToneLayout layout;
        layout.keys = 3;
        ASSERT_EQ(tone_sources::buildToneInstrument(*job, kind, layout), kPhaseDone) << job->messages->text();
        ASSERT_EQ(job->finish(true, kind), 1) << name;

        // A kit's audio goes below the library's own folder, where its session pieces look.
        const std::string audioFolder = kind == ConversionKind::KitFolder ? libraryPath + "/AudioFiles"
                                                                          : destination + "/" + name + "/AudioFiles";
        const std::string archive = audioFolder + "/" + name + ".db";
        EXPECT_TRUE(onDisk(archive)) << archive;
        for (const char* file : {"a.wav", "b.wav", "c.aif"})
            expectSameAudio(source + "/" + file, audioFolder + "/" + name + "/" + file);
        // The library took the multisample, with the size of its samples, and saved it.
        InstrumentMultisample* multisample = job->library->findInstrumentMultisample(name.c_str());
        ASSERT_NE(multisample, nullptr);
        EXPECT_NE(std::strstr(multisample->attributeText.text(), "size="), nullptr) << multisample->attributeText.text();
        EXPECT_TRUE(onDisk(destination + "/" + name + ".zmap"));
        EXPECT_TRUE(onDisk(destination + "/" + name + "/SampledInstrument.xml"));
        EXPECT_EQ(job->createdObjects.count(), 0);
        EXPECT_EQ(job->pendingObject, nullptr);
    }
}

// Kinds 4 and 5 pack the top-level sample files into AudioFiles.db inside
// destinationFolder/instrumentFolderName; other files and sub-folders stay out.
TEST_F(ConversionJobTest, KindsFourAndFivePackOneArchiveInTheInstrumentFolder)
{
    using namespace conversion_job;
    for (ConversionKind kind : {ConversionKind::ArticulationFolder, ConversionKind::SeparateExsFolder}) {
        const std::string name = "Bass" + std::to_string(static_cast<int>(kind));
        const std::string source = makeSource(name);
        brastel::test::writeFileBytes(source + "/notes.txt", "not audio\n");
        brastel::test::runCommand("mkdir -p '" + source + "/RR1' && cp '" + source + "/a.wav' '" + source +
                                  "/RR1/deep.wav'");
        auto job = makeJob(source);
        ToneLayout layout;
        layout.keys = 3;
        ASSERT_EQ(tone_sources::buildToneInstrument(*job, kind, layout), kPhaseDone) << job->messages->text();
        ASSERT_EQ(job->finish(true, kind), 1) << name;

        const std::string folder = destination + "/" + name + "/AudioFiles";
        EXPECT_TRUE(onDisk(folder + ".db"));
        for (const char* file : {"a.wav", "b.wav", "c.aif"})
            expectSameAudio(source + "/" + file, folder + "/" + file);
        EXPECT_FALSE(pathExists((folder + "/notes.txt").c_str()));
        EXPECT_FALSE(pathExists((folder + "/deep.wav").c_str()));
        // Every sample of the new instrument is found through the archive.
        SampledInstrument* instrument = job->library->findSampledInstrument(name.c_str());
        ASSERT_NE(instrument, nullptr);
        int resolved = 0;
        instrument->visitVelocityLayers([&](HitBundle*, LayerHitStack*, HitVelocity* layer) {
            SimpleString path;
            resolved += layer->getWaveform(0)->resolveAudioFilePath(path);
            return false;
        });
        EXPECT_EQ(resolved, 3);
    }
}

// A cancel removes every object the job added, the sampled instrument
// included: a later save of the library writes none of them.
TEST_F(ConversionJobTest, TheRollbackRemovesEverythingTheJobAdded)
{
    using namespace conversion_job;
    const std::string source = makeSource("Gone");
    auto job = makeJob(source);
    ToneLayout layout;
    layout.addMultisampleNow = true;
    ASSERT_EQ(tone_sources::buildToneInstrument(*job, ConversionKind::ExsFile, layout), kPhaseDone);
    SampleLibrary* library = job->library;
    ASSERT_NE(library->findSampledInstrument("Gone"), nullptr);
    ASSERT_NE(library->findInstrumentMultisample("Gone"), nullptr);

    ASSERT_EQ(job->finish(false, ConversionKind::ExsFile), 1);
    EXPECT_EQ(library->findSampledInstrument("Gone"), nullptr);
    EXPECT_EQ(library->findInstrumentMultisample("Gone"), nullptr);
    EXPECT_EQ(library->save(nullptr, 0), 0);
    EXPECT_FALSE(onDisk(destination + "/Gone.zmap"));
    EXPECT_FALSE(onDisk(destination + "/Gone"));
}

// A commit that cannot find one of its samples fails, and the rollback after
// it removes the archive it wrote and brings back the one an earlier
// conversion had left there.
TEST_F(ConversionJobTest, AFailedCommitTakesBackItsArchives)
{
    using namespace conversion_job;
    const std::string source = makeSource("Broken");
    const std::string archive = destination + "/Broken/AudioFiles/Broken.db";
    brastel::test::runCommand("mkdir -p '" + destination + "/Broken/AudioFiles'");
    brastel::test::writeFileBytes(archive, "an earlier conversion's archive");

    auto job = makeJob(source);
    ToneLayout layout;
    layout.keys = 2;
    ASSERT_EQ(tone_sources::buildToneInstrument(*job, ConversionKind::StageTwoFolder, layout), kPhaseDone);
    SampledInstrument* instrument = job->library->findSampledInstrument("Broken");
    ASSERT_NE(instrument, nullptr);
    instrument->visitVelocityLayers([](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        layer->getWaveform(0)->audioFilePath.assign("AudioFiles/Broken/missing.wav");
        return true;
    });

    EXPECT_EQ(job->finish(true, ConversionKind::StageTwoFolder), 0);
    ASSERT_EQ(job->writtenArchives.count(), 1);
    EXPECT_EQ(job->finish(false, ConversionKind::StageTwoFolder), 1);
    EXPECT_EQ(brastel::test::readFileBytes(archive), "an earlier conversion's archive");
    EXPECT_FALSE(onDisk(archive + ".previous"));
    EXPECT_EQ(job->library->findSampledInstrument("Broken"), nullptr);
    EXPECT_EQ(job->library->findInstrumentMultisample("Broken"), nullptr);
}

// A folder that cannot be packed (it is missing) fails the commit at once.
TEST_F(ConversionJobTest, AnArchiveThatWasNotWrittenFailsTheCommit)
{
    using namespace conversion_job;
    for (ConversionKind kind : {ConversionKind::InstrumentFolder, ConversionKind::ArticulationFolder}) {
        const std::string name = "Vanishing" + std::to_string(static_cast<int>(kind));
        const std::string source = makeSource(name);
        auto job = makeJob(source);
        ASSERT_EQ(tone_sources::buildToneInstrument(*job, kind, ToneLayout()), kPhaseDone);
        brastel::test::runCommand("rm -rf '" + source + "'");
        EXPECT_EQ(job->finish(true, kind), 0) << name;
        job->finish(false, kind);
        EXPECT_EQ(job->library->findSampledInstrument(name.c_str()), nullptr);
        EXPECT_FALSE(onDisk(destination + "/" + name + "/AudioFiles.db"));
        EXPECT_FALSE(onDisk(destination + "/" + name + "/AudioFiles/" + name + ".db"));
    }
}

// Nothing made, or no library: nothing to commit.
TEST_F(ConversionJobTest, ACommitWithNothingMadeFails)
{
    using namespace conversion_job;
    auto job = makeJob(makeSource("Empty"));
    EXPECT_EQ(job->finish(true, ConversionKind::ExsFile), 0);
    ASSERT_NE(job->openDestinationLibrary(), nullptr);
    EXPECT_EQ(job->finish(true, ConversionKind::ExsFile), 0);
}

// An instrument that replaces one of the same name waits for the commit: a
// cancel keeps the old one as it was, a commit puts the new one in its place.
TEST_F(ConversionJobTest, OldObjectsGiveWayOnlyAtTheCommit)
{
    using namespace conversion_job;
    const std::string source = makeSource("Piano");
    {
        auto first = makeJob(source);
        ASSERT_EQ(tone_sources::buildToneInstrument(*first, ConversionKind::ExsFile, ToneLayout()), kPhaseDone);
        ASSERT_EQ(first->finish(true, ConversionKind::ExsFile), 1);
    }
    SampleLibrary* library = database.findLibrary("Lib");
    ASSERT_NE(library, nullptr);
    SampledInstrument* old = library->findSampledInstrument("Piano");
    InstrumentMultisample* oldMultisample = library->findInstrumentMultisample("Piano");
    ASSERT_NE(old, nullptr);
    ASSERT_NE(oldMultisample, nullptr);

    for (bool commit : {false, true}) {
        auto job = makeJob(source);
        ASSERT_NE(job->openDestinationLibrary(), nullptr);
        job->replaceOnCommit(old);
        job->replaceOnCommit(oldMultisample);
        ToneLayout layout;
        layout.keys = 2;
        ASSERT_EQ(tone_sources::buildToneInstrument(*job, ConversionKind::ExsFile, layout), kPhaseDone);
        // After phase one the old objects still play.
        EXPECT_EQ(library->findSampledInstrument("Piano"), old);
        EXPECT_EQ(library->findInstrumentMultisample("Piano"), oldMultisample);
        EXPECT_EQ(old->getHitBundleCount(), 1);
        ASSERT_EQ(job->finish(commit, ConversionKind::ExsFile), 1);
        if (!commit) {
            EXPECT_EQ(library->findSampledInstrument("Piano"), old);
            EXPECT_EQ(library->findInstrumentMultisample("Piano"), oldMultisample);
            EXPECT_TRUE(onDisk(destination + "/Piano.zmap"));
        } else {
            SampledInstrument* now = library->findSampledInstrument("Piano");
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->getHitBundleCount(), 2);
            InstrumentMultisample* multisample = library->findInstrumentMultisample("Piano");
            ASSERT_NE(multisample, nullptr);
            EXPECT_EQ(multisample->getZoneCount(), 2);
            EXPECT_TRUE(onDisk(destination + "/Piano.zmap"));
        }
    }
}

// The zone table holds 40 groups, 8 layers and 20 round robins; a record
// outside it refuses the source with a line instead of writing past it.
TEST_F(ConversionJobTest, TheZoneTableRefusesNumbersOutsideIt)
{
    using namespace conversion_job;
    auto job = makeJob(root);
    const struct {
        int group, layer, roundRobin;
        bool fits;
    } cases[] = {{0, 0, 0, true},   {39, 7, 19, true}, {40, 0, 0, false}, {0, 8, 0, false},
                 {0, 0, 20, false}, {-1, 0, 0, false}, {0, -1, 0, false}, {0, 0, -1, false}};
    for (const auto& c : cases) {
        ZoneRecord record;
        record.samplePath.assign("x.wav");
        job->messages->assign("");
        EXPECT_EQ(job->addZoneRecord(c.group, c.layer, c.roundRobin, record), c.fits)
            << c.group << " " << c.layer << " " << c.roundRobin;
        EXPECT_EQ(job->messages->isEmpty(), c.fits) << job->messages->text();
    }
    ZoneRecord second;
    second.baseNote = 41;
    ASSERT_TRUE(job->addZoneRecord(39, 7, 19, second));
    const std::vector<ZoneRecord>* cell = job->zonesAt(39, 7, 19);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->size(), 2u);
    EXPECT_EQ((*cell)[1].baseNote, 41);
    EXPECT_EQ(job->zonesAt(1, 1, 1), nullptr);
    EXPECT_EQ(job->zonesAt(40, 0, 0), nullptr);
}

// A missing destination library is made (with a line saying so); a file
// where the library should be is no library.
TEST_F(ConversionJobTest, OpeningTheDestinationLibrary)
{
    using namespace conversion_job;
    auto job = makeJob(root);
    SampleLibrary* made = job->openLibrary("New", (root + "/New").c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(job->messages->text()),
              "Destination library " + root + "/New does not exist: it will be created.\n");
    EXPECT_TRUE(onDisk(root + "/New"));
    EXPECT_EQ(database.findLibrary("New"), made);
    job->messages->assign("");
    EXPECT_EQ(job->openLibrary("New", (root + "/New").c_str()), made);
    EXPECT_TRUE(job->messages->isEmpty());

    // Without a database the library is opened on its own.
    brastel::test::writeFileBytes(root + "/File", "not a folder");
    SimpleString messages("");
    ConversionJob alone(SimpleString(root.c_str()), nullptr, SimpleString(""), &messages, nullptr);
    EXPECT_EQ(alone.openLibrary("File", (root + "/File").c_str()), nullptr);
    EXPECT_EQ(std::string(messages.text()), "Folder does not contain a library: " + root + "/File");
    std::unique_ptr<SampleLibrary> own(alone.openLibrary("Own", (root + "/Own").c_str()));
    EXPECT_NE(own, nullptr);
}

// Kind 6 first splits each multichannel recording by the channel assignments
// into one file per sublayer, and packs those into the instrument folder's
// archive: each file holds its channel of the recording, as sox reads it.
TEST_F(ConversionJobTest, TheMultichannelKindPacksOneFilePerSublayer)
{
    using namespace conversion_job;
    const std::string source = root + "/Choir";
    brastel::test::runCommand("mkdir -p '" + source + "'");
    ASSERT_EQ(brastel::test::runCommand("sox -D -n -r 44100 -b 16 -c 2 '" + source +
                                        "/take.wav' synth 0.2 sine 220 sine 330 gain -6"),
              0);
    auto job = makeJob(source);
    StringList channels;
    channels.addCString("1");
    channels.addCString("2");
    job->channelAssignments = &channels;
    job->layerNames.addCString("DI");
    job->layerNames.addCString("Mic");
    job->importMode = kImportMultichannel;
    ASSERT_EQ(tone_sources::buildToneInstrument(*job, ConversionKind::MultichannelExsFolder, ToneLayout()),
              kPhaseDone);
    // The instrument plays the per-sublayer file of the first sublayer.
    SampledInstrument* instrument = job->library->findSampledInstrument("Choir");
    ASSERT_NE(instrument, nullptr);
    instrument->visitVelocityLayers([](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        layer->getWaveform(0)->audioFilePath.assign("../Choir/AudioFiles/take DI.wav");
        return true;
    });
    ASSERT_EQ(job->finish(true, ConversionKind::MultichannelExsFolder), 1);

    const std::string folder = destination + "/Choir/AudioFiles";
    EXPECT_TRUE(onDisk(folder + ".db"));
    const std::string reference = root + "/reference.wav";
    for (const auto& part : {std::make_pair("DI", "1"), std::make_pair("Mic", "2")}) {
        brastel::test::runCommand("sox '" + source + "/take.wav' '" + reference + "' remix " + part.second);
        expectSameAudio(reference, folder + "/take " + part.first + ".wav");
    }
    EXPECT_FALSE(pathExists((folder + "/take.wav").c_str())) << "the recording itself stays out";
}

// Whether a source is one the plug-in plays: nothing here plays anything.
TEST_F(ConversionJobTest, NothingNewIsInUse)
{
    using namespace conversion_job;
    auto job = makeJob(makeSource("Idle"));
    ASSERT_EQ(tone_sources::buildToneInstrument(*job, ConversionKind::ExsFile, ToneLayout()), kPhaseDone);
    EXPECT_FALSE(job->isKitLoaded(job->pendingObject));
    EXPECT_FALSE(job->isKitLoaded(nullptr));
    job->finish(false, ConversionKind::ExsFile);
}
