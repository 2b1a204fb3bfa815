// Path texts: pure text operations, tables of edge cases.
#include "PathTexts.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string take(SimpleString* s)
{
    std::unique_ptr<SimpleString> owned(s);
    return owned ? std::string(owned->text()) : std::string("<none>");
}

// For pointers into an existing path: nothing is freed here, and the path must still be alive.
std::string orNone(const char* p)
{
    return p ? std::string(p) : std::string("<none>");
}

} // namespace

TEST(PathTexts, ComponentsAndExtensions)
{
    // One trailing separator is ignored, so "/a/b/" gives "b". The extension is looked for in the
    // last component only: the dot in "/a.b/c" belongs to a folder and does not count. With
    // several dots the last one decides, so "b.tar.gz" splits into "b.tar" and "gz".
    struct Case {
        const char* path;
        const char* last;
        const char* withoutExtension;
        const char* extension;
    } cases[] = {
        {"/a/b/", "b", "b", "<none>"},
        {"a\\b", "b", "b", "<none>"},
        {"", "", "", "<none>"},
        {"/a/c.wav", "c.wav", "c", "wav"},
        {"/a.b/c", "c", "c", "<none>"},
        {"c:\\x.d\\y", "y", "y", "<none>"},
        {"/a/b.tar.gz", "b.tar.gz", "b.tar", "gz"},
        {"/a/dir\\f.txt", "dir\\f.txt", "dir\\f", "txt"},  // "\" only when no "/"
        {"name", "name", "name", "<none>"},
        {"/", "", "", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take(lastPathComponent(c.path)), c.last) << c.path;
        EXPECT_EQ(take(pathWithoutExtension(c.path)), c.withoutExtension) << c.path;
        EXPECT_EQ(orNone(pathExtension(c.path)), c.extension) << c.path;
        // Starts with old content, so the cases with an empty result show that the text is really
        // overwritten.
        SimpleString out("stale");
        copyLastPathComponent(c.path, out);
        EXPECT_STREQ(out.text(), c.last) << c.path;
    }
    const char* path = "/a/c.wav";
    // Offset 5 is the "w", just after the dot at offset 4. No copy is made, so the result lives
    // only as long as the path.
    EXPECT_EQ(pathExtension(path), path + 5);  // points into the path
}

