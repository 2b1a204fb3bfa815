// The file services of the engine root: data-folder paths, the origin of a
// loading factory patch, module preset files and the "RhEngine" preferences.
#include "TestEngine.h"

#include "ImpulseIndex.h"
#include "PreferenceStore.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

// Exercises the engine's file side against real folders: the paths it builds, the names it takes
// from a factory path, preset files, preferences and folder removal. Most tests call an engine and
// then inspect the texts it returns, the disk or the bytes written; saved XML is also given to
// outside parsers, so the engine is not the sole judge of its own output. ProductEngine adds
// product names where results depend on them, and TwoParameters plays the module block in the
// preset tests. The tests work on shared state, namely the data folder, the preference store and
// the impulse lookup, so the order of steps and the clean-up on the last lines matter.
struct ProductEngine : TestEngine {
    void getProductInfo(SimpleString* name, SimpleString*, SimpleString* shortName, SimpleString*,
                        SimpleString*) override
    {
        // Either pointer may be null, so a caller can ask for just one of the names; the three
        // unnamed texts are left as they came.
        if (name != nullptr)
            name->assign("Brastel");
        if (shortName != nullptr)
            shortName->assign("brs");
    }
};

// Two parameters from a first parameter, as a module block writes them.
struct TwoParameters : XmlSerializable {
    // Both indexes count from first, so a block saved from 20 covers 20 and 21 and can be loaded
    // again at 5. The writing flag is passed straight on, which lets one method serve saving and
    // loading.
    int serializeXml(XmlElement& element, int first, int writing, RhEngine* engine) override
    {
        engine->serializeFloatParameter(element, "depth", first, writing, nullptr, 1, 0.5f);
        engine->serializeFloatParameter(element, "rate", first + 1, writing, nullptr, 1, 0.5f);
        return 1;
    }
};

// Builds the expected path from the support folder without asking the engine, so that comparing it
// with getDataFolder checks the engine's own joining of the parts.
std::string dataFolder()
{
    SimpleString support;
    applicationSupportPath(support, "Quillmont", 0);
    return std::string(support.text()) + "/KIVO/Shared Data";
}

// stat follows links, so a link to a folder counts as a folder. A path that does not exist makes
// stat fail and gives false.
bool isDirectory(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

} // namespace

TEST(RhEngineFiles, DataFolderPathsAreCreatedBelowTheApplicationSupportFolder)
{
    ProductEngine engine;
    SimpleString path;
    engine.getDataFolder(path);
    EXPECT_EQ(std::string(path.text()), dataFolder());
    // Nothing in this test makes the folder by hand, so asking for its path must be enough to have
    // it on disk.
    EXPECT_TRUE(isDirectory(dataFolder()));
    const std::string d = dataFolder();
    struct Case {
        int kind;
        std::string expected;
    } cases[] = {{0, d + "/Defaults/default.mlt_brs"},
                 {1, d + "/Defaults/initial.mlt_brs"},
                 {2, d + "/Defaults/Factory/default factory.mlt_brs"}};
    // The kind selects between the default, the initial and the factory default file. The letters
    // after the underscore in the extension equal the short name from ProductEngine.
    for (const Case& c : cases) {
        engine.getDefaultMultiPath(path, c.kind);
        EXPECT_EQ(std::string(path.text()), c.expected) << c.kind;
    }
    engine.getInitialMultiPath(path);
    EXPECT_EQ(std::string(path.text()), d + "/Defaults/initial.mlt_brs");
    engine.getImagesFolder(path);
    EXPECT_EQ(std::string(path.text()), d + "/Defaults/images");
    // The second argument chooses the answer: 0 gives the folder, which must then exist, and 1
    // gives the default file in it.
    engine.getMidiLearnFolder(path, 0);
    EXPECT_EQ(std::string(path.text()), d + "/Settings Library/Presets/MIDI Learn");
    EXPECT_TRUE(isDirectory(path.text()));
    engine.getMidiLearnFolder(path, 1);
    EXPECT_EQ(std::string(path.text()), d + "/Settings Library/Presets/MIDI Learn/Default.midiLrn");
    // The answer depends on what is on disk. This first call needs a data folder without the
    // Effects folder made below, so the two calls cannot change places.
    engine.getFactoryEffectPresetPath(0, path);
    EXPECT_EQ(std::string(path.text()), d + "/Factory/Core Library/Presets/Effects/No Effect/00. Default Preset.fxp_qdx");
    // This makes neither the No Effect folder nor the preset file. The changed answer therefore
    // shows that the choice rests on the Effects folder alone, not on whether the preset exists.
    ASSERT_EQ(runCommand("mkdir -p '" + d + "/Settings Library/Presets/Factory/Effects'"), 0);
    engine.getFactoryEffectPresetPath(0, path);
    EXPECT_EQ(std::string(path.text()),
              d + "/Settings Library/Presets/Factory/Effects/No Effect/00. Default Preset.fxp_qdx");
}

