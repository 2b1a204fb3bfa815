// Writing both layers' patch elements (voice with every child, sample
// playback with thinning and sources) into a text and reading them into a
// second part engine under a full load, as a patch load does off the audio
// thread: target 5 ms for the write and the read together.
#include "../../tests/engine/SourcePartEngine.h"
#include "EffectsRack.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

void fillLayers(SourcePartEngine& e)
{
    for (int l = 0; l < 2; ++l) {
        const int f = PartLayout::layerFirstIndex(l);
        for (int p = 0; p < 422; ++p)
            if (p < 198 || p > 265)
                e.setParameter(f + p, 0, 0, 0.05f + 0.9f * std::fmod(p * 0.618034f + l * 0.3f, 1.0f));
        e.setParameter(f + 25, 0, 0, indexToParameterValue(3));
        const int delay = EffectsRack::findTypeByName(SimpleString("RIZ Izave"));
        for (int s = 0; s < 2; ++s)
            e.setParameter(f + 198 + 17 * s, 0, 0, indexToParameterValue(delay));
        const int g = PartLayout::samplePlaybackFirstIndex(l);
        for (int p = 0; p < 34; ++p)
            e.setParameter(g + p, 0, 0, 0.05f + 0.9f * std::fmod(p * 0.381966f, 1.0f));
        e.layerThinning(l, 0).set(2, 5, 2, 0);
    }
    e.holdSource(0, 0, "Piano", "Keys");
    e.holdSource(0, 1, "Piano Rel", "Keys");
    e.holdSource(1, 0, "Pad", "Synths");
}

void writeLayers(SourcePartEngine& e, SimpleString& text)
{
    text.assign("");
    XmlDocument doc(&text);
    XmlElement w;
    doc.beginWriting(w);
    w.openTag("LAYERS");
    w.endAttributes();
    e.writeLayerElements(w);
    w.closeTag("LAYERS");
    doc.close();
}

void readLayers(SourcePartEngine& e, SimpleString& text)
{
    XmlDocument doc(&text);
    XmlElement top, root;
    if (!doc.load(top) || !top.nextChild(root))
        return;
    e.readLayerElements(root, 25);
}

void BM_LayerElementsWriteRead(benchmark::State& state)
{
    SourcePartEngine engine;
    fillLayers(engine);
    SourcePartEngine other;
    other.setLoadFlags(kLoadEverything);
    SimpleString text;
    for (auto _ : state) {
        writeLayers(engine, text);
        readLayers(other, text);
        other.forget();
        benchmark::DoNotOptimize(other.getParameter(PartLayout::layerFirstIndex(1) + 1));
    }
    state.counters["bytes"] = text.length();
    state.counters["target_ms"] = 5.0;
    state.SetLabel("target 5 ms for the write and the read");
}
BENCHMARK(BM_LayerElementsWriteRead)->Unit(benchmark::kMillisecond);

} // namespace
