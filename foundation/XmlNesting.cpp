/*
 * Measures how deeply the elements of a text are nested and refuses a text past a limit before
 * TinyXML parses it, because that parser calls itself for nested elements. One pointer moves
 * through the text: scan takes the top-level nodes in turn, element handles a whole element tree,
 * and the smaller methods step over one piece and answer the place after it. Malformed text is not
 * refused here: the scan ends with the depth reached so far, and TinyXML reports the error.
 * Whether characters may take several bytes is settled near the start and steers the steps after
 * it.
 */
#include "XmlNesting.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Follows TinyXML's parser (tinyxmlparser.cpp of TinyXML 2.6) step by step;
// every function below is named after the parser step it mirrors and answers
// null where that step fails. Only the element depth is kept.
class NestingScanner {
public:
    explicit NestingScanner(int limit) : limit_(limit) {}

    // Answers the greatest depth reached, 0 without any element, or -1 past the limit. The members
    // are not reset, so a scanner serves one text.
    int scan(const char* p);

private:
    enum Kind { kNone, kDeclaration, kComment, kCData, kUnknown, kElement };

    // The cast matters: the character functions are undefined for negative values, which a plain
    // char may hold for bytes above 127.
    static bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    // Bytes from 127 up count as letters, so a name may hold multi-byte characters, which are not
    // checked further.
    static bool isAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
    static bool isAlphaNumeric(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }

    const char* skipWhiteSpace(const char* p) const;
    static bool stringEqual(const char* p, const char* tag, bool ignoreCase);
    const char* readName(const char* p) const;
    const char* getChar(const char* p, std::string* value) const;
    static const char* getEntity(const char* p, std::string* value);
    const char* readText(const char* p, std::string* value, bool trimWhiteSpace, const char* endTag) const;
    Kind identify(const char* p) const;
    const char* attribute(const char* p, std::string* value, const char** name, size_t* nameLength) const;
    const char* declaration(const char* p, std::string* encoding) const;
    const char* otherNode(Kind kind, const char* p) const;
    const char* element(const char* p);

    bool utf8_ = false;
    int limit_;
    int deepest_ = 0;
    // Tells a stop at the limit from a null that means malformed text.
    bool tooDeep_ = false;
    // The names in the start tag being read, as places in the text; clearing keeps the vector's
    // memory for the next tag.
    std::vector<std::pair<const char*, size_t>> attributes_;
};

const char* NestingScanner::skipWhiteSpace(const char* p) const
{
    // Null only when there was nothing to skip from. Blanks that run to the end give a pointer to
    // the terminator instead, so callers test both the pointer and the character.
    if (!p || !*p)
        return nullptr;
    if (utf8_) {
        while (*p) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            // Byte order marks and the two non-characters count as blanks.
            if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                p += 3;
                continue;
            }
            if (!isWhite(*p))
                break;
            ++p;
        }
    } else {
        while (*p && isWhite(*p))
            ++p;
    }
    return p;
}

// Whether p starts with tag.
bool NestingScanner::stringEqual(const char* p, const char* tag, bool ignoreCase)
{
    if (!p || !*p)
        return false;
    for (; *p && *tag; ++p, ++tag) {
        unsigned char a = static_cast<unsigned char>(*p), b = static_cast<unsigned char>(*tag);
        if (ignoreCase ? std::tolower(a) != std::tolower(b) : a != b)
            return false;
    }
    // Text that ends first does not match: "ab" against "abc" leaves the c of tag unread.
    return *tag == 0;
}

