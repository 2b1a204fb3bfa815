// How the custom controls are stored: the "CustomData2" element of a patch,
// the routing attributes written beside each target parameter's own
// attribute, control-set files ("CustomControls"), and the conversion of
// documents of the earlier layout ("CustomData" with "Group%d" elements).
#include "CustomControlsEngine.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "EffectPresetFiles.h"
#include "IntArray.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tinyxml.h>

namespace {

constexpr int kControls = CustomControlsEngine::kControlCount;
constexpr int kMlcc = CustomControl::kMlccPage;
constexpr int kEarlierGroups = 8;
// In the earlier layout controls 0 .. 10 were fixed knobs and buttons and
// 11 .. 18 the labels of the eight groups.
constexpr int kEarlierFixedControls = 11;

// The index n of an element named prefix + n (decimal, no sign, no leading
// zero), 0 <= n < limit; -1 for any other name.
int indexedName(const SimpleString& name, const char* prefix, int limit)
{
    const size_t length = std::strlen(prefix);
    const char* text = name.text();
    if (std::strncmp(text, prefix, length) != 0)
        return -1;
    const char* digits = text + length;
    const size_t count = std::strlen(digits);
    if (count == 0 || count > 3 || (count > 1 && digits[0] == '0'))
        return -1;
    int n = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n < limit ? n : -1;
}

// A float attribute that is present and finite; stored NaNs and infinities
// count as missing so that they never reach parameter values.
bool finiteFloat(const XmlElement& xml, const char* attribute, float& out)
{
    float v = 0.0f;
    if (!xml.getFloatAttribute(attribute, v) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// A label shows something when it holds a visible character.
bool hasVisibleCharacter(const SimpleString& text)
{
    for (const char* p = text.text(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > 0x20 && c != 0x7f && !(c >= 0x80 && c <= 0xa0))
            return true;
    }
    return false;
}

// What follows a routing's stem in one attribute name: a point coordinate
// ("%dX", "%dY", with j as printed by "%d"), a step value ("SV" and 0 .. 7) or
// one of the earlier form's values ("L", "M", "H").
struct RoutingSuffix {
    enum Kind { kNone, kPointX, kPointY, kStep, kLow, kMiddle, kHigh } kind = kNone;
    int n = 0;
};

RoutingSuffix parseRoutingSuffix(const char* rest)
{
    RoutingSuffix r;
    if (rest[0] != '\0' && rest[1] == '\0') {
        r.kind = rest[0] == 'L' ? RoutingSuffix::kLow
                 : rest[0] == 'M' ? RoutingSuffix::kMiddle
                 : rest[0] == 'H' ? RoutingSuffix::kHigh
                                  : RoutingSuffix::kNone;
        return r;
    }
    if (rest[0] == 'S' && rest[1] == 'V' && rest[2] >= '0' && rest[2] <= '7' && rest[3] == '\0') {
        r.kind = RoutingSuffix::kStep;
        r.n = rest[2] - '0';
        return r;
    }
    int digits = 0;
    long n = 0;
    while (rest[digits] >= '0' && rest[digits] <= '9' && digits < 9)
        n = n * 10 + (rest[digits++] - '0');
    if (digits == 0 || (digits > 1 && rest[0] == '0') || rest[digits + 1] != '\0')
        return r;
    if (rest[digits] == 'X' || rest[digits] == 'Y') {
        r.kind = rest[digits] == 'X' ? RoutingSuffix::kPointX : RoutingSuffix::kPointY;
        r.n = int(n);
    }
    return r;
}

// Attribute names of one routing: the stem followed by a number and a tail
// ("%s%dX", "%sSV%d" and so on), built without a format call per name.
class RoutingNames {
public:
    explicit RoutingNames(const char* stem)
    {
        length_ = std::strlen(stem);
        if (length_ > sizeof text_ - 16)
            length_ = sizeof text_ - 16;
        std::memcpy(text_, stem, length_);
    }
    const char* point(int p, char axis)
    {
        char* end = digits(text_ + length_, p);
        end[0] = axis;
        end[1] = '\0';
        return text_;
    }
    const char* step(int s)
    {
        char* end = text_ + length_;
        *end++ = 'S';
        *end++ = 'V';
        *digits(end, s) = '\0';
        return text_;
    }

private:
    static char* digits(char* at, int n)
    {
        char reversed[12];
        int count = 0;
        unsigned v = n < 0 ? 0u : unsigned(n);
        do {
            reversed[count++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (count > 0)
            *at++ = reversed[--count];
        return at;
    }

    char text_[272];
    size_t length_;
};

} // namespace

int CustomControlsEngine::firstFreeControl(int from) const
{
    for (int k = std::max(from, 0); k < kControls; ++k)
        if (controls_[k].kind == 0)
            return k;
    return -1;
}

void CustomControlsEngine::importIntoFreePlace(int stored, int& cursor)
{
    const int place = firstFreeControl(cursor);
    if (place < 0)
        return;
    addImportPair(stored, place);
    cursor = place + 1;
}

// ---- the "CustomData2" element

int CustomControlsEngine::serializeCustomControls(XmlElement& xml, int writing, const int* octaveTargets,
                                                  int octaveTargetCount)
{
    if (!enabled_)
        return 0;

    if (writing) {
        xml.endAttributes();
        if (!hasCustomControls())
            return 1;
        // MLCC-page controls travel with the MIDI learns, not with the patch:
        // a plain patch write keeps their places but not what they are.
        const bool full = isControlSetExport() || getSerializationObserver() != nullptr;
        bool sceneSelector = false;
        char name[16];
        for (int k = 0; k < kControls; ++k) {
            if (importCount_ > 0 && !isImported(k))
                continue;
            CustomControl& c = controls_[k];
            std::snprintf(name, sizeof name, "Custom%d", k);
            xml.openTag(name);
            if (!full && c.page == kMlcc) {
                // A blank copy: the control itself may drive its targets meanwhile.
                CustomControl blank(c);
                blank.page = 0;
                blank.kind = 0;
                blank.label.assign("");
                blank.serialize(xml, 1, 1, k, this);
            } else {
                c.serialize(xml, 1, 1, k, this);
                sceneSelector = sceneSelector || c.kind == 19 || c.kind == 20;
            }
            xml.closeTag(name);
        }
        if (sceneSelector) {
            for (int s = 0; s < kSceneCount; ++s) {
                xml.openTag("Scene");
                serializeScene(xml, 1, s);
                xml.closeTag("Scene");
            }
        }
        for (int i = 0; i < pageTitles_.count() && i < kPageCount; ++i) {
            const char* title = pageTitles_.textAt(i);
            if (title[0] == '\0')
                continue;
            std::snprintf(name, sizeof name, "Page%d", i);
            xml.openTag(name);
            xml.writeAttribute("Title", title);
            xml.endAttributes();
            xml.closeTag(name);
        }
        return 1;
    }

    ControlsEdit edit(*this);
    const int cc = hasLoadFlag(kLoadCustomControls);
    const int ml = hasLoadFlag(kLoadMidiLearns);
    const int both = cc && ml;
    if (cc || ml) {
        XmlElement child;
        if (both) {
            // Stored index k is control k.
            resetCustomControls(2);
            clearImportMap();
        } else {
            // The taken controls go to free places, in document order.
            clearImportMap();
            int cursor = 0;
            while (xml.nextChild(child)) {
                const int k = indexedName(child.name, "Custom", kControls);
                if (k < 0)
                    continue;
                const int page = child.intAttribute("Page", 0);
                const int kind = child.intAttribute("Kind", 0);
                const bool taken = page >= 0 && kind != 0 && ((page == kMlcc && ml) || (page != kMlcc && cc));
                if (taken && cursor < kControls)
                    importIntoFreePlace(k, cursor);
            }
        }

        int scenesMet = 0;
        bool earlierLayout = false;
        int dividingLines[kEarlierGroups];
        for (int& d : dividingLines)
            d = -1;
        while (xml.nextChild(child)) {
            if (child.name.compare("Scene") == 0) {
                if (cc) {
                    if (scenesMet < kSceneCount)
                        serializeScene(child, 0, scenesMet);
                    ++scenesMet;
                }
                continue;
            }
            if (cc) {
                const int group = indexedName(child.name, "Group", kEarlierGroups);
                if (group >= 0) {
                    earlierLayout = true;
                    markGroupLabel(child, group, both, dividingLines);
                }
            }
            if (cc && replace_) {
                const int page = indexedName(child.name, "Page", kPageCount);
                SimpleString title(SimpleString::reserve256);
                if (page >= 0 && child.getAttribute("Title", title) && !title.isEmpty())
                    setPageTitle(page, title.text());
            }
            const int k = indexedName(child.name, "Custom", kControls);
            if (k < 0)
                continue;
            const int page = child.intAttribute("Page", -1);
            if ((ml && !cc && page != kMlcc) || (page == kMlcc && !ml))
                continue;
            const int destination = both ? k : mapImportedIndex(k, 1);
            if (destination < 0)
                continue;
            controls_[destination].serialize(child, 0, 1, k, this);
            if (earlierLayout)
                convertEarlierControl(k, controls_[destination]);
        }
        if (earlierLayout)
            addEarlierLayoutControls(octaveTargets, octaveTargetCount);
    }
    if (isFullLoad() && refreshParameter_ >= 0)
        refreshPending_ = 1;
    return 1;
}

int CustomControlsEngine::serializeScene(XmlElement& xml, int writing, int s)
{
    char name[16];
    if (writing) {
        if (s >= 0 && s < kSceneCount && sceneCaptured_[s]) {
            for (int i = 0; i < kControls; ++i) {
                std::snprintf(name, sizeof name, "p%d", i);
                xml.writeFloatAttribute(name, sceneValues_[s][i]);
            }
        }
        xml.endAttributes();
        return 1;
    }
    if (!hasLoadFlag(kLoadCustomControls) || s < 0 || s >= kSceneCount)
        return 0;
    sceneCaptured_[s] = 0;
    for (int i = 0; i < kControls; ++i) {
        std::snprintf(name, sizeof name, "p%d", i);
        float v = 0.0f;
        if (!finiteFloat(xml, name, v))
            continue;
        int destination = i;
        if (importCount_ > 0)
            destination = isImported(i) ? mapImportedIndex(i, 1) : -1;
        if (destination < 0)
            continue;
        sceneValues_[s][destination] = v;
        sceneCaptured_[s] = 1;
    }
    return 1;
}

// ---- routing attributes beside the target parameters

void CustomControlsEngine::afterParameterAttribute(XmlElement& xml, const char* key, int index, int writing, int,
                                                   int writeAll)
{
    serializeRoutingAttributes(xml, key, nullptr, index, writing, writeAll);
}

void CustomControlsEngine::serializeRoutingAttributes(XmlElement& xml, const char* key, const char* suffix,
                                                      int parameter, int writing, int writeAll)
{
    if (!enabled_ || key == nullptr)
        return;
    char stem[256];
    if (suffix != nullptr)
        std::snprintf(stem, sizeof stem, "%s_%sCstm", key, suffix);
    else
        std::snprintf(stem, sizeof stem, "%s_Cstm", key);

    if (writing) {
        // One routing per target fits the format: the first one of a control
        // that this document holds.
        for (int c = 0; c < kControls; ++c) {
            const CustomControl& control = controls_[c];
            if (control.kind == 0 || (importCount_ > 0 && !isImported(c)) || (!writeAll && control.page == kMlcc))
                continue;
            int j = 0;
            if (!control.findRouting(parameter, j))
                continue;
            const CustomControlRouting* routing = control.routingAt(j);
            xml.writeIntAttribute(stem, c);
            RoutingNames names(stem);
            for (int p = 0; p < routing->pointCount(); ++p) {
                xml.writeFloatAttribute(names.point(p, 'X'), routing->pointAt(p)->x);
                xml.writeFloatAttribute(names.point(p, 'Y'), routing->pointAt(p)->y);
            }
            // Every set step is kept, whether or not step 0 is set.
            for (int s = 0; s < CustomControlRouting::kStepCount; ++s)
                if (CustomControlRouting::isStepSet(routing->stepValues[s]))
                    xml.writeFloatAttribute(names.step(s), routing->stepValues[s]);
            return;
        }
        return;
    }

    const int cc = hasLoadFlag(kLoadCustomControls);
    const int ml = hasLoadFlag(kLoadMidiLearns);
    if (!cc && !ml)
        return;
    int stored = -1;
    if (!xml.getIntAttribute(stem, stored) || stored < 0)
        return;
    // Reading both pages, stored index c is control c; otherwise the routing
    // follows its control through the import map, and a control that found no
    // place leaves its routings behind rather than lend them to another.
    const int c = cc && ml && importCount_ == 0 ? std::min(stored, kControls - 1) : mapImportedIndex(stored, 1);
    if (c < 0)
        return;
    CustomControl& control = controls_[c];
    if (control.kind == 0)
        return;
    const bool onMlcc = control.page == kMlcc;
    if (cc ? (onMlcc && !ml) : !onMlcc)
        return;

    CustomControlRouting routing;
    routing.target = parameter;
    readRoutingAttributes(xml, stem, routing);
    ControlsEdit edit(*this);
    control.addRouting(routing, 1);
}

// Fills the routing from the attributes that begin with the stem, in one walk
// over the element (a module holds many parameters, each perhaps with a
// routing, so looking every name up would cost a walk per name).
void CustomControlsEngine::readRoutingAttributes(const XmlElement& xml, const char* stem,
                                                 CustomControlRouting& routing)
{
    const size_t stemLength = std::strlen(stem);
    bool earlierForm = false;
    float low = 0.0f, middle = 0.5f, high = 1.0f;
    for (float& v : routing.stepValues)
        v = CustomControlRouting::kUnsetStep;
    // Point coordinates by index; a non-finite one counts as missing.
    std::vector<float> xs, ys;
    std::vector<unsigned char> has;  // bit 0: x, bit 1: y

    const char* name = nullptr;
    const char* value = nullptr;
    const TiXmlElement* element = xml.node != nullptr ? xml.node->ToElement() : nullptr;
    for (const TiXmlAttribute* a = element ? element->FirstAttribute() : nullptr; a != nullptr; a = a->Next()) {
        name = a->Name();
        if (std::strncmp(name, stem, stemLength) != 0)
            continue;
        value = a->Value();
        const RoutingSuffix suffix = parseRoutingSuffix(name + stemLength);
        const float v = xmlFloatFromText(value);
        const bool finite = std::isfinite(v);
        switch (suffix.kind) {
        case RoutingSuffix::kNone:
            break;
        case RoutingSuffix::kLow:
            earlierForm = true;
            if (finite)
                low = v;
            break;
        case RoutingSuffix::kMiddle:
            if (finite)
                middle = v;
            break;
        case RoutingSuffix::kHigh:
            if (finite)
                high = v;
            break;
        case RoutingSuffix::kStep:
            if (finite)
                routing.stepValues[suffix.n] = v;
            break;
        case RoutingSuffix::kPointX:
        case RoutingSuffix::kPointY:
            if (!finite)
                break;
            if (size_t(suffix.n) >= has.size()) {
                // A curve holds at most kMostPoints points: the file's further ones are
                // dropped rather than grown into.
                if (suffix.n >= CustomControlRouting::kMostPoints)
                    break;
                xs.resize(size_t(suffix.n) + 1, 0.0f);
                ys.resize(size_t(suffix.n) + 1, 0.0f);
                has.resize(size_t(suffix.n) + 1, 0);
            }
            if (suffix.kind == RoutingSuffix::kPointX) {
                xs[size_t(suffix.n)] = v;
                has[size_t(suffix.n)] |= 1;
            } else {
                ys[size_t(suffix.n)] = v;
                has[size_t(suffix.n)] |= 2;
            }
            break;
        }
    }

    routing.clear();
    if (earlierForm) {
        // The curve's values at 0, 0.5 and 1; a middle on the straight line adds nothing.
        routing.addPoint(0.0f, low);
        if (std::fabs(middle - (low + high) * 0.5f) >= 0.001f)
            routing.addPoint(0.5f, middle);
        routing.addPoint(1.0f, high);
    } else {
        for (size_t p = 0; p < has.size() && has[p] == 3; ++p)
            routing.addPoint(xs[p], ys[p]);
    }
    if (routing.pointCount() < 2) {
        routing.clear();
        routing.addPoint(0.0f, 0.0f);
        routing.addPoint(1.0f, 1.0f);
    }
    routing.setPointX(0, 0.0f);
    routing.setPointX(routing.pointCount() - 1, 1.0f);
}

// ---- control-set files

int CustomControlsEngine::readImportMap(const XmlElement& xml)
{
    clearImportMap();
    if (xml.name.compare("CustomControls") != 0)
        return 0;
    int cursor = 0;
    char name[16];
    for (int i = 0; i < kControls; ++i) {
        std::snprintf(name, sizeof name, "CP%d", i);
        int stored = 0;
        if (xml.getIntAttribute(name, stored))
            importIntoFreePlace(stored, cursor);
    }
    return 1;
}

int CustomControlsEngine::loadCustomControlsFile(const char* path, int replace, int page)
{
    clearImportMap();
    // Read and check the whole file first: a file that cannot be used changes nothing.
    ArchiveXmlDocument document{SimpleString(path != nullptr ? path : "")};
    XmlElement top, root;
    if (path == nullptr || !document.load(top)) {
        logMessage("Custom controls file cannot be read or is not XML: %s", path != nullptr ? path : "(none)");
        return 0;
    }
    if (!top.nextChild(root) || root.name.compare("CustomControls") != 0) {
        logMessage("Not a custom controls file (root element \"%s\"): %s", root.name.text(), path);
        return 0;
    }

    // Only control data is taken: no parameter values, and one of the two
    // groups of pages.
    setLoadFlags(kLoadEverything & ~(kLoadValues | (page == kMlcc ? kLoadCustomControls : kLoadMidiLearns)));
    replace_ = 0;
    if (replace) {
        replace_ = 1;
        resetCustomControls(page == kMlcc ? 0 : 1);
        for (int s = 0; s < kSceneCount; ++s)
            clearScene(s);
    }
    readImportMap(root);
    loadXml(root, 0, nullptr);
    clearImportMap();
    replace_ = 1;
    return 1;
}

int CustomControlsEngine::saveCustomControlsFile(const char* path, const IntArray& selection)
{
    clearImportMap();
    SimpleString text;
    {
        XmlDocument document(&text);
        XmlElement writer;
        document.beginWriting(writer);
        writer.openTag("CustomControls");
        char name[16];
        for (int i = 0; i < selection.count(); ++i) {
            std::snprintf(name, sizeof name, "CP%d", i);
            writer.writeIntAttribute(name, selection.at(i));
            addImportPair(selection.at(i), -1);
        }
        setControlSetExport(1);
        // The engine's document writer ends the start tag; one that writes
        // nothing leaves that to us.
        if (!serializeXml(writer, kLoadEverything, 1, nullptr))
            writer.endAttributes();
        setControlSetExport(0);
        writer.closeTag("CustomControls");
        document.close();
    }
    clearImportMap();
    if (path == nullptr || !writeTextFileWhole(path, text)) {
        logMessage("Custom controls file could not be written: %s", path != nullptr ? path : "(none)");
        return 0;
    }
    return 1;
}

// ---- the earlier layout

void CustomControlsEngine::markGroupLabel(XmlElement& group, int k, int both, int dividingLines[8])
{
    dividingLines[k] = group.intAttribute("DividingLine", -1);
    const int stored = kEarlierFixedControls + k;
    const int c = both ? stored : mapImportedIndex(stored, 1);
    if (c < 0)
        return;
    CustomControl& label = controls_[c];
    const int d = dividingLines[k];
    if (d < 0) {
        label.markLeft = label.markRight = -999;
    } else if (k == 0) {
        label.markLeft = 306;
        label.markRight = 576;
    } else if (d == dividingLines[k - 1] + 1) {
        label.markLeft = (dividingLines[k - 1] - 3) * 101 + 129;
        label.markRight = (dividingLines[k - 1] - 3) * 101 + 149;
    } else {
        label.markLeft = (dividingLines[k - 1] - 3) * 101 + 137;
        label.markRight = (d - 4) * 101 + 138;
    }
}

void CustomControlsEngine::convertEarlierControl(int k, CustomControl& c)
{
    if (k < kEarlierFixedControls) {
        const bool lowerRow = k < 4;
        c.x = lowerRow ? 89 * k + 286 : 101 * (k - 4) + 109;
        c.y = lowerRow ? 462 : 339;
        c.labelSize = 1;
        if (c.kind == 1 || c.kind == 2) {
            c.kind = 7;
            c.style = c.polarity != 0 ? (lowerRow ? 3 : 1) : (lowerRow ? 2 : 0);
        }
        if (c.kind == 4) {
            c.x += lowerRow ? 5 : 12;
            if (!lowerRow)
                c.y += 15;
        }
        return;
    }
    if (!hasVisibleCharacter(c.label)) {
        c.kind = 0;
        return;
    }
    if (c.kind != 5 && c.kind != 6)
        c.kind = 5;
    c.width = c.markRight - c.markLeft;
    c.x = c.markLeft;
    c.y = k == kEarlierFixedControls ? 444 : 323;
}

void CustomControlsEngine::addEarlierLayoutControls(const int* octaveTargets, int octaveTargetCount)
{
    // Each goes cleared into the first free place, on page 0, at the layer of its index.
    auto place = [this](int kind, int x, int y, int width, int displaySwitch) -> CustomControl* {
        const int k = firstFreeControl(0);
        if (k < 0)
            return nullptr;
        CustomControl& c = controls_[k];
        c.clear(1, 1);
        c.page = 0;
        c.layer = k;
        c.kind = kind;
        c.x = x;
        c.y = y;
        c.width = width;
        c.displaySwitch = displaySwitch;
        return &c;
    };
    place(16, 92, 480, 119, 0);  // part level slider
    if (CustomControl* octave = place(15, 668, 470, 83, 1)) {
        octave->label.assign("OCTAVE");
        octave->labelSize = 1;
        octave->polarity = 0;
        octave->style = 0;
        for (int t = 0; octaveTargets != nullptr && t < octaveTargetCount; ++t) {
            CustomControlRouting routing;
            routing.target = octaveTargets[t];
            for (int n = 0; n < CustomControlRouting::kStepCount; ++n)
                routing.stepValues[n] = indexToParameterValue(n);
            octave->addRouting(routing, 1);
        }
        char text[16];
        for (int n = 0; n < 5; ++n) {
            const int octaves = 2 - n;
            std::snprintf(text, sizeof text, octaves > 0 ? "%+d" : "%d", octaves);
            octave->setChoiceText(n, text);
        }
    }
    if (CustomControl* meter = place(14, 107, 460, 54, 1))
        meter->labelSize = 0;
}
