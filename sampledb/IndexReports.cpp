// The two reports an Index writes for library authors: which patches use the
// sound sources of a library, and the tag report of a set of patches.
#include "Index.h"

#include "ArchiveXmlDocument.h"
#include "AttributeList.h"
#include "IntArray.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "MasterSwitches.h"
#include "StringList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One category of the tag report: how many of its patches carry each tag
// name, and how often each value of a user tag occurs.
struct CategoryTagStats {
    std::string name;
    // Entry i of a count array belongs to entry i of its text list; countText and sortWithCounts
    // are the places that change a pair, and both keep the two in step.
    StringList types;
    IntArray typeCounts;
    // Values are pooled over the user tags of a category without their tag name, so the same text
    // under two tags adds to one count.
    StringList values;
    IntArray valueCounts;
};

void countText(StringList& texts, IntArray& counts, const char* text)
{
    // A text seen before has its count raised in place; a new one goes to the end of both lists
    // with count 1, so no stored count is below 1.
    const int index = texts.indexOf(text);
    if (index >= 0) {
        ++*counts.refAt(index);
        return;
    }
    texts.addCString(text);
    counts.add(1);
}

// Sorts texts ignoring letter case, their counts moving with them.
void sortWithCounts(StringList& texts, IntArray& counts)
{
    // Sorts positions instead of the texts, so that one order can be applied to both lists. Texts
    // "pad", "Bass" with counts 4, 9 give the order 1, 0 and so "Bass", "pad" with 9, 4. The
    // stable sort keeps texts that differ only in letter case in their earlier order.
    std::vector<int> order(static_cast<size_t>(texts.count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return strcasecmp(texts.textAt(a), texts.textAt(b)) < 0;
    });
    // The reordered lists are built aside because the originals are still read by position until
    // the loop ends; they are then emptied and refilled.
    StringList sortedTexts;
    IntArray sortedCounts;
    for (int i : order) {
        sortedTexts.addCString(texts.textAt(i));
        sortedCounts.add(counts.at(i));
    }
    texts.clear();
    counts.clear();
    for (int i = 0; i < sortedTexts.count(); ++i) {
        texts.addCString(sortedTexts.textAt(i));
        counts.add(sortedCounts.at(i));
    }
}

// Frees the item references that collectEntries put into the array. The cast gives delete the real
// type, so the array must hold nothing but LibraryItemRef objects made with new.
void deleteItems(PointerArray& items)
{
    for (int i = 0; i < items.count(); ++i)
        delete static_cast<LibraryItemRef*>(items.at(i));
    items.clear();
}

// Keeps authoring mode off (so that authoring-only names count as internal)
// while a report runs.
class AuthoringModeOff {
public:
    AuthoringModeOff() { setAuthoringMode(0); }
    ~AuthoringModeOff() { setAuthoringMode(1); }
};

// The answer depends on the authoring mode, so writeTagReport holds an AuthoringModeOff while it
// calls this.
bool isUserTag(const char* name)
{
    return !AttributeList::isInternalAttribute(SimpleString(name), false, false);
}

} // namespace

// Walks the element and its descendants depth first and gathers the distinct names of the sound
// sources they refer to. found is set to 1 at a hit and never reset, so the caller starts it at 0.
void Index::collectSoundSourceNames(const XmlElement& element, int& found, StringList& names)
{
    const char* tag = element.name.text();
    if (std::strcmp(tag, "OSC") == 0 || std::strncmp(tag, "MS_IM_", 6) == 0) {
        const char* library = "";
        const char* name = "";
        element.getAttributeText("library", &library, "");
        element.getAttributeText("name", &name, "");
        // Both attributes must be present and non-empty. Only the name is kept, so the report
        // later matches references by name and not by library.
        if (*library && *name) {
            names.addIfAbsent(name, 0);
            found = 1;
        }
    }
    XmlElement child;
    while (element.nextChild(child))
        collectSoundSourceNames(child, found, names);
}