TEST(RhEngineFiles, ALinkedMakerFolderIsFollowed)
{
    ProductEngine engine;
    SimpleString support;
    applicationSupportPath(support, "Quillmont", 1);
    const std::string kivo = std::string(support.text()) + "/KIVO";
    const std::string moved = makeTempDir("kivo");
    // The old folder has to go first, because ln would otherwise put the link inside the existing
    // folder instead of in its place. Everything earlier tests left below KIVO goes with it.
    ASSERT_EQ(runCommand("rm -rf '" + kivo + "' && ln -s '" + moved + "' '" + kivo + "'"), 0);
    SimpleString path;
    engine.getDataFolder(path);
    // The engine answers with the link resolved, and the temporary folder's own path may contain
    // links too, so the expected path is resolved the same way. With a null buffer realpath
    // allocates the result, which is freed below.
    char* real = realpath(moved.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(std::string(path.text()), std::string(real) + "/Shared Data");
    std::free(real);
    EXPECT_TRUE(isDirectory(moved + "/Shared Data"));
    // Without -r this removes the link and not the folder it points to. Later tests then get an
    // ordinary KIVO folder instead of this temporary one.
    ASSERT_EQ(runCommand("rm '" + kivo + "'"), 0);
}

TEST(RhEngineFiles, FactoryPathsNoteTheirLibraryAndFileName)
{
    TestEngine engine;
    // The library is the folder right after Factory, and the file name loses its extension. The
    // third case passes a multi path with isMulti 0, which does not match and gives two empty
    // texts. In the fourth no folder stands between Factory and the name, so Solo serves as both.
    struct Case {
        const char* path;
        int isMulti;
        const char* library;
        const char* file;
    } cases[] = {
        {"/x/Settings Library/Patches/Factory/Core Library/Bass/Fat.prt_brs", 0, "Core Library", "Fat"},
        {"/x/Settings Library/Multis/Factory/Keys/Layered.mlt_brs", 1, "Keys", "Layered"},
        {"/x/Settings Library/Multis/Factory/Keys/Layered.mlt_brs", 0, "", ""},
        {"/x/Settings Library/Patches/Factory/Solo", 0, "Solo", "Solo"},
        {nullptr, 0, "", ""},
    };
    for (const Case& c : cases) {
        // Old texts show that both fields are written on each call: a null path or one of the
        // wrong kind must clear them rather than leave the origin of an earlier patch.
        engine.factoryLibrary.assign("stale");
        engine.factoryFileName.assign("stale");
        engine.noteFactoryPath(c.path, c.isMulti);
        EXPECT_STREQ(engine.factoryLibrary.text(), c.library) << (c.path ? c.path : "null");
        EXPECT_STREQ(engine.factoryFileName.text(), c.file) << (c.path ? c.path : "null");
    }
}

// The origin library wins while it is not empty. After that the current patch decides: the library
// User turns into the product name followed by Library, here Brastel Library, and another name
// gives an empty text.
TEST(RhEngineFiles, LibraryName)
{
    ProductEngine engine;
    SimpleString name;
    engine.originLibrary.assign("Core Library");
    engine.getLibraryName(name);
    EXPECT_STREQ(name.text(), "Core Library");
    engine.originLibrary.assign("");
    engine.currentPatch().library.assign("User");
    engine.getLibraryName(name);
    EXPECT_STREQ(name.text(), "Brastel Library");
    // The text still holds Brastel Library from the call before, so the empty result shows that it
    // is cleared and not just left alone.
    engine.currentPatch().library.assign("Other");
    engine.getLibraryName(name);
    EXPECT_STREQ(name.text(), "");
    TestEngine plain;  // no product name: no user library
    plain.currentPatch().library.assign("User");
    plain.getLibraryName(name);
    EXPECT_STREQ(name.text(), "");
}

TEST(RhEngineFiles, PresetFilesRoundTripAndCheckTheirRoot)
{
    const std::string dir = makeTempDir("presets");
    const std::string path = dir + "/Slow Wobble.lfo";
    TestEngine engine(40);
    engine.setParameter(20, 0, 0, 0.25f);
    engine.setParameter(21, 0, 0, 0.75f);
    TwoParameters block;
    ASSERT_EQ(engine.saveXmlPresetFile(&block, 20, path.c_str(), "LFOModule"), 1);
    // Values are written as the hexadecimal bits of a 32-bit float, so they come back exactly. For
    // 0.25, which is 2 to the power -2, the exponent field is 125 and the bits are 3e800000; 0.75
    // is 1.5 times 2 to the power -1 and gives 3f400000. The double spaces and the blank after the
    // last newline belong to the expected bytes.
    EXPECT_EQ(readFileBytes(path), "<LFOModule  depth=\"3e800000\"  rate=\"3f400000\" >\n</LFOModule>\n ");
    if (haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &out), 0) << out;
    }
    std::string out;
    // A general XML parser must see the same root and attribute values, which guards against a
    // format that just the engine can read.
    ASSERT_EQ(runCommand(systemPython() +
                             " -c \"import sys,xml.etree.ElementTree as E;r=E.parse(sys.argv[1]).getroot();"
                             "print(r.tag, r.get('depth'), r.get('rate'))\" '" + path + "'",
                         &out),
              0);
    EXPECT_EQ(out, "LFOModule 3e800000 3f400000\n");

    TestEngine reader(40);
    // A distinctive pattern, with one bit clear, that shows whether a load touched the flags.
    reader.setLoadFlags(0xdfffffffu);
    // The root element does not match the name asked for, so the load answers 0 and leaves both
    // the parameters and the flags alone.
    EXPECT_EQ(reader.loadXmlPresetFile(&block, 5, path.c_str(), "Harmony"), 0);
    EXPECT_EQ(reader.getParameter(5), 0.0f);
    EXPECT_EQ(reader.getLoadFlags(), 0xdfffffffu);
    EXPECT_EQ(reader.loadXmlPresetFile(&block, 5, (dir + "/missing.lfo").c_str(), "LFOModule"), 0);
    // The block was saved from 20 and is loaded at 5. That works because the file holds attribute
    // names and no parameter indexes.
    EXPECT_EQ(reader.loadXmlPresetFile(&block, 5, path.c_str(), "LFOModule"), 1);
    EXPECT_EQ(reader.getParameter(5), 0.25f);
    EXPECT_EQ(reader.getParameter(6), 0.75f);
    // A successful file load leaves the flags at 1 and does not bring back the earlier pattern, so
    // a caller that needs its own flags must set them again.
    EXPECT_EQ(reader.getLoadFlags(), 1u);

    // From a text, the load flags stay as they are (without bit 0 nothing is read).
    TestEngine textReader(40);
    textReader.setLoadFlags(kLoadEverything);
    // Both spellings of a value are accepted. The one with a point is read as a decimal number,
    // while 3e000000 is read as float bits and gives 0.125; taken as a decimal number with an
    // exponent it would be 3.
    SimpleString text("<LFOModule depth=\"0.5\" rate=\"3e000000\" />");
    EXPECT_EQ(textReader.loadXmlPresetText(&block, 0, text, "LFOModule"), 1);
    EXPECT_EQ(textReader.getParameter(0), 0.5f);
    EXPECT_EQ(textReader.getParameter(1), 0.125f);
    EXPECT_EQ(textReader.getLoadFlags(), kLoadEverything);
}

