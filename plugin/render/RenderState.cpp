/*
 * Turns a multi or patch file into the zero-terminated state text that the renderer hands to the
 * plug-in. The file variants read the bytes and pass them to the text variants, which cut them at
 * the first zero byte, parse them and check the root element. A multi then passes through as its
 * original text, while a patch is grafted into a parsed copy of the default multi and printed
 * anew. On failure each function returns false with a message in `error` and leaves `state` as it
 * was.
 */
#include "RenderState.h"

#include "XmlNesting.h"

#include <tinyxml.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char kMultiRoot[] = "DadudOzuduv";
const char kPartElement[] = "SynthSubEngine";
// Patches of the product and of its two sibling products load alike.
const char* const kPatchRoots[] = {"VexoPart", "LumiverPart", "VarnetPart"};

bool readText(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the state file " + path;
        return false;
    }
    // Unformatted copy in binary mode: whitespace and zero bytes survive, so the cut at the first
    // zero byte is left to the text functions.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The document's root element when the text parses, else null. A text
// nested past the bound every reader keeps is not parsed (its recursion would
// exhaust the stack); `deep` then says so.
TiXmlElement* parse(TiXmlDocument& document, const std::string& text, const std::string& path, std::string& deep)
{
    if (xmlNestingDepth(text.c_str()) < 0) {
        deep = "the file " + path + " nests its elements more than " + std::to_string(kMaxXmlNestingDepth) +
                " levels deep";
        return nullptr;
    }
    // The element belongs to `document`, so the caller must keep that document alive while using
    // the pointer.
    return parseXmlText(document, text.c_str()) ? document.RootElement() : nullptr;
}

} // namespace

// A namespace-scope const has internal linkage by default; the extern declaration in the header is
// what lets SongRenderer.cpp link to this one.
const char kMissingDefaultMulti[] =
    "the plug-in has no default multi to play or to take a patch: its factory files are not installed "
    "(tools/install-data BUNDLE copies them into the data folder)";

bool multiStateFromFile(const std::string& path, std::string& state, std::string& error)
{
    std::string text;
    return readText(path, text, error) && multiStateFromText(text, path, state, error);
}

bool patchStateFromFile(const std::string& path, const std::string& defaultMulti, std::string& state,
                        std::string& error)
{
    std::string text;
    return readText(path, text, error) && patchStateFromText(text, path, defaultMulti, state, error);
}

bool multiStateFromText(const std::string& source, const std::string& path, std::string& state, std::string& error)
{
    // Without a zero byte, find gives npos and substr keeps the whole text.
    std::string text = source.substr(0, source.find('\0'));
    TiXmlDocument document;
    std::string deep;
    const TiXmlElement* root = parse(document, text, path, deep);
    // Tested before the root, because a refused nesting also yields a null root and would
    // otherwise be reported as a wrong file type.
    if (!deep.empty()) {
        error = deep;
        return false;
    }
    if (!root || std::strcmp(root->Value(), kMultiRoot) != 0) {
        error = "the file " + path + " is not a multi file (no " + kMultiRoot + " root element)";
        return false;
    }
    if (!root->FirstChildElement(kPartElement)) {
        error = "the multi " + path + " has no part (no " + kPartElement + " element); nothing would play";
        return false;
    }
    state = text;
    // The terminator counts in size(): a text of 100 bytes becomes a state of 101, the length the
    // renderer passes on.
    state.push_back('\0');
    return true;
}

bool patchStateFromText(const std::string& source, const std::string& path, const std::string& defaultMulti,
                        std::string& state, std::string& error)
{
    const std::string text = source.substr(0, source.find('\0'));
    TiXmlDocument patchDocument;
    std::string deep;
    const TiXmlElement* patch = parse(patchDocument, text, path, deep);
    if (!deep.empty()) {
        error = deep;
        return false;
    }
    // Stays false for a text that did not parse, since the null check comes before strcmp.
    bool known = false;
    for (const char* name : kPatchRoots)
        known = known || (patch && std::strcmp(patch->Value(), name) == 0);
    if (!known) {
        error = "the file " + path + " is not a patch file (no VexoPart root element)";
        return false;
    }
    // A state text ends at its first zero byte, as the plug-in reads it.
    const std::string multiText = defaultMulti.substr(0, defaultMulti.find('\0'));
    // Covers both a plug-in that returned no state and one whose state begins with a zero byte.
    if (multiText.empty()) {
        error = kMissingDefaultMulti;
        return false;
    }
    TiXmlDocument multiDocument;
    std::string multiError;
    TiXmlElement* multi = parse(multiDocument, multiText, "of the plug-in's default multi", multiError);
    // Only the first part is taken; any later parts of the default multi stay in the result.
    TiXmlElement* part = multi && std::strcmp(multi->Value(), kMultiRoot) == 0
                             ? multi->FirstChildElement(kPartElement)
                             : nullptr;
    if (!part) {
        error = "the plug-in's default multi has no part to take the patch";
        return false;
    }
    // The part becomes the patch: its attributes and its elements.
    TiXmlElement replacement(kPartElement);
    // The replacement starts bare, so attributes of the old part that the patch lacks are dropped,
    // not inherited.
    for (const TiXmlAttribute* a = patch->FirstAttribute(); a; a = a->Next())
        replacement.SetAttribute(a->Name(), a->Value());
    // InsertEndChild stores a clone, so the patch document keeps its own nodes.
    for (const TiXmlNode* child = patch->FirstChild(); child; child = child->NextSibling())
        replacement.InsertEndChild(*child);
    // TinyXML inserts a copy of the replacement and deletes the old element; `part` must not be
    // used after this.
    multi->ReplaceChild(part, replacement);

    TiXmlPrinter printer;
    printer.SetIndent("\t");
    multiDocument.Accept(&printer);
    state.assign(printer.CStr(), printer.Size());
    state.push_back('\0');
    return true;
}
