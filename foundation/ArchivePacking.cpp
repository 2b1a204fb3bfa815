/*
 * Turns a folder tree into one archive file, and an archive back into a tree. Packing runs on two
 * open files, a text table and a raw data file, with a running offset that links them: each
 * entry's bytes go to the data file first, then its table line records where they began, then the
 * offset moves on. packFolder called without files enters packFolderTop, which opens both and
 * calls packFolder again to recurse, then joins, checks and renames the result. Unpacking walks
 * the packed folder through the ordinary path functions, level by level. The audio service, the
 * question box and an asked-already flag are process-wide atomics.
 */
#include "ArchivePacking.h"

#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "PackedArchive.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const size_t kPackEntryPiece = 10000000;  // entry data move in pieces of this size at most
const size_t kPackMergePiece = 1000000;   // the final join of table and data

// Both pointers are borrowed: whoever registers an object must keep it alive until it is replaced
// and no packing or unpacking still uses it.
std::atomic<ArchiveAudioService*> packingAudioService{nullptr};
std::atomic<QuestionAsker*> unpackQuestionAsker{nullptr};
// Set by the first question of an unpacking run and cleared by unpackFolder when first is
// non-zero, so one run asks at most once.
std::atomic<int> unpackQuestionAsked{0};

// The attribute lets the compiler check the arguments against the format string.
void packMessage(SimpleString* messages, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Each message replaces the one before, so the caller is left with the latest. Text beyond 2047
// characters is cut off.
void packMessage(SimpleString* messages, const char* format, ...)
{
    if (!messages)
        return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    messages->assign(text);
}

std::string packJoin(const char* folder, const char* name)
{
    SimpleString out;
    setPathByAppending(folder, out, name);
    return out.text();
}

std::string packLastComponent(const char* path)
{
    SimpleString out;
    copyLastPathComponent(path, out);
    return out.text();
}

std::string packEscapedName(const std::string& name)
{
    // Names end up inside quoted attributes of the table, where characters such as a quote or an
    // ampersand would break the markup.
    SimpleString escaped(name.c_str());
    if (needsXmlEscape(escaped.text()))
        escaped.escapeXml();
    return escaped.text();
}

// The size of what is at path: the file system's 64-bit size for a real file,
// the entry's size inside an archive.
uint64_t packEntrySize(const char* path)
{
    if (existsOnDisk(path))
        return fileSize64(path);
    return fileSize(path);
}

// The offset counts from the start of the data file, not of the finished archive. The table's own
// length is unknown until it is complete, so the reader adds it when looking an entry up.
void packTableLine(FILE* toc, const std::string& escapedName, uint64_t offset, uint64_t size)
{
    std::fprintf(toc, "<FILE name=\"%s\" offset=\"%llu\" size=\"%llu\"/>\n", escapedName.c_str(),
                 static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
}

bool packWriteAll(FILE* out, const void* data, size_t n)
{
    return n == 0 || std::fwrite(data, 1, n, out) == n;
}

// Appends the whole file at path to out in pieces; false on any read or write error.
bool packAppendFile(const char* path, FILE* out, bool* opened)
{
    // The opened flag lets the caller tell a file that would not open from a copy that failed
    // midway.
    FILE* in = std::fopen(path, "rb");
    *opened = in != nullptr;
    if (!in)
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPackMergePiece]);
    bool ok = buffer != nullptr;
    while (ok) {
        size_t n = std::fread(buffer.get(), 1, kPackMergePiece, in);
        if (n > 0 && !packWriteAll(out, buffer.get(), n))
            ok = false;
        // A short read means either the end of the file or an error, and ferror tells which.
        if (n < kPackMergePiece) {
            if (std::ferror(in))
                ok = false;
            break;
        }
    }
    std::fclose(in);
    return ok;
}

