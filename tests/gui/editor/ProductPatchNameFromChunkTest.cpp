// The part's patch name in the name bar after a host restores the plug-in's state: the
// product's plug-in started by the test host through its entry point, its editor open
// on the part, a chunk the plug-in wrote with that part's patch renamed by python3 handed
// back as a host does; the part's name bar row shows the new name after the next editor
// idle, and the other parts' rows keep theirs.
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartLevelPanes.h"
#include "PolyLineViews.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "VstAbi.h"

#include <gtest/gtest.h>

#include <string>

namespace productpatchnamechunk {

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;

std::string shownName(PartEditor* editor)
{
    auto* row = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    if (!row || !row->nameBar() || !row->nameBar()->nameLabel)
        return "<no name bar>";
    return row->nameBar()->nameLabel->text();
}

class ProductPatchNameFromChunk : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override
    {
        if (!dir.empty())
            runCommand("rm -rf '" + dir + "'");
    }
    PartEditorInstalled installed;
    producteditor::Session s;
    std::string dir;
};

TEST_P(ProductPatchNameFromChunk, ARestoredStateShowsThePartsPatchNameInItsNameBarAfterTheNextIdle)
{
    const int part = GetParam();
    const int other = part == 0 ? 7 : 0;
    ASSERT_TRUE(s.open());
    PartEditor* otherEditor = productlayer::showLayerA(s, other);
    ASSERT_NE(otherEditor, nullptr);
    PartEditor* editor = productlayer::showLayerA(s, part);
    ASSERT_NE(editor, nullptr);
    const std::string otherBefore = shownName(otherEditor);
    const std::string name = "Glass Harp Rise";
    ASSERT_NE(shownName(editor), name);

    // The state as the plug-in gives it to a host, the part's patch renamed outside.
    void* data = nullptr;
    const auto length = s.host.dispatch(kPluginGetChunk, 0, 0, &data);
    ASSERT_GT(length, 1);
    dir = makeTempDir("chunkname");
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/saved.xml",
                                              std::string(static_cast<const char*>(data), std::size_t(length - 1))));
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " '" +
                         brastel::test::sourcePath("tests/gui/editor/scripts/rename_chunk_patch.py") + "' '" + dir +
                         "/saved.xml' '" + dir + "/renamed.xml' " + std::to_string(part) + " '" + name + "'"),
              0);
    std::string renamed = readFileBytes(dir + "/renamed.xml");
    ASSERT_FALSE(renamed.empty());

    // Handed back as a host restores a project.
    ASSERT_EQ(s.host.dispatch(kPluginSetChunk, 0, VstIntPtr(renamed.size() + 1), renamed.data()), 1);
    s.idle(1);
    EXPECT_EQ(shownName(editor), name);
    EXPECT_EQ(shownName(otherEditor), otherBefore);
    // What a musician reads on the part's page is the bar's own label, drawn in the row.
    auto* row = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isOpen());
    EXPECT_NE(s.driver->dumpTree().find(name), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PartsZeroAndSeven, ProductPatchNameFromChunk, ::testing::Values(0, 7));

} // namespace productpatchnamechunk
