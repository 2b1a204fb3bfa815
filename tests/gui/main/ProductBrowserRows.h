#pragma once
// The first part's "Browser" page of the product's editor, as a musician reaches it: the first
// main page shown, the part editor's browser page chosen, and rows clicked at their
// window positions.
#include "AttributeList.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PatchBrowserPane.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace producteditor {

// The opened session's part 0 browser page shown; its patch browser (null when the
// editor has none).
inline PatchBrowserPane* showPartZeroBrowser(Session& s)
{
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    if (!window)
        return nullptr;
    window->showMainPage(0);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    if (!editor)
        return nullptr;
    editor->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    return dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
}

// The middle of the row's name, at its window position.
inline kit::Point browserRowPoint(BrowserPane* browser, int row)
{
    TextList* list = browser->itemList()->getList();
    const kit::Rect r = list->getViewSize();
    const double y = r.top + 2 + (row - list->getTopLine() + 0.5) * list->getLineHeight();
    return list->localToFrame(kit::Point(r.left + 30, y));
}

// A click in the middle of the row's name, at its window position.
inline void clickBrowserRow(Session& s, BrowserPane* browser, int row)
{
    const kit::Point at = browserRowPoint(browser, row);
    s.driver->click(at.x, at.y);
}

struct TaggedPatch {
    const char* library;
    const char* name;
    const char* tags;
};

// Patch libraries in the data folder of the test's home (those there before are
// removed), saved by the product's own part engine with their tags.
template <std::size_t N>
void saveTaggedPatches(const TaggedPatch (&patches)[N])
{
    Session writer;
    ASSERT_TRUE(writer.open());
    SimpleString data;
    writer.master->getDataFolder(data);
    ASSERT_EQ(std::string(data.text()).rfind(brastel::test::sandboxDir(), 0), 0u) << data.text();
    const std::string folder = std::string(data.text()) + "/Settings Library/Patches";
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + folder + "'"), 0);
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    for (const TaggedPatch& patch : patches) {
        const std::string library = folder + "/" + patch.library;
        brastel::test::makeFolders(library);
        AttributeList tags;
        tags.fromString(patch.tags, true);
        const std::string path = library + "/" + patch.name + ".prt_brs";
        ASSERT_EQ(part->savePatchFile(path.c_str(), &tags, nullptr, 0), 1) << path;
    }
}

} // namespace producteditor
