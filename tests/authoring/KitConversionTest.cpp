// The drum session folder conversion over folders of sox tones: pieces and
// their kinds, slots, microphone stacks, velocity layers and round robins as
// the kit sample names give them, the commit that packs the session's audio
// where its waveforms look, and the default keymap.
#include "BDrumKit.h"
#include "ConversionJob.h"
#include "DiskQueries.h"
#include "DrumKitKeymap.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleDatabaseListener.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kit_conversion {

// Fixture for the folder tests. A test writes source folders with makeKit, builds a job with
// makeJob, runs convertKitFolder and, when the result should reach disk, calls finish. GoogleTest
// constructs a new fixture for each test, so the temporary root and the database start fresh,
// while jobs within one test share both. That sharing lets a later job meet the kit an earlier one
// left.
struct KitConversionTest : ::testing::Test {
    void SetUp() override
    {
        root = brastel::test::makeTempDir("kitconversion");
        libraryPath = root + "/Drums";
        destination = libraryPath + "/Kits";
        // With -p the library folder is created along with Kits inside it, so one command prepares
        // both levels.
        brastel::test::runCommand("mkdir -p '" + destination + "'");
    }
    // Each file a short sox sine (AIFF when the name says so).
    void makeKit(const std::string& kit, const std::vector<std::pair<std::string, std::string>>& files)
    {
        // The tone climbs 37 Hz per file, giving 200, 237, 274 and so on, so files from one call
        // differ in content and not just in name. A further call starts again at 200.
        double hz = 200.0;
        // A failed ASSERT in this loop returns from makeKit alone; the calling test carries on
        // with the files written so far.
        for (const auto& [piece, file] : files) {
            const std::string folder = root + "/" + kit + "/" + piece;
            brastel::test::runCommand("mkdir -p '" + folder + "'");
            // The length test comes first because size() - 4 is unsigned: for a shorter name it
            // would wrap to a huge position and compare would throw.
            const bool aiff = file.size() > 4 && file.compare(file.size() - 4, 4, ".aif") == 0;
            // Names without a dot, or ending in .txt, become plain text and the rest become tones.
            // The dot test short-circuits the compare, so a name that does contain a dot must have
            // at least four characters.
            if (file.find('.') == std::string::npos || file.compare(file.size() - 4, 4, ".txt") == 0)
                brastel::test::writeFileBytes(folder + "/" + file, "not audio\n");
            else
                ASSERT_TRUE(tone_sources::soxTone(folder + "/" + file, hz, 0.05, aiff ? "aiff" : "wav")) << file;
            hz += 37.0;
        }
    }
    // Builds the job without running it. The source folder is not created here, so a test can name
    // one that does not exist, or one an export is to fill. The job refers to the fixture's
    // database and must be destroyed before the fixture is, which holds for a local in a test
    // body.
    std::unique_ptr<ConversionJob> makeJob(const std::string& kit)
    {
        const SimpleString library(libraryPath.c_str());
        const std::string source = root + "/" + kit;
        return std::make_unique<ConversionJob>(SimpleString(source.c_str()), &library,
                                               SimpleString(destination.c_str()), nullptr, &database);
    }
    // Finds a piece by exact name in the session called kit. Null can mean no library, no such
    // session or no such piece, so callers assert on the pointer before reading through it.
    DrumKitSessionPiece* piece(ConversionJob& job, const char* kit, const char* name)
    {
        DrumKitSession* session = job.library ? job.library->findDrumKitSession(kit) : nullptr;
        if (!session)
            return nullptr;
        for (int p = 0; p < session->getPieceCount(); ++p)
            if (session->getPiece(p)->name.compare(name) == 0)
                return session->getPiece(p);
        return nullptr;
    }
    std::string root, libraryPath, destination;
    SampleDatabase database{0};
};

