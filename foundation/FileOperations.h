#pragma once
// Operations that change the disk: folders (always made with permissions
// 0700), copies, backups, deletion, renaming, symbolic links, and the checks
// made before large writes. Sources are read through FileReader, so a file
// inside a packed-folder archive or behind a link file copies like any file.
// Results are answers only; nothing here writes a message.
#include <cstdint>
#include <cstdio>

class SimpleString;
class StringList;

// Creates the folder (one level) unless it exists, also as a packed archive.
void makeFolder(const char* path);
// out = folder joined with name; creates folder and then out unless out exists.
void makeSubfolder(const char* folder, SimpleString& out, const char* name);
// folder joined with name (or a copy of folder), created when missing; a new
// string the caller deletes.
SimpleString* makeSubfolderPath(const char* folder, const char* name);
// Creates `levels` ancestors of path, outermost first.
void makeParentFolders(const char* path, int levels);

// Replaces linkPath by a symbolic link holding target. 1 on success.
int makeSymbolicLink(const char* target, const char* linkPath);
// When path is a symbolic link: path becomes the canonical path of its target
// (empty when that cannot be made). Other paths stay as they are.
void resolveSymbolicLink(SimpleString& path);

// Copies source (link files followed when followLinks) to destination in
// 512-byte pieces. 0 for the same path on both sides, a source that does not
// open, a destination that cannot be made, and any read, write or close
// error; the source is never touched and a partial destination is removed.
int copyFile(const char* source, const char* destination, int followLinks);
// Copies a folder tree; the entry named linkEntryName becomes a link file
// pointing back at the source's entry. 0 when source is no folder or a copy failed.
int copyFolder(const char* source, const char* destination, const char* linkEntryName);
// Copies path to path + "Backup", then deletes path. 0 (nothing deleted) when
// path is missing or the copy failed.
int moveToBackupFile(const char* path);
// Keeps a numbered copy of path in the "backup" folder beside it
// (NAME.0 ... NAME.29, the oldest reused when all exist), then, when a
// replacement is given, puts the replacement's content in place of path and
// deletes the replacement. path is replaced in one step, so a failure at any
// point leaves the original in place. 1 on success.
int backupAndReplaceFile(const char* path, const char* replacement);

// Deletes a folder and everything below it. With removeArchive, a packed
// archive of the folder is deleted instead and the answer is 0. Symbolic links
// inside are removed, never followed.
int deleteFolder(const char* path, int removeArchive);
// Deletes a folder's files, and with deleteSubfolders its subfolders except
// one named "AudioFiles" (unless includeAudioFiles). 1.
int deleteFolderContents(const char* path, int deleteSubfolders, int includeAudioFiles);
// 1 when the file system moved the file.
int renameFile(const char* from, const char* to);

// Replacing a file in one step: beginFileReplacement opens a new, uniquely
// named file (mode 0600) in the folder of path for writing and puts its name
// in tempPath; null when it cannot, or when path names something other than a
// regular file or a symbolic link (a link is replaced, never written through).
// finishFileReplacement flushes it, has its bytes written to the disk (fsync)
// when it replaces a file, closes it and, when every write, the flush, the
// sync and the close succeeded (and keep is set), renames it over path (then
// syncing the folder's entry too) with
// newMode, or the original's permissions (0644 for a new file) when newMode is
// -1. On any failure the new file is removed and path is left as it was; 1 on
// success.
// With shortenLongNames a name too long to take the new file's suffix is cut
// for the new file (which is then made all the same).
std::FILE* beginFileReplacement(const char* path, SimpleString& tempPath, bool shortenLongNames = false);
int finishFileReplacement(std::FILE* file, const SimpleString& tempPath, const char* path, int keep,
                          int newMode = -1);
// The three steps for bytes held in memory: path gets exactly these bytes, or
// stays as it was (and no new file is left) when any step fails. 1 on success.
int replaceFileContents(const char* path, const char* bytes, size_t length, int newMode = -1);
// The last step alone, for a replacement written and closed elsewhere: its
// bytes are synced to the disk first when it replaces a file.
int commitFileReplacement(const SimpleString& tempPath, const char* path, int newMode = -1);

// The file's text (link files followed, line feeds dropped) as a new string,
// or null.
SimpleString* readTextFile(const char* path);

// 1 when files can be created in the folder (or the file can be opened for
// appending); 0 inside archives, for ".db" files and for missing paths. The
// probe file "test62311.txt" is always removed again.
int isWritableLocation(const char* path);
// 1 when the listed paths (folders with everything below them) take less than
// the space free for the user on the volume of destination.
int hasEnoughDiskSpaceFor(const char* destination, const StringList& paths);
// Free bytes of the volume of the current folder.
uint64_t freeDiskSpaceHere();
// The file system's idea of now, in seconds (the system clock when the probe
// file in the temporary folder cannot be written).
int64_t fileSystemNow();
