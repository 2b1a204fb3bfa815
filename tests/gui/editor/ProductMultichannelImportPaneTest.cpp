// The multichannel import pane in the product's window, over the product's own
// master engine and window: its menus, its batch question and its buttons,
// driven by clicks at window positions with a scripted user answering the
// choosers, questions and notices.
#include "ConversionDriver.h"
#include "ExsConverter.h"
#include "InstrumentMultisample.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "MultichannelImportPane.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "ProductPaneSupport.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace productmultichannelimport {

using brastel::test::runCommand;

// Part 0's editor on show (so that the window has a current part editor) and the
// import pane on top of the window, hosted by it.
struct PaneShown {
    // Leaves pane null when the part editor cannot be put on show, which is why the tests assert
    // on shown.pane before they use anything else.
    PaneShown()
    {
        editor = productpane::openOnLayerA(s, false);
        if (!editor)
            return;
        open();
    }
    // The body of a destructor runs before the members are destroyed, so the session, its window
    // and the scripted user still exist while the pane is taken down.
    ~PaneShown() { close(); }
    // May be called again after close(), as the first test does to see what a fresh pane restores.
    // Call it only while pane is null, since it overwrites the pointer.
    void open()
    {
        pane = new MultichannelImportPane(0, 0, nullptr, s.master, s.window(), nullptr, true);
        s.frame()->addView(pane);
        s.idle(1);
    }
    // Does nothing when no pane is open, so a test may close the pane itself and the destructor's
    // second call returns at once. The pane leaves the frame before forget() is called on it, and
    // nulling the pointer keeps later code off it.
    void close()
    {
        if (!pane)
            return;
        s.frame()->removeView(pane, false);
        pane->forget();
        pane = nullptr;
    }
    void clickAt(kit::View* view) { productpane::click(s, view); }
    // Tabs are 160 wide and 80 is half of that, so the click lands mid-tab: page 0 is clicked at x
    // 80, page 2 at x 400.
    void showTab(int page)
    {
        s.driver->click(160 * page + 80, 14);
        s.idle(1);
    }
    // The last panel the user was shown, as "title|message".
    std::string lastPanel() const
    {
        // Searches backwards and skips requests of other kinds, so a file chooser asked after a
        // panel does not hide it. The result is empty when no panel was shown at all.
        for (auto it = user.requests().rbegin(); it != user.requests().rend(); ++it)
            if (it->kind == "panel")
                return it->title + "|" + it->message;
        return std::string();
    }
    std::vector<std::string> menuTitles(PopupMenu* menu) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu->countEntries(); ++i) {
            SimpleString t;
            menu->getEntryTitle(i, t);
            out.emplace_back(t.text());
        }
        return out;
    }

    // The order of these members matters, as they are built top to bottom and destroyed in
    // reverse. The scripted user and its scope exist before the session starts and outlast it.
    PartEditorInstalled installed;
    kit::ScriptedResponder user;
    productpane::ResponderScope scope{&user};
    producteditor::Session s;
    PartEditor* editor = nullptr;
    MultichannelImportPane* pane = nullptr;
};

// Overwrites the stored choice of each channel menu, under the keys ChMen0, ChMen1 and so on. The
// SubMen keys of the sublayer menus are left as they are.
void forgetChannelChoices()
{
    char key[16];
    for (int i = 0; i < kImportChannelMenus; ++i) {
        std::snprintf(key, sizeof key, "ChMen%d", i);
        PreferenceStore::setValue(SimpleString("RhEngine"), SimpleString(key), SimpleString(""), true);
    }
}

// Returns a copy as std::string, because the SimpleString that holds the text ends with this
// function.
std::string preference(const char* key)
{
    SimpleString value;
    PreferenceStore::getValue(SimpleString("RhEngine"), SimpleString(key), value, nullptr);
    return value.text();
}

