// The product's identity and folders: what its master, its part engines and
// the foundation's identity query answer, the data folder worked out once
// (through a link at "MORVA") and the sound-source roots.
#include "ProductInfo.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TestSupport.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string applicationSupport()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return data ? data : "";
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(VexoProduct, IdentityTextsAreAppendedAndTheFlagCleared)
{
    SimpleString name("x:"), version, shortForm, folder;
    int flag = 7;
    VexoProduct::getProductInfo(&name, &version, &shortForm, &folder, &flag);
    EXPECT_STREQ(name.text(), "x:Brastel");
    EXPECT_STREQ(version.text(), "1.5.0e");
    EXPECT_STREQ(shortForm.text(), "brs");
    EXPECT_EQ(flag, 0);
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    EXPECT_STREQ(folder.text(), data.text());
    // Every text may be left out.
    VexoProduct::getProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(VexoProduct, RegisteredProviderAnswersForTheFoundation)
{
    VexoProduct::registerProductInfo();
    SimpleString name, version, shortForm, folder;
    int flag = 3;
    productInfoProvider().getProductInfo(&name, &version, &shortForm, &folder, &flag);
    EXPECT_STREQ(name.text(), "Brastel");
    EXPECT_STREQ(version.text(), "1.5.0e");
    EXPECT_STREQ(shortForm.text(), "brs");
    EXPECT_EQ(flag, 0);
    registerProductInfoProvider(nullptr);
    SimpleString fallbackVersion;
    productInfoProvider().getProductInfo(nullptr, &fallbackVersion, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fallbackVersion.isEmpty());
}

// The first call decides the folder: "MORVA" is a link to a folder elsewhere,
// which is followed; the product's folder is made inside its target, and the
// answer stays the same after the link is gone. Run in a fresh process, since
// the folder is worked out once per process.
int checkDataFolderThroughLink()
{
    const std::string maker = applicationSupport() + "/Quillmont";
    mkdir(maker.c_str(), 0700);
    const std::string elsewhere = brastel::test::makeTempDir("morva");
    unlink((maker + "/MORVA").c_str());
    if (symlink(elsewhere.c_str(), (maker + "/MORVA").c_str()) != 0)
        return 1;
    SimpleString first;
    VexoProduct::getProductDataFolder(first);
    if (std::string(first.text()) != elsewhere + "/Brastel" || !isFolder(elsewhere + "/Brastel"))
        return 2;
    unlink((maker + "/MORVA").c_str());
    SimpleString again;
    VexoProduct::getProductDataFolder(again);
    if (std::string(again.text()) != first.text())
        return 3;
    StringList* roots = VexoProduct::getSoundSourceRoots();
    if (roots == nullptr || roots->count() != 1 ||
        std::string(roots->textAt(0)) != elsewhere + "/Brastel/Soundsources")
        return 4;
    if (VexoProduct::getSoundSourceRoots() != roots || roots->count() != 1)
        return 5;
    return 0;
}

TEST(VexoProductDeathTest, DataFolderFollowsTheLinkAndIsWorkedOutOnce)
{
    ASSERT_FALSE(applicationSupport().empty());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(checkDataFolderThroughLink()), ::testing::ExitedWithCode(0), "");
}

} // namespace
