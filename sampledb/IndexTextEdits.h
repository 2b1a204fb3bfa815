#pragma once
// Edits of item files and index files at the text level, where a full parse
// and rewrite would be needless. Both edits write a new file beside the old
// one and move it into place, so a failure leaves the file as it was.
class SimpleString;
class StringList;

// The tag text of an item file: the value of its "ATTRIB_VALUE_DATA"
// attribute as the system's writer puts it (a non-empty text ends with ';'
// just before the closing quote; an empty one is two quotes). The file is
// read in growing pieces (6000 bytes, then twice as much, up to 96000);
// text out gets the text with entities replaced, start the byte offset of
// the text, end the offset of its ';' (start - 1 for an empty text). 1 when found.
int readAttribValueData(const char* itemPath, SimpleString& text, int& start, int& end);

// Replaces the tag text of an item file by newText (XML-escaped in place).
// 1 when the file was rewritten.
int rewriteAttribValueData(const char* itemPath, SimpleString& newText);

// In an index file saved one element per line: every ATTR line of tagName
// whose value is one of values is dropped (newValue null) or replaced by an
// ATTR line with newValue. 1 when the file was rewritten.
int rewriteIndexAttributeLines(const char* indexPath, const SimpleString& tagName,
                               const StringList& values, const SimpleString* newValue);
