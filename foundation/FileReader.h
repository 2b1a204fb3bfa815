#pragma once
// FileReader: the one way the system reads files.
//
// It sees through two indirections: a path inside a packed-folder archive
// opens the archive file and confines every read, seek and tell to the entry's
// bytes (positions count from the entry's start), and a link file (the
// system's own small "<SYMLINK target=...>" file) is followed to its target.
// FileWriter is the matching thin writer.
#include "SimpleString.h"

#include <cstdint>
#include <cstdio>

class FileReader {
public:
    FileReader();
    // Follows link files, then opens the path (sequential access). An empty
    // path leaves the reader closed. openMode is accepted and ignored.
    explicit FileReader(const char* path, int openMode = 0);
    // linkMode 1 follows link files first; 0 and 2 open the path as it is; any
    // other value leaves the reader closed.
    FileReader(const char* path, int openMode, int linkMode);
    virtual ~FileReader();

    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads up to count bytes; answers (and remembers) how many were read.
    virtual int read(void* buffer, int count);
    // The position, from the entry's start inside an archive.
    virtual int64_t tell();
    // origin 0: from the start, 1: from here, 2: from the end (of the entry).
    // A target before the start is refused and the position stays.
    virtual void seek(int32_t offset, int origin);
    virtual int isOpen();
    virtual void close();
    // Opens the remembered file again at the start of its data when closed.
    virtual int reopen();
    // The file actually opened and the entry's position in it (0 for a plain file).
    virtual uint64_t location(SimpleString* outPath, uint64_t* outOffset);

    // Closes what is open, then opens path (an archive entry wins over a real
    // file of the same path). Answers 1; isOpen tells whether it worked.
    int open(const char* path, int openMode, int randomAccess);
    // Closes what is open, then opens the file another reader found (its link
    // files followed, its archive entry looked up) at the start of the same
    // data, without searching for it again. Answers isOpen.
    int openFoundBy(const FileReader& other);

    int lastReadCount() const;
    // One line of at most size - 1 bytes; a final line feed is removed from the
    // buffer but counted in the answer. 0 with an empty buffer at the end.
    int readLine(char* buffer, int size);
    // The whole data with its line feeds removed (read in pieces of 2,047 bytes);
    // 0 for a closed reader or empty data.
    int readAllText(SimpleString& out);

    // True when a read failed (as opposed to reaching the end of the data).
    bool readError() const { return file && std::ferror(file) != 0; }
    bool isInArchive() const { return inArchive != 0; }
    int32_t archiveEntrySize() const { return entrySize; }

private:
    // Opens path, following link files to their final target.
    void openFollowingLinks(const char* path, int openMode);
    int64_t bytesLeftInEntry();
    void closeIfFolder();
    int readLinePiece(char* buffer, int size, bool& removedLineFeed);

    int32_t lastCount = 0;
    int32_t entrySize = 0;
    FILE* file = nullptr;
    SimpleString path;
    uint64_t entryOffset = 0;
    int32_t inArchive = 0;
};

// Remembers a path and hands out the file opened on it.
class FileWriter {
public:
    explicit FileWriter(const char* path);
    virtual ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Opens the path with the standard mode text ("wb" for the callers); null
    // on failure. A writing mode ("w", "wb") writes a new file beside the path
    // that close() puts in its place only when every write succeeded; until
    // then the old file stays whole.
    virtual FILE* open(const char* mode);
    // Closes the file; answers false when a write, the flush or the close
    // reported an error (the old file, if any, is then left as it was).
    virtual bool close();
    // Closes the file and drops what was written (the old file stays).
    void abandon();

    const char* pathText() const { return path.text(); }

private:
    FILE* file = nullptr;
    SimpleString path;
    SimpleString temporary;
    bool replacing = false;
};

// ---- link files -----------------------------------------------------------------------
// A link file holds exactly <SYMLINK target="STORED" /> where STORED is relative
// to the link file's own path as if that were a folder: the link /L/A/pad.wav
// with STORED ../../B/pad.wav stands for /L/B/pad.wav.

// How many links followLinkFiles follows in a row before it gives up.
constexpr int maxLinkChain = 16;

// out = the final target when path is a link file (chains followed, and a ".."
// that leaves an archive rewritten), else path. Answers false when the chain is
// longer than maxLinkChain (a loop): the caller treats that as a missing file.
bool followLinkFiles(const char* path, SimpleString& out);

// 1 when path is a well-formed link file: outTarget gets the target path (the
// link's folder followed by the stored target less its first ".."),
// outStoredTarget (optional) the stored target as written.
int readLinkFile(const char* path, SimpleString& outTarget, SimpleString* outStoredTarget);

// Whether a file may come along as a link file when a tree is copied or
// unpacked into a place of its own: 0 when it is no link file (its first bytes
// are not "<SYMLINK"); 1 when it is a well-formed link whose target, resolved
// from the link's own place, stays inside root (root itself excluded); -1 when
// it looks like a link file but is malformed, names an absolute target, or
// leads out of root.
int linkFileWithin(const char* path, const char* root);

// readLinkFile on a reader open at the start of path's data (it reads on from there).
int readLinkFileFrom(FileReader& reader, const char* path, SimpleString& outTarget, SimpleString* outStoredTarget);

// Writes a link file at linkPath standing for targetPath (link files in the
// target followed first when followTarget). 1 when written.
int makeLinkFile(const char* linkPath, const char* targetPath, int followTarget);

// Writes a link file with the stored target as given. 1 when written.
int writeLinkFile(const char* linkPath, const char* storedTarget);

// out = in with ".." resolved ("/" followed by the kept components); out = in
// when a ".." has nothing before it.
void removeDotDotComponents(const char* in, SimpleString& out);
