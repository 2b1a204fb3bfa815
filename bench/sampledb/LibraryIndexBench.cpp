// Library indexes. Targets (Release build): building the index of 5000 item
// files under 3 s; a text search and a tag-value collection with pair counts
// over 20000 entries under 50 ms each.
#include "ArchiveXmlDocument.h"
#include "BenchFolders.h"
#include "IndexBase.h"
#include "IntArray.h"
#include "LibraryIndex.h"
#include "SimpleString.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The code below indexes these tables with i % 6 and i % 5. Change the moduli in tagsFor and in
// LargeIndex together with the number of entries.
const char* const kCategories[] = {"Pads", "Keys", "Bass", "Drums", "Lead", "Strings"};
const char* const kMoods[] = {"Dark", "Bright", "Warm", "Cold", "Soft"};

using benchfolders::removeTree;

std::string makeFolder(const std::string& hint)
{
    return benchfolders::makeTempFolder(hint);
}

std::string tagsFor(int i)
{
    // Item 7 gets Category Keys (7 % 6 = 1) and the moods Warm (7 % 5 = 2) and Bright (7 / 5 = 1).
    // The two moods can be equal: item 6 gets Bright twice.
    return std::string("Category=") + kCategories[i % 6] + ";Mood=" + kMoods[i % 5] + ";Mood="
           + kMoods[(i / 5) % 5] + ";Comment=item number " + std::to_string(i) + ";";
}

void writeItem(const std::string& path, int i)
{
    ArchiveXmlDocument document{SimpleString(path.c_str())};
    XmlElement out;
    if (!document.beginWriting(out))
        std::abort();
    out.openTag("ZONEMAP");
    out.writeAttribute("ATTRIB_VALUE_DATA", tagsFor(i).c_str());
    out.endAttributes();
    // The element has to be closed before the document is, since the closing tag is still part of
    // the output.
    out.closeTag("ZONEMAP");
    document.close();
}

LibraryIndex* makeLibrary(const std::string& folder)
{
    SimpleString nickname("Lib");
    // The caller owns the returned index. The "zmap" argument matches the .zmap item files and the
    // zmap.index file name that the benchmarks use in this folder.
    return new LibraryIndex(SimpleString(folder.c_str()), &nickname, "zmap", 0, 1, 1, 0, nullptr, nullptr,
                            1, 0, nullptr, 0, 1, nullptr);
}

void BM_LibraryIndex_Build5000Items_target_under_3s(benchmark::State& state)
{
    const std::string root = makeFolder("indexbuild");
    const std::string lib = root + "/Lib";
    mkdir(lib.c_str(), 0700);
    for (int f = 0; f < 10; ++f)
        mkdir((lib + "/Folder " + std::to_string(f)).c_str(), 0700);
    // The remainder spreads the items evenly, 500 to a folder: item 4321 goes to Folder 1. The
    // folders must exist by now, and all of this writing stays outside the timed loop.
    for (int i = 0; i < 5000; ++i)
        writeItem(lib + "/Folder " + std::to_string(i % 10) + "/Item " + std::to_string(i) + ".zmap", i);
    for (auto _ : state) {
        // Removing an index file left from an earlier pass and constructing the library are kept
        // off the clock. On the first pass there is no such file, and the failing unlink does no
        // harm.
        state.PauseTiming();
        unlink((lib + "/zmap.index").c_str());
        std::unique_ptr<LibraryIndex> library(makeLibrary(lib));
        state.ResumeTiming();
        benchmark::DoNotOptimize(library->buildFromLibraryData());
    }
    state.SetLabel("target: under 3000 ms per build (5000 item files)");
    removeTree(root);
}
// A fixed iteration count keeps the benchmark library from calling the function repeatedly to find
// one, which would write the 5000 files again each time.
BENCHMARK(BM_LibraryIndex_Build5000Items_target_under_3s)->Unit(benchmark::kMillisecond)->Iterations(3);

// An index of 20000 entries written directly, opened once.
struct LargeIndex {
    LargeIndex()
    {
        root = makeFolder("indexquery");
        const std::string lib = root + "/Lib";
        mkdir(lib.c_str(), 0700);
        std::FILE* out = std::fopen((lib + "/zmap.index").c_str(), "w");
        std::fputs("<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n<INDEX VERSION=\"2\">\n",
                   out);
        for (int i = 0; i < 20000; ++i) {
            // Tags follow the same rules as tagsFor, one ATTR element for each value, so an entry
            // has two Mood elements.
            std::fprintf(out, "<ENTRY NAME=\"Item %d\" PATH=\"Folder %d\">\n", i, i % 10);
            std::fprintf(out, "<ATTR NAME=\"Category\" VALUE=\"%s\" />\n", kCategories[i % 6]);
            std::fprintf(out, "<ATTR NAME=\"Mood\" VALUE=\"%s\" />\n", kMoods[i % 5]);
            std::fprintf(out, "<ATTR NAME=\"Mood\" VALUE=\"%s\" />\n", kMoods[(i / 5) % 5]);
            std::fprintf(out, "<ATTR NAME=\"Comment\" VALUE=\"item number %d\" />\n", i);
            std::fprintf(out, "<ATTR NAME=\"Library\" VALUE=\"Lib\" />\n</ENTRY>\n");
        }
        std::fputs("</INDEX>\n", out);
        std::fclose(out);
        // The library is created only after the index file is complete and closed, because open
        // reads what was written above.
        library.reset(makeLibrary(lib));
        if (!library->open(-1))
            std::abort();
    }
    ~LargeIndex()
    {
        // Members are destroyed after the destructor body, so without this reset the library would
        // outlive the folder it works on.
        library.reset();
        removeTree(root);
    }
    std::string root;
    std::unique_ptr<LibraryIndex> library;
};

class CountingVisitor : public EntryVisitor {
public:
    // Counting is the cheapest visit that still gives a result, so the measured time is mostly
    // that of the search itself.
    void visitEntry(const XmlElement&) override { ++count; }
    int count = 0;
};

void BM_IndexSearch_Text20000Entries_target_under_50ms(benchmark::State& state)
{
    LargeIndex index;
    StringList none;
    for (auto _ : state) {
        CountingVisitor visitor;
        // The text occurs in the comments of items 1999 and 19990 to 19999, eleven of the 20000
        // entries.
        index.library->search(&none, nullptr, visitor, "number 1999");
        benchmark::DoNotOptimize(visitor.count);
    }
    state.SetLabel("target: under 50 ms per search (20000 entries)");
}
BENCHMARK(BM_IndexSearch_Text20000Entries_target_under_50ms)->Unit(benchmark::kMillisecond);

void BM_IndexCollectValues_PairCounts20000Entries_target_under_50ms(benchmark::State& state)
{
    LargeIndex index;
    const SimpleString tag("Mood");
    for (auto _ : state) {
        // Fresh result lists in each pass keep one collection from adding to the last; creating
        // them is part of the measured time.
        StringList values;
        IntArray first, second;
        // Pads is the category of every sixth entry, 3334 in all. Warm is a mood of 9 in every 25
        // entries, 7200 in all, so both pair counts have many entries to deal with.
        index.library->collectAttributeValues(&tag, values, nullptr, nullptr, "Category", "Pads", &first,
                                              "Mood", "Warm", &second);
        benchmark::DoNotOptimize(first.at(0));
    }
    state.SetLabel("target: under 50 ms per collection (20000 entries)");
}
BENCHMARK(BM_IndexCollectValues_PairCounts20000Entries_target_under_50ms)->Unit(benchmark::kMillisecond);

} // namespace
