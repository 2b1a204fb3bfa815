// The item information on part 0's "Browser" page of the product's own editor: the
// plug-in started by the test host through its entry point, its editor opened
// headless, over patch libraries that the product's part engine saved into the data
// folder of the test's home. Each patch has a picture made by ImageMagick whose IPTC
// byline and caption Debian's exiv2 wrote. A click on a patch's row shows, after the
// editor's next idle ticks, its name and its AUTHOR and LIBRARY lines from the master's
// patch index in the browser's information pane; the information button opens the
// pane, whose picture shows at its place on the window's surface with the picture's
// credit beside it (checked against exiv2 and ImageMagick's identify).
#include "BitmapButtons.h"
#include "DadudOzuduv.h"
#include "Image.h"
#include "InfoPane.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "PatchImageView.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductPartPane.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace productinfopane {

using brastel::test::runCommand;

struct FixturePatch {
    const char* name;
    const char* tags;
    const char* colour;
    const char* byline;
};

const FixturePatch kPatches[] = {
    {"Amber Pad", "Category=Pads;Author=Ann;Mood=Soft;Description=A warm amber pad.;url=http://example.org/amber",
     "red", "Ann Example"},
    {"Cobalt Keys", "Category=Keys;Author=Bo;Mood=Bright", "blue", "Bo Example"},
};

constexpr const char* kLibrary = "Informed";

// The patches, saved by the product's part engine into the library "Informed" of the
// data folder (the folder's earlier patch libraries removed), and their pictures.
std::string saveLibrary()
{
    producteditor::Session writer;
    if (!writer.open())
        return "";
    SimpleString data;
    writer.master->getDataFolder(data);
    const std::string patches = std::string(data.text()) + "/Settings Library/Patches";
    EXPECT_EQ(runCommand("rm -rf '" + patches + "'"), 0);
    const std::string folder = patches + "/" + kLibrary;
    brastel::test::makeFolders(folder);
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    if (!part)
        return "";
    for (const FixturePatch& patch : kPatches) {
        AttributeList tags;
        tags.fromString(patch.tags, true);
        const std::string path = folder + "/" + patch.name + ".prt_brs";
        EXPECT_EQ(part->savePatchFile(path.c_str(), &tags, nullptr, 0), 1) << path;
        const std::string jpeg = folder + "/" + patch.name + ".jpg";
        EXPECT_EQ(runCommand("/usr/bin/convert -size 360x240 xc:" + std::string(patch.colour) +
                             " -type TrueColor -quality 95 '" + jpeg + "' 2>/dev/null"),
                  0);
        EXPECT_EQ(runCommand("exiv2 -M'set Iptc.Application2.Byline String " + std::string(patch.byline) +
                             "' -M'set Iptc.Application2.Caption String http://example.org/credit' '" + jpeg +
                             "' 2>&1"),
                  0);
    }
    return folder;
}

// What exiv2 reads of the IPTC block, and identify of the size: the outside readers.
std::string exivValue(const std::string& jpeg, const char* key)
{
    std::string out;
    runCommand(std::string("exiv2 -q -K ") + key + " -Pv '" + jpeg + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class ProductInfoPane : public ::testing::Test {
protected:
    // Idle ticks until the picture's worker has decoded it and the window drew it.
    bool showPicture(PatchImageView* view)
    {
        brastel::test::eventually([&] { return view->isDecoded() && view->pendingJobs() == 0; },
                                  [&] { s.idle(1); });
        s.idle(2);
        return view->isDecoded();
    }

    PartEditorInstalled installed;
    producteditor::Session s;
};

TEST_F(ProductInfoPane, AClickedRowShowsItsNameTagLinesPictureAndCreditInThePartsInformationPane)
{
    const std::string folder = saveLibrary();
    ASSERT_FALSE(folder.empty());
    ASSERT_FALSE(HasFailure());
    DadudOzuduv::releaseSearchIndexes();

    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    InfoPane* info = browser->infoPane();
    ASSERT_NE(info, nullptr) << "the part's browser has an information pane";
    ASSERT_NE(browser->infoButton(), nullptr);
    EXPECT_FALSE(info->isContentShown());

    for (const FixturePatch& patch : kPatches) {
        SCOPED_TRACE(patch.name);
        const int row = browser->itemList()->getList()->indexOf(patch.name);
        ASSERT_GE(row, 0);
        producteditor::clickBrowserRow(s, browser, row);
        s.idle(2);
        EXPECT_STREQ(info->title()->text(), patch.name);
        const std::string lines = info->tagLinesText().text();
        const std::string author = std::string("AUTHOR: ") + (patch.name[0] == 'A' ? "Ann" : "Bo") + "\n";
        EXPECT_NE(lines.find(author), std::string::npos) << lines;
        EXPECT_NE(lines.find(std::string("LIBRARY: ") + kLibrary + "\n"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("AUTHOR", lines.find(author) + 1), std::string::npos) << "one author line";

        // The information button opens the pane; its picture shows at its place.
        if (!info->isContentShown()) {
            const kit::Point at = producteditor::centreInWindow(browser->infoButton());
            s.driver->click(at.x, at.y);
            s.idle(1);
        }
        ASSERT_TRUE(info->isContentShown());
        PatchImageView* picture = info->picture();
        SimpleString chosen;
        picture->getPicturePath(chosen);
        const std::string jpeg = folder + "/" + patch.name + ".jpg";
        EXPECT_EQ(std::string(chosen.text()), jpeg);
        ASSERT_TRUE(showPicture(picture));
        const kit::Point middle = producteditor::centreInWindow(picture);
        const kit::Color c = s.driver->pixelAt(int(middle.x), int(middle.y));
        if (patch.colour[0] == 'r') {
            EXPECT_GT(c.red, 230);
            EXPECT_LT(c.blue, 30);
        } else {
            EXPECT_GT(c.blue, 230);
            EXPECT_LT(c.red, 30);
        }
        // The credit as exiv2 reads it, and the size as identify reads it.
        const std::string byline = exivValue(jpeg, "Iptc.Application2.Byline");
        EXPECT_EQ(byline, patch.byline);
        EXPECT_EQ(std::string(info->creditLabel()->text()), "Image courtesy of " + byline);
        EXPECT_TRUE(info->creditButton()->isVisible());
        std::string size;
        ASSERT_EQ(runCommand("/usr/bin/identify -format '%w %h' '" + jpeg + "'", &size), 0);
        std::uint32_t width = 0, height = 0;
        ASSERT_EQ(Image::readPictureInfo(SimpleString(jpeg.c_str()), nullptr, nullptr, &width, &height), 1);
        EXPECT_EQ(std::to_string(width) + " " + std::to_string(height), size);

        // The pane lies over the list: its close label puts it away for the next row.
        const kit::Point close = producteditor::centreInWindow(info->closeLabel());
        s.driver->click(close.x, close.y);
        s.idle(1);
        EXPECT_FALSE(info->isContentShown());
    }
}

} // namespace productinfopane
