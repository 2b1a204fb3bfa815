// A groove chosen in the groove browser hosted on the product editor's frame, as the
// authoring entry will host it: the plug-in started through its entry point by the
// test host, its editor opened headless, the groove libraries read from the product's
// data folder (below the temporary home the test main sets), written there by the
// python3 fixture script with sox-made loops, and chosen by injected clicks.
#include "ProductEditorSupport.h"
#include "TestSupport.h"

#include "GrooveBrowserPane.h"
#include "GrooveLibrary.h"
#include "GrooveLibraryList.h"
#include "ListPane.h"
#include "Loop.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"
#include "SimpleString.h"
#include "TextList.h"
#include "TwoLevelPopupMenu.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace productgroovetest {

// Clicks line `line` of a list where the window draws it.
void clickGrooveRow(producteditor::Session& s, ListPane* list, int line)
{
    TextList* text = list->getList();
    const kit::Rect& r = text->getViewSize();
    const kit::Point at = text->localToFrame(kit::Point(r.left + 20, r.top + (line + 0.5) * text->getLineHeight()));
    s.driver->click(at.x, at.y);
    s.idle();
}

std::string soxFrames(const std::string& path)
{
    std::string out;
    brastel::test::runCommand("soxi -s '" + path + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(ProductGrooveBrowser, TheLibrarySuiteAndLoopClickedAreTheOnesTheGrooveLibraryHolds)
{
    if (!brastel::test::haveTool("sox") || !brastel::test::haveTool("xmllint"))
        GTEST_SKIP() << "sox and xmllint make the fixture";
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string root = std::string(data.text()) + "/Grooves";
    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/make_groove_library.py");
    std::string written;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + root + "'", &written),
              0)
        << written;

    auto lists = std::make_unique<GrooveLibraryList>(root.c_str());
    auto* pane = new GrooveBrowserPane(40, 40, nullptr, 900, lists.get(), nullptr, nullptr, nullptr, 200, 300, 10, 0,
                                       nullptr, 0);
    s.frame()->addView(pane);
    s.idle();

    // The menu lists the libraries the script named, in its order.
    TwoLevelPopupMenu* menu = pane->getLibraryMenu(0);
    std::vector<std::string> shown;
    for (int i = 0; i < menu->countEntries(); ++i) {
        SimpleString text;
        menu->getEntryText(i, text, true);
        shown.push_back(text.text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Grooves A", "Grooves B", "Favorite Grooves", "Favorite Sounds"}));

    {
        kit::ScriptedResponder responder;
        producteditor::ResponderScope scope(&responder);
        responder.queueMenuEntry(1);
        const kit::Rect& items = menu->getItemMenu(0)->getViewSize();
        const kit::Point at = menu->localToFrame(kit::Point(items.left + 8, items.top + 5));
        s.driver->click(at.x, at.y);
        s.idle();
    }
    clickGrooveRow(s, pane->getSuiteList(), 1);
    clickGrooveRow(s, pane->getLoopList(), 0);

    GrooveLibrary* library = GrooveLibrary::findOrCreate(lists.get(), "Grooves B", 1);
    ASSERT_TRUE(library);
    EXPECT_EQ(pane->getLibrary(), library);
    EXPECT_EQ(pane->getSuite(), library->getLoopSuite("Rock"));
    SimpleString loopName;
    pane->selectedLoopText(loopName);
    EXPECT_STREQ(loopName.text(), "Half Time");
    ASSERT_TRUE(pane->getSuite());
    Loop* loop = pane->getSuite()->findLoop(loopName.text());
    ASSERT_TRUE(loop && loop->audio);
    EXPECT_EQ(std::to_string(loop->audio->frameCount), soxFrames(root + "/Core Library/Grooves B/Rock/Half Time/audio"));

    s.frame()->removeView(pane, false);
    delete pane;
    lists.reset();
}

} // namespace productgroovetest
