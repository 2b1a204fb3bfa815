/*
 * Exercises the sample object classes from the in-memory list up to whole folder trees. The list
 * tests fix who owns an object and when a second name is refused; the XML tests write an object,
 * read it into an empty one and compare the texts. The file tests then save and load through
 * folders made by makeTempDir, where a prototype object supplies the empty instances that the
 * loader fills. The last tests build hit bundles from stacks, layers and waveforms, and check
 * reading, copying and stack order. Objects pass by raw pointer, so ownership moves with a
 * successful add and stays with the caller after a refused one.
 */
#include "DrumKitModuleWithNames.h"
#include "DrumKitSessionPieceWithNames.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "ObjectFiles.h"
#include "ObjectXmlSupport.h"
#include "SampleDbObjectList.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SoundGroupWithNames.h"
#include "SoundSourceObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace objecttest;
using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

// A loadable source standing in for the classes whose element names the
// folder rules are shown with (kits, keymaps).
class NamedSource : public SoundSourceObject {
public:
    NamedSource(const char* element, int keepsFolder) : element_(element), keepsFolder_(keepsFolder) {}
    int writeXml(XmlElement& element) override
    {
        // The tag comes from the same string that className() returns, so the element name in a
        // file and the class name cannot drift apart.
        element.openTag(element_.c_str());
        element.writeIntAttribute("Mode", roundRobinMode);
        element.endAttributes();
        element.closeTag(element_.c_str());
        return 1;
    }
    int readXml(XmlElement& element) override
    {
        // Starts from the current mode, so if the call below leaves the variable alone the old
        // value is stored back unchanged.
        int mode = roundRobinMode;
        element.getIntAttribute("Mode", mode);
        roundRobinMode = mode;
        return 1;
    }
    const char* className() const override { return element_.c_str(); }
    // Passes on both settings, so an object made from a prototype has the same element name and
    // the same folder rule as the prototype itself.
    SampleDbObject* createEmpty() const override { return new NamedSource(element_.c_str(), keepsFolder_); }
    int keepsOwnFolder() const override { return keepsFolder_; }

private:
    // Holds its own copy of the text; the pointer returned by className() points into it and is
    // good only while this object lives.
    std::string element_;
    int keepsFolder_;
};

std::vector<std::string> namesOf(const SampleDbObjectList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i)
        names.push_back(list.getAt(i)->name.text());
    return names;
}

// Returns a heap object that the caller must hand to an owner such as addWaveform(). Base note,
// level and A440 keep their constructor values, which the tests below rely on.
SampleWaveform* waveform(int sequence, const char* path)
{
    auto* w = new SampleWaveform();
    w->roundRobinSequenceNum = sequence;
    w->audioFilePath.assign(path);
    return w;
}

} // namespace

TEST(SampleDbObjectList, UniqueAppendsRefuseASecondNameAndTheListOwnsItsObjects)
{
    SampleDbObjectList list;
    auto* first = new HitBundle("Kick");
    auto* twin = new HitBundle("Kick");
    EXPECT_EQ(list.addObject(first, 1), 1);
    // The refused twin is not taken over or deleted, which is why the same pointer can be added
    // two lines further down.
    EXPECT_EQ(list.addObject(twin, 1), 0);
    EXPECT_EQ(list.count(), 1);
    // With 0 as the second argument the name check is skipped, so the list now holds two objects
    // called "Kick".
    EXPECT_EQ(list.addObject(twin, 0), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.addObject(nullptr, 0), 0);
    EXPECT_EQ(list.addObjectOrDelete(new HitBundle("Kick"), 1), 0); // deleted, not leaked
    // The lookup goes by pointer, not by name: both entries are called "Kick", yet twin is found
    // at 1.
    EXPECT_EQ(list.indexOf(twin), 1);
    list.removeObject(first, 1);
    // Removing entry 0 closes the gap, so twin moves from index 1 to 0. Indexes kept across a
    // removal are therefore stale.
    EXPECT_EQ(list.indexOf(twin), 0);
    EXPECT_EQ(list.indexOf(first), -1);
    // This one lives on the stack, so the list must never come to own it or delete it.
    HitBundle stranger("x");
    list.removeObject(&stranger, 0); // ignored
    EXPECT_EQ(list.count(), 1);
    // With one object left, index 1 is just past the end and gives null instead of reading out of
    // range.
    EXPECT_EQ(list.getAt(1), nullptr);
}

