// Hardware profiles: a profile adapts the multi to one hardware synthesizer
// used as its controller. Each profile is a folder below the factory's
// profiles folder holding the profile's learn template "NAME.midiLrn", its
// multi and "attrib.txt", whose "HWP" element says how the synthesizer's
// controllers arrive (NRPN data entry, 14-bit controllers, values outside a
// trained range) and whether its SysEx parameter messages come in through the
// master's own MIDI port.
#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "MasterEngineBase.h"
#include "MidiLearnManager.h"
#include "MidiPort.h"
#include "PathTexts.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Only the length of the prefix is compared, so "yesWithout38" also begins with "yes". A null text
// matches nothing, which lets callers pass unset texts.
bool beginsWithNoCase(const char* text, const char* prefix)
{
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool equalsNoCase(const char* text, const char* other) { return text && strcasecmp(text, other) == 0; }

// One attribute into *out when asked for: the value, else the default (none:
// the text stays as it was).
void readAttribute(const XmlElement& root, const char* attribute, const char* defaultValue, SimpleString* out)
{
    if (!out)
        return;
    SimpleString value;
    if (root.getAttribute(attribute, value))
        out->assign(&value);
    else if (defaultValue)
        out->assign(defaultValue);
}

} // namespace

void MasterEngineBase::getHardwareProfilesFolder(SimpleString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Settings Library");
    appendPathComponent(path, "Presets");
    appendPathComponent(path, "Factory");
    appendPathComponent(path, "Hardware Profiles");
}

// Maps the hiRes text to the lowest controller number taken as a coarse half, or -1 for none.
// "yes" and any text starting with '0' give 0, "16" gives 16, while "no", "40", a null text and
// text without a leading number give -1.
int MasterEngineBase::hiResCoarseMinimum(const char* text)
{
    if (!text)
        return -1;
    if (beginsWithNoCase(text, "yes") || text[0] == '0')
        return 0;
    if (beginsWithNoCase(text, "no"))
        return -1;
    const long number = std::strtol(text, nullptr, 10);
    return number >= 1 && number <= 31 ? static_cast<int>(number) : -1;
}

// Fills the texts the caller asks for; a null pointer skips that attribute. The result is 0 when
// the folder, the file or its root element is missing, and then no output has been touched,
// because the defaults are applied only after the root was found.
int MasterEngineBase::readHardwareProfileAttributes(const char* folder, SimpleString* prefix, SimpleString* url,
                                                    SimpleString* nrpn, SimpleString* hiRes, SimpleString* outside,
                                                    SimpleString* sysex, SimpleString* manufacturerIDcode,
                                                    SimpleString* synthDeviceName)
{
    SimpleString notice;
    if (!folder || !pathExists(folder)) {
        SimpleString name;
        copyLastPathComponent(folder ? folder : "", name);
        notice.appendFormat("Unable to find hardware profile data for %s", name.text());
        postNotice(notice.text(), 1);
        return 0;
    }
    SimpleString path(folder);
    appendPathComponent(path, "attrib.txt");
    ArchiveXmlDocument document(path);
    XmlElement top;
    if (!document.load(top)) {
        notice.appendFormat("Unable to find HW profile file %s", path.text());
        postNotice(notice.text(), 1);
        return 0;
    }
    XmlElement root;
    // The first child of the document must be the "HWP" element. Unlike the two failures above,
    // this one posts no notice, so the caller learns of it only through the result.
    if (!top.nextChild(root) || root.name.compare("HWP") != 0)
        return 0;
    // The prefix and the url have no default: when absent they keep what the caller put in,
    // whereas the attributes below are overwritten with their default.
    readAttribute(root, "prefix", nullptr, prefix);
    readAttribute(root, "url", nullptr, url);
    readAttribute(root, "NRPN", "yes", nrpn);
    readAttribute(root, "hiRes", "no", hiRes);
    readAttribute(root, "outside", "yes", outside);
    readAttribute(root, "sysex", "no", sysex);
    readAttribute(root, "manufacturerIDcode", "", manufacturerIDcode);
    readAttribute(root, "synthDeviceName", "", synthDeviceName);
    return 1;
}

