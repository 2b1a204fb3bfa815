/*
 * Cuts, joins and compares path texts purely as characters. Functions that make a new SimpleString
 * hand it to the caller, often after a sibling has filled it, while the const char* results point
 * into the caller's own text and live no longer than that text. Several functions build their
 * result in a std::string and assign it to the output as the last step. Null input counts as empty
 * text in some functions and gets null or a fixed answer in others.
 */
#include "PathTexts.h"

#include "StringList.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

inline bool pathIsSeparator(char c)
{
    return c == '/' || c == '\\';
}

const char* pathTextOrEmpty(const char* text)
{
    return text ? text : "";
}

// The last component of path as [start, end).
void pathLastComponentRange(const char* path, const char** start, const char** end)
{
    std::size_t length = std::strlen(path);
    // One kind of separator counts per path: in a\b/c the "\" is an ordinary character, because a
    // "/" is present.
    char separator = std::strchr(path, '/') ? '/' : '\\';
    std::size_t stop = length;
    if (stop > 0 && path[stop - 1] == separator)
        --stop;  // a final separator is ignored
    // For /a/b/ stop has gone from 5 to 4 and begin ends at 3, which leaves "b". For a lone "/"
    // both are 0 and the range is empty.
    std::size_t begin = stop;
    while (begin > 0 && path[begin - 1] != separator)
        --begin;
    *start = path + begin;
    *end = path + stop;
}

} // namespace

SimpleString* lastPathComponent(const char* path)
{
    SimpleString* result = new SimpleString(nullptr, SimpleString::zeroed);
    copyLastPathComponent(path, *result);
    return result;
}

void copyLastPathComponent(const char* path, SimpleString& out)
{
    const char* start = nullptr;
    const char* end = nullptr;
    pathLastComponentRange(pathTextOrEmpty(path), &start, &end);
    // Copied before the assignment, so path may even point into the text of out.
    std::string component(start, end);
    out.assign(component.c_str());
}

SimpleString* pathWithoutExtension(const char* path)
{
    // Works on the last component alone, so a dot in a folder name, as in /a.b/c, is never taken
    // for an extension.
    SimpleString* result = lastPathComponent(path);
    result->truncateAtLast(".");
    return result;
}

const char* pathExtension(const char* path)
{
    if (!path)
        return nullptr;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // A dot before the last separator belongs to a folder name: /a.b/c has no extension.
    if ((slash && slash > dot) || (backslash && backslash > dot))
        return nullptr;
    // A text that ends in a dot gives a pointer to its terminator, an empty extension rather than
    // null.
    return dot + 1;
}

const char* findLastPathSeparator(const char* path, int wholeIfNone)
{
    if (!path)
        return nullptr;
    std::size_t length = std::strlen(path);
    if (length >= 2) {
        std::size_t stop = length;
        if (pathIsSeparator(path[stop - 1]))
            --stop;
        // i is the position just after the separator being tested. For /a/b/ the search starts at
        // 4 and stops at 3, giving "b/": the result points into path, so a final separator stays
        // in it.
        for (std::size_t i = stop; i > 0; --i) {
            if (pathIsSeparator(path[i - 1]))
                return path + i;
        }
    }
    return wholeIfNone ? path : nullptr;
}

SimpleString* newPathByAppending(const char* path, const char* name)
{
    SimpleString* result = new SimpleString(SimpleString::reserve1024);
    setPathByAppending(path, *result, name);
    return result;
}

SimpleString* appendPathComponentToCopy(const char* path, const SimpleString& name)
{
    return newPathByAppending(path, name.text());
}

void setPathByAppending(const char* path, SimpleString& out, const char* name)
{
    std::string joined(pathTextOrEmpty(path));
    // Only "/" counts as already present here, so a path ending in "\" still gets a "/".
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += pathTextOrEmpty(name);
    out.assign(joined.c_str());
}

void appendPathComponent(SimpleString& path, const char* name)
{
    // The empty test has to come first, since the index length() - 1 would be negative for an
    // empty path.
    if (path.isEmpty() || path.text()[path.length() - 1] != '/')
        path.append("/");
    path.append(pathTextOrEmpty(name));
}

