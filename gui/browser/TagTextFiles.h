#pragma once
// The tag editor's plain text files: one "name: value" line per tag, sorted by name,
// without the location attributes, and the tag clipboard "copyPasteMetadata.txt" in
// the temporary folder that every tag editor of the process (and later runs) shares.
// Main thread only.
class AttributeList;
class SimpleString;

// The folder of the last tag file written, read or pasted; empty at start.
SimpleString& lastMetadataFolder();

// out = "copyPasteMetadata.txt" in the temporary folder.
void tagClipboardPath(SimpleString& out);

// Whether a pair comes back from a tag file as itself: the name holds no colon and no
// line break, and no line of the value after its first holds a colon (such a line
// would be read as a pair of its own).
bool tagPairFitsTextFile(const char* name, const char* value);

// Writes the tags (sorted in place) to path through the attribute list's text file
// writer, which replaces the file only once it is whole; a pair that would not read
// back as itself is left out and logged. 1 when written.
int writeTagTextFile(AttributeList& tags, const SimpleString& path);

// Reads the tag file named by path (its folder and name without extension; then
// "Metadata.txt", then "metadata.txt" in that folder), at most its first 9999 bytes,
// into tags (emptied first): duplicates and "size" are skipped, location attributes
// dropped, and "^" and "~" in a value come back as ";" and "=" (the attribute text's
// escapes; "^^" and "~~" as one "^" and "~"). False when the path names no folder or no name, or no candidate opened.
bool readTagTextFile(const SimpleString& path, AttributeList& tags);
