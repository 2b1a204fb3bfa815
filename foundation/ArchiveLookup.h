#pragma once
// Finding the packed-folder archive that holds a path, and the entry in it.
//
// A folder Lib packed as the file Lib.db (or .halvora, .brastel, .lumiver)
// stands in for the folder: /L/Lib/Sounds/c3.wav names the entry Sounds/c3.wav
// of /L/Lib.db. A companion Lib.db2 next to Lib.db overrides its entries.
// These are the workers behind the lookups of PackedArchive.h, on standard
// strings; most code calls the PackedArchive.h forms.
#include <cstdint>
#include <string>
#include <vector>

struct ArchiveLookupResult {
    std::string resolvedPath;  // result 2: the path rewritten to climb out of the archive
    std::string archivePath;   // result 1 or 2: the archive file used
    uint64_t offset = 0;       // result 1: absolute position of the entry in the archive file
    int32_t size = 0;          // result 1 for a file: the entry's size
    bool sizeSet = false;
    uint32_t isFolder = 0;     // result 1: 1 for a folder
    bool unionListed = false;  // the list holds a ".db2" folder and the same ".db" folder
};

// 0: not inside an archive (or no such entry); 1: found; 2: the path leaves the
// archive through "..", and out.resolvedPath holds the rewritten path.
// With a list, the names of a folder target's entries are appended in table
// order (folders only with foldersOnly).
int archiveLookup(const char* path, ArchiveLookupResult& out, std::vector<std::string>* list,
                  bool foldersOnly);

// The same in one given archive file (its extension must be one of the four).
int archiveLookupInFile(const char* path, const char* archivePath, ArchiveLookupResult& out,
                        std::vector<std::string>* list, bool foldersOnly);

// Length of the path's extension when it is an archive extension, else 0.
int archiveExtensionLength(const char* path);

// The archive extensions in the order they are tried.
extern const char* const archiveExtensions[4];

// Forgets every cached table (tables being walked are freed by their last user).
void dropCachedArchiveTables();

// The archive file found last by an upward search ("" at start).
std::string lastFoundArchive();
