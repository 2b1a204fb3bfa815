#pragma once
// Impulse folders for the impulse unit tests: the impulse files of
// tools/fixtures/impulse_files.py in a temporary folder behind the impulse
// folder override, the thread pool's "General Purpose" sub-pool, and
// stand-ins for the rack's equaliser and imager (types 9 and 6), which
// record what the units ask of them and pass the sound through.
#include "ModelTestKit.h"

#include "ImpulseLoader.h"
#include "ImpulseReverb.h"
#include "ScopedUnitType.h"
#include "SpeakerUnit.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <thread>

class RecordingRackUnit : public EffectUnit {
public:
    explicit RecordingRackUnit(int parameters) : EffectUnit(parameters) {}
    void processChannels(float* const* inputs, float* const* outputs, int frames) override
    {
        ++calls;
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != inputs[c])
                std::copy(inputs[c], inputs[c] + frames, outputs[c]);
    }
    void setSampleRate(float rate) override
    {
        rates.push_back(rate);
        EffectUnit::setSampleRate(rate);
    }
    void reset() override { ++resets; }
    void getParameterName(int index, char* text) override { std::snprintf(text, kEffectTextSize, "name%d", index); }
    void getParameterLabel(int index, char* text) override { std::snprintf(text, kEffectTextSize, "label%d", index); }
    void getParameterDisplay(int index, char* text, float value) override
    {
        std::snprintf(text, kEffectTextSize, "%d:%.3f", index, double(value));
    }

    int calls = 0;
    int resets = 0;
    std::vector<float> rates;
};

inline EffectUnit* makeRecordingEqualiser() { return new RecordingRackUnit(9); }
inline EffectUnit* makeRecordingImager() { return new RecordingRackUnit(8); }

// The impulse files, made once per test binary.
inline const std::string& impulseFixtureFolder()
{
    static const std::string folder = [] {
        const std::string dir = brastel::test::makeTempDir("impulses");
        const std::string command = brastel::test::systemPython() + " " +
                                    brastel::test::sourcePath("tools/fixtures/impulse_files.py") + " make " + dir;
        return brastel::test::runCommand(command) == 0 ? dir : std::string();
    }();
    return folder;
}

inline bool haveImpulseTools()
{
    return brastel::test::haveTool("sox") &&
           brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy' >/dev/null 2>&1") == 0;
}

// Every test starts from an impulse folder of its own (override) with an
// empty listing cache, the pool configured and the stand-ins registered.
class ImpulseUnitTest : public testing::Test {
protected:
    void SetUp() override
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        registerModelUnits();
        equaliser = std::make_unique<ScopedUnitType>(9, makeRecordingEqualiser);
        imager = std::make_unique<ScopedUnitType>(6, makeRecordingImager);
        impulseRoot = brastel::test::makeTempDir("impulse-root");
        setImpulseDataFolderOverride(impulseRoot.c_str());
        releaseImpulseFolderCache();
    }
    void TearDown() override
    {
        ThreadPool::waitUntilAllThreadsIdle();
        setImpulseDataFolderOverride(nullptr);
        releaseImpulseFolderCache();
        imager.reset();
        equaliser.reset();
    }
    std::unique_ptr<ScopedUnitType> equaliser, imager;

    // A unit folder inside the impulse folder holding copies of the named
    // fixture files (all of them when none are named).
    std::string fillFolder(const std::string& name, const std::vector<std::string>& files = {})
    {
        const std::string folder = impulseRoot + "/" + name;
        ::mkdir(folder.c_str(), 0700);
        std::string command = "cp";
        if (files.empty()) {
            command += " '" + impulseFixtureFolder() + "'/*.wav";
        } else {
            for (const std::string& f : files)
                command += " '" + impulseFixtureFolder() + "/" + f + "'";
        }
        EXPECT_EQ(brastel::test::runCommand(command + " '" + folder + "/'"), 0);
        return folder;
    }

    std::string impulseRoot;
};

