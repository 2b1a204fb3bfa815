// The envelope page's periodic update on a mod envelope's page in a frame: the play
// position read from the engine, the 64 step lamps (one off, one on), the curve's
// pending redraw, the modifier keys and the five mode lamps, with the position moving
// through the envelope from tick to tick as it does while the envelope plays: target
// under 0.1 ms a tick.
#include "BenchPartEngine.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "PartParameterLayout.h"
#include "StepEnvelopePane.h"
#include "StoredEnvelope.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace envelopeeditpanebench {

// No voice pool objects (the page never plays a note); the play position is the
// benchmark's own.
class BenchEngine : public BenchPartEngine {
public:
    BenchEngine() : BenchPartEngine(0) {}
    float envelopePlayPosition(int) override { return position; }
    float position = 0.0f;
};

struct Owner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control*) override {}
};

void BM_IdleTickOfTheLampsAndModeButtons(benchmark::State& state)
{
    setResourceBundleIdentifier((std::string(BRASTEL_BUNDLE_FOLDER) + "/Contents/Resources").c_str());
    BenchEngine engine;
    Owner owner;
    kit::Frame frame(kit::Rect(0, 0, 1200, 700), nullptr, nullptr);
    auto* pane = new StepEnvelopePane(&engine, 20, 30, &owner, 756, 0, 6, EnvelopePaneBitmaps::product());
    frame.addView(pane);
    pane->showPage(2, true);
    StoredEnvelope env(8);
    for (int i = 8; i >= 0; --i)
        env.setTime(i, 0.1f * float(i));
    env.zoom = 1.0f;
    engine.setEnvelope(pane->envelopeIdOfPage(2), env);
    int tick = 0;
    for (auto _ : state) {
        // A step of the envelope every tick, so a lamp changes every time.
        engine.position = float(tick % 97) / 96.0f;
        benchmark::DoNotOptimize(pane->idle());
        ++tick;
    }
    state.counters["lit lamp"] = pane->editor(2)->litLamp();
}
BENCHMARK(BM_IdleTickOfTheLampsAndModeButtons)->Unit(benchmark::kMicrosecond);

} // namespace envelopeeditpanebench
