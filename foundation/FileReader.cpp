/*
 * Reads plain files and archive entries through one stdio handle, writes whole files by
 * replacement, and creates, parses and follows link files. FileReader::open asks the archive
 * lookup first and stores the entry's offset and size; read, seek, tell and the line readers work
 * relative to these. The constructors that follow links run open and readLinkFileFrom on the same
 * reader until the content is no link file. FileReader::close keeps the path and the offsets, so
 * reopen and openFoundBy can start again without another lookup.
 */
#include "FileReader.h"

#include "FileOperations.h"
#include "PackedArchive.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// ---- FileReader ------------------------------------------------------------------------

FileReader::FileReader() : path(SimpleString::reserve256) {}

FileReader::FileReader(const char* p, int openMode) : path(SimpleString::reserve256)
{
    if (!p || !*p)
        return;
    openFollowingLinks(p, openMode);
}

FileReader::FileReader(const char* p, int openMode, int linkMode) : path(SimpleString::reserve256)
{
    if (!p || !*p)
        return;
    if (linkMode == 1) {
        openFollowingLinks(p, openMode);
    } else if (linkMode == 0 || linkMode == 2) {
        open(p, openMode, 0);
    }
}

// While a destructor runs, the virtual call resolves to FileReader::close, so an override in a
// derived reader is not reached from here.
FileReader::~FileReader()
{
    close();
}

int FileReader::open(const char* p, int /*openMode*/, int /*randomAccess*/)
{
    close();
    // The bounds of the previous file are cleared before the lookup: for a plain file, tell relies
    // on entryOffset being 0, and read and seek rely on inArchive being 0.
    lastCount = 0;
    entryOffset = 0;
    entrySize = 0;
    inArchive = 0;
    if (!p || !*p)
        return 1;
    SimpleString archive;
    uint64_t offset = 0;
    int32_t size = 0;
    uint32_t folder = 0;
    if (lookupArchiveEntry(p, nullptr, &archive, nullptr, 0, &offset, &size, &folder) == 1) {
        if (folder)
            return 1; // an archive folder is no file
        // From here on path names the archive file rather than the requested entry; together with
        // entryOffset it is what reopen and openFoundBy use to get back to the same bytes.
        path.assign(archive.text());
        file = std::fopen(path.text(), "rb");
        if (!file)
            return 1;
        if (fseeko(file, off_t(offset), SEEK_SET) != 0) {
            std::fclose(file);
            file = nullptr;
            return 1;
        }
        entryOffset = offset;
        entrySize = size;
        inArchive = 1;
        return 1;
    }
    path.assign(p);
    file = std::fopen(path.text(), "rb");
    closeIfFolder();
    return 1;
}

void FileReader::closeIfFolder()
{
    // A folder opens for reading on this system but has no bytes to give (its
    // "size" reads as the largest file offset): like an archive folder, it is no file.
    struct stat st;
    if (file && !inArchive && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        file = nullptr;
    }
}

// Works from the handle's real position, so it stays right after any mix of read, seek and
// readLine. With entryOffset 1000, entrySize 300 and the handle at 1200, 100 bytes are left. A
// position past the entry, or one that cannot be told, gives 0, which callers treat as the end.
int64_t FileReader::bytesLeftInEntry()
{
    off_t pos = ftello(file);
    if (pos < 0)
        return 0;
    int64_t relative = int64_t(pos) - int64_t(entryOffset);
    int64_t left = int64_t(entrySize) - relative;
    return left > 0 ? left : 0;
}

int FileReader::read(void* buffer, int count)
{
    lastCount = 0;
    if (!file || !buffer || count <= 0)
        return 0;
    if (inArchive) {
        int64_t left = bytesLeftInEntry();
        // Without this cut fread would run on into whatever follows the entry in the archive file.
        // The cast cannot overflow, as left is below an int here.
        if (left < count)
            count = int(left);
        if (count <= 0)
            return 0;
    }
    lastCount = int32_t(std::fread(buffer, 1, size_t(count), file));
    return lastCount;
}

int FileReader::lastReadCount() const
{
    return file ? lastCount : 0;
}