TEST(ProductMultichannelImportPane, ChannelMenusStartOnTheirOwnItemAndAChoiceSurvivesThePane)
{
    // Has to run before the pane is built: an opening pane takes up stored choices, as the end of
    // this test shows, and an earlier one would upset the defaults checked here.
    forgetChannelChoices();
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    EXPECT_EQ(shown.pane->getCurrentPage(), MultichannelImportPane::kSeparatePage);
    for (int i = 0; i < kImportChannelMenus; ++i) {
        SCOPED_TRACE(i);
        PopupMenu* menu = shown.pane->channelMenu(i);
        // The last of the nine entries, index 8, is the "(not used)" one picked further down.
        EXPECT_EQ(shown.menuTitles(menu).size(), 9u);
        // Menus pair up as left and right of a sublayer: menu 2 gives "Sublayer 2 L (or mono)" and
        // menu 3 gives "Sublayer 2 R", both from 2 / 2 + 1 and 3 / 2 + 1.
        char expected[40];
        if (i % 2 == 0)
            std::snprintf(expected, sizeof expected, "Sublayer %d L (or mono)", i / 2 + 1);
        else
            std::snprintf(expected, sizeof expected, "Sublayer %d R", i / 2 + 1);
        SimpleString shownText;
        menu->getSelectedText(shownText);
        EXPECT_STREQ(shownText.text(), expected);
    }

    // Channel 3 set to "(not used)" in the window, and sublayer menu 2 to "Amp".
    shown.showTab(MultichannelImportPane::kMultichannelPage);
    EXPECT_EQ(shown.pane->getCurrentPage(), MultichannelImportPane::kMultichannelPage);
    // Answers are queued before the click that asks for them. Menu indexes count from 0, so
    // channelMenu(2) is channel 3 and sublayerMenu(1) is sublayer menu 2.
    shown.user.queueMenuEntry(8);
    shown.clickAt(shown.pane->channelMenu(2));
    shown.user.queueMenuEntry(3);
    shown.clickAt(shown.pane->sublayerMenu(1));
    EXPECT_EQ(shown.pane->channelMenu(2)->getSelectedIndex(), 8);
    EXPECT_EQ(shown.pane->sublayerMenu(1)->getSelectedIndex(), 3);

    // The preferences are read once the pane is gone, so the checks cover what outlives it.
    shown.close();
    EXPECT_EQ(preference("ChMen2"), "8");
    // Untouched menus are stored too: channel menu 3 with its own index 3, sublayer menu 0 with 0.
    EXPECT_EQ(preference("ChMen3"), "3");
    EXPECT_EQ(preference("SubMen1"), "3");
    EXPECT_EQ(preference("SubMen0"), "0");
    shown.open();
    EXPECT_EQ(shown.pane->channelMenu(2)->getSelectedIndex(), 8);
    // The neighbouring menu comes back on its own item, so restoring channel 3 did not shift the
    // others.
    EXPECT_EQ(shown.pane->channelMenu(1)->getSelectedIndex(), 1);
    // Without this, panes opened by later tests would start with channel 3 unused.
    forgetChannelChoices();
}

TEST(ProductMultichannelImportPane, ASublayerMenuWithoutSublayerTagsOffersDiMicAndAmpAndItsChoiceIsATag)
{
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    // Hidden on the Basic page, shown on the Separate one.
    shown.showTab(MultichannelImportPane::kBasicPage);
    EXPECT_FALSE(shown.pane->sublayerMenu(0)->isVisible());
    shown.showTab(MultichannelImportPane::kSeparatePage);
    ASSERT_TRUE(shown.pane->sublayerMenu(0)->isVisible());
    // Before its first click the menu holds this single entry; the click below fills in the rest.
    EXPECT_EQ(shown.menuTitles(shown.pane->sublayerMenu(0)), std::vector<std::string>{"(not used)"});

    // Index 2 refers to the filled list, where it is "Mic", although the menu has one entry at
    // this moment.
    shown.user.queueMenuEntry(2);
    shown.clickAt(shown.pane->sublayerMenu(0));
    EXPECT_EQ(shown.menuTitles(shown.pane->sublayerMenu(0)),
              (std::vector<std::string>{"(not used)", "DI", "Mic", "Amp"}));
    // Sublayer menu 1 is passed over on purpose: the tags follow menu order and leave no gap, so
    // "DI" from menu 2 lands at position 1.
    shown.user.queueMenuEntry(1);
    shown.clickAt(shown.pane->sublayerMenu(2));
    StringList tags;
    shown.pane->collectSublayerTags(tags);
    ASSERT_EQ(tags.count(), 2);
    EXPECT_STREQ(tags.textAt(0), "Mic");
    EXPECT_STREQ(tags.textAt(1), "DI");
}

