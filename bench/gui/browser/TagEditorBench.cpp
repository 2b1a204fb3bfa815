// The tag editor's candidate value list over one library of 100,000 items: one fill
// (a single collection of the type's values with the category and library counts over
// every entry, then the labels sorted, grouped, coloured, ticked and laid out).
// Target: 50 ms.
#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "AttributeList.h"
#include "Frame.h"
#include "Index.h"
#include "IndexStreamWriter.h"
#include "LibraryIndex.h"
#include "PointerArray.h"
#include "StringList.h"
#include "TagEditPane.h"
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

namespace tageditorbench {
namespace {

// Writes two library indexes to a temporary folder, joins them in one Index that is kept for the
// whole process, and times fillValueList() of a tag editor working on it. The editor sits in a
// frame, is shown, receives an item and has "Mood" selected before the loop, so each pass repeats
// the same fill. The editor holds a pointer to the shared index, which is a function static and
// outlives it.
constexpr int kItems = 100000;
const char* const kCategories[] = {"Pads", "Keys", "Bass", "Strings", "Leads", "Drums", "Brass", "Organ"};

// Two libraries of 50,000 items each; "Mood" takes 150 values spread over both.
std::string makeLibraries()
{
    // The library goes when the program ends.
    const std::string root = browserbench::makeRemovedFolder("tag-editor-bench");
    char name[64], value[64];
    for (int library = 0; library < 2; ++library) {
        const std::string folder = std::string(root) + (library == 0 ? "/Bench" : "/Other");
        ::mkdir(folder.c_str(), 0700);
        ArchiveXmlDocument document{SimpleString((folder + "/zmap.index").c_str())};
        XmlElement out;
        if (!document.beginWriting(out))
            std::abort();
        IndexStreamWriter writer(out);
        writer.beginIndex();
        // Even items go to Bench and odd ones to Other, so neither library repeats an item number.
        // Since 8 is even, Bench gets only Pads, Bass, Leads and Brass, and Other gets the
        // remaining four categories.
        for (int i = library; i < kItems; i += 2) {
            std::snprintf(name, sizeof name, "Item %06d", i);
            writer.beginEntry(name, ".");
            writer.endAttributes();
            writer.writeAttr("Category", kCategories[i % 8], 0);
            // 7 and 150 share no factor, so every value from 000 to 149 occurs: item 1 gives 007
            // and item 22 gives 154 % 150 = 004. An even item gives an even value, so each library
            // holds just 75 of them and the full list needs both.
            std::snprintf(value, sizeof value, "Mood %03d", (i * 7) % 150);
            writer.writeAttr("Mood", value, 0);
            std::snprintf(value, sizeof value, "Genre %02d", i % 40);
            writer.writeAttr("Genre", value, 0);
            writer.writeAttr("Library", library == 0 ? "Bench" : "Other", 0);
            writer.endEntry();
        }
        writer.endIndex();
        if (!document.close())
            std::abort();
    }
    return root;
}

Index& benchIndex()
{
    static std::unique_ptr<Index> index;
    // Built on the first call only; later calls return the same index and write no files.
    if (!index) {
        const std::string root = makeLibraries();
        PointerArray list;
        for (const char* library : {"Bench", "Other"}) {
            SimpleString nickname(library);
            list.addPointer(new LibraryIndex(SimpleString((root + "/" + library).c_str()), &nickname, "zmap", 0, 1, 1,
                                             0, nullptr, nullptr, 1, 0, nullptr, 0, 1, nullptr));
        }
        index = std::make_unique<Index>(list, -1);
        StringList names;
        // The names are dropped. The call is made here so that this collection happens before
        // timing starts.
        index->collectAllAttributeNames(names);
    }
    return *index;
}

void BM_TagEditorFillValueListOf100000Entries_target_under_50ms(benchmark::State& state)
{
    alertsEnabled = 0;
    kit::Frame* frame = new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr);
    auto* editor = new TagEditPane(&benchIndex(), 0, 0, nullptr, 0, "Bench");
    frame->addView(static_cast<GOPane*>(editor));
    editor->show(true, nullptr);
    AttributeList item;
    // Two Mood values are set on purpose, so the fill has more than one value of the selected type
    // to tick.
    item.fromString("Library=Bench;Category=Pads;Mood=Mood 007;Mood=Mood 014;Genre=Genre 03;", true);
    editor->setItem(item, "Item 000001", false);
    editor->selectType("Mood", false);
    for (auto _ : state) {
        editor->fillValueList();
        benchmark::DoNotOptimize(editor->valueLabelCount());
    }
    // The data holds exactly 150 moods, so a smaller count means that values were lost and the
    // time is not valid.
    if (editor->valueLabelCount() < 150)
        state.SkipWithError("the list does not hold every value");
    state.SetLabel("target: under 50 ms per fill (100,000 entries, 150 values)");
    frame->forget();
}
BENCHMARK(BM_TagEditorFillValueListOf100000Entries_target_under_50ms)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace tageditorbench