TEST(RhEngineFiles, APresetThatCannotBeWrittenReportsFailureAndKeepsTheOldFile)
{
    const std::string dir = makeTempDir("readonly");
    const std::string path = dir + "/kept.lfo";
    ASSERT_TRUE(writeFileBytes(path, "old content"));
    TestEngine engine(4);
    TwoParameters block;
    EXPECT_EQ(engine.saveXmlPresetFile(&block, 0, (dir + "/no folder/x.lfo").c_str(), "LFOModule"), 0);
    // Folder permissions do not stop the superuser, so the save below would succeed there and the
    // check would mean nothing.
    if (geteuid() != 0) {
        // Only the folder loses its write permission; the old file itself stays writable. The
        // expected failure shows that a save has to create an entry in the folder and does not
        // overwrite the old file in place, which is what keeps the old content whole.
        ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
        EXPECT_EQ(engine.saveXmlPresetFile(&block, 0, path.c_str(), "LFOModule"), 0);
        // The owner needs write permission on the folder again before the file in it can be
        // deleted.
        chmod(dir.c_str(), 0700);
    }
    EXPECT_EQ(readFileBytes(path), "old content");
}

TEST(RhEngineFiles, EnginePreferences)
{
    const std::string dir = makeTempDir("prefs");
    const std::string file = dir + "/User Settings.xml";
    // Written by an outside writer with the maker's root element.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.Element('QuillmontPreferences')\n"
        "scope = E.SubElement(root, 'PROPERTIES_SCOPE', NAME='RhEngine')\n"
        "E.SubElement(scope, 'NVP', NAME='StreamPrimer', VALUE='0.375000000')\n"
        "E.SubElement(scope, 'NVP', NAME='LibraryFolder', VALUE='/Volumes/Samples & More')\n"
        "E.ElementTree(root).write(sys.argv[1], encoding='ISO-8859-1', xml_declaration=True)\n";
    // ElementTree writes the ampersand in the folder value as an entity, so reading the value back
    // below also checks that the store decodes it.
    ASSERT_TRUE(writeFileBytes(dir + "/write.py", script));
    ASSERT_EQ(runCommand(systemPython() + " '" + dir + "/write.py' '" + file + "'"), 0);
    SimpleString path(file.c_str());
    // The preference calls below name no store or file. They share the one opened here until
    // releaseShared at the end.
    PreferenceStore::initialize(&path);

    TestEngine engine(8);
    // The last argument is the default. The stored 0.375 wins over 0.9 here, while the next key is
    // not in the file and so takes its default of 0.6.
    engine.serializeEnginePreference("StreamPrimer", 3, 0, 0.9f);
    EXPECT_EQ(engine.getParameter(3), 0.375f);
    engine.serializeEnginePreference("MaxSampleMemory", 4, 0, 0.6f);
    EXPECT_EQ(engine.getParameter(4), 0.6f);
    // The text form has no default argument. A missing key leaves the text as it was, so callers
    // put their default into it beforehand.
    SimpleString folder("unchanged"), missing("unchanged");
    engine.serializeEngineTextPreference("LibraryFolder", folder, 0);
    EXPECT_STREQ(folder.text(), "/Volumes/Samples & More");
    engine.serializeEngineTextPreference("NoSuchKey", missing, 0);
    EXPECT_STREQ(missing.text(), "unchanged");

    engine.setParameter(5, 0, 0, 0.1f);
    // With writing set, the value comes from parameter 5 and the last argument is not stored: 0.1
    // arrives in the store, not 0.
    engine.serializeEnginePreference("ProgressiveSoundsourceLoading", 5, 1, 0.0f);
    SimpleString stored;
    ASSERT_TRUE(readPreferenceString("RhEngine", "ProgressiveSoundsourceLoading", stored, nullptr));
    // The float nearest to 0.1 is about 0.10000000149, which nine decimals show as 0.100000001.
    EXPECT_STREQ(stored.text(), "0.100000001");
    // The programs below read the file itself, so the new value has to be on disk before they
    // start.
    PreferenceStore::flush();
    if (haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout --nonet '" + file + "' 2>&1", &out), 0) << out;
    }
    std::string out;
    ASSERT_EQ(runCommand(systemPython() +
                             " -c \"import sys,xml.etree.ElementTree as E;"
                             "print([n.get('VALUE') for n in E.parse(sys.argv[1]).iter('NVP') "
                             "if n.get('NAME')=='ProgressiveSoundsourceLoading'][0])\" '" + file + "'",
                         &out),
              0);
    EXPECT_EQ(out, "0.100000001\n");
    // The store belongs to this test's temporary file; releasing it keeps later tests from sharing
    // it.
    PreferenceStore::releaseShared();
}