// Gathers the names of this index's sources in one library, then loads patch files of patchIndex
// and looks for references to those names. The first part of the report lists the sources used by
// each patch, the second the sources by number of patches. Nothing is written when the report file
// cannot be opened.
void Index::writeSoundSourceUseReport(const SimpleString& libraryName, Index& patchIndex,
                                      const SimpleString& reportPath, const SimpleString* folderFilter)
{
    AuthoringModeOff authoringOff;
    std::lock_guard<std::mutex> lock(mutex);
    std::FILE* report = std::fopen(reportPath.text(), "w");
    if (!report)
        return;

    PointerArray soundSources;
    collectEntries(soundSources, nullptr, folderFilter);
    StringList sourceNames;
    bool expansion = false;
    bool factory = false;
    for (int i = 0; i < soundSources.count(); ++i) {
        LibraryItemRef* source = static_cast<LibraryItemRef*>(soundSources.at(i));
        if (source->library.compare(libraryName) != 0)
            continue;
        // The first source of the library alone decides which patches are read, by the folder its
        // zone map lies in. The two flags exclude each other; when neither is set, every patch is
        // passed over and all counts stay 0.
        if (sourceNames.count() == 0) {
            SimpleString zoneMapPath(nullptr, SimpleString::zeroed);
            source->getFilePath("zmap", zoneMapPath);
            if (std::strstr(zoneMapPath.text(), "/Cobalune"))
                expansion = true;
            else if (std::strstr(zoneMapPath.text(), "/Factory/"))
                factory = true;
        }
        sourceNames.addCString(source->name.text());
    }
    // Made once the name list is complete, so that counts[i] belongs to sourceNames entry i.
    std::vector<int> counts(static_cast<size_t>(sourceNames.count()), 0);

    PointerArray patches;
    patchIndex.collectEntries(patches, nullptr, folderFilter);
    // The extension of the first library serves for the patches of all libraries in patchIndex.
    const char* patchExtension =
        patchIndex.libraryCount() > 0 ? patchIndex.libraryAt(0)->extension.text() : "";
    std::string lastHeading;
    bool headingWritten = false;
    for (int p = 0; p < patches.count(); ++p) {
        LibraryItemRef* patch = static_cast<LibraryItemRef*>(patches.at(p));
        SimpleString patchPath(nullptr, SimpleString::zeroed);
        patch->getFilePath(patchExtension, patchPath);
        const bool lookedAt = (expansion && std::strstr(patchPath.text(), "/Cobalune"))
                              || (factory && std::strstr(patchPath.text(), "/Factory"));
        if (!lookedAt)
            continue;
        // Each patch file is parsed afresh and released at the end of its turn. A file that does
        // not load is left out of the list and the counts.
        ArchiveXmlDocument document(patchPath);
        XmlElement documentRoot;
        if (!document.load(documentRoot))
            continue;
        int found = 0;
        StringList referenced;
        collectSoundSourceNames(documentRoot, found, referenced);
        bool wroteName = false;
        for (int r = 0; r < referenced.count(); ++r) {
            const int index = sourceNames.indexOf(referenced.textAt(r));
            if (index < 0)
                continue;
            // The referenced names are distinct within a patch, so this counts patches and not
            // uses: three oscillators on one source add 1.
            ++counts[static_cast<size_t>(index)];
            // The heading is written at the first hit after a change of library, so libraries
            // without hits get none. The flag is needed because an empty library name would equal
            // the initial lastHeading.
            if (!headingWritten || lastHeading != patch->library.text()) {
                std::fprintf(report, " \n\n*****  %s *****\n\n", patch->library.text());
                lastHeading = patch->library.text();
                headingWritten = true;
            }
            if (!wroteName)
                std::fprintf(report, "\"%s\" uses SSs:  ", patch->name.text());
            std::fprintf(report, "   %s,", referenced.textAt(r));
            wroteName = true;
        }
        if (wroteName)
            std::fputs("\n", report);
    }

    std::fputs("\n\n\n\n******* Count of how many patches use each soundsource ********\n\n", report);
    // One pass per count value, from the largest down to 0, lists the most used sources first and
    // keeps equal counts in source order: counts 0, 2, 1 print as 2, 1, 0. Without sources the
    // start value -1 skips the loop, as max_element would have no element to point at.
    const int largest = counts.empty() ? -1 : *std::max_element(counts.begin(), counts.end());
    for (int value = largest; value >= 0; --value) {
        for (size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] == value)
                std::fprintf(report, "%2d \"%s\"\n", value, sourceNames.textAt(static_cast<int>(i)));
        }
    }
    deleteItems(soundSources);
    deleteItems(patches);
    std::fclose(report);
}

