// Writing and reading the custom controls of a patch at their full size: 72
// controls of 8 routings each (576 distinct targets, half stepped with all
// eight step values, half curves of three points), every routing stored
// beside its target. Target 5 ms for a write and a read together, on the
// editor thread. The write, the read of a parsed document and the parse
// are also measured apart.
#include "../../tests/engine/ControlSetEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRoutingsPerControl = 8;

void fill(ControlSetEngine& engine)
{
    engine.gridCount = CustomControlsEngine::kControlCount * kRoutingsPerControl;
    for (int i = 0; i < CustomControlsEngine::kControlCount; ++i) {
        CustomControl& c = *engine.control(i);
        c.kind = i % 2 ? 7 : 13;
        c.page = i % 8;
        char label[16];
        std::snprintf(label, sizeof label, "Control %d", i);
        c.label.assign(label);
        if (c.kind == 13)
            for (int t = 0; t < 8; ++t)
                c.setChoiceText(t, "Choice");
        for (int j = 0; j < kRoutingsPerControl; ++j) {
            CustomControlRouting r;
            r.target = ControlSetEngine::kGridBase + kRoutingsPerControl * i + j;
            r.clear();
            r.addPoint(0.0f, 0.1f);
            r.addPoint(0.5f, 0.7f);
            r.addPoint(1.0f, 0.9f);
            if (c.kind == 13)
                for (int s = 0; s < 8; ++s)
                    r.stepValues[s] = 0.1f * float(s);
            c.addRouting(r, 1);
        }
    }
    engine.setPageTitle(0, "Main");
}

} // namespace

static void BM_CustomControlsWrite72x8(benchmark::State& state)
{
    ControlSetEngine source;
    fill(source);
    source.setControlSetExport(1);  // the page-8 controls written in full too
    size_t bytes = 0;
    for (auto _ : state)
        bytes = source.writePatch().size();
    state.counters["text_kB"] = double(bytes) / 1024.0;
    state.counters["target_ms"] = 5.0;
    state.SetLabel("target 5 ms with the read");
}
BENCHMARK(BM_CustomControlsWrite72x8)->Unit(benchmark::kMillisecond);

// The read of an already parsed document: the custom controls and the
// routing attributes of every module (the parse is the patch reader's, below).
static void BM_CustomControlsRead72x8(benchmark::State& state)
{
    ControlSetEngine source;
    fill(source);
    source.setControlSetExport(1);
    SimpleString text(source.writePatch().c_str());
    XmlDocument document(&text);
    XmlElement top, root;
    if (!document.load(top) || !top.nextChild(root)) {
        state.SkipWithError("the written patch does not parse");
        return;
    }
    ControlSetEngine reader;
    reader.gridCount = source.gridCount;
    const uint32_t flags = kLoadCustomControls | kLoadMidiLearns;
    for (auto _ : state) {
        reader.setLoadFlags(flags);
        reader.loadXml(root, flags, nullptr);
    }
    if (reader.control(71)->getRoutingCount() != kRoutingsPerControl)
        state.SkipWithError("routings were not read back");
    state.counters["target_ms"] = 5.0;
    state.SetLabel("target 5 ms with the write");
}
BENCHMARK(BM_CustomControlsRead72x8)->Unit(benchmark::kMillisecond);

// For comparison: parsing the same patch text.
static void BM_CustomControlsPatchParse72x8(benchmark::State& state)
{
    ControlSetEngine source;
    fill(source);
    source.setControlSetExport(1);
    const std::string written = source.writePatch();
    for (auto _ : state) {
        SimpleString text(written.c_str());
        XmlDocument document(&text);
        XmlElement top;
        benchmark::DoNotOptimize(document.load(top));
    }
    state.SetLabel("the patch reader's parse, no target");
}
BENCHMARK(BM_CustomControlsPatchParse72x8)->Unit(benchmark::kMillisecond);

static void BM_CustomControlsWriteAndRead72x8(benchmark::State& state)
{
    ControlSetEngine source;
    fill(source);
    source.setControlSetExport(1);  // the page-8 controls written in full too
    ControlSetEngine reader;
    reader.gridCount = source.gridCount;
    size_t bytes = 0;
    int routings = 0;
    for (auto _ : state) {
        const std::string text = source.writePatch();
        reader.readPatch(text, kLoadCustomControls | kLoadMidiLearns);
        bytes = text.size();
        routings = reader.control(71)->getRoutingCount();
    }
    if (routings != kRoutingsPerControl)
        state.SkipWithError("routings were not read back");
    state.counters["text_kB"] = double(bytes) / 1024.0;
    state.counters["target_ms"] = 5.0;
    state.SetLabel("target 5 ms for a write and a read");
}
BENCHMARK(BM_CustomControlsWriteAndRead72x8)->Unit(benchmark::kMillisecond);