// Plain case-sensitive substring search. An expected text ending in a newline also pins the end of
// its message line, while the start of the line stays unchecked.
bool contains(const SimpleString& text, const std::string& part)
{
    return std::string(text.text()).find(part) != std::string::npos;
}

} // namespace kit_conversion

using kit_conversion::KitConversionTest;

TEST(DefaultKeymap, MapsTheStandardNotesToKitSlotsOnce)
{
    // The path need not exist: the library is not opened, and the keymap is added to the object in
    // memory.
    SampleLibrary library("/nonexistent/Keymaps");
    addDefaultKeymap(&library);
    addDefaultKeymap(&library);  // a second call leaves the one there
    ASSERT_EQ(library.getDrumKitKeymapCount(), 1);
    DrumKitKeymap* keymap = library.findDrumKitKeymap("Default Keymap");
    ASSERT_NE(keymap, nullptr);
    // Notes 36 to 89 inclusive make 89 - 36 + 1 = 54 entries.
    ASSERT_EQ(keymap->getEntryCount(), 54);
    // Samples of the mapping, not the whole of it. Neighbouring notes may share a slot, as 61 and
    // 62 do with 28 and 65 and 66 with 31, so a slot does not lead back to a single note.
    const struct {
        int note;
        int slot;
    } expected[] = {{36, 0},  {37, 1},  {38, 7},  {39, 8},  {40, 2},  {44, 6},  {45, 41}, {57, 53},
                    {58, 25}, {59, 26}, {60, 27}, {61, 28}, {62, 28}, {63, 29}, {64, 30}, {65, 31},
                    {66, 31}, {69, 34}, {70, 34}, {73, 37}, {74, 9},  {77, 12}, {78, 12}, {85, 18},
                    {86, 18}, {89, 21}};
    for (const auto& row : expected) {
        EXPECT_EQ(keymap->findSlotForNote(row.note, 0), row.slot) << "note " << row.note;
        // The same note asked for with 1 instead of 0 must give -1, the answer for no slot.
        EXPECT_EQ(keymap->findSlotForNote(row.note, 1), -1) << "note " << row.note;
    }
    // The set drops repeated notes. Finding 54 distinct values between 36 and 89, a range of
    // exactly 54 integers, proves that no note is missing and none is mapped twice.
    std::set<int> notes;
    for (int i = 0; i < keymap->getEntryCount(); ++i) {
        const MapEntry* entry = keymap->getEntry(i);
        notes.insert(entry->note);
        EXPECT_EQ(entry->controller, -1);
        EXPECT_EQ(entry->controllerMinimum, 0);
        EXPECT_EQ(entry->controllerMaximum, 127);
    }
    EXPECT_EQ(notes.size(), 54u);
    EXPECT_EQ(*notes.begin(), 36);
    EXPECT_EQ(*notes.rbegin(), 89);
}

