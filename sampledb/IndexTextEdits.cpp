/*
 * Edits item and index files as text, without parsing them as XML. For an item file, the tag text
 * is located by byte offsets, and a rewrite copies the bytes before it, puts in the new text and
 * copies the rest. For an index file, matching lines are replaced or dropped while the others pass
 * through. Both rewrites read the old file and write to a replacement, which finishFileReplacement
 * completes with a success flag.
 */
#include "IndexTextEdits.h"

#include "FileOperations.h"
#include "FileReader.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kTagKey[] = "ATTRIB_VALUE_DATA=";

// Looks for the tag text in the first `size` bytes of the file (the last
// byte read is not searched). 1 found, 0 not in this piece, -1 never findable.
int findTagText(const char* path, int size, SimpleString& text, int& start, int& end, bool& more)
{
    // Apart from the text, a hit gives start, the offset of the first value byte, and end, the
    // offset of its last. If the file begins with the key and the value is "a=b;", the 18 key
    // bytes and the quote put start at 19 and end at 22.
    FileReader reader(path);
    if (!reader.isOpen())
        return -1;
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    const int got = reader.read(buffer.data(), size);
    if (got < 3)
        return -1;
    // A full read means that the file may go on, so the caller can try a larger piece.
    more = got == size;
    buffer[static_cast<size_t>(got - 1)] = '\0';
    const char* data = buffer.data();
    const char* key = std::strstr(data, kTagKey);
    if (!key)
        return 0;
    const char* quote = key + sizeof kTagKey - 1;
    // A key at the very end of the piece has its quote cut off, which is worth another try; any
    // other character here rules the text out.
    if (*quote != '"' && *quote != '\'')
        return *quote ? -1 : 0;
    const char* value = quote + 1;
    // The system's writer escapes quotes inside values, so the value ends at
    // the next quote of the same kind; a text there must end with ';'.
    const char* closing = std::strchr(value, *quote);
    if (!closing)
        return 0;
    // An empty value is a hit with end one below start, so that end + 1 - start is 0 bytes.
    if (closing == value) {
        text.assign("");
        start = static_cast<int>(value - data);
        end = start - 1;
        return 1;
    }
    if (closing[-1] != ';')
        return -1;
    std::string found(value, static_cast<size_t>(closing - value));
    text.assign(found.c_str());
    text.unescapeXmlEntities();
    start = static_cast<int>(value - data);
    end = static_cast<int>(closing - 1 - data);
    return 1;
}

// Copies exactly count bytes; a short read is a failure, since the new text would then land at the
// wrong offset.
bool copyBytes(FileReader& reader, std::FILE* out, long count)
{
    char chunk[4096];
    while (count > 0) {
        const int want = count > static_cast<long>(sizeof chunk) ? static_cast<int>(sizeof chunk)
                                                                 : static_cast<int>(count);
        const int got = reader.read(chunk, want);
        if (got != want)
            return false;
        if (std::fwrite(chunk, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got))
            return false;
        count -= got;
    }
    return true;
}

bool copyRest(FileReader& reader, std::FILE* out)
{
    char chunk[4096];
    for (;;) {
        const int got = reader.read(chunk, sizeof chunk);
        if (got > 0 && std::fwrite(chunk, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got))
            return false;
        // A short read means end of file or an error, and readError tells them apart. A file that
        // ends on a chunk boundary takes one more read, which returns 0.
        if (got < static_cast<int>(sizeof chunk))
            return !reader.readError();
    }
}

void escapeForAttribute(SimpleString& text)
{
    if (needsXmlEscape(text.text()))
        text.escapeXml();
}

} // namespace

int readAttribValueData(const char* itemPath, SimpleString& text, int& start, int& end)
{
    if (!itemPath)
        return 0;
    // Tries the first 6000, 12000, 24000, 48000 and 96000 bytes, reading from the start again each
    // time, so a text near the top costs little and one further down is not found.
    for (int size = 6000; size < 100000; size *= 2) {
        bool more = false;
        const int found = findTagText(itemPath, size, text, start, end, more);
        if (found != 0)
            return found > 0 ? 1 : 0;
        if (!more)
            return 0;
    }
    return 0;
}

