// The master's global settings: their copy to and from the preference
// section "RhEngine", the first start with an empty store, the sync rules,
// and the texts of the section "General".
#include "MasterTestEngine.h"

#include "EngineObservers.h"

#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using B = MasterEngineBaseParamBlock;

// The 24 settings a save writes as numbers under the section RhEngine. DCEF, a text, isn't among
// them, and the count in the save test must change along with this list.
const char* const kNumericKeys[] = {
    "AcceptRemoteControlConnections", "CustomPaneTabReset", "SyncTabbedPanes_v2", "VarySampleAlgorithm_v2",
    "MaxSampleMemory", "BrowserThinSticky_v12", "StreamPrimer", "StreamRead", "DiskCachePreRead", "LinkCustom",
    "LockMemory", "StreamBrake", "RetainShMem", "AudNote", "AudLen", "BrowserLayout_v2", "ShareF", "LockSearch",
    "ThinLock", "ResetDefFiltersNewCat", "ProgressiveSoundsourceLoading", "BrowserSteppers", "AudAutoPl_v2",
    "designer",
};

// The python3 reading of a saved preference file.
std::map<std::string, std::string> readWithPython(const std::string& path)
{
    // The file is read by a separate program, so the checks don't depend on the engine's own
    // reader. Each output line is split at its first equals sign, which keeps further ones in the
    // value. Keys of RhEngine come bare, those of other sections with a prefix, as in
    // General:MasterTune.
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                            brastel::test::sourcePath("tests/master/scripts/user_settings.py") +
                                            " check '" + path + "'",
                                        &out),
              0);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

TEST(GlobalSettings, FirstStartWithAnEmptyStore)
{
    ScopedStore store;
    TestMaster master;
    // The argument 0 loads and 1 saves. With nothing stored, the load supplies its own defaults,
    // such as 0.3 for StreamPrimer, which gives 0.3 * 100000 = 30000 samples. The loading flag is
    // down again when the call returns.
    master.syncGlobalSettings(0);
    EXPECT_EQ(master.preferencesLoaded(), 1);
    EXPECT_EQ(master.loadingPreferences(), 0);
    EXPECT_FLOAT_EQ(master.block_(B::kAcceptRemote), 1.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kStreamPrimer), 0.3f);
    EXPECT_EQ(master.streamPrimerSamples(), 30000);
    EXPECT_FLOAT_EQ(master.block_(B::kStreamRead), 0.2f);
    EXPECT_EQ(master.streamReadBytes(), 96000);
    EXPECT_FLOAT_EQ(master.block_(B::kAudNote), indexToParameterValue(60));
    EXPECT_FLOAT_EQ(master.block_(B::kAudLen), indexToParameterValue(4));
    EXPECT_EQ(parameterValueToIndex(master.block_(B::kSpigotStreaming)), 1);
    EXPECT_EQ(parameterValueToIndex(master.block_(B::kRoundRobin)), 3);
    EXPECT_FLOAT_EQ(master.block_(B::kBrowserThinSticky), 1.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kProgressiveLoading), 1.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kStreamBrake), 0.1f);
    // Not loaded: they keep the engine's initial 0.
    EXPECT_FLOAT_EQ(master.block_(B::kThreads), 0.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kShowRatings), 0.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kDesigner), 0.0f);
    // The data folder's "Defaults" exists afterwards.
    SimpleString data;
    master.getDataFolder(data);
    EXPECT_TRUE(brastel::test::runCommand("test -d '" + std::string(data.text()) + "/Defaults'") == 0);
}

