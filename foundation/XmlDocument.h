#pragma once
// XML documents and element handles.
//
// Every setting, patch and index the system keeps is XML, read and written
// through these two types. Parsing is done by TinyXML; the text is always
// printed here, never by the parser, so that its form is fixed:
//  - a file starts with exactly two header lines (declaration, document type);
//    a document written into a text has none;
//  - "<TAG " then each attribute as " name=\"value\" ", then ">\n"; children;
//    then "</TAG>\n " (line feed and one blank);
//  - attribute values escape LF CR " & ' < > as "&#NN;";
//  - floats are the eight lower-case hexadecimal digits of their IEEE bits.
// Floats are read back from exactly eight hexadecimal digits, or from decimal
// text holding a point; anything else reads as 0.0.
#include "SimpleString.h"

#include <cstdint>
#include <cstdio>

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlNode;

class XmlElement {
public:
    XmlElement();

    SimpleString name;           // tag of the element the handle stands on (256 reserved)
    TiXmlNode* node = nullptr;   // an element, the document after a load, or none
    FILE* file = nullptr;        // output file while writing a file
    SimpleString* text = nullptr; // output text while writing into a text

    // ---- walking (all names are case-sensitive)

    // Moves `child` to this element's first child element when it stands on
    // nothing, else to its next sibling element; false at the end (the child
    // then stands on nothing again, so the next call restarts).
    bool nextChild(XmlElement& child) const;
    int countChildren(const char* tag) const;

    // Found: out = value, true. Missing: out = defaultValue when given, false.
    bool getAttribute(const char* attribute, SimpleString& out, const char* defaultValue = nullptr) const;
    bool getAttribute(const SimpleString& attribute, SimpleString& out,
                      const char* defaultValue = nullptr) const;
    // As getAttribute, with out pointing into the parsed document.
    bool getAttributeText(const char* attribute, const char** out,
                          const char* defaultValue = nullptr) const;
    // The value read like atoi (no digits: 0).
    bool getIntAttribute(const char* attribute, int& out, const int* defaultValue = nullptr) const;
    bool getIntAttribute(const SimpleString& attribute, int& out,
                         const int* defaultValue = nullptr) const;
    int intAttribute(const char* attribute, int defaultValue) const;
    // The value read by the float rule above.
    bool getFloatAttribute(const char* attribute, float& out, const float* defaultValue = nullptr) const;
    bool getFloatAttribute(const SimpleString& attribute, float& out,
                           const float* defaultValue = nullptr) const;
    float floatAttribute(const char* attribute, float defaultValue) const;
    bool getSuffixedFloatAttribute(const char* prefix, const char* suffix, float& out) const;
    bool getSuffixedIntAttribute(const char* prefix, const char* suffix, int& out) const;
    // The index-th attribute in document order; past the end both outs are
    // emptied (attributeTextAt: set to null) and the answer is false.
    bool attributeAt(int index, SimpleString& outName, SimpleString& outValue) const;
    bool attributeTextAt(int index, const char** outName, const char** outValue) const;
    // Depth-first search for the wanted-index-th element with `tag` found at
    // targetDepth below this element (depth counted from startDepth; levels 8
    // and deeper are not searched). `counter` is shared by all levels and is
    // left at the number of matches passed.
    bool findDescendant(const char* tag, int& counter, int wantedIndex, int targetDepth,
                        int startDepth, XmlElement& out) const;

    // ---- editing a parsed document (the handle stands on an element)

    // Sets (adds or replaces) an attribute; false when the handle stands on no element.
    bool setAttribute(const char* attribute, const char* value);
    // Appends a new child element with this tag; `out` then stands on it.
    bool appendChild(const char* tag, XmlElement& out);
    // Removes the child element `child` stands on (and everything below it);
    // `child` then stands on nothing. False when it is not a child of this one.
    bool removeChild(XmlElement& child);
    // Removes every child element with this tag; answers how many went.
    int removeChildren(const char* tag);

    // ---- writing (after XmlDocument::beginWriting handed this handle a target)

    void openTag(const char* tag);
    void writeAttribute(const char* attribute, const char* value);
    void writeIntAttribute(const char* attribute, int value);
    void writeFloatAttribute(const char* attribute, float value);
    void writeSuffixedIntAttribute(const char* prefix, const char* suffix, int value);
    void writeSuffixedFloatAttribute(const char* prefix, const char* suffix, float value);
    void endAttributes();
    void closeTag(const char* tag);

private:
    void writePiece(const char* piece, int length);

    // Where the last lookup by name found its attribute. Readers mostly ask
    // for an element's attributes in their order, so the next lookup starts
    // after it (a patch's element holds thousands: from the first each time,
    // the reads of a patch compared names millions of times). Trusted only on
    // the same element while no parsed node has been freed since.
    mutable const TiXmlNode* hintNode_ = nullptr;
    mutable const TiXmlAttribute* hintAttribute_ = nullptr;
    mutable std::uint64_t hintReleases_ = 0;
};

// The float of an attribute text by the rule above.
float xmlFloatFromText(const char* value);

class XmlDocument {
public:
    // Text mode when a text is given (parses it and writes into it; the text
    // stays the caller's), file mode otherwise (the caller fills `path`).
    explicit XmlDocument(SimpleString* text = nullptr);
    virtual ~XmlDocument();

    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // File mode: starts a new file beside `path` and writes the two header
    // lines; false when the file cannot be created. `close` puts the new file
    // in place of `path` once it is whole (until then `path` stays as it was).
    // Text mode: empties the text. Either way the handle gets the target.
    virtual bool beginWriting(XmlElement& element);
    // Parses the text, or the file at `path` (line feeds removed, as the file
    // reader delivers lines); true on success, and the handle then stands on
    // the document node.
    virtual bool load(XmlElement& element);
    // Closes the output file, replacing `path` with it, and deletes the parsed
    // document. False when a write, the flush, the close or the replacement
    // failed: `path` is then left as it was and the new file is gone.
    bool close();
    // Closes the output file and drops it (`path` stays as it was).
    void abandonWriting();
    // Writes the parsed document to path in the parser's own layout (one
    // element per line, nested elements indented), replacing the file in one
    // step: false, with the file left as it was, when any write fails.
    bool saveParsed(const char* filePath) const;

    TiXmlDocument* doc = nullptr;
    FILE* file = nullptr;
    SimpleString path;             // 1024 reserved
    SimpleString* text = nullptr;

protected:
    // The new file being written in file mode, renamed over `path` by close.
    SimpleString replacement_;

    // Loads and parses the file at `filePath`; the document is named
    // `documentName`. With recordOpenError a file that does not open leaves the
    // parser's "cannot open file" error (code 2) in `doc`.
    bool loadPath(const char* filePath, XmlElement& element, bool recordOpenError,
                  const char* documentName);
    // Parses `source` into a new document named `documentName`.
    bool parseText(const char* source, XmlElement& element, const char* documentName);
};
