#pragma once
// Questions to the disk: existence, folder test, sizes, modification times and
// folder listings. Every query sees through packed-folder archives: a folder
// packed as Lib.db exists, is a folder and lists its entries, and a path inside
// it exists and has a size. Link files count as plain files here. Missing paths
// answer 0, none or an empty result, never a message.
#include <cstdint>

class SimpleString;
class StringList;

// Normalizes path in place, then answers 1 when the file system knows it, a
// packed archive of it exists, or it lies inside an archive.
int pathExists(SimpleString& path);
int pathExists(const char* path);
// 1 when the file system knows the path (no archive lookup).
int existsOnDisk(const char* path);
// Archive entries and packed folders by their folder flag, else the file system.
int isFolder(const char* path);
// The entry size inside an archive, else the file's size (sizes of 4 GiB and
// more wrap, as the 32-bit answer must); 0 when missing.
uint32_t fileSize(const char* path);
// The file system's 64-bit size; 0 when missing.
uint64_t fileSize64(const char* path);
// Seconds of the newest modification time: an archive entry answers its
// archive file's time; with recursive a folder answers its newest entry
// (excludedPath skipped; with suffix only folders and paths ending with it);
// 0 when missing or for an empty folder.
int64_t latestModificationTime(const char* path, int recursive, const char* excludedPath,
                               const char* suffix);

// The archive file of a folder packed next to its place (folder + "." + each
// archive extension, first found wins; "db2" not tried): a new string the
// caller deletes, or null.
SimpleString* findPackedArchive(const char* folder);
int hasPackedArchive(const char* folder);
// 1 for an existing ".db" file, a path inside an archive, or a path that
// climbs out of a ".db" archive through "..".
int isPackedArchive(const char* path);
// 1 when the volume holding path is formatted exFAT.
int isExFatVolume(const char* path);

// The piece at index of the path split at "/" and "\" (a drive prefix "X:"
// skipped); the last piece counts only when the path is a folder. outDepth
// (optional) gets the number of folder levels.
int pathComponentAt(const char* path, int index, SimpleString& out, int* outDepth);
int pathDepth(const char* path);
// The first folder of the list for which the path converts (and, toAbsolute,
// exists); 1 when one was found.
int findPathInFolderList(const char* path, int toAbsolute, const StringList& folders, SimpleString& out);

// The system's folder listing: the archive folder's names first, then the
// directory's entries (dot names and ".toc" files left out, archive files shown
// without their extension as folders), all sorted ignoring case; duplicates
// stay. foldersOnly keeps only folders.
void listFolder(const char* folder, StringList& list, int foldersOnly);
int countEntries(const char* folder);
int countSubfolders(const char* folder);
// Full paths, depth first: a folder's entries (folders only with
// includeFolders), then each subfolder's. The fourth argument is not used.
void listFilesRecursively(const char* folder, StringList& list, int includeFolders, int unused = 0);
// Every path below folder whose extension is exactly extension (no duplicates).
void listFilesWithExtension(const char* folder, const char* extension, StringList& list);
int countFilesWithExtension(const char* folder, const char* extension);
// Files below folder on disk only (no archives) whose full path ends with
// suffix (any file without suffix); added unless already listed.
void findFilesBySuffix(const char* folder, const char* suffix, StringList& list);
// The folder names along path, outermost first.
void listPathFolderNames(const char* path, StringList& list);
