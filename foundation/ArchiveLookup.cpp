/*
 * Resolves a path that runs through a packed folder to a position and size in the archive file
 * standing in for that folder. archiveLookup tries three routes in turn: the path as an archive
 * itself, the archive remembered from the last upward search, then a climb from the full path
 * towards the root. Each route ends in lookupWithCompanion, which may consult two files, and from
 * there in lookupInOneArchive, which borrows a parsed table from the shared cache, walks it and
 * hands it back. The remembered archive path is the state shared between calls, and a mutex guards
 * it.
 */
#include "ArchiveLookup.h"

#include "ArchiveTableCache.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

const char* const archiveExtensions[4] = {"db", "halvora", "brastel", "lumiver"};

namespace {

// The mutex and the string below are allocated once and never deleted, so lookups that run while
// other statics are being destroyed at exit still find them alive.
std::mutex& lastArchiveLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string& lastArchivePathStorage()
{
    static std::string* path = new std::string;
    return *path;
}

bool isReadableArchiveFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// The folder that holds the archive's folder path F ("" for a folder at the top).
std::string archiveParentFolder(const std::string& folderPath)
{
    // "/L/Lib" gives "/L". "/Lib" gives "", so the caller's added "/" still yields an absolute
    // path.
    size_t slash = folderPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return std::string();
    return folderPath.substr(0, slash);
}

// Looks an entry path up in one archive file (no companion).
int lookupInOneArchive(const std::string& archivePath, const std::string& folderPath,
                       const char* entryPath, ArchiveLookupResult& out,
                       std::vector<std::string>* list, bool foldersOnly)
{
    ArchiveTableCache& cache = ArchiveTableCache::shared();
    // A non-null handle must go back through release, and the table reference below comes from it,
    // so the walk, the node and the child listing are all used before the release at the end.
    ArchiveTableHandle handle = cache.acquire(archivePath);
    if (!handle)
        return 0;
    const ArchiveTable& table = *handle->table;
    ArchiveTable::WalkResult walk = table.walk(entryPath);
    int result = walk.result;
    if (result == 1) {
        const ArchiveTable::Node& node = table.node(walk.node);
        out.offset = 0;
        out.isFolder = 1;
        // An entry with an offset is a file; one without is a folder. Table offsets count from the
        // start of the data, so dataStart() turns them into positions in the archive file.
        if (node.hasOffset) {
            out.offset = table.dataStart() + node.offset;
            out.isFolder = 0;
        }
        if (node.hasSize) {
            out.size = node.size;
            out.sizeSet = true;
        }
        if (list)
            table.listChildren(walk.node, foldersOnly, *list);
    } else if (result == 2) {
        // With folder "/L/Lib" and a rest of "Other/a.wav" the new path is "/L/Other/a.wav".
        out.resolvedPath = archiveParentFolder(folderPath) + "/" + (walk.rest ? walk.rest : "");
    }
    cache.release(handle);
    return result;
}

// Looks an entry path up in an archive, asking its ".db2" companion first.
int lookupWithCompanion(const std::string& archivePath, const std::string& folderPath,
                        const char* entryPath, ArchiveLookupResult& out,
                        std::vector<std::string>* list, bool foldersOnly)
{
    size_t extLength = size_t(archiveExtensionLength(archivePath.c_str()));
    if (extLength == 2 && archivePath.compare(archivePath.size() - 2, 2, "db") == 0) {
        std::string companion = archivePath + "2";
        if (isReadableArchiveFile(companion)) {
            int result = lookupInOneArchive(companion, folderPath, entryPath, out, list, foldersOnly);
            // Any non-zero answer from the companion wins, including 2; the main archive is asked
            // for an answer when the companion does not know the entry.
            if (result != 0) {
                out.archivePath = companion;
                if (list && result == 1 && out.isFolder) {
                    // The main archive's names are appended after the companion's. Its other
                    // results go to a scratch object so that they do not overwrite what the
                    // companion supplied, and its return value is ignored because the folder has
                    // already been found.
                    ArchiveLookupResult scratch;
                    lookupInOneArchive(archivePath, folderPath, entryPath, scratch, list, foldersOnly);
                    out.unionListed = true;
                }
                return result;
            }
        }
    }
    int result = lookupInOneArchive(archivePath, folderPath, entryPath, out, list, foldersOnly);
    if (result != 0)
        out.archivePath = archivePath;
    return result;
}

// The entry path of `path` inside the archive whose folder path is folderPath;
// null when path does not lie in that folder.
const char* archiveEntryPathFor(const char* path, const std::string& folderPath)
{
    size_t n = folderPath.size();
    if (std::strncmp(path, folderPath.c_str(), n) != 0)
        return nullptr;
    // A path equal to the folder yields an empty entry path. The separator test below keeps
    // "/L/Library/a" out of "/L/Lib", although the first six characters match.
    if (path[n] == 0)
        return path + n;
    if (path[n] != '/')
        return nullptr;
    return path + n + 1;
}

} // namespace

