// Saves of the product onto a volume that is full, nearly full or read-only:
// every save answers its failure, the file that was there stays byte for byte
// and no half-written file is left beside it. The undo ring on a full volume
// keeps the edit, enters no step and never loads a half-written state; a ring
// file that another user put in place is refused.
//
// The volume is a small tmpfs the test mounts (as root); without the right to
// mount, a limit on the size of files this process writes (RLIMIT_FSIZE, with
// SIGXFSZ ignored) stands in for the full disk and a folder without write
// permission for the read-only one.
#include "DiagnosticsLogFixture.h"
#include "MasterPart.h"
#include "SimpleString.h"
#include "SmallVolume.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using brastel::test::folderEntries;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::SmallVolume;

namespace {

testing::Environment* const diagnosticsOn = testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);

// The product's master with its parts, started from its default multi.
struct Product {
    Product()
    {
        master.constructPartEngines(nullptr);
        master.ensureInitialState(1);
    }
    std::string notice(int slot)
    {
        SimpleString text;
        master.getNoticeText(slot, text);
        return text.text();
    }
    // Changes something of the master and of part 0, so that a new save
    // would differ from the old file.
    void edit(float value)
    {
        master.setParameter(618, 0, 0, indexToParameterValue(26));  // an echo unit in the first master slot
        master.setParameter(618 + 2, 0, 0, value);
        master.setParameter(VexoDadudOzuduv::kFirstPartParameter + 17, 0, 0, value);
    }
    VexoDadudOzuduv master;
};

// A save of the product: true when it answered success; `failure` checks the
// failure report by the saver's own means.
struct Saver {
    const char* name;
    const char* file;
    std::function<bool(Product&, const std::string& path)> save;
    std::function<void(Product&, const std::string& path)> failure;
};

std::vector<Saver> savers()
{
    return {
        {"multi", "Evening.mlt_brs",
         [](Product& p, const std::string& path) { return p.master.saveMulti(path.c_str(), nullptr, 0); },
         [](Product& p, const std::string& path) {
             EXPECT_EQ(p.notice(1), "Error: Cannot write to Multi file " + path);
             EXPECT_EQ(p.master.isModified(), 1) << "a failed save leaves the multi modified";
         }},
        {"patch", "Warm Pad.prt_brs",
         [](Product& p, const std::string& path) {
             auto* part = dynamic_cast<VexoEngine*>(p.master.part(0));
             return part != nullptr && part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
         },
         [](Product&, const std::string& path) {
             EXPECT_NE(brastel::test::diagnosticsLogText().find("Patch saving: cannot write " + path),
                       std::string::npos);
         }},
        {"effect preset", "Echo.fxp_qdx",
         [](Product& p, const std::string& path) { return p.master.saveEffectPreset(path.c_str(), 618) == 1; },
         [](Product&, const std::string&) {}},
        {"rack preset", "Chain.fxr_qdx",
         [](Product& p, const std::string& path) { return p.master.saveRackPreset(path.c_str(), 618) == 1; },
         [](Product&, const std::string&) {}},
    };
}

// Every file of the folder, but the filler.
std::vector<std::string> savedEntries(const std::string& folder)
{
    std::vector<std::string> names = folderEntries(folder);
    names.erase(std::remove(names.begin(), names.end(), ".filler"), names.end());
    return names;
}

// The file parses as XML for an outside reader.
bool pythonParses(const std::string& path)
{
    return runCommand(brastel::test::systemPython() + " -c \"import sys, xml.etree.ElementTree as E; "
                                                      "E.parse(sys.argv[1])\" '" + path + "'") == 0;
}

} // namespace

TEST(SaveOnFullVolume, EverySaveLeavesTheOldFileWholeAndNoTemporary)
{
    Product product;
    for (const Saver& saver : savers()) {
        for (size_t leave : {size_t(0), size_t(8192)}) {
            SCOPED_TRACE(std::string(saver.name) + " with " + std::to_string(leave) + " bytes free");
            SmallVolume volume("fullsave");
            const std::string path = volume.folder() + "/" + saver.file;
            product.edit(0.25f);
            ASSERT_TRUE(saver.save(product, path));
            const std::string reference = makeTempDir("reference") + "/" + saver.file;
            ASSERT_EQ(runCommand("cp '" + path + "' '" + reference + "'"), 0);
            ASSERT_TRUE(pythonParses(reference));
            // A file that fits (with a page to spare) in the space left is saved whole.
            const bool fits = readFileBytes(reference).size() + 4096 <= leave;

            product.edit(0.75f);
            product.master.setModified(1);
            volume.fill(leave);
            EXPECT_EQ(saver.save(product, path), fits);
            volume.release();
            if (fits) {
                EXPECT_TRUE(pythonParses(path));
                EXPECT_EQ(savedEntries(volume.folder()), std::vector<std::string>{saver.file});
                continue;
            }
            saver.failure(product, path);
            EXPECT_EQ(runCommand("cmp -s '" + path + "' '" + reference + "'"), 0) << "the old file changed";
            EXPECT_TRUE(pythonParses(path));
            EXPECT_EQ(savedEntries(volume.folder()), std::vector<std::string>{saver.file})
                << "a temporary file was left";

            // With room again the same save goes through.
            EXPECT_TRUE(saver.save(product, path));
            EXPECT_NE(readFileBytes(path), readFileBytes(reference));
            EXPECT_TRUE(pythonParses(path));
        }
    }
}

