/*
 * Implements a byte string that owns its buffer and stores length and capacity beside it, with
 * searching, replacing, XML escaping and version parsing on top. A string may have no buffer; the
 * code then works with a shared empty text, while equals, greaterThan and lessThan answer 0.
 * Assigned text goes through assignBytes, which allocates just what is needed, and appended text
 * through appendBytes, which allocates double. Both accept text from the own buffer. Code that
 * writes through buffer() has to bring the length up to date with recomputeLength, as
 * trimWhitespace does.
 */
#include "SimpleString.h"

#include <tinyxml.h>

#include <cctype>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const char kSharedEmptyText[1] = {0};

// TinyXML keeps its character-reference reader protected; a derived name lets
// us call it without a document.
struct SimpleStringEntityReader : public TiXmlBase {
    using TiXmlBase::GetEntity;
};

uint32_t simpleStringGrownCapacity(uint64_t needed)
{
    // Example: 11 needed bytes give a capacity of 22. When the doubled size does not fit 32 bits,
    // the bare need is used.
    const uint64_t doubled = needed * 2;
    return doubled > 0xFFFFFFFFull ? static_cast<uint32_t>(needed) : static_cast<uint32_t>(doubled);
}

bool isSimpleStringWordDelimiter(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\n';
}

} // namespace

const char* SimpleString::emptyText()
{
    return kSharedEmptyText;
}

SimpleString::SimpleString()
    : data_(new char[1024]), capacity_(1024), length_(0)
{
    data_[0] = 0;
}

SimpleString::SimpleString(Reserve1024) : SimpleString() {}

SimpleString::SimpleString(Reserve256)
    : data_(new char[256]), capacity_(256), length_(0)
{
    data_[0] = 0;
}

SimpleString::SimpleString(const char* text)
{
    if (text)
        assignBytes(text, static_cast<int>(strlen(text)));
}

SimpleString::SimpleString(const char* text, Zeroed)
{
    assign(text);
}

SimpleString::SimpleString(const char* text, Reserve256) : SimpleString(reserve256)
{
    assign(text);
}

SimpleString::SimpleString(const char* text, Reserve1024) : SimpleString()
{
    assign(text);
}

// The copy's buffer is length + 1 bytes, whatever capacity the source has; a source without a
// buffer gives a copy without one.
SimpleString::SimpleString(const SimpleString& other)
{
    if (other.data_)
        assignBytes(other.data_, other.length_);
}

SimpleString::SimpleString(const SimpleString* other)
{
    assign(other);
}

SimpleString::SimpleString(SimpleString&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), length_(other.length_)
{
    // The source must let go of the buffer, or both destructors would delete it. It stays usable
    // as a string without a buffer.
    other.data_ = nullptr;
    other.capacity_ = 0;
    other.length_ = 0;
}

SimpleString::~SimpleString()
{
    delete[] data_;
}

