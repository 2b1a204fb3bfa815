// The browser's engine room over one library of 100,000 items with twelve attributes
// each: the first collection of the catalog, a refresh with three selected levels and
// the search "warm AND (pad OR strings) NOT dark", the "Recent User" sort and the
// Sorvelle view, and the start-up selection with a switch of view modes. Targets:
// collection 500 ms, refresh 100 ms, recent sort 150 ms, Sorvelle view 200 ms, start-up
// selection and view modes 250 ms.
#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "BrowserOwner.h"
#include "Frame.h"
#include "Index.h"
#include "IndexStreamWriter.h"
#include "ItemBrowserPane.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "PointerArray.h"
#include "PopupMenu.h"
#include "TextEditField.h"
#include "TextList.h"
#include "XmlDocument.h"

#include "BrowserBenchFolders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace browserfilterbench {
namespace {

constexpr int kItems = 100000;

class BenchBrowser : public ItemBrowserPane {
public:
    using ItemBrowserPane::ItemBrowserPane;
    void loadItem(std::int32_t, bool) override {}
};

const char* const kWords[] = {"Warm", "Dark", "Pad", "Strings", "Keys", "Bass", "Soft", "Glass", "Deep", "Airy"};

std::string makeLibrary()
{
    // The library goes when the program ends.
    const std::string root = browserbench::makeRemovedFolder("browser-filter-bench");
    const std::string folder = std::string(root) + "/Bench";
    ::mkdir(folder.c_str(), 0700);
    ArchiveXmlDocument document{SimpleString((folder + "/zmap.index").c_str())};
    XmlElement out;
    if (!document.beginWriting(out))
        std::abort();
    IndexStreamWriter writer(out);
    writer.beginIndex();
    char name[64], value[64];
    const struct {
        const char* attribute;
        int values;
    } tags[] = {{"Category", 8}, {"Type", 20}, {"Mood", 12},   {"Genre", 15},   {"Author", 50}, {"Era", 6},
                {"Tempo", 3},    {"Key", 12},  {"Texture", 9}, {"Keywords", 30}, {"Rtng", 6}};
    for (int i = 0; i < kItems; ++i) {
        std::snprintf(name, sizeof name, "%s %s %06d", kWords[i % 10], kWords[(i / 10) % 10], i);
        writer.beginEntry(name, ".");
        writer.endAttributes();
        for (const auto& t : tags) {
            const int v = (i * 7 + t.values) % t.values;
            if (std::string(t.attribute) == "Category" || std::string(t.attribute) == "Mood")
                std::snprintf(value, sizeof value, "%s", kWords[v % 10]);
            else if (std::string(t.attribute) == "Keywords")
                std::snprintf(value, sizeof value, "%s, %s", kWords[v % 10], kWords[(v / 3) % 10]);
            else if (std::string(t.attribute) == "Rtng")
                std::snprintf(value, sizeof value, "%d", v);
            else
                std::snprintf(value, sizeof value, "%s %d", t.attribute, v);
            writer.writeAttr(t.attribute, value, 0);
        }
        writer.writeAttr("Library", "Bench", 0);
        writer.endEntry();
    }
    writer.endIndex();
    if (!document.close())
        std::abort();
    return folder;
}

Index& benchIndex()
{
    static std::unique_ptr<Index> index;
    if (!index) {
        const std::string folder = makeLibrary();
        SimpleString nickname("Bench");
        PointerArray list;
        list.addPointer(new LibraryIndex(SimpleString(folder.c_str()), &nickname, "zmap", 0, 1, 1, 0, nullptr, nullptr,
                                         1, 0, nullptr, 0, 1, nullptr));
        index = std::make_unique<Index>(list, -1);
        StringList names;
        index->collectAllAttributeNames(names);
    }
    return *index;
}

// A browser over the bench index with Category, Mood and Genre chosen at levels 1 to
// 3, two categories, one mood and "Not" one genre selected, and the search text typed.
BenchBrowser* filteringBrowser()
{
    alertsEnabled = 0;
    BrowserSettings settings;
    settings.index = &benchIndex();
    settings.libraryTitle = "Bench Library";
    settings.marks = true;
    auto* browser = new BenchBrowser(nullptr, 1, settings);
    browser->build();
    browser->presetLevelAttribute(1, "Category");
    browser->presetLevelAttribute(2, "Mood");
    browser->presetLevelAttribute(3, "Genre");
    browser->refreshLevelsFrom(0);
    TextList* categories = browser->levelList(1)->getList();
    categories->select(categories->indexOf("Pad"), true);
    categories->select(categories->indexOf("Strings"), false);
    browser->refreshLevelsFrom(1);
    TextList* moods = browser->levelList(2)->getList();
    moods->select(moods->indexOf("Warm"), true);
    browser->refreshLevelsFrom(2);
    TextList* genres = browser->levelList(3)->getList();
    genres->select(genres->indexOf("Genre 3"), true);
    browser->modeMenu(3)->selectIndex(ColumnBrowserPane::kNot, false);
    browser->searchField()->setText("warm AND (pad OR strings) NOT dark");
    browser->refreshLevelsFrom(3);
    return browser;
}

void BM_FirstCollectCatalog(benchmark::State& state)
{
    BenchBrowser* browser = filteringBrowser();
    for (auto _ : state) {
        browser->invalidateCatalog();
        browser->collectCatalog();
    }
    state.counters["entries"] = browser->catalog().entryCount();
    state.SetLabel("target: 500 ms");
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_FirstCollectCatalog)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshLevelsFromWithThreeLevelsAndSearch(benchmark::State& state)
{
    BenchBrowser* browser = filteringBrowser();
    for (auto _ : state)
        browser->refreshLevelsFrom(0);
    state.counters["rows"] = browser->itemList()->lineCount();
    state.counters["level1"] = browser->catalog().levelCounts[1];
    state.SetLabel("target: 100 ms a call");
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_RefreshLevelsFromWithThreeLevelsAndSearch)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every level on "All" and no search: all 100,000 rows sorted newest first.
void BM_RecentUserSortOf100000Rows(benchmark::State& state)
{
    alertsEnabled = 0;
    BrowserSettings settings;
    settings.index = &benchIndex();
    settings.libraryTitle = "Bench Library";
    settings.marks = true;
    auto* browser = new BenchBrowser(nullptr, 1, settings);
    browser->build();
    browser->setSortMode(6);
    browser->refreshLevelsFrom(0);
    for (auto _ : state)
        browser->sortAndShowRows();
    state.counters["rows"] = browser->itemList()->lineCount();
    state.SetLabel("target: 150 ms");
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_RecentUserSortOf100000Rows)->Unit(benchmark::kMillisecond)->Iterations(10);

class BenchWeights : public SorvelleWeights {
public:
    double attributeWeight(const char*) override { return 1.0; }
    double nameWordWeight(const std::vector<std::string>&) override { return 2.0; }
    double keywordWeight(const std::vector<std::string>&) override { return 0.5; }
};

void BM_SorvelleViewOf100000Items(benchmark::State& state)
{
    BenchBrowser* browser = filteringBrowser();
    static BenchWeights weights;
    LibraryItemRef* reference = browser->catalog().entryAt(12345);
    browser->setSelectedItem(reference);
    browser->setSorvelleWeights(&weights);
    browser->searchField()->setText("Search");
    browser->setViewMode(kSorvelleViewMode);
    for (auto _ : state)
        browser->refreshLevelsFrom(0);
    state.counters["rows"] = browser->itemList()->lineCount();
    state.counters["max"] = browser->sorvelleMax();
    state.SetLabel("target: 200 ms");
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_SorvelleViewOf100000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

// A browser whose level 0 is the directory column, a menu as in the product's
// browsers, in a window: the start-up selection applied ("All Quillmont" without a
// start-up directory, widened to "All" here), then the Sorvelle view and back to the
// attribute view, each change of view refilling all 100,000 items as the window asks. Target: 250 ms for the three.
void BM_StartupSelectionAndViewModesOf100000Items(benchmark::State& state)
{
    alertsEnabled = 0;
    static BrowserOwner owner;
    kit::Frame* frame = new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr);
    BrowserSettings settings;
    settings.index = &benchIndex();
    settings.libraryTitle = "Bench Library";
    settings.libraryLevelMode = true;
    settings.menuLevelMode = 1;
    settings.owner = &owner;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* browser = new BenchBrowser(nullptr, 1, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        state.ResumeTiming();
        browser->restoreStartupSelection();
        browser->setViewMode(kSorvelleViewMode);
        browser->setViewMode(0);
        state.PauseTiming();
        rows = browser->itemList()->lineCount();
        frame->removeView(static_cast<GOPane*>(browser), true);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.SetLabel("target: 250 ms");
    frame->forget();
}
BENCHMARK(BM_StartupSelectionAndViewModesOf100000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace browserfilterbench
