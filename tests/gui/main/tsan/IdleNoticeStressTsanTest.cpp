// The idle notice stress under ThreadSanitizer: the hand-over of notice texts and
// the pending message between the posting threads and the window races nowhere.
#include "../IdleNoticeStress.h"

TEST(IdleNoticeStressTsan, EveryTextShownWhileFourThreadsPostWasPostedWhole)
{
    const idlestress::Result result = idlestress::runIdleNoticeStress(10000, 1, 100);
    EXPECT_GT(result.posted, 100);
    EXPECT_FALSE(result.shown.empty());
    EXPECT_TRUE(result.torn.empty()) << result.torn.size() << " torn, first: " << result.torn.front();
}
