/*
 * Pins down the string class and its helper functions: buffer sizes, searching, replacing, XML
 * escaping, UTF-8 and version numbers. Capacities are compared exactly because constructors,
 * assignment and appending each size the buffer by their own rule, always with room for the
 * terminator. A string without a buffer is a state of its own, distinct from an empty one, though
 * both read as "". Several tests pass a string's own text back to it, where the source lies in the
 * buffer being changed. Escaping and UTF-8 are also checked against TinyXML and Python, not just
 * against the class itself.
 */
#include "SimpleString.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TestSupport.h"

TEST(SimpleString, ConstructorsChooseTheirBufferSizes)
{
    SimpleString plain;
    EXPECT_EQ(plain.capacity(), 1024u);
    EXPECT_STREQ(plain.text(), "");
    EXPECT_EQ(SimpleString(SimpleString::reserve1024).capacity(), 1024u);
    EXPECT_EQ(SimpleString(SimpleString::reserve256).capacity(), 256u);

    SimpleString exact("hello");
    EXPECT_EQ(exact.capacity(), 6u);
    EXPECT_EQ(exact.length(), 5);

    // A null text allocates nothing, yet text() still returns a readable empty string. The cast
    // picks the overload for characters.
    SimpleString none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_FALSE(none.isAllocated());
    EXPECT_STREQ(none.text(), "");

    SimpleString in256("abc", SimpleString::reserve256);
    EXPECT_EQ(in256.capacity(), 256u);
    EXPECT_STREQ(in256.text(), "abc");
    // The reserve is a minimum, not a limit: 300 characters and the terminator need 301 bytes,
    // more than 256.
    SimpleString longIn256(std::string(300, 'x').c_str(), SimpleString::reserve256);
    EXPECT_EQ(longIn256.capacity(), 301u);
    SimpleString zeroed("abc", SimpleString::zeroed);
    EXPECT_EQ(zeroed.capacity(), 4u);

    // A copy is sized to the text and not to the source's buffer, so 256 bytes shrink to 3 + 1 =
    // 4.
    SimpleString copy(in256);
    EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_STREQ(copy.text(), "abc");
    SimpleString copyOfNone(none);
    EXPECT_FALSE(copyOfNone.isAllocated());
}

TEST(SimpleString, AssignmentReusesOrReplacesTheBufferExactly)
{
    SimpleString s(nullptr, SimpleString::zeroed);
    s = "";
    EXPECT_EQ(s.capacity(), 1u);
    EXPECT_EQ(s.length(), 0);
    s = "abcdef";
    EXPECT_EQ(s.capacity(), 7u);
    s = "ab";
    EXPECT_EQ(s.capacity(), 7u) << "assignment never shrinks";
    EXPECT_STREQ(s.text(), "ab");
    // Assigning null releases the buffer, unlike assigning "", which keeps or allocates at least
    // one byte.
    s.assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_STREQ(s.text(), "");

    SimpleString unallocated(nullptr, SimpleString::zeroed);
    SimpleString target(nullptr, SimpleString::zeroed);
    target = unallocated;
    EXPECT_EQ(target.capacity(), 1u) << "an unallocated source assigns the empty text";

    SimpleString suffix("hello world");
    // The source is the tail of the string's own buffer, so the overlapping text has to be moved
    // without being freed or overwritten first. The old capacity of 11 + 1 = 12 remains.
    suffix.assign(suffix.text() + 6);
    EXPECT_STREQ(suffix.text(), "world");
    EXPECT_EQ(suffix.capacity(), 12u);
    suffix = suffix;
    EXPECT_STREQ(suffix.text(), "world");

    SimpleString viaPointer(nullptr, SimpleString::zeroed);
    viaPointer.assign(&suffix);
    EXPECT_STREQ(viaPointer.text(), "world");
    viaPointer.assign(static_cast<const SimpleString*>(nullptr));
    EXPECT_FALSE(viaPointer.isAllocated());
}