TEST(ProductMultichannelImportPane, AllChannelsUnusedGiveAnEmptyAssignmentList)
{
    forgetChannelChoices();
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    shown.showTab(MultichannelImportPane::kMultichannelPage);
    StringList before;
    shown.pane->collectChannelAssignments(before);
    // Baseline with each menu on its own item: eight assignments. It shows that the zero at the
    // end comes from the choices made in between.
    EXPECT_EQ(before.count(), 8);
    for (int i = 0; i < kImportChannelMenus; ++i) {
        shown.user.queueMenuEntry(8);
        shown.clickAt(shown.pane->channelMenu(i));
    }
    StringList assignments;
    shown.pane->collectChannelAssignments(assignments);
    EXPECT_EQ(assignments.count(), 0);
    shown.close();
    // The choices survive a pane, so without the reset a later one would open with its channels
    // unused.
    forgetChannelChoices();
}

TEST(ProductMultichannelImportPane, TheBatchQuestionListsTheSubfoldersInListingOrder)
{
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    const std::string root = brastel::test::makeTempDir("batchsource");
    // Created out of alphabetical order, so the expected listing differs from the order of
    // creation.
    for (const char* name : {"b strings", "A horns", "c Choir"})
        ASSERT_EQ(runCommand("mkdir -p '" + root + "/" + name + "'"), 0);
    // The listing as python sorts it ignoring case.
    std::string listing;
    // Each name gets "; " in front, the first one too, so the listing can be appended directly to
    // the question's text below.
    ASSERT_EQ(runCommand("python3 -c \"import os,sys; print(''.join('; '+n for n in sorted(os.listdir(sys.argv[1]), "
                         "key=str.lower)), end='')\" '" + root + "'",
                         &listing),
              0);
    EXPECT_EQ(listing, "; A horns; b strings; c Choir");
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string category = std::string(factory.text()) + "/BatchLib/Keys";
    ASSERT_EQ(runCommand("mkdir -p '" + category + "'"), 0);

    shown.user.queueMenuEntry(1);
    shown.clickAt(shown.pane->sublayerMenu(0));
    // Paths answer the choosers in the order queued: first the source folder, then the category to
    // convert into.
    shown.user.queuePaths({root});
    shown.user.queuePaths({category});
    shown.user.queueButton(1);  // Cancel
    shown.clickAt(shown.pane->button(MultichannelImportPane::kSepBatch));
    EXPECT_EQ(shown.lastPanel(), "Caution|Convert these folders" + listing);
    // Nothing left over means that the menu, both choosers and the question each took their
    // answer.
    EXPECT_EQ(shown.user.pendingAnswers(), 0u);
    // The source folder became the conversion folder, stored.
    EXPECT_STREQ(shown.pane->conversionFolder().text(), root.c_str());
    EXPECT_EQ(preference("DCEF"), root);
    // The button has dropped back to 0 although the user cancelled.
    EXPECT_EQ(shown.pane->button(MultichannelImportPane::kSepBatch)->getValue(), 0.0f);

    // The Orig batch on the Basic page lists every EXS file below the folder by name.
    shown.showTab(MultichannelImportPane::kBasicPage);
    const std::string exsRoot = brastel::test::makeTempDir("exsbatch");
    // One EXS file lies in a subfolder, one at the top, and a text file must be left out.
    ASSERT_EQ(runCommand("mkdir -p '" + exsRoot + "/one' && touch '" + exsRoot + "/one/Pad.exs' '" + exsRoot +
                         "/Lead.exs' '" + exsRoot + "/notes.txt'"),
              0);
    shown.user.queuePaths({exsRoot});
    shown.user.queuePaths({category});
    shown.user.queueButton(1);
    shown.clickAt(shown.pane->button(MultichannelImportPane::kOrigBatch));
    const std::string asked = shown.lastPanel();
    // rfind with position 0 tests for a prefix. The two names are then looked for separately, so
    // this check does not depend on their order.
    EXPECT_EQ(asked.rfind("Caution|Convert these EXS files; ", 0), 0u) << asked;
    EXPECT_NE(asked.find("; Pad.exs"), std::string::npos) << asked;
    EXPECT_NE(asked.find("; Lead.exs"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("notes"), std::string::npos) << asked;
}

// Resets the converter program at the end of a test.
struct FakeConverter {
    FakeConverter()
    {
        setExsConverterPath(BRASTEL_FAKE_CONVERTER);
        setExsConverterTimeout(60.0);
    }
    ~FakeConverter() { setExsConverterPath(nullptr); }
};

TEST(ProductMultichannelImportPane, ASeparateImportStartedInTheWindowCommitsTheInstrumentWithTheChosenTags)
{
    // Declared before the pane so that it is destroyed after it: the fake converter stays set
    // until the pane is closed.
    FakeConverter converter;
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    const std::string root = brastel::test::makeTempDir("paneseparate");
    const std::string source = root + "/Bass";
    // Makes a mono WAV of 0.3 seconds beside the EXS files, with the same file name as in their
    // link lines but not at the linked path.
    ASSERT_EQ(runCommand("mkdir -p '" + source + "' && sox -n -r 44100 -b 16 -c 1 '" + source +
                         "/b.wav' synth 0.3 sine 110"),
              0);
    for (const char* exs : {"RR01_SL01 Bass.exs", "RR01_SL02 Bass.exs"})
        ASSERT_TRUE(brastel::test::writeFileBytes(source + "/" + exs, "link\t36-47-1-127-bn40\t/Volumes/Old/b.wav\n"));
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string category = std::string(factory.text()) + "/PaneLib/Basses";
    ASSERT_EQ(runCommand("mkdir -p '" + category + "'"), 0);

    // Sublayers "DI" and "Amp" chosen in the window's menus: two tags for the
    // two SL numbers of the EXS names (a count that differs fails the check).
    shown.user.queueMenuEntry(1);
    shown.clickAt(shown.pane->sublayerMenu(0));
    shown.user.queueMenuEntry(3);
    shown.clickAt(shown.pane->sublayerMenu(1));
    shown.user.queuePaths({source});
    shown.user.queuePaths({category});
    // This answer may stay unused, so the test does not check that none are pending.
    shown.user.queueButton(0);  // the "Caution" question, should phase one leave remarks
    shown.clickAt(shown.pane->button(MultichannelImportPane::kStartImport));
    bool finished = false;
    bool askedForSource = false;
    // Searches the whole record, as the chooser and the closing panel are separate requests and
    // lastPanel() would give just one of them.
    for (const auto& r : shown.user.requests()) {
        finished = finished || (r.kind == "panel" && r.message == kConversionFinishedAlert);
        askedForSource = askedForSource ||
                         (r.kind == "file" && r.title == "Single/Separate import: select folder containing EXS files");
    }
    EXPECT_TRUE(askedForSource);
    EXPECT_TRUE(finished) << shown.lastPanel();
    SampleLibrary* library = shown.s.master->sampleDatabase()->findLibrary("PaneLib");
    // Asserted rather than expected, because the next line calls through the pointer.
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->findInstrumentMultisample("Bass"), nullptr);
}

