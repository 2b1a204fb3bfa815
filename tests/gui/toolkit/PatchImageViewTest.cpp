// Patch pictures: the variant a view's shape and size picks, the fallback chain
// down to the empty picture, decoding at once, at the first draw or on a pool
// worker (never stalling the drawing thread), the IPTC credits, broken pictures of
// outside tools, and views that go away while their decode is queued or running.
#include "PatchImageView.h"
#include "PictureTestSupport.h"

#include "DiagnosticsLogFixture.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using kit::Color;
using kit::Rect;

// Registered below as a global test environment, so gtest runs SetUp once before the tests of the
// program. The tests rely on it: PoolBlocker and the job tests look up sub-pool 0, and its thread
// count is what PoolBlocker has to fill.
class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ThreadPool::configureSubPool(0, 2, "General Purpose", 2); }
};
::testing::Environment* const poolEnvironment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);
::testing::Environment* const logEnvironment =
    ::testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);

using brastel::test::makeFolders;

// Copies the path out as a std::string because the SimpleString is a local that goes away on
// return. A view with nothing left to show gives an empty string, which the fallback test compares
// against.
std::string chosen(const PatchImageView& view)
{
    SimpleString path;
    view.getPicturePath(path);
    return path.text();
}

// A view that decodes nothing by itself, for choosing pictures.
std::unique_ptr<PatchImageView> choosingView(double width, double height, const std::string& defaultImage = "",
                                             const std::string& library = "")
{
    // Neither the immediate flag nor the synchronous one is set and no caller draws the view, so
    // loading a picture stops at the choice of its path. Empty strings become null here, so a
    // caller leaves out the default picture or the library by passing nothing.
    return std::unique_ptr<PatchImageView>(new PatchImageView(
        Rect(0, 0, width, height), nullptr, false, false, false, defaultImage.empty() ? nullptr : defaultImage.c_str(),
        nullptr, nullptr, library.empty() ? nullptr : library.c_str(), nullptr, false));
}

// Polls in steps of 2 ms, so the default of 5000 allows 2500 sleeps. The limit counts the sleeps
// asked for and not the clock, so on a busy machine the real wait can be longer. The condition
// runs on the calling thread and may have side effects, as decodeWaiting() does.
template <class Ready>
bool waitFor(Ready ready, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds; waited += 2) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check after the final sleep, so a condition that came true during that sleep still
    // counts.
    return ready();
}

// The table fixes both the shape rule and the size rule. A wide view looks for _land, a tall one
// for _port, and a square one for neither. A small view adds _thumb, falls back to the plain
// _thumb and then to the given file, but does not take a large _land picture instead.
TEST(PatchImageViewVariants, TheViewsShapeAndSizePickTheFile)
{
    struct Case {
        double width, height;
        std::vector<std::string> files;  // besides Deep.jpg
        std::string given;
        std::string expected;
    };
    // The last two rows pin the size limit: at a height of 150, a width of 200 still takes the
    // thumb and 201 takes the large picture. The row that is given Deep_thumb.jpg checks that the
    // suffix is not added a second time, although Deep_thumb_thumb.jpg exists.
    const Case cases[] = {
        {300, 200, {"Deep_land.jpg", "Deep_thumb.jpg"}, "Deep.jpg", "Deep_land.jpg"},
        {300, 200, {"Deep_thumb.jpg", "Deep_port.jpg"}, "Deep.jpg", "Deep.jpg"},
        {200, 300, {"Deep_port.jpg", "Deep_land.jpg"}, "Deep.jpg", "Deep_port.jpg"},
        {120, 90, {"Deep_land_thumb.jpg", "Deep_thumb.jpg"}, "Deep.jpg", "Deep_land_thumb.jpg"},
        {120, 90, {"Deep_thumb.jpg", "Deep_land.jpg"}, "Deep.jpg", "Deep_thumb.jpg"},
        {120, 90, {"Deep_land.jpg"}, "Deep.jpg", "Deep.jpg"},
        {90, 120, {"Deep_port_thumb.jpg", "Deep_thumb.jpg"}, "Deep.jpg", "Deep_port_thumb.jpg"},
        {300, 300, {"Deep_land.jpg", "Deep_thumb.jpg", "Deep_port.jpg"}, "Deep.jpg", "Deep.jpg"},
        {150, 150, {"Deep_thumb.jpg", "Deep_land_thumb.jpg"}, "Deep.jpg", "Deep_thumb.jpg"},
        {150, 150, {"Deep_thumb.jpg", "Deep_thumb_thumb.jpg"}, "Deep_thumb.jpg", "Deep_thumb.jpg"},
        {201, 150, {"Deep_land.jpg", "Deep_land_thumb.jpg"}, "Deep.jpg", "Deep_land.jpg"},
        {200, 150, {"Deep_land.jpg", "Deep_land_thumb.jpg"}, "Deep.jpg", "Deep_land_thumb.jpg"},
    };
    // Numbers the folders so that a variant written for one row cannot be found by a later one.
    int n = 0;
    for (const Case& k : cases) {
        const std::string dir = makeTempDir("variant" + std::to_string(n++));
        SCOPED_TRACE(std::to_string(int(k.width)) + "x" + std::to_string(int(k.height)) + " " + k.expected);
        ASSERT_TRUE(pictest::solidJpeg(dir + "/Deep.jpg", 8, 8, "gray"));
        for (const std::string& f : k.files)
            ASSERT_TRUE(pictest::solidJpeg(dir + "/" + f, 8, 8, "gray"));
        auto view = choosingView(k.width, k.height);
        view->loadImage((dir + "/" + k.given).c_str(), true);
        EXPECT_EQ(chosen(*view), dir + "/" + k.expected);
        EXPECT_TRUE(view->isPictureAvailable());
        // Choosing makes a picture available without reading its pixels, so the two states are
        // separate.
        EXPECT_FALSE(view->isDecoded());
    }
}

