// Two editors capturing their parts' layers at once: the capture buffer and
// the transform planner are the process's, so the captures take turns and
// each bundle holds exactly what a capture of its part alone writes.
#include "LayerWavetableCapture.h"
#include "../../engine/PlainPartEngine.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class DrawnEngine : public PlainPartEngine {
public:
    explicit DrawnEngine(int harmonic) : harmonic_(harmonic) {}
    int renderLayerWaveform(float, int, int n, float* buffer, int, float, float*, float*, SampleFileSpigot**,
                            int) override
    {
        for (int k = 0; k < n; ++k)
            buffer[k] = static_cast<float>(std::sin(2.0 * M_PI * harmonic_ * k / n) + 0.3 * std::sin(
                                               2.0 * M_PI * 7.0 * harmonic_ * k / n));
        return kSoundSourceType;
    }

private:
    int harmonic_;
};

} // namespace

TEST(WavetableCaptureThreads, ConcurrentCapturesWriteTheirOwnTables)
{
    const std::string home = std::getenv("HOME");
    std::vector<std::unique_ptr<DrawnEngine>> engines;
    std::vector<std::string> alone;
    for (int e = 0; e < 2; ++e) {
        engines.push_back(std::make_unique<DrawnEngine>(e + 1));
        engines.back()->currentPatch().name.assign(("Part " + std::to_string(e)).c_str());
        ASSERT_EQ(LayerWavetableCapture::capture(*engines.back(), 0), 1);
        alone.push_back(brastel::test::readFileBytes(home + "/Part_" + std::to_string(e) + ".mrvwf"));
        ASSERT_EQ(alone.back().size(), size_t(64 * 4096 * 4));
    }
    ASSERT_NE(alone[0], alone[1]);

    std::vector<std::thread> threads;
    std::vector<int> results(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round)
                results[t] += LayerWavetableCapture::capture(*engines[t % 2], 0);
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(results[t], 2) << t;
    // The last capture of each part wrote the same bytes as its capture
    // alone: no tables of the other part in between.
    for (int e = 0; e < 2; ++e)
        EXPECT_TRUE(brastel::test::readFileBytes(home + "/Part_" + std::to_string(e) + ".mrvwf") == alone[e]) << e;
}