// Goes over the patches twice: the first pass counts tags and values per category, the second uses
// these counts to tell which tags a patch lacks. The answer is 0 when a forbidden tag was met and
// 1 otherwise, also when the report file cannot be opened.
int Index::writeTagReport(const SimpleString& reportPath, const SimpleString* folderFilter)
{
    AuthoringModeOff authoringOff;
    std::lock_guard<std::mutex> lock(mutex);
    std::FILE* report = std::fopen(reportPath.text(), "w");
    if (!report)
        return 1;

    PointerArray patches;
    collectEntries(patches, nullptr, folderFilter);
    // Records stand in the order in which their categories first appear, and this method owns them
    // until the delete loop at its end.
    std::vector<CategoryTagStats*> records;
    auto recordNamed = [&](const char* name) -> CategoryTagStats* {
        for (CategoryTagStats* record : records) {
            if (record->name == name)
                return record;
        }
        return nullptr;
    };
    bool failed = false;
    SimpleString category(nullptr, SimpleString::zeroed);
    for (int p = 0; p < patches.count(); ++p) {
        LibraryItemRef* patch = static_cast<LibraryItemRef*>(patches.at(p));
        // A negative answer means that the patch has no Category; such a patch is passed over in
        // both passes and appears in no section.
        if (patch->attributes.getFirstValue("Category", category) < 0)
            continue;
        CategoryTagStats* record = recordNamed(category.text());
        if (!record) {
            record = new CategoryTagStats;
            record->name = category.text();
            records.push_back(record);
        }
        StringList names;
        patch->attributes.collectNames(&names);
        for (int n = 0; n < names.count(); ++n) {
            const char* name = names.textAt(n);
            // These two tags are forbidden only when a folder filter is given. The message goes
            // straight into the report, ahead of the sections, and the scan continues so that
            // further cases are listed too.
            if (folderFilter && (strcasecmp(name, "Project") == 0 || strcasecmp(name, "Rtng") == 0)) {
                std::fprintf(report, "Patch %s has forbidden tag \"%s\"\n", patch->name.text(), name);
                failed = true;
            }
            // Internal names are counted here as well, which is why later steps ask isUserTag
            // again; values are counted for user tags alone.
            countText(record->types, record->typeCounts, name);
            if (!isUserTag(name))
                continue;
            StringList values;
            patch->attributes.collectValuesOf(name, &values);
            for (int v = 0; v < values.count(); ++v)
                countText(record->values, record->valueCounts, values.textAt(v));
        }
    }
    // Sorting waits until counting is done; the sections below print the lists in this order.
    for (CategoryTagStats* record : records) {
        sortWithCounts(record->types, record->typeCounts);
        sortWithCounts(record->values, record->valueCounts);
    }

    std::fputs("\n\n=====================================================================\n\n"
               " Missing Types Report:\n\n",
               report);
    StringList lines;
    for (int p = 0; p < patches.count(); ++p) {
        LibraryItemRef* patch = static_cast<LibraryItemRef*>(patches.at(p));
        if (patch->attributes.getFirstValue("Category", category) < 0)
            continue;
        CategoryTagStats* record = recordNamed(category.text());
        if (!record)
            continue;
        std::string line;
        // Builds the patch's line at its first missing tag, so an empty line means that nothing is
        // missing. Later names follow after a comma and a tab. Only the head, with patch name and
        // category, is cut to fit its 1024 bytes.
        auto addMissing = [&](const char* name) {
            if (patch->attributes.contains(name))
                return;
            if (line.empty()) {
                char head[1024];
                std::snprintf(head, sizeof head, "\t%-30s\t[%s]\t\t", patch->name.text(),
                              category.text());
                line = head;
                line += name;
            } else {
                line += ", \t";
                line += name;
            }
        };
        // A user tag carried by at least 11 patches of the category is expected on all of them:
        // with a count of 11 the patches lacking it are listed, with 10 they are not.
        for (int t = 0; t < record->types.count(); ++t) {
            if (record->typeCounts.at(t) >= 11 && isUserTag(record->types.textAt(t)))
                addMissing(record->types.textAt(t));
        }
        // These three are asked of every patch that has a category, however rare they are there.
        addMissing("URL");
        addMissing("Description");
        addMissing("Keywords");
        if (!line.empty())
            lines.addCString(line.c_str());
    }
    // The lines were held back to be sorted here; as each begins with the patch name, they come
    // out by name across categories.
    lines.sortNoCase();
    for (int i = 0; i < lines.count(); ++i)
        std::fprintf(report, "%s\n", lines.textAt(i));

    std::fputs("\n\n=====================================================================\n\n"
               " Rare types and assignments \n\n",
               report);
    for (CategoryTagStats* record : records) {
        std::fprintf(report, "  \n\n Rare types in Category %s:\n", record->name.c_str());
        for (int t = 0; t < record->types.count(); ++t) {
            // Rare means one or two patches. Internal names are not filtered out here, unlike in
            // the summary below.
            if (record->typeCounts.at(t) < 3)
                std::fprintf(report, "      %4d   %s\n", record->typeCounts.at(t),
                             record->types.textAt(t));
        }
        std::fputs("   Rare Assignments:\n", report);
        for (int v = 0; v < record->values.count(); ++v) {
            if (record->valueCounts.at(v) < 3)
                std::fprintf(report, "      %4d  %s\n", record->valueCounts.at(v),
                             record->values.textAt(v));
        }
    }

    std::fputs("  \n\n Summary stats    \n\n", report);
    for (CategoryTagStats* record : records) {
        std::fprintf(report,
                     " =====================================================================\n\n"
                     " Summary Statistics for Category %s: \n\n   Types\n",
                     record->name.c_str());
        for (int t = 0; t < record->types.count(); ++t) {
            if (isUserTag(record->types.textAt(t)))
                std::fprintf(report, "       %4d    %s\n", record->typeCounts.at(t),
                             record->types.textAt(t));
        }
        std::fputs("   Values:\n", report);
        for (int v = 0; v < record->values.count(); ++v)
            std::fprintf(report, "       %4d    %s\n", record->valueCounts.at(v),
                         record->values.textAt(v));
    }

    for (CategoryTagStats* record : records)
        delete record;
    deleteItems(patches);
    std::fclose(report);
    return failed ? 0 : 1;
}
