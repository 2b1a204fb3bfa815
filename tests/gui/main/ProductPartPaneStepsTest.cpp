// The part panes built in steps, on the product's own plug-in started by the test host
// through its entry point, with the part editor registered as the module registers
// it: while the editor idles, the panes of parts 2 to 8 are built one step per idle
// call, out of the window, and a click on a part's state of the page strip then shows
// that pane, wired in and refreshed, the same window as one whose panes were built at
// their first show (the values the controls show aside).
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "ProductEditorSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace productpanesteps {

// The window point inside state k (a part, 0 to 7) of the page strip.
double partStateX(int k) { return ProductMasterPane::kStripOffsetX + 245 + 33 * k + 5; }

// Idle calls until every part but the first has a pane waiting, at most `limit`
// calls; the calls it took, or -1.
int idleUntilAllReady(producteditor::Session& s, int limit)
{
    for (int calls = 0; calls < limit; ++calls) {
        bool all = true;
        for (int part = 1; part < 8; ++part)
            all = all && s.window()->hasReadyPartPane(part);
        if (all)
            return calls;
        s.idle();
    }
    return -1;
}

// The tree of views without the values the controls show: a pane built ahead heard
// the engine's changes since, which a pane built at its show did not (a few of its
// controls keep the values of their construction until the part's next refresh).
std::string structureOf(const std::string& tree)
{
    static const std::regex values(R"( (value|current)=\S+)");
    return std::regex_replace(tree, values, "");
}

// Each part's state of the page strip clicked in turn, with a few idle calls after
// each, as a user goes through the parts; the frame's tree of views after each part.
std::vector<std::string> clickThroughParts(producteditor::Session& s)
{
    std::vector<std::string> trees;
    for (int part = 1; part < 8; ++part) {
        s.driver->click(partStateX(part), 55);
        s.idle(3);
        trees.push_back(structureOf(s.driver->dumpTree()));
    }
    return trees;
}

TEST(ProductPartPaneSteps, PanesOfPartsNotShownAreBuiltInStepsAndShowTheSameWindowAsPanesBuiltAtTheirShow)
{
    PartEditorInstalled installed;
    std::vector<std::string> stepped;
    {
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        MasterPane* window = s.window();
        // Ten steps a pane: seven panes need about seventy ticks of the window; a bound
        // far above that ends a build that never finishes.
        const int calls = idleUntilAllReady(s, 2000);
        ASSERT_GE(calls, 0) << "the panes of parts 2 to 8 were never all built";
        EXPECT_GT(calls, 7 * 2) << "a pane is built in steps, not at once";
        for (int part = 1; part < 8; ++part)
            EXPECT_EQ(window->getPartPane(part), nullptr) << "a pane built ahead stays out of the window: " << part;
        const int builtBefore = window->partPanesBuilt();
        stepped = clickThroughParts(s);
        EXPECT_EQ(window->partPanesBuilt(), builtBefore + 7);
        for (int part = 1; part < 8; ++part) {
            SCOPED_TRACE(part);
            EXPECT_FALSE(window->hasReadyPartPane(part));
            auto* pane = dynamic_cast<PartEditor*>(window->getPartPane(part));
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isBuilt());
        }
        EXPECT_TRUE(window->getPartPane(7)->isVisible());
    }

    // The same clicks in a window whose maker builds each pane at its first show.
    std::vector<std::string> atOnce;
    {
        setSteppedPartPaneMaker(nullptr);
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        s.idle(30);
        for (int part = 1; part < 8; ++part)
            EXPECT_FALSE(s.window()->hasReadyPartPane(part));
        atOnce = clickThroughParts(s);
        setSteppedPartPaneMaker(partPaneMaker());
    }
    ASSERT_EQ(stepped.size(), atOnce.size());
    for (size_t k = 0; k < stepped.size(); ++k)
        EXPECT_EQ(stepped[k], atOnce[k]) << "after the click on part " << k + 2;
}

} // namespace productpanesteps