TEST(GlobalSettings, SaveWritesTheNumericKeysAndDcefWithNineDecimals)
{
    ScopedStore store;
    TestMaster master;
    // The load must come first: until it has run, syncGlobalSettings(1) does nothing, and DCEF
    // would not reach the file.
    master.syncGlobalSettings(0);
    master.dcefText().assign("/chosen/folder");
    master.setParameter(TestMaster::at(B::kStreamRead), 0, 1, 0.25f);
    master.syncGlobalSettings(1);

    const auto values = readWithPython(store.path);
    EXPECT_EQ(values.at("root"), "QuillmontPreferences");
    const std::regex nineDecimals("-?[0-9]+\\.[0-9]{9}");
    for (const char* key : kNumericKeys) {
        // Stops the test when a key is absent, because values.at below would throw for it.
        ASSERT_EQ(values.count(key), 1u) << key;
        EXPECT_TRUE(std::regex_match(values.at(key), nineDecimals)) << key << "=" << values.at(key);
    }
    EXPECT_EQ(values.at("AcceptRemoteControlConnections"), "1.000000000");
    EXPECT_EQ(values.at("StreamRead"), "0.250000000");
    EXPECT_EQ(values.at("DCEF"), "/chosen/folder");
    // "Spigot Streaming" is set at every load and so stored by its setter; no
    // other key appears in the section.
    size_t engineKeys = 0;
    for (const auto& kv : values)
        if (kv.first != "root" && kv.first.find(':') == std::string::npos)
            ++engineKeys;
    // The 24 numeric keys, DCEF and StreamVsImmed_64bit. Keys with a colon belong to other
    // sections and aren't counted.
    EXPECT_EQ(engineKeys, 24u + 1u + 1u);
    EXPECT_EQ(values.count("StreamVsImmed_64bit"), 1u);
}

// Before the first load the engine still holds zeros, and a save would put them over the user's
// stored settings. It is therefore skipped whole: no section appears in the store and no file is
// created.
TEST(GlobalSettings, SaveBeforeTheFirstLoadChangesNothing)
{
    ScopedStore store;
    TestMaster master;
    master.setParameter(TestMaster::at(B::kStreamRead), 0, 0, 0.9f);  // passed over anyway
    master.syncGlobalSettings(1);
    EXPECT_EQ(master.preferencesLoaded(), 0);
    EXPECT_EQ(PreferenceStore::scopeCount(), 0);
    FILE* f = std::fopen(store.path.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
}

// Asks for a save from inside the load (once), as a setting's listener would.
struct SaveDuringLoad : ParameterListener {
    TestMaster* master = nullptr;
    int calls = 0;
    float parameterChanged(int, intptr_t, float value) override
    {
        // The counter goes up before the nested call, so when that call loads and sets the watched
        // setting again, the second notification doesn't ask once more and recurse.
        if (calls++ == 0)
            master->syncGlobalSettings(1);
        return value;
    }
};

TEST(GlobalSettings, SaveDuringALoadIsServedAsALoad)
{
    ScopedStore store;
    PreferenceStore::setValue(SimpleString("RhEngine"), SimpleString("StreamRead"), SimpleString("0.4"), false);
    TestMaster master;
    SaveDuringLoad listener;
    listener.master = &master;
    // Watches the first setting of the load, so the save request comes when StreamRead is still 0
    // in the engine and 0.4 only in the store.
    master.addParameterListener(&listener, TestMaster::at(B::kAcceptRemote), 0);
    master.syncGlobalSettings(0);
    EXPECT_GE(listener.calls, 1);
    // Served as a save, the first setting's handler would have stored the
    // still-zero "StreamRead" before it was read.
    EXPECT_FLOAT_EQ(master.block_(B::kStreamRead), 0.4f);
    // The load writes the value back through its setter, so the stored 0.4 becomes the nearest
    // float with nine decimals.
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamRead"), "0.400000006");
    master.removeParameterListener(&listener, TestMaster::at(B::kAcceptRemote));
}

TEST(GlobalSettings, FileWrittenByPythonIsReadAndWrittenBack)
{
    const std::string folder = brastel::test::makeTempDir("pyprefs");
    const std::string path = folder + "/User Settings.xml";
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                        brastel::test::sourcePath("tests/master/scripts/user_settings.py") +
                                        " write '" + path + "'"),
              0);
    // This test has no ScopedStore and swaps the shared store by hand: it releases the old one,
    // then initializes with the path of the script's file. The inner scope ends the master before
    // the store is released again.
    PreferenceStore::releaseShared();
    SimpleString p(path.c_str());
    PreferenceStore::initialize(&p);
    {
        TestMaster master;
        master.syncGlobalSettings(0);
        EXPECT_FLOAT_EQ(master.block_(B::kStreamPrimer), 0.5f);
        EXPECT_EQ(master.streamPrimerSamples(), 50000);
        EXPECT_FLOAT_EQ(master.block_(B::kStreamRead), 0.0f);  // "fast" is no number
        EXPECT_STREQ(master.dcefText().text(), "/home/user/chosen folder");
        EXPECT_FLOAT_EQ(master.readMasterTunePreference(), 441.5f);
        EXPECT_EQ(master.readScaleScopePreference(), 1);
        EXPECT_TRUE(master.readLoadMidiLearnPreference());
        master.loadGuiLinkPreference();
        EXPECT_EQ(master.isGuiLinkEnabled(), 0);
        master.syncGlobalSettings(1);
    }
    PreferenceStore::releaseShared();
    const auto values = readWithPython(path);
    EXPECT_EQ(values.at("StreamPrimer"), "0.500000000");
    EXPECT_EQ(values.at("StreamRead"), "0.000000000");
    EXPECT_EQ(values.at("DCEF"), "/home/user/chosen folder");
    // Still the script's own text: the save of the global settings leaves this entry alone,
    // whereas writeMasterTunePreference would have written five decimals.
    EXPECT_EQ(values.at("General:MasterTune"), "441.5");
}

