/*
 * Reads numbers and layer names out of recording and EXS file names, and formats the names of
 * exported samples and round-robin folders. The recording readers split a name into pieces and
 * take values by position or prefix, while the EXS check looks at fixed character offsets. Numbers
 * go through atoi, so a piece without a leading number reads as 0. Names count round robins from
 * 1, the readers store them from 0. Nothing is kept between calls: results go to the caller's
 * arguments, which may be partly written when a reader returns false, and warnings are appended to
 * the caller's text.
 */
#include "SampleNameRules.h"

#include "StringList.h"
#include "ZoneRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The name split at each of the separators, empty pieces left out.
std::vector<std::string> splitSampleName(const char* name, const char* separators)
{
    std::vector<std::string> pieces;
    std::string piece;
    // A null name is treated as an empty one and yields no pieces, so the callers refuse it
    // through their piece count.
    for (const char* c = name ? name : ""; *c; ++c) {
        // The loop stops before the terminator, which strchr would otherwise report as a
        // separator.
        if (std::strchr(separators, *c)) {
            // Neighbouring separators collapse: "36--47" gives two pieces, so an empty field moves
            // the later ones forward by one place.
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(*c);
        }
    }
    // The last piece has no separator after it and must be added here.
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

bool pieceStartsWith(const std::string& piece, const char* prefix, std::size_t minimumLength)
{
    // The minimum length makes sure that text follows the prefix, so "bn" needs at least one more
    // character and "rr" at least two.
    return piece.size() >= minimumLength && piece.compare(0, std::strlen(prefix), prefix) == 0;
}

std::int32_t clampToMidi(std::int32_t value) { return std::min<std::int32_t>(127, std::max<std::int32_t>(0, value)); }

} // namespace

bool parseZoneName(const char* name, ZoneRecord& record, SimpleString& messages)
{
    const std::vector<std::string> pieces = splitSampleName(name, "-_");
    // The first four pieces have no prefix and are known only by their position. Since "-" is a
    // separator, none of them can carry a minus sign.
    if (pieces.size() < 4)
        return false;
    record.minKey = std::atoi(pieces[0].c_str());
    record.maxKey = std::atoi(pieces[1].c_str());
    record.minVelocity = std::atoi(pieces[2].c_str());
    record.maxVelocity = std::atoi(pieces[3].c_str());
    bool hasBaseNote = false;
    // The prefixed pieces may come in any order. A repeated prefix overwrites the earlier value,
    // and a piece with an unknown prefix is ignored.
    for (std::size_t i = 4; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (pieceStartsWith(piece, "bn", 3)) {
            record.baseNote = std::atoi(piece.c_str() + 2);
            hasBaseNote = true;
        } else if (pieceStartsWith(piece, "rr", 4)) {
            // Names count from 1 and the record from 0, so "rr02" is stored as 1.
            record.roundRobin = std::atoi(piece.c_str() + 2) - 1;
        } else if (pieceStartsWith(piece, "cal", 4)) {
            const int value = std::atoi(piece.c_str() + 3);
            // The length of the piece decides the number of decimals: "cal1003" has 7 characters
            // and gives 1003 / 1000 = 1.003, "cal10035" has 8 and gives 10035 / 10000 = 1.0035.
            record.a440 = static_cast<float>(value) / (piece.size() > 7 ? 10000.0f : 1000.0f);
        } else if (pieceStartsWith(piece, "lev", 4)) {
            const int value = std::atoi(piece.c_str() + 3);
            // "lev0950" gives 0.95. A level of 0 stands for 6.0, which lies above the limit of 4.0
            // below and so also appends the level warning.
            record.level = value == 0 ? 6.0f : static_cast<float>(value) / 1000.0f;
        } else if (pieceStartsWith(piece, "ly", 4)) {
            record.layerName.assign(piece.c_str() + 2);
        }
    }
    if (!hasBaseNote)
        return false;
    // Without a "cal" or "lev" piece these checks see the values the record held before the call.
    if (record.a440 < 0.5f || record.a440 > 1.5f)
        messages.appendFormat("Pitch calibration value is suspicious %s.\n", name);
    if (record.level < 0.2f || record.level > 4.0f)
        messages.appendFormat("Volume Level value is suspicious %s.\n", name);
    record.minKey = clampToMidi(record.minKey);
    record.maxKey = clampToMidi(record.maxKey);
    record.minVelocity = clampToMidi(record.minVelocity);
    record.maxVelocity = clampToMidi(record.maxVelocity);
    return true;
}

