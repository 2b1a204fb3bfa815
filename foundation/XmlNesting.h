#pragma once
// The depth guard in front of every XML parse.
//
// TinyXML parses nested elements by recursion, one set of stack frames per
// level, so a document nested tens of thousands of levels deep exhausts the
// stack. Before a text reaches TiXmlDocument::Parse, xmlNestingDepth follows
// it the way TinyXML's parser does (the same node kinds and the same rules for
// where each ends: an unknown "<!x" or "<?x" at its first '>', quoted
// attribute values, comments, CDATA, entities, the UTF-8 mode that a byte
// order mark or the declaration selects) without building anything, so no
// construct can hide a level from it.
//
// The depth of an element is its number of element ancestors plus one, as in
// the tree TinyXML builds: "<a/>" has depth 1, "<a><b/></a>" depth 2.

class TiXmlDocument;

// A sane bound for every document the system reads.
constexpr int kMaxXmlNestingDepth = 256;

// The deepest element TinyXML reaches while parsing text (up to where it would
// stop with an error), or -1 as soon as that passes limit.
int xmlNestingDepth(const char* text, int limit = kMaxXmlNestingDepth);

// The one way a text reaches TiXmlDocument::Parse: behind the guard, and with
// room after the terminator for TinyXML's UTF-8 mode, which steps over it when
// a text ends inside a multi-byte character. True when the text parsed without
// error. A text nested deeper than limit is not parsed: the document then
// holds the parser's "Error parsing Element." (TIXML_ERROR_PARSING_ELEMENT).
bool parseXmlText(TiXmlDocument& document, const char* text, int limit = kMaxXmlNestingDepth);
