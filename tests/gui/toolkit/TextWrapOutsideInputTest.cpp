// Description texts written by python3 (CR + LF pairs, lone CRs and LFs, tabs, runs of
// blanks, ISO-8859-1 accents, words longer than a line) wrapped by the text list and
// by an independent greedy wrap in python3 that measures with the same fixed advance:
// six units a UTF-8 byte with a context, 12 x 8 / 10 units a character without.
#include "KitTestSupport.h"
#include "TestSupport.h"
#include "TextList.h"

#include "DrawContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace textwrapoutside {

// Writes 40 case files from a fixed seed. Each holds a header of width, indent and context flag,
// then the text and the expected lines in hex, one per row, because raw CR and LF would break the
// line-by-line reading below. A line keeps the blank or break character that ends it, and the
// second half of a break pair is dropped: "ab\r\ncd" gives "ab\r" and "cd". A word with no blank
// to fall back on is cut after the character that reaches the limit. With width 70 and indent 9
// the limit is 55, reached at the tenth measured byte (60) or the sixth estimated character (57).
const char* const kScript = R"(
import random, sys
folder = sys.argv[1]
random.seed(125)
accents = [c for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)]

def word():
    n = random.choice([1, 2, 3, 5, 8, 13, 30, 70])
    out = bytearray()
    for _ in range(n):
        out.append(random.choice(accents) if random.random() < 0.15 else random.choice(b'abcdefghijklmnopqrstuvwxyz'))
    return bytes(out)

def description():
    parts = []
    for _ in range(random.randint(5, 120)):
        parts.append(word())
        parts.append(random.choice([b' ', b' ', b' ', b'  ', b'\t', b'\r\n', b'\n\r', b'\r', b'\n', b'\r\n\r\n', b', ']))
    return b''.join(parts)

# The rule: from a start s, scan on to a line break or the text's end, or to the first
# position whose piece s..i reaches the limit; then look back from there to s + 2 for a
# blank to end the line. A CR LF or LF CR pair is one break.
def wrap(text, limit, width):
    lines = []
    s = 0
    n = len(text)
    while s < n:
        i = s
        end = None
        while True:
            if i == n:
                end = n - 1
                break
            if text[i] in (10, 13):
                end = i
                break
            if width(text[s:i + 1]) >= limit:
                end = i
                lowest = i if i <= s + 2 else s + 2
                for j in range(i, lowest - 1, -1):
                    if text[j] == 32:
                        end = j
                        break
                break
            i += 1
        lines.append(text[s:end + 1])
        s = end + 1
        if text[end] in (10, 13) and s < n and text[s] in (10, 13) and text[s] != text[end]:
            s += 1
    return lines

measured = lambda piece: 6 * len(piece.decode('latin-1').encode('utf-8'))
estimated = lambda piece: 12 * len(piece) * 8 // 10
for k in range(40):
    text = description()
    list_width = random.choice([70, 133, 210, 300, 517])
    indent = random.choice([0, 4, 9])
    with_context = k % 2 == 0
    limit = int(list_width - (indent + 6))
    lines = wrap(text, limit, measured if with_context else estimated)
    with open('%s/case%02d.txt' % (folder, k), 'wb') as f:
        f.write(b'%d %d %d\n' % (list_width, indent, 1 if with_context else 0))
        f.write(text.hex().encode() + b'\n')
        for line in lines:
            f.write(line.hex().encode() + b'\n')
)";

// Turns each pair of hex digits into one byte, so "0d0a" becomes CR LF. An empty string gives an
// empty result, an odd last digit is ignored, and a character that is no hex digit makes std::stoi
// throw.
std::string fromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs the script once, then wraps each case's text in a fresh list and compares all the lines in
// one go, so a missing or extra line fails as well as a wrong one.
TEST(TextListWrapping, DescriptionsFromPythonWrapAsAnIndependentGreedyWrapDoes)
{
    kittest::KitScope scope;
    // Half the font size per byte: 0.5 x 12 is the 6 that the script's measure uses, so the
    // factor, the font size and the script must change together.
    kit::FixedAdvanceMeasurer measurer(0.5);
    kit::setTextMeasurer(&measurer);
    kit::FontDesc font("ArialMT", 12);
    const std::string folder = brastel::test::makeTempDir("textwrap");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before python3 is started on it.
    std::ofstream(folder + "/make.py") << kScript;
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/python3 " + folder + "/make.py " + folder), 0);
    kit::DrawContext context(600, 400);
    int compared = 0, withBreakPairs = 0, withAccents = 0, withTabs = 0;
    for (int k = 0; k < 40; ++k) {
        char name[32];
        // The two-digit number must match the '%s/case%02d.txt' pattern the script writes with.
        std::snprintf(name, sizeof name, "/case%02d.txt", k);
        std::ifstream in(folder + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        int width = 0, indent = 0, withContext = 0;
        std::string header, hexText;
        std::getline(in, header);
        std::istringstream(header) >> width >> indent >> withContext;
        std::getline(in, hexText);
        std::vector<std::string> expected;
        // Reads to the end of the file. No expected line is empty, since the script puts at least
        // one character into each.
        for (std::string line; std::getline(in, line);)
            expected.push_back(fromHex(line));
        const std::string text = fromHex(hexText);
        // Counts texts, not occurrences: a text with several CR LF pairs adds one.
        withBreakPairs += text.find("\r\n") != std::string::npos;
        withTabs += text.find('\t') != std::string::npos;
        // The loop variable has to be unsigned: where char is signed, an accent such as 0xE9 would
        // be negative and never reach 0xC0.
        for (unsigned char c : text)
            if (c >= 0xC0) {
                ++withAccents;
                break;
            }

        SCOPED_TRACE(std::string(name) + " width " + std::to_string(width) + " indent " + std::to_string(indent));
        auto* list = new TextList(0, 0, nullptr, 1, nullptr, width, 140, 0, 0, 0, false, 0, &font, 14, false, indent);
        // Even cases pass the context and are measured, odd ones pass null and use the estimate,
        // as the header's flag says. The script puts no zero byte into a text, so c_str() hands
        // over all of it.
        list->setText(text.c_str(), withContext ? &context : nullptr, true);
        std::vector<std::string> lines;
        SimpleString line("", SimpleString::zeroed);
        for (int i = 0; i < list->lineCount(); ++i) {
            list->getLineText(i, line);
            lines.emplace_back(line.text());
        }
        EXPECT_EQ(lines, expected);
        list->forget();
        ++compared;
    }
    // The measurer is a local of this test, so the kit must let go of it before the test returns.
    kit::setTextMeasurer(nullptr);
    EXPECT_EQ(compared, 40);
    // The texts hold what they are meant to.
    EXPECT_GT(withBreakPairs, 10);
    // Guards against a changed generator that would leave the comparison passing on texts without
    // the awkward characters.
    EXPECT_GT(withAccents, 30);
    EXPECT_GT(withTabs, 10);
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

} // namespace textwrapoutside
