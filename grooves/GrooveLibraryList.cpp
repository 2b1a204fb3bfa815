#include "GrooveLibraryList.h"

#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "GrooveLibrary.h"
#include "LoopSuite.h"
#include "PathTexts.h"

#include <cstring>
#include <memory>

namespace {

const char kKitModuleMarker[] = "Kit Module Categories:";
const char kExpSeparator[] = "-------------------------";
constexpr int kOrderLineSize = 1024;

void join(const char* folder, const char* name, SimpleString& out)
{
    setPathByAppending(folder, out, name);
}

} // namespace

const char* const GrooveLibraryList::kExpLibraryNames[11] = {
    "Studio Kits", "Vintage Grooves", "Street Beats", "Brush Works", "Latin Hands", "World Pulse",
    "Modern Pop", "Deep House", "Broken Beats", "Cinematic Loops", "Odd Meters",
};

int readOrderFile(const char* folder, StringList& names, const char* fileName)
{
    SimpleString path;
    join(folder ? folder : "", fileName ? fileName : "order.txt", path);
    FileReader reader(path.text());
    if (!reader.isOpen())
        return 0;
    char line[kOrderLineSize];
    while (reader.readLine(line, sizeof line) > 0) {
        if (!line[0])
            continue; // an empty line would name the group's own folder
        SimpleString entry;
        join(folder, line, entry);
        if (line[0] == '-' || std::strcmp(line, kKitModuleMarker) == 0 || pathExists(entry.text()))
            names.addCString(line);
    }
    return 1;
}

GrooveLibraryList::GrooveLibraryList(const char* root)
    : rootPath(root ? root : ""), handOverName(SimpleString::reserve256), handOverText(SimpleString::reserve256)
{
    SimpleString core, exp, user, favorites;
    join(rootPath.text(), "Core Library", core);
    StringList entries;
    entriesOf(core.text(), entries, nullptr);
    fillGroup(core.text(), "Core Library", entries);

    join(rootPath.text(), "../KIVO Libraries/EXP Libraries", exp);
    normalizePath(exp);
    addExpGroup(exp.text());

    join(rootPath.text(), "../KIVO Libraries/User Libraries", user);
    normalizePath(user);
    StringList userEntries, kept;
    entriesOf(user.text(), userEntries, nullptr);
    for (int i = 0; i < userEntries.count(); ++i) {
        const char* name = userEntries.textAt(i);
        SimpleString libraryFolder;
        join(user.text(), name, libraryFolder);
        // An empty user library is not shown.
        if (name[0] == '-' || std::strcmp(name, kKitModuleMarker) == 0 || countEntries(libraryFolder.text()) > 0)
            kept.addCString(name);
    }
    fillGroup(user.text(), "User Libraries", kept);

    join(rootPath.text(), "User Favorites", favorites);
    StringList favoriteEntries;
    entriesOf(favorites.text(), favoriteEntries, nullptr);
    fillGroup(favorites.text(), "User Favorites", favoriteEntries);

    createGrooveLibraryLists();
    ownsProcessLists = true;
}

GrooveLibraryList::GrooveLibraryList(const char* root, const StringList& folderNames, const StringList& titles)
    : rootPath(root ? root : ""), handOverName(SimpleString::reserve256), handOverText(SimpleString::reserve256)
{
    for (int i = 0; i < folderNames.count() && i < titles.count(); ++i)
        addGroup(folderNames.textAt(i), titles.textAt(i));
}

GrooveLibraryList::~GrooveLibraryList()
{
    if (ownsProcessLists)
        destroyGrooveLibraries();
}

void GrooveLibraryList::entriesOf(const char* folder, StringList& entries, const char* orderFileName)
{
    if (!readOrderFile(folder, entries, orderFileName))
        listFolder(folder, entries, 1);
}

void GrooveLibraryList::addGroup(const char* folderName, const char* title)
{
    SimpleString folder;
    join(rootPath.text(), folderName ? folderName : "", folder);
    StringList entries;
    entriesOf(folder.text(), entries, nullptr);
    fillGroup(folder.text(), title, entries);
}

void GrooveLibraryList::addExpGroup(const char* folder)
{
    StringList entries;
    SimpleString devOrder;
    join(folder, "devorder.txt", devOrder);
    if (pathExists(devOrder.text())) {
        entriesOf(folder, entries, "devorder.txt");
    } else {
        bool anyOfFirstSix = false;
        for (int i = 0; i < 11; ++i) {
            if (i == 6 && anyOfFirstSix)
                entries.addCString(kExpSeparator);
            SimpleString libraryFolder;
            join(folder, kExpLibraryNames[i], libraryFolder);
            if (pathExists(libraryFolder.text())) {
                entries.addCString(kExpLibraryNames[i]);
                if (i < 6)
                    anyOfFirstSix = true;
            }
        }
    }
    fillGroup(folder, "EXP Libraries", entries);
}

