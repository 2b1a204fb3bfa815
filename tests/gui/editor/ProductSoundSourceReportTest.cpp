// The sound-source use report of the attribute tools, reached through the product: a
// factory sound library in the data folder's "Soundsources/Factory", the editor opened
// with the master's "designer" switch on; part 0's layer A page, its source picture
// clicked to show the layer's sound-source browser, the attribute tools opened by their
// label and "Generate SS Report" clicked. The window hands the browser the patch search
// index as the report's patch data, so the tool goes past that refusal to the choice of
// a single library.
#include "BrowserSort.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "LayerEditPane.h"
#include "LayerSourcePane.h"
#include "MasterParamBlocks.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PlatformStandIn.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "ProductPaneSupport.h"
#include "RenameAttributePane.h"
#include "SampleDatabaseWithSpigots.h"
#include "SoundDesignerMode.h"
#include "SoundSourceBrowserPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace productsoundsourcereport {

constexpr const char* kSourceLibrary = "ReportSounds";
constexpr int kDesignerParameter = MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner;

// The master's "designer" switch (a stored setting), the process-wide flag, the
// temporary folder, the report names and the system's opener back as they were.
struct Restore {
    ~Restore()
    {
        if (master)
            master->setParameter(kDesignerParameter, 0, 1, 0.0f);
        setSoundDesignerMode(false);
        setBrowserRandomSource(nullptr);
        platformSetUrlOpener(nullptr);
        kit::setModalResponder(nullptr);
        platformSetAlertHandler(nullptr);
        if (hadTmp)
            setenv("TMPDIR", tmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    DadudOzuduv* master = nullptr;
    bool hadTmp = std::getenv("TMPDIR") != nullptr;
    std::string tmp = hadTmp ? std::getenv("TMPDIR") : "";
};

std::string dataFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return data.text();
}

// The factory sound library, written by the fixture script and added to the database
// as the product adds a library folder.
void installFactorySounds()
{
    const std::string factory = dataFolder() + "/Soundsources/Factory";
    brastel::test::makeFolders(factory);
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tools/fixtures/layer_sources.py") + "' '" + factory +
                                "' " + kSourceLibrary;
    ASSERT_EQ(brastel::test::runCommand(command), 0) << command;
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();
    database->addLibraryFolder((factory + "/" + kSourceLibrary).c_str());
    ASSERT_NE(database->findLibrary(kSourceLibrary), nullptr);
}

TEST(ProductSoundSourceReport, TheLayersSoundSourceBrowserRunsGenerateSSReportWithTheWindowsPatchData)
{
    PartEditorInstalled installed;
    installFactorySounds();
    if (HasFatalFailure())
        return;
    DadudOzuduv::releaseSearchIndexes();

    producteditor::Session s;
    s.designer = true;
    // Destroyed before the session: the designer switch goes off on a live master.
    Restore restore;
    const std::string reports = brastel::test::makeTempDir("ssreport");
    setenv("TMPDIR", reports.c_str(), 1);
    std::uint32_t next = 777;
    setBrowserRandomSource([next]() mutable { return next++; });
    std::vector<std::string> opened;
    platformSetUrlOpener([&opened](const char* url) {
        opened.push_back(url);
        return true;
    });

    PartEditor* editor = productpane::openOnLayerA(s, false);
    restore.master = s.master;
    ASSERT_NE(editor, nullptr);
    LayerEditPane* layer = productlayer::layerPane(editor, 0);
    ASSERT_NE(layer, nullptr);
    auto* source = dynamic_cast<LayerSourcePane*>(layer->sourcePane());
    ASSERT_NE(source, nullptr);
    // The picture belongs to the sample view: the layer's kind switch shows it first.
    if (!GOPane::isShownInFrame(source->pictureArea())) {
        productlayer::uncoverLayerPage(s, editor);
        StripSwitch* kinds = source->kindSwitch();
        const kit::Rect r = kinds->getViewSize();
        const double w = r.width() / kinds->getStateCount();
        const kit::Point at = kinds->localToFrame(kit::Point(r.left + w / 2, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        s.idle(1);
    }
    ASSERT_TRUE(GOPane::isShownInFrame(source->pictureArea()));
    productlayer::clickOnLayerPage(s, editor, source->pictureArea());
    ASSERT_EQ(layer->getCurrentPage(), LayerEditPane::kBrowser);
    auto* browser = dynamic_cast<SoundSourceBrowserPane*>(layer->soundSourceBrowser());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(browser->attributeToolsButton()));

    kit::ScriptedResponder responder;
    kit::setModalResponder(&responder);
    kit::connectPlatformPanels();
    const auto panels = [&] {
        std::vector<std::string> out;
        for (const auto& r : responder.requests())
            if (r.kind == "panel")
                out.push_back(r.title + ": " + r.message);
        return out;
    };

    productpane::click(s, browser->attributeToolsButton());
    s.idle(1);
    RenameAttributePane* tools = browser->attributeToolsPane();
    ASSERT_NE(tools, nullptr);
    StyledTextLabel* report = tools->buttonOfTool(13);
    ASSERT_TRUE(GOPane::isShownInFrame(report));
    productpane::click(s, report);
    s.idle(1);

    // The owner gave the patch data: the tool goes on to the level-0 choice, which this
    // browser's columns leave at no single library.
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0], "Notice: Select a single SS library before running this tool");
    EXPECT_EQ(static_cast<Index*>(static_cast<BrowserOwner*>(s.window())->getPatchData()), DadudOzuduv::patchIndex());
    EXPECT_NE(static_cast<BrowserOwner*>(s.window())->getPatchData(), nullptr);
    EXPECT_TRUE(opened.empty());
}

} // namespace productsoundsourcereport
