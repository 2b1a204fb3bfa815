/*
 * Packs sox-made audio into an archive with FLAC conversion and checks that every sample survives,
 * then tests the audio service directly on loose files. The first test works through the globally
 * installed service, which packFolder and the openFile helper rely on, and takes it out again at
 * the end. The second test uses a service object of its own and covers type detection, opening,
 * FLAC writing and the answer for a missing file.
 */
#include "ArchivePacking.h"
#include "SampleFileArchiveService.h"
#include "SampleFileFixtures.h"

using namespace samplefiletest;

// Packing with conversion stores AIFF and WAV audio FLAC-coded; the entries
// still decode to the original samples from inside the archive.
TEST(SampleFileArchiveService, PackedAudioIsFlacCodedAndDecodesTheSame)
{
    installSampleFileArchiveService();
    std::string root = makeTempDir("packaudio");
    std::string folder = root + "/Kit";
    run("mkdir -p " + shellQuoted(folder));
    std::string wav = soxSignal(folder, "snare.wav", "-r 44100 -b 24", 2, 0.3);
    std::string aif = soxSignal(folder, "kick.aif", "-r 48000 -b 16", 1, 0.2);
    // The references are dumped before packing, and each dump lands beside its source as a .f32
    // file, so the packed folder holds those raw files too.
    std::vector<float> wavRef = soxFloats(wav);
    std::vector<float> aifRef = soxFloats(aif);
    std::string out = root + "/Out";
    SimpleString messages;
    ASSERT_EQ(packFolder(folder.c_str(), 5, nullptr, nullptr, nullptr, 3, out.c_str(), 1, &messages, 0), 0)
        << messages.text();

    const std::pair<std::string, const std::vector<float>*> entries[] = {{out + "/Kit/snare.wav", &wavRef},
                                                                        {out + "/Kit/kick.aif", &aifRef}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(sampleFileType(entry.first.c_str()), 6); // the extension stays, the content says FLAC
        auto file = openFile(entry.first);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileType, 6);
        // No tolerance is passed, so the decoded floats must equal sox's exactly; 16-bit and
        // 24-bit integers both fit a float without rounding.
        expectSameSamples(file.get(), *entry.second);
    }
    setArchiveAudioService(nullptr);
}

TEST(SampleFileArchiveService, OpensOnlySampleFiles)
{
    SampleFileArchiveService service;
    std::string dir = makeTempDir("service");
    std::string wav = soxSignal(dir, "a.wav", "-r 44100 -b 16", 1, 0.05);
    EXPECT_EQ(service.sampleFileType(wav.c_str()), 4);
    // Starting at -1 lets the later check for 0 prove that the call wrote the code.
    int error = -1;
    std::unique_ptr<ArchiveAudioFile> file(service.openSampleFile(wav.c_str(), &error));
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(file->rewriteWhenCopied());
    std::string coded = dir + "/a.flc";
    // Nonzero is the good answer here, the opposite of packFolder, where 0 is.
    EXPECT_NE(file->writeStreamable(coded.c_str(), 5), 0);
    EXPECT_EQ(brastel::test::readFileBytes(coded).substr(0, 4), "fLaC");
    EXPECT_EQ(service.openSampleFile((dir + "/missing.wav").c_str(), &error), nullptr);
    EXPECT_EQ(error, 1);
}