TEST(SimpleString, AppendingDoublesWhatIsNeeded)
{
    SimpleString s(nullptr, SimpleString::zeroed);
    // Growth takes twice the bytes needed, terminator included: 3 + 1 = 4 gives 8. Adding "d"
    // needs 5 and fits, so the buffer stays where it is; "efghi" raises the need to 10 and the
    // capacity to 20.
    s.append("abc");
    EXPECT_EQ(s.capacity(), 8u);
    char* buffer = s.buffer();
    s.append("d");
    EXPECT_EQ(s.capacity(), 8u);
    EXPECT_EQ(s.buffer(), buffer);
    s.append("efghi");
    EXPECT_EQ(s.capacity(), 20u);
    EXPECT_STREQ(s.text(), "abcdefghi");

    SimpleString empty(nullptr, SimpleString::zeroed);
    empty.append(static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty.isAllocated());
    empty.appendN("abc", 0);
    EXPECT_FALSE(empty.isAllocated());
    // Appending "" does allocate, since the terminator alone needs 1 byte, doubled to 2. A null
    // text or a count of zero returns before that.
    empty.append("");
    EXPECT_EQ(empty.capacity(), 2u);

    SimpleString n(nullptr, SimpleString::zeroed);
    n.appendN("abc", 2);
    EXPECT_STREQ(n.text(), "ab");
    // A count beyond the end of the text stops at its terminator.
    n.appendN("xyz", 100);
    EXPECT_STREQ(n.text(), "abxyz");

    SimpleString self("ab");
    // The first append needs 5 bytes and moves the text to a buffer of 10 while reading from it;
    // the second needs 9 and works in place. Both must read just the old text, or the copy would
    // chase its own end.
    self.append(self);
    self.append(self.text());
    EXPECT_STREQ(self.text(), "abababab");
}

TEST(SimpleString, AppendFormatNeverCutsOrOverruns)
{
    SimpleString s("x=");
    s.appendFormat("%d-%s", 42, "y");
    EXPECT_STREQ(s.text(), "x=42-y");

    const std::string big(20000, 'q');
    SimpleString large(nullptr, SimpleString::zeroed);
    large.appendFormat("<%s>", big.c_str());
    EXPECT_EQ(large.length(), 20002);
    EXPECT_EQ(std::string(large.text()), "<" + big + ">");

    SimpleString ownText("abc");
    // All three arguments point into the buffer that is about to grow, so the formatting has to be
    // finished before that buffer is changed or released.
    ownText.appendFormat("%s%s%s", ownText.text(), ownText.text(), ownText.text());
    EXPECT_STREQ(ownText.text(), "abcabcabcabc");

    SimpleString nullFormat(nullptr, SimpleString::zeroed);
    // A null format adds nothing but still leaves the string allocated.
    nullFormat.appendFormat(nullptr);
    EXPECT_TRUE(nullFormat.isAllocated());
    EXPECT_STREQ(nullFormat.text(), "");
}

TEST(SimpleString, PrependAndCopyTo)
{
    SimpleString s("world");
    s.prepend("hello ");
    EXPECT_STREQ(s.text(), "hello world");
    s.prepend(nullptr);
    EXPECT_STREQ(s.text(), "hello world");
    char out[32];
    s.copyTo(out);
    EXPECT_STREQ(out, "hello world");
}

