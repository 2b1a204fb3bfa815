// The two stored forms of MIDI learns: the learn attributes of one parameter
// (keys after a caller's prefix) and the capture learns of a multi's
// "MIDIlearn" element.
#include "MidiLearnManager.h"

#include "LibraryItemRef.h"
#include "XmlDocument.h"

#include <cstdio>

namespace {

// "%s%s<word>%d": prefix, middle word, word, learn position.
struct LearnKey {
    // A key longer than 159 characters is cut by snprintf, not overrun. The buffer lives in the
    // temporary LearnKey, so its text is valid only until the end of the full expression that
    // builds it; pass it straight into the attribute call and don't keep the pointer.
    char text[160];
    // With prefix "A", middle "Midi", word "LearnIDnum" and n 0 this gives "AMidiLearnIDnum0".
    // Writers and readers must pass the same prefix and words, or the stored value is not found.
    LearnKey(const char* prefix, const char* middle, const char* word, int n)
    {
        std::snprintf(text, sizeof text, "%s%s%s%d", prefix, middle, word, n);
    }
    // "%s%s<word>%d:%d" for capture points.
    LearnKey(const char* prefix, const char* middle, const char* word, int n, int j)
    {
        std::snprintf(text, sizeof text, "%s%s%s%d:%d", prefix, middle, word, n, j);
    }
    // "<word>%d" and "<word>%dx%d" of the capture learn form.
    LearnKey(const char* word, int n) { std::snprintf(text, sizeof text, "%s%d", word, n); }
    // Word "CapLrnCC" with n 2 and j 1 gives "CapLrnCC2x1".
    LearnKey(const char* word, int n, int j) { std::snprintf(text, sizeof text, "%s%dx%d", word, n, j); }
};

} // namespace

// Writes the learns of one parameter, numbered from 0 without gaps. The gapless numbering matters
// because readLearnAttributes stops at the first number it cannot read.
void MidiLearnManager::writeLearnAttributes(XmlElement& element, const char* prefix, int index)
{
    int target = index + targetBase;
    if (target < 0)
        return;
    for (int n = 0;; ++n) {
        // Set to null again on each pass, since a null after the search is what ends the loop.
        MidiLearn* learn = nullptr;
        findLearnOfTarget(n, target, nullptr, nullptr, nullptr, nullptr, &learn);
        if (!learn)
            return;
        writeOneLearnAttributes(element, prefix, *learn, n);
    }
}

// Kind, number and channel are written for each learn, and the reader refuses a learn without
// number or channel. The other fields are left out at their neutral value, and the reader's
// defaults have to match what is left out here.
void MidiLearnManager::writeOneLearnAttributes(XmlElement& element, const char* prefix, const MidiLearn& learn,
                                               int n)
{
    const char* m = "Midi";
    element.writeIntAttribute(LearnKey(prefix, m, "LearnDevice", n).text, learn.kind);
    element.writeIntAttribute(LearnKey(prefix, m, "LearnIDnum", n).text, learn.number);
    element.writeIntAttribute(LearnKey(prefix, m, "LearnChannel", n).text, learn.channel);
    if (learn.inverted)
        element.writeIntAttribute(LearnKey(prefix, m, "LearnInverted", n).text, learn.inverted);
    if (learn.toggled)
        element.writeIntAttribute(LearnKey(prefix, m, "LearnToggled", n).text, learn.toggled);
    if (learn.flex)
        element.writeIntAttribute(LearnKey(prefix, m, "LearnFlex", n).text, learn.flex);
    if (learn.endless)
        element.writeIntAttribute(LearnKey(prefix, m, "LearnEnd", n).text, 1);
    if (learn.activation) {
        const MidiLearn* sibling = activationSibling(&learn);
        // With a sibling, its current enabled state is stored in place of the learn's own value: 1
        // for enabled, 2 for disabled. readLearnAttributes turns 2 back into a disabled sibling.
        int stored = sibling ? (sibling->enabled ? 1 : 2) : learn.activation;
        element.writeIntAttribute(LearnKey(prefix, m, "LearnAct", n).text, stored);
    }
    if (learn.nrpn)
        element.writeIntAttribute(LearnKey(prefix, m, "NRPN", n).text, learn.nrpn);
    // The three range keys go together. Without them the reader sets the range off, from 0 to 127.
    if (learn.rangeOn) {
        element.writeIntAttribute(LearnKey(prefix, m, "RBE", n).text, learn.rangeOn);
        element.writeIntAttribute(LearnKey(prefix, m, "RBN", n).text, learn.rangeMin);
        element.writeIntAttribute(LearnKey(prefix, m, "RBX", n).text, learn.rangeMax);
    }
    if (learn.guiPage) {
        element.writeIntAttribute(LearnKey(prefix, m, "GUIpk", n).text, learn.guiPage);
        // A negative view is left out because the reader's default is -1. A view is stored only
        // along with a page.
        if (learn.guiView >= 0)
            element.writeIntAttribute(LearnKey(prefix, m, "GUIvn", n).text, learn.guiView);
    }
    if (learn.choiceCount > 0)
        element.writeIntAttribute(LearnKey(prefix, m, "NEC", n).text, learn.choiceCount);
    const char* c = "Cap";
    for (int j = 0; j < learn.capturePointCount(); ++j) {
        const MidiLearnCapturePoint* point = learn.getCapturePoint(j);
        element.writeIntAttribute(LearnKey(prefix, c, "M", n, j).text, point->value);
        // A point stores either its float under "P" or its name under "TV", not both. The reader
        // tries "P" first, so writing both would lose the name.
        if (point->name.isEmpty())
            element.writeFloatAttribute(LearnKey(prefix, c, "P", n, j).text, point->paramValue);
        else
            element.writeAttribute(LearnKey(prefix, c, "TV", n, j).text, point->name.text());
        if (point->guiPage) {
            element.writeIntAttribute(LearnKey(prefix, c, "GP", n, j).text, point->guiPage);
            element.writeIntAttribute(LearnKey(prefix, c, "GV", n, j).text, point->guiView);
        }
    }
}

