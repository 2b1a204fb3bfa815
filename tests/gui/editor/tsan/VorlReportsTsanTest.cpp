// The Vorl page under ThreadSanitizer: the part engine reports the pad's radius and the
// record state from another thread (the host's automation) while the page's idle calls
// take them on the main thread; the hand-over races nowhere and the last report wins.
#include "BitmapButtons.h"
#include "KitTestSupport.h"
#include "RhEngine.h"
#include "ValueConversions.h"
#include "VorlControl.h"
#include "VorlPane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorlreportstsan {

// Only the parameters and their listeners of a part engine.
class ListeningEngine : public RhEngine {
public:
    ListeningEngine() : RhEngine(1, 2600) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

TEST(VorlReportsTsan, ReportsFromAnotherThreadReachThePadAtTheNextIdleCall)
{
    kittest::KitScope scope;
    ListeningEngine engine;
    GOControlListener owner;
    auto* pane = new VorlPane(0, 0, 756, &owner, &engine, VorlPaneBitmaps());
    constexpr int kReports = 20000;
    std::atomic<bool> done{false};
    std::thread automation([&] {
        for (int i = 1; i <= kReports; ++i) {
            engine.notifyParameterListeners(VorlPane::kRadiusOffset, float(i) / kReports);
            engine.notifyParameterListeners(VorlPane::kRecordOffset,
                                            indexToParameterValue(i % 2 ? VorlPane::kRecordArmedLit
                                                                        : VorlPane::kRecordArmedDark));
        }
        done.store(true);
    });
    int idles = 0;
    float seen = 0.0f;
    bool backwards = false;
    while (!done.load()) {
        pane->idle();
        ++idles;
        const float radius = pane->pad()->radius(0);
        backwards = backwards || radius < seen;
        seen = radius;
    }
    automation.join();
    pane->idle();
    EXPECT_GT(idles, 0);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(pane->pad()->radius(0), 1.0f);
    // The last report was the dark half of the blink.
    EXPECT_EQ(pane->recordSwitch()->getValue(), 0.0f);
    EXPECT_TRUE(pane->pad()->usesAlternateHandle());
    pane->forget();
}

} // namespace vorlreportstsan
