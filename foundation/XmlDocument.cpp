/*
 * Reads, searches and edits XML through TinyXML's node tree, and prints new XML piece by piece
 * without building a tree. A document parses a text or file into a tree it owns and hands the
 * caller a handle on the document node; walks, lookups and edits go on from there, with handles
 * that are usable only while the document keeps that tree. For writing, the document gives the
 * handle an output file or text instead, and a new file replaces the old one at close. Two
 * process-wide counters, of edits and of freed nodes, tell remembered lookups when they are out of
 * date.
 */
#include "XmlDocument.h"

#include "ArchiveXmlDocument.h"
#include "FileOperations.h"
#include "XmlEditCount.h"
#include "XmlNesting.h"

#include <tinyxml.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

const char kXmlDeclarationLine[] =
    "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n";
const char kXmlDoctypeLine[] = "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n";

const TiXmlElement* xmlElementOf(const TiXmlNode* node)
{
    return node ? node->ToElement() : nullptr;
}

std::atomic<std::uint64_t> editCount{0};

// Called once the tree has changed. The relaxed order loses no count, but it does not publish the
// tree change itself to other threads.
void noteEdit()
{
    editCount.fetch_add(1, std::memory_order_relaxed);
}

// Counts the times parsed nodes were freed (documents closed or replaced,
// children removed): a handle's attribute hint from before may point at one.
std::atomic<std::uint64_t> releaseCount{1};

// The count starts at 1 while a new handle's hint and a new index hold 0, so neither can match
// before it has been filled. A removal that left this call out would let a later lookup follow a
// pointer to a freed attribute.
void noteRelease()
{
    releaseCount.fetch_add(1, std::memory_order_relaxed);
}

// The names of the element last asked for a name it lacks, when it has many:
// readers ask a large element (a multi's part, a patch) for thousands of
// names most of which are not there (a learn or a route for each parameter),
// and each such question would compare every name. One element a thread,
// trusted while no node was freed and no document edited since it was made.
constexpr int kIndexedAttributes = 64;

// The keys are views of the attributes' own name texts, not copies, so the map may be read only
// while both counts still match. The edit count matters because an attribute added later would be
// missing from the map.
struct AttributeIndex {
    const TiXmlElement* element = nullptr;
    std::uint64_t releases = 0;
    std::uint64_t edits = 0;
    std::unordered_map<std::string_view, const TiXmlAttribute*> names;
};

// One index per thread needs no lock, and readers on different threads do not displace each
// other's element.
thread_local AttributeIndex attributeIndex;

// The index of `element` as it is now, made when `build` and the element has
// enough attributes; null when there is none.
const AttributeIndex* indexOf(const TiXmlElement* element, std::uint64_t releases, bool build)
{
    AttributeIndex& index = attributeIndex;
    const std::uint64_t edits = editCount.load(std::memory_order_relaxed);
    // The address alone is not enough: a new element may be given the address of a freed one,
    // which the release count gives away.
    if (index.element == element && index.releases == releases && index.edits == edits)
        return &index;
    if (!build)
        return nullptr;
    // Counting stops at the threshold, so a small element costs few steps: one with 63 attributes
    // gets no index, one with 64 does.
    int count = 0;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a && count < kIndexedAttributes; a = a->Next())
        ++count;
    if (count < kIndexedAttributes)
        return nullptr;
    // The owner is cleared first and set last, so a map left half filled by a failed allocation is
    // not taken for a finished one.
    index.element = nullptr;
    index.names.clear();
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        index.names.emplace(a->Name(), a);
    index.element = element;
    index.releases = releases;
    index.edits = edits;
    return &index;
}

int xmlHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Children of node lie at depth, their children at depth + 1. With depth 0 and targetDepth 1 the
// grandchildren are compared, whatever the tags between. If a first parent holds two matches and a
// second three, wantedIndex 3 passes counts 0, 1 and 2 and finds the second parent's second match.
bool xmlFindDescendantAt(const TiXmlNode* node, const char* tag, int& counter, int wantedIndex,
                         int targetDepth, int depth, XmlElement& out)
{
    if (depth >= 8 || depth > targetDepth)
        return false;
    for (const TiXmlElement* child = node->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (depth == targetDepth) {
            if (std::strcmp(child->Value(), tag) != 0)
                continue;
            if (counter == wantedIndex) {
                out.node = const_cast<TiXmlElement*>(child);
                out.name.assign(child->Value());
                return true;
            }
            ++counter;
        } else if (xmlFindDescendantAt(child, tag, counter, wantedIndex, targetDepth, depth + 1,
                                       out)) {
            return true;
        }
    }
    return false;
}

} // namespace

