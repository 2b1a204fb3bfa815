// The attribute tools of the browser on part 0's "Browser" page of the product's own
// editor, with the master's "designer" switch on: the browser's "Attribute Tools"
// label opens the pane, a type is renamed over the listed patches by the pane's menus
// and button (answered by the scripted responder), and the library's index file is
// compared with a python rename of the file before it; the master's patch index then
// gives the new type.
#include "AttributeList.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "PartParameterLayout.h"
#include "PatchBrowserPane.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "RenameAttributePane.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const producteditor::TaggedPatch kToolPatches[] = {
    {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Genre=Ambient;"},
    {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;Mood=Clear;"},
    {"Beta", "Dark Pad", "Type=Pad;Genre=Film;"},
};

kit::Point middleOfView(kit::View* view)
{
    const kit::Rect r = view->frameRect();
    return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

constexpr int kDesignerParameter = MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner;

// The designer switch (a stored setting) and the process-wide flag back off for the
// tests after this one.
struct DesignerModeReset {
    explicit DesignerModeReset(producteditor::Session& session) : s(session) {}
    ~DesignerModeReset()
    {
        if (s.master)
            s.master->setParameter(kDesignerParameter, 0, 1, 0.0f);
        setSoundDesignerMode(false);
    }
    producteditor::Session& s;
};

// The product's editor in designer mode over the saved patches, part 0's browser shown.
class ProductAttributeTools : public ::testing::Test {
protected:
    // The session is made after the patches were saved by a session of their own.
    void openDesignerBrowser()
    {
        producteditor::saveTaggedPatches(kToolPatches);
        if (HasFatalFailure())
            return;
        DadudOzuduv::releaseSearchIndexes();
        session = std::make_unique<producteditor::Session>();
        reset = std::make_unique<DesignerModeReset>(*session);
        session->designer = true;
        ASSERT_TRUE(session->open());
        browser = producteditor::showPartZeroBrowser(*session);
        ASSERT_NE(browser, nullptr);
    }
    PartEditorInstalled installed;
    std::unique_ptr<producteditor::Session> session;
    std::unique_ptr<DesignerModeReset> reset;
    PatchBrowserPane* browser = nullptr;
};

TEST_F(ProductAttributeTools, ATypeRenamedOverTheListedPatchesRewritesTheIndexAsPythonDoes)
{
    openDesignerBrowser();
    if (HasFatalFailure())
        return;
    producteditor::Session& s = *session;
    ASSERT_NE(browser->attributeToolsButton(), nullptr) << "the designer's label";
    ASSERT_TRUE(GOPane::isShownInFrame(browser->attributeToolsButton()));
    Index* index = DadudOzuduv::patchIndex();
    ASSERT_NE(index, nullptr);
    std::string alphaIndex;
    for (int i = 0; i < index->libraryCount(); ++i)
        if (std::string(index->libraryAt(i)->libraryName.text()) == "Alpha")
            alphaIndex = index->libraryAt(i)->indexPath.text();
    ASSERT_FALSE(alphaIndex.empty());
    const std::string scratch = brastel::test::makeTempDir("attribute-tools");
    ASSERT_EQ(brastel::test::runCommand("cp '" + alphaIndex + "' '" + scratch + "/before'"), 0);

    kit::Point at = middleOfView(browser->attributeToolsButton());
    s.driver->click(at.x, at.y);
    s.idle(1);
    RenameAttributePane* pane = browser->attributeToolsPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(pane->oldTypeMenu()));

    kit::ScriptedResponder responder;
    kit::setModalResponder(&responder);
    kit::connectPlatformPanels();
    // The old-type menu fills as it opens: Genre, Mood, Type; "Mood" chosen.
    responder.queueMenuEntry(1);
    at = middleOfView(pane->oldTypeMenu());
    s.driver->click(at.x, at.y);
    s.idle(1);
    SimpleString chosen;
    RenameAttributePane::chosenText(pane->oldTypeMenu(), chosen);
    ASSERT_STREQ(chosen.text(), "Mood");
    pane->newTypeField()->setText("Feel");
    responder.queueButton(0);
    StyledTextLabel* rename = pane->buttonOfTool(3);
    ASSERT_TRUE(GOPane::isShownInFrame(rename));
    at = middleOfView(rename);
    s.driver->click(at.x, at.y);
    s.idle(2);
    kit::setModalResponder(nullptr);
    platformSetAlertHandler(nullptr);
    const std::vector<std::string> panels = [&] {
        std::vector<std::string> out;
        for (const auto& r : responder.requests())
            if (r.kind == "panel")
                out.push_back(r.title + ": " + r.message);
        return out;
    }();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0], "Caution: Change type name Mood to Feel?");
    EXPECT_EQ(panels[1], "Notice: Changed 2 items");

    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/rename_attribute_type.py");
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + scratch + "/before' '" + alphaIndex + "' Mood Feel 2>&1";
    std::string output;
    EXPECT_EQ(brastel::test::runCommand(command, &output), 0) << command << "\n" << output;

    LibraryItemRef glass;
    glass.setName("Glass Keys");
    glass.library.assign("Alpha");
    ASSERT_TRUE(index->lookupItem(glass, 1, nullptr));
    EXPECT_TRUE(glass.attributes.contains("Feel", "Bright"));
    EXPECT_TRUE(glass.attributes.contains("Feel", "Clear"));
    EXPECT_FALSE(glass.attributes.contains("Mood"));
}

