#pragma once
// Patches made as a musician makes them: a writer master's part 0 takes the
// settings and saves the patch file as the product saves patches, and a
// player master's part 0 loads that file and plays it on channel 1.
#include "MasterTestEngine.h"
#include "VexoEngine.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

#include <string>

namespace saved_patch {

inline VexoEngine& firstPart(VexoDadudOzuduv& master) { return *static_cast<VexoEngine*>(master.part(0)); }

// Silent blocks, so that loads and parameter changes settle.
inline void settle(VexoDadudOzuduv& master, int blocks = 20, int frames = 512)
{
    HostOutputs out(frames);
    for (int b = 0; b < blocks; ++b)
        master.processReplacing(nullptr, out.pointers, frames);
}

// The writer's part 0 (or the part given), settled, saved as the folder's
// next numbered patch; the file's path ("" and a test failure when the save
// fails). The part takes the changes set on it in its next block.
inline std::string saveWriterPatch(VexoDadudOzuduv& writer, const std::string& folder, int& saved, int blocks = 20,
                                   int partIndex = 0)
{
    settle(writer, blocks);
    const std::string path = folder + "/Patch" + std::to_string(saved++) + ".prt_brs";
    if (static_cast<VexoEngine*>(writer.part(partIndex))->savePatchFile(path.c_str(), nullptr, nullptr, 0) != 1) {
        ADD_FAILURE() << "the patch was not saved: " << path;
        return "";
    }
    return path;
}

// The player's part 0 loads the saved file and listens on channel 1, with no
// performance mode on.
inline void playSavedPatch(VexoDadudOzuduv& player, const std::string& path, int blocks = 20)
{
    MasterPart* p = player.part(0);
    ASSERT_EQ(p->loadPatchFile(path.c_str(), "", p->patchLoadFlags()), 0) << path;
    player.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);
    player.setParameter(313, 0, 0, 0.0f);  // part 0 on channel 1
    settle(player, blocks);
}

// A writer and a player started for each test, and a folder for the patches.
class SavedPatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        startPlaying(writer);
        startPlaying(player);
        folder = brastel::test::makeTempDir("savedpatch");
    }

    VexoEngine& part(VexoDadudOzuduv& master) { return firstPart(master); }
    void settle(VexoDadudOzuduv& master, int blocks = 20) { saved_patch::settle(master, blocks); }
    std::string saveWriterPatch(int blocks = 20) { return saved_patch::saveWriterPatch(writer, folder, saved, blocks); }
    void playSavedPatch(const std::string& path, int blocks = 20) { saved_patch::playSavedPatch(player, path, blocks); }

    ScopedStore store;  // before the masters, which read it as they start
    VexoDadudOzuduv writer;
    VexoDadudOzuduv player;
    std::string folder;
    int saved = 0;
};

} // namespace saved_patch