int64_t FileReader::tell()
{
    if (!file)
        return 0;
    off_t pos = ftello(file);
    if (pos < 0)
        return 0;
    return int64_t(pos) - int64_t(entryOffset);
}

// In an archive the target is worked out from the entry's start and then shifted by entryOffset:
// with offset 1000 and size 300, seek(-100, 2) gives target 200 and file position 1200. A target
// beyond the entry's end is accepted; reads there return 0 because bytesLeftInEntry does not go
// negative.
void FileReader::seek(int32_t offset, int origin)
{
    if (!file)
        return;
    if (!inArchive) {
        fseeko(file, off_t(offset), origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
        return;
    }
    int64_t base = origin == 1 ? tell() : origin == 2 ? int64_t(entrySize) : 0;
    int64_t target = base + offset;
    if (target < 0)
        return; // never before the entry's first byte
    fseeko(file, off_t(int64_t(entryOffset) + target), SEEK_SET);
}

int FileReader::isOpen()
{
    return file ? 1 : 0;
}

// Leaves path, entryOffset, entrySize and inArchive alone, since reopen needs them. Calling it
// twice is harmless because the handle is nulled.
void FileReader::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

// The other reader may be closed already; only its remembered path and bounds are used, and its
// position is not taken over. The folder check is repeated here because reopen does not make it.
int FileReader::openFoundBy(const FileReader& other)
{
    close();
    lastCount = 0;
    path.assign(other.path.text());
    entryOffset = other.entryOffset;
    entrySize = other.entrySize;
    inArchive = other.inArchive;
    if (path.isEmpty())
        return 0;
    reopen();
    closeIfFolder();
    return isOpen();
}

// Does nothing to a reader that is still open, so its position then stays where it was rather than
// going back to the start.
int FileReader::reopen()
{
    if (!file && !path.isEmpty()) {
        file = std::fopen(path.text(), "rb");
        if (file && fseeko(file, off_t(entryOffset), SEEK_SET) != 0) {
            std::fclose(file);
            file = nullptr;
        }
    }
    return isOpen();
}

uint64_t FileReader::location(SimpleString* outPath, uint64_t* outOffset)
{
    if (outPath)
        outPath->assign(path.text());
    if (outOffset)
        *outOffset = entryOffset;
    return entryOffset;
}

int FileReader::readLine(char* buffer, int size)
{
    bool removedLineFeed = false;
    return readLinePiece(buffer, size, removedLineFeed);
}

// Shared by readLine and readAllText. removedLineFeed lets the caller tell an empty line (answer
// 1, flag set) from a piece that starts with a zero byte, as the buffer looks the same in both
// cases.
int FileReader::readLinePiece(char* buffer, int size, bool& removedLineFeed)
{
    removedLineFeed = false;
    lastCount = 0;
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!file || size < 2)
        return 0;
    int limit = size;
    if (inArchive) {
        int64_t left = bytesLeftInEntry();
        if (left <= 0)
            return 0;
        // fgets stores at most limit - 1 bytes, hence the extra one: with 5 bytes left in the
        // entry, limit becomes 6 and the read stops at the entry's end.
        if (left + 1 < limit)
            limit = int(left + 1);
    }
    off_t before = ftello(file);
    if (!std::fgets(buffer, limit, file)) {
        buffer[0] = 0;
        return 0;
    }
    off_t after = ftello(file);
    // The count comes from the distance the handle moved, because strlen would stop at a zero byte
    // inside the data. strlen is used only when the positions cannot be told or do not fit the
    // limit.
    int taken = (before >= 0 && after >= before) ? int(after - before) : int(std::strlen(buffer));
    if (taken > limit - 1)
        taken = int(std::strlen(buffer));
    if (taken > 0 && buffer[taken - 1] == '\n') {
        buffer[taken - 1] = 0;
        removedLineFeed = true;
    }
    lastCount = taken;
    return taken;
}