// Repair Osc Type: the index's stale "Osc Type" of a listed patch is recomputed from
// the patch file the product's part wrote, found through the index's own folder and
// extension; the other patches, whose type is right, are left as they are.
TEST_F(ProductAttributeTools, RepairOscTypeRecomputesAStaleTypeFromThePatchFile)
{
    openDesignerBrowser();
    if (HasFatalFailure())
        return;
    producteditor::Session& s = *session;
    Index* index = DadudOzuduv::patchIndex();
    ASSERT_NE(index, nullptr);
    const auto oscTypeOf = [&](const char* library, const char* name) {
        LibraryItemRef item;
        item.setName(name);
        item.library.assign(library);
        SimpleString value("", SimpleString::zeroed);
        if (!index->lookupItem(item, 1, nullptr) || item.attributes.getFirstValue("Osc Type", value) < 0)
            return std::string("<none>");
        return std::string(value.text());
    };
    // The patches were saved from a part in its starting state: the type the engine
    // itself gives that state is the one each patch file holds.
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    // Warm Pad saved again with its first layer playing, so that a layer decides.
    part->setParameterAndNotifyHooks(PartLayout::layerFirstIndex(0) + PartLayout::kLayerSwitchOffset, 0, 0, 1.0f);
    const std::string built = part->liveOscType();
    {
        std::string folder;
        for (int i = 0; i < index->libraryCount(); ++i)
            if (std::string(index->libraryAt(i)->libraryName.text()) == "Alpha")
                folder = index->libraryAt(i)->folder.text();
        ASSERT_FALSE(folder.empty());
        AttributeList tags;
        tags.fromString(kToolPatches[0].tags, true);
        const std::string path = folder + "/Warm Pad.prt_brs";
        ASSERT_EQ(part->savePatchFile(path.c_str(), &tags, nullptr, 0), 1) << path;
    }
    // Warm Pad's entry carries a stale type, in memory and in the index file; Glass
    // Keys carries none, so the repair passes it by.
    const std::string other = oscTypeOf("Alpha", "Glass Keys");
    const std::string stale = built == "Sample Only" ? "Synth Only" : "Sample Only";
    {
        LibraryItemRef item;
        item.setName("Warm Pad");
        item.library.assign("Alpha");
        ASSERT_TRUE(index->lookupItem(item, 1, nullptr));
        item.attributes.setAttribute("Osc Type", stale.c_str(), false);
        ASSERT_EQ(index->replaceItemInMemory(item), 1);
        ASSERT_EQ(index->writeMemoryIndexToDisk(), 1);
    }
    ASSERT_EQ(oscTypeOf("Alpha", "Warm Pad"), stale);

    kit::Point at = middleOfView(browser->attributeToolsButton());
    s.driver->click(at.x, at.y);
    s.idle(1);
    RenameAttributePane* pane = browser->attributeToolsPane();
    ASSERT_NE(pane, nullptr);
    kit::ScriptedResponder responder;
    kit::setModalResponder(&responder);
    kit::connectPlatformPanels();
    responder.queueButton(0);
    StyledTextLabel* repair = pane->buttonOfTool(12);
    ASSERT_TRUE(GOPane::isShownInFrame(repair));
    at = middleOfView(repair);
    s.driver->click(at.x, at.y);
    // Read before the idle calls run the queued index rebuild: the repair itself wrote it.
    const std::string repaired = oscTypeOf("Alpha", "Warm Pad");
    s.idle(2);
    kit::setModalResponder(nullptr);
    platformSetAlertHandler(nullptr);
    std::vector<std::string> panels;
    for (const auto& r : responder.requests())
        if (r.kind == "panel")
            panels.push_back(r.title + ": " + r.message);
    ASSERT_GE(panels.size(), 2u);
    EXPECT_EQ(panels[0], "Caution: Repair Osc Type attrib of all listed patches?");
    EXPECT_EQ(panels[1], "Notice: Finished repairing  Osc Type attrib");

    EXPECT_EQ(repaired, built);
    EXPECT_EQ(oscTypeOf("Alpha", "Warm Pad"), built);
    EXPECT_EQ(oscTypeOf("Alpha", "Glass Keys"), other);
}

} // namespace
