#include "FileOperations.h"

#include "DiskQueries.h"
#include "FileReader.h"
#include "PathTexts.h"
#include "SimpleString.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string opsJoin(const char* folder, const char* name)
{
    std::unique_ptr<SimpleString> joined(newPathByAppending(folder, name));
    return joined ? joined->text() : std::string();
}

bool opsIsSymbolicLink(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Free bytes for the user on the volume holding path (or its nearest existing
// ancestor); false when none can be asked.
bool opsFreeSpace(const char* path, uint64_t& out)
{
    std::string current(path && *path ? path : ".");
    for (;;) {
        struct statvfs fs;
        if (::statvfs(current.c_str(), &fs) == 0) {
            out = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
            return true;
        }
        size_t slash = current.find_last_of('/');
        if (slash == std::string::npos || current.size() <= 1)
            return false;
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
}

uint64_t opsDiskSize(const char* path)
{
    return fileSize64(path);
}

} // namespace

void makeFolder(const char* path)
{
    if (!path || !*path)
        return;
    SimpleString probe(path);
    probe.append("/");
    if (!pathExists(probe))
        ::mkdir(path, 0700);
}

void makeSubfolder(const char* folder, SimpleString& out, const char* name)
{
    out.assign(opsJoin(folder, name).c_str());
    SimpleString probe(out.text());
    if (!pathExists(probe)) {
        makeFolder(folder);
        makeFolder(out.text());
    }
}

SimpleString* makeSubfolderPath(const char* folder, const char* name)
{
    SimpleString* out = new SimpleString(name ? opsJoin(folder, name).c_str() : (folder ? folder : ""));
    SimpleString probe(out->text());
    if (!pathExists(probe)) {
        makeFolder(folder);
        makeFolder(out->text());
    }
    return out;
}

void makeParentFolders(const char* path, int levels)
{
    if (levels <= 0 || !path)
        return;
    std::unique_ptr<SimpleString> parent(parentFolder(path));
    if (!parent)
        return;
    makeParentFolders(parent->text(), levels - 1);
    makeFolder(parent->text());
}

int makeSymbolicLink(const char* target, const char* linkPath)
{
    if (!target || !linkPath || !*linkPath)
        return 0;
    ::unlink(linkPath);
    return ::symlink(target, linkPath) == 0 ? 1 : 0;
}

void resolveSymbolicLink(SimpleString& path)
{
    if (!pathExists(path))
        return;
    char content[1024];
    ssize_t n = ::readlink(path.text(), content, sizeof content - 1);
    if (n <= 0)
        return; // no symbolic link
    content[n] = 0;
    std::string target;
    if (content[0] == '/') {
        target = content;
    } else {
        std::string link(path.text());
        size_t slash = link.rfind('/');
        target = (slash == std::string::npos ? std::string(".") : link.substr(0, slash)) + "/" + content;
    }
    char* canonical = ::realpath(target.c_str(), nullptr);
    path.assign(canonical ? canonical : "");
    std::free(canonical);
}

int copyFile(const char* source, const char* destination, int followLinks)
{
    if (!source || !destination || !*source || !*destination)
        return 0;
    if (std::strcmp(source, destination) == 0)
        return 0;
    FileReader reader(source, 0, followLinks ? 1 : 2);
    if (!reader.isOpen())
        return 0;
    // Never truncate the file being read, whatever path text names it.
    SimpleString opened;
    reader.location(&opened, nullptr);
    struct stat from, to;
    if (::stat(opened.text(), &from) == 0 && ::stat(destination, &to) == 0 && from.st_dev == to.st_dev
        && from.st_ino == to.st_ino)
        return 0;
    // Written beside the destination and renamed over it once whole, so that
    // a failed copy leaves the old destination as it was.
    SimpleString temporary;
    FILE* out = beginFileReplacement(destination, temporary);
    if (!out)
        return 0;
    bool ok = true;
    char piece[512];
    for (;;) {
        int n = reader.read(piece, sizeof piece);
        if (n > 0 && std::fwrite(piece, 1, size_t(n), out) != size_t(n)) {
            ok = false;
            break;
        }
        if (n < int(sizeof piece))
            break;
    }
    // A short read is the end of the data or an error; only the first is a copy
    // (inside an archive the whole entry must have come).
    if (reader.readError())
        ok = false;
    if (ok && reader.isInArchive())
        ok = reader.tell() >= reader.archiveEntrySize();
    return finishFileReplacement(out, temporary, destination, ok ? 1 : 0);
}

int copyFolder(const char* source, const char* destination, const char* linkEntryName)
{
    if (!source || !destination || !isFolder(source))
        return 0;
    std::string src(source), dst(destination);
    if (dst == src || dst.compare(0, src.size() + 1, src + "/") == 0)
        return 0; // a copy into itself would never end
    std::unique_ptr<SimpleString> parent(parentFolder(destination));
    std::unique_ptr<SimpleString> last(lastPathComponent(destination));
    std::unique_ptr<SimpleString> made(
        makeSubfolderPath(parent ? parent->text() : "", last ? last->text() : destination));
    bool ok = isFolder(destination) != 0;
    StringList names;
    listFolder(source, names, 0);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        std::string from = opsJoin(source, name);
        std::string to = opsJoin(destination, name);
        if (linkEntryName && std::strcmp(name, linkEntryName) == 0) {
            ok = makeLinkFile(to.c_str(), from.c_str(), 1) && ok;
        } else if (isFolder(from.c_str())) {
            ok = copyFolder(from.c_str(), to.c_str(), linkEntryName) && ok;
        } else {
            ok = copyFile(from.c_str(), to.c_str(), 1) && ok;
        }
    }
    return ok ? 1 : 0;
}

int moveToBackupFile(const char* path)
{
    if (!path || !pathExists(path))
        return 0;
    std::string backup = std::string(path) + "Backup";
    if (!copyFile(path, backup.c_str(), 0))
        return 0;
    ::unlink(path);
    return 1;
}

int backupAndReplaceFile(const char* path, const char* replacement)
{
    if (!path || !*path)
        return 0;
    if (isFolder(path))
        return 1;
    std::unique_ptr<SimpleString> parent(parentFolder(path));
    if (!parent)
        return 0;
    SimpleString backupFolder;
    makeSubfolder(parent->text(), backupFolder, "backup");
    std::unique_ptr<SimpleString> name(lastPathComponent(path));
    std::string base = opsJoin(backupFolder.text(), name ? name->text() : path);

    std::string backup;
    std::string oldest;
    int64_t oldestTime = 0;
    for (int i = 0; i < 30; ++i) {
        std::string candidate = base + "." + std::to_string(i);
        if (!pathExists(candidate.c_str())) {
            backup = candidate;
            break;
        }
        int64_t t = latestModificationTime(candidate.c_str(), 0, nullptr, nullptr);
        if (oldest.empty() || t < oldestTime) {
            oldest = candidate;
            oldestTime = t;
        }
    }
    if (backup.empty()) {
        if (oldest.empty())
            return 0;
        ::unlink(oldest.c_str());
        backup = oldest;
    }
    if (!copyFile(path, backup.c_str(), 0))
        return 0;
    if (!replacement)
        return 1;

    // The replacement goes to a temporary file beside path first; path is
    // replaced by renaming, so the original stays whole until the new content is.
    std::string temporary = std::string(path) + ".replacing";
    if (!copyFile(replacement, temporary.c_str(), 0))
        return 0;
    if (::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    ::unlink(replacement);
    return 1;
}

int deleteFolder(const char* path, int removeArchive)
{
    if (!path || !*path || !isFolder(path))
        return 0;
    if (removeArchive) {
        std::unique_ptr<SimpleString> archive(findPackedArchive(path));
        if (archive) {
            ::unlink(archive->text());
            return 0;
        }
    }
    StringList names;
    listFolder(path, names, 0);
    for (int i = 0; i < names.count(); ++i) {
        std::string full = opsJoin(path, names.textAt(i));
        if (!opsIsSymbolicLink(full.c_str()) && isFolder(full.c_str()))
            deleteFolder(full.c_str(), removeArchive);
        else
            ::unlink(full.c_str());
    }
    ::unlink(opsJoin(path, ".DS_Store").c_str());
    ::rmdir(path);
    return 1;
}

int deleteFolderContents(const char* path, int deleteSubfolders, int includeAudioFiles)
{
    if (!path || !isFolder(path))
        return 1;
    StringList names;
    listFolder(path, names, 0);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        std::string full = opsJoin(path, name);
        bool folder = !opsIsSymbolicLink(full.c_str()) && isFolder(full.c_str());
        if (!folder) {
            ::unlink(full.c_str());
        } else if (deleteSubfolders && (includeAudioFiles || std::strcmp(name, "AudioFiles") != 0)) {
            deleteFolder(full.c_str(), 0);
        }
    }
    return 1;
}

int renameFile(const char* from, const char* to)
{
    return from && to && ::rename(from, to) == 0 ? 1 : 0;
}

SimpleString* readTextFile(const char* path)
{
    if (!path || !pathExists(path))
        return nullptr;
    FileReader reader(path);
    SimpleString* text = new SimpleString;
    if (!reader.readAllText(*text)) {
        delete text;
        return nullptr;
    }
    return text;
}

int isWritableLocation(const char* path)
{
    // Only what lies on the disk itself can be written (an archive's entries cannot):
    // that check is one look-up, where the archive checks walk the path.
    if (!path || !*path || !existsOnDisk(path) || isPackedArchive(path))
        return 0;
    if (isFolder(path)) {
        std::string probe = opsJoin(path, "test62311.txt");
        FILE* f = std::fopen(probe.c_str(), "w");
        bool created = f != nullptr;
        if (f)
            std::fclose(f);
        bool exists = created && existsOnDisk(probe.c_str());
        ::unlink(probe.c_str());
        return exists ? 1 : 0;
    }
    FILE* f = std::fopen(path, "a+");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

int hasEnoughDiskSpaceFor(const char* destination, const StringList& paths)
{
    uint64_t needed = 0;
    for (int i = 0; i < paths.count(); ++i) {
        const char* p = paths.textAt(i);
        if (isFolder(p)) {
            StringList files;
            listFilesRecursively(p, files, 0, 0);
            for (int j = 0; j < files.count(); ++j)
                needed += opsDiskSize(files.textAt(j));
        } else {
            needed += opsDiskSize(p);
        }
    }
    uint64_t available = 0;
    if (!opsFreeSpace(destination, available))
        return 0;
    return needed < available ? 1 : 0;
}

uint64_t freeDiskSpaceHere()
{
    uint64_t available = 0;
    opsFreeSpace(".", available);
    return available;
}

int64_t fileSystemNow()
{
    SimpleString probe;
    temporaryPath(probe, "fileMod");
    FILE* f = std::fopen(probe.text(), "wb");
    if (!f)
        return int64_t(std::time(nullptr));
    if (std::fseek(f, 0, SEEK_SET) != 0)
        std::printf("ERROR seek");
    std::fputc('x', f);
    std::fclose(f);
    return latestModificationTime(probe.text(), 0, nullptr, nullptr);
}

namespace {

// Whether path may be replaced by renaming a new file over it: it is missing,
// a regular file or a symbolic link (the link itself is replaced, never written
// through). A device, a folder or a pipe never is.
bool isReplaceable(const char* path)
{
    struct stat st;
    if (::lstat(path, &st) != 0)
        return true;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

} // namespace

std::FILE* beginFileReplacement(const char* path, SimpleString& tempPath, bool shortenLongNames)
{
    if (!path || !*path)
        return nullptr;
    if (!isReplaceable(path))
        return nullptr;
    std::string pattern = path;
    // The new file's name is the old one's with a suffix; a name too long for
    // that keeps only its start.
    const size_t slash = pattern.rfind('/');
    const size_t nameLength = pattern.size() - (slash == std::string::npos ? 0 : slash + 1);
    if (shortenLongNames && nameLength + 7 > NAME_MAX)
        pattern.resize(pattern.size() - (nameLength + 7 - NAME_MAX));
    pattern += ".XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(pattern.c_str());
        return nullptr;
    }
    tempPath.assign(pattern.c_str());
    return file;
}

namespace {

// Whether a replacement takes the place of a file: only then can a crash
// between the rename and the write-back lose something, the old file.
bool replacesAFile(const char* path)
{
    struct stat existing;
    return path && ::lstat(path, &existing) == 0;
}

// The file's bytes on the disk, not only in the cache: a rename that reaches
// the disk before them would leave an empty or short file after a crash.
bool syncFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The folder's entry for a file renamed into it.
void syncFolderOf(const char* path)
{
    std::unique_ptr<SimpleString> parent(parentFolder(path));
    const int fd = ::open(parent && !parent->isEmpty() ? parent->text() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// The rename of a replacement whose bytes are on the disk already.
static int renameIntoPlace(const SimpleString& tempPath, const char* path, int newMode)
{
    if (!path || !isReplaceable(path)) {
        unlink(tempPath.text());
        return 0;
    }
    struct stat original;
    // mkstemp made the file private; the replacement keeps the original's mode.
    if (newMode >= 0)
        ::chmod(tempPath.text(), mode_t(newMode));
    else if (::stat(path, &original) == 0)
        ::chmod(tempPath.text(), original.st_mode & 07777);
    else
        ::chmod(tempPath.text(), 0644);
    const bool replacing = replacesAFile(path);
    if (std::rename(tempPath.text(), path) == 0) {
        if (replacing)
            syncFolderOf(path);
        return 1;
    }
    unlink(tempPath.text());
    return 0;
}

int commitFileReplacement(const SimpleString& tempPath, const char* path, int newMode)
{
    if (replacesAFile(path) && !syncFile(tempPath.text())) {
        unlink(tempPath.text());
        return 0;
    }
    return renameIntoPlace(tempPath, path, newMode);
}

int finishFileReplacement(std::FILE* file, const SimpleString& tempPath, const char* path, int keep, int newMode)
{
    if (!file)
        return 0;
    // Everything must have reached the file system before the old file goes:
    // a full disk shows here, in the flush or in the close.
    bool ok = std::fflush(file) == 0;
    ok = std::ferror(file) == 0 && ok;
    // A new file costs no sync: bulk copies of libraries stay quick.
    ok = ok && (!keep || !replacesAFile(path) || ::fsync(fileno(file)) == 0);
    ok = (std::fclose(file) == 0) && ok;
    if (ok && keep)
        return renameIntoPlace(tempPath, path, newMode);
    unlink(tempPath.text());
    return 0;
}

int replaceFileContents(const char* path, const char* bytes, size_t length, int newMode)
{
    SimpleString temporary;
    std::FILE* file = beginFileReplacement(path, temporary);
    if (file == nullptr)
        return 0;
    const bool whole = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    return finishFileReplacement(file, temporary, path, whole ? 1 : 0, newMode) == 1 && whole ? 1 : 0;
}