int FileReader::readAllText(SimpleString& out)
{
    if (!file)
        return 0;
    // The size found here serves to detect empty data and to reserve memory; the loop below ends
    // on what it reads. When it is not positive, out keeps its old content.
    seek(0, 2);
    int64_t size = tell();
    seek(0, 0);
    if (size <= 0)
        return 0;
    out.assign("");
    std::string text;
    text.reserve(size_t(size));
    char piece[2048];
    for (;;) {
        bool removedLineFeed = false;
        int taken = readLinePiece(piece, sizeof piece, removedLineFeed);
        // The end of the data, or binary data (a zero byte where a line starts);
        // an empty line is only its line feed and reading goes on.
        if (taken <= 0 || (piece[0] == 0 && !(taken == 1 && removedLineFeed)))
            break;
        // Appending by strlen drops anything in the piece after a zero byte. A line longer than
        // 2,047 bytes arrives in several pieces and is joined again here.
        text.append(piece, std::strlen(piece));
    }
    out.assign(text.c_str());
    return 1;
}

// ---- FileWriter ------------------------------------------------------------------------

FileWriter::FileWriter(const char* p) : path(p ? p : ""), temporary(nullptr, SimpleString::zeroed) {}

// Destroying a writer that is still open completes the replacement, just as close does, but the
// result is lost. Call close to learn of a failure, or abandon to keep the old file.
FileWriter::~FileWriter()
{
    close();
}

FILE* FileWriter::open(const char* mode)
{
    // Opening again while a file is open drops the unfinished content instead of putting it in
    // place.
    abandon();
    if (path.isEmpty() || !mode)
        return nullptr;
    // A file written from the start is written beside the path and renamed
    // over it when closed whole: a failure never leaves half a file.
    if (mode[0] == 'w' && std::strchr(mode, '+') == nullptr) {
        file = beginFileReplacement(path.text(), temporary, true);
        replacing = file != nullptr;
        return file;
    }
    file = std::fopen(path.text(), mode);
    return file;
}

bool FileWriter::close()
{
    if (!file)
        return true;
    // The members are cleared before the file is finished, so a later close, such as the
    // destructor's, finds nothing to do and answers true even if this one failed.
    FILE* closing = file;
    file = nullptr;
    if (replacing) {
        replacing = false;
        return finishFileReplacement(closing, temporary, path.text(), 1) == 1;
    }
    return std::fclose(closing) == 0;
}

void FileWriter::abandon()
{
    if (!file)
        return;
    FILE* closing = file;
    file = nullptr;
    if (replacing) {
        replacing = false;
        // A keep value of 0 makes this remove the new file instead of renaming it over path.
        finishFileReplacement(closing, temporary, path.text(), 0);
        return;
    }
    std::fclose(closing);
}

// ---- link files -------------------------------------------------------------------------

namespace {

const char linkFilePrefix[] = "<SYMLINK target=\"";
const char linkFileSuffix[] = "\" />";
// Covers the whole file: the prefix takes 17 bytes and the suffix 4, which leaves 1,003 for the
// stored target.
constexpr size_t linkFileMaxBytes = 1024;

// The stored target when text is exactly a link file's content, else false.
bool parseLinkFileText(const std::string& text, std::string& stored)
{
    const size_t prefix = sizeof linkFilePrefix - 1;
    const size_t suffix = sizeof linkFileSuffix - 1;
    // The length test comes first because the prefix ends and the suffix begins with a quote:
    // without it, a text with a single quote could match both, and the subtraction could wrap
    // around.
    if (text.size() < prefix + suffix || text.compare(0, prefix, linkFilePrefix) != 0
        || text.compare(text.size() - suffix, suffix, linkFileSuffix) != 0)
        return false;
    stored = text.substr(prefix, text.size() - prefix - suffix);
    // The stored target starts with the "../" that climbs out of the link file's
    // own name, and holds no quote, no line break and no zero byte.
    if (stored.compare(0, 3, "../") != 0)
        return false;
    for (char c : stored)
        if (c == '"' || c == '\n' || c == '\r' || c == 0)
            return false;
    return true;
}

} // namespace

int readLinkFile(const char* p, SimpleString& outTarget, SimpleString* outStoredTarget)
{
    if (!p || !*p)
        return 0;
    // Link mode 0 is essential: a reader that follows links would show the target's content and
    // not the link file's own text.
    FileReader reader(p, 0, 0);
    return readLinkFileFrom(reader, p, outTarget, outStoredTarget);
}

