#pragma once
// Packed-folder archives as every path operation sees them.
//
// A folder packed into one archive file (Lib -> Lib.db, or .halvora, .brastel,
// .lumiver) stays addressable by its folder paths: /L/Lib/Sounds/c3.wav names
// the entry Sounds/c3.wav of /L/Lib.db when no real file answers. A Lib.db2
// next to Lib.db overrides its entries, and folder listings show both.
//
// Lookup results: 0 = not inside an archive (or no such entry), 1 = found,
// 2 = the path climbs out of the archive through ".." and a rewritten path was
// produced. Every out parameter may be null.
#include <cstdint>

class SimpleString;
class StringList;
class ProductInfoProvider;

// outResolvedPath: the rewritten path for result 2. outArchivePath: the archive
// file used (results 1 and 2). outList: for a folder, its entry names are
// appended (only folders with foldersOnly), in table order. outOffset: absolute
// position of the entry in the archive file (0 for a folder). outSize: the
// entry's size (untouched for a folder). outIsFolder: 1 for a folder.
int lookupArchiveEntry(const char* path, SimpleString* outResolvedPath, SimpleString* outArchivePath,
                       StringList* outList, int foldersOnly, uint64_t* outOffset, int32_t* outSize,
                       uint32_t* outIsFolder);

// The same in the given archive file; 0 when its extension is not an archive
// extension.
int lookupInArchiveFile(const char* path, SimpleString* outResolvedPath, SimpleString* outArchivePath,
                        StringList* outList, int foldersOnly, uint64_t* outOffset, int32_t* outSize,
                        uint32_t* outIsFolder, const char* archivePath);

// Lookup result; *outIsFolder is 1 for a folder (0 otherwise).
int archiveEntryKind(const char* path, uint32_t* outIsFolder);
int archiveEntryExists(const char* path);
// Lookup result with the archive file and the entry's position and size.
int isInsideArchive(const char* path, SimpleString* outArchivePath, uint64_t* outOffset,
                    int32_t* outSize);

// Appends the entry names of the archive folder that path names. With an
// archive path given, that archive is used without searching.
void listArchiveFolder(const char* path, StringList* list, int foldersOnly, const char* archivePath);

// Rewrites path in place while it climbs out of archives through "..".
void resolveArchivePath(SimpleString& path);

// Drops every cached table of contents (archives rewritten on disk are read
// anew); tables that other threads are walking are freed when they finish. 1.
int clearArchiveCache();

// Length of the path's extension when it is "db", "halvora", "brastel" or
// "lumiver" (the text after the last "." behind the last "/" or "\"), else 0.
int hasArchiveExtension(const char* path);

// The product's name in lower case: its own archive extension. engine may be
// null (the registered product answers).
void lowercaseProductName(ProductInfoProvider* engine, SimpleString& out);
