// A page's section titles: placed clear of the page's controls, and, for a page of several
// groups, inside the region of the group the title names, or not at all.
#include "Container.h"
#include "Control.h"
#include "Frame.h"
#include "KitTestSupport.h"
#include "SectionTitles.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Further than a caption's reach (14) from a control, a text names none.
constexpr double kCaptionReach = 14;

double gapBetween(const kit::Rect& a, const kit::Rect& b)
{
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

bool inside(const kit::Rect& inner, const kit::Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

struct Case {
    const char* what;
    kit::Rect region;
    // Whether the region has room for the title.
    bool placed;
};

} // namespace

TEST(SectionTitles, AGroupsTitleLiesInsideItsRegionClearOfEveryControlOrIsNotPlaced)
{
    kittest::KitScope scope;
    kit::Frame frame(kit::Rect(0, 0, 800, 600), nullptr, nullptr);
    auto* page = new kit::Container(kit::Rect(0, 0, 800, 600));
    frame.addView(page);
    // Two groups of switches: one at the top left, one right of it with free space
    // above it; the page is free below them.
    std::vector<kit::Rect> controls;
    for (double x = 20; x < 300; x += 40)
        for (double y = 20; y < 200; y += 40)
            controls.emplace_back(x, y, x + 20, y + 20);
    for (double x = 400; x < 700; x += 40)
        controls.emplace_back(x, 100, x + 20, 120);
    for (const kit::Rect& r : controls)
        page->addView(new kit::OnOffButton(r, nullptr, 1, nullptr));

    const Case cases[] = {
        {"a free region above the right group", kit::Rect(400, 20, 700, 80), true},
        {"a region with free space only at its lower right", kit::Rect(200, 150, 420, 240), true},
        // The page has room elsewhere: the title stays out of it rather than name the
        // wrong group.
        {"a region among the left group's switches", kit::Rect(20, 20, 300, 200), false},
        {"a region too narrow for the title", kit::Rect(400, 20, 430, 80), false},
    };
    for (const Case& c : cases) {
        const int before = int(page->getChildren().size());
        kit::View* title = placeSectionTitle(page, "Envelope", 0, &c.region);
        if (!c.placed) {
            EXPECT_EQ(title, nullptr) << c.what;
            EXPECT_EQ(int(page->getChildren().size()), before) << c.what;
            continue;
        }
        ASSERT_NE(title, nullptr) << c.what;
        EXPECT_EQ(int(page->getChildren().size()), before + 1) << c.what;
        EXPECT_EQ(std::string(static_cast<TextLabel*>(title)->text()), "Envelope") << c.what;
        const kit::Rect r = title->frameRect();
        EXPECT_TRUE(inside(r, c.region)) << c.what << ": at " << r.left << "," << r.top << " to " << r.right << ","
                                         << r.bottom;
        for (const kit::Rect& control : controls)
            EXPECT_GT(gapBetween(r, control), kCaptionReach)
                << c.what << ": by the switch at " << control.left << "," << control.top;
    }
    // Without a region the same page places the title at its first free place.
    EXPECT_NE(placeSectionTitle(page, "Envelope", 0), nullptr);
}