TEST(GlobalSettings, GeneralTexts)
{
    ScopedStore store;
    TestMaster master;
    // Defaults when missing.
    EXPECT_EQ(master.readScaleScopePreference(), 2);
    EXPECT_EQ(master.readTuningScopePreference(), 0);
    EXPECT_FLOAT_EQ(master.readMasterTunePreference(), 440.0f);
    EXPECT_FALSE(master.readLoadMidiLearnPreference());
    SimpleString scale;
    master.readScaleNamePreference(scale);
    EXPECT_STREQ(scale.text(), "Equal Temperament");
    master.loadGuiLinkPreference();
    EXPECT_EQ(master.isGuiLinkEnabled(), 1);

    struct TuneCase {
        const char* text;
        float hertz;
    };
    // Only values strictly between 220 and 880 are accepted; the bounds themselves, a negative
    // number and text that isn't a number all give 440 instead of the nearest bound.
    for (const TuneCase& c : {TuneCase{"880", 440.0f}, TuneCase{"220", 440.0f}, TuneCase{"441.5", 441.5f},
                              TuneCase{"879.9", 879.9f}, TuneCase{"abc", 440.0f}, TuneCase{"-500", 440.0f}}) {
        PreferenceStore::setValue(SimpleString("General"), SimpleString("MasterTune"), SimpleString(c.text), false);
        EXPECT_FLOAT_EQ(master.readMasterTunePreference(), c.hertz) << c.text;
    }
    struct LearnCase {
        const char* text;
        bool loads;
    };
    // The stored key is the negative one, so 0 means load. The text has to begin with a 0 read as
    // a number: 0junk counts, while empty text and x don't, although a plain conversion would turn
    // them into 0.
    for (const LearnCase& c : {LearnCase{"0", true}, LearnCase{"1", false}, LearnCase{"", false},
                               LearnCase{"x", false}, LearnCase{"0junk", true}}) {
        PreferenceStore::setValue(SimpleString("General"), SimpleString("LoadNoMIDILearn"), SimpleString(c.text),
                                  false);
        EXPECT_EQ(master.readLoadMidiLearnPreference(), c.loads) << "'" << c.text << "'";
    }
    struct LinkCase {
        const char* text;
        int on;
    };
    // Only the whole word yes, in any letter case, turns the link on. An empty text means off,
    // while a missing entry means on, as checked above.
    for (const LinkCase& c : {LinkCase{"YES", 1}, LinkCase{"yes", 1}, LinkCase{"Yes", 1}, LinkCase{"no", 0},
                              LinkCase{"yess", 0}, LinkCase{"", 0}}) {
        PreferenceStore::setValue(SimpleString("General"), SimpleString("GUI_LinkEnabled"), SimpleString(c.text),
                                  false);
        master.loadGuiLinkPreference();
        EXPECT_EQ(master.isGuiLinkEnabled(), c.on) << c.text;
    }

    // Setters write their texts and save the file at once.
    master.writeScaleScopePreference(0);
    master.writeScaleNamePreference("/scales/Just.tun");
    master.writeTuningScopePreference(1);
    master.writeMasterTunePreference(442.25f);
    // Enabling stores 0 and disabling stores 1, because the key LoadNoMIDILearn holds the
    // opposite.
    master.setLoadMidiLearnEnabled(1);
    master.setGuiLinkEnabled(0);
    // Read from the file, not from the store in memory, so a setter that forgot to save would show
    // here.
    const auto values = readWithPython(store.path);
    EXPECT_EQ(values.at("General:ScaleScope"), "0");
    EXPECT_EQ(values.at("General:ScaleName"), "/scales/Just.tun");
    EXPECT_EQ(values.at("General:TuningScope"), "1");
    EXPECT_EQ(values.at("General:MasterTune"), "442.25000");
    EXPECT_EQ(values.at("General:LoadNoMIDILearn"), "0");
    EXPECT_EQ(values.at("General:GUI_LinkEnabled"), "no");
    EXPECT_EQ(master.isGuiLinkEnabled(), 0);
    EXPECT_TRUE(master.readLoadMidiLearnPreference());
    master.setLoadMidiLearnEnabled(0);
    EXPECT_EQ(ScopedStore::get("General", "LoadNoMIDILearn"), "1");
}

