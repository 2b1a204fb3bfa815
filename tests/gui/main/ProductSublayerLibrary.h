#pragma once
// The sound library of python3's sublayer_library.py ("Sublayers", instruments "Duo"
// and "Plain") in the product's "Soundsources" folder, added to the sample database
// once per process, and an instrument of it loaded into a layer through the part
// editor's load, as the layer's browser asks for it.
#include "LibraryItemRef.h"
#include "PartEditor.h"
#include "ProductEditorSupport.h"
#include "SampleDatabaseWithSpigots.h"
#include "TestSupport.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

namespace productsublayers {

inline bool installSublayerLibrary()
{
    static bool installed = false;
    if (installed)
        return true;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string sounds = std::string(data.text()) + "/Soundsources";
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tests/gui/main/scripts/sublayer_library.py") + "' '" +
                                sounds + "' Sublayers";
    if (brastel::test::runCommand(command) != 0) {
        ADD_FAILURE() << command;
        return false;
    }
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();
    // Added with its instrument index, which the load looks the entry up in.
    database->addLibraryFolder((sounds + "/Sublayers").c_str());
    installed = database->findLibrary("Sublayers") != nullptr;
    return installed;
}

// The layer takes the library's instrument through the editor's load (in the
// foreground), then the host's idle calls run until the source is in its slot.
inline bool loadIntoLayer(producteditor::Session& s, PartEditor* editor, VexoEngine* part, int layer,
                          const char* instrument)
{
    LibraryItemRef item;
    item.setName(instrument);
    item.library.assign("Sublayers");
    if (editor->loadSoundSourceIntoLayer(layer, &part->layerThinning(layer, 0), 1, &item) != 1)
        return false;
    auto arrived = [&] {
        LibraryItemRef now;
        part->getLayerSlotRef(layer, 0, now);
        return part->layerSources(layer).getSource(0) != nullptr && std::strcmp(now.name.text(), instrument) == 0 &&
               part->loadsQueued() == 0 && part->loadsUnfinished() == 0;
    };
    for (int i = 0; i < 200 && !arrived(); ++i) {
        s.master->runMainThreadTasks();
        s.idle(1);
    }
    s.idle(2);
    return arrived();
}

} // namespace productsublayers
