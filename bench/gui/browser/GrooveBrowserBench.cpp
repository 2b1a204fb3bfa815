// The groove browser's lists over one library of 200 suites of 50 loops each: one pass
// fills the suite list and then, suite by suite, the loop list of every suite (the
// suites are read once before timing, as a musician browsing has them read).
// Target: 20 ms.
#include "GrooveBrowserPane.h"
#include "GrooveLibrary.h"
#include "GrooveLibraryList.h"
#include "ListPane.h"
#include "ValueConversions.h"

#include "BrowserBenchFolders.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace groovebrowserbench {
namespace {

constexpr int kSuites = 200;
constexpr int kLoops = 50;
constexpr std::int32_t kTag = 100;

void writeShortWav(const std::string& path)
{
    // 16-bit stereo, 64 frames of silence.
    const std::uint32_t frames = 64, data = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((v >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    put(36 + data, 4);
    out << "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    out << "data";
    put(data, 4);
    for (std::uint32_t i = 0; i < data; ++i)
        out.put(0);
}

// root/"Core Library"/"Bench Grooves" with its suites; every loop of a suite plays
// the suite's one recording.
std::string makeGrooveLibrary()
{
    const std::string root = browserbench::makeRemovedFolder("groove-browser-bench");
    const std::string core = root + "/Core Library";
    const std::string library = core + "/Bench Grooves";
    ::mkdir(core.c_str(), 0700);
    ::mkdir(library.c_str(), 0700);
    char name[64];
    for (int s = 0; s < kSuites; ++s) {
        std::snprintf(name, sizeof name, "/Suite %03d", s);
        const std::string suite = library + name;
        ::mkdir(suite.c_str(), 0700);
        ::mkdir((suite + "/Take").c_str(), 0700);
        writeShortWav(suite + "/Take/audio");
        std::ofstream xml(suite + "/data.xml");
        xml << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LOOPSUITE NDSSRT=\"0\">\n";
        for (int l = 0; l < kLoops; ++l)
            xml << "<LOOP NAME=\"Loop " << l << "\" AUDIOFILENAME=\"Take\" START=\"0\" STOP=\"64\">"
                << "<SLICE BEGIN=\"0\" END=\"31\" CLASS=\"1\"/><SLICE BEGIN=\"32\" END=\"63\" CLASS=\"2\"/></LOOP>\n";
        xml << "</LOOPSUITE>\n";
    }
    return root;
}

void fillEverySuite(GrooveBrowserPane& pane)
{
    pane.getSuiteList()->clear();
    pane.getLoopList()->clear();
    pane.refreshSuites();
    for (int s = 0; s < kSuites; ++s)
        pane.setParameter(kTag + 1, indexToParameterValue(s));
}

void BM_GrooveBrowserFillsSuiteAndLoopLists(benchmark::State& state)
{
    static const std::string root = makeGrooveLibrary();
    auto lists = std::make_unique<GrooveLibraryList>(root.c_str());
    auto* pane = new GrooveBrowserPane(0, 0, nullptr, kTag, lists.get(), nullptr, nullptr, nullptr, 200, 300, 10, 0,
                                       nullptr, 0);
    fillEverySuite(*pane);
    if (pane->getSuiteList()->lineCount() != kSuites || pane->getLoopList()->lineCount() != kLoops)
        state.SkipWithError("the library was not read");
    for (auto _ : state) {
        fillEverySuite(*pane);
        benchmark::DoNotOptimize(pane->getLoopList()->lineCount());
    }
    state.counters["target_ms"] = 20;
    delete pane;
    lists.reset();
}
BENCHMARK(BM_GrooveBrowserFillsSuiteAndLoopLists)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace groovebrowserbench