TEST(KitSlots, StackNamesGiveKindsAndSlots)
{
    // Kicks, snares, sticks and hats have no piece kind and give -1; cymbals and toms are numbered
    // from 0. Tom slots start at 9 and step by four per tom: Tom3_Flam is 9 + 2 * 4 + 1 = 18 and
    // Tom4_Rimshot is 9 + 3 * 4 + 2 = 23. The last three rows have a known kind but an unknown
    // suffix, so the kinds are still given while the slot is -1.
    const struct {
        const char* stack;
        int moduleKind, pieceKind, slot;
    } rows[] = {
        {"Kick_1", 2, -1, 7},     {"Kick_2", 2, -1, 8},       {"Snare_A", 1, -1, 2},    {"Snr_Flam", 1, -1, 5},
        {"Stick_L", 0, -1, 0},    {"Hat_00", 5, -1, 41},      {"Hat_Psoup", 5, -1, 51}, {"Crash_18", 4, 0, 25},
        {"Ride_Norm", 4, 1, 25},  {"Ride_Bell", 4, 1, 26},    {"China_A", 4, 2, 25},    {"Splsh_A", 4, 3, 25},
        {"Tom1_Norm", 3, 0, 9},   {"Tom2_Norm", 3, 1, 13},    {"Tom3_Flam", 3, 2, 18},  {"Tom4_Rimshot", 3, 3, 23},
        {"Snare_C", 1, -1, -1},   {"Hat_42", 5, -1, -1},      {"Ride_Edge", 4, 1, -1},
    };
    for (const auto& row : rows) {
        // 99 appears in no row, so a call that returned true without setting its outputs would
        // fail the comparisons below.
        int moduleKind = 99, pieceKind = 99;
        EXPECT_TRUE(kitPieceKinds(row.stack, moduleKind, pieceKind)) << row.stack;
        EXPECT_EQ(moduleKind, row.moduleKind) << row.stack;
        EXPECT_EQ(pieceKind, row.pieceKind) << row.stack;
        EXPECT_EQ(kitSlotForStack(row.stack), row.slot) << row.stack;
    }
    int moduleKind = 0, pieceKind = 0;
    // An unknown prefix is refused by the return value; what happens to the two outputs is left
    // open.
    EXPECT_FALSE(kitPieceKinds("Cowbell_1", moduleKind, pieceKind));
}

TEST_F(KitConversionTest, PiecesTakeTheKindsOfTheirFirstEntryAndSkipMismatches)
{
    using namespace kit_conversion;
    // Each folder sets up one case: two different toms, a text file whose name sorts before the
    // hat, two crashes in different audio formats, and a ride in a folder of its own.
    makeKit("Studio", {
                          {"Toms", "xOH-Tom2_Norm-aa-001_127-01.wav"},
                          {"Toms", "xOH-Tom3_Norm-aa-001_127-01.wav"},
                          {"Hats", "Anotes.txt"},
                          {"Hats", "xOH-Hat_00-aa-001_127-01.wav"},
                          {"Cymbals", "xOH-Crash_A-aa-001_127-01.wav"},
                          {"Cymbals", "xOH-Crash_B-aa-001_127-01.aif"},
                          {"Ride", "xOH-Ride_Norm-aa-001_127-01.wav"},
                      });
    auto job = makeJob("Studio");
    // Mismatched files are reported and left out, but the conversion still runs to its end, hence
    // done with remarks and not failed.
    ASSERT_EQ(job->convertKitFolder(), kPhaseDoneWithRemarks) << job->messages->text();
    const SimpleString& messages = *job->messages;

    DrumKitSessionPiece* toms = piece(*job, "Studio", "Toms");
    ASSERT_NE(toms, nullptr);
    // Tom2 supplies both kinds. Tom3 has the same module kind but piece kind 2, and that
    // difference alone is enough for a mismatch.
    EXPECT_EQ(toms->moduleKind, 3);
    EXPECT_EQ(toms->pieceKind, 1);
    EXPECT_TRUE(contains(messages, "ERROR: mis-matched piece kinds in a single folder " + root + "/Studio/Toms\n"))
        << messages.text();
    // One bundle, on Tom2_Norm's slot 13, shows that the Tom3 file was left out; had it been
    // accepted, its different slot would have needed a second bundle.
    ASSERT_EQ(toms->getHitBundleCount(), 1);
    EXPECT_EQ(toms->getHitBundleAt(0)->bundleKind, 13);

    // A first entry that is not audio leaves the kinds unset, and the hat file is refused.
    DrumKitSessionPiece* hats = piece(*job, "Studio", "Hats");
    ASSERT_NE(hats, nullptr);
    EXPECT_EQ(hats->moduleKind, -1);
    EXPECT_EQ(hats->pieceKind, -1);
    EXPECT_EQ(hats->getHitBundleCount(), 0);
    EXPECT_TRUE(contains(messages, "ERROR: mis-matched piece kinds in a single folder " + root + "/Studio/Hats\n"));

    // Two crashes share slot 25's bundle; the ride on its own folder lands on 25 too.
    DrumKitSessionPiece* cymbals = piece(*job, "Studio", "Cymbals");
    ASSERT_NE(cymbals, nullptr);
    ASSERT_EQ(cymbals->getHitBundleCount(), 1);
    HitBundle* crash = cymbals->getHitBundleAt(0);
    EXPECT_EQ(crash->bundleKind, 25);
    ASSERT_EQ(crash->getLayerHitStackCount(), 1);
    EXPECT_STREQ(crash->getLayerHitStack(0)->name.text(), "Overhead Mics");
    ASSERT_EQ(crash->getLayerHitStack(0)->getHitVelocityCount(), 1);
    // Crash_A and Crash_B agree in slot, microphone prefix, velocity range and even round robin
    // number, and still both are kept, as two waveforms of one layer.
    EXPECT_EQ(crash->getLayerHitStack(0)->getHitVelocity(0)->getWaveformCount(), 2);
    DrumKitSessionPiece* ride = piece(*job, "Studio", "Ride");
    ASSERT_NE(ride, nullptr);
    ASSERT_EQ(ride->getHitBundleCount(), 1);
    EXPECT_EQ(ride->getHitBundleAt(0)->bundleKind, 25);
    EXPECT_EQ(ride->moduleKind, 4);
    EXPECT_EQ(ride->pieceKind, 1);

    // The kit, its multisample (one zone per bundle from key 36) and the keymap.
    ASSERT_NE(job->library->findDrumKit("Studio"), nullptr);
    InstrumentMultisample* multisample = job->library->findInstrumentMultisample("Studio");
    ASSERT_NE(multisample, nullptr);
    // Toms, Cymbals and Ride bring one bundle each and Hats none, which makes three zones.
    EXPECT_EQ(multisample->getZoneCount(), 3);
    EXPECT_NE(job->library->findDrumKitKeymap("Default Keymap"), nullptr);
    EXPECT_TRUE(contains(messages, "No metadata file found.\n"));
}

