#pragma once
// The shape every module preset of the part engine shares: a text of one
// root element with no declaration lines (so a file begins with its root),
// saved through a temporary file, and read back from a text (load flags
// kept) or from a file through the archive-aware document (under a full
// load, the flags put back afterwards).
#include "EffectPresetFiles.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "XmlDocument.h"

// text := the root element with the content `body` writes (body ends the
// attribute list). False when the text could not be written whole.
template <typename Body>
bool writePresetText(SimpleString& text, const char* rootName, Body&& body)
{
    text.assign("");
    XmlDocument document(&text);
    XmlElement root;
    if (!document.beginWriting(root))
        return false;
    root.openTag(rootName);
    body(root);
    root.closeTag(rootName);
    return document.close();
}

// 1 when a text was there to write and the file holds it whole.
inline int savePresetText(const char* path, const SimpleString& text)
{
    return !text.isEmpty() && writeTextFileWhole(path, text) ? 1 : 0;
}

// `read` gets the root element when the text's first element is rootName;
// 1 then, else 0 with nothing read.
template <typename Read>
int readPresetText(const SimpleString& text, const char* rootName, Read&& read)
{
    PresetDocument document(text, rootName);
    if (!document.found())
        return 0;
    read(document.element);
    return 1;
}

// The same for a file, read under a full load.
template <typename Read>
int readPresetFile(RhEngine& engine, const char* path, const char* rootName, Read&& read)
{
    PresetDocument document(path, rootName);
    if (!document.found())
        return 0;
    const uint32_t flags = engine.beginFullLoad();
    read(document.element);
    engine.setLoadFlags(flags);
    return 1;
}