TEST(RhEngineFiles, SparseFoldersInsideTheDataFolderAreRemoved)
{
    TestEngine engine;
    SimpleString data;
    engine.getDataFolder(data);
    const std::string d = data.text();
    ASSERT_EQ(runCommand("mkdir -p '" + d + "/Sparse/sub' '" + d + "/Full' '" + d + "2'"), 0);
    // The files lie one level down, so counting must include subfolders. Nineteen against twenty
    // pins the limit: 19 files let the folder be removed, 20 keep it.
    for (int i = 0; i < 19; ++i)
        writeFileBytes(d + "/Sparse/sub/f" + std::to_string(i), "x");
    for (int i = 0; i < 20; ++i)
        writeFileBytes(d + "/Full/f" + std::to_string(i), "x");
    EXPECT_EQ(engine.removeSparseFolder((d + "/Sparse").c_str()), 1);
    EXPECT_FALSE(isDirectory(d + "/Sparse"));
    EXPECT_EQ(engine.removeSparseFolder((d + "/Full").c_str()), 0);
    EXPECT_TRUE(isDirectory(d + "/Full"));
    // Not strictly inside: the data folder itself, and a sibling with a longer name.
    EXPECT_EQ(engine.removeSparseFolder(d.c_str()), 0);
    // This path begins with the same characters as the data folder, so a bare prefix comparison
    // would accept it. The folder is also empty, so the file count would not protect it; only the
    // check for a separator after the prefix does.
    EXPECT_EQ(engine.removeSparseFolder((d + "2").c_str()), 0);
    EXPECT_TRUE(isDirectory(d + "2"));
    EXPECT_TRUE(isDirectory(d));
}