TEST_F(KitConversionTest, RoundRobinsShareAVelocityLayerAndOverlapsWarn)
{
    using namespace kit_conversion;
    // In xOH-Snare_A-aa-001_064-02.wav, xOH selects the microphone stack, Snare_A the slot,
    // 001_064 the velocity range 1 to 64, and 02 the round robin. The snare files vary microphone,
    // velocity and round robin; the kick files have ranges that overlap.
    makeKit("Layers", {
                          {"Snare", "xOH-Snare_A-aa-001_064-01.wav"},
                          {"Snare", "xOH-Snare_A-aa-001_064-02.wav"},
                          {"Snare", "xOH-Snare_A-aa-064_127-01.wav"},
                          {"Snare", "xRM-Snare_A-aa-001_064-01.wav"},
                          {"Snare", "xRM-Snare_A-aa-001_064-02.wav"},
                          {"Snare", "xRM-Snare_A-aa-064_127-01.wav"},
                          {"Kick", "x1C-Kick_1-aa-001_065-01.wav"},
                          {"Kick", "x1C-Kick_1-aa-064_127-01.wav"},
                      });
    auto job = makeJob("Layers");
    // Comparing against failure accepts a result with remarks too, as this kit is meant to draw a
    // warning.
    ASSERT_NE(job->convertKitFolder(), kPhaseFailed) << job->messages->text();
    const SimpleString& messages = *job->messages;

    DrumKitSessionPiece* snare = piece(*job, "Layers", "Snare");
    ASSERT_NE(snare, nullptr);
    ASSERT_EQ(snare->getHitBundleCount(), 1);
    HitBundle* bundle = snare->getHitBundleAt(0);
    EXPECT_EQ(bundle->bundleKind, 2);
    // Both microphones record the same Snare_A hit, so they become two stacks inside one bundle
    // instead of two bundles.
    ASSERT_EQ(bundle->getLayerHitStackCount(), 2);
    for (int s = 0; s < 2; ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        // Three files per microphone give two layers: the -02 file has the same 1 to 64 range as
        // -01 and joins its layer.
        ASSERT_EQ(stack->getHitVelocityCount(), 2) << stack->name.text();
        HitVelocity* soft = stack->getHitVelocity(0);
        EXPECT_EQ(soft->minimum, 1);
        EXPECT_EQ(soft->maximum, 64);
        ASSERT_EQ(soft->getWaveformCount(), 2);
        // Numbers in file names count from 1 and the stored sequence from 0, so -01 becomes 0 and
        // -02 becomes 1.
        EXPECT_EQ(soft->getWaveform(0)->roundRobinSequenceNum, 0);
        EXPECT_EQ(soft->getWaveform(1)->roundRobinSequenceNum, 1);
        // The owner group is the session piece at the top, not the velocity layer or stack that
        // holds the waveform.
        EXPECT_EQ(soft->getWaveform(1)->ownerGroup, snare);
    }
    EXPECT_STREQ(bundle->getLayerHitStack(0)->name.text(), "Overhead Mics");
    EXPECT_STREQ(bundle->getLayerHitStack(1)->name.text(), "Room Mics");
    // The stored path is relative, built from AudioFiles, the kit, the piece folder and the
    // unchanged file name.
    EXPECT_STREQ(bundle->getLayerHitStack(1)->getHitVelocity(0)->getWaveform(1)->audioFilePath.text(),
                 "AudioFiles/Layers/Snare/xRM-Snare_A-aa-001_064-02.wav");
    // 1-64 beside 64-127 is no overlap; 1-65 beside 64-127 is.
    EXPECT_FALSE(contains(messages, "Warning: vel zone 64-127 overlaps with zone 1-64")) << messages.text();
    // Sharing the single velocity 64 is accepted as a boundary. With 1-65 the ranges share both 64
    // and 65, and that draws the warning.
    EXPECT_TRUE(contains(messages, "Warning: vel zone 64-127 overlaps with zone 1-65\n")) << messages.text();
}