namespace {

// The path with "." and ".." pieces resolved as text; false when a ".." climbs
// above the first piece.
bool resolveDots(const std::string& path, std::string& out)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The bound includes path.size() so that a path ending in a slash gives one last empty piece,
    // which is skipped. "/L/A/../B" becomes "/L/B", and a path with no pieces left becomes an
    // empty text.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece == "..") {
            if (pieces.empty())
                return false;
            pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    out.clear();
    for (const std::string& piece : pieces)
        out += "/" + piece;
    return true;
}

} // namespace

int linkFileWithin(const char* path, const char* root)
{
    if (!path || !*path)
        return 0;
    {
        FileReader reader(path, 0, 0);
        char head[8];
        if (!reader.isOpen() || reader.read(head, 8) != 8 || std::memcmp(head, "<SYMLINK", 8) != 0)
            return 0;
    }
    SimpleString target;
    SimpleString stored;
    // Past this point the content has begun like a link file, so each failure answers -1 and not
    // 0.
    if (!root || *root != '/' || *path != '/' || readLinkFile(path, target, &stored) != 1)
        return -1;
    std::string resolved, base;
    if (!resolveDots(target.text(), resolved) || !resolveDots(root, base))
        return -1;
    // Comparing with the slash appended keeps sibling names apart: for root /a/b, the target
    // /a/b/x is inside while /a/bc/x is not.
    return resolved.size() > base.size() + 1 && resolved.compare(0, base.size() + 1, base + "/") == 0 ? 1 : -1;
}

int readLinkFileFrom(FileReader& reader, const char* p, SimpleString& outTarget, SimpleString* outStoredTarget)
{
    if (!reader.isOpen())
        return 0;
    char head[8];
    if (reader.read(head, 8) != 8 || std::memcmp(head, "<SYMLINK", 8) != 0)
        return 0;
    // One byte more than a link file may hold, to see a longer file.
    char bytes[linkFileMaxBytes + 1];
    std::memcpy(bytes, head, 8);
    int total = 8;
    while (total < int(sizeof bytes)) {
        int n = reader.read(bytes + total, int(sizeof bytes) - total);
        if (n <= 0)
            break;
        total += n;
    }
    if (total > int(linkFileMaxBytes))
        return 0;
    std::string stored;
    if (!parseLinkFileText(std::string(bytes, size_t(total)), stored))
        return 0;
    std::string link(p);
    // A trailing slash would otherwise make rfind take the link's own name as part of its folder.
    if (!link.empty() && link.back() == '/')
        link.pop_back();
    size_t slash = link.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : link.substr(0, slash);
    // Dropping the first two characters of the stored text removes one "..", the step out of the
    // link's own name. Link /L/A/pad.wav with ../../B/pad.wav gives /L/A/../B/pad.wav; the
    // remaining ".." is left in the path.
    outTarget.assign((folder + stored.substr(2)).c_str());
    if (outStoredTarget)
        outStoredTarget->assign(stored.c_str());
    return 1;
}

void FileReader::openFollowingLinks(const char* p, int openMode)
{
    // Each file of the chain is opened once: its first bytes tell a link
    // file, and any other file is read from the reader already open on it.
    SimpleString current(p);
    SimpleString target;
    for (int links = 0;; ++links) {
        open(current.text(), openMode, 0);
        const bool link = isOpen() && readLinkFileFrom(*this, current.text(), target, nullptr);
        if (!link) {
            if (isOpen()) {
                // The link test has consumed the first bytes of an ordinary file, so the position
                // and the count are reset before the caller reads.
                seek(0, 0);
                lastCount = 0;
            }
            if (links == 0)
                return;
            // The end of a chain: a ".." that left an archive names the file
            // afresh, and only then is it opened again.
            SimpleString resolved(current.text());
            resolveArchivePath(resolved);
            if (std::strcmp(resolved.text(), current.text()) != 0)
                open(resolved.text(), openMode, 0);
            return;
        }
        // With maxLinkChain at 16, sixteen links are followed and a seventeenth closes the reader;
        // followLinkFiles stops at the same point.
        if (links + 1 > maxLinkChain) {
            close(); // a loop, or a chain too long to be meant: no file
            return;
        }
        current.assign(target.text());
    }
}