const char* NestingScanner::readName(const char* p) const
{
    // A name starts with a letter or '_'; digits, '-', '.' and ':' may only follow. The answer is
    // the place after the name, so the caller must keep its start.
    if (!p || !*p || !(isAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
        return nullptr;
    while (*p && (isAlphaNumeric(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
        ++p;
    return p;
}

const char* NestingScanner::getChar(const char* p, std::string* value) const
{
    int length = 1;
    if (utf8_) {
        unsigned char lead = static_cast<unsigned char>(*p);
        // The lead byte gives the length: 0xC3 means 2 bytes, 0xE2 means 3. Other bytes, stray
        // continuation bytes among them, count as one character each.
        length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    }
    if (length == 1) {
        if (*p == '&')
            return getEntity(p, value);
        if (value)
            value->push_back(*p);
        return p + 1;
    }
    // A multi-byte character takes its bytes whatever they are; TinyXML steps
    // over a terminator here too, which ends the text all the same.
    for (int i = 0; i < length; ++i) {
        if (!p[i])
            return p + i;
        if (value)
            value->push_back(p[i]);
    }
    return p + length;
}

const char* NestingScanner::getEntity(const char* p, std::string* value)
{
    if (p[1] == '#' && p[2]) {
        unsigned long code = 0;
        // Digits are added from the last to the first: hexadecimal 41 gives 1 + 4 * 16 = 65.
        // Unsigned overflow wraps, and only the low byte is kept.
        unsigned long factor = 1;
        const char* q;
        if (p[2] == 'x') {
            if (!p[3])
                return nullptr;
            q = std::strchr(p + 3, ';');
            if (!q)
                return nullptr;
            const char* end = q;
            for (--q; *q != 'x'; --q) {
                if (!std::isxdigit(static_cast<unsigned char>(*q)))
                    return nullptr;
                int digit = std::isdigit(static_cast<unsigned char>(*q)) ? *q - '0'
                                                                         : std::tolower(static_cast<unsigned char>(*q)) - 'a' + 10;
                code += factor * static_cast<unsigned long>(digit);
                factor *= 16;
            }
            q = end;
        } else {
            // The ';' is sought in the whole rest of the text. One that belongs to something later
            // is caught by the digit test, which meets a character that is no digit on its way
            // back to the '#'.
            q = std::strchr(p + 2, ';');
            if (!q)
                return nullptr;
            const char* end = q;
            for (--q; *q != '#'; --q) {
                if (!std::isdigit(static_cast<unsigned char>(*q)))
                    return nullptr;
                code += factor * static_cast<unsigned long>(*q - '0');
                factor *= 10;
            }
            q = end;
        }
        // Only the declaration's encoding is kept, and that is read before any
        // UTF-8 mode: one byte, as TinyXML keeps it there.
        if (value)
            value->push_back(static_cast<char>(code));
        return q + 1;
    }
    static const struct {
        const char* text;
        char character;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : entities) {
        size_t length = std::strlen(entity.text);
        if (std::strncmp(entity.text, p, length) == 0) {
            if (value)
                value->push_back(entity.character);
            return p + length;
        }
    }
    // An '&' that starts no known reference stands for itself, while a broken numeric one fails.
    if (value)
        value->push_back(*p);
    return p + 1;
}

const char* NestingScanner::readText(const char* p, std::string* value, bool trimWhiteSpace,
                                     const char* endTag) const
{
    if (!trimWhiteSpace) {
        // The end tag is compared with the raw text before each character is decoded, so a quote
        // written as an entity does not end a quoted value.
        while (p && *p && !stringEqual(p, endTag, false))
            p = getChar(p, value);
    } else {
        p = skipWhiteSpace(p);
        while (p && *p && !stringEqual(p, endTag, false))
            p = isWhite(*p) ? p + 1 : getChar(p, value);
    }
    if (p && *p)
        p += std::strlen(endTag);
    // Null also when the end tag is the last thing in the text, since nothing follows it.
    return p && *p ? p : nullptr;
}

NestingScanner::Kind NestingScanner::identify(const char* p) const
{
    p = skipWhiteSpace(p);
    if (!p || *p != '<')
        return kNone;
    if (stringEqual(p, "<?xml", true))
        return kDeclaration;
    // Comment and CDATA marks are tested before the shorter mark they both begin with; the other
    // order would take them for unknown nodes, which end at the first '>'.
    if (stringEqual(p, "<!--", false))
        return kComment;
    if (stringEqual(p, "<![CDATA[", false))
        return kCData;
    if (stringEqual(p, "<!", false))
        return kUnknown;
    if (isAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
        return kElement;
    // An end tag outside any element comes here too and is skipped as an unknown node.
    return kUnknown;
}

const char* NestingScanner::attribute(const char* p, std::string* value, const char** name,
                                      size_t* nameLength) const
{
    p = skipWhiteSpace(p);
    if (!p)
        return nullptr;
    const char* start = p;
    p = readName(p);
    if (!p || !*p)
        return nullptr;
    if (name) {
        *name = start;
        *nameLength = size_t(p - start);
    }
    p = skipWhiteSpace(p);
    if (!p || *p != '=')
        return nullptr;
    p = skipWhiteSpace(p + 1);
    if (!p)
        return nullptr;
    if (*p == '\'')
        return readText(p + 1, value, false, "'");
    if (*p == '"')
        return readText(p + 1, value, false, "\"");
    // An unquoted value runs to a blank, '/' or '>'; a quote inside is an error.
    // TinyXML keeps what it read before it gives up.
    if (value)
        value->clear();
    // The value may be empty, as when '>' follows the '='. At the end of the text the answer
    // points to the terminator and is not null, which the callers test for.
    for (; *p && !isWhite(*p) && *p != '/' && *p != '>'; ++p) {
        if (*p == '\'' || *p == '"')
            return nullptr;
        if (value)
            value->push_back(*p);
    }
    return p;
}

const char* NestingScanner::declaration(const char* p, std::string* encoding) const
{
    p = skipWhiteSpace(p);
    if (!p || !stringEqual(p, "<?xml", true))
        return nullptr;
    p += 5;
    while (p && *p) {
        if (*p == '>')
            return p + 1;
        p = skipWhiteSpace(p);
        if (stringEqual(p, "version", true) || stringEqual(p, "standalone", true)) {
            p = attribute(p, nullptr, nullptr, nullptr);
        } else if (stringEqual(p, "encoding", true)) {
            // Emptied first, so a repeated encoding replaces the earlier one.
            encoding->clear();
            p = attribute(p, encoding, nullptr, nullptr);
        } else {
            // Unknown words, and the '?' before the closing '>', are passed over up to a blank or
            // '>'.
            while (p && *p && *p != '>' && !isWhite(*p))
                ++p;
        }
    }
    return nullptr;
}

// Every node but an element: none of them nests.
const char* NestingScanner::otherNode(Kind kind, const char* p) const
{
    p = skipWhiteSpace(p);
    if (!p)
        return nullptr;
    switch (kind) {
    case kDeclaration: {
        std::string ignored;
        return declaration(p, &ignored);
    }
    case kComment:
        // Up to "-->", entities left alone.
        for (p += 4; *p && !stringEqual(p, "-->", false); ++p) {
        }
        // An unclosed comment answers the terminator, not null; the callers' loops end there in
        // either case.
        return *p ? p + 3 : p;
    case kCData:
        // Nine is the length of the opening mark. The loop stops on the closing mark, which
        // readText then steps over at once.
        for (p += 9; *p && !stringEqual(p, "]]>", false); ++p) {
        }
        return readText(p, nullptr, false, "]]>");
    case kUnknown:
        // Up to the first '>', quotes or not.
        for (++p; *p && *p != '>'; ++p) {
        }
        // The document type line that XmlDocument writes at the head of a file passes through
        // here.
        return *p ? p + 1 : p;
    default:
        return nullptr;
    }
}

// An element with everything inside it, without recursion: `open` holds the
// names of the elements whose content is being read.
const char* NestingScanner::element(const char* p)
{
    // Each round of the outer loop reads a start tag when starting is set, then content up to a
    // child or an end tag. A child leaves its parent in open; an end tag takes the innermost name
    // off. For an element a holding b and c, both empty, open has one name while b and c are read,
    // each at depth 2.
    std::vector<std::pair<const char*, size_t>> open;
    bool starting = true;
    for (;;) {
        if (starting) {
            p = skipWhiteSpace(p);
            if (!p || *p != '<')
                return nullptr;
            const int depth = int(open.size()) + 1;
            // Counted as soon as the '<' is seen, before the name is checked. With a limit of 2,
            // an element at depth 2 still passes and one at depth 3 stops the scan.
            if (depth > deepest_) {
                deepest_ = depth;
                if (deepest_ > limit_) {
                    tooDeep_ = true;
                    return nullptr;
                }
            }
            p = skipWhiteSpace(p + 1);
            const char* name = p;
            p = readName(p);
            if (!p || !*p)
                return nullptr;
            const size_t nameLength = size_t(p - name);
            attributes_.clear();
            bool empty = false;
            for (;;) {
                p = skipWhiteSpace(p);
                if (!p)
                    return nullptr;
                if (*p == '/') {
                    if (p[1] != '>')
                        return nullptr;
                    p += 2;
                    empty = true;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                const char* attributeName = nullptr;
                size_t attributeLength = 0;
                p = attribute(p, nullptr, &attributeName, &attributeLength);
                if (!p || !*p)
                    return nullptr;
                // A name given twice is an error.
                for (const auto& seen : attributes_) {
                    // Lengths are compared first, so a name that merely begins another is not
                    // taken for a repeat.
                    if (seen.second == attributeLength && std::memcmp(seen.first, attributeName, attributeLength) == 0)
                        return nullptr;
                }
                attributes_.emplace_back(attributeName, attributeLength);
            }
            // An empty element is not put on open: at the top level it ends the work, and inside a
            // parent the parent's content goes on.
            if (!empty)
                open.emplace_back(name, nameLength);
            else if (open.empty())
                return p;
            starting = false;
        }

        // The content of the innermost open element, up to its end tag or a child element.
        p = skipWhiteSpace(p);
        bool child = false;
        while (p && *p) {
            if (*p != '<') {
                // Text: TinyXML's text node stops at the next '<' (and hands it back).
                p = readText(p, nullptr, true, "<");
                // readText has stepped past the '<'; one step back lets the next round see it.
                p = p ? p - 1 : nullptr;
            } else if (stringEqual(p, "</", false)) {
                break;
            } else {
                Kind kind = identify(p);
                if (kind == kElement) {
                    child = true;
                    break;
                }
                p = otherNode(kind, p);
            }
            p = skipWhiteSpace(p);
        }
        if (child) {
            // p still stands on the child's '<', where the start tag part expects it.
            starting = true;
            continue;
        }
        // The text ran out while an element was still open.
        if (!p || !*p)
            return nullptr;
        const auto& name = open.back();
        // Only as many characters as the start name has are compared. A longer end name fails
        // below, where '>' must follow: "abc" closing "ab" leaves the c.
        if (std::strncmp(p + 2, name.first, name.second) != 0)
            return nullptr;
        p = skipWhiteSpace(p + 2 + name.second);
        if (!p || *p != '>')
            return nullptr;
        ++p;
        open.pop_back();
        // With names left, starting is still false, so the next round reads on in the parent's
        // content.
        if (open.empty())
            return p;
    }
}

int NestingScanner::scan(const char* p)
{
    if (!p || !*p)
        return 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    bool encodingKnown = false;
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        utf8_ = true;
        encodingKnown = true;
    }
    // The mode must be set before this: a byte order mark counts as a blank only in UTF-8 mode,
    // and otherwise the scan would stop on it.
    p = skipWhiteSpace(p);
    while (p && *p) {
        Kind kind = identify(p);
        // Plain text outside any element ends the scan.
        if (kind == kNone)
            break;
        if (kind == kElement) {
            p = element(p);
            if (tooDeep_)
                return -1;
        } else if (kind == kDeclaration) {
            std::string encoding;
            p = declaration(skipWhiteSpace(p), &encoding);
            // The first declaration before any byte order mark chooses the mode.
            if (!encodingKnown) {
                encodingKnown = true;
                // A declaration that names no encoding means UTF-8. The ISO-8859-1 in the header
                // XmlDocument writes gives one byte per character, as does a text with neither
                // declaration nor byte order mark.
                utf8_ = encoding.empty() || stringEqual(encoding.c_str(), "UTF-8", true)
                        || stringEqual(encoding.c_str(), "UTF8", true);
            }
        } else {
            p = otherNode(kind, p);
        }
        p = skipWhiteSpace(p);
    }
    return deepest_;
}

} // namespace

int xmlNestingDepth(const char* text, int limit)
{
    NestingScanner scanner(limit);
    return scanner.scan(text);
}

bool parseXmlText(TiXmlDocument& document, const char* text, int limit)
{
    if (!text)
        text = "";
    if (xmlNestingDepth(text, limit) < 0) {
        // The refusal is left in the document as a parser error, so callers see it as they see any
        // text that fails to parse.
        document.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::string padded(text);
    // The parser may step over a whole multi-byte character even when the text breaks off inside
    // it. A four-byte lead as the last byte moves it 4 places, onto the terminator behind the
    // three zeros added here.
    padded.append(3, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    return !document.Error();
}