// Each class writes its attributes in its fixed order, floats as the hex
// digits of their bits, and reads back to the same element.
TEST(SampleDbObject, ElementsKeepTheirAttributeOrderAndRoundTrip)
{
    // The attribute and child lists are compared whole and in order, so an extra or moved entry
    // fails. The values list is only a spot check of chosen attributes.
    struct Case {
        std::function<SampleDbObject*()> make;
        std::vector<std::string> attributes;
        std::vector<std::string> children;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const std::vector<Case> cases = {
        {[] {
             // A level of zero is still written, as 00000000. A440 is not set here, so the
             // expected 3f800000 shows its default of 1.0.
             auto* w = waveform(2, "a/b.wav");
             w->baseNote = 61;
             w->level = 0.0f;
             return w;
         },
         {"RoundRobinSequenceNum", "BaseNote", "AudioFilePath", "Level", "A440"},
         {},
         {{"Level", "00000000"}, {"A440", "3f800000"}, {"AudioFilePath", "a/b.wav"}, {"BaseNote", "61"}}},
        {[] {
             auto* v = new HitVelocity();
             // The level of 0.5 has sign 0, exponent 126 and an empty mantissa, which gives the
             // bits 3f000000. Both waveforms must appear as children, nested inside the layer.
             v->minimum = 1;
             v->maximum = 63;
             v->level = 0.5f;
             v->addWaveform(waveform(0, "x.wav"));
             v->addWaveform(waveform(1, "y.wav"));
             return v;
         },
         {"Level", "Minimum", "Maximum"},
         {"SampleWaveform", "SampleWaveform"},
         {{"Level", "3f000000"}, {"Maximum", "63"}}},
        {[] {
             // The name "Mic" is missing from the expected attributes: the short form does not
             // store it, and a loader has to supply it from the file or folder name.
             auto* s = new LayerHitStack("Mic");
             s->level = 2.0f;
             s->addHitVelocity(new HitVelocity());
             return s;
         },
         {"Level"},
         {"HitVelocity"},
         {{"Level", "40000000"}}},
        {[] {
             auto* b = new HitBundle("Kick A");
             b->bundleKind = 2036;
             return b;
         },
         {"BundleKind", "Level"},
         {},
         {{"BundleKind", "2036"}, {"Level", "3f800000"}}},
        {[] {
             auto* r = new DrumKitModuleWithNames();
             // The slot is an attribute of the record itself, while the names go into a child
             // element.
             r->pieceStartingSlot = 3;
             r->moduleName.assign("Toms");
             r->libraryName.assign("Rock");
             return r;
         },
         {"PieceStartingSlot"},
         {"DrumKitModuleAndUpNames"},
         {{"PieceStartingSlot", "3"}}},
        {[] {
             auto* r = new DrumKitSessionPieceWithNames();
             r->pieceName.assign("Snare 1");
             r->sessionName.assign("Studio");
             return r;
         },
         {},
         {"DrumKitSessionPieceAndUpNames"},
         {}},
        {[] {
             auto* r = new SoundGroupWithNames();
             // The flag picks which names are written: with 1 the session piece and kit session
             // names appear, and the sampled instrument name is dropped although it is set.
             r->underKitSession = 1;
             r->libraryName.assign(".");
             r->sessionPieceName.assign("Tom 1");
             r->kitSessionName.assign("Studio");
             r->sampledInstrumentName.assign("not written");
             return r;
         },
         {"UnderKitSession", "LibraryName", "SessionPieceName", "KitSessionName"},
         {},
         {{"KitSessionName", "Studio"}}},
        {[] {
             auto* r = new SoundGroupWithNames();
             // The ampersand here and the quotes below would break the markup if written raw, so
             // the parsed values must come back exactly as they were set.
             r->libraryName.assign("Keys & Co");
             r->sampledInstrumentName.assign("Grand \"C\"");
             return r;
         },
         {"UnderKitSession", "LibraryName", "SampledInstrumentName"},
         {},
         {{"SampledInstrumentName", "Grand \"C\""}, {"LibraryName", "Keys & Co"}}},
        {[] { return new SampleLibrary("/x/Lib"); }, {"Version"}, {}, {{"Version", "4"}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SampleDbObject> object(c.make());
        SCOPED_TRACE(object->className());
        std::string xml = xmlOf(*object);
        ParsedElement parsed = parseFirstElement(xml);
        // Without a parsed element the checks below mean nothing. The assert leaves the whole
        // test, so later cases do not run after a failure here.
        ASSERT_TRUE(parsed.ok) << xml;
        EXPECT_EQ(parsed.tag, object->className());
        EXPECT_EQ(parsed.names, c.attributes);
        EXPECT_EQ(parsed.children, c.children);
        for (const auto& v : c.values)
            EXPECT_EQ(valueOf(parsed, v.first), v.second) << v.first;

        std::unique_ptr<SampleDbObject> back(object->createEmpty());
        EXPECT_STREQ(back->name.text(), "dummyName");
        EXPECT_EQ(readInto(*back, xml), 1);
        // Comparing the two texts covers every attribute and child the class writes, including
        // those not listed in the case. The name is not covered where the element leaves it out.
        EXPECT_EQ(xmlOf(*back), xml);
    }
}

TEST(SampleDbObject, NamePathRecordsReadTheirNamesFromTheChildren)
{
    DrumKitSessionPieceWithNames piece;
    piece.pieceName.assign("Snare 1");
    piece.sessionName.assign("Studio");
    std::string xml = xmlOf(piece);
    // An empty library name is written as an empty value.
    EXPECT_NE(xml.find("SampleLibrary=\"\""), std::string::npos) << xml;
    DrumKitSessionPieceWithNames back;
    // Set beforehand so that the empty value in the text has to overwrite something; a reader that
    // skipped empty values would leave "old" here.
    back.libraryName.assign("old");
    ASSERT_EQ(readInto(back, xml), 1);
    EXPECT_STREQ(back.pieceName.text(), "Snare 1");
    EXPECT_STREQ(back.sessionName.text(), "Studio");
    EXPECT_STREQ(back.libraryName.text(), "");

    // Without "PieceStartingSlot" the slot stays; a later name child wins.
    DrumKitModuleWithNames module;
    module.pieceStartingSlot = 5;
    ASSERT_EQ(readInto(module, "<DrumKitModuleWithNames><Other/>"
                               "<DrumKitModuleAndUpNames DrumKitModule=\"A\" SampleLibrary=\"L1\"/>"
                               "<DrumKitModuleAndUpNames DrumKitModule=\"B\"/>"
                               "</DrumKitModuleWithNames>"),
              1);
    EXPECT_EQ(module.pieceStartingSlot, 5);
    EXPECT_STREQ(module.moduleName.text(), "B");
    // The second name child has no SampleLibrary, so the value from the first one stays. Names are
    // replaced one by one, not as a set.
    EXPECT_STREQ(module.libraryName.text(), "L1");
}

TEST(SampleDbObject, SoundGroupReferenceReadsOnlyTheNamesOfItsKind)
{
    SoundGroupWithNames names;
    // The text below also carries a SampledInstrumentName, "Other". Since UnderKitSession is 1
    // that attribute must be passed over and "Piano" must survive.
    names.sampledInstrumentName.assign("Piano");
    ASSERT_EQ(readInto(names, "<SoundGroupWithNames UnderKitSession=\"1\" LibraryName=\"L\" "
                              "SampledInstrumentName=\"Other\" SessionPieceName=\"Tom\" KitSessionName=\"S\"/>"),
              1);
    EXPECT_EQ(names.underKitSession, 1);
    EXPECT_STREQ(names.sampledInstrumentName.text(), "Piano");
    EXPECT_STREQ(names.sessionPieceName.text(), "Tom");
    EXPECT_STREQ(names.kitSessionName.text(), "S");
}

// ---- object files ----------------------------------------------------------------

TEST(ObjectFiles, FolderReadersFollowTheClassFolderAndTheExactExtension)
{
    std::string root = makeTempDir("objfiles");
    std::string keymaps = root + "/DrumKitKeymaps";
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(keymaps)), 0);
    writeText(keymaps + "/GM.xml", objectFileText("<DrumKitKeymap Mode=\"3\" >\n</DrumKitKeymap>\n"));
    // This file and the next two must all be left out: here the extension differs in case, A.xml
    // holds a DrumKit element instead of a keymap, and Broken.xml stops in the middle of an
    // attribute.
    writeText(keymaps + "/A.XML", objectFileText("<DrumKitKeymap Mode=\"4\" />\n"));
    writeText(keymaps + "/A.xml", objectFileText("<DrumKit Mode=\"5\" />\n"));
    writeText(keymaps + "/Broken.xml", "<DrumKitKeymap Mode=");

    NamedSource keymapPrototype("DrumKitKeymap", 0);
    SampleDbObjectList list;
    // The 1 after the prototype makes the loader look in the class folder, the class name plus "s"
    // below root. With 0 it reads the given folder itself, as the handmade file test does.
    loadObjectsFromFolder(list, root.c_str(), "DrumKitKeymap", keymapPrototype, 1, 0, nullptr);
    ASSERT_EQ(namesOf(list), std::vector<std::string>{"GM"});
    // The cast is sound because the loader fills objects made by the prototype's createEmpty(),
    // which returns a NamedSource.
    EXPECT_EQ(static_cast<NamedSource*>(list.getAt(0))->roundRobinMode, 3);

    // A kit read from DrumKits/Rock.xml is named Rock and remembers that folder.
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(root + "/DrumKits")), 0);
    writeText(root + "/DrumKits/Rock.xml", objectFileText("<DrumKit Mode=\"1\" />\n"));
    // The 1 makes keepsOwnFolder() true, and the loaded kit is then expected to carry the folder
    // it came from.
    NamedSource kitPrototype("DrumKit", 1);
    SampleDbObjectList kits;
    loadObjectsFromFolder(kits, root.c_str(), "DrumKit", kitPrototype, 1, 0, nullptr);
    ASSERT_EQ(namesOf(kits), std::vector<std::string>{"Rock"});
    EXPECT_EQ(std::string(kits.getAt(0)->folder.text()), root + "/DrumKits");

    // The caller owns the result, hence the unique_ptr. Loading a single file does not set the
    // name from the path, so it keeps the default; only the folder loaders name their objects.
    std::unique_ptr<SampleDbObject> single(loadObjectFile((root + "/DrumKits/Rock.xml").c_str(), "DrumKit",
                                                          kitPrototype));
    ASSERT_TRUE(single);
    EXPECT_STREQ(single->name.text(), "dummyName");
    EXPECT_EQ(loadObjectFile((root + "/none.xml").c_str(), "DrumKit", kitPrototype), nullptr);
    // A velocity layer without its three attributes does not load.
    writeText(root + "/v.xml", objectFileText("<HitVelocity Level=\"3f800000\" Minimum=\"1\" />\n"));
    HitVelocity layerPrototype;
    EXPECT_EQ(loadObjectFile((root + "/v.xml").c_str(), "HitVelocity", layerPrototype), nullptr);
}