// Sets the learn manager first and the port second, so a port that fails to open returns 0 with
// the learn settings already in force. No other step makes the result 0.
int MasterEngineBase::applyHardwareProfileAttributes(const char* nrpn, const char* hiRes, const char* outside,
                                                     const char* sysex, const char* manufacturerIDcode,
                                                     const char* synthDeviceName)
{
    // Only the exact word "yesWithout38" (in any case) lifts the need for controller 38, the low
    // half of MIDI data entry; every other text, "no" and null included, keeps it required.
    const int required = equalsNoCase(nrpn, "yesWithout38") ? 0 : 1;
    const int minimum = hiResCoarseMinimum(hiRes);
    if (MidiLearnManager* learns = getMidiLearnManager()) {
        learns->requireDataEntryLsb = required;
        learns->hiResCoarseMin = minimum;
        learns->acceptOutside = equalsNoCase(outside, "yes") ? 1 : 0;
    }
    if (equalsNoCase(sysex, "yes")) {
        if (!openHardwareSynthPort(manufacturerIDcode, synthDeviceName))
            return 0;
    } else {
        closeHardwareSynthPort();
    }
    logMessage("HW profile attrib file: 38_Required=%d  HiResCoarseMin=%d\n", required, minimum);
    return 1;
}

void MasterEngineBase::applyHardwareProfile()
{
    if (hardwareProfile.isEmpty())
        return;
    SimpleString folder;
    getHardwareProfilesFolder(folder);
    StringList files;
    listFilesWithExtension(folder.text(), "midiLrn", files);
    // Profiles are matched by file name: a hardwareProfile of "ABC" looks for "ABC.midiLrn" among
    // the files listed, and the first match ends the search.
    SimpleString wanted(&hardwareProfile);
    wanted.append(".midiLrn");
    // The order is fixed by the two calls below: NRPN, hiRes, outside, sysex, manufacturer code,
    // device name. Both must use the same positions.
    SimpleString texts[6];
    bool found = false;
    for (int i = 0; i < files.count() && !found; ++i) {
        const char* path = files.textAt(i);
        SimpleString name;
        copyLastPathComponent(path, name);
        if (name.compare(wanted) != 0)
            continue;
        found = true;
        // parentFolder hands over a string that this method must delete, and the attributes are
        // read before that because they use its text.
        SimpleString* profileFolder = parentFolder(path);
        readHardwareProfileAttributes(profileFolder ? profileFolder->text() : "", nullptr, nullptr, &texts[0],
                                      &texts[1], &texts[2], &texts[3], &texts[4], &texts[5]);
        delete profileFolder;
    }
    SimpleString notice;
    if (!found) {
        notice.appendFormat("Unable to find hardware profile data for %s", hardwareProfile.text());
        postNotice(notice.text(), 1);
    }
    // This runs even when no profile was found. Texts that were never filled match no keyword, so
    // data entry again needs its low half, no coarse minimum is set and the hardware port is
    // closed.
    if (!applyHardwareProfileAttributes(texts[0].text(), texts[1].text(), texts[2].text(), texts[3].text(),
                                        texts[4].text(), texts[5].text())) {
        notice.assign("");
        notice.appendFormat("Failed to open SysEx port for HW synth %s.  Synth may still be usable",
                            hardwareProfile.text());
        postNotice(notice.text(), 1);
    }
}

void MasterEngineBase::unloadHardwareProfileSettings()
{
    // Only a port with a converter is closed here; one without it stays open.
    if (hardwareSynthPort() && hardwareSynthPort()->hasConverter())
        closeHardwareSynthPort();
    if (MidiLearnManager* learns = getMidiLearnManager()) {
        // The same two values come from a profile that leaves out NRPN and hiRes, whose defaults
        // are "yes" and "no".
        learns->requireDataEntryLsb = 1;
        learns->hiResCoarseMin = -1;
    }
    // Cleared last; with an empty name applyHardwareProfile returns at once and leaves the
    // settings alone.
    hardwareProfile.assign("");
}
