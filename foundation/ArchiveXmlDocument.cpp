/*
 * Loads and saves an XML document at a path held by the object itself. Loading first gathers the
 * whole file through FileReader into one string and then parses that, while saving points the base
 * class at the path and leaves the writing to it.
 */
#include "ArchiveXmlDocument.h"

#include "FileReader.h"

#include <cstring>
#include <string>

bool readXmlSourceThroughFileReader(const char* path, SimpleString& text, bool* opened)
{
    if (opened)
        *opened = false;
    FileReader reader(path ? path : "");
    if (!reader.isOpen())
        return false;
    // Set before the size is tested, so a caller can tell an empty file (true) from one that did
    // not open (false), although both return false.
    if (opened)
        *opened = true;
    reader.seek(0, 2);
    int64_t size = reader.tell();
    reader.seek(0, 0);
    if (size <= 0)
        return false;
    std::string source;
    source.reserve(size_t(size));
    char piece[2048];
    // A longer line arrives in several pieces and is joined unchanged.
    while (reader.readLine(piece, sizeof piece) > 0)
        source.append(piece, std::strlen(piece));
    text.assign(source.c_str());
    return true;
}

ArchiveXmlDocument::ArchiveXmlDocument(const SimpleString& path)
    : XmlDocument(nullptr), archivePath(path.text(), SimpleString::reserve1024)
{
}

ArchiveXmlDocument::~ArchiveXmlDocument() = default;

bool ArchiveXmlDocument::load(XmlElement& element)
{
    SimpleString source;
    if (!readXmlSourceThroughFileReader(archivePath.text(), source, nullptr))
        return false;
    // Parsed into a local handle first, so a failed parse leaves the caller's element as it was.
    XmlElement loaded;
    if (!parseText(source.text(), loaded, "doc"))
        return false;
    element.node = loaded.node;
    element.name.assign(loaded.name.text());
    return true;
}

bool ArchiveXmlDocument::beginWriting(XmlElement& element)
{
    // Copied on each call, before the base class starts, so a changed archivePath counts from the
    // next write.
    path.assign(archivePath.text());
    return XmlDocument::beginWriting(element);
}