TEST(ProductMultichannelImportPane, PackFolderPacksBesideTheFolderAfterProceed)
{
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    shown.showTab(MultichannelImportPane::kPackingPage);
    const std::string root = brastel::test::makeTempDir("packsource");
    const std::string folder = root + "/Shipping";
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "' && sox -n -r 44100 -b 16 '" + folder +
                         "/tone.wav' synth 0.1 sine 440"),
              0);
    // Declined first: nothing packed.
    shown.user.queuePaths({folder});
    // Button 1 declines and button 0, used in the second round, accepts.
    shown.user.queueButton(1);
    shown.clickAt(shown.pane->button(MultichannelImportPane::kPackFolder));
    EXPECT_EQ(shown.lastPanel(), "Proceed?|Pack folder " + folder + "? ");
    // The archive is expected next to the folder, named after it with ".db" added, and "test -e"
    // fails while it is absent.
    EXPECT_NE(runCommand("test -e '" + root + "/Shipping.db'"), 0);

    shown.user.queuePaths({folder});
    shown.user.queueButton(0);
    shown.clickAt(shown.pane->button(MultichannelImportPane::kPackFolder));
    // "test -s" asks for a file that exists and is not empty.
    EXPECT_EQ(runCommand("test -s '" + root + "/Shipping.db'"), 0);
    SimpleString notice;
    shown.s.master->getNoticeText(1, notice);
    EXPECT_STREQ(notice.text(), "Packing finished successfully.");

    // With "Compress" on, a copy of the folder packs smaller (its audio compressed).
    const std::string copy = root + "/Compressed";
    // The copy has another name, so its archive becomes Compressed.db and Shipping.db remains for
    // comparison.
    ASSERT_EQ(runCommand("cp -r '" + folder + "' '" + copy + "'"), 0);
    shown.clickAt(shown.pane->compressToggle());
    EXPECT_GT(shown.pane->compressToggle()->getValue(), 0.01f);
    shown.user.queuePaths({copy});
    shown.user.queueButton(0);
    shown.clickAt(shown.pane->button(MultichannelImportPane::kPackFolder));
    std::string sizes;
    // stat prints one size per line in argument order, and the blank in the sscanf format also
    // matches the line break between them.
    ASSERT_EQ(runCommand("stat -c %s '" + root + "/Shipping.db' '" + root + "/Compressed.db'", &sizes), 0);
    long plain = 0, compressed = 0;
    ASSERT_EQ(std::sscanf(sizes.c_str(), "%ld %ld", &plain, &compressed), 2) << sizes;
    EXPECT_LT(compressed, plain);
    // The tone went in FLAC-coded, the plain archive kept its WAV.
    EXPECT_EQ(runCommand("grep -q fLaC '" + root + "/Compressed.db'"), 0);
    EXPECT_NE(runCommand("grep -q fLaC '" + root + "/Shipping.db'"), 0);
}

