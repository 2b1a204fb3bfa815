/*
 * Saves and loads whole files by name in one directory per user. Both write and read go through
 * folder first, which creates the directory when needed and checks it anew on each call, so
 * callers need no setup step. Failures come back only as false, and write may have set path by
 * then.
 */
#include "PrivateTempFiles.h"

#include "PathTexts.h"
#include "SimpleString.h"
#include "WellKnownFolders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatetemp {

namespace {

bool isOwnClosedTempFolder(const char* path)
{
    struct stat info;
    // lstat describes a link itself, not its target, so a link to a directory fails S_ISDIR.
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    // Mode 0700 leaves 0 here; 0750 leaves 050 and is refused.
    return (info.st_mode & 077) == 0;
}

bool writeWholeTempFile(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

bool folder(SimpleString& out)
{
    temporaryPath(out, nullptr);
    char name[48];
    std::snprintf(name, sizeof name, "brastel-%lu", static_cast<unsigned long>(geteuid()));
    appendPathComponent(out, name);
    // An existing entry is no error yet; the check below decides whether it will do.
    if (mkdir(out.text(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnClosedTempFolder(out.text());
}

bool write(const char* name, const char* data, std::size_t size, SimpleString& path)
{
    SimpleString place;
    if (!name || !*name || !folder(place))
        return false;
    path.assign(place.text());
    appendPathComponent(path, name);
    SimpleString pattern(place.text());
    std::string fresh = std::string(".") + name + ".XXXXXX";
    appendPathComponent(pattern, fresh.c_str());
    std::string temporary(pattern.text());
    // mkstemp overwrites the X's in place, hence the writable copy.
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return false;
    bool written = writeWholeTempFile(fd, data ? data : "", data ? size : 0);
    // The calls stand left of && so that fsync and close run even after a failed write.
    written = (fsync(fd) == 0) && written;
    written = (close(fd) == 0) && written;
    if (!written || std::rename(temporary.c_str(), path.text()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool read(const char* name, std::string& out, std::size_t maxBytes)
{
    out.clear();
    SimpleString path;
    if (!name || !*name || !folder(path))
        return false;
    appendPathComponent(path, name);
    // O_NONBLOCK keeps open from waiting on a FIFO without a writer, which fstat then rejects.
    const int fd = open(path.text(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || std::size_t(info.st_size) > maxBytes) {
        close(fd);
        return false;
    }
    out.resize(std::size_t(info.st_size));
    std::size_t filled = 0;
    bool ok = true;
    while (filled < out.size()) {
        const ssize_t n = ::read(fd, &out[filled], out.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file that shrank meanwhile still succeeds: 60 of 100 bytes read leaves out at 60.
            // A read error returns false but keeps the bytes so far.
            ok = n == 0;
            break;
        }
        filled += std::size_t(n);
    }
    close(fd);
    out.resize(filled);
    return ok;
}

} // namespace privatetemp
