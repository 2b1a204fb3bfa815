// Zone editor preset files: the root "ZoneEditor" without attributes and one
// "ZE_info" element per sample record, in the system's XML form.
#include "ZoneEditing.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstring>

namespace zone_editing {
namespace {

const char kZoneEditorRoot[] = "ZoneEditor";
const char kZoneEditorInfo[] = "ZE_info";

// Ranges of MIDI values in order, indexes that exist and factors a sample can
// play with (at most ten octaves and 60 dB either way, far past the menus):
// anything else would put a zone off the map or a sample's tuning out of the
// numbers.
bool plausibleRecord(const ZoneOffsetRecord& r)
{
    auto midi = [](int v) { return v >= 0 && v <= 127; };
    constexpr float kLargestFactor = 1024.0f;
    return midi(r.pn) && midi(r.px) && midi(r.vn) && midi(r.vx) && r.pn <= r.px && r.vn <= r.vx && r.lyr >= 0 &&
           r.rr >= 0 && r.gOff >= 0.0f && r.gOff <= kLargestFactor && r.pOff >= 1.0f / kLargestFactor &&
           r.pOff <= kLargestFactor;
}

// Reads the records of the document the handle stands on; an attribute that
// is missing keeps the value of the previous element (0 for the first).
bool readZoneEditorDocument(XmlDocument& document, std::vector<ZoneOffsetRecord>& out)
{
    XmlElement top;
    XmlElement root;
    if (!document.load(top) || !top.nextChild(root) || root.name.compare(kZoneEditorRoot) != 0)
        return false;
    std::vector<ZoneOffsetRecord> records;
    ZoneOffsetRecord r;
    r.gOff = 0.0f;
    r.pOff = 0.0f;
    XmlElement child;
    while (root.nextChild(child)) {
        if (child.name.compare(kZoneEditorInfo) != 0)
            continue;
        int value = 0;
        if (child.getIntAttribute("vn", value))
            r.vn = value;
        if (child.getIntAttribute("vx", value))
            r.vx = value;
        if (child.getIntAttribute("pn", value))
            r.pn = value;
        if (child.getIntAttribute("px", value))
            r.px = value;
        if (child.getIntAttribute("lyr", value))
            r.lyr = value;
        if (child.getIntAttribute("rr", value))
            r.rr = value;
        float f = 0.0f;
        if (child.getFloatAttribute("gOff", f))
            r.gOff = f;
        if (child.getFloatAttribute("pOff", f))
            r.pOff = f;
        if (!plausibleRecord(r)) {
            logMessage("Zone editor: preset record %d has ranges or offsets out of bounds", int(records.size()));
            return false;
        }
        records.push_back(r);
    }
    out.swap(records);
    return true;
}

} // namespace

bool writeZoneEditorPreset(const char* path, const std::vector<ZoneOffsetRecord>& records)
{
    if (!path || !path[0])
        return false;
    XmlDocument document;
    document.path.assign(path);
    XmlElement writer;
    if (!document.beginWriting(writer)) {
        logMessage("Zone editor: cannot write preset %s", path);
        return false;
    }
    writer.openTag(kZoneEditorRoot);
    writer.endAttributes();
    for (const ZoneOffsetRecord& r : records) {
        writer.openTag(kZoneEditorInfo);
        writer.writeIntAttribute("vn", r.vn);
        writer.writeIntAttribute("vx", r.vx);
        writer.writeIntAttribute("pn", r.pn);
        writer.writeIntAttribute("px", r.px);
        writer.writeIntAttribute("lyr", r.lyr);
        writer.writeIntAttribute("rr", r.rr);
        writer.writeFloatAttribute("gOff", r.gOff);
        writer.writeFloatAttribute("pOff", r.pOff);
        writer.endAttributes();
        writer.closeTag(kZoneEditorInfo);
    }
    writer.closeTag(kZoneEditorRoot);
    if (!document.close()) {
        logMessage("Zone editor: cannot write preset %s", path);
        return false;
    }
    return true;
}

bool readZoneEditorPresetText(const char* text, std::vector<ZoneOffsetRecord>& out)
{
    SimpleString copy(text ? text : "");
    XmlDocument document(&copy);
    return readZoneEditorDocument(document, out);
}

bool readZoneEditorPreset(const char* path, std::vector<ZoneOffsetRecord>& out)
{
    if (!path)
        return false;
    ArchiveXmlDocument document{SimpleString(path)};
    if (!readZoneEditorDocument(document, out)) {
        logMessage("Zone editor: %s is no zone editor preset", path);
        return false;
    }
    return true;
}

} // namespace zone_editing