int archiveExtensionLength(const char* path)
{
    if (!path)
        return 0;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return 0;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // A dot before the last separator belongs to a folder name: "/L/Lib.db/x" has no extension.
    if ((slash && slash > dot) || (backslash && backslash > dot))
        return 0;
    for (const char* ext : archiveExtensions)
        if (std::strcmp(dot + 1, ext) == 0)
            return int(std::strlen(ext));
    return 0;
}

int archiveLookupInFile(const char* path, const char* archivePath, ArchiveLookupResult& out,
                        std::vector<std::string>* list, bool foldersOnly)
{
    if (!path || !archivePath)
        return 0;
    int extLength = archiveExtensionLength(archivePath);
    if (extLength == 0)
        return 0;
    std::string archive(archivePath);
    // "/L/Lib.db" has 9 characters; taking off 2 for "db" and 1 for the dot leaves "/L/Lib".
    std::string folderPath = archive.substr(0, archive.size() - size_t(extLength) - 1);
    const char* entryPath = archiveEntryPathFor(path, folderPath);
    if (!entryPath)
        return 0;
    return lookupWithCompanion(archive, folderPath, entryPath, out, list, foldersOnly);
}

int archiveLookup(const char* path, ArchiveLookupResult& out, std::vector<std::string>* list,
                  bool foldersOnly)
{
    if (!path || !*path)
        return 0;

    // 1. The path is itself an archive file: look in that archive only. The entry
    //    path is then the extension text, which normally names nothing.
    int extLength = archiveExtensionLength(path);
    if (extLength > 0) {
        struct stat st;
        // When nothing on disk has this name, the path goes on to the steps below like any other.
        if (::stat(path, &st) == 0) {
            std::string archive(path);
            std::string folderPath = archive.substr(0, archive.size() - size_t(extLength) - 1);
            return lookupWithCompanion(archive, folderPath, path + folderPath.size() + 1, out, list,
                                       foldersOnly);
        }
    }

    // 2. Fast path: inside the archive found last, the answer is final.
    std::string last;
    {
        // The path is copied under the lock and the lock dropped, so table loading and walking do
        // not hold up other threads.
        std::lock_guard<std::mutex> guard(lastArchiveLock());
        last = lastArchivePathStorage();
    }
    if (!last.empty()) {
        int lastExt = archiveExtensionLength(last.c_str());
        std::string folderPath = last.substr(0, last.size() - size_t(lastExt) - 1);
        size_t n = folderPath.size();
        // A "/" must follow the folder, so a lookup of the packed folder itself goes on to the
        // upward search.
        if (lastExt > 0 && std::strncmp(path, folderPath.c_str(), n) == 0 && path[n] == '/')
            return lookupWithCompanion(last, folderPath, path + n + 1, out, list, foldersOnly);
    }

    // 3. Upward search, deepest archive first.
    std::string candidate(path);
    // For "/L/Lib/Sounds/c3.wav" the candidates are that path, then "/L/Lib/Sounds", then
    // "/L/Lib", where Lib.db is found and asked for "Sounds/c3.wav". The climb ends at a bare
    // root, an empty string or a drive such as "C:".
    for (;;) {
        if (candidate.size() < 2 || (candidate.size() == 2 && candidate[1] == ':'))
            break;
        for (const char* ext : archiveExtensions) {
            std::string archive = candidate + "." + ext;
            if (!isReadableArchiveFile(archive))
                continue;
            {
                // The archive is remembered as soon as it proves readable, before it is known
                // whether it holds the entry.
                std::lock_guard<std::mutex> guard(lastArchiveLock());
                lastArchivePathStorage() = archive;
            }
            const char* entryPath = archiveEntryPathFor(path, candidate);
            int result = entryPath ? lookupWithCompanion(archive, candidate, entryPath, out, list,
                                                         foldersOnly)
                                   : 0;
            if (result != 0)
                return result;
            break; // only the first extension that opens is tried at this level
        }
        // Cut the last component; a final "/" alone is not a component.
        if (candidate.back() == '/') {
            candidate.pop_back();
            continue;
        }
        size_t slash = candidate.rfind('/');
        if (slash == std::string::npos)
            break;
        candidate.resize(slash);
    }
    return 0;
}

void dropCachedArchiveTables()
{
    // The remembered archive path is kept; the next lookup through it has to acquire its table
    // again.
    ArchiveTableCache::shared().clear();
}

std::string lastFoundArchive()
{
    std::lock_guard<std::mutex> guard(lastArchiveLock());
    return lastArchivePathStorage();
}