TEST(ObjectFiles, SaveWritesIntoClassOrOwnFoldersAndClearsTheModifiedFlag)
{
    std::string root = makeTempDir("objsave");
    std::string own = makeTempDir("ownfolder");
    SampleDbObjectList kits;
    auto* rock = new NamedSource("DrumKit", 1);
    rock->setName("Rock");
    // A kit with a folder of its own is saved there and not below root, so Rock.xml is looked for
    // in the separate directory.
    rock->folder.assign(own.c_str());
    rock->modified = 1;
    auto* jazz = new NamedSource("DrumKit", 1);
    jazz->setName("Jazz");
    jazz->folder.assign("/");
    jazz->modified = 1;
    // Never marked as modified, so the save must skip it and no Clean.xml appears; reading the
    // absent file gives an empty string.
    auto* clean = new NamedSource("DrumKit", 1);
    clean->setName("Clean");
    kits.addObject(rock, 1);
    kits.addObject(jazz, 1);
    kits.addObject(clean, 1);

    saveObjects(kits, root.c_str(), "DrumKit", -1, 1, 1, nullptr);
    EXPECT_TRUE(brastel::test::readFileBytes(own + "/Rock.xml").size() > 0);
    expectWellFormedFile(own + "/Rock.xml");
    expectWellFormedFile(root + "/DrumKits/Jazz.xml"); // a one-character folder is no folder
    EXPECT_EQ(brastel::test::readFileBytes(root + "/DrumKits/Clean.xml"), "");
    EXPECT_EQ(rock->modified, 0);
    EXPECT_EQ(jazz->modified, 0);

    // A folder that cannot be written to leaves the flag raised.
    rock->modified = 1;
    // The parent folders do not exist, so the file cannot be created. The flag is cleared only
    // after a successful write, so the change is still pending for a later save.
    EXPECT_EQ(saveObjectFile((root + "/missing/deeper").c_str(), "Rock", rock, nullptr), 0);
    EXPECT_EQ(rock->modified, 1);

    SimpleString path;
    // A slash is added only when the folder does not already end in one, and a null extension
    // falls back to "xml".
    objectFilePath("/L", "Piano", "zmap", path);
    EXPECT_STREQ(path.text(), "/L/Piano.zmap");
    objectFilePath("/L/", "Piano", nullptr, path);
    EXPECT_STREQ(path.text(), "/L/Piano.xml");
}