void micLayerName(const char* code, const char* wholePiece, SimpleString& layerName, SimpleString& messages)
{
    static const struct {
        const char* code;
        const char* layer;
    } kMicrophones[] = {
        {"OH", "Overhead Mics"},  {"AM", "Ambient Mics"},      {"RM", "Room Mics"},
        {"BT", "Snare Bottom Mic"}, {"SB", "Snare Bottom Mic"}, {"CI", "Close Inside Mic"},
        {"CO", "Close Outside Mic"}, {"TP", "Top Mic"},         {"CL", "Close Mic"},
        {"1C", "Close Mic"},      {"2C", "Close Mic"},         {"3C", "Close Mic"},
        {"4C", "Close Mic"},      {"MX", "Stereo Mix"},
    };
    // The comparison is exact and case-sensitive, so "oh" is not found and becomes its own layer
    // name.
    const char* wanted = code ? code : "";
    for (const auto& microphone : kMicrophones) {
        if (std::strcmp(microphone.code, wanted) == 0) {
            layerName.assign(microphone.layer);
            return;
        }
    }
    layerName.assign(wanted);
    messages.appendFormat("Warning: unknown layer %s\n", wholePiece ? wholePiece : wanted);
}

bool isValidVelocityRange(std::int32_t minimum, std::int32_t maximum)
{
    // The last condition refuses the range 0 to 0, which is also what two texts without digits
    // turn into.
    return minimum >= 0 && minimum <= maximum && maximum <= 127 && maximum >= 1;
}

std::int32_t storedRoundRobin(std::int32_t number, const char* piece, SimpleString& messages)
{
    if (number >= 1)
        return number - 1;
    messages.appendFormat("Warning: invalid round robin number %s; must be 01 or larger\n", piece ? piece : "");
    return number;
}

bool parseKitSampleName(const char* fileName, KitSampleName& out, SimpleString& messages)
{
    // Only "-" separates here, so a stack name such as "Kick_1" and the range "001_127" each stay
    // in one piece.
    const std::vector<std::string> pieces = splitSampleName(fileName, "-");
    if (pieces.size() < 5) {
        messages.appendFormat("Warning: sample name %s has fewer than five parts; skipping it\n",
                              fileName ? fileName : "");
        return false;
    }
    // The first character of the piece is not part of the code: "xOH" is looked up as "OH", while
    // a warning shows the whole piece.
    micLayerName(pieces[0].c_str() + 1, pieces[0].c_str(), out.layerName, messages);
    out.stackName.assign(pieces[1].c_str());
    // As in 001_127: the minimum is the first three characters, the maximum
    // everything from the fifth on.
    const std::string& range = pieces[3];
    const std::string minimumText = range.substr(0, 3);
    // A range of four characters or fewer has no maximum; the empty text reads as 0 and the range
    // check then refuses the name.
    const std::string maximumText = range.size() > 4 ? range.substr(4) : std::string();
    out.minVelocity = std::atoi(minimumText.c_str());
    out.maxVelocity = std::atoi(maximumText.c_str());
    if (!isValidVelocityRange(out.minVelocity, out.maxVelocity)) {
        messages.appendFormat("Warning: invalid min/max values %s %s\n", minimumText.c_str(), maximumText.c_str());
        return false;
    }
    // atoi stops at the first character that is no digit, so "01.wav" reads as 1 and is stored as
    // 0.
    out.roundRobin = storedRoundRobin(std::atoi(pieces[4].c_str()), pieces[4].c_str(), messages);
    return true;
}

bool parsePlainSampleName(const char* fileName, const StringList* layerValues, PlainSampleName& out,
                          SimpleString& messages)
{
    // The range is split too, so minimum and maximum are pieces 2 and 3 and the round robin is
    // piece 4. An underscore in the first two parts would shift all three.
    const std::vector<std::string> pieces = splitSampleName(fileName, "-_");
    if (pieces.size() < 5) {
        messages.appendFormat("Warning: sample name %s has fewer than five parts; skipping it\n",
                              fileName ? fileName : "");
        return false;
    }
    out.layerCode.assign(pieces[0].c_str());
    out.layerName.assign(pieces[0].c_str());
    for (int i = 0; layerValues && i < layerValues->count(); ++i) {
        const char* value = layerValues->textAt(i);
        const char* dash = std::strchr(value, '-');
        // The code may stand anywhere in the value, also after the dash. With the code "Close",
        // the value "Close-Near Mic" gives the layer name "Near Mic".
        if (dash && std::strstr(value, pieces[0].c_str()))
            out.layerName.assign(dash + 1);
    }
    out.minVelocity = std::atoi(pieces[2].c_str());
    out.maxVelocity = std::atoi(pieces[3].c_str());
    if (!isValidVelocityRange(out.minVelocity, out.maxVelocity)) {
        messages.appendFormat("Warning:invalid min/max values %s %s\n", pieces[2].c_str(), pieces[3].c_str());
        return false;
    }
    out.roundRobin = storedRoundRobin(std::atoi(pieces[4].c_str()), pieces[4].c_str(), messages);
    return true;
}

