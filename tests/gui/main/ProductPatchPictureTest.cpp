// A patch picture view on the product's window, following part 1 through the part
// engine's own getters: a patch of a library with pictures, loaded into part 1 by
// the engine, shows its picture once the pool's worker has decoded it, and the next
// patch loaded into part 1 changes it. The patches are written by the product.
#include "EnginePictureSource.h"
#include "LibraryItemRef.h"
#include "PatchImageView.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using brastel::test::runCommand;

constexpr int kLeft = 60;
constexpr int kTop = 80;

bool jpeg(const std::string& path, const std::string& color)
{
    return runCommand("/usr/bin/convert -size 480x320 xc:" + color + " -type TrueColor -quality 95 '" + path +
                      "' 2>/dev/null") == 0;
}

VexoEngine* partOne(producteditor::Session& s) { return static_cast<VexoEngine*>(s.master->part(0)); }

// The view's middle as the window's surface shows it.
kit::Color middle(producteditor::Session& s) { return s.driver->pixelAt(kLeft + 150, kTop + 100); }

// Ticks until the worker has put the picture in and the window has drawn it.
bool showPicture(producteditor::Session& s, PatchImageView* view)
{
    brastel::test::eventually([&] { return view->isDecoded() && view->pendingJobs() == 0; },
                              [&] { s.idle(1); });
    s.idle(2);
    return view->isDecoded();
}

TEST(ProductPatchPicture, APatchLoadedIntoPartOneShowsItsPictureAndTheNextOneChangesIt)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string patches = std::string(data.text()) + "/Settings Library/Patches";
    const std::string pads = patches + "/Pictured/Pads";
    const std::string staging = brastel::test::makeTempDir("pictured");

    // The product writes the two patches; the library is made of them and their
    // pictures afterwards, as an installer would put it in place.
    {
        producteditor::Session writer;
        ASSERT_TRUE(writer.open());
        for (const char* name : {"Deep", "Shallow"}) {
            partOne(writer)->currentPatch().setName(name);
            const std::string file = staging + "/" + name + ".prt_brs";
            ASSERT_EQ(partOne(writer)->savePatchFile(file.c_str(), nullptr, "prt_", 0), 1) << file;
        }
    }
    ASSERT_EQ(runCommand("mkdir -p '" + pads + "' && mv '" + staging + "'/*.prt_brs '" + pads + "/'"), 0);
    // Deep has only its plain picture; Shallow a landscape variant beside its plain one.
    ASSERT_TRUE(jpeg(pads + "/Deep.jpg", "red"));
    ASSERT_TRUE(jpeg(pads + "/Shallow.jpg", "blue"));
    ASSERT_TRUE(jpeg(pads + "/Shallow_land.jpg", "lime"));
    // The patch index is built once per process: built again, it lists the new library.
    DadudOzuduv::releaseSearchIndexes();

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    VexoEngine* part = partOne(s);
    auto* view = new PatchImageView(kit::Rect::ofSize(kLeft, kTop, 300, 200), s.frame(), false, false, false,
                                    nullptr, nullptr, s.window(), patches.c_str(), nullptr, false);
    s.window()->addControl(view);
    EnginePictureSource source(part);
    s.idle(1);
    const kit::Color before = middle(s);

    ASSERT_EQ(part->loadPatchFile((pads + "/Deep.prt_brs").c_str(), "Pictured", part->patchLoadFlags()), 0);
    ASSERT_STREQ(part->currentPatch().name.text(), "Deep");
    view->loadPatchImage(&part->currentPatch(), DadudOzuduv::patchIndex(), 0, 0, &source);
    SimpleString chosen;
    view->getPicturePath(chosen);
    EXPECT_EQ(std::string(chosen.text()), pads + "/Deep.jpg");
    ASSERT_TRUE(showPicture(s, view));
    const kit::Color deep = middle(s);
    EXPECT_NE(deep, before);
    EXPECT_GT(deep.red, 240);
    EXPECT_LT(deep.green, 20);
    EXPECT_LT(deep.blue, 20);

    ASSERT_EQ(part->loadPatchFile((pads + "/Shallow.prt_brs").c_str(), "Pictured", part->patchLoadFlags()), 0);
    view->loadPatchImage(&part->currentPatch(), DadudOzuduv::patchIndex(), 0, 0, &source);
    view->getPicturePath(chosen);
    EXPECT_EQ(std::string(chosen.text()), pads + "/Shallow_land.jpg");
    ASSERT_TRUE(showPicture(s, view));
    const kit::Color shallow = middle(s);
    EXPECT_LT(shallow.red, 20);
    EXPECT_GT(shallow.green, 240);
    EXPECT_LT(shallow.blue, 20);
}

} // namespace