// Packs one whole tree: opens the table and data files, lets packFolder fill them, joins them
// under a temporary name, compares sizes and renames. Returns 0 on success and 1 on failure.
int packFolderTop(const char* folder, int audioMode, int placement, const char* outputFolder, int convertAudio,
                  SimpleString* messages, int complainIfPacked)
{
    if (!isFolder(folder)) {
        packMessage(messages, "Packing source is not a folder: %s", folder);
        return 1;
    }
    if (isPackedArchive(folder)) {
        if (complainIfPacked)
            packMessage(messages, "Folder is already packed. Delete DB file before re-packing. %s", folder);
        // An already packed folder is a failure with or without the message; complainIfPacked
        // decides just whether the reason is reported.
        return 1;
    }
    std::string outFolder;
    if (placement == 3) {
        makeFolder(outputFolder ? outputFolder : "");
        outFolder = outputFolder ? outputFolder : "";
    } else {
        std::unique_ptr<SimpleString> parent(parentFolder(folder));
        outFolder = parent ? parent->text() : "";
    }
    // Packing "/L/Lib" beside itself uses "/L/Lib.toc", "/L/Lib.tdb" and "/L/Lib.db.part", and
    // ends as "/L/Lib.db".
    std::string name = packLastComponent(folder);
    std::string tocPath = packJoin(outFolder.c_str(), (name + ".toc").c_str());
    std::string tdbPath = packJoin(outFolder.c_str(), (name + ".tdb").c_str());
    std::string dbPath = packJoin(outFolder.c_str(), (name + ".db").c_str());
    // The archive is written under this name and renamed only after the checks.
    std::string partPath = dbPath + ".part";

    FILE* toc = std::fopen(tocPath.c_str(), "wb");
    FILE* tdb = std::fopen(tdbPath.c_str(), "wb");
    if (!toc || !tdb) {
        packMessage(messages, "Cannot open output tbd and toc files for writing %p %p.", static_cast<void*>(tdb),
                    static_cast<void*>(toc));
        if (toc)
            std::fclose(toc);
        if (tdb)
            std::fclose(tdb);
        return 1;
    }
    std::fputs("<FileSystem>\n", toc);
    uint64_t offset = 0;
    int failed = packFolder(folder, audioMode, toc, tdb, &offset, 1, outputFolder, convertAudio, messages,
                            complainIfPacked);
    std::fputs("</FileSystem>\n", toc);
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here. The
    // answers are kept and judged after the join.
    bool closedToc = std::fclose(toc) == 0;
    bool closedTdb = std::fclose(tdb) == 0;
    if (failed)
        return 1;  // the table and data files stay for inspection

    FILE* db = std::fopen(partPath.c_str(), "wb");
    bool copied = false;
    if (db) {
        bool opened = false;
        bool tocOk = packAppendFile(tocPath.c_str(), db, &opened);
        if (!opened) {
            std::fclose(db);
            unlink(partPath.c_str());
            packMessage(messages, "Cannot open toc file for reading.");
            return 1;
        }
        // When the table copy has failed, the data file is not tried and opened still speaks of
        // the table file; that is why the test below asks for tocOk too.
        bool tdbOk = tocOk && packAppendFile(tdbPath.c_str(), db, &opened);
        if (tocOk && !opened) {
            std::fclose(db);
            unlink(partPath.c_str());
            packMessage(messages, "Cannot open tdb file for reading.");
            return 1;
        }
        // fclose stands first in the condition so that the file is closed whatever the copies
        // returned.
        copied = std::fclose(db) == 0 && tocOk && tdbOk;
    }

    // The sizes must be taken before the two files are deleted; both checks below need them.
    long long tdbSize = static_cast<long long>(fileSize64(tdbPath.c_str()));
    long long tocSize = static_cast<long long>(fileSize64(tocPath.c_str()));
    long long dbSize = db ? static_cast<long long>(fileSize64(partPath.c_str())) : 0;
    unlink(tdbPath.c_str());
    unlink(tocPath.c_str());
    // The offset is the sum of the sizes written to the table. Entries of 100 and 50 bytes leave
    // it at 150, and the data file must be exactly that long, or the recorded positions would not
    // match the data.
    if (!closedToc || !closedTdb || static_cast<uint64_t>(tdbSize) != offset) {
        unlink(partPath.c_str());
        packMessage(messages, "Offset check failed: %lld %lld.", static_cast<long long>(offset), tdbSize);
        return 1;
    }
    // With a table of 300 bytes and data of 150 the joined file must have 450. An output file that
    // did not open counts as 0 and fails here as well.
    if (!copied || dbSize != tdbSize + tocSize) {
        unlink(partPath.c_str());
        packMessage(messages, "Size check failed: %lld %lld %lld.", dbSize, tdbSize, tocSize);
        return 1;
    }
    // The temporary name lies in the same folder, so the rename stays within one file system and
    // the archive appears under its final name in one step.
    if (std::rename(partPath.c_str(), dbPath.c_str()) != 0) {
        unlink(partPath.c_str());
        packMessage(messages, "Cannot rename %s to %s.", partPath.c_str(), dbPath.c_str());
        return 1;
    }
    return 0;
}