TEST_F(KitConversionTest, TheCommitPacksTheSessionAudioWhereItsWaveformsLook)
{
    using namespace kit_conversion;
    makeKit("Packed", {
                          {"Kick", "xOH-Kick_1-aa-001_127-01.wav"},
                          {"Stick", "xOH-Stick_L-aa-001_127-01.aif"},
                      });
    // The same key appears twice with different values, so the file has to be read as a list of
    // tags and not as one value per key.
    brastel::test::writeFileBytes(root + "/Packed/metadata.txt", "Type: Rock\nType: Dry\n");
    auto job = makeJob("Packed");
    ASSERT_NE(job->convertKitFolder(), kPhaseFailed) << job->messages->text();
    EXPECT_FALSE(contains(*job->messages, "No metadata file found."));
    BDrumKit* kit = job->library->findDrumKit("Packed");
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(contains(kit->attributeText, "Rock")) << kit->attributeText.text();
    // The commit follows a successful conversion; the checks on disk below depend on it having
    // returned 1.
    ASSERT_EQ(job->finish(true, ConversionKind::KitFolder), 1) << job->messages->text();

    EXPECT_TRUE(existsOnDisk((libraryPath + "/AudioFiles/Packed.db").c_str()));
    DrumKitSessionPiece* kick = piece(*job, "Packed", "Kick");
    ASSERT_NE(kick, nullptr);
    // Kick holds a single file, so index 0 is the one entry at each level of this chain.
    SampleWaveform* waveform = kick->getHitBundleAt(0)->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0);
    SimpleString resolved;
    // Resolving turns the relative path into a full one under the library folder. It keeps the
    // form of an ordinary file path even though the session's audio has been packed into
    // Packed.db.
    ASSERT_TRUE(waveform->resolveAudioFilePath(resolved)) << waveform->audioFilePath.text();
    EXPECT_EQ(std::string(resolved.text()), libraryPath + "/AudioFiles/Packed/Kick/xOH-Kick_1-aa-001_127-01.wav");

    // What the library saved reads back: the kit, the keymap and the session's pieces.
    SampleLibrary reread(libraryPath.c_str());
    ASSERT_EQ(reread.open(1), 0);
    EXPECT_NE(reread.findDrumKit("Packed"), nullptr);
    EXPECT_NE(reread.findDrumKitKeymap("Default Keymap"), nullptr);
    DrumKitSession* session = reread.findDrumKitSession("Packed");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->getPieceCount(), 2);
}