TEST(ObjectFiles, BundleFolderTreesSaveAndLoadByFolderName)
{
    std::string group = makeTempDir("grouptree");
    SampleDbObjectList bundles;
    for (const char* name : {"Kick A", "Kick B"}) {
        auto* bundle = new HitBundle(name);
        // "Kick " fills indexes 0 to 4, so index 5 is the letter: A gets kind 36 and B gets 37,
        // which lets the loaded bundles be told apart.
        bundle->bundleKind = name[5] == 'A' ? 36 : 37;
        bundles.addObject(bundle, 1);
    }
    // Each bundle gets a folder with its own name, and the file inside is named after the class.
    // The folder name is what carries the bundle's name.
    saveObjectsInFolders(bundles, group.c_str(), nullptr, 0);
    expectWellFormedFile(group + "/Kick A/HitBundle.xml");
    expectWellFormedFile(group + "/Kick B/HitBundle.xml");

    HitBundle prototype;
    SampleDbObjectList loaded;
    // With a name given, only the matching folder is loaded and the object is returned. The
    // pointer belongs to the list, so it must not be deleted or used after the list is gone.
    SampleDbObject* found = loadObjectsFromFolderTree(loaded, group.c_str(), "HitBundle", prototype, 0, "Kick A");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(namesOf(loaded), std::vector<std::string>{"Kick A"});
    EXPECT_EQ(static_cast<HitBundle*>(found)->bundleKind, 36);

    SampleDbObjectList all;
    // With no name wanted, every folder is loaded and null is returned, so null does not mean
    // failure here.
    EXPECT_EQ(loadObjectsFromFolderTree(all, group.c_str(), "HitBundle", prototype, 0, nullptr), nullptr);
    std::vector<std::string> names = namesOf(all);
    // The order in which a directory lists its folders is not fixed, so the names are sorted
    // before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kick A", "Kick B"}));
}