// Stores the file at path as a plain entry (link files as themselves).
int packPlainEntry(const char* path, const std::string& name, FILE* toc, FILE* tdb, uint64_t* offset,
                   SimpleString* messages)
{
    // The size read here fixes how much is copied. If the file shrinks meanwhile, the read loop
    // runs dry and fails; if it grows, the extra bytes are left out.
    uint64_t size = packEntrySize(path);
    if (size > kLargestArchiveEntry) {
        packMessage(messages, "File too large to pack (2 GiB or more): %s", path);
        return 1;
    }
    // A file of 25,000,000 bytes moves as two pieces of 10,000,000 and one of 5,000,000. An empty
    // file gets a one-byte buffer, skips the loop and still receives its table line.
    size_t pieceSize = static_cast<size_t>(size < kPackEntryPiece ? size : kPackEntryPiece);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[pieceSize > 0 ? pieceSize : 1]);
    if (!buffer) {
        packMessage(messages, "Malloc failure: %s", path);
        return 1;
    }
    FileReader reader(path, 0, 0);
    if (!reader.isOpen()) {
        packMessage(messages, "Error opening file for read: %s", path);
        return 1;
    }
    uint64_t left = size;
    while (left > 0) {
        int want = static_cast<int>(left < pieceSize ? left : pieceSize);
        // A read may return less than was asked for; the loop counts what arrived. A failure here
        // can leave part of the entry in the data file, so the return of 1 has to end the whole
        // pack.
        int got = reader.read(buffer.get(), want);
        if (got <= 0) {
            packMessage(messages, "Error reading file: %s", path);
            return 1;
        }
        if (!packWriteAll(tdb, buffer.get(), static_cast<size_t>(got))) {
            packMessage(messages, "Error writing archive data for %s", path);
            return 1;
        }
        left -= static_cast<uint64_t>(got);
    }
    // The line is written before the offset moves, since the offset still points at this entry's
    // first byte.
    packTableLine(toc, packEscapedName(name), *offset, size);
    *offset += size;
    return 0;
}

} // namespace

void setArchiveAudioService(ArchiveAudioService* service)
{
    packingAudioService.store(service);
}

ArchiveAudioService* archiveAudioService()
{
    return packingAudioService.load();
}

int askQuestion(QuestionAsker* box, const SimpleString& title, const SimpleString& message)
{
    if (box)
        return box->ask(title, message);
    return showAlertPanel(title.text(), message.text(), 0);
}

void setUnpackQuestionAsker(QuestionAsker* box)
{
    unpackQuestionAsker.store(box);
}

// Each return of 0 comes before the first byte goes to the data file, so the caller can store the
// same file as a plain entry at an unchanged offset. Once copying has begun, failure is -1.
int packAudioEntry(const char* path, int audioMode, FILE* toc, FILE* tdb, uint64_t* offset, int convertAudio,
                   SimpleString* messages)
{
    std::string name = packLastComponent(path);
    // A file with this name is handled as audio even if the service does not recognise its type,
    // or if there is no service.
    if (name == "Audio")
        name = "audio";
    ArchiveAudioService* service = archiveAudioService();
    int kind = service ? service->sampleFileType(path) : 0;
    if (kind == 0 && name != "audio")
        return 0;

    std::string stored = path;
    std::string converted;
    SimpleString linkTarget;
    bool isLink = readLinkFile(path, linkTarget, nullptr) != 0;
    // Link files are left out of the conversion and stored as they are. If conversion fails, the
    // return of 0 makes the caller store the source unconverted.
    if (audioMode != kAudioModeUnchanged && !isLink && convertAudio) {
        std::unique_ptr<ArchiveAudioFile> file(service ? service->openSampleFile(path, nullptr) : nullptr);
        if (!file) {
            packMessage(messages, "StreamableSampleFile creation failed for %s.", path);
            return 0;
        }
        SimpleString pattern;
        temporaryPath(pattern, "packed-audio-XXXXXX");
        std::string temp = pattern.text();
        // mkstemp replaces the X characters in place and creates the file, so it needs a writable
        // string. The descriptor is closed at once because writeStreamable takes a path.
        int fd = mkstemp(&temp[0]);
        if (fd >= 0)
            close(fd);
        // The cleanup object further down does not exist yet, so the temporary file is removed by
        // hand here.
        if (fd < 0 || file->writeStreamable(temp.c_str(), audioMode) == 0) {
            if (fd >= 0)
                unlink(temp.c_str());
            packMessage(messages, "Compress failed for %s %d.", path, audioMode);
            return 0;
        }
        stored = temp;
        converted = temp;
    }
    // Deletes the converted copy on every later return. The path is empty when nothing was
    // converted, so the source file is never deleted. It refers to converted, which is declared
    // earlier and therefore outlives it.
    struct RemoveConverted {
        const std::string& path;
        ~RemoveConverted()
        {
            if (!path.empty())
                unlink(path.c_str());
        }
    } removeConverted{converted};

    // This is the size of the file actually stored; after a conversion it differs from the
    // source's, and the table needs the stored one.
    uint64_t size = fileSize64(stored.c_str());
    FILE* in = std::fopen(stored.c_str(), "rb");
    if (!in) {
        packMessage(messages, "Error opening audio file for read: %s %s", stored.c_str(), path);
        return 0;
    }
    if (size > kLargestArchiveEntry) {
        std::fclose(in);
        packMessage(messages, "File too large to pack (2 GiB or more): %s", path);
        return 0;
    }
    size_t pieceSize = static_cast<size_t>(size < kPackEntryPiece ? size : kPackEntryPiece);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[pieceSize > 0 ? pieceSize : 1]);
    if (!buffer) {
        std::fclose(in);
        packMessage(messages, "Error copying audio file, malloc failure: %s %s", stored.c_str(), path);
        return 0;
    }
    uint64_t left = size;
    while (left > 0) {
        size_t want = static_cast<size_t>(left < pieceSize ? left : pieceSize);
        size_t got = std::fread(buffer.get(), 1, want, in);
        if (got == 0 || !packWriteAll(tdb, buffer.get(), got)) {
            // Part of the entry may already be in the data file: the archive
            // cannot be finished correctly any more.
            std::fclose(in);
            packMessage(messages, "Error copying audio file: %s %s", stored.c_str(), path);
            return -1;
        }
        left -= got;
    }
    std::fclose(in);
    packTableLine(toc, packEscapedName(name), *offset, size);
    *offset += size;
    return 1;
}

