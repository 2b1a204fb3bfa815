#pragma once
// Sound libraries that fixture scripts write into the product's sound-source folder,
// and a layer that takes one of their instruments through the part editor's load, as
// its sound-source browser asks for it: for the product tests of the part editor.
#include "LibraryItemRef.h"
#include "PartEditor.h"
#include "ProductEditorSupport.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace productlibrary {

// Runs `python3 SCRIPT [VERB] ROOT NAME` (the script's path relative to the sources)
// with ROOT the product's "Soundsources" folder, and adds ROOT/NAME with its instrument
// index to the database; once per process and name.
inline bool installLibrary(const std::string& script, const std::string& verb, const std::string& name)
{
    static std::set<std::string> installed;
    if (installed.count(name))
        return true;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string sounds = std::string(data.text()) + "/Soundsources";
    const std::string command = brastel::test::systemPython() + " '" + brastel::test::sourcePath(script) + "' " + verb +
                                " '" + sounds + "' '" + name + "'";
    if (brastel::test::runCommand(command) != 0) {
        ADD_FAILURE() << command;
        return false;
    }
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();
    database->addLibraryFolder((sounds + "/" + name).c_str());
    if (database->findLibrary(name.c_str()) == nullptr)
        return false;
    installed.insert(name);
    return true;
}

// The layer takes the library's instrument through the editor's load (in the
// foreground); the host's idle calls and the main thread's tasks run until the source
// sits in its slot, the part's loads are done and, with `sampleAtKey60`, the layer
// finds a sample for key 60.
inline bool loadIntoLayer(producteditor::Session& s, PartEditor* editor, VexoEngine* part, int layer,
                          const char* library, const char* instrument, bool sampleAtKey60 = false)
{
    LibraryItemRef item;
    item.setName(instrument);
    item.library.assign(library);
    if (editor->loadSoundSourceIntoLayer(layer, &part->layerThinning(layer, 0), 1, &item) != 1)
        return false;
    auto arrived = [&] {
        LibraryItemRef now;
        part->getLayerSlotRef(layer, 0, now);
        return part->layerSources(layer).getSource(0) != nullptr && std::strcmp(now.name.text(), instrument) == 0 &&
               part->loadsQueued() == 0 && part->loadsUnfinished() == 0 &&
               (!sampleAtKey60 || part->layerSources(layer).findZones(60, 120, 0, nullptr, nullptr, 0, 1, 0, 0));
    };
    const bool loaded = brastel::test::eventually(arrived, [&] {
        s.master->runMainThreadTasks();
        s.idle(1);
    });
    s.idle(2);
    if (loaded && arrived())
        return true;
    // Which part of the load never came: the source in its slot, the slot's name,
    // the part's queued and unfinished loads, a sample for key 60.
    LibraryItemRef now;
    part->getLayerSlotRef(layer, 0, now);
    ADD_FAILURE() << instrument << " did not arrive in layer " << layer << ": source "
                  << (part->layerSources(layer).getSource(0) ? "placed" : "missing") << ", slot names \""
                  << now.name.text() << "\", loads queued " << part->loadsQueued() << ", unfinished "
                  << part->loadsUnfinished() << ", key 60 "
                  << (part->layerSources(layer).findZones(60, 120, 0, nullptr, nullptr, 0, 1, 0, 0) ? "found"
                                                                                                   : "not found");
    return false;
}

} // namespace productlibrary
