// The number the part editor compares at every idle call to see whether captions are
// due again: the same shown controls give the same number, a control that comes into
// view, leaves it or is tied to another parameter gives another, and the browsers'
// own controls (they name their own) count for nothing. Taking it allocates nothing.
#include "Container.h"
#include "Control.h"
#include "ControlCaptions.h"
#include "Frame.h"
#include "KitTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// A pane of a browser, by its kind's name as the product's browsers are named (longer
// than a string keeps without the heap).
class SignatureTestBrowserPane : public kit::Container {
public:
    explicit SignatureTestBrowserPane(const kit::Rect& r) : Container(r) {}
    const char* getTypeName() const override { return "SignatureTestBrowserPane"; }
};

// A page: two switches, a third inside a sub-pane and one in a browser pane.
struct SignaturePage {
    kit::Frame frame{kit::Rect(0, 0, 400, 300), nullptr, nullptr};
    kit::Container* page = new kit::Container(kit::Rect(0, 0, 400, 300));
    kit::Container* sub = new kit::Container(kit::Rect(200, 0, 400, 150));
    SignatureTestBrowserPane* browser = new SignatureTestBrowserPane(kit::Rect(0, 150, 400, 300));
    kit::OnOffButton* first = new kit::OnOffButton(kit::Rect(10, 10, 30, 30), nullptr, 11, nullptr);
    kit::OnOffButton* second = new kit::OnOffButton(kit::Rect(40, 10, 60, 30), nullptr, 12, nullptr);
    kit::OnOffButton* inSub = new kit::OnOffButton(kit::Rect(10, 10, 30, 30), nullptr, 13, nullptr);
    kit::OnOffButton* inBrowser = new kit::OnOffButton(kit::Rect(10, 10, 30, 30), nullptr, 14, nullptr);

    SignaturePage()
    {
        frame.addView(page);
        page->addView(first);
        page->addView(second);
        page->addView(sub);
        sub->addView(inSub);
        page->addView(browser);
        browser->addView(inBrowser);
    }
};

struct SignatureCase {
    const char* what;
    std::function<void(SignaturePage&)> change;
    bool recaption;
};

} // namespace

TEST(ShownControlsSignature, ChangesWithTheShownControlsAndTheirParametersAlone)
{
    kittest::KitScope scope;
    const SignatureCase cases[] = {
        {"nothing changed", [](SignaturePage&) {}, false},
        {"a switch hidden", [](SignaturePage& p) { p.second->setVisible(false); }, true},
        {"a sub-pane hidden", [](SignaturePage& p) { p.sub->setVisible(false); }, true},
        {"a switch tied to another parameter", [](SignaturePage& p) { p.inSub->setTag(99); }, true},
        {"a switch added",
         [](SignaturePage& p) { p.page->addView(new kit::OnOffButton(kit::Rect(70, 10, 90, 30), nullptr, 15, nullptr)); },
         true},
        {"a switch removed", [](SignaturePage& p) { p.page->removeView(p.first, true); }, true},
        {"a switch stops taking the mouse", [](SignaturePage& p) { p.second->setMouseEnabled(false); }, true},
        {"a browser's switch tied to another parameter", [](SignaturePage& p) { p.inBrowser->setTag(99); }, false},
        {"a browser's switch hidden", [](SignaturePage& p) { p.inBrowser->setVisible(false); }, false},
        {"a switch added to a browser",
         [](SignaturePage& p) { p.browser->addView(new kit::OnOffButton(kit::Rect(40, 10, 60, 30), nullptr, 16, nullptr)); },
         false},
    };
    for (const SignatureCase& c : cases) {
        SignaturePage p;
        const std::uint64_t before = shownControlsSignature(p.page);
        EXPECT_EQ(shownControlsSignature(p.page), before) << c.what << ": asked twice";
        c.change(p);
        EXPECT_EQ(shownControlsSignature(p.page) != before, c.recaption) << c.what;
    }
}

TEST(ShownControlsSignature, TakingItAllocatesNothing)
{
    kittest::KitScope scope;
    SignaturePage p;
    std::uint64_t signature = 0;
    {
        brastel::test::AllocationCounter counter;
        signature = shownControlsSignature(p.page);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(shownControlsSignature(p.page), signature);
}