// Reads the learn numbered n and adds it to the table. Null means that number or channel is
// missing, or that addLearn gave nothing; readLearnAttributes takes it as the end of the list.
MidiLearn* MidiLearnManager::readOneLearnAttributes(const XmlElement& element, const char* prefix, int index, int n)
{
    const char* m = "Midi";
    int number;
    int channel;
    if (!element.getIntAttribute(LearnKey(prefix, m, "LearnIDnum", n).text, number)
        || !element.getIntAttribute(LearnKey(prefix, m, "LearnChannel", n).text, channel))
        return nullptr;
    int inverted = element.intAttribute(LearnKey(prefix, m, "LearnInverted", n).text, 0);
    int toggled = element.intAttribute(LearnKey(prefix, m, "LearnToggled", n).text, 0);
    // A learn stored without a kind counts as a controller learn; readLearnAttributesOfKind uses
    // the same default, so both agree on its kind.
    int kind = element.intAttribute(LearnKey(prefix, m, "LearnDevice", n).text, kLearnKindController);
    int nrpn = element.intAttribute(LearnKey(prefix, m, "NRPN", n).text, 0);
    MidiLearn* learn = addLearn(index + targetBase, kind, number, channel, inverted, toggled != 0, 1, nrpn,
                                nullptr, 0, 0);
    // An entry with a negative number is handed back as it is, without the remaining attributes or
    // capture points.
    if (!learn || learn->number < 0)
        return learn;
    std::lock_guard<LearnTableMutex> lock(mutex_);
    // Page and view are narrowed to 8 bits, so a stored page of 256 would become 0.
    learn->guiPage = static_cast<std::uint8_t>(element.intAttribute(LearnKey(prefix, m, "GUIpk", n).text, 0));
    learn->guiView = static_cast<std::int8_t>(element.intAttribute(LearnKey(prefix, m, "GUIvn", n).text, -1));
    element.getIntAttribute(LearnKey(prefix, m, "LearnAct", n).text, learn->activation);
    element.getIntAttribute(LearnKey(prefix, m, "LearnFlex", n).text, learn->flex);
    element.getIntAttribute(LearnKey(prefix, m, "LearnEnd", n).text, learn->endless);
    element.getIntAttribute(LearnKey(prefix, m, "NEC", n).text, learn->choiceCount);
    learn->nrpn = nrpn;
    learn->rangeOn = element.intAttribute(LearnKey(prefix, m, "RBE", n).text, 0);
    learn->rangeMin = element.intAttribute(LearnKey(prefix, m, "RBN", n).text, 0);
    learn->rangeMax = element.intAttribute(LearnKey(prefix, m, "RBX", n).text, 127);
    const char* c = "Cap";
    for (int j = 0; j < kMaxCapturePoints; ++j) {
        int value;
        // Points are numbered without gaps from 0, so the first missing "M" key ends the list;
        // kMaxCapturePoints bounds it in any case.
        if (!element.getIntAttribute(LearnKey(prefix, c, "M", n, j).text, value))
            break;
        auto page = static_cast<std::uint8_t>(element.intAttribute(LearnKey(prefix, c, "GP", n, j).text, 0));
        auto view = static_cast<std::int8_t>(element.intAttribute(LearnKey(prefix, c, "GV", n, j).text, -1));
        float paramValue;
        SimpleString name("", SimpleString::zeroed);
        if (element.getFloatAttribute(LearnKey(prefix, c, "P", n, j).text, paramValue))
            learn->addCapturePoint(value, paramValue, nullptr, view, page, nullptr);
        else if (element.getAttribute(LearnKey(prefix, c, "TV", n, j).text, name))
            learn->addCapturePoint(value, -1.0f, name.text(), view, page, nullptr);
        else
            break;
    }
    return learn;
}

