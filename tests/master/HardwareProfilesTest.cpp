// Hardware profiles: the attribute texts and what they set in the learn table
// and the hardware synthesizer's port, hand-written "attrib.txt" files (also
// one inside a packed archive), finding a profile by its learn template below
// the profiles folder, and the profile a multi's master block names.
#include "../midi/FakeMidiBackend.h"
#include "LearnTestParts.h"
#include "MasterTestEngine.h"

#include "ArchivePacking.h"
#include "LibraryItemRef.h"
#include "MidiPort.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

using learntestparts::LearnMulti;

namespace {

// Drives a multi's hardware profile handling against real folders on disk and a fake MIDI backend.
// A profile is a folder holding a learn template and usually an "attrib.txt"; its texts end up in
// three learn settings and in the state of the synthesizer's port. The cases climb from single
// texts through applyHardwareProfileAttributes, to file reading, to the search by name in
// applyHardwareProfile, and last to a multi's master block that triggers the search. Failures
// surface as return values and as a notice in slot 1. A backend must be attached before a port can
// open, so cases that call attachSynth do it before the step that needs the port.
struct Profiles : ::testing::Test {
    Profiles() : multi(new LearnMulti(2))
    {
        // The folder is asked of the multi itself, so the profiles written below land exactly
        // where its search will look.
        multi->constructPartEngines(nullptr);
        SimpleString folder;
        multi->getHardwareProfilesFolder(folder);
        root = folder.text();
    }
    ~Profiles() override
    {
        // The multi goes first, while the backend it may hold a port on is still attached. Only
        // then is the backend taken away and the folder removed.
        multi.reset();
        platformSetMidiInputBackend(nullptr);
        brastel::test::runCommand("rm -rf '" + root + "'");
    }
    // A profile folder below the profiles folder with its learn template
    // (written by a learn table) and, unless null, its "attrib.txt".
    std::string makeProfile(const std::string& relative, const std::string& name, const char* attrib)
    {
        const std::string folder = root + "/" + relative;
        EXPECT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
        // The template's file name, not the folder's, is what the search compares with the wanted
        // profile name.
        writeLearnTemplate(folder + "/" + name + ".midiLrn");
        // Null writes no file at all, while "" writes an empty one. The two are separate cases for
        // the reader.
        if (attrib)
            brastel::test::writeFileBytes(folder + "/attrib.txt", attrib);
        return folder;
    }
    // A separate learn table with a single entry, controller 74 on target 888888889 with a library
    // item, supplies the content, so the file has the form the program itself writes. The function
    // returns void because the ASSERT macros need that.
    static void writeLearnTemplate(const std::string& path)
    {
        learntestparts::LearnMulti source(1);
        LibraryItemRef item;
        item.name.assign("Lead Patch");
        item.library.assign("Core");
        source.addLearn(888888889, kLearnKindController, 74, 0, 0, 0, 1, 0, &item, 0, 0);
        XmlDocument doc;
        doc.path.assign(path.c_str());
        XmlElement element;
        ASSERT_TRUE(doc.beginWriting(element));
        element.openTag("MidiLearns");
        source.writeCaptureLearns(element);
        element.endAttributes();
        element.closeTag("MidiLearns");
        ASSERT_TRUE(doc.close());
    }
    std::string notice(int slot)
    {
        SimpleString out;
        if (!multi->takeNotice(slot, out))
            return "<none>";
        return out.text();
    }
    // Bundles the three learn settings so that one comparison checks them together. The order in
    // the expected values is required, hiRes, outside, for example {1, -1, 0}.
    struct Settings {
        int required, hiRes, outside;
        bool operator==(const Settings& o) const
        {
            return required == o.required && hiRes == o.hiRes && outside == o.outside;
        }
    };
    Settings settings() const { return {multi->requireDataEntryLsb, multi->hiResCoarseMin, multi->acceptOutside}; }
    // A closed port can remain as an object, so a non-null pointer alone does not mean open; the
    // converter tells the difference.
    bool portOpen() const { return multi->hardwareSynthPort() && multi->hardwareSynthPort()->hasConverter(); }
    // A backend with one source, so that the port can open.
    void attachSynth()
    {
        backend.addSource("Synth port", "JD-XA");
        platformSetMidiInputBackend(&backend);
    }

