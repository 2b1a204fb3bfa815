// The envelope curve view over a part engine: `draw` of a 33-point envelope whose
// segments are the evaluated shapes (power, exponential, bump and the multi-pulses),
// 676 x 176 at magnification 2 into the view's offscreen buffer and onto the window's
// surface: target under 4 ms. One mouse-move step of a point drag, which edits the
// working copy and hands it to the engine whole: target under 0.5 ms.
#include "BenchPartEngine.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "EnvelopeCurveView.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace curveviewbench {

// No voice pool objects: the view never plays a note.
class BenchEngine : public BenchPartEngine {
public:
    BenchEngine() : BenchPartEngine(0) {}
};

struct Scene {
    Scene()
    {
        // The handle picture of the module's bundle.
        setResourceBundleIdentifier((std::string(BRASTEL_BUNDLE_FOLDER) + "/Contents/Resources").c_str());
        id = engine.firstEnvelopeOfLayer(0);
        StoredEnvelope env(32);
        for (int i = 32; i >= 0; --i)
            env.setTime(i, 0.03f * float(i));
        const int shapes[] = {14, 18, 19, 20, 21};
        for (int i = 0; i <= 32; ++i) {
            env.setLevel(i, i % 2 ? 0.9f : 0.2f);
            if (i < 32) {
                env.setShape(i, shapes[i % 5]);
                env.setCurvature(i, i % 3 ? 0.8f : 0.3f);
            }
        }
        env.zoom = 1.0f;
        env.pan = 0.0f;
        engine.setEnvelope(id, env);
        view.reset(new EnvelopeCurveView(20, 30, nullptr, 0, &engine, nullptr, 676, 176));
        view->setEnvelopeId(id);
    }
    BenchEngine engine;
    int id = 0;
    std::unique_ptr<EnvelopeCurveView> view;
};

void BM_DrawThirtyThreePointsAtScaleTwo(benchmark::State& state)
{
    Scene scene;
    kit::DrawContext window(760, 260, 2.0);
    for (auto _ : state) {
        scene.view->draw(&window);
        benchmark::DoNotOptimize(window.pixelData());
    }
    state.counters["handle width"] = scene.view->handleWidth();
}
BENCHMARK(BM_DrawThirtyThreePointsAtScaleTwo)->Unit(benchmark::kMillisecond);

void BM_OneMouseMoveOfAPointDrag(benchmark::State& state)
{
    Scene scene;
    kit::Point down = scene.view->handleCentre(0.03f * 16, 0.2f);
    scene.view->onMouseDown(down, kit::kLButton);
    int k = 0;
    for (auto _ : state) {
        kit::Point p(down.x + (k % 7) - 3, down.y - (k % 5));
        scene.view->onMouseMoved(p, kit::kLButton);
        ++k;
    }
    kit::Point up = down;
    scene.view->onMouseUp(up, 0);
}
BENCHMARK(BM_OneMouseMoveOfAPointDrag)->Unit(benchmark::kMicrosecond);

} // namespace curveviewbench
