// Building a browser over one library of 100,000 items: every view, the header menus
// of the six levels filled from the index's attribute names, each column filled with
// its values and the first search run. Target: under 200 ms a build.
#include "ArchiveXmlDocument.h"
#include "Index.h"
#include "IndexStreamWriter.h"
#include "ItemBrowserPane.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "PointerArray.h"
#include "StringList.h"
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

namespace {

constexpr int kItems = 100000;

class BenchBrowser : public ItemBrowserPane {
public:
    using ItemBrowserPane::ItemBrowserPane;
    void loadItem(std::int32_t, bool) override {}
};

// One library folder whose index file the product's stream writer wrote.
std::string makeLibrary()
{
    // The library goes when the program ends.
    const std::string root = browserbench::makeRemovedFolder("browser-bench");
    const std::string folder = std::string(root) + "/Bench";
    ::mkdir(folder.c_str(), 0700);
    ArchiveXmlDocument document{SimpleString((folder + "/zmap.index").c_str())};
    XmlElement out;
    if (!document.beginWriting(out))
        std::abort();
    IndexStreamWriter writer(out);
    writer.beginIndex();
    char name[32], value[32];
    for (int i = 0; i < kItems; ++i) {
        std::snprintf(name, sizeof name, "Item %06d", i);
        writer.beginEntry(name, ".");
        writer.endAttributes();
        const struct {
            const char* attribute;
            int values;
        } tags[] = {{"Type", 20}, {"Mood", 12}, {"Genre", 15}, {"Author", 50}, {"Era", 6}, {"Tempo", 3}};
        for (const auto& t : tags) {
            std::snprintf(value, sizeof value, "%s %d", t.attribute, (i * 7 + t.values) % t.values);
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
        // The index's query table is made by the first query after a load or a
        // change; BM_BuildBrowserRightAfterAChange measures a build that pays for it.
        StringList names;
        index->collectAllAttributeNames(names);
    }
    return *index;
}

// An edit of some parsed document: the index reads its documents again at its next query.
void editSomeDocument()
{
    static SimpleString text("<EDITED/>");
    static XmlDocument document(&text);
    static XmlElement root;
    static bool loaded = document.load(root);
    XmlElement element;
    if (!loaded || !root.nextChild(element) || !element.setAttribute("COUNT", "1"))
        std::abort();
}

// A browser over the bench index, its views built.
BenchBrowser* builtBrowser(Index& index)
{
    BrowserSettings settings;
    settings.index = &index;
    settings.libraryTitle = "Bench Library";
    auto* browser = new BenchBrowser(nullptr, 1, settings);
    browser->build();
    return browser;
}

void BM_BuildBrowserOver100000Items(benchmark::State& state)
{
    Index& index = benchIndex();
    int rows = 0;
    for (auto _ : state) {
        BenchBrowser* browser = builtBrowser(index);
        rows = browser->itemList() ? browser->itemList()->lineCount() : 0;
        state.PauseTiming();
        static_cast<GOPane*>(browser)->forget();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.SetLabel("target: under 200 ms a build");
}
BENCHMARK(BM_BuildBrowserOver100000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same build when a document was edited just before it, so that the index reads
// its 100,000 entries into its query table again first.
void BM_BuildBrowserRightAfterAChange(benchmark::State& state)
{
    Index& index = benchIndex();
    for (auto _ : state) {
        state.PauseTiming();
        editSomeDocument();
        state.ResumeTiming();
        BenchBrowser* browser = builtBrowser(index);
        state.PauseTiming();
        static_cast<GOPane*>(browser)->forget();
        state.ResumeTiming();
    }
    state.SetLabel("target: under 200 ms a build");
}
BENCHMARK(BM_BuildBrowserRightAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// The parts of a build: a refresh of the collected catalog (every level filtered and
// every row filled again), and the header menus and columns of the levels from the
// last filtering.
void BM_SearchOver100000Items(benchmark::State& state)
{
    Index& index = benchIndex();
    BenchBrowser* browser = builtBrowser(index);
    for (auto _ : state)
        browser->refreshLevelsFrom(6);
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_SearchOver100000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FillHeaderMenusAndColumns(benchmark::State& state)
{
    Index& index = benchIndex();
    BenchBrowser* browser = builtBrowser(index);
    for (auto _ : state) {
        browser->fillLevelValueMenus();
        browser->fillLevelColumns();
    }
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_FillHeaderMenusAndColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// Selecting the next item of the 100,000: its row, title, library line, size and
// description texts, its tags from the index, the picture's request and the
// information pane's text. The picture's decode runs on the pool and is not timed.
// Target: 5 ms a selection on the main thread.
// A browser of that kind over the bench index with its information pane, built.
template <class Browser>
Browser* builtBrowserWithInfoPane(Index& index)
{
    BrowserSettings settings;
    settings.index = &index;
    settings.libraryTitle = "Bench Library";
    settings.hasInfoPane = true;
    auto* browser = new Browser(nullptr, 1, settings);
    browser->build();
    return browser;
}

void BM_SelectNextItemOf100000(benchmark::State& state)
{
    Index& index = benchIndex();
    auto* browser = builtBrowserWithInfoPane<BenchBrowser>(index);
    for (auto _ : state)
        browser->stepSelection(true);
    state.counters["rows"] = browser->itemList() ? browser->itemList()->lineCount() : 0;
    state.SetLabel("target: under 5 ms a selection");
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_SelectNextItemOf100000)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

namespace {

// A row clicked in the item list of the 100,000: the browser's dispatch takes the
// click, selects the row, shows its title, texts, tags and information, and asks for
// its load. The load itself (a pool job of the patch browser) is not timed.
class ClickedBrowser : public ItemBrowserPane {
public:
    using ItemBrowserPane::ItemBrowserPane;
    void loadItem(std::int32_t, bool) override { ++loadRequests; }
    int loadRequests = 0;
};

void BM_RowClickToLoadRequestOf100000(benchmark::State& state)
{
    Index& index = benchIndex();
    auto* browser = builtBrowserWithInfoPane<ClickedBrowser>(index);
    ListPane* list = browser->itemList();
    const std::int32_t rows = list ? list->lineCount() : 0;
    if (rows <= 0)
        std::abort();
    std::int32_t row = 0;
    for (auto _ : state) {
        row = (row + 7919) % rows;
        list->select(row, 1);
        browser->valueChanged(nullptr, list->getList());
    }
    if (browser->loadRequests != int(state.iterations()))
        std::abort();
    state.counters["rows"] = rows;
    state.SetLabel("target: under 5 ms a click");
    static_cast<GOPane*>(browser)->forget();
}
BENCHMARK(BM_RowClickToLoadRequestOf100000)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
