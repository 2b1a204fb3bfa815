/*
 * Builds fake plug-in and library folders on disk and compares the update request made from them,
 * character for character. The fixture clears the library data, sets a loopback service address
 * and points at an executable path inside a temporary plug-in folder; each test then adds bundles
 * and libraries before it asks for the request. Library data lives under the application support
 * path rather than the temporary folder, so it outlasts a test. The last test calls the library
 * scan directly and reads its records one by one.
 */
#include "UpdateCheckRequest.h"

#include "LibraryVersions.h"
#include "ProductList.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <string>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

const char kBase[] = "http://127.0.0.1:8/updates/";

void makeFile(const std::string& path, const std::string& text)
{
    // The inner single quotes keep folder names with spaces, such as "Settings Library", in one
    // piece; a path holding a quote would break the command. A failed assertion leaves this helper
    // but not the test that called it.
    ASSERT_EQ(runCommand("mkdir -p \"$(dirname '" + path + "')\""), 0);
    ASSERT_TRUE(writeFileBytes(path, text));
}

// A bundle folder with its version in Contents/Info.plist.
void makeBundle(const std::string& path, const std::string& version)
{
    makeFile(path + "/Contents/Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
             "<key>CFBundleVersion</key>\n<string>" + version + "</string>\n</dict>\n</plist>\n");
}

std::string dataFolder(const char* kind)
{
    SimpleString folder(nullptr, SimpleString::zeroed);
    applicationSupportPath(folder, "Quillmont", 1);
    return std::string(folder.text()) + "/" + kind;
}

// A core library N of the sample-engine data folder.
void makeLibrary(const std::string& name, const std::string& instrument, const std::string& patchesVersion,
                 const char* soundsFolder, const std::string& soundsVersion)
{
    const std::string library = dataFolder("MORVA") + "/" + name;
    // The fixed attributes come back in the scan test: 2 and 1 as the instrument minimum, 5 as the
    // master minimum, 1234 as the size.
    makeFile(library + "/Settings Library/Patches/Factory/" + name + " Library/prop.xml",
             "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
             "<xpander  instr=\"" + instrument + "\"  minInstrMajorVers=\"2\"  minInstrMinorVers=\"1\"  "
             "minMasterMajorVers=\"5\"  minMasterMinorVers=\"6\"  size=\"1234\"  vers=\"" + patchesVersion
                 + "\"  abbr=\"BRSX\" >\n</xpander>\n");
    // A null folder makes a library without sound sources. The extra second line shows that only
    // the first line counts as the version.
    if (soundsFolder)
        makeFile(library + "/Soundsources/Factory/" + soundsFolder + "/version.txt", soundsVersion + "\nsecond\n");
}

class UpdateCheckRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, a library left by an earlier test would turn an expected 0.0 into its own
        // version.
        runCommand("rm -rf '" + dataFolder("MORVA") + "' '" + dataFolder("KIVO") + "'");
        setUpdateServiceAddress(kBase);
        plugins = makeTempDir("plugins") + "/VST";
        // No test creates this file: the request is worked out from the path alone, and the VST
        // folder in it decides which kind of bundle is looked for.
        executable = plugins + "/Brastel.vst/Contents/x86_64-linux/Brastel.so";
    }
    void TearDown() override { setUpdateServiceAddress(nullptr); }

    std::string request(bool automatic = false)
    {
        LibraryVersionList scratch;
        SimpleString out(nullptr, SimpleString::zeroed);
        EXPECT_TRUE(buildUpdateCheckRequestFor(executable.c_str(), scratch, automatic, out));
        return out.text();
    }

    std::string plugins;
    std::string executable;
};

} // namespace

TEST(ProductList, SixProductsInTheirOrder)
{
    // Positions matter as much as names, since the scan test below picks its products with at(2)
    // and at(4).
    ProductList products;
    ASSERT_EQ(products.count(), 6);
    EXPECT_STREQ(products.at(2)->name.text(), "Brastel");
    EXPECT_EQ(products.at(2)->dataFolderKind, 1);
    EXPECT_STREQ(products.at(0)->displayName.text(), "Tolvane QDX");
    EXPECT_EQ(products.at(0)->dataFolderKind, 0);
    EXPECT_STREQ(products.at(5)->displayName.text(), "qqq");
    EXPECT_EQ(products.at(6), nullptr);
    EXPECT_EQ(products.at(-1), nullptr);
}

TEST_F(UpdateCheckRequest, OnlyThisInstrumentWithItsCoreLibrary)
{
    makeBundle(plugins + "/Brastel.vst", "2.1.0");
    EXPECT_EQ(request(), std::string(kBase) + "checkForUpdates.php?Brastel version=2.1.0&Patches_Brastel Library=0.0");
    // Position 0 means the text starts this way; what follows the version is left open here.
    EXPECT_EQ(request(true).find(std::string(kBase) + "autoCheckForUpdates.php?Brastel version=2.1.0"), 0u);

    makeLibrary("Brastel", "Brastel", "1.4", "Brastel Library", "3.2");
    EXPECT_EQ(request(), std::string(kBase)
                             + "checkForUpdates.php?Brastel version=2.1.0&Patches_Brastel Library=1.4"
                               "&Soundsources_Brastel Library=3.2");
}

