#pragma once
// A part engine that holds its layers' sources (SourcePartEngine) and whose
// engine element is the part engine's own: the whole patch element written
// inside a minimal engine element, as the patch file wraps it, and read back
// through the root's XML load. For the tests, the fuzz target and the
// benchmark of the patch element.
#include "SourcePartEngine.h"

#include <string>

class PatchPartEngine : public SourcePartEngine {
public:
    int serializeXml(XmlElement& xml, uint32_t flags, int writing, void* extra) override
    {
        return SynthEngine::serializeXml(xml, flags, writing, extra);
    }
    // The part inside "SynthEngine" (itself inside outer when one is given).
    void writePatch(SimpleString& text, const char* outer = nullptr)
    {
        text.assign("");
        XmlDocument document(&text);
        XmlElement w;
        document.beginWriting(w);
        if (outer != nullptr) {
            w.openTag(outer);
            w.endAttributes();
        }
        w.openTag("SynthEngine");
        w.endAttributes();
        serializeXml(w, kLoadEverything, 1, nullptr);
        w.closeTag("SynthEngine");
        if (outer != nullptr)
            w.closeTag(outer);
        document.close();
    }
    std::string writePatch(const char* outer = nullptr)
    {
        SimpleString text;
        writePatch(text, outer);
        return text.text();
    }
    // Reads the document's root element (or, with outer, its first child)
    // as the engine element under the given load flags; false when the text
    // does not parse.
    bool readPatch(const SimpleString& source, uint32_t flags, bool outer = false)
    {
        SimpleString text(&source);
        XmlDocument document(&text);
        XmlElement top, root, engine;
        if (!document.load(top) || !top.nextChild(root))
            return false;
        if (outer && !root.nextChild(engine))
            return false;
        setLoadFlags(flags);
        loadXml(outer ? engine : root, flags, nullptr);
        return true;
    }
    bool readPatch(const std::string& source, uint32_t flags) { return readPatch(SimpleString(source.c_str()), flags); }
    std::string notice()
    {
        SimpleString text;
        return getLoadNotice(text) ? text.text() : "";
    }
};