void SimpleString::release()
{
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

// Unlike operator=, this gives up the old buffer first, so a large capacity is not kept, and a
// source without a buffer leaves this string without one too.
void SimpleString::copyFrom(const SimpleString& other)
{
    if (&other == this)
        return;
    release();
    if (other.data_)
        assignBytes(other.data_, other.length_);
}

void SimpleString::recomputeLength()
{
    // The scan stops at capacity - 1, so a buffer filled without a terminator is not read past its
    // end; the terminator is then written.
    length_ = data_ ? static_cast<int32_t>(strnlen(data_, capacity_ ? capacity_ - 1 : 0)) : 0;
    if (data_)
        data_[length_] = 0;
}

// Growth rule 1. `text` may lie inside the own buffer.
void SimpleString::assignBytes(const char* text, int n)
{
    // Five bytes put into a string without a buffer make a capacity of 6, and a shorter text later
    // reuses that buffer. The empty text also allocates, one byte, which makes the string count as
    // having a buffer.
    if (capacity_ >= static_cast<uint32_t>(n) + 1u) {
        memmove(data_, text, n);
        data_[n] = 0;
        length_ = n;
        return;
    }
    char* fresh = new char[static_cast<size_t>(n) + 1];
    memcpy(fresh, text, n);
    fresh[n] = 0;
    delete[] data_;
    data_ = fresh;
    capacity_ = static_cast<uint32_t>(n) + 1u;
    length_ = n;
}

// Growth rule 2. `text` may lie inside the own buffer.
void SimpleString::appendBytes(const char* text, int n)
{
    // The terminator is counted in. Example: length 5 plus 5 bytes needs 11, so a capacity of 6
    // grows to 22, and the next 11 bytes fit without allocating.
    const uint64_t needed = static_cast<uint64_t>(length_) + static_cast<uint64_t>(n) + 1u;
    if (capacity_ < needed) {
        const uint32_t newCapacity = simpleStringGrownCapacity(needed);
        char* fresh = new char[newCapacity];
        if (length_ > 0)
            memcpy(fresh, data_, length_);
        memcpy(fresh + length_, text, n);
        fresh[length_ + n] = 0;
        // Deleted only after both copies, since text may point into this buffer.
        delete[] data_;
        data_ = fresh;
        capacity_ = newCapacity;
        length_ += n;
        return;
    }
    memmove(data_ + length_, text, n);
    length_ += n;
    data_[length_] = 0;
}

void SimpleString::assign(const char* text)
{
    if (!text) {
        release();
        return;
    }
    if (text == data_)
        return;
    assignBytes(text, static_cast<int>(strlen(text)));
}

void SimpleString::assign(const SimpleString* other)
{
    if (!other) {
        release();
        return;
    }
    *this = *other;
}

SimpleString& SimpleString::operator=(const SimpleString& other)
{
    // text() turns a source without a buffer into the empty text, so this string ends up with a
    // buffer either way.
    if (&other != this)
        assignBytes(other.text(), other.length_);
    return *this;
}

void SimpleString::append(const char* text)
{
    if (text)
        appendBytes(text, static_cast<int>(strlen(text)));
}

void SimpleString::append(const SimpleString& other)
{
    appendBytes(other.text(), other.length_);
}

void SimpleString::appendN(const char* text, int n)
{
    if (!text || n <= 0)
        return;
    // text may end before n bytes, and needs no terminator when it has all n.
    const int available = static_cast<int>(strnlen(text, static_cast<size_t>(n)));
    if (available > 0)
        appendBytes(text, available);
}

void SimpleString::appendFormat(const char* format, ...)
{
    if (!format) {
        append("");
        return;
    }
    // Format into a work buffer, measuring first so that a long result is
    // never cut or written past the buffer.
    char work[8192];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, which has to be ended
    // on each way out.
    va_copy(again, args);
    const int n = vsnprintf(work, sizeof work, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        append("");
        return;
    }
    // A result of 8191 bytes still fits with its terminator; a longer one is formatted again into
    // heap memory. If that cannot be had, nothing is appended.
    if (static_cast<size_t>(n) < sizeof work) {
        va_end(again);
        appendBytes(work, n);
        return;
    }
    char* large = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (large) {
        vsnprintf(large, static_cast<size_t>(n) + 1, format, again);
        appendBytes(large, n);
        free(large);
    }
    va_end(again);
}

void SimpleString::appendChar(char c)
{
    // A zero byte would end the text early while the stored length counted on.
    if (c != 0)
        appendBytes(&c, 1);
}

// The lead byte holds the top bits, each following byte six more. Example: U+20AC becomes 0xE2
// 0x82 0xAC. Code point 0 adds nothing, because appendChar skips it.
void SimpleString::appendUtf8(uint32_t codePoint)
{
    if (codePoint < 0x80) {
        appendChar(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        appendChar(static_cast<char>(0xC0 | (codePoint >> 6)));
        appendChar(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint <= 0xFFFF) {
        appendChar(static_cast<char>(0xE0 | (codePoint >> 12)));
        appendChar(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        appendChar(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        appendChar(static_cast<char>(0xF0 | ((codePoint >> 18) & 0x07)));
        appendChar(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        appendChar(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        appendChar(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

void SimpleString::prepend(const char* text)
{
    // The own text is saved first because assign overwrites or releases it. With a null text the
    // saved copy simply comes back.
    char* saved = strdup(this->text());
    assign(text);
    append(saved);
    free(saved);
}

void SimpleString::copyTo(char* destination) const
{
    // The destination needs room for the length plus one byte; no size is passed that could limit
    // the copy.
    if (destination)
        memcpy(destination, text(), static_cast<size_t>(length_) + 1);
}

// Both sides need a buffer: two strings without one are not equal here, while compare gives 0 for
// them.
int SimpleString::equals(const SimpleString& other) const
{
    return data_ && other.data_ && strcmp(data_, other.data_) == 0 ? 1 : 0;
}

int SimpleString::greaterThan(const SimpleString& other) const
{
    return data_ && other.data_ && strcmp(data_, other.data_) > 0 ? 1 : 0;
}

int SimpleString::lessThan(const SimpleString& other) const
{
    return data_ && other.data_ && strcmp(data_, other.data_) < 0 ? 1 : 0;
}

int SimpleString::compare(const char* text) const
{
    return strcmp(this->text(), text ? text : "");
}

int SimpleString::compare(const SimpleString& other) const
{
    return strcmp(text(), other.text());
}

// The sign tells how text stands to this string, the reverse of compare: own "b" against "a" is
// negative here and positive there. Null gives 1.
int SimpleString::compareNoCase(const char* text) const
{
    return text ? strcasecmp(text, this->text()) : 1;
}

int SimpleString::compareNoCase(const SimpleString* other) const
{
    return other ? strcasecmp(other->text(), text()) : 1;
}

int SimpleString::startsWith(const char* prefix, int foldCase) const
{
    if (!prefix)
        return 1;
    const size_t n = strlen(prefix);
    if (static_cast<size_t>(length_) < n)
        return 0;
    const char* own = text();
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(own[i]);
        unsigned char b = static_cast<unsigned char>(prefix[i]);
        if (foldCase) {
            a = static_cast<unsigned char>(toupper(a));
            b = static_cast<unsigned char>(toupper(b));
        }
        if (a != b)
            return 0;
    }
    return 1;
}

int SimpleString::startsWith(const SimpleString& prefix, int foldCase) const
{
    return startsWith(prefix.text(), foldCase);
}

int SimpleString::endsWith(const char* suffix) const
{
    if (!suffix)
        return 1;
    const size_t ownLength = strlen(text());
    const size_t n = strlen(suffix);
    if (n > ownLength)
        return 0;
    return memcmp(text() + ownLength - n, suffix, n) == 0 ? 1 : 0;
}

int SimpleString::find(const char* pattern) const
{
    if (!pattern)
        return -1;
    const char* hit = strstr(text(), pattern);
    return hit ? static_cast<int>(hit - text()) : -1;
}

int SimpleString::findChar(char c, int start) const
{
    if (!data_ || start >= length_)
        return -1;
    if (start < 0)
        start = 0;
    for (int i = start; i < length_; ++i)
        if (data_[i] == c)
            return i;
    return -1;
}

int SimpleString::containsWords(const SimpleString* words, int matchAll) const
{
    return words ? containsWords(words->text(), matchAll) : 1;
}

// The result is 0 for a match and 1 for none; it is also 1 when the word list or the own text is
// empty. Words are split at blanks, commas, tabs and line feeds. Example: own text "Warm Pad" with
// "pad,bass" gives 0 when matchAll is clear and 1 when it is set.
int SimpleString::containsWords(const char* words, int matchAll) const
{
    if (!words || !*words || length_ == 0)
        return 1;
    const char* own = text();
    bool sawWord = false;
    const char* p = words;
    SimpleString word(nullptr, zeroed);
    while (*p) {
        while (*p && isSimpleStringWordDelimiter(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !isSimpleStringWordDelimiter(*p))
            ++p;
        word.assignBytes(start, static_cast<int>(p - start));
        sawWord = true;
        // Containment counts in either direction, so the word "basses" matches the own text
        // "Bass".
        const bool matches = findIgnoringCase(own, word.text()) || findIgnoringCase(word.text(), own);
        if (matchAll && !matches)
            return 1;
        if (!matchAll && matches)
            return 0;
    }
    if (!sawWord)
        return matchAll ? 0 : 1;
    return matchAll ? 0 : 1;
}

float SimpleString::firstNumber() const
{
    // strtod moves end past its start only when it has read a number, so the first position where
    // that works wins: "Cut 12.5 Hz" gives 12.5. FLT_MAX stands for no number.
    const char* own = text();
    for (int i = 0; i < length_; ++i) {
        char* end = nullptr;
        const double value = strtod(own + i, &end);
        if (end > own + i)
            return static_cast<float>(value);
    }
    return FLT_MAX;
}

void SimpleString::toLowerCase()
{
    for (int i = 0; i < length_; ++i)
        data_[i] = static_cast<char>(tolower(static_cast<unsigned char>(data_[i])));
}

void SimpleString::replaceLineBreaksWithSpaces()
{
    for (int i = 0; i < length_; ++i)
        if (data_[i] == '\r' || data_[i] == '\n')
            data_[i] = ' ';
}

void SimpleString::replaceAll(const char* pattern, const char* replacement)
{
    if (!pattern || !replacement || !data_)
        return;
    // The helper returns malloc memory, hence the free below. A null replacement changes nothing
    // in this method, though the helper would take it as empty.
    char* replaced = replaceAllInCString(data_, pattern, replacement);
    if (!replaced)
        return;
    if (strcmp(replaced, data_) != 0)
        assign(replaced);
    free(replaced);
}

void SimpleString::truncateAtLast(const char* pattern)
{
    if (!pattern || !*pattern || length_ == 0)
        return;
    const char* last = nullptr;
    // "a.b.c" cut at "." leaves "a.b". The search steps on by one byte, so overlapping hits count:
    // "aaa" cut at "aa" leaves "a".
    for (const char* hit = strstr(data_, pattern); hit; hit = strstr(hit + 1, pattern))
        last = hit;
    if (!last)
        return;
    length_ = static_cast<int32_t>(last - data_);
    data_[length_] = 0;
}

void SimpleString::replaceCharDoublingExisting(char from, char to)
{
    if (!data_ || from == 0 || to == 0)
        return;
    const bool hasFrom = memchr(data_, from, length_) != nullptr;
    const bool hasTo = memchr(data_, to, length_) != nullptr;
    if (!hasFrom && !hasTo)
        return;
    // Doubling lengthens the text and needs a second string; without an existing `to` the swap
    // works in place. Example from blank to '_': "a b_c" becomes "a_b__c".
    if (hasTo) {
        SimpleString rebuilt(nullptr, zeroed);
        for (int i = 0; i < length_; ++i) {
            if (data_[i] == to) {
                rebuilt.appendChar(to);
                rebuilt.appendChar(to);
            } else if (data_[i] == from) {
                rebuilt.appendChar(to);
            } else {
                rebuilt.appendChar(data_[i]);
            }
        }
        assign(rebuilt.text());
        return;
    }
    for (int i = 0; i < length_; ++i)
        if (data_[i] == from)
            data_[i] = to;
}

void SimpleString::replaceCharUnlessDoubled(char from, char to)
{
    if (!data_ || from == 0 || to == 0 || !memchr(data_, to, length_))
        return;
    // A doubled `to` becomes one, a single one becomes `from`: with blank and '_', "a_b__c" gives
    // "a b_c". out does not overtake i, so writing in place cannot destroy unread bytes.
    int out = 0;
    for (int i = 0; i < length_; ++i) {
        if (data_[i] == to) {
            if (i + 1 < length_ && data_[i + 1] == to) {
                data_[out++] = to;
                ++i;
            } else {
                data_[out++] = from;
            }
        } else {
            data_[out++] = data_[i];
        }
    }
    length_ = out;
    data_[length_] = 0;
}

// Null means there was nothing to escape; otherwise the caller owns the new string and has to
// delete it.
SimpleString* SimpleString::escapedXmlCopy() const
{
    if (!data_ || length_ == 0 || !needsXmlEscape(data_))
        return nullptr;
    SimpleString* copy = new SimpleString(nullptr, zeroed);
    for (int i = 0; i < length_; ++i) {
        const char c = data_[i];
        // These seven characters have two-digit codes, so %2d adds no padding: & becomes "&#38;"
        // and a line feed "&#10;".
        if (c == '>' || c == '<' || c == '&' || c == '"' || c == '\'' || c == '\r' || c == '\n')
            copy->appendFormat("&#%2d;", static_cast<int>(c));
        else
            copy->appendChar(c);
    }
    return copy;
}

bool SimpleString::escapeXml()
{
    SimpleString* copy = escapedXmlCopy();
    if (!copy)
        return false;
    assign(copy->text());
    delete copy;
    return true;
}

SimpleString* SimpleString::unescapedXmlCopy() const
{
    if (!data_)
        return nullptr;
    SimpleString* copy = new SimpleString(nullptr, zeroed);
    bool handedAny = false;
    int i = 0;
    while (i < length_) {
        if (data_[i] == '&' && i <= length_ - 5) {
            handedAny = true;
            char value = 0;
            int valueLength = 0;
            // With the unknown encoding the reader stores a single byte, which is what value can
            // hold; in UTF-8 mode it could store several.
            const char* after = SimpleStringEntityReader::GetEntity(data_ + i, &value, &valueLength,
                                                                    TIXML_ENCODING_UNKNOWN);
            if (!after) {
                // Unreadable numeric reference: drop the ampersand, keep the rest.
                ++i;
                continue;
            }
            copy->appendChar(value); // a reference to code 0 adds nothing
            i = static_cast<int>(after - data_);
            continue;
        }
        copy->appendChar(data_[i]);
        ++i;
    }
    // Null when no reference was tried. A copy that is returned can still equal the own text, as
    // for "a & bcde".
    if (!handedAny) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool SimpleString::unescapeXmlEntities()
{
    SimpleString* copy = unescapedXmlCopy();
    if (!copy)
        return false;
    assign(copy->text());
    delete copy;
    return true;
}

void SimpleString::encodeSpacesForUrl()
{
    replaceAll(" ", "%20");
}

const char* findIgnoringCase(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return nullptr;
    if (!*pattern)
        return text;
    for (const char* start = text; *start; ++start) {
        const char* a = start;
        const char* b = pattern;
        while (*a && *b
               && toupper(static_cast<unsigned char>(*a)) == toupper(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (!*b)
            return start;
        // The text ended inside a partial match; later starts have even fewer bytes left, so the
        // search can stop.
        if (!*a)
            return nullptr;
    }
    return nullptr;
}

char* replaceAllInCString(const char* text, const char* pattern, const char* replacement)
{
    if (!text)
        return nullptr;
    if (!pattern || !*pattern)
        return strdup(text);
    if (!replacement)
        replacement = "";
    const size_t patternLength = strlen(pattern);
    const size_t replacementLength = strlen(replacement);
    size_t occurrences = 0;
    for (const char* hit = strstr(text, pattern); hit; hit = strstr(hit + patternLength, pattern))
        ++occurrences;
    const size_t textLength = strlen(text);
    // Example: "." to "--" in "a.b.c" gives 5 - 2 + 4 = 7 bytes, "a--b--c". Subtracting first
    // cannot go below zero, as the counted hits do not overlap. The caller frees the result.
    const size_t resultLength = textLength - occurrences * patternLength + occurrences * replacementLength;
    char* result = static_cast<char*>(malloc(resultLength + 1));
    if (!result)
        return nullptr;
    char* out = result;
    const char* in = text;
    for (const char* hit = strstr(in, pattern); hit; hit = strstr(in, pattern)) {
        memcpy(out, in, static_cast<size_t>(hit - in));
        out += hit - in;
        memcpy(out, replacement, replacementLength);
        out += replacementLength;
        in = hit + patternLength;
    }
    strcpy(out, in);
    return result;
}

void trimWhitespace(SimpleString& string)
{
    char* data = string.buffer();
    if (!data)
        return;
    const int length = string.length();
    int first = 0;
    while (first < length && isspace(static_cast<unsigned char>(data[first])))
        ++first;
    int end = length;
    while (end > first && isspace(static_cast<unsigned char>(data[end - 1])))
        --end;
    // Example: "  ab " has first 2 and end 4, so two bytes move to the front. Text of whitespace
    // alone has first equal to end and becomes empty.
    memmove(data, data + first, static_cast<size_t>(end - first));
    data[end - first] = 0;
    string.recomputeLength();
}

bool needsXmlEscape(const char* text)
{
    // Must name the same characters escapedXmlCopy replaces: one missing here would be left
    // unescaped when it stands alone.
    return text && strpbrk(text, "><&\"'\r\n") != nullptr;
}

bool isPrintableOrLineBreak(int c)
{
    // The mask brings a negative char into the range isprint accepts.
    const int byte = c & 0xFF;
    return isprint(byte) || byte == '\r' || byte == '\n';
}

void parseVersionNumbers(const char* text, int* major, int* minor, int* patch)
{
    // Numbers that are not found stay -1: "v2.10" gives 2, 10 and -1. A null output is skipped.
    int* outputs[3] = {major, minor, patch};
    for (int* output : outputs)
        if (output)
            *output = -1;
    if (!text)
        return;
    const char* start = text;
    while (*start && !isdigit(static_cast<unsigned char>(*start)))
        ++start;
    if (!*start)
        return;
    char work[128];
    strncpy(work, start, 127);
    // strncpy adds no terminator when the text fills its 127 bytes. The copy is needed because
    // strtok_r writes into its input.
    work[127] = 0;
    char* saveState = nullptr;
    int index = 0;
    // strtok_r passes over empty parts, so "1..3" gives major 1 and minor 3.
    for (char* part = strtok_r(work, ".", &saveState); part && index < 6;
         part = strtok_r(nullptr, ".", &saveState), ++index) {
        if (index < 3 && outputs[index])
            *outputs[index] = atoi(part);
    }
}

void parseVersionNumbers(const SimpleString* string, int* major, int* minor, int* patch)
{
    parseVersionNumbers(string ? string->text() : nullptr, major, minor, patch);
}

// "2.10.3" gives 20000 + 1000 + 3 = 21003 and "2" gives 20000; text without a digit gives -1.
// Results sort like the versions as long as minor and patch stay below 100.
int versionNumber(const char* text)
{
    int major = -1, minor = -1, patch = -1;
    parseVersionNumbers(text, &major, &minor, &patch);
    if (major < 0)
        return -1;
    if (minor < 0)
        return major * 10000;
    if (patch < 0)
        patch = 0;
    return major * 10000 + minor * 100 + patch;
}

int versionNumber(const SimpleString& string)
{
    return versionNumber(string.text());
}
