// "Delete All Projects" over one user library of 100,000 items, 2,000 of them in one of
// four projects (each with its item file): the index file's ATTR lines rewritten, the
// walk over every entry, the 2,000 item files rewritten, the index written once and
// read again. Target: 30 s. The counter "rewrites" counts the files rewritten (item
// files and the index's line rewrite).
#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "BrowserProjectNames.h"
#include "Index.h"
#include "IndexStreamWriter.h"
#include "ItemBrowserPane.h"
#include "LibraryIndex.h"
#include "PointerArray.h"
#include "StringList.h"
#include "XmlDocument.h"

#include "BrowserBenchFolders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace projectactionsbench {
namespace {

// Writes a complete library to disk, opens it through an Index and a browser pane, and times one
// deleteAllProjects() call on it. The deletion uses up the tags it works on, so each pass removes
// the folder and builds library, index and browser again while the timer is paused. After the call
// the index is asked for the project values that remain, and one left over fails the run.
constexpr int kItems = 100000;
constexpr int kTaggedEvery = 50;  // 2,000 tagged items
const char* const kProjects[] = {"Film Score", "Live Set", "demo", "Album"};

class BenchBrowser : public ItemBrowserPane {
public:
    using ItemBrowserPane::ItemBrowserPane;
    // Does nothing, so a call from the base pane loads no sound and adds no load time to the
    // measurement.
    void loadItem(std::int32_t, bool) override {}
};

// The library: its index and the item files of the tagged items.
void writeLibrary(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    ArchiveXmlDocument document{SimpleString((folder + "/zmap.index").c_str())};
    XmlElement out;
    if (!document.beginWriting(out))
        std::abort();
    IndexStreamWriter writer(out);
    writer.beginIndex();
    char name[64], type[32];
    for (int i = 0; i < kItems; ++i) {
        std::snprintf(name, sizeof name, "Item %06d", i);
        std::snprintf(type, sizeof type, "Type %d", i % 17);
        writer.beginEntry(name, ".");
        writer.endAttributes();
        writer.writeAttr("Type", type, 0);
        writer.writeAttr("Mood", i % 3 ? "Warm" : "Dark", 0);
        const bool tagged = i % kTaggedEvery == 0;
        // Tagged items are the multiples of 50, and the quotient picks the project: item 150 gives
        // 3, "Album", and item 200 wraps to 0, "Film Score". Each project ends up with 500 items.
        if (tagged)
            writer.writeAttr("Project", kProjects[(i / kTaggedEvery) % 4], 0);
        writer.writeAttr("Library", "Bench", 0);
        writer.endEntry();
        if (tagged) {
            // The item file repeats the Type and Project written to the index, under the entry's
            // own name, so the index entry and its file agree when the deletion starts. Untagged
            // items get no file.
            std::ofstream item(folder + "/" + name + ".zmap");
            item << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n<SampleInstrument name=\"item\" "
                    "ATTRIB_VALUE_DATA=\"Type="
                 << type << ";Project=" << kProjects[(i / kTaggedEvery) % 4] << "\" >\n</SampleInstrument>\n";
        }
    }
    writer.endIndex();
    if (!document.close())
        std::abort();
}

void BM_DeleteAllProjectsOver100000Entries(benchmark::State& state)
{
    alertsEnabled = 0;
    const std::string root = browserbench::makeRemovedFolder("project-actions-bench");
    std::int32_t rewrites = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = root + "/Bench";
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        writeLibrary(folder);
        SimpleString nickname("Bench");
        PointerArray list;
        list.addPointer(new LibraryIndex(SimpleString(folder.c_str()), &nickname, "zmap", 0, 1, 1, 0, nullptr, nullptr,
                                         1, 0, nullptr, 0, 1, nullptr));
        auto index = std::make_unique<Index>(list, -1);
        BrowserSettings settings;
        settings.index = index.get();
        settings.libraryTitle = "Bench Library";
        auto* browser = new BenchBrowser(nullptr, 1, settings);
        browser->build();
        // The clock is read outside the resume and pause calls, so "seconds" also holds their
        // small cost.
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        browser->deleteAllProjects();
        state.PauseTiming();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rewrites = browser->lastProjectStores();
        StringList left;
        const SimpleString attribute("Project");
        index->collectAttributeValues(&attribute, left, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
        // Checked while the timer is paused; a fast run that left tags behind must not pass as a
        // result.
        if (left.count() != 0)
            state.SkipWithError("project tags are left");
        // The browser was given a bare pointer to the index in its settings, so it is released
        // first and the index after it.
        static_cast<GOPane*>(browser)->forget();
        index.reset();
        state.ResumeTiming();
    }
    state.counters["rewrites"] = rewrites;
    state.counters["seconds"] = seconds;
    state.SetLabel("target: 30 s");
}
// Fixed at one iteration, because the untimed setup writes 100,000 entries and 2,000 files for
// each pass.
BENCHMARK(BM_DeleteAllProjectsOver100000Entries)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace projectactionsbench
