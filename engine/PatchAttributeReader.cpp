#include "PatchAttributeReader.h"

#include "AttributeList.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

constexpr int kSampledStep = 10000;
// A patch has two layers, so two votes per patch element; more would come
// only from a foreign text.
constexpr int kMaxVotes = 2;

bool named(const XmlElement& element, const char* tag)
{
    return element.name.compare(tag) == 0;
}

// Depth first, children in document order: the first patch element that
// carries an attribute block, directly or in its "ENTRYDESCR" child.
bool readPatchEntryAttributes(const XmlElement& element, AttributeList& list)
{
    XmlElement child;
    while (element.nextChild(child)) {
        if (named(child, "SYNTHENG")) {
            SimpleString text;
            if (child.getAttribute("ATTRIB_VALUE_DATA", text)) {
                list.fromString(text, true);
                return true;
            }
            XmlElement entry;
            while (child.nextChild(entry)) {
                if (named(entry, "ENTRYDESCR")) {
                    entry.getAttribute("ATTRIB_VALUE_DATA", text, "");
                    list.fromString(text, true);
                    return true;
                }
            }
        } else if (readPatchEntryAttributes(child, list)) {
            return true;
        }
    }
    return false;
}

// The votes of one patch element: per active layer 1 when it plays a
// sampled instrument, else 0. An "AENVPARAMS" without "onOff" or an "OSC"
// without "type" casts no vote.
int votesOfPatch(const XmlElement& patch, int* votes)
{
    int count = 0;
    XmlElement voice;
    while (patch.nextChild(voice)) {
        if (!named(voice, "VOICE"))
            continue;
        XmlElement osc;
        while (voice.nextChild(osc)) {
            float type = 0.0f;
            if (!named(osc, "OSC") || !osc.getFloatAttribute("type", type))
                continue;
            const int vote = parameterValueToIndex(type) == kSampledStep ? 1 : 0;
            XmlElement envelope;
            while (voice.nextChild(envelope)) {
                float on = 0.0f;
                if (!named(envelope, "AENVPARAMS") || !envelope.getFloatAttribute("onOff", on) || !(on > 0.5f))
                    continue;
                votes[count++] = vote;
                if (count == kMaxVotes)
                    return count;
            }
        }
    }
    return count;
}

// Depth first: the first sub-tree whose patch elements vote decides.
int detectOscTypes(const XmlElement& element, int* votes)
{
    XmlElement child;
    while (element.nextChild(child)) {
        const int count = named(child, "SYNTHENG") ? votesOfPatch(child, votes) : detectOscTypes(child, votes);
        if (count > 0)
            return count;
    }
    return 0;
}

const char* oscTypeText(int type)
{
    return type == 1 ? "Sample Only" : type == 2 ? "Synth+Sample" : "Synth Only";
}

} // namespace