// Finds the final path without keeping a file open. When it answers false, out holds the link at
// which it gave up, not a usable target.
bool followLinkFiles(const char* p, SimpleString& out)
{
    out.assign(p ? p : "");
    if (!p || !*p)
        return true;
    SimpleString target;
    int links = 0;
    while (readLinkFile(out.text(), target, nullptr)) {
        if (++links > maxLinkChain)
            return false; // a loop, or a chain too long to be meant
        out.assign(target.text());
    }
    if (links > 0)
        resolveArchivePath(out);
    return true;
}

// Differs from resolveDots in keeping "." pieces and in handing back the input when a ".." climbs
// too far. The result starts with a slash even for relative input: "a/b/../c" becomes "/a/c".
void removeDotDotComponents(const char* in, SimpleString& out)
{
    if (!in) {
        out.assign("");
        return;
    }
    std::vector<std::string> kept;
    const char* cur = in;
    while (*cur) {
        const char* slash = std::strchr(cur, '/');
        size_t length = slash ? size_t(slash - cur) : std::strlen(cur);
        if (length == 2 && cur[0] == '.' && cur[1] == '.') {
            if (kept.empty()) {
                out.assign(in);
                return;
            }
            kept.pop_back();
        } else if (length > 0) {
            kept.emplace_back(cur, length);
        }
        if (!slash)
            break;
        cur = slash + 1;
    }
    std::string result = "/";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += "/";
        result += kept[i];
    }
    out.assign(result.c_str());
}

int writeLinkFile(const char* linkPath, const char* storedTarget)
{
    if (!linkPath || !*linkPath || !storedTarget)
        return 0;
    std::string stored(storedTarget);
    std::string text = std::string(linkFilePrefix) + stored + linkFileSuffix;
    std::string check;
    // The text is run through the readers' own parser before anything is written, so a target that
    // does not start with "../" or that holds a quote is refused and an existing file stays
    // untouched.
    if (text.size() > linkFileMaxBytes || !parseLinkFileText(text, check))
        return 0; // readers could not follow it
    FileWriter writer(linkPath);
    FILE* f = writer.open("wb");
    if (!f)
        return 0;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    bool closed = writer.close();
    return written && closed ? 1 : 0;
}

int makeLinkFile(const char* linkPath, const char* targetPath, int followTarget)
{
    if (!linkPath || !*linkPath || !targetPath || !*targetPath)
        return 0;
    SimpleString target(targetPath);
    if (followTarget) {
        SimpleString followed;
        if (!followLinkFiles(targetPath, followed))
            return 0;
        target.assign(followed.text());
    }
    SimpleString cleaned;
    removeDotDotComponents(target.text(), cleaned);

    // The common folder: up to the last separator both paths share.
    const char* link = linkPath;
    const char* t = cleaned.text();
    size_t common = 0;
    // Only separators move the mark, so names that merely begin alike are not split. For link
    // /L/A/pad.wav and target /L/B/pad.wav the mark is the slash at index 2, leaving A/pad.wav and
    // B/pad.wav.
    for (size_t i = 0; link[i] && t[i] && link[i] == t[i]; ++i)
        if (link[i] == '/' || link[i] == '\\')
            common = i;
    const bool separatorAtCommon = link[common] == '/' || link[common] == '\\';
    const char* linkRest = link + common + (separatorAtCommon ? 1 : 0);
    const char* targetRest = t + common + (separatorAtCommon ? 1 : 0);

    std::string stored;
    const char* cur = linkRest;
    while (*cur) {
        size_t length = std::strcspn(cur, "/\\");
        // One climb is added for each non-empty piece, the link's own name included, so the
        // example gives ../../B/pad.wav. Doubled separators add none.
        if (length > 0)
            stored += "../";
        cur += length;
        if (*cur)
            ++cur;
    }
    stored += targetRest;
    return writeLinkFile(linkPath, stored.c_str());
}