int rewriteAttribValueData(const char* itemPath, SimpleString& newText)
{
    SimpleString oldText(nullptr, SimpleString::zeroed);
    int start = 0;
    int end = 0;
    const int found = readAttribValueData(itemPath, oldText, start, end);
    // Escapes the caller's own string, and does so before the checks, so newText may be changed
    // even when 0 is returned.
    escapeForAttribute(newText);
    if (!found || end < start - 1)
        return 0;
    FileReader reader(itemPath);
    if (!reader.isOpen())
        return 0;
    SimpleString tempPath(nullptr, SimpleString::zeroed);
    std::FILE* out = beginFileReplacement(itemPath, tempPath);
    if (!out)
        return 0;
    bool ok = copyBytes(reader, out, start);
    ok = ok && std::fwrite(newText.text(), 1, static_cast<size_t>(newText.length()), out)
                   == static_cast<size_t>(newText.length());
    // The old value spans end + 1 - start bytes, 4 for start 19 and end 22. They are read and
    // discarded so that copyRest goes on at the closing quote.
    if (ok && end + 1 - start > 0) {
        // Skips the old text with its ';'.
        std::vector<char> skipped(static_cast<size_t>(end + 1 - start));
        ok = reader.read(skipped.data(), end + 1 - start) == end + 1 - start;
    }
    ok = ok && copyRest(reader, out);
    // The original is closed before it is replaced, and the replacement is also finished after a
    // failure, with 0 as its flag.
    reader.close();
    return finishFileReplacement(out, tempPath, itemPath, ok ? 1 : 0);
}

// Works line by line, so the tag name and one of the values must stand on the same line. A hit
// affects the whole line: it becomes the replacement, or disappears when newValue is null.
int rewriteIndexAttributeLines(const char* indexPath, const SimpleString& tagName,
                               const StringList& values, const SimpleString* newValue)
{
    std::FILE* in = std::fopen(indexPath ? indexPath : "", "r");
    if (!in)
        return 0;
    SimpleString tempPath(nullptr, SimpleString::zeroed);
    std::FILE* out = beginFileReplacement(indexPath, tempPath);
    if (!out) {
        std::fclose(in);
        return 0;
    }
    // Attributes may be written with either kind of quote, so names and values get a pattern for
    // each. Including the quotes keeps a value "Bass" from matching "Bassoon".
    const std::string namePatterns[2] = {std::string("ATTR NAME=\"") + tagName.text() + "\"",
                                         std::string("ATTR NAME='") + tagName.text() + "'"};
    std::vector<std::string> valuePatterns;
    for (int i = 0; i < values.count(); ++i) {
        valuePatterns.push_back(std::string("VALUE=\"") + values.textAt(i) + "\"");
        valuePatterns.push_back(std::string("VALUE='") + values.textAt(i) + "'");
    }
    // The replacement line, with name and value escaped as attribute text.
    std::string replacement;
    if (newValue) {
        SimpleString name(tagName.text(), SimpleString::zeroed);
        SimpleString value(newValue->text(), SimpleString::zeroed);
        escapeForAttribute(name);
        escapeForAttribute(value);
        replacement = std::string(" <ATTR NAME=\"") + name.text() + "\" VALUE=\"" + value.text()
                      + "\" />\n";
    }

    bool ok = true;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    SimpleString plain(nullptr, SimpleString::zeroed);
    while (ok && (length = getline(&line, &capacity, in)) > 0) {
        // Matching uses an unescaped copy, so the plain value "A & B" also finds a line where the
        // ampersand is escaped. Lines without a hit are written from the raw buffer and keep their
        // bytes.
        plain.assign(line);
        plain.unescapeXmlEntities();
        const char* copy = plain.text();
        bool tagLine = std::strstr(copy, namePatterns[0].c_str())
                       || std::strstr(copy, namePatterns[1].c_str());
        bool valueHit = false;
        if (tagLine) {
            for (const std::string& pattern : valuePatterns) {
                if (std::strstr(copy, pattern.c_str())) {
                    valueHit = true;
                    break;
                }
            }
        }
        if (tagLine && valueHit) {
            if (newValue)
                ok = std::fputs(replacement.c_str(), out) >= 0;
            continue;
        }
        ok = std::fwrite(line, 1, static_cast<size_t>(length), out) == static_cast<size_t>(length);
    }
    // getline ends the loop in the same way at end of file and on a read error; without this test
    // a partly read index could replace the full one.
    ok = ok && !std::ferror(in);
    std::free(line);
    std::fclose(in);
    return finishFileReplacement(out, tempPath, indexPath, ok ? 1 : 0);
}
