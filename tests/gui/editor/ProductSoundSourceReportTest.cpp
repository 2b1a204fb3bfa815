// The sound-source use report of the attribute tools, reached through the product: a
// factory sound library in the data folder's "Soundsources/Factory", the editor opened
// with the master's "designer" switch on; part 0's layer A page, its source picture
// clicked to show the layer's sound-source browser, the attribute tools opened by their
// label and "Generate SS Report" clicked. The window hands the browser the patch search
// index as the report's patch data, so the tool goes past that refusal to the choice of
// a single library; with the library chosen in the browser's first column the report
// covers the factory patches that the product saved over its sources, packed as a
// factory library ships (python3 reads the saved files for the expected counts).
#include "ArchivePacking.h"
#include "AttributeList.h"
#include "BrowserSort.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "LayerEditPane.h"
#include "LayerSourcePane.h"
#include "MasterParamBlocks.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartParameterLayout.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "ProductLayerLibrary.h"
#include "ProductLayerSupport.h"
#include "ProductPaneSupport.h"
#include "RenameAttributePane.h"
#include "SampleDatabaseWithSpigots.h"
#include "SoundDesignerMode.h"
#include "SoundSourceBrowserPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VenniraPane.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Factory patches of the product over the sources: each saved by part 0's engine after
// its layer A took the source through the part editor's load. The patch files' paths.
std::vector<std::string> saveFactoryPatches(const std::string& folder)
{
    std::vector<std::string> paths;
    producteditor::Session writer;
    PartEditor* editor = productpane::openOnLayerA(writer, false);
    EXPECT_NE(editor, nullptr);
    auto* part = writer.master ? dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0)) : nullptr;
    EXPECT_NE(part, nullptr);
    if (!editor || !part)
        return paths;
    brastel::test::makeFolders(folder);
    // Layer A plays its sound source: the patch names the source it holds.
    part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                       indexToParameterValue(VenniraPane::kSampledStep));
    const struct {
        const char* patch;
        const char* source;
    } saved[] = {{"Grand", "Piano"}, {"Upright", "Piano"}, {"Chapel", "Organ"}};
    for (const auto& one : saved) {
        EXPECT_TRUE(productlibrary::loadIntoLayer(writer, editor, part, 0, kSourceLibrary, one.source)) << one.source;
        const std::string path = folder + "/" + one.patch + ".prt_brs";
        AttributeList tags;
        tags.fromString("Category=Keys;", true);
        EXPECT_EQ(part->savePatchFile(path.c_str(), &tags, nullptr, 0), 1) << path;
        paths.push_back(path);
    }
    return paths;
}

// A factory library ships packed: the folder becomes "NAME.db" beside it.
bool packFactoryPatches(const std::string& folder)
{
    SimpleString messages(nullptr, SimpleString::zeroed);
    if (packFolder(folder.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 0) != 0) {
        ADD_FAILURE() << messages.text();
        return false;
    }
    return brastel::test::runCommand("rm -rf '" + folder + "'") == 0;
}

// The factory patch library goes when the test ends, and the next master lists the
// libraries anew.
struct RemoveFolder {
    ~RemoveFolder()
    {
        brastel::test::runCommand("rm -rf '" + folder + "' '" + folder + ".db'");
        DadudOzuduv::releaseSearchIndexes();
    }
    std::string folder;
};

TEST(ProductSoundSourceReport, TheLayersSoundSourceBrowserRunsGenerateSSReportWithTheWindowsPatchData)
{
    PartEditorInstalled installed;
    installFactorySounds();
    if (HasFatalFailure())
        return;
    RemoveFolder patchLibrary{dataFolder() + "/Settings Library/Patches/Factory/Report Patches"};
    const std::vector<std::string> patchFiles = saveFactoryPatches(patchLibrary.folder);
    ASSERT_EQ(patchFiles.size(), 3u);
    if (HasFatalFailure() || HasFailure())
        return;
    // The files as the product saved them, for python3 to read beside the archive.
    const std::string copies = brastel::test::makeTempDir("ssreportpatches");
    std::vector<std::string> copiedFiles;
    for (const std::string& path : patchFiles) {
        copiedFiles.push_back(copies + path.substr(path.rfind('/')));
        ASSERT_TRUE(brastel::test::writeFileBytes(copiedFiles.back(), brastel::test::readFileBytes(path)));
    }
    ASSERT_TRUE(packFactoryPatches(patchLibrary.folder));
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

    // The tools lie over the level columns: the musician closes them, picks the library
    // in the first column's menu (the factory group follows "All", "All Quillmont" and a
    // separator) and opens them again.
    productpane::click(s, browser->attributeToolsButton());
    s.idle(1);
    auto* directory = dynamic_cast<PopupMenu*>(browser->levelColumn(0));
    ASSERT_NE(directory, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(directory));
    std::vector<std::string> entries;
    for (int i = 0; i < directory->getNbEntries(); ++i) {
        const kit::MenuItem* item = directory->getEntry(i);
        entries.push_back(item->isSeparator() ? "-" : item->getTitle());
    }
    // Libraries an earlier test of this process made may be listed beside this one.
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 3),
              (std::vector<std::string>{"All", "All Quillmont", "-"}));
    const auto listed = std::find(entries.begin() + 3, entries.end(), std::string(kSourceLibrary));
    ASSERT_NE(listed, entries.end()) << "the library is not in the first column's menu";
    responder.queueMenuEntry(int(listed - entries.begin()));
    productpane::click(s, directory);
    s.idle(1);
    SimpleString chosen;
    browser->directoryChoice(chosen);
    ASSERT_STREQ(chosen.text(), kSourceLibrary);
    productpane::click(s, browser->attributeToolsButton());
    s.idle(1);
    ASSERT_TRUE(GOPane::isShownInFrame(report));

    productpane::click(s, report);
    s.idle(1);
    EXPECT_EQ(panels().size(), 1u) << "no further notice";
    ASSERT_EQ(opened.size(), 1u);
    // The system opens the report by its file address, a name from the random source.
    const std::string url = "file://" + reports + "/777.txt";
    ASSERT_EQ(opened[0], url);
    std::string command = brastel::test::systemPython() + " '" +
                          brastel::test::sourcePath("tests/gui/editor/scripts/check_ss_use_report.py") + "' '" +
                          url.substr(7) + "'";
    for (const std::string& path : copiedFiles)
        command += " '" + path + "'";
    std::string differences;
    EXPECT_EQ(brastel::test::runCommand(command, &differences), 0) << command << "\n" << differences;
    brastel::test::runCommand("rm -rf '" + reports + "' '" + copies + "'");
}

} // namespace productsoundsourcereport
