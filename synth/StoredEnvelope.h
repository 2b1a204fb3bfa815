#pragma once
// The envelope as the part engine keeps and stores it: the points plus the
// source it is taken from (itself, an external value source or a loop) and the
// engine's switches. Its XML form holds the count, pan and zoom and one `p`
// child per point; lengths and the loop flag are not stored.
#include "BreakpointEnvelope.h"

#include <cstdint>

class Loop;
class XmlElement;

class StoredEnvelope : public BreakpointEnvelope {
public:
    // Larger counts in a document are refused: no editing operation makes
    // more than a few dozen segments.
    static constexpr int kMaxStoredCount = 4096;

    enum SourceKind : int32_t { OwnPoints = 0, ExternalSource = 1, LoopSource = 2 };

    explicit StoredEnvelope(int n = 8) : BreakpointEnvelope(n) {}
    virtual ~StoredEnvelope();

    // Writes the envelope's attributes and children into `element` when
    // `write` is set (the caller opens and closes the element), else reads
    // them. A count above kMaxStoredCount is reported and leaves the points
    // as they were; values that are not finite numbers are skipped; `p`
    // children beyond the end point are ignored.
    void readXml(XmlElement& element, bool write);

    Loop* loop = nullptr;
    uint8_t enabled = 1;
    uint8_t secondFlag = 0;
    uint8_t loopOption = 0;
    float followerSensitivity = 0.0f;
    int32_t loaded = 0;
    int32_t sourceKind = OwnPoints;
    const void* externalSource = nullptr;
};
