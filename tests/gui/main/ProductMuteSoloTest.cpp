// Mute and solo buttons for the eight parts on the product's window, on the
// product's own plug-in: a click on a part's solo solos it in the engine and the
// other parts' mute buttons show the implied mute while their mute parameters stay
// off; the solo cleared in the engine from outside the window darkens them at the
// next idle tick.
#include "MuteSoloButtons.h"
#include "ProductEditorSupport.h"

#include "BitmapButtons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr std::int32_t kFirstMute = 180;
constexpr std::int32_t kFirstSolo = 197;
constexpr int kParts = 8;
const kit::Color kDark(30, 30, 30);
const kit::Color kLit(250, 190, 0);

// Off above on, each picture 16 x 12.
kit::Bitmap* twoPictures()
{
    auto* b = new kit::Bitmap(16, 24, 1);
    std::uint8_t* p = b->getPixelBuffer();
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x) {
            const kit::Color& c = y < 12 ? kDark : kLit;
            std::uint8_t* px = p + (y * 16 + x) * 4;
            px[0] = 255;
            px[1] = c.red;
            px[2] = c.green;
            px[3] = c.blue;
        }
    b->setBitsDirty();
    return b;
}

double muteX(int part) { return 100 + 24 * part; }
constexpr double kMuteY = 560;
constexpr double kSoloY = 580;

// The window's magnification: an earlier editor of the process may have left its
// scale as the preference the next one opens with.
double scaled(double units) { return units * kit::guiScale; }

// The picture each mute button shows on the window's surface: 'x' lit, '.' dark.
std::string mutePictures(producteditor::Session& s)
{
    std::string out;
    for (int i = 0; i < kParts; ++i)
        out += s.driver->pixelAt(int(scaled(muteX(i) + 8)), int(scaled(kMuteY + 6))) == kLit ? 'x' : '.';
    return out;
}

void click(producteditor::Session& s, double x, double y, std::int32_t expected = kit::kMouseHandled)
{
    EXPECT_EQ(s.driver->click(scaled(x), scaled(y)), expected);
}

TEST(ProductMuteSolo, ASoloClickedOnTheWindowImpliesTheOtherMutesAndFollowsTheEngine)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    kit::Bitmap* mute = twoPictures();
    kit::Bitmap* solo = twoPictures();
    auto buttons = std::make_unique<MuteSoloButtons>(kParts, kFirstMute, kFirstSolo, window, mute, solo);
    buttons->addToPane(window);
    for (int i = 0; i < kParts; ++i) {
        buttons->moveButton(true, i, muteX(i), kMuteY);
        buttons->moveButton(false, i, muteX(i), kSoloY);
    }
    window->setMuteSoloButtons(buttons.get());
    s.idle(2);
    for (int i = 0; i < kParts; ++i) {
        ASSERT_EQ(s.master->getParameter(kFirstMute + i), 0.0f) << i;
        ASSERT_EQ(s.master->getParameter(kFirstSolo + i), 0.0f) << i;
    }
    EXPECT_EQ(mutePictures(s), "........");

    // Part 2's solo, clicked on the window.
    click(s, muteX(1) + 8, kSoloY + 6);
    s.idle(2);
    EXPECT_EQ(s.master->getParameter(kFirstSolo + 1), 1.0f);
    for (int i = 0; i < kParts; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.master->getParameter(kFirstMute + i), 0.0f);
        EXPECT_EQ(buttons->getMuteButton(i)->getValue(), i == 1 ? 0.0f : MuteSoloButtons::kImpliedMute);
    }
    EXPECT_EQ(mutePictures(s), "x.xxxxxx");

    // A mute click meanwhile is refused: the engine's mute stays off.
    s.driver->click(scaled(muteX(0) + 8), scaled(kMuteY + 6));
    s.idle(1);
    EXPECT_EQ(s.master->getParameter(kFirstMute), 0.0f);

    // The solo cleared in the engine from outside the window.
    s.master->setParameterAndNotifyHooks(kFirstSolo + 1, 0, 0, 0.0f);
    s.idle(1);
    EXPECT_EQ(buttons->getSoloButton(1)->getValue(), 0.0f);
    for (int i = 0; i < kParts; ++i)
        EXPECT_EQ(buttons->getMuteButton(i)->getValue(), 0.0f) << i;
    EXPECT_EQ(mutePictures(s), "........");

    // And the mutes take clicks again.
    click(s, muteX(0) + 8, kMuteY + 6);
    s.idle(2);
    EXPECT_EQ(s.master->getParameter(kFirstMute), 1.0f);
    EXPECT_EQ(mutePictures(s), "x.......");

    window->setMuteSoloButtons(nullptr);
    mute->forget();
    solo->forget();
}

} // namespace
