/*
 * Stores a sequencer's settings, value grid and pattern as XML and reads them back. Both
 * directions build their keys with valueKey and index the grid row by row, so they have to change
 * together. The tempo fields are not part of the stored state.
 */
#include "RackSequencerState.h"

#include "XmlDocument.h"

#include <cstdio>
#include <cstring>

namespace {

void valueKey(char* key, size_t size, int row, int column) { std::snprintf(key, size, "p%d_%d", row, column); }

} // namespace

RackSequencerState::RackSequencerState() : pattern(1) {}

void RackSequencerState::writeSequencerState(XmlElement& out, const char* name) const
{
    out.openTag(name);
    out.writeIntAttribute("FSCl", clockIndex);
    out.writeIntAttribute("FSSp", steps);
    char key[32];
    for (int r = 0; r < kValueRows; ++r)
        for (int c = 0; c < kValueColumns; ++c) {
            valueKey(key, sizeof key, r, c);
            // Row 1, column 2 is index 1 * 17 + 2 = 19 under the key "p1_2".
            out.writeFloatAttribute(key, values[r * kValueColumns + c]);
        }
    out.endAttributes();
    out.openTag("FScPt");
    pattern.writeToXml(out);
    out.closeTag("FScPt");
    out.closeTag(name);
}

void RackSequencerState::readSequencerState(const XmlElement& element)
{
    clockIndex = element.intAttribute("FSCl", 3);
    steps = element.intAttribute("FSSp", 32);
    char key[32];
    for (int r = 0; r < kValueRows; ++r)
        for (int c = 0; c < kValueColumns; ++c) {
            valueKey(key, sizeof key, r, c);
            values[r * kValueColumns + c] = element.floatAttribute(key, 0.0f);
        }
    // Clears the old pattern first, so it cannot survive when the element has no pattern child.
    pattern.reset(1);
    XmlElement child;
    if (element.nextChild(child) && std::strcmp(child.name.text(), "FScPt") == 0) {
        SliceSequence* read = SliceSequence::readFromXml(true, child, 120.0f);
        pattern.assign(read);
        delete read;
    }
}
