#pragma once
// Helpers of the browser tests: sound libraries made on disk (WAV files by sox, item
// files with their tags written by the product's XML writer) and indexed by the
// product's own index builder; a recording stand-in of the window that owns a
// browser; a concrete browser that records what it is asked to load.
#include "ArchiveXmlDocument.h"
#include "BrowserOwner.h"
#include "Index.h"
#include "ItemBrowserPane.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "ModalResponder.h"
#include "PointerArray.h"
#include "ThinRule.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace browsertest {

using brastel::test::makeFolders;

// An item file (a zone map naming its sample) with its tag text.
inline void writeItem(const std::string& path, const std::string& sample, const std::string& tags)
{
    makeFolders(path.substr(0, path.rfind('/')));
    ArchiveXmlDocument document{SimpleString(path.c_str())};
    XmlElement out;
    ASSERT_TRUE(document.beginWriting(out)) << path;
    out.openTag("SampleInstrument");
    out.writeAttribute("name", "item");
    out.writeAttribute("sample", sample.c_str());
    // The product writes the tag text with its closing ';', which a rewrite looks for.
    const std::string text = tags.empty() || tags.back() == ';' ? tags : tags + ";";
    out.writeAttribute("ATTRIB_VALUE_DATA", text.c_str());
    out.endAttributes();
    out.closeTag("SampleInstrument");
    ASSERT_TRUE(document.close());
}

struct FixtureItem {
    const char* library;
    const char* name;
    const char* tags;
};

// The three libraries of the browser tests and their items.
inline const std::vector<FixtureItem>& fixtureItems()
{
    static const std::vector<FixtureItem> items = {
        {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Genre=Ambient;Author=Ann;Era=1980s;Tempo=Slow"},
        {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;Genre=Pop;Author=Ann;Era=1990s;Tempo=Fast"},
        {"Alpha", "Deep Bass", "Type=Bass;Mood=Dark;Genre=Techno;Author=Bo;Era=2000s;Tempo=Fast"},
        {"Beta", "Soft Strings", "Type=Strings;Mood=Soft;Genre=Film;Author=Cy;Era=1990s;Tempo=Slow"},
        {"Beta", "Dark Pad", "Type=Pad;Mood=Dark;Genre=Film;Author=Bo;Era=2010s;Tempo=Slow"},
        {"Gamma", "Bright Lead", "Type=Lead;Mood=Bright;Genre=Pop;Author=Di;Era=1980s;Tempo=Fast"},
        {"Gamma", "Pluck Keys", "Type=Keys;Mood=Bright;Genre=Ambient;Author=Di;Era=2000s;Tempo=Mid"},
    };
    return items;
}

// Libraries Alpha, Beta and Gamma under <root>/Libraries, each item a sox-made WAV
// file beside its item file; indexed by the product's builder.
class FixtureLibraries {
public:
    // The libraries lie in <root>/<branch>: "Factory/Libraries" makes factory libraries.
    explicit FixtureLibraries(const std::vector<FixtureItem>& items = fixtureItems(),
                              const std::string& branchFolder = "Libraries")
        : branch(branchFolder)
    {
        root = brastel::test::makeTempDir("browser");
        const std::string parent = root + "/" + branch;
        int n = 0;
        for (const FixtureItem& item : items) {
            const std::string folder = parent + "/" + item.library + "/Items";
            makeFolders(folder);
            const std::string wav = folder + "/" + item.name + ".wav";
            const std::string command = "sox -n -r 44100 -b 16 -c 1 '" + wav + "' synth 0.05 sine "
                                        + std::to_string(220 + 55 * n++) + " 2>&1";
            EXPECT_EQ(brastel::test::runCommand(command), 0) << command;
            writeItem(folder + "/" + item.name + ".zmap", std::string(item.name) + ".wav", item.tags);
        }
        PointerArray list;
        addLibraryIndexesForFolder(list, SimpleString(parent.c_str()), nullptr, nullptr, "zmap", 0, 1, 1, 0,
                                   nullptr, nullptr, 0, 0, nullptr, nullptr);
        index = std::make_unique<Index>(list, -1);
        EXPECT_EQ(index->buildDiskIndexesFromLibraryData(), 1);
    }

    std::string folderOf(const char* library) const { return root + "/" + branch + "/" + library; }

    std::string branch;
    std::string root;
    std::unique_ptr<Index> index;
};

// The window's side of a browser, recording what the browser tells it.
class RecordingBrowserOwner : public BrowserOwner {
public:
    void browserListChanged(BrowserPane* browser) override { listChanges.push_back(browser); }
    bool claimsArrowKeys() override { return claimsKeys; }
    bool stepSwitchOn() override { return stepSwitch; }
    bool declinesRefresh() override { return declines; }
    void setThinningActive(bool on) override { thinning.push_back(on); }
    void setThinRule(const ThinRule& rule) override { rules.push_back(rule); }
    void projectChanged(BrowserPane* browser, const StringList&, const char* newName) override
    {
        projects.push_back({browser, newName ? newName : ""});
    }

    std::vector<BrowserPane*> listChanges;
    std::vector<bool> thinning;
    std::vector<ThinRule> rules;
    std::vector<std::pair<BrowserPane*, std::string>> projects;
    bool claimsKeys = false;
    bool stepSwitch = true;
    bool declines = false;
};

// A browser of the tests: records the rows it is asked to load and the levels it
// refreshes from.
class TestBrowser : public ItemBrowserPane {
public:
    TestBrowser(GOControlListener* parent, const BrowserSettings& settings) : ItemBrowserPane(parent, 1, settings) {}
    void loadItem(std::int32_t row, bool thinning) override
    {
        loads.push_back(row);
        thinningOnly.push_back(thinning);
    }
    void refreshLevelsFrom(std::int32_t level) override
    {
        refreshes.push_back(level);
        ItemBrowserPane::refreshLevelsFrom(level);
    }
    std::vector<std::int32_t> loads;
    // Per load: whether only the thinning was to be applied.
    std::vector<bool> thinningOnly;
    std::vector<std::int32_t> refreshes;
};

// The item of that library and name read from the index into `item` (a failure
// when the index has none).
inline LibraryItemRef* lookupItem(Index& index, LibraryItemRef& item, const char* library, const char* name)
{
    item.clear();
    item.setName(name);
    item.library.assign(library);
    EXPECT_TRUE(index.lookupItem(item, 1, nullptr)) << name;
    return &item;
}

// The notices and questions the responder was asked, as "title: text".
inline std::vector<std::string> panelTexts(const kit::ScriptedResponder& responder)
{
    std::vector<std::string> out;
    for (const auto& r : responder.requests())
        if (r.kind == "panel")
            out.push_back(r.title + ": " + r.message);
    return out;
}

} // namespace browsertest