// A 300 x 200 view picks Deep_land.jpg, which is a link here. The path reported is that of the
// file behind it, so code that compares paths sees the target's name and not the variant's.
TEST(PatchImageViewVariants, AVariantBehindALinkIsShownByItsTarget)
{
    const std::string dir = makeTempDir("link");
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Real.jpg", 8, 8, "gray"));
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Deep.jpg", 8, 8, "gray"));
    ASSERT_EQ(symlink((dir + "/Real.jpg").c_str(), (dir + "/Deep_land.jpg").c_str()), 0);
    auto view = choosingView(300, 200);
    view->loadImage((dir + "/Deep.jpg").c_str(), true);
    EXPECT_EQ(chosen(*view), dir + "/Real.jpg");
}

// A user entry without a picture in User/Leads: each step of the chain is taken away
// in turn, and the next one answers.
TEST(PatchImageViewFallback, AUserEntryFallsThroughTheWholeChainToTheEmptyPicture)
{
    // The small round uses a 120 x 90 view and the large one 300 x 200. Both shapes are wide, so
    // in the images folder the _land variants come first, while the library folders hold the plain
    // default names.
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        const std::string root = makeTempDir(large ? "chainL" : "chainS");
        const std::string lib = root + "/lib";
        const std::string images = root + "/images";
        const std::string def = large ? "default.jpg" : "default_thumb.jpg";
        // The order is the rule under test: the item's own folder and its parents up to the
        // library root, then the matching folders under Factory/Core Library and their parents,
        // and last the pictures beside the general default.
        const std::vector<std::string> chain = {
            lib + "/User/Leads/" + def,
            lib + "/User/" + def,
            lib + "/" + def,
            lib + "/Factory/Core Library/Leads/" + def,
            lib + "/Factory/Core Library/" + def,
            lib + "/Factory/" + def,
            large ? images + "/default_land.jpg" : images + "/default_land_thumb.jpg",
            large ? images + "/default.jpg" : images + "/default_thumb.jpg",
            large ? images + "/Empty_300.jpg" : images + "/Empty_125.jpg",
        };
        makeFolders(lib + "/User/Leads");
        makeFolders(lib + "/Factory/Core Library/Leads");
        makeFolders(images);
        for (const std::string& f : chain)
            ASSERT_TRUE(pictest::solidJpeg(f, 8, 8, "gray")) << f;
        // The general default picture itself: the last step before the empty one.
        if (!large)
            ASSERT_TRUE(pictest::solidJpeg(images + "/default.jpg", 8, 8, "gray"));
        // The large chain already holds images/default.jpg as its last step but one. The small
        // chain has the thumb there, so the full-size default is put in just before Empty_125.jpg,
        // which makes ten steps instead of nine.
        std::vector<std::string> expected = chain;
        if (!large)
            expected.insert(expected.end() - 1, images + "/default.jpg");
        // No Lead.jpg is written anywhere, so the entry has no picture of its own and the search
        // starts at the folder's default.
        LibraryItemRef item;
        item.setName("Lead");
        item.path.assign((lib + "/User/Leads").c_str());
        item.library.assign("User");
        for (const std::string& step : expected) {
            // A new view for each step, so that no earlier choice can answer for a file that has
            // been removed since.
            auto view = choosingView(large ? 300 : 120, large ? 200 : 90, images + "/default.jpg", lib);
            view->loadImageForEntry(&item, nullptr, 0, 0);
            EXPECT_EQ(chosen(*view), step);
            // Taking away the picture just chosen is what makes the next round reach the next
            // step. The assert stops the test here because the later expectations would be off by
            // one.
            ASSERT_EQ(std::remove(step.c_str()), 0);
        }
        auto view = choosingView(large ? 300 : 120, large ? 200 : 90, images + "/default.jpg", lib);
        view->loadImageForEntry(&item, nullptr, 0, 0);
        EXPECT_FALSE(view->isPictureAvailable()) << "nothing is left to show";
        EXPECT_EQ(chosen(*view), "");
    }
}