int packFolder(const char* folder, int audioMode, FILE* tocFile, FILE* dataFile, uint64_t* offset,
               int placement, const char* outputFolder, int convertAudio, SimpleString* messages,
               int complainIfPacked)
{
    if (!folder)
        folder = "";
    // If either file or the offset is absent, this is an outside call and packFolderTop takes
    // over. It calls back with all three set, so the recursion below does not come through here
    // again.
    if (!tocFile || !dataFile || !offset)
        return packFolderTop(folder, audioMode, placement, outputFolder, convertAudio, messages,
                             complainIfPacked);

    StringList entries;
    listFolder(folder, entries, 0);
    for (int i = 0; i < entries.count(); ++i) {
        std::string name = entries.textAt(i);
        std::string path = packJoin(folder, name.c_str());
        if (isFolder(path.c_str())) {
            std::fprintf(tocFile, "<DIR name=\"%s\">\n", packEscapedName(name).c_str());
            // The nested call shares both files and the offset pointer, so entries at every depth
            // are numbered in one continuous run of data.
            int failed = packFolder(path.c_str(), audioMode, tocFile, dataFile, offset, 1, outputFolder,
                                    convertAudio, messages, complainIfPacked);
            std::fputs("</DIR>\n", tocFile);
            if (failed)
                return 1;
            continue;
        }
        // Below zero the data file is spoilt and packing ends; above zero the entry is done; zero
        // falls through to the plain copy.
        int audio = packAudioEntry(path.c_str(), audioMode, tocFile, dataFile, offset, convertAudio, messages);
        if (audio < 0)
            return 1;
        if (audio > 0)
            continue;
        if (packPlainEntry(path.c_str(), name, tocFile, dataFile, offset, messages) != 0)
            return 1;
    }
    return 0;
}

int packFilesIntoArchive(const StringList& sources, PackFileFilter filter, const char* target, int audioMode,
                         int recursive, int convertAudio)
{
    setArrowCursor();
    std::string name = packLastComponent(target ? target : "");
    SimpleString staging;
    temporaryPath(staging, name.c_str());
    // Remains of an earlier run under the same name would otherwise be packed along with the new
    // files.
    deleteFolder(staging.text(), 0);
    makeFolder(staging.text());

    StringList collected;
    for (int s = 0; s < sources.count(); ++s) {
        const char* source = sources.textAt(s);
        StringList found;
        if (recursive) {
            listFilesRecursively(source, found, 1);
            for (int i = 0; i < found.count(); ++i)
                collected.addIfAbsent(found.textAt(i), 0);
        } else {
            listFolder(source, found, 0);
            for (int i = 0; i < found.count(); ++i)
                collected.addIfAbsent(packJoin(source, found.textAt(i)).c_str(), 0);
        }
    }
    for (int i = 0; i < collected.count(); ++i) {
        const char* path = collected.textAt(i);
        // The filter also sees folders, since it runs before the folder test, and its index counts
        // rejected paths too.
        if (filter && !filter(path, i))
            continue;
        if (isFolder(path))
            continue;  // the staging folder is flat
        // Just the last component is kept: "/A/Sub/x.wav" becomes "x.wav" in the staging folder.
        copyFile(path, packJoin(staging.text(), packLastComponent(path).c_str()).c_str(), 0);
    }

    int result = 1;
    std::unique_ptr<SimpleString> parent(parentFolder(target ? target : ""));
    if (parent) {
        makeFolder(parent->text());
        // The archive takes its name from the staging folder, which carries the target's last
        // component, and placement 3 sends it to the target's parent: "/L/Kit" produces
        // "/L/Kit.db". No message string is passed, so a failure is reported by the result alone.
        result = packFolder(staging.text(), audioMode, nullptr, nullptr, nullptr, 3, parent->text(), convertAudio,
                            nullptr, 1);
    }
    setArrowCursor();
    return result;
}