float xmlFloatFromText(const char* value)
{
    if (!value)
        return 0.0f;
    // The point is looked for first, because decimal text such as "0.500000" also has eight
    // characters.
    if (std::strchr(value, '.'))
        return static_cast<float>(std::atof(value));
    // A whole number without a point, such as "5", is not taken as decimal: its length is not 8,
    // so it reads as 0.0.
    if (std::strlen(value) != 8)
        return 0.0f;
    std::uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        int digit = xmlHexDigit(value[i]);
        if (digit < 0)
            return 0.0f;
        // The first digit ends up in the highest four bits: "3f800000" gives 0x3F800000, the bits
        // of 1.0.
        bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// ---- XmlElement: walking -----------------------------------------------------------

XmlElement::XmlElement()
    : name(SimpleString::reserve256)
{
}

bool XmlElement::nextChild(XmlElement& child) const
{
    if (!node)
        return false;
    // The siblings are followed without asking whose child it is, so child must stand on nothing
    // or on a child of this element. After removeChild it stands on nothing, and a walk continued
    // with it begins again at the first child.
    const TiXmlElement* next = child.node ? child.node->NextSiblingElement()
                                          : node->FirstChildElement();
    if (!next) {
        child.node = nullptr;
        return false;
    }
    child.node = const_cast<TiXmlElement*>(next);
    child.name.assign(next->Value());
    return true;
}

int XmlElement::countChildren(const char* tag) const
{
    if (!node || !tag)
        return 0;
    int count = 0;
    for (const TiXmlElement* child = node->FirstChildElement(tag); child;
         child = child->NextSiblingElement(tag))
        ++count;
    return count;
}

bool XmlElement::getAttributeText(const char* attribute, const char** out,
                                  const char* defaultValue) const
{
    // The lookup tries this thread's index, then a walk that starts after the hint, and builds an
    // index only when a walk has failed. A handle on the document node has no element and so finds
    // no attribute.
    const TiXmlElement* element = xmlElementOf(node);
    const char* value = nullptr;
    if (element && attribute) {
        // Names are unique within an element (the parser and setAttribute
        // keep them so): a search that starts after the last one found and
        // wraps around finds what one from the first would.
        const std::uint64_t releases = releaseCount.load(std::memory_order_relaxed);
        const TiXmlAttribute* found = nullptr;
        if (const AttributeIndex* index = indexOf(element, releases, false)) {
            const auto at = index->names.find(attribute);
            // A miss in a matching index is final; no walk follows.
            found = at != index->names.end() ? at->second : nullptr;
        } else {
            // An edit does not spoil the hint, since setting an attribute frees none; only freed
            // nodes do.
            const TiXmlAttribute* hint =
                hintNode_ == node && hintReleases_ == releases ? hintAttribute_ : nullptr;
            for (const TiXmlAttribute* a = hint ? hint->Next() : element->FirstAttribute(); a && !found;
                 a = a->Next())
                if (std::strcmp(a->Name(), attribute) == 0)
                    found = a;
            // With attributes a, b, c, d and the hint on c, a search for b compares d, then a,
            // then b. The hint itself is compared last, so asking for the same name twice in a row
            // goes once round the whole list.
            if (hint)
                for (const TiXmlAttribute* a = element->FirstAttribute(); a && !found; a = a->Next()) {
                    if (std::strcmp(a->Name(), attribute) == 0)
                        found = a;
                    if (a == hint)
                        break;
                }
            // A name the element lacks: the next ones it is asked for are
            // looked up by name.
            if (!found)
                indexOf(element, releases, true);
        }
        if (found) {
            hintNode_ = node;
            hintAttribute_ = found;
            hintReleases_ = releases;
            value = found->Value();
        }
    }
    if (value) {
        if (out)
            *out = value;
        return true;
    }
    if (out && defaultValue)
        *out = defaultValue;
    return false;
}

bool XmlElement::getAttribute(const char* attribute, SimpleString& out,
                              const char* defaultValue) const
{
    const char* value = nullptr;
    if (getAttributeText(attribute, &value, nullptr)) {
        out.assign(value);
        return true;
    }
    if (defaultValue)
        out.assign(defaultValue);
    return false;
}

bool XmlElement::getAttribute(const SimpleString& attribute, SimpleString& out,
                              const char* defaultValue) const
{
    return getAttribute(attribute.text(), out, defaultValue);
}

bool XmlElement::getIntAttribute(const char* attribute, int& out, const int* defaultValue) const
{
    const char* value = nullptr;
    if (getAttributeText(attribute, &value, nullptr)) {
        // A value without digits gives 0 and the answer true; the default stands in only for a
        // missing attribute. "12abc" gives 12.
        out = std::atoi(value);
        return true;
    }
    if (defaultValue)
        out = *defaultValue;
    return false;
}

bool XmlElement::getIntAttribute(const SimpleString& attribute, int& out,
                                 const int* defaultValue) const
{
    return getIntAttribute(attribute.text(), out, defaultValue);
}

int XmlElement::intAttribute(const char* attribute, int defaultValue) const
{
    int value = defaultValue;
    getIntAttribute(attribute, value, &defaultValue);
    return value;
}

bool XmlElement::getFloatAttribute(const char* attribute, float& out,
                                   const float* defaultValue) const
{
    const char* value = nullptr;
    if (getAttributeText(attribute, &value, nullptr)) {
        // A found text that fits neither float form gives 0.0 and true, not the default.
        out = xmlFloatFromText(value);
        return true;
    }
    if (defaultValue)
        out = *defaultValue;
    return false;
}

bool XmlElement::getFloatAttribute(const SimpleString& attribute, float& out,
                                   const float* defaultValue) const
{
    return getFloatAttribute(attribute.text(), out, defaultValue);
}

float XmlElement::floatAttribute(const char* attribute, float defaultValue) const
{
    float value = defaultValue;
    getFloatAttribute(attribute, value, &defaultValue);
    return value;
}

bool XmlElement::getSuffixedFloatAttribute(const char* prefix, const char* suffix, float& out) const
{
    SimpleString joined(prefix, SimpleString::zeroed);
    joined.append(suffix);
    return getFloatAttribute(joined.text(), out, nullptr);
}

bool XmlElement::getSuffixedIntAttribute(const char* prefix, const char* suffix, int& out) const
{
    SimpleString joined(prefix, SimpleString::zeroed);
    joined.append(suffix);
    return getIntAttribute(joined.text(), out, nullptr);
}

bool XmlElement::attributeTextAt(int index, const char** outName, const char** outValue) const
{
    const TiXmlElement* element = xmlElementOf(node);
    const TiXmlAttribute* attribute = element ? element->FirstAttribute() : nullptr;
    for (int i = 0; attribute && i < index; ++i)
        attribute = attribute->Next();
    // A negative index leaves the loop unrun with the first attribute in hand, hence its own test.
    if (index < 0 || !attribute) {
        if (outName)
            *outName = nullptr;
        if (outValue)
            *outValue = nullptr;
        return false;
    }
    if (outName)
        *outName = attribute->Name();
    if (outValue)
        *outValue = attribute->Value();
    return true;
}

bool XmlElement::attributeAt(int index, SimpleString& outName, SimpleString& outValue) const
{
    const char* attributeName = nullptr;
    const char* attributeValue = nullptr;
    if (!attributeTextAt(index, &attributeName, &attributeValue)) {
        outName.assign("");
        outValue.assign("");
        return false;
    }
    outName.assign(attributeName);
    outValue.assign(attributeValue);
    return true;
}

bool XmlElement::findDescendant(const char* tag, int& counter, int wantedIndex, int targetDepth,
                                int startDepth, XmlElement& out) const
{
    if (!node || !tag)
        return false;
    // The counter is not reset here: the caller sets it to 0 for a fresh search, or carries it on
    // to number matches across several starting elements.
    return xmlFindDescendantAt(node, tag, counter, wantedIndex, targetDepth, startDepth, out);
}

// ---- XmlElement: writing -----------------------------------------------------------

// ---- XmlElement: editing ------------------------------------------------------------

std::uint64_t xmlEditCount()
{
    return editCount.load(std::memory_order_relaxed);
}

bool XmlElement::setAttribute(const char* attribute, const char* value)
{
    TiXmlElement* element = node ? node->ToElement() : nullptr;
    // After a load the handle stands on the document node, which is not an element, so attributes
    // can be set only after moving to a child.
    if (!element || !attribute)
        return false;
    element->SetAttribute(attribute, value ? value : "");
    noteEdit();
    return true;
}

bool XmlElement::appendChild(const char* tag, XmlElement& out)
{
    if (!node || !tag)
        return false;
    // The tree takes ownership of the new element. No node is freed, so hints into the tree stay
    // good and only the edit is counted.
    TiXmlNode* added = node->LinkEndChild(new TiXmlElement(tag));
    if (!added)
        return false;
    noteEdit();
    out.node = added;
    out.name.assign(tag);
    return true;
}

bool XmlElement::removeChild(XmlElement& child)
{
    if (!node || !child.node || child.node->Parent() != node)
        return false;
    // This frees the child with all that is below it, so other handles on any of these nodes must
    // not be used again.
    bool removed = node->RemoveChild(child.node);
    noteEdit();
    noteRelease();
    child.node = nullptr;
    return removed;
}

int XmlElement::removeChildren(const char* tag)
{
    if (!node || !tag)
        return 0;
    int removed = 0;
    TiXmlElement* child = node->FirstChildElement(tag);
    while (child) {
        // Fetched before the removal, which frees child and its links.
        TiXmlElement* next = child->NextSiblingElement(tag);
        node->RemoveChild(child);
        noteEdit();
        noteRelease();
        ++removed;
        child = next;
    }
    return removed;
}

void XmlElement::writePiece(const char* piece, int length)
{
    // With neither target set, the piece is dropped. A failed write is not reported here;
    // XmlDocument::close answers for it.
    if (file)
        std::fwrite(piece, 1, static_cast<std::size_t>(length), file);
    else if (text)
        text->appendN(piece, length);
}

void XmlElement::openTag(const char* tag)
{
    // The handle keeps no list of open tags: the caller must keep the order of openTag, the
    // attribute writers, endAttributes, the children's calls and closeTag with the same tag.
    SimpleString piece(SimpleString::reserve256);
    piece.appendFormat("<%s ", tag ? tag : "");
    writePiece(piece.text(), piece.length());
}

void XmlElement::writeAttribute(const char* attribute, const char* value)
{
    // Values of any length are written, in files and in texts alike.
    SimpleString escaped(value ? value : "", SimpleString::zeroed);
    if (needsXmlEscape(escaped.text()))
        escaped.escapeXml();
    SimpleString piece(SimpleString::reserve256);
    piece.append(" ");
    // The name goes out unescaped, so it must already be a valid XML name.
    piece.append(attribute ? attribute : "");
    piece.append("=\"");
    piece.append(escaped);
    piece.append("\" ");
    writePiece(piece.text(), piece.length());
}

void XmlElement::writeIntAttribute(const char* attribute, int value)
{
    SimpleString piece(SimpleString::reserve256);
    piece.appendFormat(" %s=\"%d\" ", attribute ? attribute : "", value);
    writePiece(piece.text(), piece.length());
}

void XmlElement::writeFloatAttribute(const char* attribute, float value)
{
    // Always eight digits: with fewer, a tiny value would read back as 0.0.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SimpleString piece(SimpleString::reserve256);
    // 1.0 is written as 3f800000, which xmlFloatFromText turns back into the same bits; the
    // smallest positive float is written as 00000001.
    piece.appendFormat(" %s=\"%08x\" ", attribute ? attribute : "", static_cast<unsigned>(bits));
    writePiece(piece.text(), piece.length());
}

void XmlElement::writeSuffixedIntAttribute(const char* prefix, const char* suffix, int value)
{
    SimpleString joined(prefix, SimpleString::zeroed);
    joined.append(suffix);
    writeIntAttribute(joined.text(), value);
}

void XmlElement::writeSuffixedFloatAttribute(const char* prefix, const char* suffix, float value)
{
    SimpleString joined(prefix, SimpleString::zeroed);
    joined.append(suffix);
    writeFloatAttribute(joined.text(), value);
}

void XmlElement::endAttributes()
{
    writePiece(">\n", 2);
}

void XmlElement::closeTag(const char* tag)
{
    SimpleString piece(SimpleString::reserve256);
    piece.appendFormat("</%s>\n ", tag ? tag : "");
    writePiece(piece.text(), piece.length());
}

// ---- XmlDocument --------------------------------------------------------------------

XmlDocument::XmlDocument(SimpleString* text)
    : path(SimpleString::reserve1024)
    , text(text)
    , replacement_(nullptr, SimpleString::zeroed)
{
}

XmlDocument::~XmlDocument()
{
    // A file still being written is put in place here, and the answer is lost. To drop an
    // unfinished file, call abandonWriting first; to learn of a failure, call close.
    close();
}

bool XmlDocument::beginWriting(XmlElement& element)
{
    if (text) {
        text->assign("");
        // Cleared because writePiece prefers a file to a text.
        element.file = nullptr;
        element.text = text;
        return true;
    }
    // A file left unfinished by an earlier beginWriting is dropped before its stream and
    // replacement name are overwritten.
    abandonWriting();
    file = beginFileReplacement(path.text(), replacement_, true);
    if (!file)
        return false;
    std::fputs(kXmlDeclarationLine, file);
    std::fputs(kXmlDoctypeLine, file);
    element.text = nullptr;
    element.file = file;
    return true;
}

bool XmlDocument::load(XmlElement& element)
{
    if (text)
        return parseText(text->text(), element, "doc");
    return loadPath(path.text(), element, true, path.text());
}

bool XmlDocument::close()
{
    bool ok = true;
    if (file) {
        // The last argument 1 puts the new file in place; the 0 in abandonWriting drops it. The
        // stream is cleared even on failure, so a second close does nothing and answers true.
        ok = finishFileReplacement(file, replacement_, path.text(), 1) == 1;
        file = nullptr;
    }
    // Counted only when there is a tree to free. Handles into it still hold their node pointers
    // and must not be used until they are set anew.
    if (doc)
        noteRelease();
    delete doc;
    doc = nullptr;
    return ok;
}

void XmlDocument::abandonWriting()
{
    if (!file)
        return;
    finishFileReplacement(file, replacement_, path.text(), 0);
    file = nullptr;
}

bool XmlDocument::saveParsed(const char* filePath) const
{
    if (!doc || !filePath)
        return false;
    // A temporary name of its own leaves replacement_ alone, so the parsed document can be saved
    // while another file is being written.
    SimpleString tempPath(nullptr, SimpleString::zeroed);
    std::FILE* out = beginFileReplacement(filePath, tempPath);
    if (!out)
        return false;
    doc->Print(out);
    return finishFileReplacement(out, tempPath, filePath, 1) != 0;
}

bool XmlDocument::parseText(const char* source, XmlElement& element, const char* documentName)
{
    if (doc)
        noteRelease();
    // The old tree goes before the new text is parsed, so source must not point into it.
    delete doc;
    doc = new TiXmlDocument(documentName ? documentName : "doc");
    // On failure doc stays, so its error can be read, and element is left untouched even if it
    // pointed into the old tree. An empty source fails too, as TinyXML reports an empty document
    // as an error.
    if (!parseXmlText(*doc, source))
        return false;
    element.node = doc;
    element.name.assign(doc->Value());
    return true;
}

bool XmlDocument::loadPath(const char* filePath, XmlElement& element, bool recordOpenError,
                           const char* documentName)
{
    // Through the file reader, so that archive entries and link files load like
    // any file; the parser gets the text with its line feeds removed.
    SimpleString source;
    bool opened = false;
    if (!readXmlSourceThroughFileReader(filePath, source, &opened)) {
        // In the other failures, a file that opened but could not be read or an error that is not
        // wanted, the former document stays, so doc then says nothing about this load.
        if (!opened && recordOpenError) {
            if (doc)
                noteRelease();
            delete doc;
            doc = new TiXmlDocument(documentName ? documentName : "doc");
            doc->SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        }
        return false;
    }
    return parseText(source.text(), element, documentName);
}
