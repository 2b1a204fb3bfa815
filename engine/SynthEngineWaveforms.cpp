// Oscillator waveforms of the part engine: waveform parameters set by name,
// waveform files loaded into a layer's lists, waveform bundles (folders of
// waveform files with a member list) found through a process-wide index and
// imported into a layer, and the rotation of a waveform's tables.
//
// All of it runs where the waveform parameter is set (the editor's thread or
// a patch load), never on the audio thread; each waveform guards its own name.
#include "SynthEngine.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileReader.h"
#include "PartParameterLayout.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "StringList.h"
#include "SynthLayer.h"
#include "TableWaveform.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Places of a layer's waveform parameters.
constexpr int kOscillatorTypePlace = 0;    // slot kind -1
constexpr int kFmWavePlace = 81;           // slot kind -2
constexpr int kRingWavePlace = 93;         // slot kind -3
constexpr int kHarmonicWavePlace = 142;    // slot kinds 0 to 3

// Kinds stored when a file was loaded into a slot.
constexpr int kLoadedOscillatorKind = 8000;
constexpr int kLoadedModulatorKind = 4;
constexpr int kLoadedHarmonicKind = 5;

const char* const kBundleMetadataName = "archiveMetadata";
const char* const kBundleMetadataExtension = "wfbarmd";
const char* const kBundleRoot = "WaveformBundle";

int layerParameter(int layer, int place)
{
    return PartLayout::layerFirstIndex(layer) + place;
}

// The waveform parameter of a slot kind.
int slotParameter(int layer, int slotKind)
{
    if (slotKind == -3)
        return layerParameter(layer, kRingWavePlace);
    if (slotKind == -2)
        return layerParameter(layer, kFmWavePlace);
    return layerParameter(layer, kOscillatorTypePlace);
}

bool isKnownSlotKind(int slotKind)
{
    return slotKind >= -3 && slotKind <= 3;
}

// The kind a name selects, by slot kind: columns -3, -2, -1, any other.
struct NamedKind {
    const char* name;
    int kinds[4];
};

const NamedKind kNamedKinds[] = {
    {"SawSquare Fat", {2, 2, 5, 1}},
    {"SawSquare Thick", {2, 2, 5, 1}},
    {"Saw", {2, 2, 5, 1}},
    {"SawSquare Bright", {2, 2, 0, 2}},
    {"SawSquare Thin", {2, 2, 0, 2}},
    {"Sine", {0, 0, 1, 4}},
    {"Triangle", {1, 1, 3, 3}},
    {"Noise", {3, 3, 2, 3}},
    {"OSC", {0, 0, 0, 0}},
};
// Any other name names a bundle.
const int kBundleKinds[4] = {4, 4, 8000, 5};

int kindColumn(int slotKind)
{
    return slotKind >= -3 && slotKind <= -1 ? slotKind + 3 : 3;
}

// The last component of a path (a final "/" ignored).
void lastComponent(const char* path, SimpleString& out)
{
    std::string p(path ? path : "");
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    out.assign(slash == std::string::npos ? p.c_str() : p.c_str() + slash + 1);
}

// Every entry below the bundle folder, files and folders (bundles are
// folders), by last component and full path; built once per process.
struct BundleIndex {
    std::once_flag built;
    StringList names;
    StringList paths;
};

BundleIndex& bundleIndex()
{
    static BundleIndex index;
    return index;
}

// A name that climbs out of its folder through ".." is not read: a bundle's
// member list or a stored patch could otherwise point the engine at any file.
bool climbsOutOfFolder(const char* member)
{
    for (const char* p = member; *p;) {
        const char* end = std::strchr(p, '/');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length == 2 && p[0] == '.' && p[1] == '.')
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

TableWaveform* waveformAt(PointerArray* list, int place)
{
    return list ? static_cast<TableWaveform*>(list->at(place)) : nullptr;
}

} // namespace

PointerArray* SynthEngine::waveformList(int layer, int slotKind) const
{
    SynthLayer* l = this->layer(layer);
    if (!l)
        return nullptr;
    if (slotKind >= 0 && slotKind <= 3)
        return l->waveformLists[slotKind].get();
    if (slotKind == -2)
        return l->waveformLists[4].get();
    if (slotKind == -3)
        return l->waveformLists[5].get();
    if (slotKind == -1)
        return &l->waveforms;
    return nullptr;
}