TEST_F(UpdateCheckRequest, CoreLibraryVersionFileIsTheFallbackAndProductsAreJoinedOnce)
{
    makeBundle(plugins + "/Brastel.vst", "2.1.0");
    makeBundle(plugins + "/Halvora.vst", "1.0.5");
    makeBundle(plugins + "/Lumiver.component", "9.9");  // not a VST bundle: passed over here
    makeLibrary("Brastel", "Brastel", "1.4", "Core Library", "7.7");
    // Halvora comes first although its bundle was made second, so the product list sets the order.
    // The sounds version 7.7 is found in "Core Library" because no "Brastel Library" folder exists
    // under Soundsources.
    EXPECT_EQ(request(), std::string(kBase)
                             + "checkForUpdates.php?Halvora version=1.0.5&Patches_Halvora Library=0.0"
                               "&Brastel version=2.1.0&Patches_Brastel Library=1.4"
                               "&Soundsources_Brastel Library=7.7");
}

TEST_F(UpdateCheckRequest, BundlesOutsideVstFoldersAreComponents)
{
    // Both paths replace those of SetUp, and they must change together because the executable has
    // to lie inside the bundle folder.
    plugins = makeTempDir("plugins") + "/Components";
    executable = plugins + "/Brastel.component/Contents/x86_64-linux/Brastel.so";
    makeBundle(plugins + "/Brastel.component", "3.0");
    makeBundle(plugins + "/Brastel.vst", "1.0");
    EXPECT_EQ(request(), std::string(kBase) + "checkForUpdates.php?Brastel version=3.0&Patches_Brastel Library=0.0");
}

TEST_F(UpdateCheckRequest, NothingInstalledAndOffline)
{
    EXPECT_EQ(request(), std::string(kBase) + "checkForUpdates.php?");
    setUpdateServiceAddress("");
    LibraryVersionList scratch;
    // Starting from "old" proves that a refused request empties the text instead of leaving it as
    // it was.
    SimpleString out("old");
    EXPECT_FALSE(buildUpdateCheckRequestFor(executable.c_str(), scratch, false, out));
    EXPECT_STREQ(out.text(), "");
}

TEST_F(UpdateCheckRequest, LibraryScansReadPropertiesAndExpansions)
{
    makeLibrary("Brastel", "Brastel", "1.4", "Brastel Library", "3.2");
    const std::string patches = dataFolder("MORVA") + "/Brastel/Settings Library/Patches/Factory";
    makeFile(patches + "/Deep Bass Library/version.txt", "0.9\n");
    makeFile(dataFolder("MORVA") + "/Brastel/Soundsources/Factory/Deep Bass Library/version.txt", "0.8\n");
    makeFile(patches + "/Own Instrument Library/version.txt", "4.0\n");
    // This library names another instrument, so it must stay out of Brastel's list, which ends up
    // with two records.
    makeFile(patches + "/Own Instrument Library/prop.xml", "<xpander instr=\"Other\" />");
    makeFile(patches + "/NoVersion/readme.txt", "x");
    makeLibrary("Other", "Varnet", "5.5", nullptr, "");

    ProductList products;
    LibraryVersionList list;
    ASSERT_EQ(collectLibraryVersions(list, *products.at(2), 0), 1);
    ASSERT_EQ(list.count(), 2);
    const LibraryVersionRecord& core = list.recordAt(0);
    EXPECT_STREQ(core.name, "Brastel");
    EXPECT_EQ(core.major, 2);
    EXPECT_EQ(core.minor, 1);
    EXPECT_EQ(core.size, 1234);
    // The file says BRSX; three letters are kept.
    EXPECT_STREQ(core.abbreviation, "BRS");
    EXPECT_STREQ(core.patchesVersion, "1.4");
    EXPECT_STREQ(core.soundSourceVersion, "3.2");
    EXPECT_EQ(std::string(core.folder), dataFolder("MORVA") + "/Brastel");
    const LibraryVersionRecord& expansion = list.recordAt(1);
    EXPECT_STREQ(expansion.name, "Deep Bass");
    EXPECT_STREQ(expansion.patchesVersion, "0.9");
    EXPECT_STREQ(expansion.soundSourceVersion, "0.8");
    // Deep Bass has no prop.xml of its own, yet it reports the same major version as the core
    // library.
    EXPECT_EQ(expansion.major, 2);

    // Scan mode 1: every other instrument's library, with the master's minimum.
    ASSERT_EQ(collectLibraryVersions(list, *products.at(2), 1), 1);
    // One record, not three: each scan replaces what the list held before.
    ASSERT_EQ(list.count(), 1);
    EXPECT_STREQ(list.recordAt(0).name, "Other");
    EXPECT_EQ(list.recordAt(0).major, 5);
    EXPECT_STREQ(list.recordAt(0).soundSourceVersion, "");
    // A product without its own library answers 0 in scan mode 2.
    EXPECT_EQ(collectLibraryVersions(list, *products.at(4), 0), 0);
    list.release();
    EXPECT_EQ(list.count(), 0);
}