// images/default.jpg is passed as the default picture but is not written. Its path still matters,
// because the empty pictures are found in the same folder.
TEST(PatchImageViewFallback, NoFallbackAndTheEmptyNameShowTheEmptyPicture)
{
    const std::string root = makeTempDir("nofall");
    makeFolders(root + "/lib/User/Leads");
    makeFolders(root + "/images");
    ASSERT_TRUE(pictest::solidJpeg(root + "/lib/User/Leads/default_thumb.jpg", 8, 8, "gray"));
    ASSERT_TRUE(pictest::solidJpeg(root + "/images/Empty_125.jpg", 8, 8, "gray"));
    ASSERT_TRUE(pictest::solidJpeg(root + "/images/Empty_300.jpg", 8, 8, "gray"));
    struct Case {
        const char* name;
        int noFallback;
        double width;
        std::string expected;
    };
    // The first and last rows differ in noFallback alone: with 1 the folder's default_thumb.jpg is
    // passed over, with 0 it is shown. An entry named "empty" or with no name shows the empty
    // picture although fallback is allowed. At 300 x 90 the width alone makes the view a large
    // one, hence Empty_300.jpg.
    const Case cases[] = {
        {"Lead", 1, 120, root + "/images/Empty_125.jpg"},
        {"empty", 0, 120, root + "/images/Empty_125.jpg"},
        {"", 0, 300, root + "/images/Empty_300.jpg"},
        {"Lead", 0, 120, root + "/lib/User/Leads/default_thumb.jpg"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LibraryItemRef item;
        item.setName(k.name);
        item.path.assign((root + "/lib/User/Leads").c_str());
        auto view = choosingView(k.width, 90, root + "/images/default.jpg", root + "/lib");
        view->loadImageForEntry(&item, nullptr, k.noFallback, 0);
        EXPECT_EQ(chosen(*view), k.expected);
    }
    // Shown at once by a view made to show the empty picture.
    PatchImageView shown(Rect(0, 0, 300, 200), nullptr, false, false, false,
                         (root + "/images/default.jpg").c_str(), nullptr, nullptr, nullptr, nullptr, true);
    // No load call was made: the last constructor argument alone chose this picture, and the 300 x
    // 200 size chose the large one.
    EXPECT_EQ(chosen(shown), root + "/images/Empty_300.jpg");
}

// The part engine seen through its three getters.
class StandInEngine : public PartPictureSource {
public:
    // Like the other two getters, counts its calls, so the test can tell that the view asked the
    // engine and did not get the right answer from the item alone.
    void getLibraryName(SimpleString& out) override { ++calls; out.assign(library.c_str()); }
    void getCurrentEntryName(SimpleString& out) override { ++calls; out.assign(entry.c_str()); }
    void getImagesFolder(SimpleString& out) override { ++calls; out.assign(images.c_str()); }
    std::string library, entry, images;
    int calls = 0;
};

// The engine reports an images folder of another product, and a picture of the same name lies in
// both folders. The full path in the expectation therefore shows which folder was used: for the
// product's own library it is the sibling folder, not the one reported.
TEST(PatchImageViewEngine, TheProductsOwnLibraryShowsTheProductsDefaultPartPicture)
{
    const std::string root = makeTempDir("engine");
    const std::string own = root + "/Brastel/Defaults/images";
    makeFolders(own);
    makeFolders(root + "/Halvora/Defaults/images");
    makeFolders(root + "/lib/Pads");
    ASSERT_TRUE(pictest::solidJpeg(own + "/default part image.jpg", 8, 8, "gray"));
    ASSERT_TRUE(pictest::solidJpeg(root + "/Halvora/Defaults/images/default part image.jpg", 8, 8, "gray"));
    ASSERT_TRUE(pictest::solidJpeg(root + "/lib/Pads/default.jpg", 8, 8, "gray"));
    ASSERT_TRUE(pictest::solidJpeg(root + "/Empty_300.jpg", 8, 8, "gray"));
    LibraryItemRef item;
    item.setName("Warm");
    item.path.assign((root + "/lib/Pads").c_str());
    struct Case {
        std::string library, entry;
        std::string expected;
    };
    // The second and fourth rows differ only in the library name. With an empty one the entry name
    // is not taken over, so the item stays "Warm", has no picture and gets the default.jpg of its
    // folder.
    const Case cases[] = {
        {"Brastel Library", "", own + "/default part image.jpg"},
        // Another library: the entry name given replaces the item's; "Empty" shows the
        // empty picture, a real name falls back from the item's folder.
        {"Strings", "Empty", root + "/Empty_300.jpg"},
        {"Strings", "", root + "/lib/Pads/default.jpg"},
        {"", "Empty", root + "/lib/Pads/default.jpg"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.library + "/" + k.entry);
        StandInEngine engine;
        engine.library = k.library;
        engine.entry = k.entry;
        engine.images = root + "/Halvora/Defaults/images";
        auto view = choosingView(300, 200, root + "/default.jpg", root + "/lib");
        view->loadPatchImage(&item, nullptr, 0, 0, &engine);
        EXPECT_EQ(chosen(*view), k.expected);
        EXPECT_GT(engine.calls, 0);
    }
    EXPECT_STREQ(item.name.text(), "Warm") << "the caller's reference is not changed";
}

TEST(PatchImageViewDecode, ChoosingThePathAgainDecodesOnce)
{
    const std::string dir = makeTempDir("once");
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Pad.jpg", 64, 48, "red"));
    PatchImageView view(Rect(0, 0, 300, 300), nullptr, true, true, false, nullptr, nullptr, nullptr, nullptr, nullptr,
                        false);
    // The first call decodes at once because the view is an immediate one. The second names the
    // same path and must keep that bitmap, whatever its flag says.
    view.loadImage((dir + "/Pad.jpg").c_str(), false);
    view.loadImage((dir + "/Pad.jpg").c_str(), true);
    EXPECT_EQ(view.decodeCount(), 1);
    EXPECT_TRUE(view.isDecoded());
    EXPECT_EQ(view.getBitmap(), view.picture());

    // On a worker: a view drawn again and again, the path chosen again.
    kit::Frame frame(Rect(0, 0, 120, 90), nullptr, nullptr);
    auto* worker = new PatchImageView(Rect(0, 0, 120, 90), &frame, false, false, false, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, false);
    frame.addView(worker);
    kit::FrameDriver driver(&frame);
    worker->loadImage((dir + "/Pad.jpg").c_str(), false);
    worker->loadImage((dir + "/Pad.jpg").c_str(), false);
    // These draws may find the decode still queued, running or done. In none of these states may
    // they start a second one.
    for (int i = 0; i < 5; ++i)
        driver.idle();
    // Waits for the job to end as well as for the picture, so the count read further down cannot
    // change any more.
    ASSERT_TRUE(waitFor([&] { return worker->isDecoded() && worker->pendingJobs() == 0; }));
    worker->loadImage((dir + "/Pad.jpg").c_str(), false);
    for (int i = 0; i < 5; ++i)
        driver.idle();
    EXPECT_EQ(worker->decodeCount(), 1);
}

// The third constructor argument is off and the fourth on: the load only chooses the path, and the
// decode then runs on the thread that draws. That is why one idle is enough here and no waiting is
// needed.
TEST(PatchImageViewDecode, ASynchronousViewDecodesDuringItsFirstDraw)
{
    const std::string dir = makeTempDir("sync");
    ASSERT_TRUE(pictest::splitJpeg(dir + "/Split.jpg", 400, 300, "red", "blue"));
    kit::Frame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    auto* view = new PatchImageView(Rect(0, 0, 100, 100), &frame, false, true, false, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, false);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    view->loadImage((dir + "/Split.jpg").c_str(), false);
    EXPECT_EQ(view->decodeCount(), 0);
    EXPECT_FALSE(view->isDecoded());
    driver.idle();
    EXPECT_EQ(view->decodeCount(), 1);
    EXPECT_TRUE(view->isDecoded());
    EXPECT_EQ(view->pendingJobs(), 0) << "no job went to the pool";
    // The middle 300 x 300 of the source: red until its column 199, blue after.
    const Color left = driver.pixelAt(10, 50);
    // The 400 x 300 source is cropped to its columns 50 to 349 and shown at a third of its size.
    // View column 10 comes from about source column 80, which is red, and column 90 from about
    // 320, which is blue.
    const Color right = driver.pixelAt(90, 50);
    EXPECT_GT(left.red, 240);
    EXPECT_LT(left.blue, 20);
    EXPECT_GT(right.blue, 240);
    EXPECT_LT(right.red, 20);
}

// The view covers 300 x 200 units, the mask has 2 pixels to a unit and the picture 4. The split at
// picture column 600 therefore falls on unit 150, so unit 100 shows the left colour and 250 the
// right, while unit 10 lies under the black part of the mask.
TEST(PatchImageViewDecode, AWorkerDecodesAndTheNextIdleShowsThePictureThroughTheMask)
{
    const std::string dir = makeTempDir("worker");
    ASSERT_TRUE(pictest::splitJpeg(dir + "/Split.jpg", 1200, 800, "lime", "blue"));
    // The mask hides the first 20 units (40 mask pixels) of every row.
    ASSERT_TRUE(pictest::convert("-size 600x400 xc:white -fill black -draw 'rectangle 0,0 39,399'",
                                 dir + "/mask.png"));
    PngBitmap* mask = ImageCache::getImage((dir + "/mask.png").c_str(), false);
    ASSERT_NE(mask, nullptr);
    kit::Frame frame(Rect(0, 0, 300, 200), nullptr, nullptr);
    auto* view = new PatchImageView(Rect(0, 0, 300, 200), &frame, false, false, false, nullptr, mask, nullptr,
                                    nullptr, nullptr, false);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    view->loadImage((dir + "/Split.jpg").c_str(), false);
    // This first draw queues the decode and has nothing to show yet. The pixel stays empty however
    // fast the worker is, because the picture needs another idle to reach the frame.
    driver.idle();
    EXPECT_EQ(driver.pixelAt(100, 100).alpha, 0) << "nothing is drawn before the decode";
    ASSERT_TRUE(waitFor([&] { return view->isDecoded(); }));
    // The picture can be ready slightly before its job has ended. The dirty count is read after
    // the job is over, so that the worker has had its chance to mark the view.
    ASSERT_TRUE(waitFor([&] { return view->pendingJobs() == 0; }));
    EXPECT_GT(driver.dirtyCount(), 0) << "the worker marked the view";
    driver.idle();
    const Color masked = driver.pixelAt(10, 100);
    const Color left = driver.pixelAt(100, 100);
    const Color right = driver.pixelAt(250, 100);
    EXPECT_EQ(masked.alpha, 0);
    EXPECT_GT(left.green, 240);
    EXPECT_LT(left.blue, 20);
    EXPECT_GT(right.blue, 240);
    EXPECT_LT(right.green, 20);
}

// Runs once with the picture decoded by the load and once without. In the second case the count is
// still 0 when the credits are asked for, so they must not depend on a draw having taken place.
TEST(PatchImageViewDecode, TheCreditsComeFromTheIptcFields)
{
    const std::string dir = makeTempDir("credits");
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Deep.jpg", 32, 24, "teal"));
    ASSERT_TRUE(pictest::setCredits(dir + "/Deep.jpg", "Ada Lindqvist", "Deep water pad"));
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Bare.jpg", 32, 24, "teal"));
    for (bool immediately : {false, true}) {
        SCOPED_TRACE(immediately);
        PatchImageView view(Rect(0, 0, 150, 150), nullptr, immediately, true, false, nullptr, nullptr, nullptr,
                            nullptr, nullptr, false);
        view.loadImage((dir + "/Deep.jpg").c_str(), false);
        EXPECT_EQ(view.decodeCount(), immediately ? 1 : 0);
        SimpleString byline, caption;
        view.getByline(byline);
        view.getCaption(caption);
        EXPECT_STREQ(byline.text(), "Ada Lindqvist");
        EXPECT_STREQ(caption.text(), "Deep water pad");
        // The second picture has no credits. The getters must overwrite the strings, which still
        // hold the first picture's text, and the view must not keep the old values.
        view.loadImage((dir + "/Bare.jpg").c_str(), false);
        view.getByline(byline);
        view.getCaption(caption);
        EXPECT_STREQ(byline.text(), "");
        EXPECT_STREQ(caption.text(), "");
    }
}

// Pictures that do not decode: each leaves the general default picture, a broken
// default leaves the empty one, and a broken empty picture leaves the view blank.
TEST(PatchImageViewDecode, BrokenPicturesEndAtTheEmptyPictureWithALogLine)
{
    // Four kinds of picture that must be refused: a JPEG cut off after 200 bytes, one in CMYK, one
    // 12000 pixels wide, and plain text under a .jpg name. The last two steps of the test then
    // break the default and the empty picture by writing short copies over them.
    const std::string dir = makeTempDir("broken");
    const std::string images = dir + "/images";
    makeFolders(images);
    ASSERT_TRUE(pictest::solidJpeg(dir + "/whole.jpg", 64, 48, "red"));
    ASSERT_TRUE(pictest::truncatedCopy(dir + "/whole.jpg", dir + "/cut.jpg", 200));
    ASSERT_TRUE(pictest::convert("-size 40x30 xc:red -colorspace CMYK -quality 90", dir + "/cmyk.jpg"));
    ASSERT_TRUE(pictest::convert("-size 12000x8 xc:red -quality 50", dir + "/wide.jpg"));
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/text.jpg", "not a picture at all"));
    ASSERT_TRUE(pictest::solidJpeg(images + "/default.jpg", 64, 48, "yellow"));
    ASSERT_TRUE(pictest::solidJpeg(images + "/Empty_300.jpg", 64, 48, "gray"));
    const std::string defaultImage = images + "/default.jpg";
    for (const char* name : {"cut.jpg", "cmyk.jpg", "wide.jpg", "text.jpg"}) {
        SCOPED_TRACE(name);
        PatchImageView view(Rect(0, 0, 300, 300), nullptr, true, true, false, defaultImage.c_str(), nullptr,
                            nullptr, nullptr, nullptr, false);
        view.loadImage((dir + "/" + name).c_str(), false);
        EXPECT_EQ(chosen(view), defaultImage);
        EXPECT_TRUE(view.isDecoded());
        // The log is searched for the full path, which differs for each of the four files, so a
        // line left by an earlier round cannot satisfy a later one.
        EXPECT_NE(brastel::test::diagnosticsLogText().find(dir + "/" + name), std::string::npos);
    }
    // The default picture itself broken: the empty picture.
    ASSERT_TRUE(pictest::truncatedCopy(dir + "/whole.jpg", defaultImage, 150));
    {
        PatchImageView view(Rect(0, 0, 300, 300), nullptr, true, true, false, defaultImage.c_str(), nullptr, nullptr,
                            nullptr, nullptr, false);
        // Two failures in one load: the cut picture leads to the default, which is now broken too,
        // and the decode of the empty picture succeeds.
        view.loadImage((dir + "/cut.jpg").c_str(), false);
        EXPECT_EQ(chosen(view), images + "/Empty_300.jpg");
        EXPECT_TRUE(view.isDecoded());
    }
    // The empty picture broken too: the view stays blank and stops trying, also
    // when drawn again and again.
    ASSERT_TRUE(pictest::truncatedCopy(dir + "/whole.jpg", images + "/Empty_300.jpg", 150));
    kit::Frame frame(Rect(0, 0, 300, 300), nullptr, nullptr);
    // This view is synchronous but not immediate, so the whole chain of failures happens inside a
    // draw and the two further idles draw a view that has already given up.
    auto* view = new PatchImageView(Rect(0, 0, 300, 300), &frame, false, true, false, defaultImage.c_str(), nullptr,
                                    nullptr, nullptr, nullptr, false);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    view->loadImage((dir + "/cmyk.jpg").c_str(), false);
    for (int i = 0; i < 3; ++i)
        driver.idle();
    EXPECT_FALSE(view->isPictureAvailable());
    EXPECT_FALSE(view->isDecoded());
    EXPECT_EQ(driver.pixelAt(150, 150).alpha, 0);
}

// Occupies every worker of the general-purpose sub-pool until released.
class PoolBlocker {
public:
    // Adds one job per worker and returns when all of them run. Jobs added later to this sub-pool
    // then stay in the queue, which lets a test look at a queued decode without racing a worker.
    PoolBlocker()
    {
        ThreadPool::initialize();
        pool_ = ThreadPool::subPool(0);
        for (int i = 0; i < pool_->threadCount(); ++i)
            ThreadPool::addJob(this, &PoolBlocker::hold, 1, 0, false, true);
        waitFor([&] { return pool_->runningJobCount() == pool_->threadCount(); });
    }
    // The jobs read release_ through a pointer to this object, so the destructor waits for them to
    // leave before the member goes away.
    ~PoolBlocker()
    {
        release_ = true;
        waitFor([&] { return pool_->runningJobCount() == 0; });
    }
    ThreadSubPool* pool() const { return pool_; }

private:
    // Runs on a worker. The pool passes back the pointer given to addJob, which is how a static
    // function reaches the flag.
    static void hold(void* self)
    {
        auto* b = static_cast<PoolBlocker*>(self);
        while (!b->release_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ThreadSubPool* pool_ = nullptr;
    // Atomic because the test's thread sets it while the workers read it.
    std::atomic<bool> release_{false};
};

TEST(PatchImageViewJobs, AViewGoingAwayTakesItsQueuedDecodeOffThePool)
{
    const std::string dir = makeTempDir("queued");
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Pad.jpg", 64, 48, "red"));
    PoolBlocker blocker;
    // If a blocking job were still queued, the pool's pending count below would include it and not
    // be the view's single decode.
    ASSERT_EQ(blocker.pool()->runningJobCount(), blocker.pool()->threadCount());
    auto* view = new PatchImageView(Rect(0, 0, 100, 100), nullptr, false, false, false, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, false);
    view->loadImage((dir + "/Pad.jpg").c_str(), false);
    kit::DrawContext context(100, 100, 1.0);
    view->draw(&context);
    EXPECT_EQ(view->pendingJobs(), 1);
    EXPECT_EQ(blocker.pool()->pendingJobCount(), 1);
    // With every worker held, no worker can have taken the job, so a count of 0 afterwards means
    // that the destructor removed it.
    delete view;
    EXPECT_EQ(blocker.pool()->pendingJobCount(), 0);
}

// A picture whose file is swapped for a named pipe once the view chose it: a decode
// that opens it waits for the bytes the test hands it, so the test holds a running
// decode for as long as it needs one, however slow the machine.
class HeldPicture {
public:
    // Keeps the picture's bytes and puts the pipe in its place.
    explicit HeldPicture(const std::string& path) : path_(path)
    {
        // The bytes must be read before the file is unlinked, since release() has to hand over the
        // same picture. If a step fails, the later ones are skipped and held() reports false.
        bytes_ = brastel::test::readFileBytes(path);
        held_ = !bytes_.empty() && unlink(path.c_str()) == 0 && mkfifo(path.c_str(), 0600) == 0;
    }
    ~HeldPicture()
    {
        // A decode still waiting to open the pipe gets an empty picture.
        if (held_ && writer_ < 0)
            writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer_ >= 0)
            close(writer_);
    }
    bool held() const { return held_; }
    // Whether a decode has opened the pipe (and waits for its bytes): only then can
    // the test's end of it open without blocking.
    bool decodeWaiting()
    {
        // Opening a pipe for writing with O_NONBLOCK fails while no reader has it open, so writer_
        // stays -1 and the next poll tries again. Once it succeeds the end is kept open: the
        // reader then blocks for data instead of seeing the end of the file.
        if (writer_ < 0)
            writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        return writer_ >= 0;
    }
    // Hands the waiting decode the whole picture.
    bool release()
    {
        if (writer_ < 0)
            return false;
        // A picture can be larger than the pipe's buffer. A non-blocking write would fail once the
        // buffer is full and end the loop early, so the flag is cleared and the writes wait for
        // the decode to read.
        fcntl(writer_, F_SETFL, fcntl(writer_, F_GETFL) & ~O_NONBLOCK);
        std::size_t written = 0;
        while (written < bytes_.size()) {
            const ssize_t n = write(writer_, bytes_.data() + written, bytes_.size() - written);
            if (n <= 0)
                break;
            written += std::size_t(n);
        }
        // Closing the only write end gives the decode its end of file after the last byte. Setting
        // writer_ to -1 keeps the destructor from closing the same descriptor again.
        close(writer_);
        writer_ = -1;
        return written == bytes_.size();
    }

private:
    std::string path_;
    std::string bytes_;
    bool held_ = false;
    int writer_ = -1;
};

// The scheduler state of a thread of this process ('S' while it sleeps in a wait).
char threadState(pid_t thread)
{
    const std::string stat = brastel::test::readFileBytes("/proc/self/task/" + std::to_string(thread) + "/stat");
    // The state follows the thread's name in parentheses, and the name may itself contain spaces
    // or parentheses, so the search runs from the end. In "41 (pool) S" the last ')' is at 8 and
    // the state at 10. A missing or short file gives '?'.
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

TEST(PatchImageViewJobs, AViewGoingAwayWaitsForItsRunningDecode)
{
    const std::string dir = makeTempDir("running");
    ASSERT_TRUE(pictest::solidJpeg(dir + "/Pad.jpg", 640, 480, "red"));
    ThreadPool::initialize();
    auto* view = new PatchImageView(Rect(0, 0, 100, 100), nullptr, false, false, false, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, false);
    view->loadImage((dir + "/Pad.jpg").c_str(), false);
    // The order matters: the view chooses the path while it is still a regular file, and the draw
    // below opens it once it is a pipe.
    HeldPicture picture(dir + "/Pad.jpg");
    ASSERT_TRUE(picture.held());
    kit::DrawContext context(100, 100, 1.0);
    view->draw(&context);
    // The decode runs and waits in the pipe for its bytes.
    ASSERT_TRUE(waitFor([&] { return picture.decodeWaiting(); }));
    ASSERT_EQ(ThreadPool::subPool(0)->runningJobCount(), 1);

    // The view goes away on a thread of its own; the decode gets its bytes once that
    // thread waits (or, were the view not to wait, has gone on and freed the view).
    std::atomic<pid_t> deleter{0};
    std::atomic<bool> deleted{false};
    std::atomic<int> runningAfter{-1};
    std::thread going([&] {
        // The folders under /proc/self/task are named by the kernel's thread ids, which
        // std::thread does not give. The id is stored before the delete, so the main thread can
        // watch the state during it.
        deleter = pid_t(syscall(SYS_gettid));
        delete view;
        runningAfter = ThreadPool::subPool(0)->runningJobCount();
        deleted = true;
    });
    ASSERT_TRUE(waitFor([&] { return deleted || (deleter != 0 && threadState(deleter) == 'S'); }, 60000));
    EXPECT_FALSE(deleted) << "the view went away while its decode still ran";
    // Must come before the join: the deleting thread waits for the decode, and the decode waits
    // for these bytes.
    EXPECT_TRUE(picture.release());
    going.join();
    EXPECT_EQ(runningAfter, 0) << "the job ended before the view did";
}

TEST(PatchImageViewJobs, TheDrawingThreadNeverWaitsForADecode)
{
    const std::string dir = makeTempDir("nowait");
    ASSERT_TRUE(pictest::solidJpeg(dir + "/A.jpg", 1200, 800, "red"));
    ASSERT_TRUE(pictest::solidJpeg(dir + "/B.jpg", 1200, 800, "blue"));
    ThreadPool::initialize();
    PatchImageView view(Rect(0, 0, 300, 200), nullptr, false, false, false, nullptr, nullptr, nullptr, nullptr,
                        nullptr, false);
    kit::DrawContext context(300, 200, 1.0);
    view.loadImage((dir + "/A.jpg").c_str(), false);
    // Declared after the view and so destroyed before it. If an assert ends the test early, the
    // pipe is closed first and the decode can finish before the view's destructor waits for it.
    HeldPicture a(dir + "/A.jpg");
    ASSERT_TRUE(a.held());
    view.draw(&context);
    // A's decode holds the view's mutex and waits in the pipe for its bytes, which
    // come once the draws are done: a draw that waited for the decode would return
    // only when the test gives up on them (after a minute).
    ASSERT_TRUE(waitFor([&] { return a.decodeWaiting(); }));
    std::atomic<bool> drawn{false};
    bool gaveUp = false, released = false;
    // Hands over the bytes after the draws or after a minute, whichever comes first, so a draw
    // that blocks makes the test fail and not hang. The two plain bools are read after the join,
    // which orders the accesses.
    std::thread releaser([&] {
        waitFor([&] { return drawn.load(); }, 60000);
        gaveUp = !drawn;
        released = a.release();
    });
    view.loadImage((dir + "/B.jpg").c_str(), false);
    for (int i = 0; i < 20; ++i)
        view.draw(&context);
    drawn = true;
    releaser.join();
    EXPECT_FALSE(gaveUp) << "a draw waited for the decode";
    ASSERT_TRUE(released);
    // A's bytes have been handed over, but the view now wants B, so a finished decode of A must
    // not count as its picture.
    EXPECT_FALSE(view.isDecoded());
    ASSERT_TRUE(waitFor([&] { return view.pendingJobs() == 0; }));
    // The newer choice is decoded by the next draw's job.
    view.draw(&context);
    ASSERT_TRUE(waitFor([&] { return view.isDecoded() && view.pendingJobs() == 0; }));
    // One decode for A, whose result was not used, and one for B. The twenty draws in between
    // added none.
    EXPECT_EQ(view.decodeCount(), 2);
    EXPECT_GT(view.picture()->pixelAt(10, 10).blue, 240);
}

} // namespace