// Reads learns until one fails, then applies the stored activation to the sibling of the last
// learn that had one. Returns that sibling, or null when no learn carried an activation or no
// sibling is found.
MidiLearn* MidiLearnManager::readLearnAttributes(const XmlElement& element, const char* prefix, int index)
{
    MidiLearn* activator = nullptr;
    for (int n = 0;; ++n) {
        MidiLearn* learn = readOneLearnAttributes(element, prefix, index, n);
        if (!learn)
            break;
        if (learn->activation > 0)
            activator = learn;
    }
    if (!activator || !activator->activation)
        return nullptr;
    std::lock_guard<LearnTableMutex> lock(mutex_);
    // Looked up after the loop, so the search sees the learns the loop has just added.
    MidiLearn* sibling = activationSibling(activator);
    // The reverse of writeOneLearnAttributes: a stored 2 disables the sibling, another positive
    // value enables it.
    if (sibling)
        sibling->enabled = activator->activation != 2 ? 1 : 0;
    return sibling;
}

// Adds only the learns of the given kind and returns how many were added. The end of the list is
// found by the missing number key, so a learn of another kind, or one that could not be added,
// does not hide those after it. With kinds 1, 2, 1 stored, asking for 1 reads positions 0 and 2.
int MidiLearnManager::readLearnAttributesOfKind(const XmlElement& element, const char* prefix, int index, int kind)
{
    int read = 0;
    for (int n = 0;; ++n) {
        int stored;
        if (!element.getIntAttribute(LearnKey(prefix, "Midi", "LearnIDnum", n).text, stored))
            return read;
        if (element.intAttribute(LearnKey(prefix, "Midi", "LearnDevice", n).text, kLearnKindController) != kind)
            continue;
        if (readOneLearnAttributes(element, prefix, index, n))
            ++read;
    }
}

// Numbers the learns by n, which moves on only when one is written, and not by the table index i.
// Skipped entries therefore leave no gap in the stored numbers.
void MidiLearnManager::writeCaptureLearns(XmlElement& element)
{
    MidiLearn copy;
    int n = 0;
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* stored = learnAtIndex(i);
        if (!stored->isDefined() || !isCaptureTarget(stored->target))
            continue;
        copy.assign(*stored);
        element.writeIntAttribute(LearnKey("Ch", n).text, copy.channel);
        element.writeIntAttribute(LearnKey("Kind", n).text, copy.kind);
        element.writeIntAttribute(LearnKey("ID", n).text, copy.number);
        element.writeIntAttribute(LearnKey("End", n).text, copy.endless);
        element.writeIntAttribute(LearnKey("NRPN", n).text, copy.nrpn);
        if (copy.guiPage) {
            element.writeIntAttribute(LearnKey("GUIpk", n).text, copy.guiPage);
            if (copy.guiView >= 0)
                element.writeIntAttribute(LearnKey("GUIvn", n).text, copy.guiView);
        }
        // The order of the tests matters: the multi target is picked out first, then targets below
        // kLearnVoiceTargetBase count as patches and the rest as voices. The first letter of the
        // word also decides below which index key is written.
        const char* word = copy.target == kLearnMultiTarget ? "Multi"
            : copy.target < kLearnVoiceTargetBase           ? "Patch"
                                                            : "Voice";
        // "CapLrn" stands in for the name when the learn has no item of its own. readCaptureLearn
        // recognises this word and then looks for the capture points.
        element.writeAttribute(LearnKey(word, n).text, copy.item ? copy.item->name.text() : "CapLrn");
        if (!copy.item) {
            // Only points with an item, numbered as written so that reading finds them all.
            int j = 0;
            for (int p = 0; p < copy.capturePointCount(); ++p) {
                const MidiLearnCapturePoint* point = copy.getCapturePoint(p);
                // If points 0, 1 and 2 exist and point 1 has no item, the others are stored as j 0
                // and 1.
                if (!point->item)
                    continue;
                element.writeAttribute(LearnKey("CapLrnNam", n, j).text, point->item->name.text());
                element.writeAttribute(LearnKey("CapLrnLib", n, j).text, point->item->library.text());
                element.writeIntAttribute(LearnKey("CapLrnCC", n, j).text, point->value);
                ++j;
            }
        } else {
            element.writeAttribute(LearnKey("Lib", n).text, copy.item->library.text());
        }
        // The index is stored relative to its base, and the reader adds the base back after a
        // range check. A multi learn needs no index.
        if (word[0] == 'V')
            element.writeIntAttribute(LearnKey("VN", n).text, copy.target - kLearnVoiceTargetBase);
        else if (word[0] == 'P')
            element.writeIntAttribute(LearnKey("PN", n).text, copy.target - kLearnPatchTargetBase);
        ++n;
    }
}

