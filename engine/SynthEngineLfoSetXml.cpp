// The part's eight LFOs as "LFO" children of a patch's LFO set. Documents of
// data version 24 and below held six LFOs, the sixth being the one the
// matrix now calls LFO 8; their sixth LFO fills the three last places.
#include "SynthEngine.h"

#include "EngineObservers.h"
#include "LFOModule.h"
#include "XmlDocument.h"

#include <cstring>

namespace {

constexpr int kLfoSize = LFOModule::kParameterCount;
constexpr int kLastSixLfoVersion = 24;
constexpr int kLegacySixth = 5;

} // namespace

void SynthEngine::lfoSetXml(XmlElement& xml, int firstParam, int writing, int version)
{
    LFOModule module;
    if (writing) {
        xml.endAttributes();
        for (int i = 0; i < LFOModule::kLfoCount; ++i) {
            xml.openTag("LFO");
            module.serialize(xml, firstParam + kLfoSize * i, 1, this);
            xml.closeTag("LFO");
        }
        return;
    }
    XmlElement child;
    int n = 0;
    while (n < LFOModule::kLfoCount && xml.nextChild(child)) {
        if (std::strcmp(child.name.text(), "LFO") != 0)
            continue;
        if (version <= kLastSixLfoVersion && n == kLegacySixth) {
            // The copies into LFOs 6 and 7 are not the document's own
            // attributes: neither the observer nor the custom controls see them.
            SerializationObserver* observer = getSerializationObserver();
            const bool controls = hasLoadFlag(kLoadCustomControls);
            setSerializationObserver(nullptr);
            removeLoadFlags(kLoadCustomControls);
            module.serialize(child, firstParam + kLfoSize * 5, 0, this);
            module.serialize(child, firstParam + kLfoSize * 6, 0, this);
            setSerializationObserver(observer);
            if (controls)
                addLoadFlags(kLoadCustomControls);
            module.serialize(child, firstParam + kLfoSize * 7, 0, this);
        } else {
            module.serialize(child, firstParam + kLfoSize * n, 0, this);
        }
        ++n;
    }
}
