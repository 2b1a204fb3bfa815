#include "DiskQueries.h"

#include "PackedArchive.h"
#include "PathTexts.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unordered_set>
#include <vector>

namespace {

bool diskStat(const char* path, struct stat& st)
{
    return path && *path && ::stat(path, &st) == 0;
}

std::string diskJoin(const char* folder, const char* name)
{
    std::string out(folder ? folder : "");
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool diskEndsWith(const char* text, const char* suffix)
{
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

bool diskHasExactExtension(const char* path, const char* extension)
{
    const char* ext = pathExtension(path);
    return ext && extension && std::strcmp(ext, extension) == 0;
}

// The non-empty pieces of a path between any of the separator characters.
std::vector<std::string> diskSplitPieces(const char* text, const char* separators)
{
    std::vector<std::string> pieces;
    const char* cur = text;
    while (*cur) {
        size_t length = std::strcspn(cur, separators);
        if (length > 0)
            pieces.emplace_back(cur, length);
        cur += length;
        if (*cur)
            ++cur;
    }
    return pieces;
}

} // namespace

int existsOnDisk(const char* path)
{
    struct stat st;
    return diskStat(path, st) ? 1 : 0;
}

int pathExists(SimpleString& path)
{
    normalizePath(path);
    const char* p = path.text();
    if (!*p)
        return 0;
    if (existsOnDisk(p))
        return 1;
    if (hasPackedArchive(p))
        return 1;
    return archiveEntryExists(p) != 0 ? 1 : 0;
}

int pathExists(const char* path)
{
    SimpleString copy(path ? path : "");
    return pathExists(copy);
}

int isFolder(const char* path)
{
    if (!path || !*path)
        return 0;
    uint32_t folder = 0;
    if (archiveEntryKind(path, &folder) != 0)
        return folder ? 1 : 0;
    struct stat st;
    return diskStat(path, st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

uint32_t fileSize(const char* path)
{
    if (!path || !*path)
        return 0;
    int32_t size = 0;
    if (isInsideArchive(path, nullptr, nullptr, &size) == 1)
        return size > 0 ? uint32_t(size) : 0;
    struct stat st;
    return diskStat(path, st) ? uint32_t(uint64_t(st.st_size)) : 0;
}

uint64_t fileSize64(const char* path)
{
    struct stat st;
    return diskStat(path, st) ? uint64_t(st.st_size) : 0;
}

int64_t latestModificationTime(const char* path, int recursive, const char* excludedPath,
                               const char* suffix)
{
    if (!path || !*path)
        return 0;
    SimpleString archive;
    if (isInsideArchive(path, &archive, nullptr, nullptr) != 0) {
        struct stat st;
        return diskStat(archive.text(), st) ? int64_t(st.st_mtime) : 0;
    }
    if (recursive && isFolder(path)) {
        StringList names;
        listFolder(path, names, 0);
        int64_t newest = 0;
        for (int i = 0; i < names.count(); ++i) {
            std::string full = diskJoin(path, names.textAt(i));
            if (excludedPath && full == excludedPath)
                continue;
            if (suffix && !diskEndsWith(full.c_str(), suffix) && !isFolder(full.c_str()))
                continue;
            int64_t t = latestModificationTime(full.c_str(), 1, excludedPath, suffix);
            if (t > newest)
                newest = t;
        }
        return newest;
    }
    struct stat st;
    return diskStat(path, st) ? int64_t(st.st_mtime) : 0;
}

SimpleString* findPackedArchive(const char* folder)
{
    if (!folder || !*folder)
        return nullptr;
    std::string base(folder);
    if (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    for (const char* ext : {"db", "halvora", "brastel", "lumiver"}) {
        std::string candidate = base + "." + ext;
        if (existsOnDisk(candidate.c_str()))
            return new SimpleString(candidate.c_str());
    }
    return nullptr;
}

int hasPackedArchive(const char* folder)
{
    std::unique_ptr<SimpleString> archive(findPackedArchive(folder));
    return archive ? 1 : 0;
}

int isPackedArchive(const char* path)
{
    if (!path || !*path)
        return 0;
    if (hasArchiveExtension(path) == 2 && diskEndsWith(path, ".db") && existsOnDisk(path))
        return 1;
    SimpleString archive;
    int result = isInsideArchive(path, &archive, nullptr, nullptr);
    if (result == 1)
        return 1;
    if (result == 2 && diskEndsWith(archive.text(), ".db"))
        return 1;
    return 0;
}

int isExFatVolume(const char* path)
{
    struct statfs fs;
    if (!path || ::statfs(path, &fs) != 0)
        return 0;
    return static_cast<unsigned long>(fs.f_type) == 0x2011BAB0ul ? 1 : 0;
}

int pathComponentAt(const char* path, int index, SimpleString& out, int* outDepth)
{
    if (!path)
        return 0;
    const char* text = path;
    if (text[0] && text[1] == ':') {
        if (text[2] == 0)
            return 0;
        text += 2;
    }
    const std::vector<std::string> pieces = diskSplitPieces(text, "/\\");
    if (pieces.empty())
        return 0;
    const bool needFolderTest = outDepth || index == int(pieces.size()) - 1;
    const bool wholeIsFolder = needFolderTest && isFolder(path);
    if (outDepth)
        *outDepth = int(pieces.size()) - (wholeIsFolder ? 0 : 1);
    if (index < 0 || index >= int(pieces.size()))
        return 0;
    out.assign(pieces[size_t(index)].c_str());
    if (index == int(pieces.size()) - 1 && !wholeIsFolder)
        return 0;
    return 1;
}

int pathDepth(const char* path)
{
    SimpleString piece;
    int depth = 0;
    pathComponentAt(path, 0, piece, &depth);
    return depth;
}

int findPathInFolderList(const char* path, int toAbsolute, const StringList& folders, SimpleString& out)
{
    for (int i = 0; i < folders.count(); ++i) {
        SimpleString candidate;
        int converted = resolveRelativePath(path, toAbsolute, folders.textAt(i), candidate, 0);
        if (toAbsolute ? pathExists(candidate) != 0 : converted != 0) {
            out.assign(candidate.text());
            return 1;
        }
    }
    return 0;
}

namespace {

// Reads a folder's entries as the listings show them: dot files and ".toc"
// files left out, a packed archive as the folder it packs. `visit(name,
// isArchive, isFolder)` for each; whether an entry of unknown type is a
// folder is asked of the file system only when `needFolders`. False when the
// folder cannot be read.
template <typename Visit>
bool readFolderEntries(const char* folder, bool needFolders, Visit visit)
{
    DIR* dir = ::opendir(folder);
    if (!dir)
        return false;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' || diskEndsWith(name, ".toc"))
            continue;
        int extLength = hasArchiveExtension(name);
        if (extLength > 0) {
            // A packed folder shows as the folder, in both modes.
            std::string bare(name, std::strlen(name) - size_t(extLength) - 1);
            visit(bare.c_str(), true, true);
            continue;
        }
        bool directory = entry->d_type == DT_DIR;
        if (needFolders && entry->d_type == DT_UNKNOWN) {
            struct stat st;
            std::string full = diskJoin(folder, name);
            directory = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        visit(name, false, directory);
    }
    ::closedir(dir);
    return true;
}

} // namespace

void listFolder(const char* folder, StringList& list, int foldersOnly)
{
    if (!folder || !*folder)
        return;
    listArchiveFolder(folder, &list, foldersOnly, nullptr);
    const bool read = readFolderEntries(folder, foldersOnly != 0, [&](const char* name, bool, bool isFolder) {
        if (!foldersOnly || isFolder)
            list.addCString(name);
    });
    if (read)
        list.sortNoCase(); // else archive names only, in table order
}

int countEntries(const char* folder)
{
    StringList list;
    listFolder(folder, list, 0);
    return list.count();
}

int countSubfolders(const char* folder)
{
    StringList list;
    listFolder(folder, list, 1);
    return list.count();
}

namespace {

// listFolder(folder, all, 0) and listFolder(folder, folders, 1) in one pass over
// the folder: one reading of the folder instead of two, and the look for packed
// archives only where one can be. The folders-only archive listing is a part of
// the full one, so an empty full listing needs no second look. With lookForArchives
// clear the caller knows that no archive holds the folder: nothing above it
// resolves into one, and no archive file of its name lies beside it. archiveNames
// receives the names that archive files beside the entries give (shown as folders).
void listFolderAndSubfolders(const char* folder, bool lookForArchives, StringList& all, StringList& folders,
                             std::unordered_set<std::string>& archiveNames)
{
    if (!folder || !*folder)
        return;
    if (lookForArchives) {
        listArchiveFolder(folder, &all, 0, nullptr);
        if (all.count() > 0)
            listArchiveFolder(folder, &folders, 1, nullptr);
    }
    // As listFolder: sorted, except archive names alone (in table order) when the
    // folder cannot be read.
    const bool read = readFolderEntries(folder, true, [&](const char* name, bool isArchive, bool isFolder) {
        all.addCString(name);
        if (isFolder)
            folders.addCString(name);
        if (isArchive)
            archiveNames.insert(name);
    });
    if (read) {
        all.sortNoCase();
        folders.sortNoCase();
    }
}

// Factory trees hold tens of thousands of files in hundreds of folders: below a
// folder that no archive holds, only a folder with an archive file of its name
// beside it needs the look for archives (each look tries every folder above it).
void listFilesBelow(const char* folder, StringList& list, int includeFolders, bool lookForArchives)
{
    if (!folder || !*folder)
        return;
    StringList names;
    StringList folders;
    std::unordered_set<std::string> archiveNames;
    listFolderAndSubfolders(folder, lookForArchives, names, folders, archiveNames);
    for (int i = 0; i < names.count(); ++i) {
        std::string full = diskJoin(folder, names.textAt(i));
        if (includeFolders || !isFolder(full.c_str()))
            list.addCString(full.c_str());
    }
    // Nothing of this folder lies in an archive: its subfolders are held by none
    // but an archive file beside them.
    const bool archiveFree = !lookForArchives || archiveEntryExists(folder) == 0;
    for (int i = 0; i < folders.count(); ++i) {
        const char* name = folders.textAt(i);
        listFilesBelow(diskJoin(folder, name).c_str(), list, includeFolders,
                       !archiveFree || archiveNames.count(name) != 0);
    }
}

} // namespace

void listFilesRecursively(const char* folder, StringList& list, int includeFolders, int /*unused*/)
{
    listFilesBelow(folder, list, includeFolders, true);
}

namespace {

// Adds texts to a list unless it holds them already, its earlier entries included,
// without a search of the whole list for each: factory trees hold tens of
// thousands of files.
class UniqueAdder {
public:
    explicit UniqueAdder(StringList& list) : list_(list)
    {
        for (int i = 0; i < list.count(); ++i)
            seen_.insert(list.textAt(i));
    }
    void add(const char* text)
    {
        if (text && seen_.insert(text).second)
            list_.addCString(text);
    }

private:
    StringList& list_;
    std::unordered_set<std::string> seen_;
};

void findFilesBySuffixInto(const char* folder, const char* suffix, UniqueAdder& adder)
{
    if (!folder || !*folder)
        return;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return;
    std::vector<std::string> subfolders;
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string full = diskJoin(folder, entry->d_name);
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            directory = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (directory)
            subfolders.push_back(full);
        else if (!suffix || diskEndsWith(full.c_str(), suffix))
            adder.add(full.c_str());
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders)
        findFilesBySuffixInto(sub.c_str(), suffix, adder);
}

} // namespace

void listFilesWithExtension(const char* folder, const char* extension, StringList& list)
{
    StringList all;
    listFilesRecursively(folder, all, 1, 0);
    UniqueAdder adder(list);
    for (int i = 0; i < all.count(); ++i)
        if (diskHasExactExtension(all.textAt(i), extension))
            adder.add(all.textAt(i));
}

int countFilesWithExtension(const char* folder, const char* extension)
{
    StringList list;
    listFilesWithExtension(folder, extension, list);
    return list.count();
}

void findFilesBySuffix(const char* folder, const char* suffix, StringList& list)
{
    UniqueAdder adder(list);
    findFilesBySuffixInto(folder, suffix, adder);
}

void listPathFolderNames(const char* path, StringList& list)
{
    if (!path || !*path)
        return;
    const std::vector<std::string> pieces = diskSplitPieces(path, "/");
    if (pieces.empty())
        return;
    list.addCString(pieces[0].c_str());
    std::string prefix = path[0] == '/' ? "/" + pieces[0] : pieces[0];
    for (size_t i = 1; i < pieces.size(); ++i) {
        prefix += "/" + pieces[i];
        if (isFolder(prefix.c_str()))
            list.addCString(pieces[i].c_str());
    }
}
