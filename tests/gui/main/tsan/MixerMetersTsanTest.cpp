// The mixer's meters under ThreadSanitizer: the peak pairs handed from the
// rendering thread to the pane race nowhere.
#include "../MixerMetersStress.h"

#include <gtest/gtest.h>

TEST(MixerMetersTsan, ThePaneTakesThePeaksWhileTheAudioThreadRenders)
{
    const mixerstress::Result result = mixerstress::runMixerMetersStress(2000);
    EXPECT_EQ(result.updates, 2000);
    EXPECT_GT(result.blocks, 100);
    EXPECT_GT(result.nonZero, 0);
    EXPECT_EQ(result.wrong, 0);
}
