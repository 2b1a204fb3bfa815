// The user's tag folder of the sound-source libraries: the instrument index
// built after it is given keeps every library's added tags there.
#include "Index.h"
#include "LibraryIndex.h"
#include "SampleDatabase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;

TEST(SampleDatabaseTags, InstrumentIndexKeepsTagsInTheUsersFolder)
{
    const std::string root = makeTempDir("tags");
    const std::string tags = root + "/Settings Library/User Tags";
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Sounds/Keys' '" + root + "/Settings Library'"), 0);

    SampleDatabase with(0);
    ASSERT_NE(with.addLibrary((root + "/Sounds/Keys").c_str(), 0, nullptr, 0), nullptr);
    with.setUserTagsFolder(tags.c_str());
    Index* index = with.getInstrumentIndex();
    ASSERT_EQ(index->libraryCount(), 1);
    const SimpleString* supplement = index->libraryAt(0)->supplementPath;
    ASSERT_NE(supplement, nullptr);
    EXPECT_EQ(std::string(supplement->text()), tags + "/zmap.index");
    EXPECT_EQ(runCommand("test -d '" + tags + "'"), 0);  // made when missing

    // Without a tag folder the libraries have no supplement.
    SampleDatabase without(0);
    ASSERT_NE(without.addLibrary((root + "/Sounds/Keys").c_str(), 0, nullptr, 0), nullptr);
    Index* plain = without.getInstrumentIndex();
    ASSERT_EQ(plain->libraryCount(), 1);
    EXPECT_EQ(plain->libraryAt(0)->supplementPath, nullptr);
}

}  // namespace
