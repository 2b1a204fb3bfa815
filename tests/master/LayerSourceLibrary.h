#pragma once
// A sample database over the library that tools/fixtures/layer_sources.py
// writes (audio by sox and flac, the companion and key-limit tags written by
// the script), listening for one layered part, and the loader its background
// loads go through.
#include "LayeredPartTestEngine.h"
#include "PointerArray.h"
#include "SampleDatabaseWithSpigots.h"
#include "SingleDataBackgroundLoadManager.h"
#include "SoundSourceObject.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ThinRule.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The database's questions answered by the part's slots.
class PartSourcesListener : public SampleDatabaseListener {
public:
    std::vector<RhLayeredSynth*> parts;

    void collectSoundsInUse(PointerArray& sounds) override
    {
        struct AddOnce : PartSoundSourceVisitor {
            PointerArray& list;
            explicit AddOnce(PointerArray& l) : list(l) {}
            void visitSoundSource(SoundSourceObject* object) override
            {
                for (int i = 0; i < list.count(); ++i)
                    if (list.at(i) == object)
                        return;
                list.addPointer(object);
            }
        } visitor(sounds);
        for (RhLayeredSynth* part : parts)
            part->visitLayerSources(visitor);
    }
    void getThinInformationFromAll(const LibraryItemRef& sound, int& count, ThinRule& rule, int& reverse) override
    {
        constexpr int kCapacity = 6 * 8;
        std::vector<ThinRule> rules(kCapacity, ThinRule(false));
        int flags[kCapacity] = {};
        int found = 0;
        for (RhLayeredSynth* part : parts)
            part->collectThinRules(sound, found, rules.data(), flags, kCapacity);
        for (int i = 0; i < found; ++i) {
            if (count == 0)
                rule = rules[i];
            else
                rule.combineMinimum(rules[i]);
            ++count;
            if (flags[i])
                reverse = 1;
        }
    }
    void showMessage(const char*, int) override {}
    void indexesLoaded(PointerArray&) override {}
};

// Every sub-layer of both layers plays (the thinning keeps their stacks).
inline void activateSubLayers(RhEngine& part)
{
    for (int layer = 0; layer < 2; ++layer)
        for (int i = 0; i < 4; ++i)
            part.RhEngine::setParameter(RhLayeredSynth::playbackParameter(layer, RhLayeredSynth::kSubLayerActive + i),
                                        0, 0, 1.0f);
}

struct LayerSourceLibrary {
    // bigKeys > 0 adds the instrument "Big" of that many keys.
    explicit LayerSourceLibrary(int bigKeys = 0)
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::configureSubPool(1, 2, "Streaming", 2);
        // Written once per binary and kind, copied after that.
        static std::map<int, std::string> made;
        auto it = made.find(bigKeys);
        if (it == made.end()) {
            const std::string cache = brastel::test::makeTempDir("layersourcecache");
            const std::string command = "python3 '" + brastel::test::sourcePath("tools/fixtures/layer_sources.py") +
                                        "' '" + cache + "' Keys" +
                                        (bigKeys > 0 ? " --big " + std::to_string(bigKeys) : std::string());
            EXPECT_EQ(brastel::test::runCommand(command), 0) << command;
            it = made.emplace(bigKeys, cache).first;
        }
        root = brastel::test::makeTempDir("layersources");
        EXPECT_EQ(brastel::test::runCommand("cp -a '" + it->second + "/.' '" + root + "'"), 0);
        StringList roots;
        roots.addCString(root.c_str());
        database.addListener(roots, &listener);
    }
    ~LayerSourceLibrary() { database.removeListener(&listener); }

    std::unique_ptr<LayeredTestPart> makePart()
    {
        auto part = std::make_unique<LayeredTestPart>(&database, &loader);
        activateSubLayers(*part);
        listener.parts.push_back(part.get());
        return part;
    }
    void forget(RhLayeredSynth* part)
    {
        for (size_t i = 0; i < listener.parts.size(); ++i)
            if (listener.parts[i] == part)
                listener.parts.erase(listener.parts.begin() + static_cast<long>(i));
    }

    std::string root;
    SampleDatabaseWithSpigots database{0};
    PartSourcesListener listener;
    SingleDataBackgroundLoadManager loader;
};

// Waits (at most 20 s) until the part has no load queued or running.
inline bool waitForLoads(RhLayeredSynth& part)
{
    for (int i = 0; i < 20000; ++i) {
        if (part.loadsQueued() == 0 && part.loadsUnfinished() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// An item of the library "Keys".
inline void nameItem(LibraryItemRef& item, const char* name)
{
    item.clear();
    item.setName(name);
    item.library.assign("Keys");
}

inline std::string slotName(RhLayeredSynth& part, int layer, int slot)
{
    SoundSourceObject* object = part.layerSources(layer).getSource(slot);
    return object ? object->name.text() : "";
}

inline std::string slotRefName(RhLayeredSynth& part, int layer, int slot)
{
    LibraryItemRef ref;
    part.getLayerSlotRef(layer, slot, ref);
    return ref.name.text();
}
