// Writing and parsing an XML document of about 1 MB (20,000 elements).
// Target: under 100 ms for each of the two (Release build).
#include "XmlDocument.h"

#include <benchmark/benchmark.h>

namespace {

// Builds one document into a string and reads it back. writeDocument supplies the text for both
// benchmarks: the first times that call itself, the second makes it once beforehand and times only
// loading the text and walking its elements.
constexpr int kElements = 20000;

void writeDocument(SimpleString& text)
{
    XmlDocument doc(&text);
    XmlElement w;
    doc.beginWriting(w);
    w.openTag("PROGRAM");
    // The inner quotes and the ampersand have to be escaped in XML, so the writer meets more than
    // plain text.
    w.writeAttribute("name", "Benchmark \"Grand\" & co");
    w.endAttributes();
    for (int i = 0; i < kElements; ++i) {
        w.openTag("ZONE");
        w.writeIntAttribute("index", i);
        w.writeFloatAttribute("gain", 0.001f * static_cast<float>(i));
        w.writeAttribute("file", "C4.wav");
        w.endAttributes();
        w.closeTag("ZONE");
    }
    w.closeTag("PROGRAM");
}

void BM_XmlWrite_1MB_target_under_100ms(benchmark::State& state)
{
    SimpleString text;
    for (auto _ : state) {
        writeDocument(text);
        benchmark::DoNotOptimize(text.text());
    }
    state.counters["bytes"] = static_cast<double>(text.length());
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_XmlWrite_1MB_target_under_100ms)->Unit(benchmark::kMillisecond);

void BM_XmlParseAndWalk_1MB_target_under_100ms(benchmark::State& state)
{
    SimpleString text;
    writeDocument(text);
    for (auto _ : state) {
        XmlDocument doc(&text);
        XmlElement top, root, zone;
        doc.load(top);
        top.nextChild(root);
        float sum = 0.0f;
        // Reads one float per ZONE. With gains from 0 to 19.999 the sum comes to about 200,000,
        // and passing it to DoNotOptimize keeps the walk from being dropped.
        while (root.nextChild(zone))
            sum += zone.floatAttribute("gain", 0.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["bytes"] = static_cast<double>(text.length());
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_XmlParseAndWalk_1MB_target_under_100ms)->Unit(benchmark::kMillisecond);

} // namespace
