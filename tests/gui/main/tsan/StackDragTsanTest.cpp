// The stack dragged under ThreadSanitizer: the published records that the audio
// thread reads while the page drags race nowhere and are never half-written.
#include "../StackDragStress.h"

#include <gtest/gtest.h>

TEST(StackDragTsan, TheAudioThreadReadsOnlyWholeRecordsWhileThePageDrags)
{
    const stackdragstress::Result result = stackdragstress::runStackDragStress(3000);
    EXPECT_EQ(result.steps, 3000);
    EXPECT_GE(result.reads, 1000);
    EXPECT_EQ(result.wrong, 0);
}