TEST(RhEngineFiles, ImpulseIndexLookupIsRegisteredByTheUnits)
{
    SimpleString type("Plate Reverb");
    // The lookup is shared by the whole process, so this holds only while no earlier test has left
    // one registered.
    EXPECT_EQ(findImpulseIndex(type, "Bypass"), -1);  // nothing registered
    registerImpulseIndexLookup([](const SimpleString& typeName, const char* name) {
        if (std::strcmp(name, "Bypass") == 0)
            return 0;
        return typeName.compare("Plate Reverb") == 0 && std::strcmp(name, "Bright Plate") == 0 ? 3 : -1;
    });
    EXPECT_EQ(findImpulseIndex(type, "Bypass"), 0);
    EXPECT_EQ(findImpulseIndex(type, "Bright Plate"), 3);
    EXPECT_EQ(findImpulseIndex(type, "Dark Hall"), -1);
    // The registered function would pass the null name on to strcmp, so findImpulseIndex has to
    // answer -1 before calling it.
    EXPECT_EQ(findImpulseIndex(type, nullptr), -1);
    // Null takes the lookup away again, which also restores the state the first check of this test
    // relies on.
    registerImpulseIndexLookup(nullptr);
    EXPECT_EQ(findImpulseIndex(type, "Bright Plate"), -1);
}
