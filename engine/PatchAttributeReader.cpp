#include "PatchAttributeReader.h"

#include "AttributeList.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

namespace {

constexpr int kSampledStep = 10000;
// A patch has two layers, so two votes per patch element; more would come
// only from a foreign text.
constexpr int kMaxVotes = 2;

bool named(const XmlElement& element, const char* tag)
{
    return element.name.compare(tag) == 0;
}

// Depth first, children in document order: the first patch element that
// carries an attribute block, directly or in its "ENTRYDESCR" child.
bool readPatchEntryAttributes(const XmlElement& element, AttributeList& list)
{
    XmlElement child;
    while (element.nextChild(child)) {
        if (named(child, "SYNTHENG")) {
            SimpleString text;
            if (child.getAttribute("ATTRIB_VALUE_DATA", text)) {
                list.fromString(text, true);
                return true;
            }
            XmlElement entry;
            while (child.nextChild(entry)) {
                if (named(entry, "ENTRYDESCR")) {
                    entry.getAttribute("ATTRIB_VALUE_DATA", text, "");
                    list.fromString(text, true);
                    return true;
                }
            }
        } else if (readPatchEntryAttributes(child, list)) {
            return true;
        }
    }
    return false;
}

// The votes of one patch element: per active layer 1 when it plays a
// sampled instrument, else 0. An "AENVPARAMS" without "onOff" or an "OSC"
// without "type" casts no vote.
int votesOfPatch(const XmlElement& patch, int* votes)
{
    int count = 0;
    XmlElement voice;
    while (patch.nextChild(voice)) {
        if (!named(voice, "VOICE"))
            continue;
        XmlElement osc;
        while (voice.nextChild(osc)) {
            float type = 0.0f;
            if (!named(osc, "OSC") || !osc.getFloatAttribute("type", type))
                continue;
            const int vote = parameterValueToIndex(type) == kSampledStep ? 1 : 0;
            XmlElement envelope;
            while (voice.nextChild(envelope)) {
                float on = 0.0f;
                if (!named(envelope, "AENVPARAMS") || !envelope.getFloatAttribute("onOff", on) || !(on > 0.5f))
                    continue;
                votes[count++] = vote;
                if (count == kMaxVotes)
                    return count;
            }
        }
    }
    return count;
}

// Depth first: the first sub-tree whose patch elements vote decides.
int detectOscTypes(const XmlElement& element, int* votes)
{
    XmlElement child;
    while (element.nextChild(child)) {
        const int count = named(child, "SYNTHENG") ? votesOfPatch(child, votes) : detectOscTypes(child, votes);
        if (count > 0)
            return count;
    }
    return 0;
}

const char* oscTypeText(int type)
{
    return type == 1 ? "Sample Only" : type == 2 ? "Synth+Sample" : "Synth Only";
}

} // namespace

int PatchAttributeReader::readAttributes(const SimpleString& text, AttributeList& list)
{
    // One parse serves both walks: neither changes the document.
    SimpleString copy(&text);
    XmlDocument document(&copy);
    XmlElement top;
    const bool parsed = document.load(top);
    const int found = parsed && readPatchEntryAttributes(top, list) ? 1 : 0;
    int type = 0;
    int votes[kMaxVotes] = {};
    const int count = parsed ? detectOscTypes(top, votes) : 0;
    if (count > 0) {
        type = votes[0];
        for (int i = 1; i < count; ++i)
            if (votes[i] != votes[0])
                type = 2;
    }
    list.setAttribute("Osc Type", oscTypeText(type), false);
    return found;
}

PatchAttributeReader& getPatchAttributeReader()
{
    static PatchAttributeReader reader;
    return reader;
}