// Files shaped by hand: missing and unknown attributes and children, and the
// three float forms.
TEST(ObjectFiles, HandMadeFilesLoadWithDefaultsAndTheFloatRule)
{
    std::string root = makeTempDir("handmade");
    std::string path = root + "/Mic.xml";
    // The doubled backslash before the last n leaves an escape for Python to turn into a line
    // break, while the single ones break lines in the script itself.
    std::string script =
        "import sys\n"
        "body = '''<LayerHitStack Level=\"0.5\" Colour=\"red\">\n"
        " <Unknown><HitVelocity Level=\"0\" Minimum=\"9\" Maximum=\"9\"/></Unknown>\n"
        " <HitVelocity Level=\"5\" Minimum=\"1\" Maximum=\"63\">\n"
        "  <SampleWaveform AudioFilePath=\"a.wav\" Level=\"0\" Extra=\"1\"/>\n"
        "  <SampleWaveform RoundRobinSequenceNum=\"1\" A440=\"3f000000\"><Child/></SampleWaveform>\n"
        " </HitVelocity>\n"
        " <HitVelocity Level=\"3f800000\" Minimum=\"64\"/>\n"
        "</LayerHitStack>'''\n"
        "open(sys.argv[1], 'w', encoding='iso-8859-1').write("
        "'<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\\n' + body)\n";
    writeText(root + "/make.py", script);
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " " + shellQuoted(root + "/make.py") + " "
                         + shellQuoted(path)),
              0);
    LayerHitStack prototype;
    SampleDbObjectList stacks;
    loadObjectsFromFolder(stacks, root.c_str(), "LayerHitStack", prototype, 0, 0, nullptr);
    ASSERT_EQ(stacks.count(), 1);
    auto* stack = stacks.at<LayerHitStack>(0);
    EXPECT_STREQ(stack->name.text(), "Mic");
    EXPECT_FLOAT_EQ(stack->level, 0.5f);
    // The layer missing "Maximum" fails its reader but stays in the stack.
    ASSERT_EQ(stack->getHitVelocityCount(), 2);
    HitVelocity* layer = stack->getHitVelocity(0);
    EXPECT_FLOAT_EQ(layer->level, 0.0f); // "5": neither eight digits nor a point
    EXPECT_EQ(layer->maximum, 63);
    ASSERT_EQ(layer->getWaveformCount(), 2);
    // "0" is neither eight digits nor a number with a point either, so it also ends up as 0.0.
    // A440 below is absent in the first waveform and keeps 1.0, while 3f000000 in the second is
    // read as bits and gives 0.5.
    EXPECT_FLOAT_EQ(layer->getWaveform(0)->level, 0.0f);
    EXPECT_EQ(layer->getWaveform(0)->baseNote, -1);
    EXPECT_FLOAT_EQ(layer->getWaveform(0)->a440, 1.0f);
    EXPECT_FLOAT_EQ(layer->getWaveform(1)->a440, 0.5f);
    EXPECT_STREQ(layer->getWaveform(1)->audioFilePath.text(), "");
    // Minimum was stored before the missing Maximum made the reader fail, so a failed layer can be
    // left partly filled.
    EXPECT_EQ(stack->getHitVelocity(1)->minimum, 64);
    EXPECT_EQ(stack->getHitVelocity(1)->getWaveformCount(), 0);
}

