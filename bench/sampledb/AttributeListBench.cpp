// Attribute texts. Target (Release build): 100,000 attribute lists parsed with
// fromString and written back with toString in under 1 s in total.
#include "AttributeList.h"
#include "SimpleString.h"

#include <benchmark/benchmark.h>

namespace {

// A typical tag line of a patch: location, tags, internal facts, escapes.
const char kAttributeText[] =
    "Library=Core;Category=Keys;SubCategory=Electric Piano;Genre=Soul;Genre=Jazz;"
    "Mood=Warm;Mood=Mellow;Keywords=rhodes^ tines^ suitcase;Author=House;"
    "Rtng=4;size=1834521;Osc Type=Sampled;Description=Classic tines ~ warm bark;"
    "Image=ep.jpg;Sublayer_1=Tines;";

void BM_AttributeList_100000_FromAndToString_target_under_1s(benchmark::State& state)
{
    const SimpleString source(kAttributeText);
    SimpleString out(SimpleString::reserve1024);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            AttributeList list;
            list.fromString(source, true);
            out.assign("");
            list.toString(out, true);
            benchmark::DoNotOptimize(out.text());
        }
    }
    state.SetLabel("target: under 1000 ms per iteration (100,000 lists)");
}
BENCHMARK(BM_AttributeList_100000_FromAndToString_target_under_1s)->Unit(benchmark::kMillisecond);

} // namespace
