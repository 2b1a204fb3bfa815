// The part's parameter menu tree in the product's own editor: the plug-in started by the
// test host through its entry point, the part editors' makers registered as the module
// registers them. The tree is written once, from the first part editor, and every custom
// control pane holds a copy. xmllint reads the text as XML, and python3 (xml.etree)
// checks it against the parameter layout: the fixed entries, the gapless entry numbers,
// the arpeggiator's list without its reset and layer B's oscillator menu.
#include "PartEditor.h"
#include "PartEditorPaneFaces.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "TestSupport.h"
#include "IntArray.h"
#include "WrittenOnceText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace productparametermenu {

using productlayer::kX;

// Part `part`'s editor, built by showing its page.
PartEditor* showPart(producteditor::Session& s, int part)
{
    s.driver->click(kX + 245 + 33 * part + 5, 55);
    s.idle(1);
    return dynamic_cast<PartEditor*>(s.window()->getPartPane(part));
}

std::string writtenMenu(PartEditor* editor) { return editor->parameterMenuDocument(); }

TEST(ProductParameterMenu, TheTreeIsWrittenOnceAndReadsAsXmlTheLayoutPredicts)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* first = showPart(s, 0);
    ASSERT_NE(first, nullptr);
    const int writes = PartEditor::parameterMenuWrites();
    EXPECT_GE(writes, 1);
    PartEditor* last = showPart(s, 7);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, last);
    // The second editor copied the text: nothing was written again.
    EXPECT_EQ(PartEditor::parameterMenuWrites(), writes);
    // The shared text is a tree in a "dummy" element; each editor writes the same one.
    const std::string shared = PartEditor::sharedParameterMenu();
    EXPECT_EQ(shared.rfind("<dummy", 0), 0u) << shared.substr(0, 80);
    EXPECT_NE(shared.find("name=\"Amp\""), std::string::npos) << shared.substr(0, 200);
    const std::string text = writtenMenu(first);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(writtenMenu(last), text);

    // The arpeggiator page's own tags of the part (the master's it shows too lie below
    // the part's first parameter), to compare the menu's list with.
    IntArray arpTags;
    ASSERT_NE(first->arpeggiatorPane(), nullptr);
    first->arpeggiatorPane()->collectParameterTags(arpTags, true, false);
    std::string tags;
    for (int i = 0; i < arpTags.count(); ++i)
        if (arpTags.at(i) >= first->firstParameter())
            tags += std::to_string(arpTags.at(i) - first->firstParameter()) + ",";

    const std::string dir = brastel::test::makeTempDir("menu");
    const std::string path = dir + "/menu.xml";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, text));
    std::string said;
    ASSERT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "' 2>&1", &said), 0) << said;
    const std::string command = "python3 '" +
                                brastel::test::sourcePath("tests/gui/editor/scripts/check_parameter_menu.py") +
                                "' '" + path + "' '" + tags + "' 2>&1";
    ASSERT_EQ(brastel::test::runCommand(command, &said), 0) << said;
    EXPECT_NE(said.find("ok"), std::string::npos) << said;
}

// Two part editors asking for the text at once, on two threads: one writes it, from its
// own panes, and the other waits and copies it.
TEST(ProductParameterMenu, TwoEditorsAskingAtOnceOnTwoThreadsWriteTheTextOnce)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editors[2] = {showPart(s, 0), showPart(s, 7)};
    ASSERT_NE(editors[0], nullptr);
    ASSERT_NE(editors[1], nullptr);
    WrittenOnceText shared;
    std::string got[2];
    std::atomic<int> writers{0};
    auto ask = [&](int k) {
        got[k] = shared.obtain([&](std::string& text) {
            ++writers;
            // Long enough that the other thread asks meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            text = writtenMenu(editors[k]);
        });
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    EXPECT_EQ(writers.load(), 1);
    EXPECT_EQ(shared.writes(), 1);
    EXPECT_FALSE(got[0].empty());
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0], writtenMenu(editors[0]));
}

} // namespace productparametermenu
