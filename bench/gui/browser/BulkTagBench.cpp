// The sound designer's bulk edits over a user library: "Add tag to ALL listed" over
// 5,000 listed items (each with its item file: every item file and index entry
// rewritten; target 10 s), and the featured order interleaved over 100,000 listed
// featured items in 20 categories (target 2 s).
#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "Index.h"
#include "IndexStreamWriter.h"
#include "ItemBrowserPane.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "PointerArray.h"
#include "SoundDesignerMode.h"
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

namespace bulktagbench {
namespace {

// Measures two bulk edits on libraries generated for the purpose. Each pass writes a library with
// writeBulkLibrary, opens it through openBulkLibrary, which builds an index and a browser over it,
// checks that every item is listed, and then times the one edit call. The benchmark's clock is
// paused during this preparation, and a steady clock around the edit gives the seconds counter.
// BulkBenchSetup holds index and browser together for one pass.
class BulkBenchBrowser : public ItemBrowserPane {
public:
    using ItemBrowserPane::ItemBrowserPane;
    void loadItem(std::int32_t, bool) override {}
};

// The library's index of `items` entries; with item files, each entry's file too.
void writeBulkLibrary(const std::string& folder, int items, bool featured, bool itemFiles)
{
    ::mkdir(folder.c_str(), 0700);
    ArchiveXmlDocument document{SimpleString((folder + "/zmap.index").c_str())};
    XmlElement out;
    if (!document.beginWriting(out))
        std::abort();
    IndexStreamWriter writer(out);
    writer.beginIndex();
    char name[64], category[32], order[32];
    for (int i = 0; i < items; ++i) {
        std::snprintf(name, sizeof name, "Item %06d", i);
        std::snprintf(category, sizeof category, "Cat %02d", i % 20);
        // Orders run backwards through the library: with 100,000 items the first gets 100000 and
        // the last 1. Categories repeat every 20 items, so each then holds 5,000.
        std::snprintf(order, sizeof order, "%d", items - i);
        writer.beginEntry(name, ".");
        writer.endAttributes();
        writer.writeAttr("Type", i % 3 ? "Pad" : "Lead", 0);
        if (featured) {
            writer.writeAttr("Category", category, 0);
            writer.writeAttr("Featured Order", order, 0);
        }
        writer.writeAttr("Library", "Bench", 0);
        writer.endEntry();
        if (itemFiles) {
            std::ofstream item(folder + "/" + name + ".zmap");
            // Carries the same Type as the index entry, so that file and index agree before the
            // edit: items 0 and 3 are Lead, 1 and 2 Pad.
            item << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n<SampleInstrument name=\"item\" "
                    "ATTRIB_VALUE_DATA=\"Type="
                 << (i % 3 ? "Pad" : "Lead") << ";\" >\n</SampleInstrument>\n";
        }
    }
    writer.endIndex();
    if (!document.close())
        std::abort();
}

struct BulkBenchSetup {
    std::unique_ptr<Index> index;
    BulkBenchBrowser* browser = nullptr;
    // The browser was given a bare pointer to the index. This body runs before the members are
    // destroyed, so the browser is let go while the index still exists.
    ~BulkBenchSetup()
    {
        if (browser)
            static_cast<GOPane*>(browser)->forget();
    }
};

// Stores the index in setup before the browser is made, because the settings hand over only its
// raw pointer; setup must therefore outlive any use of the browser.
void openBulkLibrary(BulkBenchSetup& setup, const std::string& folder)
{
    SimpleString nickname("Bench");
    PointerArray list;
    list.addPointer(new LibraryIndex(SimpleString(folder.c_str()), &nickname, "zmap", 0, 1, 1, 0, nullptr, nullptr, 1, 0,
                                     nullptr, 0, 1, nullptr));
    setup.index = std::make_unique<Index>(list, -1);
    BrowserSettings settings;
    settings.index = setup.index.get();
    settings.libraryTitle = "Bench Library";
    setup.browser = new BulkBenchBrowser(nullptr, 1, settings);
    setup.browser->build();
    setup.browser->refreshLevelsFrom(0);
}

void BM_AddTagToAllListed5000(benchmark::State& state)
{
    alertsEnabled = 0;
    const std::string root = browserbench::makeRemovedFolder("bulk-tag-bench");
    double seconds = 0;
    std::int32_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = root + "/Bench";
        std::error_code ignored;
        // The edit changes the library, so each pass deletes it and writes a new one. A folder
        // that does not exist yet, as on the first pass, is no error here.
        std::filesystem::remove_all(folder, ignored);
        writeBulkLibrary(folder, 5000, false, true);
        BulkBenchSetup setup;
        openBulkLibrary(setup, folder);
        if (setup.browser->itemList()->lineCount() != 5000)
            state.SkipWithError("not every item is listed");
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        // No generated item has a Mood, so each of the 5,000 gains one, and the returned count can
        // be checked against the number listed.
        changed = setup.browser->addOrRemoveTag("Mood", "Warm", true, 0, true);
        state.PauseTiming();
        // Covers the edit but not the release of setup at the end of the pass.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (changed != 5000)
            state.SkipWithError("not every item was tagged");
        state.ResumeTiming();
    }
    state.counters["changed"] = changed;
    state.counters["seconds"] = seconds;
    state.SetLabel("target: 10 s");
}
BENCHMARK(BM_AddTagToAllListed5000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InterleaveFeatured100000(benchmark::State& state)
{
    alertsEnabled = 0;
    setSoundDesignerMode(true);
    const std::string root = browserbench::makeRemovedFolder("interleave-bench");
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = root + "/Bench";
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        // Writes the Category and Featured Order attributes that this edit needs, in the index
        // alone, without item files.
        writeBulkLibrary(folder, 100000, true, false);
        BulkBenchSetup setup;
        openBulkLibrary(setup, folder);
        if (setup.browser->itemList()->lineCount() != 100000)
            state.SkipWithError("not every item is listed");
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        setup.browser->interleaveFeaturedOrder();
        state.PauseTiming();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    // The mode is global and stays on until set back, so later benchmarks in the same program
    // would otherwise run with it.
    setSoundDesignerMode(false);
    state.counters["seconds"] = seconds;
    state.SetLabel("target: 2 s");
}
BENCHMARK(BM_InterleaveFeatured100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace bulktagbench
