/*
 * Prepares a temporary folder of small pictures for the bitmap cache before the first test runs,
 * and supplies the helpers that tests use to record listener calls, build bitmaps and compare
 * drawn surfaces. A global test environment, registered during static initialisation, creates the
 * folder, fills it with ImageMagick, names it as the resource bundle and then copies in the scroll
 * bar thumbs. The folder's path is the state these steps share, and it is empty until the
 * environment has run, so nothing may ask for it earlier.
 */
#include "ToolkitTestSupport.h"

#include "BitmapCache.h"
#include "KitTestSupport.h"
#include "OptionMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace tktest {

// The arguments go into the command line as they are, so they can hold several options and their
// own quotes. The path is put in single quotes and must not contain one. The tool's error output
// is dropped; a failure shows only as false.
bool makePicture(const std::string& arguments, const std::string& path)
{
    return brastel::test::runCommand("/usr/bin/convert " + arguments + " '" + path + "' 2>/dev/null") == 0;
}

// Copies the pictures from the build's resources into the cache's folder, which must have been set
// before. The assertion returns from this function alone: after a missing source the remaining ids
// are not copied and the caller carries on with a failure recorded.
void provideThumbPictures()
{
    for (int id : {2048, 2049, 2050, 2051, 2070, 2071, 2072, 6081, 6083, 6084, 6085, 6087, 6088}) {
        char name[32];
        // Five digits with leading zeros: 2048 becomes "/bmp02048.png". The leading slash joins
        // the name to either folder.
        std::snprintf(name, sizeof name, "/bmp%05d.png", id);
        const std::string target = cacheResources() + name;
        // A picture already in the folder is left as it is, so a second call copies nothing anew.
        if (std::ifstream(target).good())
            continue;
        std::ifstream in(kittest::builtResources() + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        std::ofstream(target, std::ios::binary) << in.rdbuf();
    }
}

namespace {

// A static inside the function is built on first use, so the string exists whatever order the
// program's global objects are initialised in.
std::string& resourcesFolder()
{
    static std::string folder;
    return folder;
}

// Made before any test asks for a bitmap, so that the cache's one bundle lookup in
// this process finds this folder.
class CacheResourcesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string& folder = resourcesFolder();
        // Set before anything else, because provideThumbPictures() reads the path back through
        // cacheResources().
        folder = brastel::test::makeTempDir("bundle");
        // Number 777 exists as a 2x2 PNG and a 3x3 JPEG in different colours, so a test can tell
        // which one was read; 888 exists as a JPEG only.
        const struct {
            const char* arguments;
            const char* file;
        } pictures[] = {
            {"-size 110x15 xc:'rgb(10,20,30)'", "bmp02035.png"},
            {"-size 8x4 xc:'rgb(200,0,0)'", "bmp31999.png"},
            {"-size 6x6 xc:'rgb(0,200,0)'", "bmp31001.png"},
            {"-size 2x2 xc:'rgb(1,2,3)'", "bmp00777.png"},
            {"-size 3x3 xc:'rgb(250,250,250)'", "bmp00777.jpg"},
            {"-size 3x3 xc:'rgb(250,250,250)'", "bmp00888.jpg"},
            // four known colours side by side
            {"-size 2x2 xc:'rgb(255,0,0)' xc:'rgb(0,255,0)' xc:'rgb(0,0,255)' xc:'rgb(12,34,56)' "
             "+append -depth 8",
             "bmp00500.png"},
        };
        // A picture that cannot be made ends SetUp here, before the bundle is named.
        for (const auto& p : pictures)
            ASSERT_TRUE(makePicture(p.arguments, folder + "/" + p.file)) << p.file;
        // The string behind this pointer is static, so the characters stay valid for the rest of
        // the run.
        setResourceBundleIdentifier(folder.c_str());
        // Scroll bars are made by lists and panes of many tests: their thumbs must be
        // there before the first one, whichever test makes it.
        provideThumbPictures();
    }
};

::testing::Environment* const cacheEnvironment =
    ::testing::AddGlobalTestEnvironment(new CacheResourcesEnvironment);

} // namespace

const std::string& cacheResources()
{
    return resourcesFolder();
}