void appendPathComponentString(SimpleString& path, const SimpleString& name)
{
    appendPathComponent(path, name.text());
}

void joinPath(const char* path, SimpleString& out, const SimpleString& name)
{
    setPathByAppending(path, out, name.text());
}

SimpleString* parentFolder(const char* path)
{
    if (!path || std::strlen(path) <= 1)
        return nullptr;
    std::string work(path);
    // A final separator is added so that /a/b and /a/b/ take the same way from here on.
    if (!pathIsSeparator(work.back()))
        work += '/';
    int separators = 0;
    for (char c : work)
        separators += pathIsSeparator(c) ? 1 : 0;
    // A lone name such as "a" has become "a/" with one separator, so no folder holds it.
    if (separators < 2)
        return nullptr;
    // Without its final separator /a/b/ is cut at index 2 and gives /a. For /a the cut is at 0,
    // the rest is empty and the answer is null.
    work.pop_back();
    std::size_t cut = work.find_last_of("/\\");
    work.resize(cut == std::string::npos ? 0 : cut);
    if (work.empty())
        return nullptr;
    return new SimpleString(work.c_str());
}

int isAbsolutePath(const char* path)
{
    if (!path)
        return 1;
    // Settles the empty text before path[1] is read. For a text of one character path[1] is the
    // terminator, so that read stays inside the text.
    if (path[0] == '\0')
        return 0;
    if (pathIsSeparator(path[0]))
        return 1;
    return path[1] == ':' ? 1 : 0;
}

const char* pathRelativeTo(const char* path, const char* base)
{
    if (!path || !base || !isAbsolutePath(path))
        return nullptr;
    std::size_t baseLength = std::strlen(base);
    // Base /a and path /a/b pass with 4 >= 2 + 2 and give "b", while /a/ is too short. One
    // character after base is skipped as the separator, so base is to be given without a final
    // one.
    if (std::strncmp(path, base, baseLength) != 0 || std::strlen(path) < baseLength + 2)
        return nullptr;
    return path + baseLength + 1;
}

int pathAfterFolder(const char* base, const char* path, SimpleString& out, int skip)
{
    std::size_t baseLength = base ? std::strlen(base) : 0;
    if (baseLength == 0 || !path || std::strncmp(path, base, baseLength) != 0) {
        out.assign("");
        return 0;
    }
    const char* rest = path + baseLength;
    // When path equals base, rest already stands on the terminator and must not move past it. With
    // skip 0 the result is then an empty text and 1.
    if (*rest)
        ++rest;
    // Each round drops one component: base /a, path /a/b/c.txt and skip 1 go from "b/c.txt" to
    // "c.txt".
    for (int i = 0; i < skip; ++i) {
        const char* slash = std::strchr(rest, '/');
        if (!slash)
            return 0;
        rest = slash + 1;
    }
    out.assign(rest);
    return 1;
}

int resolveRelativePath(const char* path, int toAbsolute, const char* base, SimpleString& out,
                        int matchByName)
{
    path = pathTextOrEmpty(path);
    base = pathTextOrEmpty(base);
    if (toAbsolute) {
        if (!*path) {
            out.assign(base);
            return 1;
        }
        if (isAbsolutePath(path)) {
            out.assign(path);
            return 0;
        }
        std::string joined(base);
        if (joined.empty() || joined.back() != '/')
            joined += '/';
        joined += path;
        out.assign(joined.c_str());
        return 1;
    }

    // Like the later returns of 0, this leaves out as it was.
    if (!*path || !isAbsolutePath(path))
        return 0;
    if (std::strcmp(path, base) == 0) {
        out.assign("./");
        return 1;
    }
    std::size_t baseLength = std::strlen(base);
    if (std::strncmp(path, base, baseLength) == 0 && std::strlen(path) >= baseLength + 2) {
        out.assign(path + baseLength + 1);
        return 1;
    }
    if (matchByName) {
        SimpleString name(nullptr, SimpleString::zeroed);
        copyLastPathComponent(base, name);
        if (name.isEmpty())
            return 0;
        // Finds where the folder's name first occurs in path, for trees that lie in different
        // places: base /y/proj and path /x/proj/a.txt give "a.txt".
        const char* found = std::strstr(path, name.text());
        if (!found)
            return 0;
        const char* after = found + name.length();
        // One character is skipped as the separator, and at least one more must follow to form a
        // result.
        if (!after[0] || !after[1])
            return 0;
        out.assign(after + 1);
        return 1;
    }
    std::size_t i = 0;
    while (path[i] && base[i] && path[i] == base[i])
        ++i;
    if (!path[i] || !base[i])
        return 0;
    // Starts at 1 because the last component of base has no "/" after it. For path /a/x/f and base
    // /a/y/z the common part is "/a/", the rest "y/z" holds one "/", and two levels give
    // "../../x/f".
    int levels = 1;
    for (const char* p = base + i; *p; ++p)
        levels += *p == '/' ? 1 : 0;
    std::string relative;
    for (int k = 0; k < levels; ++k)
        relative += "../";
    relative += path + i;
    out.assign(relative.c_str());
    return 1;
}

