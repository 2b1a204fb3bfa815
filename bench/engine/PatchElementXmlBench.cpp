// A whole part's patch element: every module written into a text and read
// back into a second part engine under a full load (target 20 ms for the
// two), and the attribute reader the library index runs over 1000 patch
// texts (target 1 s).
#include "../../tests/engine/PatchPartEngine.h"
#include "AttributeList.h"
#include "EffectsRack.h"
#include "PatchAttributeReader.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using PatchPart = PatchPartEngine;

float spread(int i, float seed) { return 0.05f + 0.9f * std::fmod(i * 0.618034f + seed, 1.0f); }

// Every module of the part in use: both layers (one plays a sampled
// instrument), the matrix rows, the LFOs, the part racks, the envelopes and
// the part's own settings.
void fillPart(PatchPart& e)
{
    const int delay = EffectsRack::findTypeByName(SimpleString("RIZ Izave"));
    for (int l = 0; l < 2; ++l) {
        const int f = PartLayout::layerFirstIndex(l);
        for (int p = 0; p < 422; ++p)
            if (p < 198 || p > 265)
                e.setParameter(f + p, 0, 0, spread(p, 0.3f * l));
        e.setParameter(f + 25, 0, 0, indexToParameterValue(3));
        for (int s = 0; s < 2; ++s)
            e.setParameter(f + 198 + 17 * s, 0, 0, indexToParameterValue(delay));
        const int g = PartLayout::samplePlaybackFirstIndex(l);
        for (int p = 0; p < 34; ++p)
            e.setParameter(g + p, 0, 0, spread(p, 0.1f));
    }
    e.setParameter(PartLayout::layerFirstIndex(0), 0, 0, indexToParameterValue(10000));
    e.holdSource(0, 0, "Piano", "Keys");
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 4; ++s)
            e.setParameter(PartLayout::partRackFirstIndex(r) + 17 * s, 0, 0, indexToParameterValue(delay));
    for (int i = PartLayout::kLfoFirst; i < PartLayout::kLfoFirst + 16 * 8; ++i)
        e.setParameter(i, 0, 0, spread(i, 0.2f));
    for (int i = 2474; i < 2552; ++i)
        if (i != 2544 && i != 2545 && i != 2546 && i != 2549)
            e.setParameter(i, 0, 0, spread(i, 0.7f));
    for (int g = 0; g < 6; ++g)
        e.modEnvelopeShape(g).insertPoint(1, false, 0.3f, 0.2f);
    e.modEnvelopeShape(0).loaded = 1;
    e.currentPatch().name.assign("Bright Keys");
    e.currentPatch().attributes.setAttribute("Mood", "Warm", false);
}

void BM_PatchElementWriteRead(benchmark::State& state)
{
    PatchPart engine;
    fillPart(engine);
    PatchPart other;
    other.setLoadFlags(kLoadEverything);
    SimpleString text;
    for (auto _ : state) {
        engine.writePatch(text, "VexoPart");
        other.readPatch(text, kLoadEverything, true);
        other.forget();
        benchmark::DoNotOptimize(other.getParameter(2499));
    }
    state.counters["bytes"] = text.length();
    state.counters["target_ms"] = 20.0;
    state.SetLabel("target 20 ms for the write and the read");
}
BENCHMARK(BM_PatchElementWriteRead)->Unit(benchmark::kMillisecond);

void BM_PatchAttributeReader1000(benchmark::State& state)
{
    // Ten written parts, each read a hundred times: what an index build of
    // a thousand patches asks.
    std::vector<SimpleString> texts(10);
    for (int i = 0; i < 10; ++i) {
        PatchPart e;
        fillPart(e);
        e.setParameter(PartLayout::layerFirstIndex(1) + 196, 0, 0, i % 2 ? 1.0f : 0.0f);
        e.writePatch(texts[i], "VexoPart");
    }
    int synthAndSample = 0;
    for (auto _ : state) {
        for (int n = 0; n < 1000; ++n) {
            AttributeList list;
            getPatchAttributeReader().readAttributes(texts[n % 10], list);
            SimpleString type;
            list.getFirstValue("Osc Type", type);
            synthAndSample += type.compare("Synth+Sample") == 0;
        }
    }
    benchmark::DoNotOptimize(synthAndSample);
    state.counters["bytes_per_text"] = texts[0].length();
    state.counters["target_ms"] = 1000.0;
    state.SetLabel("target 1 s for 1000 patch texts");
}
BENCHMARK(BM_PatchAttributeReader1000)->Unit(benchmark::kMillisecond);

} // namespace