TEST(GlobalSettings, ControllerMapEntriesComeFromThePreferences)
{
    ScopedStore store;
    PreferenceStore::setValue(SimpleString("ModControllerMap"), SimpleString("kind_3"), SimpleString("176"), false);
    PreferenceStore::setValue(SimpleString("ModControllerMap"), SimpleString("value1_3"), SimpleString("21"), false);
    TestMaster master;
    // Entry 3 has both its texts in the store and takes 21 from them; entry 4 has none and must
    // keep its default. 176 is the MIDI control change status.
    master.loadControllerMapPreferences();
    EXPECT_EQ(master.controllerMap().entry(3).value1, 21);
    EXPECT_EQ(master.controllerMap().entry(4).value1, ModControllerMap::defaultEntry(4).value1);
}

} // namespace

namespace {

// Records the engine index of each change and passes the value on unchanged.
struct OrderListener : ParameterListener {
    std::vector<int> order;
    float parameterChanged(int index, intptr_t, float value) override
    {
        order.push_back(index);
        return value;
    }
};

// The order matters because a listener may act during the load, as SaveDuringLoad does on the
// first setting. Comparing whole lists also catches a setting that is set twice or left out.
TEST(GlobalSettings, LoadSetsTheSettingsInTheirOrder)
{
    ScopedStore store;
    TestMaster master;
    // The designer setting is absent here because a load doesn't set it, though a save writes it.
    const std::vector<int> blockOrder = {
        B::kAcceptRemote, B::kCustomPaneTabReset, B::kSyncTabbedPanes, B::kSpigotStreaming, B::kRoundRobin,
        B::kMaxSampleMemory, B::kBrowserThinSticky, B::kStreamPrimer, B::kStreamRead, B::kDiskCachePreRead,
        B::kLinkCustom, B::kLockMemory, B::kStreamBrake, B::kRetainSharedMemory, B::kAudNote, B::kAudLen,
        B::kBrowserLayout, B::kShareF, B::kLockSearch, B::kThinLock, B::kResetDefFilters, B::kProgressiveLoading,
        B::kBrowserSteppers, B::kAudAutoPlay,
    };
    OrderListener listener;
    std::vector<int> expected;
    for (int b : blockOrder) {
        expected.push_back(TestMaster::at(b));
        master.addParameterListener(&listener, TestMaster::at(b), 0);
    }
    master.syncGlobalSettings(0);
    EXPECT_EQ(listener.order, expected);
    // The listener is destroyed before the master, so it is detached from each setting first.
    for (int b : blockOrder)
        master.removeParameterListener(&listener, TestMaster::at(b));
}

} // namespace