void normalizePath(SimpleString& path)
{
    if (path.find("/../") < 0 && path.find("/./") < 0)
        return;
    std::vector<std::string> pieces;
    std::string piece;
    for (const char* p = path.text();; ++p) {
        // The terminator ends a piece just as a separator does, so the last piece is stored before
        // the loop stops. Empty pieces are dropped, which folds runs of separators into one.
        if (*p == '\0' || pathIsSeparator(*p)) {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
            if (*p == '\0')
                break;
        } else {
            piece += *p;
        }
    }
    // Walks from the end, so each ".." is met before the piece it removes. In /a/b/../c, "c" is
    // kept, ".." raises pendingUp to 1, "b" uses it up and "a" is kept, giving /a/c. A ".." left
    // over at the front has no effect. The pointers stay valid because pieces no longer changes.
    std::vector<const std::string*> kept;
    int pendingUp = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (*it == "..")
            ++pendingUp;
        else if (*it == ".")
            continue;
        else if (pendingUp > 0)
            --pendingUp;
        else
            kept.push_back(&*it);
    }
    std::string result;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        result += '/';
        result += **it;
    }
    // Everything can cancel out, as in /a/../, and the root is then the result.
    if (result.empty())
        result = "/";
    path.assign(result.c_str());
}

int isValidFileName(const char* name, SimpleString* messages)
{
    // A null or empty name holds none of these characters and so passes.
    if (name && std::strpbrk(name, "><|*?\":/\\")) {
        if (messages)
            messages->appendFormat("Warning: file or folder name contains invalid characters: %s\n",
                                   name);
        return 0;
    }
    return 1;
}

void normalizePathSeparators(SimpleString&)
{
}

void toBackslashSeparators(SimpleString& path)
{
    // The change is made in place, which works because both separators are one byte long. A string
    // without a buffer is left alone.
    char* p = path.buffer();
    if (!p)
        return;
    for (; *p; ++p) {
        if (*p == '/')
            *p = '\\';
    }
}

int startsWithString(const char* text, const SimpleString& prefix)
{
    // An empty prefix compares zero characters and therefore matches every text, null included.
    std::size_t n = static_cast<std::size_t>(prefix.length());
    return std::strncmp(pathTextOrEmpty(text), prefix.text(), n) == 0 ? 1 : 0;
}

int compareStrings(const char* a, const char* b)
{
    return std::strcmp(pathTextOrEmpty(a), pathTextOrEmpty(b));
}

SimpleString* stringListAt(const StringList& list, int index)
{
    if (index < 0 || index >= list.count())
        return nullptr;
    return list.item(index);
}

void stringListAddString(StringList& list, const SimpleString& string, int copy)
{
    list.add(string, copy);
}

void stringListAppendCopies(StringList& list, const StringList& other)
{
    // The count of other is read again on each round, so other must not be the list that is being
    // extended.
    for (int i = 0; i < other.count(); ++i) {
        if (SimpleString* string = other.item(i))
            list.add(*string, 1);
    }
}

bool stringListTryAddIfAbsent(StringList& list, const SimpleString& string)
{
    return list.addIfAbsent(string.text(), 0) != 0;
}

void pathOperationPlaceholder()
{
}