TEST(SaveOnFullVolume, DefaultMultiRebuiltFromTheFactoryOneStaysWhole)
{
    SmallVolume volume("fulldefault");
    Product product;
    // The data folder's defaults live on the small volume.
    SimpleString user;
    product.master.getDefaultMultiPath(user, 0);
    const std::string defaults = std::string(user.text()).substr(0, std::string(user.text()).rfind('/'));
    ASSERT_EQ(runCommand("rm -rf '" + defaults + "' && mkdir -p '" + volume.folder() + "/Defaults/Factory' && ln -s '" +
                         volume.folder() + "/Defaults' '" + defaults + "'"),
              0);
    product.edit(0.25f);
    ASSERT_TRUE(product.master.saveMulti(user.text(), nullptr, 0));
    product.edit(0.5f);
    ASSERT_TRUE(product.master.saveMulti((volume.folder() + "/Defaults/Factory/default factory.mlt_brs").c_str(),
                                         nullptr, 0));
    const std::string before = readFileBytes(user.text());
    ASSERT_FALSE(before.empty());

    for (size_t leave : {size_t(0), size_t(8192)}) {
        SCOPED_TRACE(std::to_string(leave) + " bytes free");
        volume.fill(leave);
        product.master.restoreFactoryDefaultMulti(0);
        volume.release();
        EXPECT_EQ(product.notice(1), std::string("Error: Cannot write to Multi file ") + user.text());
        EXPECT_EQ(readFileBytes(user.text()), before);
        EXPECT_EQ(savedEntries(volume.folder() + "/Defaults"), (std::vector<std::string>{"Factory", "default.mlt_brs"}));
    }
    // With room the user's default is rebuilt from the factory one.
    product.master.restoreFactoryDefaultMulti(0);
    EXPECT_NE(readFileBytes(user.text()), before);
    EXPECT_TRUE(pythonParses(user.text()));
    ::unlink(defaults.c_str());
}

TEST(SaveOnFullVolume, ReadOnlyFolderRefusesEverySaveAndKeepsTheOldFiles)
{
    SmallVolume volume("readonly");
    if (!volume.readOnlyHolds())
        GTEST_SKIP() << "a privileged user without a mounted volume writes into any folder";
    Product product;
    const std::string folder = volume.folder() + "/Saved";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> before;
    for (const Saver& saver : savers()) {
        ASSERT_TRUE(saver.save(product, folder + "/" + saver.file)) << saver.name;
        before.push_back(readFileBytes(folder + "/" + saver.file));
    }
    product.edit(0.9f);
    product.master.setModified(1);
    volume.makeReadOnly(folder);
    const std::vector<Saver> all = savers();
    for (size_t i = 0; i < all.size(); ++i) {
        const Saver& saver = all[i];
        SCOPED_TRACE(saver.name);
        const std::string path = folder + "/" + saver.file;
        EXPECT_FALSE(saver.save(product, path));
        saver.failure(product, path);
        EXPECT_EQ(readFileBytes(path), before[i]);
    }
    volume.makeWritable();
    EXPECT_EQ(folderEntries(folder).size(), all.size()) << "only the saved files";
}

namespace {

// The product's master with its undo ring in the small volume's folder.
struct RingInVolume {
    explicit RingInVolume(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        saved = old ? old : "";
        ::setenv("TMPDIR", folder.c_str(), 1);
        UndoManager::ringFolder(ring);
    }
    ~RingInVolume() { ::setenv("TMPDIR", saved.c_str(), 1); }
    std::vector<std::string> ringFiles() const { return folderEntries(ring.text()); }
    std::string saved;
    SimpleString ring;
};

constexpr int kEdited = VexoDadudOzuduv::kFirstPartParameter + 17;

} // namespace