int SynthEngine::setWaveformByName(int parameter, const char* name, int layer, int slotKind, float value)
{
    if (!(value < 0.0f) || !name || !*name)
        return 0;
    const int needed = needsBundleImport(layer, slotKind, name);
    const int column = kindColumn(slotKind);
    int kind = kBundleKinds[column];
    bool bundle = true;
    for (const NamedKind& entry : kNamedKinds) {
        if (std::strcmp(entry.name, name) == 0) {
            kind = entry.kinds[column];
            bundle = false;
            break;
        }
    }
    if (bundle && needed) {
        SimpleString path;
        if (findBundlePath(name, path))
            importBundle(path.text(), layer, slotKind);
        else
            logMessage("Waveform bundle %s not found below the bundle folder", name);
    }
    const float stored = indexToParameterValue(kind);
    RhEngine::setParameter(parameter, 0, 0, stored);
    filterParameterValue(parameter, stored);
    return 1;
}

int SynthEngine::needsBundleImport(int layer, int slotKind, const char* name)
{
    if (!isKnownSlotKind(slotKind))
        return 0;
    PointerArray* list = waveformList(layer, slotKind);
    if (!list)
        return 1;
    SimpleString marker(SimpleString::reserve256);
    if (name) {
        marker.assign("/");
        marker.append(name);
        marker.append("/");
    }
    SimpleString current(SimpleString::reserve256);
    for (int i = 0; i < list->count(); ++i) {
        TableWaveform* w = waveformAt(list, i);
        if (!w)
            continue;
        // A waveform busy at this moment counts as not matching.
        if (name && w->copyName(current) && current.find(marker.text()) >= 0)
            return 0;
        w->setName("");
    }
    return 1;
}

int SynthEngine::findBundlePath(const char* name, SimpleString& path)
{
    if (!name)
        return 0;
    BundleIndex& index = bundleIndex();
    std::call_once(index.built, [&] {
        SimpleString folder;
        getBundleArchiveFolder(folder);
        StringList all;
        listFilesRecursively(folder.text(), all, 1);
        SimpleString last;
        for (int i = 0; i < all.count(); ++i) {
            lastComponent(all.textAt(i), last);
            index.names.addCString(last.text());
            index.paths.addCString(all.textAt(i));
        }
        logMessage("Waveform bundle index: %d entries below %s", all.count(), folder.text());
    });
    for (int i = 0; i < index.names.count(); ++i) {
        if (std::strcmp(index.names.textAt(i), name) == 0) {
            path.assign(index.paths.textAt(i));
            return 1;
        }
    }
    return 0;
}

int SynthEngine::importBundle(const char* path, int layer, int slotKind)
{
    if (!path || !*path)
        return 0;
    SimpleString bundleName;
    lastComponent(path, bundleName);
    SimpleString metadata(path, SimpleString::reserve1024);
    SimpleString fileName(kBundleMetadataName);
    fileName.append(".");
    fileName.append(kBundleMetadataExtension);
    appendPathComponent(metadata, fileName.text());

    ArchiveXmlDocument document(metadata);
    XmlElement top;
    XmlElement root;
    if (!document.load(top) || !top.nextChild(root) || root.name.compare(kBundleRoot) != 0) {
        logMessage("Waveform bundle %s: no member list in %s", bundleName.text(), metadata.text());
        return 0;
    }
    // Members are named relative to the bundle folder, waveforms relative to
    // the wavetable folder.
    SimpleString wavetables;
    getWavetableFolder(wavetables);
    const size_t prefix = std::strlen(wavetables.text());
    if (std::strncmp(path, wavetables.text(), prefix) != 0 || (path[prefix] != '/' && path[prefix] != 0)) {
        logMessage("Waveform bundle %s lies outside %s", path, wavetables.text());
        return 0;
    }
    const char* relativeFolder = path + prefix;
    while (*relativeFolder == '/')
        ++relativeFolder;

    int all = 1;
    SimpleString attribute(SimpleString::reserve256);
    SimpleString member(SimpleString::reserve256);
    SimpleString relative(SimpleString::reserve1024);
    for (int i = 0;; ++i) {
        attribute.assign("wf");
        attribute.appendFormat("%d", i);
        if (!root.getAttribute(attribute, member))
            break;
        if (climbsOutOfFolder(member.text())) {
            logMessage("Waveform bundle %s: member %s lies outside the bundle", bundleName.text(), member.text());
            if (TableWaveform* w = waveformAt(waveformList(layer, slotKind), std::min(i, kWaveformPlaces - 1)))
                w->setName("");
            all = 0;
            continue;
        }
        relative.assign(relativeFolder);
        appendPathComponent(relative, member.text());
        if (!loadWaveformFile(layer, i, relative.text(), slotKind))
            all = 0;
    }
    if (layer == 0 || layer == 1) {
        // The oscillator takes the new waveforms when its parameter is set.
        const int parameter = slotParameter(layer, slotKind);
        setParameter(parameter, 0, 0, getParameterValue(parameter));
    }
    return all;
}