TEST(ProductMultichannelImportPane, ThePatchConversionAndTheUnpackButtonAnswerWithTheirNotices)
{
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    shown.showTab(MultichannelImportPane::kPackingPage);
    shown.clickAt(shown.pane->button(MultichannelImportPane::kConvertPatches));
    // Just the start is compared, since the notice goes on after "under".
    EXPECT_EQ(shown.lastPanel().rfind("Notice|Cannot find Lumiver Library patch library under ", 0), 0u)
        << shown.lastPanel();

    const std::string root = brastel::test::makeTempDir("unpack");
    // A one-byte file is enough here: the test looks at the question and the notice, not at
    // unpacked content.
    ASSERT_TRUE(brastel::test::writeFileBytes(root + "/Lib.db", "x"));
    shown.user.queuePaths({root + "/Lib.db"});
    shown.user.queueButton(0);
    shown.clickAt(shown.pane->button(MultichannelImportPane::kUnpack));
    EXPECT_EQ(shown.lastPanel(), "Notice|Contact software dev");
    // The question came before the notice, so lastPanel() no longer shows it and the record is
    // searched instead.
    bool asked = false;
    for (const auto& r : shown.user.requests())
        asked = asked || (r.kind == "panel" && r.message == "Unpack DB archive " + root + "/Lib.db? ");
    EXPECT_TRUE(asked);
}

TEST(ProductMultichannelImportPane, TheRawImportButtonRunsTheWindowsPartEditorImport)
{
    PaneShown shown;
    ASSERT_TRUE(shown.pane);
    shown.showTab(MultichannelImportPane::kRawImportPage);
    EXPECT_FALSE(shown.pane->button(MultichannelImportPane::kStartImport)->isVisible());
    // Cancelling must end the import: the chooser is still the last request afterwards, with no
    // panel following it.
    shown.user.queueFileCancel();
    shown.clickAt(shown.pane->button(MultichannelImportPane::kRawImport));
    // Asserted because back() on an empty container is undefined.
    ASSERT_FALSE(shown.user.requests().empty());
    EXPECT_EQ(shown.user.requests().back().kind, "file");
    EXPECT_EQ(shown.user.requests().back().title, "Select a WAV or AIF audio file, or folder");

    // A chosen tone is imported into the part as the user's sound.
    const std::string folder = brastel::test::makeTempDir("rawimport");
    const std::string tone = folder + "/Raw_A3.wav";
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 0.5 sine 220"), 0);
    shown.user.queuePaths({tone});
    shown.clickAt(shown.pane->button(MultichannelImportPane::kRawImport));
    std::string report;
    // The report may come some idle turns after the click. Each round scans the requests, then
    // gives the session one turn; if the panel does not appear, report stays empty and the
    // comparison below fails.
    brastel::test::eventually([&] { return !report.empty(); },
                              [&] {
                                  for (const auto& r : shown.user.requests())
                                      if (r.kind == "panel" && r.message.find("successfully imported") != std::string::npos)
                                          report = r.message;
                                  shown.s.idle(1);
                              });
    // The report names the file without its extension: Raw_A3.wav appears as "Raw_A3".
    EXPECT_EQ(report, "1 file(s) successfully imported:   Raw_A3. ");
}

} // namespace productmultichannelimport