// The context is kept as a number only, for comparing and never for use, with null recorded as 0.
// A null control is allowed and gets the value 0.
void RecordingListener::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    calls.push_back(Call{"changed", control, long(reinterpret_cast<std::intptr_t>(context)),
                         control ? control->getValue() : 0.0f});
}

// Answers with modifierAnswer, which a test sets before the click. The buttons are not part of the
// recorded call, so only those of the latest click can be read.
std::int32_t RecordingListener::controlModifierClicked(kit::DrawContext* context, kit::Control* control,
                                                       std::int32_t buttons)
{
    lastModifierButtons = buttons;
    calls.push_back(Call{"modifier", control, long(reinterpret_cast<std::intptr_t>(context)),
                         control ? control->getValue() : 0.0f});
    return modifierAnswer;
}

// The context argument is not recorded here or in controlEndEdit; the 0 says nothing about what
// was passed.
void RecordingListener::controlBeginEdit(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"begin", control, 0, control ? control->getValue() : 0.0f});
}

void RecordingListener::controlEndEdit(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"end", control, 0, control ? control->getValue() : 0.0f});
}

// Fills the pixel buffer directly, choosing each pixel's colour by its place along the strip. The
// colour list must not be empty, since part 0 is read even then. The parts are equal only if the
// length divides by the number of colours: a width of 10 with four colours gives parts of 3, 2, 3
// and 2.
kit::Bitmap* makeStrip(int width, int height, const std::vector<kit::Color>& colors, bool sideBySide)
{
    kit::Bitmap* strip = new kit::Bitmap(width, height, 1);
    const int n = int(colors.size());
    std::uint8_t* p = strip->getPixelBuffer();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Multiplying before dividing keeps the part below n: with width 8 and four colours, x
            // = 3 gives 12 / 8 = 1 and x = 7 gives 28 / 8 = 3.
            const int part = sideBySide ? x * n / width : y * n / height;
            const kit::Color& c = colors[std::size_t(part)];
            // Rows follow one another without padding, four bytes to a pixel in the order alpha,
            // red, green, blue.
            std::uint8_t* px = p + (std::size_t(y) * width + x) * 4;
            px[0] = c.alpha;
            px[1] = c.red;
            px[2] = c.green;
            px[3] = c.blue;
        }
    // The writes above went past the bitmap's own methods, so it has to be told that its pixels
    // changed.
    strip->setBitsDirty();
    return strip;
}

int inkCount(const kit::DrawContext& c)
{
    int n = 0;
    for (int y = 0; y < c.pixelHeight(); ++y)
        for (int x = 0; x < c.pixelWidth(); ++x)
            n += c.pixelAt(x, y).alpha != 0;
    return n;
}

// Stops at the first differing pixel, row by row, and describes it as "x,y: r/g/b/a vs r/g/b/a".
// Surfaces of different sizes give false with firstDifference left untouched, so a caller should
// not rely on its text alone.
bool sameImage(const kit::DrawContext& a, const kit::DrawContext& b, std::string* firstDifference)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const kit::Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            if (p != q) {
                if (firstDifference)
                    *firstDifference = std::to_string(x) + "," + std::to_string(y) + ": " +
                                       std::to_string(p.red) + "/" + std::to_string(p.green) + "/" +
                                       std::to_string(p.blue) + "/" + std::to_string(p.alpha) + " vs " +
                                       std::to_string(q.red) + "/" + std::to_string(q.green) + "/" +
                                       std::to_string(q.blue) + "/" + std::to_string(q.alpha);
                return false;
            }
        }
    return true;
}

// Compares the whole word, so only "changed", "modifier", "begin" and "end" can give anything but
// 0.
int RecordingListener::count(const std::string& what) const
{
    int n = 0;
    for (const Call& c : calls)
        n += c.what == what;
    return n;
}

std::vector<std::int32_t> checkedPositions(kit::OptionMenu& menu)
{
    std::vector<std::int32_t> out;
    for (std::int32_t p = 0; p < menu.getNbEntries(); ++p)
        if (menu.isCheckEntry(p))
            out.push_back(p);
    return out;
}

} // namespace tktest