TEST(UndoRingOnFullVolume, EditStaysNothingToUndoAndNoHalfWrittenStateIsLoaded)
{
    SmallVolume volume("fullring");
    RingInVolume ring(volume.folder());
    Product product;
    MasterPart* part = product.master.part(0);
    struct stat st;
    ASSERT_EQ(::stat(ring.ring.text(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user enters the ring's folder";

    // One good step first: its state file is private to the user.
    product.master.recordStep("Velocity Curve", part, 0, -1, 1, 0);
    ASSERT_EQ(product.master.stepCount(), 1);
    const std::string first = product.master.getStep(0)->beforePath.text();
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    for (size_t leave : {size_t(0), size_t(8192)}) {
        SCOPED_TRACE(std::to_string(leave) + " bytes free");
        const std::vector<std::string> filesBefore = ring.ringFiles();
        product.master.setParameter(kEdited, 0, 0, 0.125f + leave / 65536.0f);
        volume.fill(leave);
        product.master.recordStep("Filter Cutoff", part, 0, -2, 1, 0);
        volume.release();
        EXPECT_EQ(product.notice(1).rfind("Error: Cannot write to Undo file ", 0), 0u) << product.notice(1);
        EXPECT_EQ(product.master.stepCount(), 0) << "the failed step is not entered, nor any before it";
        EXPECT_EQ(product.master.undoTarget(), nullptr);
        EXPECT_EQ(product.master.restoreStep(0, nullptr), 0) << "nothing can be undone";
        EXPECT_FLOAT_EQ(product.master.getParameter(kEdited), 0.125f + leave / 65536.0f) << "the edit stays";
        // No half-written state file is left for a later undo to find.
        std::vector<std::string> now = ring.ringFiles();
        for (const std::string& name : now)
            EXPECT_TRUE(std::find(filesBefore.begin(), filesBefore.end(), name) != filesBefore.end()) << name;
    }

    // With room again the ring works, and undo restores the state recorded then.
    product.master.setParameter(kEdited, 0, 0, 0.5f);
    product.master.recordStep("Filter Cutoff", part, 0, -2, 1, 0);
    ASSERT_EQ(product.master.stepCount(), 1);
    product.master.setParameter(kEdited, 0, 0, 0.875f);
    ASSERT_EQ(product.master.restoreStep(0, nullptr), 1);
    EXPECT_FLOAT_EQ(product.master.getParameter(kEdited), 0.5f);
}

TEST(UndoRingOnFullVolume, RingFileOfAnotherUserOrChangedIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs a privileged user";
    SmallVolume volume("foreignring");
    RingInVolume ring(volume.folder());
    Product product;
    MasterPart* part = product.master.part(0);

    struct Case {
        const char* name;
        std::function<void(const std::string& file)> tamper;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"another owner", [](const std::string& file) { ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0); },
         "belongs to another user"},
        {"replaced by another user's file",
         [](const std::string& file) {
             const std::string text = readFileBytes(file);
             ::unlink(file.c_str());
             ASSERT_TRUE(brastel::test::writeFileBytes(file, text));
             ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);
         },
         "belongs to another user"},
        {"cut short",
         [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 100), 0); },
         "does not have the size the ring wrote"},
        {"same size, other bytes",
         [](const std::string& file) {
             std::string text = readFileBytes(file);
             text[text.size() / 2] ^= 1;
             ASSERT_TRUE(brastel::test::writeFileBytes(file, text));
         },
         "does not hold what the ring wrote"},
        {"a link", [](const std::string& file) {
             const std::string moved = file + ".moved";
             ASSERT_EQ(::rename(file.c_str(), moved.c_str()), 0);
             ASSERT_EQ(::symlink(moved.c_str(), file.c_str()), 0);
         },
         "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        product.master.removeSteps(-1);
        product.master.setParameter(kEdited, 0, 0, 0.25f);
        product.master.recordStep("Filter Cutoff", part, 0, -2, 1, 0);
        ASSERT_EQ(product.master.stepCount(), 1);
        product.master.setParameter(kEdited, 0, 0, 0.75f);
        const std::string file = product.master.getStep(0)->beforePath.text();
        c.tamper(file);
        EXPECT_EQ(product.master.restoreStep(0, nullptr), 0);
        EXPECT_FLOAT_EQ(product.master.getParameter(kEdited), 0.75f) << "nothing was loaded";
        const std::string log = brastel::test::diagnosticsLogText();
        EXPECT_NE(log.find("Undo: refusing ring file " + file), std::string::npos);
        EXPECT_NE(log.find(c.logged), std::string::npos);
    }
}
