// The idle cycle shows only whole notice texts while four threads post.
#include "IdleNoticeStress.h"

TEST(IdleNoticeStress, EveryTextShownWhileFourThreadsPostWasPostedWhole)
{
    const idlestress::Result result = idlestress::runIdleNoticeStress(10000, 101, 1000);
    EXPECT_GT(result.posted, 1000);
    // Alerts and hints of every kind of poster were shown.
    EXPECT_GT(result.shown.size(), 100u);
    EXPECT_TRUE(result.torn.empty()) << result.torn.size() << " torn, first: " << result.torn.front();
}