TEST_F(KitConversionTest, MissingOrEmptySourcesFailWithTheirLine)
{
    using namespace kit_conversion;
    // No makeKit call precedes this, so the source folder does not exist.
    auto missing = makeJob("Nowhere");
    EXPECT_EQ(missing->convertKitFolder(), kPhaseFailed);
    EXPECT_TRUE(contains(*missing->messages, "folder not found: " + root + "/Nowhere\n"));
    // Here the source exists but has no piece folders, which must fail with a message of its own.
    brastel::test::runCommand("mkdir -p '" + root + "/Empty'");
    auto empty = makeJob("Empty");
    EXPECT_EQ(empty->convertKitFolder(), kPhaseFailed);
    EXPECT_TRUE(contains(*empty->messages, "No folders in source folder " + root + "/Empty\n"));
}

// A kit of the same name stays, with its file, until the commit: a cancel
// keeps it, a commit replaces kit, session, modules and multisample.
TEST_F(KitConversionTest, AKitOfTheSameNameIsReplacedOnlyByTheCommit)
{
    using namespace kit_conversion;
    makeKit("Again", {{"Kick", "xOH-Kick_1-aa-001_127-01.wav"}});
    {
        // The inner scope destroys the job before the next one is made, so what remains comes from
        // the shared database and the disk.
        auto first = makeJob("Again");
        ASSERT_NE(first->convertKitFolder(), kPhaseFailed) << first->messages->text();
        ASSERT_EQ(first->finish(true, ConversionKind::KitFolder), 1);
    }
    const std::string kitFile = libraryPath + "/DrumKits/Again.xml";
    ASSERT_TRUE(existsOnDisk(kitFile.c_str()));
    // The library stays in the database after its job is gone, which is why it and the kits in it
    // can be examined between jobs.
    SampleLibrary* library = database.findLibrary("Drums");
    ASSERT_NE(library, nullptr);
    // Kept to check identity: until the commit, a lookup by name must return this same object.
    // After the commit the kit is looked up afresh and this pointer is no longer used.
    BDrumKit* oldKit = library->findDrumKit("Again");
    ASSERT_NE(oldKit, nullptr);

    // Adds a Snare folder beside the Kick folder already on disk. The source now has two pieces
    // against one in the committed kit, so the counts below tell which of the two is in the
    // library.
    makeKit("Again", {{"Snare", "xOH-Snare_A-aa-001_127-01.wav"}});
    {
        auto cancelled = makeJob("Again");
        ASSERT_NE(cancelled->convertKitFolder(), kPhaseFailed) << cancelled->messages->text();
        EXPECT_TRUE(contains(*cancelled->messages, "CAUTION: Kit with same name already exists.  Overwrite it?\n"));
        // The new conversion has finished but is not committed, and the name must still lead to
        // the old kit.
        EXPECT_EQ(library->findDrumKit("Again"), oldKit);
        // finish returns 1 for a completed cancel as well, so the return value does not tell
        // whether the kit was replaced.
        ASSERT_EQ(cancelled->finish(false, ConversionKind::KitFolder), 1);
    }
    EXPECT_EQ(library->findDrumKit("Again"), oldKit);
    EXPECT_TRUE(existsOnDisk(kitFile.c_str()));
    ASSERT_NE(library->findDrumKitSession("Again"), nullptr);
    // One piece means that the cancelled conversion's Snare did not leak into the old session.
    EXPECT_EQ(library->findDrumKitSession("Again")->getPieceCount(), 1);
    ASSERT_NE(library->findInstrumentMultisample("Again"), nullptr);

    {
        auto replacing = makeJob("Again");
        ASSERT_NE(replacing->convertKitFolder(), kPhaseFailed) << replacing->messages->text();
        ASSERT_EQ(replacing->finish(true, ConversionKind::KitFolder), 1);
    }
    BDrumKit* newKit = library->findDrumKit("Again");
    ASSERT_NE(newKit, nullptr);
    EXPECT_EQ(newKit->countModules(-1), 2);  // the kick's and the snare's
    ASSERT_NE(library->findDrumKitSession("Again"), nullptr);
    // Kick and Snare are both present, so the commit replaced the session along with the kit.
    EXPECT_EQ(library->findDrumKitSession("Again")->getPieceCount(), 2);
    InstrumentMultisample* multisample = library->findInstrumentMultisample("Again");
    ASSERT_NE(multisample, nullptr);
    EXPECT_EQ(multisample->getZoneCount(), 2);
    // Reading the folder again shows that the replacement reached the saved kit file as well as
    // the library in memory.
    SampleLibrary reread(libraryPath.c_str());
    ASSERT_EQ(reread.open(1), 0);
    ASSERT_NE(reread.findDrumKit("Again"), nullptr);
    EXPECT_EQ(reread.findDrumKit("Again")->getModuleEntryCount(), 2);
}