    // Members are destroyed in reverse order, so the store and the backend outlive the multi that
    // uses them.
    ScopedStore store;
    FakeMidiBackend backend;
    std::unique_ptr<LearnMulti> multi;
    std::string root;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print Settings in
// failure messages. It must stay in the namespace that encloses Profiles.
void PrintTo(const Profiles::Settings& s, std::ostream* os)
{
    *os << "{38 required " << s.required << ", hiRes " << s.hiRes << ", outside " << s.outside << "}";
}

// Sets all eight attributes, in mixed case on purpose: reading must hand the texts on unchanged,
// and only applying them ignores case.
const char kAllAttributes[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<HWP prefix=\"JX\" url=\"http://example.invalid/jx\" NRPN=\"yesWithout38\" hiRes=\"16\" outside=\"No\"\n"
    "     sysex=\"YES\" manufacturerIDcode=\"41\" synthDeviceName=\"JD-XA\"/>\n";

} // namespace

TEST_F(Profiles, FolderBelowTheDataFolder)
{
    SimpleString data;
    multi->getDataFolder(data);
    // The profiles folder hangs below the data folder, so both paths must move together.
    EXPECT_EQ(root, std::string(data.text()) + "/Settings Library/Presets/Factory/Hardware Profiles");
}

TEST_F(Profiles, HighResolutionTexts)
{
    // A text that starts with "yes" gives 0, and otherwise a leading number from 0 to 31 counts,
    // so "16abc" gives 16. The rest gives -1: 32 and -3 are out of range, and "abc" and the empty
    // text hold no number.
    const std::pair<const char*, int> cases[] = {
        {"Yes", 0}, {"yes please", 0}, {"0", 0},  {"No", -1},  {"nope", -1}, {"16", 16}, {"1", 1},
        {"31", 31}, {"32", -1},        {"abc", -1}, {"", -1},   {"-3", -1},  {"16abc", 16},
    };
    for (const auto& c : cases) {
        // Each text goes through the static conversion and then through the full apply, which must
        // store the same value.
        EXPECT_EQ(LearnMulti::hiResCoarseMinimum(c.first), c.second) << '"' << c.first << '"';
        EXPECT_EQ(multi->applyHardwareProfileAttributes("yes", c.first, "yes", "no", "", ""), 1);
        EXPECT_EQ(multi->hiResCoarseMin, c.second) << '"' << c.first << '"';
    }
}

TEST_F(Profiles, NrpnAndOutsideTexts)
{
    // Both texts are compared whole and without regard to case, unlike the high-resolution text,
    // where a "yes" prefix is enough. Only "yesWithout38" clears the required flag, so
    // "yesWithout3" and even "no" leave it at 1. Only "yes" accepts outside, so "yess" gives 0.
    const struct {
        const char* nrpn;
        const char* outside;
        Settings expected;
    } cases[] = {
        {"YESWITHOUT38", "YES", {0, -1, 1}}, {"yesWithout38", "yes", {0, -1, 1}}, {"no", "no", {1, -1, 0}},
        {"yes", "", {1, -1, 0}},             {"yesWithout3", "Yes", {1, -1, 1}},   {"", "yess", {1, -1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(multi->applyHardwareProfileAttributes(c.nrpn, "no", c.outside, "no", "", ""), 1);
        EXPECT_EQ(settings(), c.expected) << c.nrpn << " / " << c.outside;
    }
}

TEST_F(Profiles, SysexOpensAndClosesThePort)
{
    // No port yet and no SysEx: none is made.
    EXPECT_EQ(multi->applyHardwareProfileAttributes("yes", "no", "yes", nullptr, "", ""), 1);
    EXPECT_EQ(multi->hardwareSynthPort(), nullptr);
    attachSynth();
    // With a matching source attached, "Yes" opens the port; the backend records the connection to
    // source 0.
    EXPECT_EQ(multi->applyHardwareProfileAttributes("yes", "no", "yes", "Yes", "41", "JD-XA"), 1);
    EXPECT_TRUE(portOpen());
    EXPECT_EQ(backend.connected, (std::vector<int>{0}));
    // "sysex" missing means no: the open port is closed, none other opened.
    EXPECT_EQ(multi->applyHardwareProfileAttributes("yes", "no", "yes", nullptr, "41", "JD-XA"), 1);
    // Closing keeps the port object, which is why portOpen asks for the converter as well.
    ASSERT_NE(multi->hardwareSynthPort(), nullptr);
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(backend.disconnected, (std::vector<int>{0}));
    EXPECT_EQ(backend.connected, (std::vector<int>{0}));
}

TEST_F(Profiles, UnloadingClosesThePortAndRestoresTheLearnRules)
{
    attachSynth();
    multi->hardwareProfile.assign("JX");
    // Starts from values that differ from the defaults in all three settings, so it shows which
    // ones unloading puts back: required returns to 1 and hiRes to -1.
    ASSERT_EQ(multi->applyHardwareProfileAttributes("yesWithout38", "yes", "no", "yes", "41", "JD-XA"), 1);
    ASSERT_TRUE(portOpen());
    multi->unloadHardwareProfileSettings();
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(backend.disconnected, (std::vector<int>{0}));
    // The outside rule is the profile's business only while one is loaded; it stays.
    EXPECT_EQ(settings(), (Settings{1, -1, 0}));
    // The name is cleared too, so a later apply finds no profile to look for.
    EXPECT_EQ(multi->hardwareProfile.length(), 0);
    // Again with no port open: nothing more to close.
    multi->unloadHardwareProfileSettings();
    EXPECT_EQ(backend.disconnected, (std::vector<int>{0}));
}

TEST_F(Profiles, PortThatDoesNotOpenAnswersZeroAfterTheSettings)
{
    // An unknown device has no converter: the port does not open.
    attachSynth();
    EXPECT_EQ(multi->applyHardwareProfileAttributes("yesWithout38", "5", "no", "yes", "", "No Such Synth"), 0);
    // The three settings are stored even though the call answers 0. A caller must not read 0 as
    // "nothing changed".
    EXPECT_EQ(settings(), (Settings{0, 5, 0}));
    EXPECT_FALSE(portOpen());
}

TEST_F(Profiles, ReadsHandWrittenAttributeFiles)
{
    const std::string folder = makeProfile("Roland/JX", "JX", kAllAttributes);
    // The slots follow the parameter order: prefix, url, NRPN, hiRes, outside, sysex, manufacturer
    // code and device name.
    SimpleString t[8];
    ASSERT_EQ(multi->readHardwareProfileAttributes(folder.c_str(), &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6],
                                                   &t[7]),
              1);
    const char* expected[8] = {"JX", "http://example.invalid/jx", "yesWithout38", "16", "No", "YES", "41", "JD-XA"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(t[i].text(), expected[i]) << i;
    EXPECT_EQ(notice(1), "<none>");

    // No attributes: the defaults; prefix and url as they were.
    const std::string bare = makeProfile("Bare", "Bare", "<HWP/>\n");
    // The marker text separates what the reader leaves alone from what it fills with a default.
    // Prefix and url keep it; the other six are overwritten, the last two with empty texts.
    for (int i = 0; i < 8; ++i)
        t[i].assign("before");
    ASSERT_EQ(multi->readHardwareProfileAttributes(bare.c_str(), &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6],
                                                   &t[7]),
              1);
    const char* defaults[8] = {"before", "before", "yes", "no", "yes", "no", "", ""};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(t[i].text(), defaults[i]) << i;
    // Only the texts asked for.
    SimpleString hiRes("x");
    // A null pointer means that the caller does not want that text. Here only the high-resolution
    // text is fetched.
    ASSERT_EQ(multi->readHardwareProfileAttributes(folder.c_str(), nullptr, nullptr, nullptr, &hiRes, nullptr,
                                                   nullptr, nullptr, nullptr),
              1);
    EXPECT_STREQ(hiRes.text(), "16");
}

TEST_F(Profiles, UnreadableAttributeFilesLeaveTheTexts)
{
    // In each of these cases the call answers 0 and keeps the caller's texts, so defaults are
    // filled in only after a valid HWP root was found. The notice tells a file that could not be
    // loaded from one that merely has another root.
    const struct {
        const char* attrib;  // null: no file
        bool noticed;
    } cases[] = {
        {"<Profile hiRes=\"16\"/>", false},  // another root: nothing read, no notice
        {nullptr, true},
        {"<HWP hiRes=\"16\"", true},  // not XML
        {"", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "P" + std::to_string(n++);
        const std::string folder = makeProfile(name, name, c.attrib);
        SimpleString hiRes("kept"), sysex("kept");
        EXPECT_EQ(multi->readHardwareProfileAttributes(folder.c_str(), nullptr, nullptr, nullptr, &hiRes, nullptr,
                                                       &sysex, nullptr, nullptr),
                  0);
        // Neither text may fall back to a default: "no" here would hide from the caller that the
        // read failed.
        EXPECT_STREQ(hiRes.text(), "kept");
        EXPECT_STREQ(sysex.text(), "kept");
        EXPECT_EQ(notice(1), c.noticed ? "Unable to find HW profile file " + folder + "/attrib.txt" : "<none>")
            << name;
    }
    SimpleString hiRes("kept");
    // When the folder itself is missing, the notice names only the last part of the path, not the
    // full file path as above.
    EXPECT_EQ(multi->readHardwareProfileAttributes((root + "/Gone Synth").c_str(), nullptr, nullptr, nullptr, &hiRes,
                                                   nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_STREQ(hiRes.text(), "kept");
    EXPECT_EQ(notice(1), "Unable to find hardware profile data for Gone Synth");
}

TEST_F(Profiles, AttributeFileInsidePackedArchive)
{
    makeProfile("Packed/JX", "JX", kAllAttributes);
    SimpleString messages;
    const std::string packed = root + "/Packed";
    ASSERT_EQ(packFolder(packed.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 0),
              0)
        << messages.text();
    // Removing the unpacked folder leaves the archive as the only source, so a successful read
    // must have come from inside it.
    ASSERT_EQ(brastel::test::runCommand("rm -r '" + packed + "'"), 0);
    SimpleString hiRes, device;
    ASSERT_EQ(multi->readHardwareProfileAttributes((packed + "/JX").c_str(), nullptr, nullptr, nullptr, &hiRes,
                                                   nullptr, nullptr, nullptr, &device),
              1);
    EXPECT_STREQ(hiRes.text(), "16");
    EXPECT_STREQ(device.text(), "JD-XA");
    // The profile is also found by its learn template inside the archive.
    multi->hardwareProfile.assign("JX");
    multi->applyHardwareProfile();
    // No backend is attached here, so the SysEx port asked for by the profile cannot open. That
    // yields a notice, but the settings from the file are applied all the same.
    EXPECT_EQ(notice(1), "Failed to open SysEx port for HW synth JX.  Synth may still be usable");
    EXPECT_EQ(settings(), (Settings{0, 16, 0}));
}

TEST_F(Profiles, ApplyFindsTheFirstListedProfile)
{
    // Each candidate carries its own hiRes value, so the result shows which one was used: 16 means
    // A Maker, 5 would mean B Maker and 7 C Maker.
    makeProfile("A Maker/Lead", "Lead", "<HWP hiRes=\"16\" NRPN=\"YesWithout38\" outside=\"no\"/>");
    makeProfile("B Maker/Lead", "Lead", "<HWP hiRes=\"5\"/>");
    makeProfile("C Maker/Leader", "Lead.midiLrn", "<HWP hiRes=\"7\"/>");  // "Lead.midiLrn.midiLrn"
    multi->hardwareProfile.assign("Lead");
    multi->applyHardwareProfile();
    EXPECT_EQ(settings(), (Settings{0, 16, 0}));
    EXPECT_EQ(notice(1), "<none>");
    // The chosen file has no "sysex" attribute, which counts as "no", so no port object is made.
    EXPECT_EQ(multi->hardwareSynthPort(), nullptr);
    // The name is compared exactly.
    multi->hardwareProfile.assign("lead");
    multi->applyHardwareProfile();
    EXPECT_EQ(notice(1), "Unable to find hardware profile data for lead");
}

TEST_F(Profiles, ProfileWithoutAttributesAndMissingProfile)
{
    attachSynth();
    // Opens the port by hand first, so that applying a profile without SysEx has something to
    // close.
    multi->openHardwareSynthPort("41", "JD-XA");
    ASSERT_TRUE(portOpen());
    makeProfile("Plain", "Plain", "<HWP/>");
    // These values differ from what an empty HWP element yields, so {1, -1, 1} can only come from
    // the defaults being written.
    multi->requireDataEntryLsb = 0;
    multi->hiResCoarseMin = 3;
    multi->acceptOutside = 0;
    multi->hardwareProfile.assign("Plain");
    multi->applyHardwareProfile();
    EXPECT_EQ(settings(), (Settings{1, -1, 1}));
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(notice(1), "<none>");

    // The port is opened again because the previous apply closed it; a profile that is not found
    // must close it too.
    multi->openHardwareSynthPort("41", "JD-XA");
    ASSERT_TRUE(portOpen());
    multi->hardwareProfile.assign("Vanished");
    multi->applyHardwareProfile();
    EXPECT_EQ(notice(1), "Unable to find hardware profile data for Vanished");
    EXPECT_EQ(settings(), (Settings{1, -1, 0}));  // an empty "outside" text is not "yes"
    EXPECT_FALSE(portOpen());

    // No profile named: nothing happens.
    multi->hiResCoarseMin = 9;
    multi->hardwareProfile.assign("");
    multi->applyHardwareProfile();
    EXPECT_EQ(multi->hiResCoarseMin, 9);
    EXPECT_EQ(notice(1), "<none>");
}

TEST_F(Profiles, ProfileFolderMissingAltogether)
{
    // Without the folder the search has nothing to list. The outcome is the same as for an unknown
    // name: a notice, and settings as if the texts were empty.
    brastel::test::runCommand("rm -rf '" + root + "'");
    multi->hardwareProfile.assign("Lead");
    multi->applyHardwareProfile();
    EXPECT_EQ(notice(1), "Unable to find hardware profile data for Lead");
    EXPECT_EQ(settings(), (Settings{1, -1, 0}));
}

TEST_F(Profiles, MultiBlockNamingAProfileAppliesItWithTheLearnsBit)
{
    const std::string folder = makeProfile("Maker/Lead", "Lead", "<HWP hiRes=\"12\" sysex=\"yes\" synthDeviceName=\"JD-XA\"/>");
    attachSynth();
    // Loads a small master block naming the profile, with the given load flags. The flags are set
    // before serializeElement runs because they decide whether the named profile is applied.
    auto read = [&](uint32_t flags) {
        SimpleString source("<MasterEngineBaseParamBlock HWprofile=\"Lead\"/>");
        XmlDocument doc(&source);
        XmlElement top, element;
        ASSERT_TRUE(doc.load(top));
        ASSERT_TRUE(top.nextChild(element));
        multi->setLoadFlags(flags);
        multi->parameterBlock()->masterBlock().serializeElement(element, 0, nullptr);
    };
    // Without the learns bit the settings stay at their start values and no port is made.
    read(0);
    EXPECT_EQ(multi->hiResCoarseMin, -1);
    EXPECT_EQ(multi->hardwareSynthPort(), nullptr);
    read(kLoadMidiLearns);
    EXPECT_STREQ(multi->hardwareProfile.text(), "Lead");
    // The file sets only hiRes and the SysEx texts. The other two settings come from the defaults
    // "yes" and "yes", which give 1 and 1.
    EXPECT_EQ(settings(), (Settings{1, 12, 1}));
    EXPECT_TRUE(portOpen());
    EXPECT_EQ(notice(1), "<none>");

    // The learn template a learn table wrote reads back into another table.
    LearnMulti reader(1);
    XmlDocument doc;
    doc.path.assign((folder + "/Lead.midiLrn").c_str());
    XmlElement top, element;
    ASSERT_TRUE(doc.load(top));
    ASSERT_TRUE(top.nextChild(element));
    // Reads the first child below the root, the learn that makeProfile had written, and then looks
    // it up by its target number.
    reader.readCaptureLearn(element, 0);
    MidiLearn copy;
    ASSERT_EQ(reader.copyLearnOfTarget(888888889, 0, copy), 1);
    EXPECT_EQ(copy.number, 74);
    // The library item must come back with the learn, so the template carries a reference to the
    // patch as well as the controller.
    ASSERT_NE(copy.item, nullptr);
    EXPECT_STREQ(copy.item->name.text(), "Lead Patch");
    EXPECT_STREQ(copy.item->library.text(), "Core");
}
