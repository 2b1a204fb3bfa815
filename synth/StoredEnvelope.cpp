/*
 * Stores an envelope as XML and reads it back through one method whose flag picks the direction.
 * Writing puts out the attributes first and then the points; reading sizes the envelope from the
 * stored count before it fills the points in order. Fewer than 3 segments means that no points are
 * written or read.
 */
#include "StoredEnvelope.h"

#include "DiagnosticsLog.h"
#include "XmlDocument.h"

#include <cmath>
#include <cstring>

StoredEnvelope::~StoredEnvelope() = default;

namespace {

// Replaces `value` only when the attribute is present and reads as a finite number.
void readFiniteFloat(const XmlElement& element, const char* attribute, float& value) {
    float read = 0.0f;
    if (element.getFloatAttribute(attribute, read) && std::isfinite(read))
        value = read;
}

} // namespace

void StoredEnvelope::readXml(XmlElement& element, bool write) {
    if (write) {
        const int n = count_;
        element.writeIntAttribute("c", n);
        element.writeFloatAttribute("pan", pan);
        element.writeFloatAttribute("zoom", zoom);
        element.endAttributes();
        // n segments have n + 1 points, so the loop includes index n: 4 segments write 5 children.
        for (int i = 0; i <= n && n >= 3; ++i) {
            element.openTag("p");
            element.writeFloatAttribute("l", levels_[i]);
            element.writeFloatAttribute("t", times_[i]);
            element.writeIntAttribute("s", shapes_[i]);
            element.writeFloatAttribute("c", curvatures_[i]);
            element.endAttributes();
            element.closeTag("p");
        }
        return;
    }
    // Set before the count is checked, so it is 1 even when the element is refused.
    loaded = 1;
    const int n = element.intAttribute("c", 3);
    if (n > kMaxStoredCount) {
        logMessage("Envelope element with %d segments ignored (at most %d)\n", n, kMaxStoredCount);
        return;
    }
    setPointCount(n);
    float value = 0.0f;
    // Pan and zoom fall back to 0 on a missing or non-finite value, while point fields keep what
    // they held.
    pan = element.getFloatAttribute("pan", value) && std::isfinite(value) ? value : 0.0f;
    zoom = element.getFloatAttribute("zoom", value) && std::isfinite(value) ? value : 0.0f;
    if (count_ < 3)
        return;
    XmlElement child;
    int point = 0;
    // Lives outside the loop, so a shape that a child does not overwrite carries over from the
    // point before.
    int shape = 0;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "p") != 0)
            continue;
        if (point > count_)
            continue;  // beyond the end point: not part of this envelope
        readFiniteFloat(child, "l", levels_[point]);
        readFiniteFloat(child, "t", times_[point]);
        readFiniteFloat(child, "c", curvatures_[point]);
        child.getIntAttribute("s", shape);
        shapes_[point] = shape;
        ++point;
    }
}