// ---- hit bundles ------------------------------------------------------------------

TEST(HitBundle, FullFormKeepsEveryStackAndCopiesStayApart)
{
    HitBundle bundle("Snare");
    bundle.bundleKind = 1038;
    for (const char* name : {"Mic", "DI", "Room"}) {
        auto* stack = new LayerHitStack(name);
        auto* layer = new HitVelocity();
        layer->minimum = 1;
        layer->maximum = 127;
        // The stack's name doubles as the waveform path, so the path still tells which stack a
        // waveform came from once the stack names have changed.
        layer->addWaveform(waveform(0, name));
        stack->addHitVelocity(layer);
        EXPECT_EQ(bundle.addLayerHitStack(stack), 1);
    }
    auto* twin = new LayerHitStack("Mic");
    EXPECT_EQ(bundle.addLayerHitStack(twin), 0);
    // A refused stack still belongs to the caller and has to be freed by hand.
    delete twin;

    // Unlike the short form, the full form writes the bundle's name and nests its stacks as
    // children.
    std::string text = writtenBy([&](XmlElement& writer) { bundle.writeXmlFull(writer, 1, nullptr); });
    ParsedElement parsed = parseFirstElement(text);
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"Name", "BundleKind", "Level"}));
    EXPECT_EQ(parsed.children.size(), 3u);

    HitBundle back;
    ASSERT_EQ(readFirstElement(text, [&](XmlElement& element) { return back.readXmlFull(element, 1, nullptr); }),
              1);
    EXPECT_STREQ(back.name.text(), "Snare");
    EXPECT_EQ(back.bundleKind, 1038);
    ASSERT_EQ(back.getLayerHitStackCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The stack elements carry no name, so on reading each stack is named by its position:
        // "Mic", "DI" and "Room" come back as "0", "1" and "2".
        EXPECT_EQ(std::string(back.getLayerHitStack(i)->name.text()), std::to_string(i));
        EXPECT_STREQ(back.getLayerHitStack(i)->getHitVelocity(0)->getWaveform(0)->audioFilePath.text(),
                     bundle.getLayerHitStack(i)->name.text());
    }

    HitBundle copy("Copy");
    copy.copyFrom(bundle);
    ASSERT_EQ(copy.getLayerHitStackCount(), 3);
    EXPECT_STREQ(copy.getLayerHitStack(1)->name.text(), "DI");
    // The copy is deep: it has layers of its own, so changing or deleting one bundle leaves the
    // other intact. Stack names are kept here, unlike after the XML round trip.
    EXPECT_NE(copy.getLayerHitStack(1)->getHitVelocity(0), bundle.getLayerHitStack(1)->getHitVelocity(0));
    copy.copyFrom(bundle); // the same names again: refused and freed
    EXPECT_EQ(copy.getLayerHitStackCount(), 3);
}

TEST(HitBundle, MicMovesBeforeDIOnlyForExactlyThosePairs)
{
    struct Case {
        std::vector<const char*> names;
        std::vector<std::string> expected;
    };
    // Only the first case changes. The match ignores case and the names keep their spelling; a
    // third stack or a partner other than a mic leaves the order as it was.
    const Case cases[] = {
        {{"di", "MIC"}, {"MIC", "di"}},
        {{"Mic", "DI"}, {"Mic", "DI"}},
        {{"DI", "Mic", "Room"}, {"DI", "Mic", "Room"}},
        {{"DI", "Close"}, {"DI", "Close"}},
    };
    for (const Case& c : cases) {
        HitBundle bundle("b");
        for (const char* name : c.names)
            bundle.addLayerHitStack(new LayerHitStack(name));
        bundle.putMicBeforeDI();
        EXPECT_EQ(namesOf(bundle.stacks), c.expected);
    }
}
