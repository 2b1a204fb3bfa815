// The menus of the multichannel import and the batch imports, as the
// command-line tool runs them with the project's fake converter.
#include "ConversionDriver.h"
#include "ImportMenus.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ToneSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace import_menus {

// Plain vectors let one EXPECT_EQ compare a whole list and print both sides when they differ.
std::vector<std::string> texts(const StringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.textAt(i));
    return out;
}

StringList listOf(const std::vector<std::string>& texts)
{
    StringList list;
    for (const std::string& text : texts)
        list.addCString(text.c_str());
    return list;
}

} // namespace import_menus

TEST(ImportMenus, ChannelMenusStartOnTheLAndRItemsOfTheirSublayer)
{
    StringList items;
    importChannelMenuItems(items);
    ASSERT_EQ(items.count(), 9);
    EXPECT_STREQ(items.textAt(8), "(not used)");
    for (int i = 0; i < kImportChannelMenus; ++i) {
        // The menus go in pairs, L on even and R on odd numbers: menu 5 gives 5 / 2 + 1 = 3 and is
        // odd, so it starts on "Sublayer 3 R".
        const std::string expected = "Sublayer " + std::to_string(i / 2 + 1) + (i % 2 == 0 ? " L (or mono)" : " R");
        EXPECT_EQ(items.textAt(importChannelMenuChoice(i)), expected) << i;
    }
    // Stored choices come back; the defaults are stored again afterwards.
    int channels[kImportChannelMenus] = {8, 8, 0, 1, 2, 3, 4, 5};
    int sublayers[kImportSublayerMenus] = {1, 2, 0, 0};
    // The numbers are positions in the item list. The two 8s put the first two channels on "(not
    // used)", and the 0 puts the third on the L item of sublayer 1. Only the channel choices are
    // read back below.
    storeImportMenuChoices(channels, kImportChannelMenus, sublayers, kImportSublayerMenus);
    for (int i = 0; i < kImportChannelMenus; ++i)
        EXPECT_EQ(importChannelMenuChoice(i), channels[i]) << i;
    // By default menu i stands on item i. The stored choices outlast this test, so without this
    // step the check of the defaults at its top would fail if it ran again in the same process.
    for (int i = 0; i < kImportChannelMenus; ++i)
        channels[i] = i;
    storeImportMenuChoices(channels, kImportChannelMenus, sublayers, kImportSublayerMenus);
}

TEST(ImportMenus, WithoutSublayerTagsTheSublayerMenuOffersTheUsualTags)
{
    SampleDatabase database(0);
    // Runs once without an index and once with the index of an empty database; both must fall back
    // to the same four items. The cast is needed because the list must have one element type, and
    // a bare nullptr has a type of its own.
    for (Index* index : {static_cast<Index*>(nullptr), database.getInstrumentIndex()}) {
        StringList items;
        importSublayerMenuItems(index, items);
        EXPECT_EQ(import_menus::texts(items), (std::vector<std::string>{"(not used)", "DI", "Mic", "Amp"}));
    }
}

TEST(ImportMenus, ChosenTextsAndChannelAssignments)
{
    using import_menus::listOf;
    using import_menus::texts;
    struct Case {
        std::vector<std::string> chosen;
        std::vector<std::string> assignments;
    };
    // Unused channels at the end are cut off, so eight of them leave an empty list. In the last
    // case five choices become four: the gaps before the last used channel stay, and the empty
    // text in one of them is written as "(not used)".
    const std::vector<Case> cases = {
        {std::vector<std::string>(8, "(not used)"), {}},
        {{"Sublayer 1 L (or mono)", "Sublayer 1 R", "(not used)", "(not used)"},
         {"Sublayer 1 L (or mono)", "Sublayer 1 R"}},
        // An unused channel between used ones keeps the later labels on their channels.
        {{"(not used)", "Sublayer 1 L (or mono)", "", "Sublayer 2 L (or mono)", "(not used)"},
         {"(not used)", "Sublayer 1 L (or mono)", "(not used)", "Sublayer 2 L (or mono)"}},
    };
    for (const Case& c : cases) {
        StringList out;
        importChannelAssignments(listOf(c.chosen), out);
        EXPECT_EQ(texts(out), c.assignments);
    }
    StringList tags;
    // Tags work the other way from channels: unused and empty entries are dropped wherever they
    // stand, and the rest move up in order.
    importChosenTexts(listOf({"DI", "(not used)", "", "Amp"}), tags);
    EXPECT_EQ(texts(tags), (std::vector<std::string>{"DI", "Amp"}));
}

TEST(ImportMenus, TheBatchImportAsksOnceForTheSubfoldersInListingOrder)
{
    const std::string dir = brastel::test::makeTempDir("importbatch");
    const std::string batch = dir + "/Batch";
    // Created out of order and in mixed case. The expected listing is Alto, bass, Cello, which
    // ignores case; a plain byte comparison would put bass last.
    for (const char* name : {"bass", "Cello", "Alto"}) {
        const std::string folder = batch + "/" + name;
        brastel::test::runCommand("mkdir -p '" + folder + "/samples'");
        ASSERT_TRUE(tone_sources::soxTone(folder + "/samples/t.wav", 220.0, 0.2));
        brastel::test::writeFileBytes(folder + "/RR01 " + name + ".exs", "link\t36-47-1-127-bn40\t/Old/t.wav\n");
    }
    SimpleString factory;
    ConversionDriver::factoryFolder(factory);
    const std::string destination = std::string(factory.text()) + "/Batched/Strings";
    brastel::test::runCommand("mkdir -p '" + destination + "'");
    const std::string command = std::string(BRASTEL_AUTHOR) + " import-exs-folder '" + batch + "' --batch --dest '" +
                                destination + "' --sublayer DI --converter '" + BRASTEL_FAKE_CONVERTER + "'";
    int status = -1;
    // With this option the question is answered with Cancel. The one question names all three
    // folders, and after it the tool must exit with 1 and never reach the closing notice.
    const std::string declined = render_commands::runJoined(command + " --cancel-on-remarks", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(declined.find("Caution: Convert these folders; Alto; bass; Cello\nAnswered Cancel"), std::string::npos)
        << declined;
    EXPECT_EQ(declined.find("Batch  conversion finished"), std::string::npos);

    // The same command without the option goes ahead, so the only difference between the two runs
    // is the answer.
    const std::string said = render_commands::runJoined(command, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("Notice: Batch  conversion finished\n3 converted"), std::string::npos) << said;
    // Each subfolder of the batch becomes a folder of its own in the destination; runCommand gives
    // 0 when test -d finds it.
    for (const char* name : {"Alto", "bass", "Cello"})
        EXPECT_EQ(brastel::test::runCommand("test -d '" + destination + "/" + name + "'"), 0) << name << "\n" << said;
}