void GrooveLibraryList::fillGroup(const char* folder, const char* title, const StringList& entries)
{
    Group names{SimpleString(title), StringList()};
    Group kitModules{SimpleString(title), StringList()};
    bool kitModule = false;
    for (int i = 0; i < entries.count(); ++i) {
        const char* entry = entries.textAt(i);
        if (std::strcmp(entry, kKitModuleMarker) == 0) {
            kitModule = true;
            continue;
        }
        (kitModule ? kitModules : names).names.addCString(entry);
        SimpleString libraryPath;
        join(folder, entry, libraryPath);
        libraryPaths.addCString(libraryPath.text());
    }
    groups.push_back(names);
    kitModuleGroups.push_back(kitModules);
}

GrooveLibrary* GrooveLibraryList::getLibraryAt(int index) const
{
    if (index < 0 || index >= libraryPaths.count())
        return nullptr;
    SimpleString last;
    copyLastPathComponent(libraryPaths.textAt(index), last);
    return GrooveLibrary::findOrCreate(this, last.text(), 1);
}

int GrooveLibraryList::findLibraryIndex(const char* libraryName) const
{
    if (!libraryName)
        return -1;
    for (int i = 0; i < libraryPaths.count(); ++i) {
        SimpleString last;
        copyLastPathComponent(libraryPaths.textAt(i), last);
        if (last.compare(libraryName) == 0)
            return i;
    }
    return -1;
}

void GrooveLibraryList::listLibraryNames(StringList& names) const
{
    for (int i = 0; i < libraryPaths.count(); ++i) {
        SimpleString last;
        copyLastPathComponent(libraryPaths.textAt(i), last);
        names.addCString(last.text());
    }
}

void GrooveLibraryList::getPair(const std::vector<Group>& from, int index, SimpleString& title,
                                StringList& names) const
{
    title.assign("");
    if (index < 0 || index >= (int)from.size())
        return;
    title.assign(from[(size_t)index].title.text());
    for (int i = 0; i < from[(size_t)index].names.count(); ++i)
        names.addCString(from[(size_t)index].names.textAt(i));
}

void GrooveLibraryList::getGroup(int index, SimpleString& title, StringList& names) const
{
    getPair(groups, index, title, names);
}

void GrooveLibraryList::getKitModuleGroup(int index, SimpleString& title, StringList& names) const
{
    getPair(kitModuleGroups, index, title, names);
}

int GrooveLibraryList::addLibraryFolder(const char* libraryName, int kind)
{
    if (!libraryName || !*libraryName)
        return 0;
    std::unique_ptr<SimpleString> parent;
    if (kind == 0) {
        parent.reset(makeSubfolderPath(rootPath.text(), "Core Library"));
    } else if (kind == 1) {
        parent.reset(makeSubfolderPath(rootPath.text(), "User Favorites"));
    } else if (kind == 2) {
        std::unique_ptr<SimpleString> above(parentFolder(rootPath.text()));
        if (!above)
            return 0;
        std::unique_ptr<SimpleString> kivo(makeSubfolderPath(above->text(), "KIVO Libraries"));
        parent.reset(makeSubfolderPath(kivo->text(), "User Libraries"));
    } else {
        return 0;
    }
    std::unique_ptr<SimpleString> made(makeSubfolderPath(parent->text(), libraryName));
    libraryPaths.addCString(made->text());
    return isFolder(made->text()) ? 1 : 0;
}

LoopSuite* GrooveLibraryList::findSuite(const char* libraryName, const char* suiteName) const
{
    if (!libraryName || !suiteName)
        return nullptr;
    GrooveLibrary* library = getLibraryAt(findLibraryIndex(libraryName));
    if (!library)
        return nullptr;
    return library->getSuiteAt(library->findSuiteIndex(suiteName));
}

Loop* GrooveLibraryList::findLoop(const char* libraryName, const char* suiteName, const char* loopName) const
{
    LoopSuite* suite = findSuite(libraryName, suiteName);
    return suite ? suite->findLoop(loopName) : nullptr;
}

void GrooveLibraryList::setHandOver(const char* libraryName, const char* text)
{
    handOverName.assign(libraryName ? libraryName : "");
    handOverText.assign(text ? text : "");
}
