#pragma once
// An XML document that always works on a path of its own, read through
// FileReader: a file inside a packed-folder archive or behind a link file
// loads like any other. The text handed to the parser is the file with its
// line feeds removed (carriage returns stay).
#include "SimpleString.h"
#include "XmlDocument.h"

class ArchiveXmlDocument : public XmlDocument {
public:
    explicit ArchiveXmlDocument(const SimpleString& path);
    ~ArchiveXmlDocument() override;

    // Reads archivePath and parses it; the handle then stands on the document
    // (named "doc"). False for a file that does not open, is empty or does not
    // parse; the handle is then not moved.
    bool load(XmlElement& element) override;
    // Writes to archivePath (a real file) with the two header lines.
    bool beginWriting(XmlElement& element) override;

    SimpleString archivePath;
};

// Reads the file at path through FileReader into text, line feeds removed.
// False when it does not open (*opened false) or holds no bytes.
bool readXmlSourceThroughFileReader(const char* path, SimpleString& text, bool* opened);