// The export writes a folder per session piece, every sample named with its
// microphone layer, slot, velocities and round robin, and metadata.txt; the
// copies are the recordings (sox's view and byte for byte).
TEST_F(KitConversionTest, AConvertedKitExportsItsPiecesAndTags)
{
    using namespace kit_conversion;
    makeKit("Export", {
                          {"Kick", "xOH-Kick_1-aa-001_127-01.wav"},
                          {"Kick", "xOH-Kick_1-aa-001_127-02.wav"},
                          {"Snare", "xRM-Snare_A-aa-001_064-01.aif"},
                      });
    brastel::test::writeFileBytes(root + "/Export/metadata.txt", "Style: Funk\nStyle: Soul\n");
    BDrumKit* kit = nullptr;
    {
        auto job = makeJob("Export");
        ASSERT_NE(job->convertKitFolder(), kPhaseFailed) << job->messages->text();
        // The pointer is used after this job is destroyed; the kit belongs to the library that the
        // database keeps, not to the job.
        kit = job->library->findDrumKit("Export");
        ASSERT_EQ(job->finish(true, ConversionKind::KitFolder), 1);
    }
    ASSERT_NE(kit, nullptr);
    const std::string target = root + "/Out";
    // For an export the job's source folder is where the files are written, so Out need not exist
    // beforehand and nothing is converted by this job.
    auto exporter = makeJob("Out");
    ASSERT_EQ(exporter->exportKitAudio(kit), kPhaseDone) << exporter->messages->text();
    EXPECT_EQ(brastel::test::readFileBytes(target + "/metadata.txt"), "Style: Funk\nStyle: Soul\n");
    // The export builds new names from the converted kit: prefix xOH becomes the stack name
    // Overhead Mics and Kick_1 becomes Kick-A. Velocities, round robin numbers and the file
    // extension carry over.
    const struct {
        const char* source;
        const char* copy;
    } files[] = {
        {"Kick/xOH-Kick_1-aa-001_127-01.wav", "Kick/Overhead Mics-Kick-A-aa-001_127-01.wav"},
        {"Kick/xOH-Kick_1-aa-001_127-02.wav", "Kick/Overhead Mics-Kick-A-aa-001_127-02.wav"},
        {"Snare/xRM-Snare_A-aa-001_064-01.aif", "Snare/Room Mics-Snare-A-aa-001_064-01.aif"},
    };
    for (const auto& file : files) {
        const std::string copy = target + "/" + file.copy;
        const std::string original = root + "/Export/" + file.source;
        ASSERT_TRUE(existsOnDisk(copy.c_str())) << copy;
        std::string info[2];
        for (int i = 0; i < 2; ++i) {
            int status = -1;
            const std::string path = i == 0 ? original : copy;
            // Sample rate and then sample count, as sox reports them. The && makes a failure of
            // either command show in the status.
            info[i] = render_commands::runJoined("sox --i -r '" + path + "' && sox --i -s '" + path + "'", &status);
            EXPECT_EQ(status, 0) << info[i];
        }
        EXPECT_EQ(info[0], info[1]) << copy;
        // Equal bytes are a stricter test than equal rate and length: re-encoding or a rewritten
        // header would fail here.
        EXPECT_EQ(brastel::test::readFileBytes(copy), brastel::test::readFileBytes(original)) << copy;
    }
}

