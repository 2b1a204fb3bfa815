/*
 * Converts curves to and from a small XML text and counts the controls in a cluster's XML.
 * Coordinates are written as the hexadecimal bits of a float, and reading takes that form or a
 * decimal number. A parsed curve passes from the document's root element to its numbered
 * attributes and then to single values. Text without a usable root gives -1, which keeps it apart
 * from a valid one with 0 entries.
 */
#include "CustomPresetFiles.h"

#include "CurvePointList.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace presetfiles {

// The bit pattern brings back exactly the same float, with no decimal rounding: 0.5 is written as
// "3f000000" and 0 as "0". Points from kMostPoints on are left out, matching the limit in
// readCurvePoints.
std::string curveText(const CurvePointList& points)
{
    std::string text = "<Curve ";
    char piece[64];
    for (int i = 0; i < points.pointCount() && i < kMostPoints; ++i) {
        const CurvePoint* p = points.pointAt(i);
        for (const auto& [axis, value] : {std::pair<char, float>{'X', p->x}, std::pair<char, float>{'Y', p->y}}) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            std::snprintf(piece, sizeof piece, " %c%d=\"%x\" ", axis, i, static_cast<unsigned>(bits));
            text += piece;
        }
    }
    text += ">\n</Curve>\n ";
    return text;
}

// A period decides the form: "0.5" is decimal, "3f000000" is a bit pattern for the same value. A
// bare "1" is therefore the pattern 1, a tiny number, and not 1.0. On failure the output keeps its
// old value.
bool readCurveValue(const char* text, float& out)
{
    if (!text || !*text)
        return false;
    if (std::strchr(text, '.')) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(text, &end);
        // A value beyond a float's range would turn infinite in the point list.
        if (end == text || *end != '\0' || !std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
            return false;
        out = static_cast<float>(v);
        return true;
    }
    const std::size_t length = std::strlen(text);
    // Eight hexadecimal digits fill the 32 bits; a ninth would push the first one out.
    if (length > 8)
        return false;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // A curve lives in 0..1: a pattern that is no number is no point either.
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

// The first missing X ends the list. A missing or unreadable Y, or an unreadable X, becomes
// kUnreadable instead, so the point keeps its place and the later ones their numbers.
int readCurvePoints(const XmlElement& element, CurvePointList& out)
{
    out.clear();
    char name[16];
    SimpleString value;
    for (int i = 0; i < kMostPoints; ++i) {
        std::snprintf(name, sizeof name, "X%d", i);
        if (!element.getAttribute(name, value))
            break;
        float x = kUnreadable, y = kUnreadable;
        if (!readCurveValue(value.text(), x))
            x = kUnreadable;
        std::snprintf(name, sizeof name, "Y%d", i);
        if (!element.getAttribute(name, value) || !readCurveValue(value.text(), y))
            y = kUnreadable;
        out.addPoint(x, y);
    }
    return out.pointCount();
}

// The list is emptied even when -1 is returned. The root's name is not checked, unlike in
// clusterControlCount.
int parseCurveText(const char* text, CurvePointList& out)
{
    out.clear();
    SimpleString source(text ? text : "");
    XmlDocument document(&source);
    XmlElement handle, root;
    if (!document.load(handle) || !handle.nextChild(root))
        return -1;
    return readCurvePoints(root, out);
}

int clusterControlCount(const char* text)
{
    SimpleString source(text ? text : "");
    XmlDocument document(&source);
    XmlElement handle, root;
    if (!document.load(handle) || !handle.nextChild(root) || root.name.compare("CustomControls") != 0)
        return -1;
    int count = 0;
    char name[16];
    int stored = 0;
    // Gaps do not end the count, unlike with curve points: CP0 and CP2 without CP1 give 2. An
    // attribute counts when it reads as an integer, whatever its value.
    for (int i = 0; i < kMostClusterControls; ++i) {
        std::snprintf(name, sizeof name, "CP%d", i);
        if (root.getIntAttribute(name, stored))
            ++count;
    }
    return count;
}

} // namespace presetfiles
