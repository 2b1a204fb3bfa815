// The driver of a conversion as the editor runs it: notices on the master's
// board, the "Caution" question and the closing alert answered by a scripted
// user through the toolkit's panels, and the choice of the destination below
// the factory sound-source folder.
#include "ConversionDriver.h"
#include "DiskQueries.h"
#include "InstrumentMultisample.h"
#include "ModalResponder.h"
#include "NoticeBoard.h"
#include "PreferenceStore.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "TestSupport.h"
#include "ToneSources.h"
#include "ToolkitConversionDialogs.h"
#include "Alerts.h"

#include <gtest/gtest.h>

#include <string>

namespace conversion_driver {

using tone_sources::ToneLayout;

struct ConversionDriverTest : ::testing::Test {
    void SetUp() override
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        alertsEnabled = 1;
        SimpleString factory;
        ConversionDriver::factoryFolder(factory);
        factoryFolder = factory.text();
        root = brastel::test::makeTempDir("conversiondriver");
    }
    void TearDown() override { kit::setModalResponder(nullptr); }

    // A new library with one category folder below the factory folder, and a
    // source folder of one sox tone.
    // (Numbered: the factory folder outlives a test when tests are repeated.)
    void prepare(const std::string& library, const std::string& sourceName)
    {
        static int made = 0;
        libraryName = library + std::to_string(++made);
        libraryPath = factoryFolder + "/" + libraryName;
        destination = libraryPath + "/Keys";
        brastel::test::runCommand("mkdir -p '" + destination + "'");
        source = root + "/" + sourceName;
        brastel::test::runCommand("mkdir -p '" + source + "'");
        ASSERT_TRUE(tone_sources::soxTone(source + "/tone.wav", 220.0, 0.1));
    }
    ConversionDriver::Outcome run(ConversionDriver& driver, bool silent,
                                  ConversionKind kind = ConversionKind::StageTwoFolder)
    {
        return driver.runConversion(SimpleString(destination.c_str()), SimpleString(libraryPath.c_str()),
                                    SimpleString(source.c_str()), kind, silent, nullptr, nullptr);
    }
    void useToneRoutine(ConversionDriver& driver, const ToneLayout& layout,
                        ConversionKind kind = ConversionKind::StageTwoFolder)
    {
        driver.setPhaseOne(kind, [layout, kind](ConversionJob& job, const StringList*, StringList*) {
            return tone_sources::buildToneInstrument(job, kind, layout);
        });
    }
    std::string notice(int slot) const
    {
        SimpleString text;
        board.getNoticeText(slot, text);
        return text.text();
    }
    bool committed(const std::string& name) const
    {
        SampleLibrary* library = database.findLibrary(libraryName.c_str());
        return library && library->findInstrumentMultisample(name.c_str()) &&
               existsOnDisk((destination + "/" + name + ".zmap").c_str());
    }

    kit::ScriptedResponder user;
    NoticeBoard board;
    SampleDatabase database{0};
    ToolkitConversionDialogs dialogs{&board, nullptr};
    std::string factoryFolder, root, libraryName, libraryPath, destination, source;
};

} // namespace conversion_driver

using conversion_driver::ConversionDriverTest;

// A batch run (silent) whose phase one leaves only remarks goes on to phase
// two without a question and ends without the closing alert.
TEST_F(ConversionDriverTest, ASilentBatchWithRemarksCommitsWithoutAsking)
{
    using namespace conversion_driver;
    prepare("Batch", "Quiet");
    ConversionDriver driver(dialogs, &database);
    ToneLayout layout;
    layout.remark = "Warning: unknown layer xQQ\n";
    useToneRoutine(driver, layout);
    EXPECT_EQ(run(driver, true), ConversionDriver::Outcome::Committed);
    EXPECT_TRUE(user.requests().empty());
    EXPECT_EQ(notice(0), kConversionInProgressNotice);
    EXPECT_FALSE(board.isPending(1));
    EXPECT_TRUE(committed("Quiet"));
    EXPECT_TRUE(existsOnDisk((destination + "/Quiet/AudioFiles/Quiet.db").c_str()));
}

