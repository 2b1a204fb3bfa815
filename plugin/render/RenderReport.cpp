/*
 * Turns a plug-in's state text and a song's note counts into the lines a musician reads after a
 * render. summarizeMulti parses the text as XML, accepts it only under the expected root element,
 * and collects each part's patch name and channel in a MultiSummary. partReportLines then sets
 * those channels against the note-ons counted per channel. Channels and parts are numbered from 0
 * throughout and become 1-based only in the printed text.
 */
#include "RenderReport.h"

#include "ValueConversions.h"
#include "XmlNesting.h"

#include <tinyxml.h>

#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kMultiRoot[] = "DadudOzuduv";
const char kPartElement[] = "SynthSubEngine";

// A stored float: eight hex digits of its bits.
bool hexFloat(const char* text, float& out)
{
    // The length is checked first because a null or shorter text must fall through to the caller's
    // decimal reading.
    if (!text || std::strlen(text) != 8)
        return false;
    char* end = nullptr;
    const unsigned long bits = std::strtoul(text, &end, 16);
    if (*end != 0)
        return false;
    // Eight hex digits fill exactly 32 bits, so the narrowing loses nothing; "3f800000" gives
    // 1.0f.
    const auto word = static_cast<std::uint32_t>(bits);
    std::memcpy(&out, &word, sizeof out);
    return true;
}

// The first element at or below `element`, in document order, that is named
// `tag` (any name when null) and carries the attribute (any when null).
const TiXmlElement* findElement(const TiXmlElement* element, const char* tag, const char* attribute)
{
    if ((!tag || std::strcmp(element->Value(), tag) == 0) && (!attribute || element->Attribute(attribute)))
        return element;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (const TiXmlElement* found = findElement(child, tag, attribute))
            return found;
    return nullptr;
}

// A stored choice: a float's eight hex digits, or the choice's number itself.
int choiceAttribute(const TiXmlElement* root, const char* name, int missing)
{
    const TiXmlElement* holder = findElement(root, nullptr, name);
    const char* text = holder ? holder->Attribute(name) : nullptr;
    float value = 0.0f;
    // The hex form is tried first, so eight digits such as "00000000" count as a float's bits,
    // while "3" is read as the number 3.
    if (hexFloat(text, value))
        return parameterValueToIndex(value);
    char* end = nullptr;
    const long number = text ? std::strtol(text, &end, 10) : 0;
    // An empty text leaves end at text and "3x" leaves end at the x; both give `missing`, as does
    // an absent attribute. The range is tested before the cast to int.
    return text && end != text && *end == 0 && number >= INT32_MIN && number <= INT32_MAX ? static_cast<int>(number)
                                                                                           : missing;
}

// Declared apart from its definition because GCC takes the format attribute only on a declaration;
// with it the compiler checks the arguments.
std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* format, ...)
{
    // Longer text is cut to 511 characters, so a very long patch name can lose the end of its
    // line.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace

bool summarizeMulti(const std::string& stateText, MultiSummary& out)
{
    out = MultiSummary{};
    TiXmlDocument document;
    // Only the text before the first zero byte is parsed; without one, find gives npos and substr
    // keeps everything.
    const std::string text = stateText.substr(0, stateText.find('\0'));
    if (!parseXmlText(document, text.c_str()))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), kMultiRoot) != 0)
        return false;
    out.mapMode = choiceAttribute(root, "mapMode", 0);
    int number = 0;
    for (const TiXmlElement* part = root->FirstChildElement(kPartElement); part;
         part = part->NextSiblingElement(kPartElement), ++number) {
        const TiXmlElement* entry = findElement(part, "ENTRYDESCR", nullptr);
        const char* name = entry ? entry->Attribute("name") : nullptr;
        PartSummary summary;
        summary.number = number;
        summary.patch = name ? name : "";
        char key[16];
        std::snprintf(key, sizeof key, "chan%d", number);
        // The key is looked up from the root, not inside the part: the second part reads "chan1".
        // An absent key or a value outside 0 to 15 ends as -1.
        const int channel = choiceAttribute(root, key, -1);
        summary.channel = channel >= 0 && channel < 16 ? channel : -1;
        out.parts.push_back(summary);
    }
    return true;
}

std::vector<std::string> partReportLines(const MultiSummary& multi, const int (&notesPerChannel)[16])
{
    std::vector<std::string> lines;
    bool taken[16] = {};
    for (const PartSummary& part : multi.parts) {
        // Two parts on one channel each report that channel's full count. The -1 must be tested
        // before it is used as an index.
        const int notes = part.channel >= 0 ? notesPerChannel[part.channel] : 0;
        if (part.channel >= 0)
            taken[part.channel] = true;
        if (part.patch.empty() && notes == 0)
            continue;
        const std::string name = part.patch.empty() ? "(unnamed patch)" : "\"" + part.patch + "\"";
        if (part.channel < 0)
            lines.push_back(line("part %d %s: no MIDI channel, no notes", part.number + 1, name.c_str()));
        else
            lines.push_back(line("part %d %s on MIDI channel %d: %d note%s", part.number + 1, name.c_str(),
                                 part.channel + 1, notes, notes == 1 ? "" : "s"));
    }
    int untaken = 0;
    std::string channels;
    for (int c = 0; c < 16; ++c)
        if (!taken[c] && notesPerChannel[c] > 0) {
            // With 3 notes on index 9 and 2 on index 11, both untaken, the line reads "5 notes on
            // MIDI channels 10, 12 reached no part"; the comma in the list selects the plural.
            untaken += notesPerChannel[c];
            channels += (channels.empty() ? "" : ", ") + std::to_string(c + 1);
        }
    if (untaken > 0)
        lines.push_back(line("%d note%s on MIDI channel%s %s reached no part", untaken, untaken == 1 ? "" : "s",
                             channels.find(',') == std::string::npos ? "" : "s", channels.c_str()));
    else
        lines.push_back("no note was on a channel without a part");
    if (multi.mapMode != 0)
        lines.push_back(line("the input mapper (mode %d) chose the parts that played, not the channels above",
                             multi.mapMode));
    return lines;
}