namespace kit_conversion {

// A part that plays one sound source.
struct PlayingPart : SampleDatabaseListener {
    // Reports the one sound this part plays, which is how the conversion learns that a kit is in
    // use. The pointer is added as it stands, so it must be set before sounds are collected.
    void collectSoundsInUse(PointerArray& sounds) override { sounds.addPointer(playing); }
    void getThinInformationFromAll(const LibraryItemRef&, int&, ThinRule&, int&) override {}
    void showMessage(const char*, int) override {}
    void indexesLoaded(PointerArray&) override {}
    void* playing = nullptr;
};

} // namespace kit_conversion

// A kit (or its multisample) a part plays is never replaced: the conversion
// stops before it changes anything.
TEST_F(KitConversionTest, AKitInUseStopsTheConversion)
{
    using namespace kit_conversion;
    makeKit("Busy", {{"Kick", "xOH-Kick_1-aa-001_127-01.wav"}});
    {
        auto first = makeJob("Busy");
        ASSERT_NE(first->convertKitFolder(), kPhaseFailed) << first->messages->text();
        ASSERT_EQ(first->finish(true, ConversionKind::KitFolder), 1);
    }
    SampleLibrary* library = database.findLibrary("Drums");
    ASSERT_NE(library, nullptr);
    PlayingPart part;
    // The database is a fixture member and outlives this local part, so the listener has to be
    // removed again before the test body ends.
    database.addListenerEntry(&part);
    // Runs the same refusal twice, with the kit in use and then with its multisample. Both are
    // converted to SampleDbObject pointers before being stored as void, so the address kept is
    // that of the base object whichever type it came from.
    for (SampleDbObject* inUse : {static_cast<SampleDbObject*>(library->findDrumKit("Busy")),
                                  static_cast<SampleDbObject*>(library->findInstrumentMultisample("Busy"))}) {
        ASSERT_NE(inUse, nullptr);
        part.playing = inUse;
        BDrumKit* kit = library->findDrumKit("Busy");
        auto again = makeJob("Busy");
        EXPECT_EQ(again->convertKitFolder(), kPhaseFailed);
        // Comparing the whole text, not a part of it, shows that the refusal came before any other
        // message, such as the one about missing metadata.
        EXPECT_EQ(std::string(again->messages->text()),
                  "Cannot convert because kit of same name is loaded in plugin.\n"
                  "You must restart plugin (or unload kit) then try again.\n");
        // The same kit object and a session still holding one piece show that the refused
        // conversion changed neither.
        EXPECT_EQ(library->findDrumKit("Busy"), kit);
        EXPECT_EQ(library->findDrumKitSession("Busy")->getPieceCount(), 1);
    }
    database.removeListener(&part);
}
