// Writing and reading a part's modulation matrix (all 48 rows routed), its
// LFO set and one layer's voice module (as the copy and paste of a layer
// does), on the editor thread: target 5 ms for the writes and the reads
// together.
#include "BenchPartEngine.h"
#include "ModSourceTable.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Times a round trip of module state through XML text between two part engines. The first engine's
// matrix rows are filled once; each pass then writes matrix and LFO set as one document, which the
// second engine parses and applies. The voice module travels in a text of its own.
constexpr int kMatrixFirst = 1695;
constexpr int kLfoFirst = 2169;

void routeAllRows(BenchPartEngine& e)
{
    const int sources = e.modulationTable().modulatorCount();
    const int targets = e.modulationTable().entryCount();
    for (int r = 0; r < 48; ++r) {
        // Rows lie seven parameters apart, so row 47 starts at 1695 + 329 = 2024, below the LFO
        // set at 2169. The modulo keeps the index between 1 and the source count, never 0: with 3
        // sources, row 3 wraps back to 1.
        e.setParameter(kMatrixFirst + 7 * r, 0, 0, indexToParameterValue(1 + r % sources));
        e.setParameter(kMatrixFirst + 7 * r + 1, 0, 0, indexToParameterValue(1 + (r * 7) % targets));
        e.setParameter(kMatrixFirst + 7 * r + 3, 0, 0, 0.01f * r);
    }
}

void writePart(BenchPartEngine& e, SimpleString& text)
{
    text.assign("");
    XmlDocument doc(&text);
    XmlElement w;
    doc.beginWriting(w);
    w.openTag("PART");
    w.endAttributes();
    w.openTag("MOD_MATRIX");
    // The third argument sets the direction: 1 writes here, 0 reads in readPart.
    e.modulationMatrixXml(w, kMatrixFirst, 1, -1, -1);
    w.closeTag("MOD_MATRIX");
    w.openTag("LFO_SET");
    e.lfoSetXml(w, kLfoFirst, 1, -1);
    w.closeTag("LFO_SET");
    w.closeTag("PART");
    doc.close();
}

void readPart(BenchPartEngine& e, const SimpleString& text)
{
    XmlDocument doc(const_cast<SimpleString*>(&text));
    XmlElement top, part, child;
    if (!doc.load(top) || !top.nextChild(part))
        return;
    // Sections are matched by element name, so their order does not matter and an unknown one is
    // skipped.
    while (part.nextChild(child)) {
        if (std::strcmp(child.name.text(), "MOD_MATRIX") == 0)
            e.modulationMatrixXml(child, kMatrixFirst, 0, -1, 25);
        else if (std::strcmp(child.name.text(), "LFO_SET") == 0)
            e.lfoSetXml(child, kLfoFirst, 0, 25);
    }
}

void BM_PartMatrixLfoSetAndVoiceModuleWriteRead(benchmark::State& state)
{
    BenchPartEngine engine;
    routeAllRows(engine);
    BenchPartEngine other;
    SimpleString text;
    SimpleString voice;
    for (auto _ : state) {
        other.setLoadFlags(kLoadValues);
        writePart(engine, text);
        readPart(other, text);
        engine.voiceModuleToText(0, voice);
        other.voiceModuleFromText(0, voice);
        benchmark::DoNotOptimize(other.getParameter(kMatrixFirst + 1));
    }
    state.counters["bytes"] = text.length();
    state.counters["voice_bytes"] = voice.length();
    state.counters["target_ms"] = 5.0;
    state.SetLabel("target 5 ms for the writes and the reads");
}
BENCHMARK(BM_PartMatrixLfoSetAndVoiceModuleWriteRead)->Unit(benchmark::kMillisecond);

} // namespace
