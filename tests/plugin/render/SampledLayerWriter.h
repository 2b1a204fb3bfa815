// What the render tests of sampled patches share: the fixture library in
// the product's sound-source folder, and a writing part whose layer A plays
// one of its instruments once the part has loaded it.
#pragma once

#include "KnobCurves.h"
#include "LibraryItemRef.h"
#include "ProductWriter.h"
#include "RenderCommands.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sampled_layer {

// Writes the fixture library NAME (tools/fixtures/layer_sources.py with
// ARGUMENTS) into the sound-source folder of this test's data folder, once
// per process. With addToDatabase this process's database takes it too,
// for a database that may have looked at the folder before it was there.
inline bool installLibrary(const std::string& name, const std::string& arguments, bool addToDatabase = false)
{
    static std::vector<std::string> made;
    if (std::find(made.begin(), made.end(), name) != made.end())
        return true;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string sounds = std::string(data.text()) + "/Soundsources";
    int status = -1;
    const std::string said = render_commands::runJoined(
        brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/fixtures/layer_sources.py") + "' '" +
            sounds + "' " + name + " " + arguments,
        &status);
    EXPECT_EQ(status, 0) << said;
    if (status != 0)
        return false;
    if (addToDatabase) {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        if (!SampleDatabaseWithSpigots::getInstance()->addLibrary((sounds + "/" + name).c_str(), 1, nullptr, 0))
            return false;
    }
    made.push_back(name);
    return true;
}

// Part 0 of the writer as the plug-in starts it, from the installed default
// multi (a part only constructed holds silent levels), with every sub-layer
// of layer A on at unity gain (the default multi keeps them silent).
inline VexoEngine* startWritingPart(VexoDadudOzuduv& writer)
{
    render_commands::startWriter(writer);
    writer.ensureInitialState(0);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    for (int i = 0; i < 4; ++i) {
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                     1.0f);
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0,
                                     unityGainKnob());
    }
    return part;
}

// Layer A takes the library's instrument; the part's loads run to their end
// (a minute at most), with the main thread's work between.
inline bool placeSource(VexoDadudOzuduv& writer, VexoEngine* part, const char* instrument, const char* library)
{
    LibraryItemRef item;
    item.setName(instrument);
    item.library.assign(library);
    if (part->setLayerSoundSource(0, &item, nullptr, 0, 1) != 1)
        return false;
    for (int i = 0; i < 60000 && (part->loadsQueued() > 0 || part->loadsUnfinished() > 0); ++i) {
        writer.runMainThreadTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.runMainThreadTasks();
    return part->loadsUnfinished() == 0;
}

} // namespace sampled_layer