TEST(SimpleString, EqualityDistinguishesUnallocatedStrings)
{
    SimpleString a(nullptr, SimpleString::zeroed), b(nullptr, SimpleString::zeroed);
    // Two strings without a buffer do not count as equal, whereas two empty ones do. An
    // unallocated string is not less than another either.
    EXPECT_EQ(a.equals(b), 0);
    SimpleString c(""), d("");
    EXPECT_EQ(c.equals(d), 1);
    EXPECT_EQ(SimpleString("b").greaterThan(SimpleString("a")), 1);
    EXPECT_EQ(SimpleString("a").lessThan(SimpleString("b")), 1);
    EXPECT_EQ(a.lessThan(SimpleString("b")), 0);
    EXPECT_LT(SimpleString("abc").compare("abd"), 0);
    EXPECT_EQ(SimpleString("abc").compare(SimpleString("abc")), 0);
    // The sign is that of the other text against the own text.
    EXPECT_GT(SimpleString("abc").compareNoCase("ABD"), 0);
    EXPECT_EQ(SimpleString("abc").compareNoCase("ABC"), 0);
    EXPECT_EQ(SimpleString("abc").compareNoCase(static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(SimpleString("abc").compareNoCase(static_cast<const SimpleString*>(nullptr)), 1);
}

TEST(SimpleString, PrefixSuffixAndSearches)
{
    SimpleString s("abcdef");
    // The second argument switches case off when it is 1; without it the comparison is exact.
    EXPECT_EQ(s.startsWith("ABC", 1), 1);
    EXPECT_EQ(s.startsWith("ABC", 0), 0);
    EXPECT_EQ(s.startsWith("abc"), 1);
    EXPECT_EQ(s.startsWith(""), 1);
    EXPECT_EQ(s.startsWith("abcdefg"), 0);
    EXPECT_EQ(s.startsWith(SimpleString("ABCD"), 1), 1);
    EXPECT_EQ(s.endsWith("def"), 1);
    EXPECT_EQ(s.endsWith("DEF"), 0);
    EXPECT_EQ(s.endsWith(""), 1);
    EXPECT_EQ(s.find("cd"), 2);
    EXPECT_EQ(s.find("x"), -1);
    EXPECT_EQ(s.findChar('d', 0), 3);
    EXPECT_EQ(s.findChar('a', 1), -1);
    // A start equal to the length is allowed and finds nothing.
    EXPECT_EQ(s.findChar('a', 6), -1);
    EXPECT_EQ(SimpleString(nullptr, SimpleString::zeroed).findChar('a', 0), -1);

    const char* text = "Grand Piano";
    // The result points into the searched text, here past the six characters of "Grand ", so it is
    // valid only as long as that text.
    EXPECT_EQ(findIgnoringCase(text, "PIANO"), text + 6);
    EXPECT_EQ(findIgnoringCase(text, ""), text);
    EXPECT_EQ(findIgnoringCase(text, "organ"), nullptr);
    EXPECT_EQ(findIgnoringCase(nullptr, "a"), nullptr);
    EXPECT_EQ(findIgnoringCase(text, nullptr), nullptr);
}

TEST(SimpleString, ContainsWordsReturnsZeroOnAMatch)
{
    SimpleString own("Grand Piano");
    // With 0 as the second argument one matching word is enough; with 1 every word must match, so
    // the missing "soft" turns the result into 1. Commas, spaces and tabs separate words.
    EXPECT_EQ(own.containsWords("piano, soft", 0), 0);
    EXPECT_EQ(own.containsWords("piano, soft", 1), 1);
    EXPECT_EQ(own.containsWords("grand\tpiano", 1), 0);
    EXPECT_EQ(own.containsWords("organ", 0), 1);
    // A word containing the whole own text also matches.
    EXPECT_EQ(SimpleString("pad").containsWords("softpads", 0), 0);
    EXPECT_EQ(own.containsWords(static_cast<const char*>(nullptr), 0), 1);
    EXPECT_EQ(own.containsWords("", 1), 1);
    EXPECT_EQ(SimpleString("").containsWords("x", 0), 1);
    // Only delimiters: no words at all.
    EXPECT_EQ(own.containsWords(" ,, ", 1), 0);
    EXPECT_EQ(own.containsWords(" ,, ", 0), 1);
}

TEST(SimpleString, FirstNumber)
{
    EXPECT_FLOAT_EQ(SimpleString("Level -3.5dB").firstNumber(), -3.5f);
    // FLT_MAX means that no number was found, since 0 could be a real result.
    EXPECT_EQ(SimpleString("abc").firstNumber(), FLT_MAX);
    EXPECT_FLOAT_EQ(SimpleString("x1e2").firstNumber(), 100.0f);
    EXPECT_EQ(SimpleString("").firstNumber(), FLT_MAX);
}

TEST(SimpleString, InPlaceChanges)
{
    SimpleString s("AbC\r\nD");
    s.toLowerCase();
    EXPECT_STREQ(s.text(), "abc\r\nd");
    // Carriage return and line feed each become one space, so the length stays the same.
    s.replaceLineBreaksWithSpaces();
    EXPECT_STREQ(s.text(), "abc  d");

    SimpleString r("aXbXXc");
    r.replaceAll("X", "YY");
    EXPECT_STREQ(r.text(), "aYYbYYYYc");
    // Matches are taken from left to right without rescanning the result: the four Y shrink to
    // two, not to one.
    r.replaceAll("YY", "Y");
    EXPECT_STREQ(r.text(), "aYbYYc");
    // A null pattern or replacement leaves the text alone. The C function tested below differs:
    // there a null replacement deletes each match.
    r.replaceAll(nullptr, "z");
    r.replaceAll("Y", nullptr);
    EXPECT_STREQ(r.text(), "aYbYYc");

    SimpleString t("a/b/c");
    // Cuts before the last separator, which goes too; without a match the text is kept whole.
    t.truncateAtLast("/");
    EXPECT_STREQ(t.text(), "a/b");
    t.truncateAtLast("x");
    EXPECT_STREQ(t.text(), "a/b");
    EXPECT_EQ(t.length(), 3);

    SimpleString u("a b c");
    u.encodeSpacesForUrl();
    EXPECT_STREQ(u.text(), "a%20b%20c");

    SimpleString w("  x y  ");
    trimWhitespace(w);
    EXPECT_STREQ(w.text(), "x y");
    EXPECT_EQ(w.length(), 3);
    SimpleString blanks("   ");
    trimWhitespace(blanks);
    EXPECT_STREQ(blanks.text(), "");
    EXPECT_EQ(blanks.length(), 0);
}

TEST(SimpleString, ReplaceAllInCString)
{
    struct Case { const char* text; const char* pattern; const char* replacement; const char* expected; };
    const Case cases[] = {
        {"aaa", "a", "bb", "bbbbbb"},
        {"aaaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},
        {"abc", nullptr, "x", "abc"},
        {"abcb", "b", nullptr, "ac"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        // The result is a separate block that the caller releases with free, even when nothing was
        // replaced. A null text is the one case here that returns null.
        char* result = replaceAllInCString(c.text, c.pattern, c.replacement);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.expected) << c.text;
        free(result);
    }
    EXPECT_EQ(replaceAllInCString(nullptr, "a", "b"), nullptr);
}

TEST(SimpleString, CharDoublingRoundTrips)
{
    SimpleString s("a;b^c");
    // Each ';' becomes a single '^' and each '^' already present is doubled, so "a;b^c" turns into
    // "a^b^^c". The way back reads a pair as a real '^' and a single one as ';'.
    s.replaceCharDoublingExisting(';', '^');
    EXPECT_STREQ(s.text(), "a^b^^c");
    s.replaceCharUnlessDoubled(';', '^');
    EXPECT_STREQ(s.text(), "a;b^c");

    SimpleString only("x=y=z");
    only.replaceCharDoublingExisting('=', '~');
    EXPECT_STREQ(only.text(), "x~y~z");
    only.replaceCharUnlessDoubled('=', '~');
    EXPECT_STREQ(only.text(), "x=y=z");

    // The scheme cannot tell a replaced byte followed by a `to` (or by another
    // replaced byte) from a doubled `to`; these samples avoid that.
    const char* samples[] = {"a^^b;c", ";x;y^", "plain", "^", ""};
    for (const char* sample : samples) {
        SimpleString r(sample);
        r.replaceCharDoublingExisting(';', '^');
        EXPECT_EQ(r.findChar(';', 0), -1);
        r.replaceCharUnlessDoubled(';', '^');
        EXPECT_STREQ(r.text(), sample);
    }
}

TEST(SimpleString, XmlEscapingAndDecoding)
{
    SimpleString s("a<b");
    EXPECT_TRUE(s.escapeXml());
    EXPECT_STREQ(s.text(), "a&#60;b");
    SimpleString all("<>&\"'\r\n");
    EXPECT_TRUE(all.escapeXml());
    EXPECT_STREQ(all.text(), "&#60;&#62;&#38;&#34;&#39;&#13;&#10;");
    SimpleString plain("plain");
    EXPECT_FALSE(plain.escapeXml());
    EXPECT_STREQ(plain.text(), "plain");
    // Null means that nothing needed escaping, so a caller can go on using the original text
    // without a copy.
    EXPECT_EQ(plain.escapedXmlCopy(), nullptr);

    struct Case { const char* input; bool changed; const char* output; };
    // The result does not say whether the text differs: "&nope; x" gives true yet stays the same.
    // "&lt;" is decoded when more text follows, but at the end of "x&lt;" it is left as it is.
    const Case cases[] = {
        {"&#60;", true, "<"},
        {"x&lt;", false, "x&lt;"},
        {"&#zz;y", true, "#zz;y"},
        {"&lt;&gt;&amp;&quot;&apos;.", true, "<>&\"'."},
        {"&#x41;&#66;!", true, "AB!"},
        {"&nope; x", true, "&nope; x"},
        {"&#;abcd", true, "abcd"},  // a reference to code 0 adds nothing
        {"no entity", false, "no entity"},
    };
    for (const Case& c : cases) {
        SimpleString t(c.input);
        EXPECT_EQ(t.unescapeXmlEntities(), c.changed) << c.input;
        EXPECT_STREQ(t.text(), c.output) << c.input;
        // The stored length has to follow the shortened text, or later appends would start at the
        // wrong place.
        EXPECT_EQ(static_cast<int>(strlen(t.text())), t.length());
    }
    EXPECT_TRUE(needsXmlEscape("a\nb"));
    EXPECT_FALSE(needsXmlEscape("ab"));
    EXPECT_FALSE(needsXmlEscape(nullptr));
    EXPECT_TRUE(isPrintableOrLineBreak('a'));
    EXPECT_TRUE(isPrintableOrLineBreak('\n'));
    EXPECT_FALSE(isPrintableOrLineBreak('\t'));
}

TEST(SimpleString, EscapedTextSurvivesTinyXmlAsAnAttribute)
{
    std::string everyByte;
    // Starts at 1 because a zero byte would end the string, and stops below 128 to stay within
    // ASCII.
    for (int c = 1; c < 128; ++c)
        everyByte.push_back(static_cast<char>(c));
    const char* texts[] = {"a<b>c", "Tom & \"Jerry\" 'said'", "line\none\r\ntwo", everyByte.c_str()};
    for (const char* original : texts) {
        SimpleString value(original);
        value.escapeXml();
        const std::string document = std::string("<e a=\"") + value.text() + "\"/>";
        TiXmlDocument xml;
        // The legacy encoding makes TinyXML treat the text as single bytes and write decoded
        // references back as single bytes.
        xml.Parse(document.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        ASSERT_FALSE(xml.Error()) << xml.ErrorDesc();
        const char* parsed = xml.RootElement()->Attribute("a");
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(std::string(parsed), std::string(original));

        // The same escaped text is also decoded by the class's own method, which must agree with
        // the parser.
        SimpleString back(value);
        back.unescapeXmlEntities();
        EXPECT_STREQ(back.text(), original);
    }
}

TEST(SimpleString, Utf8MatchesAnIndependentEncoder)
{
    const std::string dir = brastel::test::makeTempDir("utf8");
    const std::string file = dir + "/all.bin";
    // Python writes all code points from 1 to 0x10FFFF in UTF-8. The range includes the
    // surrogates, which its strict encoder refuses; "surrogatepass" encodes them as three bytes,
    // as appendUtf8 is expected to do.
    const std::string script =
        "import sys; open(sys.argv[1], 'wb').write(''.join(chr(c) for c in range(1, 0x110000))"
        ".encode('utf-8', 'surrogatepass'))";
    ASSERT_EQ(brastel::test::runCommand("python3 -c \"" + script + "\" " + file), 0);
    const std::string expected = brastel::test::readFileBytes(file);
    ASSERT_FALSE(expected.empty());

    SimpleString s(nullptr, SimpleString::zeroed);
    for (uint32_t c = 1; c < 0x110000; ++c)
        s.appendUtf8(c);
    // The lengths must match before memcmp reads both buffers. Both sides hold 127 * 1 + 1920 * 2
    // + 63488 * 3 + 1048576 * 4 = 4388735 bytes.
    ASSERT_EQ(static_cast<size_t>(s.length()), expected.size());
    EXPECT_TRUE(memcmp(s.text(), expected.data(), expected.size()) == 0);

    // Each byte is appended on its own: growth rule 2 per byte.
    SimpleString one(nullptr, SimpleString::zeroed);
    one.appendUtf8(0x20AC);
    EXPECT_STREQ(one.text(), "\xE2\x82\xAC");
    // The first byte needs 2 with its terminator and gets 4, which also holds the other two.
    // Appending all three at once would have doubled 4 to 8.
    EXPECT_EQ(one.capacity(), 4u);
}

TEST(SimpleString, VersionNumbers)
{
    struct Case { const char* text; int value; };
    // The value is major * 10000 + minor * 100 + patch, so 1.2.3 gives 10203. Missing parts count
    // as 0, parts after the third are ignored, and a text without digits gives -1.
    const Case cases[] = {
        {"Version 1.2.3", 10203}, {"1.2", 10200}, {"beta", -1}, {"1.5.0", 10500}, {"2", 20000},
        {"v10.20.30.40.50.60.70", 102030}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionNumber(c.text), c.value) << c.text;
    EXPECT_EQ(versionNumber(static_cast<const char*>(nullptr)), -1);

    int major = 0, minor = 0, patch = 0;
    parseVersionNumbers("x 4.7", &major, &minor, &patch);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 7);
    // Here a missing part is reported as -1 and not as 0, so "4.7" can be told from "4.7.0".
    EXPECT_EQ(patch, -1);
    // A null text sets the outputs to -1, overwriting earlier values, and a null output pointer is
    // skipped.
    parseVersionNumbers(static_cast<const SimpleString*>(nullptr), &major, nullptr, &patch);
    EXPECT_EQ(major, -1);
    EXPECT_EQ(patch, -1);
    // A part of 500 digits fits no int. The test asks only that the call returns and that the
    // major number before it is still read.
    const std::string longText = "1." + std::string(500, '9');
    parseVersionNumbers(longText.c_str(), &major, &minor, nullptr);
    EXPECT_EQ(major, 1);
}