// With remarks and not silent the sound designer is asked; Cancel rolls the
// job back, OK commits and closes with the alert.
TEST_F(ConversionDriverTest, RemarksAreShownInTheQuestionBeforePhaseTwo)
{
    using namespace conversion_driver;
    prepare("Asked", "Loud");
    ConversionDriver driver(dialogs, &database);
    ToneLayout layout;
    layout.remark = "Volume Level value is suspicious 36-47-1-127-bn40-lev0.\n";
    useToneRoutine(driver, layout);

    user.queueButton(1);  // Cancel
    EXPECT_EQ(run(driver, false), ConversionDriver::Outcome::Cancelled);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].kind, "panel");
    EXPECT_EQ(user.requests()[0].title, "Caution");
    EXPECT_EQ(user.requests()[0].message, "Okay to continue?\n" + layout.remark);
    EXPECT_EQ(user.requests()[0].entries, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(notice(0), kConversionCancelledNotice);
    SampleLibrary* library = database.findLibrary(libraryName.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->findInstrumentMultisample("Loud"), nullptr);
    EXPECT_EQ(library->findSampledInstrument("Loud"), nullptr);
    EXPECT_FALSE(existsOnDisk((destination + "/Loud/AudioFiles/Loud.db").c_str()));

    user.queueButton(0);  // OK
    user.queueButton(0);  // the closing alert
    EXPECT_EQ(run(driver, false), ConversionDriver::Outcome::Committed);
    ASSERT_EQ(user.requests().size(), 3u);
    EXPECT_EQ(user.requests()[2].title, "Notice");
    EXPECT_EQ(user.requests()[2].message, kConversionFinishedAlert);
    EXPECT_TRUE(committed("Loud"));
}

// Without remarks: the phase-one notice, no question, the closing alert.
TEST_F(ConversionDriverTest, APhaseOneWithoutRemarksGoesStraightOn)
{
    using namespace conversion_driver;
    prepare("Plain", "Clean");
    ConversionDriver driver(dialogs, &database);
    useToneRoutine(driver, ToneLayout(), ConversionKind::InstrumentFolder);
    user.queueButton(0);
    EXPECT_EQ(run(driver, false, ConversionKind::InstrumentFolder), ConversionDriver::Outcome::Committed);
    EXPECT_EQ(notice(0), kConversionPhaseOneDoneNotice);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].message, kConversionFinishedAlert);
    EXPECT_TRUE(committed("Clean"));
}

// A failed phase one shows its messages in slot 1 and leaves nothing behind;
// a kind this tool has no routine for fails the same way; a failed commit
// shows the fatal notice and rolls back.
TEST_F(ConversionDriverTest, FailuresAreShownAndRolledBack)
{
    using namespace conversion_driver;
    prepare("Failing", "Half");
    ConversionDriver driver(dialogs, &database);
    driver.setPhaseOne(ConversionKind::ExsFile, [](ConversionJob& job, const StringList*, StringList*) {
        ToneLayout layout;
        layout.addMultisampleNow = true;
        tone_sources::buildToneInstrument(job, ConversionKind::ExsFile, layout);
        job.messages->append("ERROR: Two or more Sampled Instr folders are being converted\n");
        return kPhaseFailed;
    });
    EXPECT_EQ(run(driver, false, ConversionKind::ExsFile), ConversionDriver::Outcome::PhaseOneFailed);
    EXPECT_EQ(notice(1), "ERROR: Two or more Sampled Instr folders are being converted\n");
    SampleLibrary* library = database.findLibrary(libraryName.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->findInstrumentMultisample("Half"), nullptr);
    EXPECT_EQ(library->findSampledInstrument("Half"), nullptr);

    EXPECT_EQ(run(driver, false, ConversionKind::ArticulationFolder), ConversionDriver::Outcome::PhaseOneFailed);
    EXPECT_EQ(notice(1), "No Audio subfolders found under selected Vexo EXS folder");
    EXPECT_EQ(run(driver, false, static_cast<ConversionKind>(kConversionKindCount)),
              ConversionDriver::Outcome::PhaseOneFailed);
    EXPECT_EQ(notice(1), "This tool cannot convert sources of kind 7 yet.\n");

    // The source vanishes before phase two: nothing can be packed.
    driver.setPhaseOne(ConversionKind::ExsFile, [this](ConversionJob& job, const StringList*, StringList*) {
        const std::int32_t result = tone_sources::buildToneInstrument(job, ConversionKind::ExsFile, ToneLayout());
        brastel::test::runCommand("rm -rf '" + source + "'");
        return result;
    });
    EXPECT_EQ(run(driver, false, ConversionKind::ExsFile), ConversionDriver::Outcome::CommitFailed);
    EXPECT_EQ(notice(1), kConversionPackFailedNotice);
    EXPECT_EQ(library->findSampledInstrument("Half"), nullptr);
    EXPECT_TRUE(user.requests().empty());
}