inline ImpulseReverb& asReverb(EffectUnit& unit) { return dynamic_cast<ImpulseReverb&>(unit); }
inline ThriftshopSpeaker& asSpeaker(EffectUnit& unit) { return dynamic_cast<ThriftshopSpeaker&>(unit); }

// Waits until the slot's jobs are done and it has loaded a file whose path
// ends with `fileName` (or, with an empty name, until no job is left).
inline bool waitForLoad(ImpulseLoader& slot, const std::string& fileName = "")
{
    for (int i = 0; i < 10000; ++i) {
        int pending = 0, threads = 0;
        const int running = ThreadPool::getSubPoolStatus(0, &pending, &threads);
        SimpleString file;
        slot.getCurrentFile(file);
        const std::string loaded = file.text();
        const bool fileOk = fileName.empty() ||
                            (loaded.size() >= fileName.size() &&
                             loaded.compare(loaded.size() - fileName.size(), fileName.size(), fileName) == 0);
        if (running == 0 && pending == 0 && slot.busy.load() == 0 && fileOk)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The entries of a model menu in list order: a menu's own entries, then
// those of each submenu.
inline std::vector<std::string> menuEntries(const TiXmlElement* menu)
{
    std::vector<std::string> entries;
    for (int i = 0;; ++i) {
        const char* a = menu->Attribute(("a" + std::to_string(i)).c_str());
        if (!a)
            break;
        entries.push_back(a);
    }
    for (const TiXmlElement* sub = menu->FirstChildElement(); sub; sub = sub->NextSiblingElement()) {
        const std::vector<std::string> more = menuEntries(sub);
        entries.insert(entries.end(), more.begin(), more.end());
    }
    return entries;
}

inline std::vector<std::string> menuEntries(const SimpleString& menu)
{
    TiXmlDocument doc;
    doc.Parse(menu.text());
    return doc.RootElement() ? menuEntries(doc.RootElement()) : std::vector<std::string>();
}

// The bare names of a slot's choices, in list order.
inline std::vector<std::string> listedBareNames(ImpulseLoader& slot)
{
    StringList list;
    slot.listImpulseFiles(list);
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) {
        SimpleString bare;
        bareImpulseName(list.textAt(i), bare);
        names.push_back(bare.text());
    }
    return names;
}

// Has the unit read its own state from the first child of the document's
// root; answers what the unit answers.
inline int readExtraState(EffectUnit& unit, const std::string& xml)
{
    SimpleString source(xml.c_str());
    XmlDocument doc(&source);
    XmlElement root;
    EXPECT_TRUE(doc.load(root));
    XmlElement slot;
    EXPECT_TRUE(root.nextChild(slot));
    const int answer = unit.transferExtraState(slot, 0, false);
    doc.close();
    return answer;
}

// No load job queued or running in the "General Purpose" sub-pool.
inline bool loadPoolIdle()
{
    int pending = 0, threads = 0;
    const int running = ThreadPool::getSubPoolStatus(0, &pending, &threads);
    return running == 0 && pending == 0;
}

// A reverb at mix 1, unity output and balance 0 whose slot A has taken
// choice k and loaded `file` (any empty name: until no job is left), with
// parameter `boosted` (when not -1) at 1.
inline std::unique_ptr<EffectUnit> wetReverb(int choice, const std::string& file, int boosted = -1)
{
    auto unit = makeUnit(53);
    unit->setSampleRate(44100.0f);
    unit->setParameter(ImpulseReverb::kMix, 1.0f);
    unit->setParameter(ImpulseReverb::kOutput, 0.75f);
    unit->setParameter(ImpulseReverb::kBalance, 0.0f);
    if (boosted >= 0)
        unit->setParameter(boosted, 1.0f);
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(choice));
    EXPECT_TRUE(waitForLoad(dynamic_cast<ImpulseReverb&>(*unit).slots[0], file));
    return unit;
}
