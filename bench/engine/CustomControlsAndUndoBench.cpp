// Custom controls and the undo history at their full sizes.
//  - controlTargetValue over 72 controls of 8 routings each (half stepped,
//    half curves): target within 0.5 % of the 2.9 ms block budget (14.5 us);
//    the engine tests show the value flow allocates nothing.
//  - recording one engine-state undo step of a 24548-parameter engine (its
//    state text written to a ring file): target 20 ms on the main thread.
#include "../dsp/BenchBudget.h"
#include "CustomControlsEngine.h"
#include "UndoManager.h"
#include "XmlDocument.h"

#include <cstdio>

namespace {

class BenchPart : public CustomControlsEngine {
public:
    BenchPart() : CustomControlsEngine(1, 2974, 2552, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

// An engine whose state is every parameter as a float attribute.
class BenchMaster : public RhEngine {
public:
    BenchMaster() : RhEngine(1, 24548) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int getChunk(void** data, int) override
    {
        XmlDocument document(&state);
        XmlElement w;
        document.beginWriting(w);
        w.openTag("DadudOzuduv");
        char key[16];
        for (int i = 0; i < getParameterCount(); ++i) {
            std::snprintf(key, sizeof key, "p%d", i);
            w.writeFloatAttribute(key, getParameter(i));
        }
        w.endAttributes();
        w.closeTag("DadudOzuduv");
        document.close();
        *data = state.buffer();
        return state.length();
    }
    SimpleString state;
};

class BenchUndo : public UndoManager {
public:
    void completeLastStep(const char* path) override
    {
        if (UndoStep* last = lastStep(); last != nullptr && path != nullptr)
            setAfterState(last, path, passedPathSerial());
    }
};

} // namespace

static void BM_ControlTargetValues72x8(benchmark::State& state)
{
    BenchPart engine;
    for (int i = 0; i < 72; ++i) {
        CustomControl c;
        c.setKind(i % 2 ? 7 : 13);
        for (int j = 0; j < 8; ++j) {
            CustomControlRouting r;
            r.target = 100 + 8 * i + j;
            r.addPoint(0.5f, 0.8f);
            for (int s = 0; s < 8; ++s)
                r.stepValues[s] = 0.1f * float(s);
            c.addRouting(r, 1);
        }
        engine.setCustomControl(i, c);
    }
    float v = 0.0f, sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 72; ++i)
            for (int j = 0; j < 8; ++j)
                sum += engine.controlTargetValue(i, j, v);
        v = v > 0.99f ? 0.0f : v + 0.013f;
    }
    benchmark::DoNotOptimize(sum);
    reportBudget(state, 0.005 * kBlockBudgetSeconds * 1e9);
}
BENCHMARK(BM_ControlTargetValues72x8);

static void BM_RecordEngineStateStep24548(benchmark::State& state)
{
    BenchMaster master;
    for (int i = 0; i < master.getParameterCount(); ++i)
        master.setParameter(i, 0, 0, float(i % 1000) / 1000.0f);
    BenchUndo undo;
    int id = 0;
    for (auto _ : state)
        undo.recordStep("Patch load", &master, 0, --id, 1, 1);
    state.counters["target_ms"] = 20.0;
    state.SetLabel("target 20 ms per step");
}
BENCHMARK(BM_RecordEngineStateStep24548)->Unit(benchmark::kMillisecond);