void instrumentExportName(const char* stackName, std::int32_t minVelocity, std::int32_t maxVelocity,
                          std::int32_t roundRobin, const char* extension, SimpleString& out)
{
    out.assign("");
    // The leading slash lets the result be appended directly to a folder path. Padding keeps the
    // range in the fixed form 001_127; stack "Pad", range 1 to 127 and round robin 2 give
    // "/Pad-aa-001_127-02.wav".
    out.appendFormat("/%s-%s-%03d_%03d-%02d.%s", stackName ? stackName : "", "aa", minVelocity, maxVelocity,
                     roundRobin, extension ? extension : "");
}

void kitExportName(const char* stackName, const char* slotName, std::int32_t minVelocity, std::int32_t maxVelocity,
                   std::int32_t roundRobin, const char* extension, SimpleString& out)
{
    out.assign("");
    // The slot name moves the range to the fourth piece, the place where parseKitSampleName looks
    // for it.
    out.appendFormat("/%s-%s-%s-%03d_%03d-%02d.%s", stackName ? stackName : "", slotName ? slotName : "", "aa",
                     minVelocity, maxVelocity, roundRobin, extension ? extension : "");
}

void roundRobinFolderName(std::int32_t roundRobin, SimpleString& out)
{
    out.assign("");
    out.appendFormat("RR%d", roundRobin + 1);
}

bool checkSublayerExsName(const char* fileName, const char* instrumentFolderName, std::int32_t sublayerCount,
                          std::int32_t& importMode, std::int32_t& roundRobin, std::int32_t& sublayer,
                          SimpleString& messages)
{
    const char* name = fileName ? fileName : "";
    const std::size_t length = std::strlen(name);
    // Six characters guarantee that the reads at offsets 2 to 5 below stay inside the name.
    if (length < 6) {
        messages.appendFormat("EXS file name too short: %s (must be at least 6 characters)", name);
        return false;
    }
    const char* folderName = instrumentFolderName ? instrumentFolderName : "";
    // A mismatch is only noted and the check goes on. An empty folder name is found in every name
    // and so gives no note.
    if (!std::strstr(name, folderName))
        messages.appendFormat("  EXS file name %s not consistent with instrument folder name %s.  ", name,
                              folderName);
    // Characters 3 and 4: the round robin of a name such as RR01.
    const std::string digits(name + 2, 2);
    // The test of the first digit keeps atoi from accepting a blank or a sign, so " 1" and "+1"
    // count as 0 and are refused.
    const int number = std::isdigit(static_cast<unsigned char>(digits[0])) ? std::atoi(digits.c_str()) : 0;
    if (number < 1 || number > 61) {
        messages.appendFormat("EXS file contains illegal RR number: %s", name);
        return false;
    }
    roundRobin = number - 1;
    // This mode is the caller's choice and is left as it is; the two separate modes are set below
    // from the name itself.
    if (importMode == kImportMultichannel) {
        // Offset 5 follows "RR01_", as in "RR01_MULT". strncmp stops at the terminator, so a
        // shorter name just fails to match.
        if (std::strncmp(name + 5, "MULT", 4) != 0) {
            messages.appendFormat("EXS file does not contain MULT in name: %s", name);
            return false;
        }
        sublayer = 1;
        return true;
    }
    // RR01_SL02 followed by a blank names its sublayer.
    if (length >= 10 && name[4] == '_' && name[5] == 'S' && name[6] == 'L' && name[9] == ' ') {
        // The mode is set before the sublayer is checked, so it is changed even when the name is
        // then refused.
        importMode = kImportWithSublayer;
        const std::string sublayerDigits(name + 7, 2);
        sublayer = std::atoi(sublayerDigits.c_str());
        // Sublayers count from 1 up to the number of chosen tags: with two tags SL02 passes and
        // SL03 is refused.
        if (sublayer < 1 || sublayer > sublayerCount) {
            messages.appendFormat("Sublayer kind not selected in GUI: sublayer=%d", sublayer);
            return false;
        }
        return true;
    }
    importMode = kImportWithoutSublayer;
    sublayer = 1;
    return true;
}