// The destination must be a category folder of a library: one level below
// "Factory" is refused, two levels are taken with the library at the first
// level; the factory folder must begin the path, not merely appear in it.
TEST_F(ConversionDriverTest, TheDestinationIsACategoryOfALibraryBelowFactory)
{
    using namespace conversion_driver;
    ConversionDriver driver(dialogs, &database);
    const struct {
        std::string chosen;
        bool accepted;
        const char* notice;
        std::string library;
    } cases[] = {
        {factoryFolder + "/Strings", false, kDestinationNotCategoryNotice, ""},
        {factoryFolder, false, kDestinationNotCategoryNotice, ""},
        {factoryFolder + "/Strings/Solo", true, "", factoryFolder + "/Strings"},
        {factoryFolder + "/Strings/Solo/Cello", true, "", factoryFolder + "/Strings"},
        {factoryFolder + "2/Strings/Solo", false, kDestinationNotInFactoryNotice, ""},
        {root + factoryFolder + "/Strings/Solo", false, kDestinationNotInFactoryNotice, ""},
        {root, false, kDestinationNotInFactoryNotice, ""},
    };
    // The chooser starts at the folder chosen last (another test may have chosen one).
    PreferenceStore::setValue(SimpleString("General"), SimpleString("ConvDestinFolder"),
                              SimpleString(factoryFolder.c_str()), false);
    std::string previous = factoryFolder;
    for (const auto& c : cases) {
        board.clearNotices();
        brastel::test::runCommand("mkdir -p '" + c.chosen + "'");
        user.queuePaths({c.chosen});
        SimpleString destinationFolder("");
        SimpleString library("");
        EXPECT_EQ(driver.chooseDestination(destinationFolder, library), c.accepted) << c.chosen;
        const auto& request = user.requests().back();
        EXPECT_EQ(request.kind, "file");
        EXPECT_EQ(request.title, kDestinationChooserTitle);
        // The chooser starts where the last choice went.
        EXPECT_EQ(request.message, previous) << c.chosen;
        previous = c.chosen;
        EXPECT_EQ(notice(1), c.notice) << c.chosen;
        if (c.accepted) {
            EXPECT_EQ(destinationFolder.text(), c.chosen);
            EXPECT_EQ(library.text(), c.library);
        }
    }
    // Cancelled: nothing chosen, nothing posted.
    board.clearNotices();
    user.queueFileCancel();
    SimpleString destinationFolder;
    SimpleString library;
    EXPECT_FALSE(driver.chooseDestination(destinationFolder, library));
    EXPECT_FALSE(board.isPending(1));
    EXPECT_EQ(driver.startConversion(SimpleString(root.c_str()), ConversionKind::ExsFile, false, nullptr, nullptr),
              ConversionDriver::Outcome::NoDestination);
}