namespace {

// Partial results let the walk go on to the remaining entries; a stop ends every level at once.
enum class UnpackLevel { kWhole, kPartial, kStopped };

// Writes one level of a packed folder to destination. Partial when an entry
// was not written (it could not be read or written, or it is a link file that
// leads out of the archive); stopped when the user cancelled.
UnpackLevel unpackLevel(const std::string& folder, const char* destination, const std::string& root)
{
    // makeFolder's outcome is not looked at by the callers, so a destination that could not be
    // created shows up here and makes the level partial.
    bool whole = isFolder(destination) != 0;
    StringList entries;
    listFolder(folder.c_str(), entries, 0);
    ArchiveAudioService* service = archiveAudioService();
    for (int i = 0; i < entries.count(); ++i) {
        std::string source = packJoin(folder.c_str(), entries.textAt(i));
        std::string target = packJoin(destination, entries.textAt(i));
        if (isFolder(source.c_str())) {
            makeFolder(target.c_str());
            const UnpackLevel level = unpackLevel(source, target.c_str(), root);
            // A stop is passed straight up. A partial level is merely remembered, and once whole
            // is false it stays false.
            if (level == UnpackLevel::kStopped)
                return level;
            whole = whole && level == UnpackLevel::kWhole;
            continue;
        }
        // A link file comes out only when it leads to a place inside what is unpacked.
        const int link = linkFileWithin(source.c_str(), root.c_str());
        if (link < 0) {
            whole = false;
            continue;
        }
        bool written;
        if (link == 0 && service && service->sampleFileType(source.c_str()) != 0) {
            std::unique_ptr<ArchiveAudioFile> file(service->openSampleFile(source.c_str(), nullptr));
            if (!file) {
                whole = false;
                // exchange returns the old value, so the first unreadable audio file asks and
                // later ones are skipped silently, still counting as not written.
                if (unpackQuestionAsked.exchange(1) != 0)
                    continue;
                char text[2048];
                std::snprintf(text, sizeof text,
                              "ERROR: Unable to unpack file %s.   Continue with unpacking process?", source.c_str());
                if (askQuestion(unpackQuestionAsker.load(), SimpleString("Caution"), SimpleString(text)) != 1)
                    return UnpackLevel::kStopped;
                continue;
            }
            // The two calls report success differently: writeStreamable with any non-zero value,
            // copyFile with exactly 1.
            written = file->rewriteWhenCopied() ? file->writeStreamable(target.c_str(), -1) != 0
                                                : copyFile(source.c_str(), target.c_str(), 0) == 1;
        } else {
            written = copyFile(source.c_str(), target.c_str(), 0) == 1;
        }
        whole = whole && written;
    }
    return whole ? UnpackLevel::kWhole : UnpackLevel::kPartial;
}

} // namespace

int unpackFolder(const char* archiveOrFolder, const char* destination, int first)
{
    SimpleString folder(archiveOrFolder ? archiveOrFolder : "");
    const char* extension = pathExtension(folder.text());
    // In "/L/Lib.db" the extension starts at index 7; one less drops the dot as well and leaves
    // "/L/Lib", the folder path the calls below work on. The companion's "db2" is tested by
    // itself.
    if (extension && (hasArchiveExtension(folder.text()) || std::strcmp(extension, "db2") == 0))
        folder.assign(std::string(folder.text(), static_cast<size_t>(extension - folder.text()) - 1).c_str());
    if (first)
        unpackQuestionAsked.store(0);
    if (!isPackedArchive(folder.text()) || !destination)
        return 0;
    makeFolder(destination);
    // Partial and stopped both become 0, and whatever was already written stays at the
    // destination.
    return unpackLevel(folder.text(), destination, folder.text()) == UnpackLevel::kWhole ? 1 : 0;
}