// Returns 0 when there is no usable learn at n, and 1 when n was dealt with, even if nothing was
// added.
int MidiLearnManager::readCaptureLearn(const XmlElement& element, int n)
{
    int number;
    if (!element.getIntAttribute(LearnKey("ID", n).text, number))
        return 0;
    LibraryItemRef item;
    bool hasLibrary = element.getAttribute(LearnKey("Lib", n).text, item.library);
    bool patch = element.getAttribute(LearnKey("Patch", n).text, item.name);
    // The three words are tried on the same name. The writer stores just one of them per learn,
    // and "Patch" and "Voice" also tell which kind of target to build.
    element.getAttribute(LearnKey("Multi", n).text, item.name);
    bool voice = element.getAttribute(LearnKey("Voice", n).text, item.name);
    bool capture = item.name.compare("CapLrn") == 0;
    // Either a library or the "CapLrn" name must be present; an entry with neither names no item
    // that could be loaded.
    if (!hasLibrary && !capture)
        return 0;
    int channel = element.intAttribute(LearnKey("Ch", n).text, 0);
    int kind = element.intAttribute(LearnKey("Kind", n).text, 0);
    int nrpn = element.intAttribute(LearnKey("NRPN", n).text, 0);
    int target = kLearnMultiTarget;
    int view = 0;
    if (patch) {
        int part = element.intAttribute(LearnKey("PN", n).text, 0);
        if (part < 0 || part >= kLearnPatchTargetCount)
            return 1;  // no such part: this learn is skipped, the next ones are read
        target = kLearnPatchTargetBase + part;
    } else if (voice) {
        int layer = element.intAttribute(LearnKey("VN", n).text, 0);
        if (layer < 0 || layer >= kLearnVoiceTargetCount)
            return 1;
        target = kLearnVoiceTargetBase + layer;
        // The view is later stored in a signed byte, so it is kept within 0 to 127: layer 130
        // gives view 2.
        view = layer % 128;
    }
    // A capture learn passes no item here, as its items belong to the points added below.
    MidiLearn* learn = addLearn(target, kind, number, channel, 0, 0, 1, nrpn, capture ? nullptr : &item, 0, 0);
    if (!learn)
        return 1;
    std::lock_guard<LearnTableMutex> lock(mutex_);
    learn->endless = element.intAttribute(LearnKey("End", n).text, 0);
    learn->guiPage = static_cast<std::uint8_t>(element.intAttribute(LearnKey("GUIpk", n).text, 0));
    learn->guiView = static_cast<std::int8_t>(element.intAttribute(LearnKey("GUIvn", n).text, -1));
    if (!capture)
        return 1;
    for (int j = 0; j < kMaxCapturePoints; ++j) {
        // A fresh reference for each pass keeps the previous point's name from passing the empty
        // check below.
        LibraryItemRef pointItem;
        element.getAttribute(LearnKey("CapLrnNam", n, j).text, pointItem.name);
        element.getAttribute(LearnKey("CapLrnLib", n, j).text, pointItem.library);
        int value;
        // The first number without a value or a name ends the points, which matches the gapless j
        // of the writer.
        if (!element.getIntAttribute(LearnKey("CapLrnCC", n, j).text, value) || pointItem.name.isEmpty())
            break;
        learn->addCapturePoint(value, 0.0f, nullptr, static_cast<std::int8_t>(view), 0, &pointItem);
    }
    return 1;
}