namespace {

// The reader looks at the attributes of these elements only.
bool readsAttributesOf(const char* name, size_t length)
{
    static const char* const kRead[] = {"SYNTHENG", "ENTRYDESCR", "VOICE", "OSC", "AENVPARAMS"};
    for (const char* r : kRead)
        if (std::strlen(r) == length && std::memcmp(r, name, length) == 0)
            return true;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Copies the text from i through the first '>' at or after from, when none
// of the stop characters comes before it (false otherwise); i moves past it.
bool copyThroughClose(const char* text, size_t n, size_t& i, size_t from, const char* stops, std::string& out)
{
    size_t j = from;
    while (j < n && text[j] != '>' && std::strchr(stops, text[j]) == nullptr)
        ++j;
    if (j >= n || text[j] != '>')
        return false;
    out.append(text + i, j + 1 - i);
    i = j + 1;
    return true;
}

// A patch's matrix element alone carries hundreds of attributes, and the
// parser's check for repeated attributes costs the square of their count.
// The attributes of elements the reader never looks at are therefore left
// out before parsing: out is the text with those start tags reduced to their
// names. This is done only where it cannot change what the parser makes of
// the text: every start tag must be plainly formed (names of letters, digits
// and "_-.:", double-quoted values without '<' or '&', no repeated name
// where attributes are left out), there may be no comments or character
// data sections, and every byte must be below 128. Otherwise false, and the whole text is parsed as it is.
bool leaveOutUnreadAttributes(const char* text, std::string& out)
{
    const size_t n = std::strlen(text);
    // The parser may read a byte above 127 as the start of a longer
    // character and step over a quote or a '<' behind it.
    for (size_t k = 0; k < n; ++k)
        if (static_cast<unsigned char>(text[k]) >= 0x80)
            return false;
    out.clear();
    out.reserve(n);
    std::unordered_set<std::string_view> names;
    size_t i = 0;
    while (i < n) {
        const char* lt = static_cast<const char*>(std::memchr(text + i, '<', n - i));
        if (lt == nullptr) {
            out.append(text + i, n - i);
            break;
        }
        const size_t at = size_t(lt - text);
        out.append(text + i, at - i);
        i = at;
        if (i + 1 >= n)
            return false;
        const char next = text[i + 1];
        if (next == '?') {
            const char* end = std::strstr(text + i, "?>");
            if (end == nullptr)
                return false;
            // A declaration with quotes left open or a '<' may end elsewhere
            // for the parser.
            int doubleQuotes = 0, singleQuotes = 0;
            for (const char* p = text + i + 2; p < end; ++p) {
                doubleQuotes += *p == '"';
                singleQuotes += *p == '\'';
                if (*p == '<')
                    return false;
            }
            if (doubleQuotes % 2 != 0 || singleQuotes % 2 != 0)
                return false;
            out.append(text + i, size_t(end + 2 - (text + i)));
            i = size_t(end + 2 - text);
            continue;
        }
        if (next == '!') {
            // A plain document type line only.
            if (std::strncmp(text + i, "<!DOCTYPE", 9) != 0 || !copyThroughClose(text, n, i, i + 9, "[<", out))
                return false;
            continue;
        }
        if (next == '/') {
            if (!copyThroughClose(text, n, i, i + 2, "<\"", out))
                return false;
            continue;
        }
        // A start tag.
        size_t j = i + 1;
        if (!isNameStart(text[j]))
            return false;
        while (j < n && isNameChar(text[j]))
            ++j;
        const size_t nameLength = j - (i + 1);
        const bool keep = readsAttributesOf(text + i + 1, nameLength);
        names.clear();
        bool closed = false;
        for (;;) {
            const size_t beforeBlanks = j;
            while (j < n && isBlank(text[j]))
                ++j;
            if (j >= n)
                return false;
            if (text[j] == '>' || (text[j] == '/' && j + 1 < n && text[j + 1] == '>')) {
                closed = text[j] == '/';
                j += closed ? 2 : 1;
                break;
            }
            if (j == beforeBlanks || !isNameStart(text[j]))
                return false;
            const size_t nameStart = j;
            while (j < n && isNameChar(text[j]))
                ++j;
            const std::string_view name(text + nameStart, j - nameStart);
            while (j < n && isBlank(text[j]))
                ++j;
            if (j >= n || text[j] != '=')
                return false;
            ++j;
            while (j < n && isBlank(text[j]))
                ++j;
            if (j >= n || text[j] != '"')
                return false;
            ++j;
            while (j < n && text[j] != '"' && text[j] != '<' && text[j] != '&')
                ++j;
            if (j >= n || text[j] != '"')
                return false;
            ++j;
            if (!keep && !names.insert(name).second)
                return false;
        }
        if (keep) {
            out.append(text + i, j - i);
        } else {
            out.append(text + i, nameLength + 1);
            out.append(closed ? "/>" : ">");
        }
        i = j;
    }
    return true;
}

// Both walks over one parsed document (neither changes it).
int readParsed(const char* source, AttributeList& list)
{
    SimpleString copy(source);
    XmlDocument document(&copy);
    XmlElement top;
    const bool parsed = document.load(top);
    const int found = parsed && readPatchEntryAttributes(top, list) ? 1 : 0;
    int type = 0;
    int votes[kMaxVotes] = {};
    const int count = parsed ? detectOscTypes(top, votes) : 0;
    if (count > 0) {
        type = votes[0];
        for (int i = 1; i < count; ++i)
            if (votes[i] != votes[0])
                type = 2;
    }
    list.setAttribute("Osc Type", oscTypeText(type), false);
    return found;
}

} // namespace

int PatchAttributeReader::readAttributes(const SimpleString& text, AttributeList& list)
{
    std::string reduced;
    if (leaveOutUnreadAttributes(text.text(), reduced))
        return readParsed(reduced.c_str(), list);
    return readParsed(text.text(), list);
}

int PatchAttributeReader::readWholeText(const SimpleString& text, AttributeList& list)
{
    return readParsed(text.text(), list);
}

PatchAttributeReader& getPatchAttributeReader()
{
    static PatchAttributeReader reader;
    return reader;
}