int SynthEngine::loadWaveformFile(int layer, int place, const char* path, int slotKind)
{
    if (layer < 0 || layer > 1 || place < 0 || !path)
        return 0;
    if (path[0] == '/' || climbsOutOfFolder(path)) {
        logMessage("Waveform file %s lies outside the wavetable folder", path);
        return 0;
    }
    SimpleString full;
    getWavetableFolder(full);
    appendPathComponent(full, path);
    FileReader reader(full.text());

    PointerArray* list = waveformList(layer, slotKind);
    if (!list)
        return 0;
    const int at = std::min(place, kWaveformPlaces - 1);
    while (list->count() <= at)
        list->addPointer(new TableWaveform);
    TableWaveform* w = waveformAt(list, at);

    SimpleString current(SimpleString::reserve1024);
    if (w->copyName(current) && !current.isEmpty() && current.compare(path) == 0)
        return 1;
    // Read aside first: a file that is refused leaves the place's frames (and
    // the oscillator playing them) as they were; only its name goes, so that
    // the next load of any file reads it again.
    TableWaveform read;
    if (!reader.isOpen() || !read.readFrames(reader)) {
        logMessage("Waveform file %s could not be read", full.text());
        w->forgetName();
        return 0;
    }
    w->setFrames(read.frames);
    w->setName(path);

    SynthLayer* l = this->layer(layer);
    int parameter = -1;
    int kind = 0;
    if (slotKind >= 0 && slotKind <= 3) {
        parameter = layerParameter(layer, kHarmonicWavePlace + slotKind);
        kind = kLoadedHarmonicKind;
        // The map grows with copies of the list, so a new map holds it for
        // every entry up to the slot's.
        l->oscillatorLists.setAt(slotKind + 1, list);
    } else if (slotKind == -3 || slotKind == -2) {
        parameter = slotParameter(layer, slotKind);
        kind = kLoadedModulatorKind;
    } else {
        parameter = slotParameter(layer, -1);
        kind = kLoadedOscillatorKind;
        l->oscillatorLists.setAt(0, list);
    }
    const float value = indexToParameterValue(kind);
    RhEngine::setParameter(parameter, 0, 0, value);
    filterParameterValue(parameter, value);
    return 1;
}

int SynthEngine::getWaveformName(int layer, int place, SimpleString& out, int slotKind)
{
    PointerArray* list = waveformList(layer, slotKind);
    if (!list) {
        out.assign("");
        return 1;
    }
    TableWaveform* w = place >= 0 ? waveformAt(list, place) : nullptr;
    if (!w || !w->copyName(out) || out.isEmpty())
        return 0;
    return 1;
}

TableWaveform* SynthEngine::getLoadedWaveform(int layer, int place)
{
    PointerArray* list = waveformList(layer, -1);
    TableWaveform* w = list && place >= 0 ? waveformAt(list, place) : nullptr;
    return w && w->frames && w->frameCount > 0 ? w : nullptr;
}

void SynthEngine::getWavetableFolder(SimpleString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Wavetables");
}

void SynthEngine::getBundleArchiveFolder(SimpleString& path)
{
    getWavetableFolder(path);
    appendPathComponent(path, "~BundleArchives");
}

int SynthEngine::alignWaveform(int layer, int t, int samplePosition)
{
    const int index = std::min(t, kWaveformPlaces - 1);
    PointerArray* list = layer == 0 || layer == 1 ? waveformList(layer, -1) : nullptr;
    if (!list || index < 0 || list->count() <= index)
        return index;
    TableWaveform* w = waveformAt(list, index);
    if (w)
        w->setPhaseOffset(std::clamp(samplePosition, 0, TableWaveform::kFrameLength - 1));
    return 0;
}

int SynthEngine::getSawWaveformEntry(int index, WaveformMenuEntry* entry)
{
    if ((index != 0 && index != 1) || !entry)
        return 0;
    std::snprintf(entry->name, sizeof entry->name, "Saw%ld", static_cast<long>(index + 1));
    entry->kind = 3;
    return 1;
}

int SynthEngine::waveformTypeName(int type, SimpleString& text)
{
    // A layer oscillator's type is the kind its own list's column gives a
    // name; the first name of each kind names it.
    for (const NamedKind& entry : kNamedKinds) {
        if (entry.kinds[kindColumn(-1)] == type && type >= 0 && type <= 6) {
            text.assign(entry.name);
            return 1;
        }
    }
    return 0;
}
