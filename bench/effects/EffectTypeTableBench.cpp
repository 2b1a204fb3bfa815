// The type table as the editor uses it to build a rack pane: every query for
// every type and parameter (target: all 60 types under 1 ms), and a ranking
// look-up in a loaded list of 60 effects.
#include "EffectsRack.h"
#include "ParameterRankings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static void BM_AllTypeQueries(benchmark::State& state)
{
    // Type 46's model menu looks into the Application Support folder: an empty
    // temporary one here, never the user's. Made once, because the folder's
    // path is taken once per process, and removed at exit.
    static char support[] = "/tmp/brastel-support-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(support))
            return false;
        setenv("XDG_DATA_HOME", support, 1);
        std::atexit([] { std::system((std::string("rm -rf '") + support + "'").c_str()); });
        return true;
    }();
    if (!made) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    SimpleString text;
    int pictures[6];
    for (auto _ : state) {
        int sum = 0;
        for (int type = 0; type < kEffectTypeCount; ++type) {
            EffectsRack::getTypeName(type, text);
            sum += EffectsRack::getParameterCount(type) + EffectsRack::keepsFirstParameterOnLoad(type) +
                   EffectsRack::needsRecreate(type);
            EffectsRack::getControlPictures(type, pictures);
            EffectsRack::getModelMenu(type, text);
            for (int index = 0; index < 15; ++index) {
                sum += EffectsRack::getParameterKind(type, index);
                sum += int(EffectsRack::getDefaultValue(type, index) * 100.0f);
                EffectsRack::getParameterMarks(type, index);
                for (int v = 0;; ++v) {
                    EffectsRack::getValueText(type, index, v, text);
                    if (text.isEmpty())
                        break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["target_ms"] = 1.0;
    state.SetLabel("target: all 60 types under 1 ms");
}
BENCHMARK(BM_AllTypeQueries)->Unit(benchmark::kMicrosecond);

static void BM_RankedParameterLoaded(benchmark::State& state)
{
    char path[] = "/tmp/brastel-rankings-XXXXXX";
    const int fd = mkstemp(path);
    std::string xml = "<rankings>\n";
    for (int type = 0; type < kEffectTypeCount; ++type) {
        SimpleString name;
        EffectsRack::getTypeName(type, name);
        xml += "<fx effect=\"" + std::string(name.text()) + "\" p1=\"2\" m2=\"5\" />\n";
    }
    xml += "</rankings>\n";
    if (fd < 0 || write(fd, xml.data(), xml.size()) != ssize_t(xml.size())) {
        state.SkipWithError("cannot write the rankings file");
        return;
    }
    close(fd);
    ParameterRankingList list;
    list.load(SimpleString(path));
    unlink(path);
    SimpleString last("Boutique");
    for (auto _ : state) {
        int value = 0;
        benchmark::DoNotOptimize(list.rankedParameter(last, 0, &value));
        benchmark::DoNotOptimize(value);
    }
    state.SetLabel("the last of 60 effects");
}
BENCHMARK(BM_RankedParameterLoaded);
