// The Vorl page's motion: one idle call of the page while the handle glides on without
// end (inertia amount 1), each call sending the new radius and angle through the page's
// owner to the part engine (target: under 50 us a tick); and a million steps of the
// chaos walk (printed, no target).
#include "../../support/BenchPartEngine.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "VorlControl.h"
#include "VorlPane.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace vorlpanebench {

constexpr std::int32_t kBase = 756;

// The part editor's part: the page's changes go to the part engine.
struct EngineOwner : GOControlListener {
    explicit EngineOwner(RhEngine* engine) : engine(engine) {}
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        engine->setParameter(control->getTag() - kBase, 0, 0, control->getValue());
        ++sent;
    }
    RhEngine* engine;
    long sent = 0;
};

void BM_VorlGlidingIdleTick(benchmark::State& state)
{
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    BenchPartEngine engine{0};
    EngineOwner owner(&engine);
    auto* pane = new VorlPane(0, 0, kBase, &owner, &engine, VorlPaneBitmaps());
    pane->onOffSwitch()->setValue(1.0f);
    VorlMotionControl* pad = pane->pad();
    VorlMotionSource* glide = pad->currentMotion();
    glide->enabled = 1;
    glide->amount = 1.0f;
    glide->start(0.5f, 0.0f, 0.013f, 0.007f);
    for (auto _ : state)
        pane->idle();
    if (owner.sent < 2 * static_cast<long>(state.iterations())) {
        std::fprintf(stderr, "a tick sent less than radius and angle\n");
        std::abort();
    }
    state.counters["target_us"] = 50.0;
    state.counters["sent_per_tick"] = double(owner.sent) / double(state.iterations());
    pane->forget();
}
BENCHMARK(BM_VorlGlidingIdleTick)->Unit(benchmark::kMicrosecond);

void BM_VorlMillionChaosSteps(benchmark::State& state)
{
    VorlSystemRandom random;
    for (auto _ : state) {
        VorlChaosMotion chaos(&random);
        chaos.start(1.0f, 0.3f, 0.2f, 0.3f);
        float r = 0, a = 0, sum = 0;
        for (int i = 0; i < 1000000; ++i) {
            chaos.step(r, a);
            sum += r;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VorlMillionChaosSteps)->Unit(benchmark::kMillisecond);

} // namespace vorlpanebench
