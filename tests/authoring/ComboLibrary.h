#pragma once
// The combo tests' fixture library "ComboLib" (tools/fixtures/layer_sources.py with
// "Wheels" and "Organ" of one-second tones) in the product's sound-source folder.
// Its "Wheels" shares a name with other tests' libraries, which look sources up
// by name on disk: the library leaves the folder when a combo suite ends.
#include "RenderCommands.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace combo_library {

constexpr const char* kName = "ComboLib";

inline std::string folder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Soundsources/" + kName;
}

// Writes the library when its folder is missing; the process's database takes it
// unless it knows it already, into its instrument index too: an earlier test of the
// process may have built that index without this library, and the parts find their
// sources through it.
inline bool install()
{
    if (!std::filesystem::exists(folder())) {
        int status = -1;
        const std::string said = render_commands::runJoined(
            brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/fixtures/layer_sources.py") +
                "' '" + std::filesystem::path(folder()).parent_path().string() + "' " + kName +
                " --wheels 1 --seconds 1",
            &status);
        EXPECT_EQ(status, 0) << said;
        if (status != 0)
            return false;
    }
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();
    if (!database->findLibrary(kName))
        database->addLibraryFolder(folder().c_str());
    return database->findLibrary(kName) != nullptr;
}

inline void remove()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

} // namespace combo_library
