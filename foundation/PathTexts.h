#pragma once
// Path texts: joining, splitting, extensions, parents, relative and absolute
// forms, clean-up and name validity. None of these looks at the disk.
//
// The system writes "/" only; most operations also accept "\" when looking
// for the last separator. A path is absolute when it starts with "/" or "\"
// or has ":" as its second character. Results called "new" are heap strings
// the caller deletes. No operation has a length limit.
#include "SimpleString.h"

class StringList;

// The last component ("/" searched, "\" only when the path holds no "/"; a
// final separator is ignored). An empty path gives an empty string.
SimpleString* lastPathComponent(const char* path);
void copyLastPathComponent(const char* path, SimpleString& out);
// The last component without its extension and its ".".
SimpleString* pathWithoutExtension(const char* path);
// Points just after the extension's "." inside path; null when the last "."
// does not lie after the last "/" and the last "\".
const char* pathExtension(const char* path);
// Points at the start of the last component ("/" or "\", a final separator
// ignored); without a separator, or for fewer than two characters, the whole
// text when wholeIfNone is set, else null.
const char* findLastPathSeparator(const char* path, int wholeIfNone);

// path + "/" (unless path ends with "/"; an empty path gets it too) + name.
SimpleString* newPathByAppending(const char* path, const char* name);
SimpleString* appendPathComponentToCopy(const char* path, const SimpleString& name);
void setPathByAppending(const char* path, SimpleString& out, const char* name);
void appendPathComponent(SimpleString& path, const char* name);
void appendPathComponentString(SimpleString& path, const SimpleString& name);
void joinPath(const char* path, SimpleString& out, const SimpleString& name);

// The folder holding path (/a/b and /a/b/ give /a, a/b gives a); null for
// /a, a, and texts of at most one character.
SimpleString* parentFolder(const char* path);
// 1 for "/..." "\..." "X:...", and for an absent text; 0 otherwise.
int isAbsolutePath(const char* path);
// Points into path just past base and one further character when path is
// absolute, starts with base and is at least two characters longer; else null.
const char* pathRelativeTo(const char* path, const char* base);
// 1 when path starts with a non-empty base: out = the text after base and one
// further character without its first `skip` components. 0 with out unchanged
// when fewer components follow; 0 with out emptied when base does not match.
int pathAfterFolder(const char* base, const char* path, SimpleString& out, int skip);
// toAbsolute set: base joined with a relative path (1), an absolute path
// copied (0). Clear: path relative to base ("./" when equal; "../" steps
// computed character by character, or by base's last component with
// matchByName); 0 when no relative form exists.
int resolveRelativePath(const char* path, int toAbsolute, const char* base, SimpleString& out,
                        int matchByName);
// When the path holds "/../" or "/./": removes "." pieces and each ".." with
// the piece before it; the result is always absolute, without a final "/".
void normalizePath(SimpleString& path);

// 0 when the name holds > < | * ? " : / or \ (and the warning line is
// appended to messages when given), else 1.
int isValidFileName(const char* name, SimpleString* messages);
// Paths already use "/" on this platform: does nothing.
void normalizePathSeparators(SimpleString& path);
void toBackslashSeparators(SimpleString& path);

// Case-sensitive prefix test of a text against a string.
int startsWithString(const char* text, const SimpleString& prefix);
// strcmp of the two texts (null reads as the empty text).
int compareStrings(const char* a, const char* b);

// Small list operations kept with the path functions.
// The string at index, null when index is negative or not below the count.
SimpleString* stringListAt(const StringList& list, int index);
// Adds the string through the list's add operation (copy: duplicates allowed).
void stringListAddString(StringList& list, const SimpleString& string, int copy);
// Adds copies of all strings of other.
void stringListAppendCopies(StringList& list, const StringList& other);
// Whether the list's add-if-absent operation answered non-zero.
bool stringListTryAddIfAbsent(StringList& list, const SimpleString& string);
void pathOperationPlaceholder();
