/*
 * Turns the steps of writing an index into opening, filling and closing nested XML elements on one
 * shared handle, which relies on the caller to keep the order and pair each begin with its end.
 */
#include "IndexStreamWriter.h"

#include "XmlDocument.h"

void IndexStreamWriter::beginIndex()
{
    element.openTag("INDEX");
    element.writeIntAttribute("VERSION", 2);
    element.endAttributes();
}

void IndexStreamWriter::beginEntry(const char* name, const char* path)
{
    // The start tag is left unfinished until endAttributes, which must come before the first
    // writeAttr.
    element.openTag("ENTRY");
    element.writeAttribute("NAME", name);
    element.writeAttribute("PATH", path);
}

void IndexStreamWriter::endAttributes()
{
    element.endAttributes();
}

void IndexStreamWriter::writeAttr(const char* name, const char* value, int score)
{
    element.openTag("ATTR");
    element.writeAttribute("NAME", name);
    element.writeAttribute("VALUE", value);
    if (score != 0)
        element.writeIntAttribute("SCORE", score);
    element.endAttributes();
    element.closeTag("ATTR");
}

void IndexStreamWriter::endEntry()
{
    element.closeTag("ENTRY");
}

void IndexStreamWriter::endIndex()
{
    element.closeTag("INDEX");
}