TEST(PathTexts, FindLastPathSeparator)
{
    // The result is the text after the separator, not the separator itself. A separator at the
    // very end is not taken as the split point, so "/a/bc/" gives "bc/". When no split point is
    // found, whole decides between the full path (1) and null (0).
    struct Case {
        const char* path;
        int whole;
        const char* expected;
    } cases[] = {
        {"/a/bc", 0, "bc"},   {"/a/bc/", 0, "bc/"}, {"a\\b", 0, "b"},  {"abc", 0, "<none>"},
        {"abc", 1, "abc"},    {"/", 1, "/"},        {"/", 0, "<none>"}, {"x/", 0, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orNone(findLastPathSeparator(c.path, c.whole)), c.expected) << c.path;
}

TEST(PathTexts, JoiningAlwaysInsertsOneSlash)
{
    // A slash is added unless the path already ends in "/". A final backslash does not count, so
    // "a\" becomes "a\/b", and an empty path gives "/b". An empty name still leaves the slash, as
    // in "/a/". The joining functions below must all agree on these results.
    struct Case {
        const char* path;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/a/", "b", "/a/b"}, {"", "b", "/b"},       {"/a", "b", "/a/b"},
        {"a\\", "b", "a\\/b"}, {"/a", "", "/a/"},
    };
    for (const Case& c : cases) {
        SimpleString inPlace(c.path);
        appendPathComponent(inPlace, c.name);
        EXPECT_STREQ(inPlace.text(), c.expected) << c.path;

        SimpleString fromString(c.path);
        appendPathComponentString(fromString, SimpleString(c.name));
        EXPECT_STREQ(fromString.text(), c.expected);

        // The caller owns the new text.
        std::unique_ptr<SimpleString> fresh(newPathByAppending(c.path, c.name));
        EXPECT_STREQ(fresh->text(), c.expected);
        // At least 1024 bytes are reserved, even for a path as short as these.
        EXPECT_GE(fresh->capacity(), 1024u);
        EXPECT_EQ(take(appendPathComponentToCopy(c.path, SimpleString(c.name))), c.expected);

        SimpleString out;
        setPathByAppending(c.path, out, c.name);
        EXPECT_STREQ(out.text(), c.expected);
        SimpleString joined;
        joinPath(c.path, joined, SimpleString(c.name));
        EXPECT_STREQ(joined.text(), c.expected);
    }
    // An unallocated path is an empty path.
    SimpleString unallocated(static_cast<const char*>(nullptr));
    appendPathComponent(unallocated, "x");
    EXPECT_STREQ(unallocated.text(), "/x");
}

TEST(PathTexts, ParentFolder)
{
    // A trailing separator is ignored before the last component is cut off. If nothing would
    // remain in front of it, the result is null and not "/": "/a" has no parent here.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"a/b", "a"},    {"/a", "<none>"}, {"a", "<none>"},
        {"", "<none>"}, {"/", "<none>"}, {"c:\\x\\y", "c:\\x"}, {"//", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(take(parentFolder(c.path)), c.expected) << c.path;
    EXPECT_EQ(take(parentFolder(nullptr)), "<none>");

    // No working-buffer limit: a 5,000-character path keeps every character.
    std::string deep = "/" + std::string(3000, 'd') + "/" + std::string(2000, 'e');
    EXPECT_EQ(take(parentFolder(deep.c_str())), "/" + std::string(3000, 'd'));
}

TEST(PathTexts, AbsoluteAndRelativeTests)
{
    EXPECT_EQ(isAbsolutePath("/x"), 1);
    EXPECT_EQ(isAbsolutePath("\\x"), 1);
    // A colon as second character is enough for an absolute path; "c" alone is not. Null counts as
    // absolute while an empty text does not.
    EXPECT_EQ(isAbsolutePath("c:"), 1);
    EXPECT_EQ(isAbsolutePath(nullptr), 1);
    EXPECT_EQ(isAbsolutePath(""), 0);
    EXPECT_EQ(isAbsolutePath("a/b"), 0);
    EXPECT_EQ(isAbsolutePath("c"), 0);

    const char* path = "/L/B/x";
    // The base has 4 characters and one more is skipped for the separator, so the result points at
    // offset 5 of the path, the "x".
    EXPECT_EQ(pathRelativeTo(path, "/L/B"), path + 5);
    // Skipping one character after the base leaves nothing, which gives null.
    EXPECT_EQ(pathRelativeTo("/L/Bx", "/L/B"), nullptr);  // only one character longer
    EXPECT_EQ(orNone(pathRelativeTo("/L/Bcd", "/L/B")), "d");  // the character after base is not examined
    EXPECT_EQ(pathRelativeTo("/L/b/x", "/L/B"), nullptr);
    // Both texts match up to the base, yet a base that is not absolute is refused.
    EXPECT_EQ(pathRelativeTo("L/B/x", "L/B"), nullptr);
    EXPECT_EQ(pathRelativeTo(path, nullptr), nullptr);
    EXPECT_EQ(startsWithString("/L/B/x", SimpleString("/L/B")), 1);
    EXPECT_EQ(startsWithString("/L/b/x", SimpleString("/L/B")), 0);
    EXPECT_LT(compareStrings("a", "b"), 0);
    EXPECT_EQ(compareStrings("a", "a"), 0);
}

TEST(PathTexts, PathAfterFolder)
{
    SimpleString out("unchanged");
    EXPECT_EQ(pathAfterFolder("/L", "/L/a/b/c.txt", out, 0), 1);
    EXPECT_STREQ(out.text(), "a/b/c.txt");
    // The last argument is the number of components to drop after the folder: dropping "a" and "b"
    // leaves "c.txt".
    EXPECT_EQ(pathAfterFolder("/L", "/L/a/b/c.txt", out, 2), 1);
    EXPECT_STREQ(out.text(), "c.txt");
    out.assign("unchanged");
    // Three components exist, so dropping three leaves nothing. This failure keeps the old text,
    // whereas the failures below, with a folder that does not match or is empty, clear it.
    EXPECT_EQ(pathAfterFolder("/L", "/L/a/b/c.txt", out, 3), 0);
    EXPECT_STREQ(out.text(), "unchanged");
    EXPECT_EQ(pathAfterFolder("/M", "/L/a", out, 0), 0);
    EXPECT_STREQ(out.text(), "");
    out.assign("unchanged");
    EXPECT_EQ(pathAfterFolder("", "/L/a", out, 0), 0);
    EXPECT_STREQ(out.text(), "");
    // The folder itself counts as a match with nothing after it: success with an empty text.
    EXPECT_EQ(pathAfterFolder("/L", "/L", out, 0), 1);
    EXPECT_STREQ(out.text(), "");
}

TEST(PathTexts, ResolveRelativePath)
{
    // To absolute: a relative path is put behind the base without resolving "..", and an absolute
    // one is copied to out although the result is 0. To relative: each base component beyond the
    // common part becomes "../", so "/L/A/x" against "/L/B" gives "../A/x". With matchByName the
    // last component of the base, "Lib", is looked up in the path, and what follows it is the
    // result.
    struct Case {
        const char* path;
        int toAbsolute;
        const char* base;
        int matchByName;
        int result;
        const char* out;  // null: out unchanged
    } cases[] = {
        {"", 1, "/L/B", 0, 1, "/L/B"},
        {"/abs/x", 1, "/L/B", 0, 0, "/abs/x"},
        {"x/y", 1, "/L/B", 0, 1, "/L/B/x/y"},
        {"x/y", 1, "/L/B/", 0, 1, "/L/B/x/y"},
        {"../x", 1, "/L/B", 0, 1, "/L/B/../x"},
        {"/L/A/x", 0, "/L/B", 0, 1, "../A/x"},
        {"/L/B/x", 0, "/L/B", 0, 1, "x"},
        {"/L/B", 0, "/L/B", 0, 1, "./"},
        {"/M/N/x", 0, "/L/B/C", 0, 1, "../../../M/N/x"},
        {"/L/Bc", 0, "/L/B", 0, 0, nullptr},      // base ends before a difference
        {"x/y", 0, "/L/B", 0, 0, nullptr},        // not absolute
        {"", 0, "/L/B", 0, 0, nullptr},
        {"/Other/Lib/sub/x", 0, "/Mine/Lib", 1, 1, "sub/x"},
        {"/Other/None/x", 0, "/Mine/Lib", 1, 0, nullptr},
        {"/Other/Lib", 0, "/Mine/Lib", 1, 0, nullptr},  // nothing follows the name
    };
    for (const Case& c : cases) {
        // The preset text shows which failures leave out alone.
        SimpleString out("unchanged");
        EXPECT_EQ(resolveRelativePath(c.path, c.toAbsolute, c.base, out, c.matchByName), c.result)
            << c.path << " / " << c.base;
        EXPECT_STREQ(out.text(), c.out ? c.out : "unchanged") << c.path << " / " << c.base;
    }
}

TEST(PathTexts, NormalizePath)
{
    // A path is rewritten only if it contains "/../" or "/./". Then it also gets a leading slash,
    // forward slashes throughout, and loses doubled and trailing slashes: "a/./b" becomes "/a/b".
    // A ".." with nothing left to remove is dropped, so "/a/../../b" gives "/b".
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a/b/c", "/a/b/c"},
        {"a/./b", "/a/b"},
        {"/a/b/c/../../d", "/a/d"},
        {"/a/../../b", "/b"},
        {"/a/../", "/"},
        {"\\x\\y/./z", "/x/y/z"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/..", "/a/b/.."},  // neither "/../" nor "/./" inside: untouched
    };
    for (const Case& c : cases) {
        SimpleString path(c.path);
        normalizePath(path);
        EXPECT_STREQ(path.text(), c.expected) << c.path;
    }
    // No working-buffer limit.
    std::string longPath = "/" + std::string(3000, 'p') + "/x/../" + std::string(100, 'q');
    SimpleString path(longPath.c_str());
    normalizePath(path);
    EXPECT_EQ(std::string(path.text()), "/" + std::string(3000, 'p') + "/" + std::string(100, 'q'));
}

TEST(PathTexts, FileNameValidityAndSeparators)
{
    SimpleString messages("first\n");
    // The warning is added after the text already there, and the name is quoted at its end.
    EXPECT_EQ(isValidFileName("a:b", &messages), 0);
    EXPECT_STREQ(messages.text(),
                 "first\nWarning: file or folder name contains invalid characters: a:b\n");
    // The message text is optional; null just gives the result.
    for (const char* bad : {"a>b", "a<b", "a|b", "a*b", "a?b", "a\"b", "a/b", "a\\b"})
        EXPECT_EQ(isValidFileName(bad, nullptr), 0) << bad;
    EXPECT_EQ(isValidFileName("Grand Piano (soft) #2.wav", &messages), 1);

    SimpleString path("/a/b\\c");
    normalizePathSeparators(path);
    // A path with mixed separators stays as it is here; only the next call converts them.
    EXPECT_STREQ(path.text(), "/a/b\\c");
    toBackslashSeparators(path);
    EXPECT_STREQ(path.text(), "\\a\\b\\c");
}

TEST(PathTexts, SmallListOperations)
{
    StringList list;
    list.addCString("one");
    EXPECT_STREQ(stringListAt(list, 0)->text(), "one");
    // An index out of range on either side gives null, so callers must check before using the
    // result.
    EXPECT_EQ(stringListAt(list, 1), nullptr);
    EXPECT_EQ(stringListAt(list, -1), nullptr);
    stringListAddString(list, SimpleString("two"), 1);
    StringList other;
    other.addCString("three");
    other.addCString("one");
    // Duplicates are kept: "one" is now in the list twice, at 0 and 3.
    stringListAppendCopies(list, other);
    ASSERT_EQ(list.count(), 4);
    EXPECT_STREQ(stringListAt(list, 3)->text(), "one");
    // True means the text was already there and false that it was added, so the count rises only
    // for "four", from 4 to 5.
    EXPECT_TRUE(stringListTryAddIfAbsent(list, SimpleString("two")));
    EXPECT_FALSE(stringListTryAddIfAbsent(list, SimpleString("four")));
    EXPECT_EQ(list.count(), 5);
    pathOperationPlaceholder();
}
