// A layer's sound-source panes: the release-source menu filled once from library
// indexes written by python3 (entries tagged "Cluster" = "Release" with a
// "Library" value), the pending release name, the inverted release rule, the
// legato interval menu, the channel mixer's rows and its picture of files made
// by cjpeg and ImageMagick (baseline, progressive, grey, truncated, missing),
// and the information pane's view switch and its one release of each child.
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "DiagnosticsLogFixture.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "HorizSlider.h"
#include "Index.h"
#include "LayerSoundSourcePane.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "PatchInfoPane.h"
#include "PointerArray.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace layersoundsourcetest {

// The picture view's refusals are read back from the diagnostics log.
testing::Environment* const diagnosticsOn = testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);

using P = LayerSoundSourceParameters;
// As the base is 3730 and not 0, a tag that was sent or matched without the part's offset fails
// the comparisons below.
constexpr std::int32_t kD = 756 + 2974;  // part 2's first parameter

// Records what reaches the pane's listener.
struct Listener : GOControlListener {
    // Tag and value are copied at the time of the notice, so a later change of the control does
    // not alter what was recorded.
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        received.push_back({control->getTag(), control->getValue()});
    }
    std::vector<std::pair<std::int32_t, float>> received;
};

// Two libraries whose zone-map indexes python3 writes: the entries of each
// library in order, with their tags.
struct ReleaseLibraries {
    // A script writes the index files, the library search collects them from the folder, and one
    // Index is built over what was found. The tests thus go through the same reading of files that
    // real libraries would.
    ReleaseLibraries()
    {
        root = brastel::test::makeTempDir("releaselibs");
        const std::string script = root + "/write_index.py";
        brastel::test::writeFileBytes(script, R"PY(
import os, sys
from xml.sax.saxutils import quoteattr
root = sys.argv[1]
libraries = {
    'Strings Lib': [
        ('Hall Release', [('Cluster', 'Release'), ('Library', 'Strings Lib')]),
        ('Violin Sustain', [('Cluster', 'Sustain'), ('Library', 'Strings Lib')]),
        ('Dry Release', [('Cluster', 'Release')]),
        ('Room Release', [('cluster', 'release'), ('Library', 'Strings Lib'), ('Library', 'Second Lib')]),
    ],
    'Brass Lib': [
        ('Brass Release', [('Library', 'Brass Lib'), ('Cluster', 'Release')]),
        ('Brass Stab', [('Library', 'Brass Lib')]),
    ],
}
for name, entries in libraries.items():
    folder = os.path.join(root, 'Libraries', name)
    os.makedirs(os.path.join(folder, 'Items'), exist_ok=True)
    lines = ['<?xml version="1.0" encoding="ISO-8859-1"?>', '<INDEX VERSION="2">']
    for entry, tags in entries:
        lines.append('<ENTRY NAME=%s PATH="Items">' % quoteattr(entry))
        for tag, value in tags:
            lines.append('<ATTR NAME=%s VALUE=%s/>' % (quoteattr(tag), quoteattr(value)))
        lines.append('</ENTRY>')
    lines.append('</INDEX>')
    with open(os.path.join(folder, 'zmap.index'), 'w', encoding='iso-8859-1') as f:
        f.write('\n'.join(lines) + '\n')
)PY");
        // EXPECT is used because googletest's ASSERT macros contain a return and cannot be used in
        // a constructor. If the script fails, the tests go on and fail at their own counts.
        EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + root + "'"), 0);
        PointerArray list;
        // The search starts at the folder whose children are the libraries and not at root, which
        // also holds the script.
        const std::string parent = root + "/Libraries";
        addLibraryIndexesForFolder(list, SimpleString(parent.c_str()), nullptr, nullptr, "zmap", 0, 1, 1, 0,
                                   nullptr, nullptr, 0, 0, nullptr, nullptr);
        index = std::make_unique<Index>(list, -1);
    }
    std::string root;
    std::unique_ptr<Index> index;
};

std::vector<std::string> menuTexts(PopupMenu* menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < menu->countEntries(); ++i) {
        SimpleString text;
        menu->getEntryText(i, text, false);
        out.push_back(text.text());
    }
    return out;
}

std::string selected(PopupMenu* menu)
{
    SimpleString text;
    menu->getSelectedText(text);
    return text.text();
}

// Builds the pane at 10, 20, which the position checks have to add. The layer defaults to 1, so
// that a tag computed for layer 0 by mistake does not match.
struct Pane {
    explicit Pane(Index* index, int layer = 1)
    {
        pane = new LayerSoundSourcePane(10, 20, index, layer, kD, &listener, nullptr);
    }
    // The body of the destructor runs before the members are destroyed, so the listener still
    // exists while the pane goes away.
    ~Pane() { pane->forget(); }
    Listener listener;
    LayerSoundSourcePane* pane;
};

TEST(LayerSoundSourcePane, WithoutAnIndexShowingMarksTheMenuFilledButAddsNothing)
{
    Pane p(nullptr);
    // The flag records that the menu was dealt with at the first showing, not that it has entries.
    // Without an index even the entry for no release source is left out.
    EXPECT_FALSE(p.pane->releaseMenuFilled());
    p.pane->notifyShown(1);
    EXPECT_TRUE(p.pane->releaseMenuFilled());
    EXPECT_EQ(p.pane->releaseMenu()->countEntries(), 0);
    EXPECT_TRUE(p.pane->releaseItems().empty());
}

TEST(LayerSoundSourcePane, TheReleaseMenuOffersReleaseEntriesWithALibraryOnce)
{
    ReleaseLibraries libraries;
    Pane p(libraries.index.get());
    p.pane->notifyShown(1);
    const std::vector<std::string> texts = menuTexts(p.pane->releaseMenu());
    // Six entries are in the two indexes and three qualify, to which the entry for none is added.
    // Room Release counts although its tag and value are in lower case, and Brass Release although
    // its tags come in the other order.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "No Release Soundsource");
    // Neither the entry without a "Library" value nor those of another cluster.
    EXPECT_EQ(std::set<std::string>(texts.begin() + 1, texts.end()),
              (std::set<std::string>{"Hall Release", "Room Release", "Brass Release"}));
    // The items follow the entries: the first "Library" value is the item's library.
    const auto& items = p.pane->releaseItems();
    // Menu entries and items run in parallel, so a selected index can be used directly to find the
    // item.
    ASSERT_EQ(items.size(), texts.size());
    // Entry 0 needs an item too, or all the later indexes would be off by one. Its library is a
    // placeholder text.
    EXPECT_STREQ(items[0]->library.text(), "junk");
    for (size_t k = 1; k < items.size(); ++k) {
        SCOPED_TRACE(texts[k]);
        EXPECT_EQ(items[k]->name.text(), texts[k]);
        // Room Release carries two library values, Strings Lib and then Second Lib, and the first
        // one counts.
        EXPECT_STREQ(items[k]->library.text(), texts[k] == "Brass Release" ? "Brass Lib" : "Strings Lib");
    }
    EXPECT_EQ(p.pane->releaseMenu()->getSelectedIndex(), 0);
    // Shown again: the menu is not built a second time.
    p.pane->notifyShown(0);
    // The menu is hidden and shown once more. A second filling would give more than the four
    // entries.
    p.pane->notifyShown(1);
    EXPECT_EQ(p.pane->releaseMenu()->countEntries(), 4);
}

TEST(LayerSoundSourcePane, APendingNameIsSelectedWhenTheMenuIsBuiltALaterOneAtOnce)
{
    ReleaseLibraries libraries;
    Pane p(libraries.index.get());
    // The menu has no entries yet, so the name can only be stored. It is looked up when the first
    // showing fills the menu.
    p.pane->setReleaseSourceName("Room Release");
    EXPECT_STREQ(p.pane->pendingReleaseName().text(), "Room Release");
    EXPECT_EQ(p.pane->releaseMenu()->countEntries(), 0);
    p.pane->notifyShown(1);
    EXPECT_EQ(selected(p.pane->releaseMenu()), "Room Release");

    // Now the menu is filled, and the name is looked up at once without another showing.
    p.pane->setReleaseSourceName("Brass Release");
    EXPECT_EQ(selected(p.pane->releaseMenu()), "Brass Release");
    // Unknown, none and a different case all leave entry 0.
    for (const char* name : {"Nowhere Release", static_cast<const char*>(nullptr), "brass release"}) {
        // Hall Release is selected first, so that the next call really has to move the selection
        // back to entry 0. Otherwise a call that did nothing would pass.
        p.pane->setReleaseSourceName("Hall Release");
        p.pane->setReleaseSourceName(name);
        // The name is compared with its case, unlike the Cluster tag: "brass release" does not
        // find "Brass Release".
        EXPECT_EQ(p.pane->releaseMenu()->getSelectedIndex(), 0) << (name ? name : "(none)");
    }
    // A name given and then taken back before the first showing selects nothing.
    Pane q(libraries.index.get());
    q.pane->setReleaseSourceName("Hall Release");
    // The null has to clear the stored name as well, or the first showing would still select Hall
    // Release.
    q.pane->setReleaseSourceName(nullptr);
    q.pane->notifyShown(1);
    EXPECT_EQ(q.pane->releaseMenu()->getSelectedIndex(), 0);
}

TEST(LayerSoundSourcePane, TheReleaseRuleIsShownAndSentInverted)
{
    Pane p(nullptr);
    // The groups of the layers start at 2032 from the part's first parameter and are 34 apart. For
    // layer 1 this gives 3730 + 2032 + 34 + 24 = 5820.
    const std::int32_t tag = P::group(kD, 1) + P::kReleaseRule;
    EXPECT_EQ(tag, kD + 2032 + 34 + 24);
    PopupMenu* menu = p.pane->releaseRuleMenu();
    ASSERT_EQ(menu->getTag(), tag);
    // The menu has its two choices in the opposite order to the parameter: parameter index 1 shows
    // entry 0, and parameter index 0 shows entry 1.
    p.pane->setParameter(tag, indexToParameterValue(1));
    EXPECT_EQ(selected(menu), "Default");
    p.pane->setParameter(tag, indexToParameterValue(0));
    EXPECT_EQ(selected(menu), "Cordane");

    struct Choice {
        int entry;
        float sent;
    };
    // The way back is inverted too: entry 1 sends 0 and entry 0 sends the value for index 1.
    // Inverting in only one direction would make the control jump to the other choice when its own
    // value comes back.
    for (const Choice& c : {Choice{1, 0.0f}, Choice{0, indexToParameterValue(1)}}) {
        p.listener.received.clear();
        menu->selectIndex(c.entry);
        // The notice is passed to the pane by hand, in place of the one that a user's choice would
        // cause.
        p.pane->valueChanged(nullptr, menu);
        ASSERT_EQ(p.listener.received.size(), 1u);
        EXPECT_EQ(p.listener.received[0].first, tag);
        EXPECT_FLOAT_EQ(p.listener.received[0].second, c.sent) << c.entry;
    }
    // Pins the conversion as a plain number, since the checks above use the same function on the
    // expected side.
    EXPECT_FLOAT_EQ(indexToParameterValue(1), 0.02f);

    // Any other control goes on unchanged.
    p.listener.received.clear();
    PopupMenu* legato = p.pane->legatoIntervalMenu();
    legato->selectIndex(6);
    p.pane->valueChanged(nullptr, legato);
    ASSERT_EQ(p.listener.received.size(), 1u);
    // This tag is counted from the part's first parameter and has no layer offset: it is the same
    // here for layer 1 as in the next test for layer 0.
    EXPECT_EQ(p.listener.received[0].first, kD + 2519);
    EXPECT_EQ(p.listener.received[0].second, legato->getValue());
}

TEST(LayerSoundSourcePane, ControlsStandWhereTheirParametersAreShown)
{
    Pane p(nullptr, 0);
    // The rig uses layer 0 here, so the group starts at 2032 without the 34 that layer 1 adds.
    const std::int32_t T = kD + 2032;
    struct Case {
        std::int32_t tag;
        double x;
        double y;
        float shown;
    };
    // Relative to the pane's 10, 20.
    const std::vector<Case> cases = {
        {kD + 2518, 346, 226, 1.0f}, {T + 32, 346, 86, 0.0f},  {kD + 2519, 514, 264, indexToParameterValue(11)},
        {T + 20, 472, 115, 0.3f},    {T + 23, 340, 115, 0.8f}, {T + 22, 517, 287, 1.0f},
        {T + 21, 472, 222, 0.6f},
    };
    GOPane* page = p.pane->settingsPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag - kD);
        // The controls of the page are searched by tag. The loop does not stop at the first hit,
        // so with two controls of one tag the later one would be checked.
        kit::Control* found = nullptr;
        for (int i = 0; i < page->controlCount(); ++i)
            if (page->controlAt(i)->getTag() == c.tag)
                found = page->controlAt(i);
        // ASSERT and not EXPECT, because the lines below use the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getViewSize().left, 10 + c.x);
        EXPECT_EQ(found->getViewSize().top, 20 + c.y);
        // The value goes in through the pane by tag and is read at the control, which shows that
        // the pane passes a parameter on to the control standing at that place.
        p.pane->setParameter(c.tag, c.shown);
        EXPECT_FLOAT_EQ(found->getValue(), c.shown);
    }
    // The legato interval menu names 1 to 24 semitones.
    const std::vector<std::string> intervals = menuTexts(p.pane->legatoIntervalMenu());
    ASSERT_EQ(intervals.size(), 24u);
    EXPECT_EQ(intervals.front(), "Minor 2nd");
    EXPECT_EQ(intervals.back(), "Two Octaves");
    // The loop above left the interval parameter at index 11, so the twelfth name, 12 semitones,
    // has to be selected. This check depends on the order of the test.
    EXPECT_EQ(selected(p.pane->legatoIntervalMenu()), intervals[11]);
    EXPECT_STREQ(p.pane->nameLabel()->text(), "empty");
    // The range toggle lives on the thinning page.
    EXPECT_EQ(p.pane->enforceRangeToggle()->getTag(), T + 27);
    EXPECT_EQ(p.pane->enforceRangeToggle()->getViewSize().left, 10 + 666);
}

TEST(ChannelMixerPane, FourMicRowsFortyFivePixelsApart)
{
    Listener owner;
    auto* mixer = new ChannelMixerPane(30, 40, 1, kD, &owner, nullptr);
    // The mixer is built for layer 1, so its tags start 34 after those of layer 0.
    const std::int32_t T = kD + 2032 + 34;
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        // The rows start at 261, 306, 351 and 396: the pane's top of 40, an offset of 221, and 45
        // for each row. The controls of a row are placed relative to this line, the level slider
        // 28 above it.
        const double yr = 40 + 221 + 45 * r;
        // The tags are grouped by kind and not by row, in blocks of five: levels from T, active
        // from T + 5, mute from T + 10, flip from T + 15. The mute toggle of the last row is T +
        // 13.
        EXPECT_EQ(mixer->levelSlider(r)->getTag(), T + r);
        EXPECT_EQ(mixer->levelSlider(r)->getViewSize().top, yr - 28);
        EXPECT_EQ(mixer->levelSlider(r)->getDefaultValue(), 0.75f);
        EXPECT_EQ(mixer->activeToggle(r)->getTag(), T + 5 + r);
        EXPECT_EQ(mixer->activeToggle(r)->getViewSize().left, 30 + 58);
        EXPECT_EQ(mixer->muteToggle(r)->getTag(), T + 10 + r);
        EXPECT_EQ(mixer->flipToggle(r)->getTag(), T + 15 + r);
        EXPECT_EQ(mixer->flipToggle(r)->getViewSize().top, yr - 21);
        EXPECT_STREQ(mixer->channelLabel(r)->text(), "Mic");
        EXPECT_EQ(mixer->channelLabel(r)->getViewSize().top, yr);
        mixer->setParameter(T + 10 + r, 1.0f);
        EXPECT_EQ(mixer->muteToggle(r)->getValue(), 1.0f);
    }
    const kit::Rect picture = mixer->pictureView()->getViewSize();
    // The pane's origin is added to both corners, which gives 172, 94 to 297, 219: a square of 125
    // pixels, half the size of the 250 pixel pictures used below.
    EXPECT_EQ(picture, kit::Rect(30 + 142, 40 + 54, 30 + 267, 40 + 179));
    mixer->forget();
}

// ---- the picture view on files made by outside tools


TEST(ChannelMixerPane, PicturesMadeByCjpegAndImageMagickShowAndBrokenOnesLeaveItEmpty)
{
    const std::string dir = brastel::test::makeTempDir("mixerpictures");
    // A 250 x 250 source, red on the left half, blue on the right, and its grey form
    // (black left, white right), written by python3.
    const std::string script = dir + "/source.py";
    brastel::test::writeFileBytes(script, R"PY(
import sys
d = sys.argv[1]
w = h = 250
rgb = bytearray(); grey = bytearray()
for y in range(h):
    for x in range(w):
        left = x < w // 2
        rgb += bytes([230, 20, 20]) if left else bytes([20, 20, 230])
        grey.append(10 if left else 245)
open(d + '/source.ppm', 'wb').write(b'P6 250 250 255\n' + bytes(rgb))
open(d + '/source.pgm', 'wb').write(b'P5 250 250 255\n' + bytes(grey))
)PY");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + dir + "'"), 0);
    const std::string ppm = dir + "/source.ppm", pgm = dir + "/source.pgm";
    // grey selects which colours are expected at the two sample points, and shows whether a
    // picture is expected at all. For a picture that is not shown, grey has no effect on the
    // checks.
    struct Made {
        const char* name;
        std::string command;
        bool grey;
        bool shows;
    };
    // The order matters in one place: truncated.jpg is cut from baseline.jpg and needs that file
    // to exist. For missing.jpg the command does nothing, so no such file is made.
    const std::vector<Made> made = {
        {"baseline.jpg", "cjpeg -quality 95 -outfile '" + dir + "/baseline.jpg' '" + ppm + "'", false, true},
        {"progressive.jpg", "cjpeg -quality 95 -progressive -outfile '" + dir + "/progressive.jpg' '" + ppm + "'",
         false, true},
        // The picture reader takes three-component pictures only: a grey one is
        // refused like a broken one.
        {"grey.jpg", "cjpeg -quality 95 -grayscale -outfile '" + dir + "/grey.jpg' '" + pgm + "'", true, false},
        {"magick-grey.jpg", "convert '" + ppm + "' -colorspace Gray -quality 92 '" + dir + "/magick-grey.jpg'", true,
         false},
        // Grey values in a three-component picture are shown.
        {"grey-rgb.jpg", "convert '" + pgm + "' -type TrueColor -quality 95 '" + dir + "/grey-rgb.jpg'", true, true},
        {"magick.jpg", "convert '" + ppm + "' -quality 92 '" + dir + "/magick.jpg'", false, true},
        {"truncated.jpg", "head -c 300 '" + dir + "/baseline.jpg' > '" + dir + "/truncated.jpg'", false, false},
        {"notjpeg.jpg", "printf 'this is no picture' > '" + dir + "/notjpeg.jpg'", false, false},
        {"missing.jpg", "true", false, false},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        // A command that fails ends the test, so cjpeg and ImageMagick have to be installed. Their
        // messages are dropped, but the command itself is printed.
        ASSERT_EQ(brastel::test::runCommand(m.command + " 2>/dev/null"), 0) << m.command;
        kit::Frame frame(kit::Rect(0, 0, 400, 300), nullptr, nullptr);
        Listener owner;
        auto* mixer = new ChannelMixerPane(0, 0, 0, kD, &owner, nullptr);
        // A second reference: one goes with the frame and the other is given up by the forget at
        // the end of the round, so the pointer stays good for the whole round.
        mixer->remember();
        frame.addView(mixer);
        kit::FrameDriver driver(&frame);
        mixer->showPicture((dir + "/" + m.name).c_str());
        PatchImageView* view = mixer->pictureView();
        const std::string file = dir + "/" + m.name;
        // Drawn, decoded on a worker (or refused, with a log line naming the file).
        auto settled = [&] {
            // While a job is pending nothing can be said about the result, so neither the picture
            // nor the log is looked at yet.
            if (view->pendingJobs() > 0)
                return false;
            // The full path is searched for, so the line for magick-grey.jpg cannot be taken for
            // the one about grey.jpg.
            return m.shows ? view->isDecoded() : brastel::test::diagnosticsLogText().find(file) != std::string::npos;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!settled() && std::chrono::steady_clock::now() < until) {
            // Idle lets the frame draw, which is what makes the view ask for its picture; the
            // short sleep gives the worker time to decode. After five seconds the loop gives up
            // and the checks below report the failure.
            driver.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        driver.idle();
        // The picture may have arrived after the last drawing, so the view is marked dirty and
        // drawn once more before pixels are read.
        view->setDirty(true);
        driver.idle();
        // The view spans 142..267 x 54..179: a quarter in from each side.
        const kit::Color left = driver.pixelAt(142 + 30, 54 + 62);
        // The points are 172, 116 and 237, 116. Both lie well away from the colour edge in the
        // middle of the view, where scaling and JPEG compression blur the two halves.
        const kit::Color right = driver.pixelAt(267 - 30, 54 + 62);
        if (!m.shows) {
            // A refused picture must not count as both available and decoded; the log line and the
            // untouched pixels are checked as well.
            EXPECT_FALSE(view->isPictureAvailable() && view->isDecoded());
            EXPECT_NE(brastel::test::diagnosticsLogText().find(file), std::string::npos)
                << "a log line names the file";
            EXPECT_EQ(left.alpha, 0) << "nothing drawn";
            EXPECT_EQ(right.alpha, 0) << "nothing drawn";
        } else if (m.grey) {
            // The source has 10 on the left and 245 on the right. The limits leave room for
            // compression loss, and nearly equal channels show that no colour has crept in.
            EXPECT_LT(left.red, 40);
            EXPECT_NEAR(left.red, left.blue, 3);
            EXPECT_GT(right.red, 215);
            EXPECT_NEAR(right.green, right.blue, 3);
        } else {
            // The source colours are 230, 20, 20 and 20, 20, 230. The order of the channels is
            // tested too, since swapping red and blue would exchange the halves.
            EXPECT_GT(left.red, 200);
            EXPECT_LT(left.blue, 60);
            EXPECT_GT(right.blue, 200);
            EXPECT_LT(right.red, 60);
        }
        mixer->forget();
    }
}

// ---- the information pane

TEST(PatchInfoPane, TheViewSwitchShowsSettingsThinningAndInformationInTurn)
{
    Listener listener;
    auto* info = new PatchInfoPane(0, 0, 1, kD, &listener, nullptr, nullptr, nullptr);
    LayerSoundSourcePane* settings = info->settingsPane();
    // The settings pane at 41, 53: its name label 328 to the right of that.
    EXPECT_EQ(settings->nameLabel()->getViewSize().left, 41 + 328);
    EXPECT_EQ(settings->nameLabel()->getViewSize().top, 53);
    EXPECT_EQ(info->viewSwitch()->getViewSize().left, 662);
    EXPECT_EQ(info->viewSwitch()->getViewSize().top, 20);
    // A tag of -1 belongs to no parameter: the switch is recognised by the pane itself and must
    // not be passed on.
    EXPECT_EQ(info->viewSwitch()->getTag(), -1);
    // The channel mixer is a child of the settings pane.
    bool childOfSettings = false;
    for (int i = 0; i < settings->subPaneCount(); ++i)
        childOfSettings = childOfSettings || settings->registeredSubPane(i) == info->mixerPane();
    EXPECT_TRUE(childOfSettings);

    struct Step {
        int position;
        int page;         // of the information pane's pages
        int settingsPage; // of the settings pane
    };
    // The first two positions share page 0 of the information pane and differ only in the page of
    // the settings pane. Position 2 goes to page 1 and leaves the settings pane where it was, and
    // the return to 0 has to set both back.
    for (const Step& step : {Step{0, 0, 0}, Step{1, 0, 1}, Step{2, 1, 1}, Step{0, 0, 0}}) {
        SCOPED_TRACE(step.position);
        info->viewSwitch()->setIndex(step.position);
        info->valueChanged(nullptr, info->viewSwitch());
        EXPECT_EQ(info->shownView(), step.position);
        EXPECT_EQ(info->pages()->getCurrentPage(), step.page);
        EXPECT_EQ(settings->shownPage(), step.settingsPage);
        // Only the shown page is in the switcher's container.
        EXPECT_EQ(info->pages()->pageAt(step.page)->getParentView(), info->pages());
        // There are two pages, so 1 - page is the other one.
        EXPECT_NE(info->pages()->pageAt(1 - step.page)->getParentView(), info->pages());
        GOPane* thinning = settings->thinningPage();
        // Checked in both directions: the thinning page is in the container when the settings pane
        // is on page 1 and out of it otherwise. At position 2 it stays in, although the settings
        // pane itself is not shown.
        EXPECT_EQ(thinning->getParentView() == settings->pages(), step.settingsPage == 1);
    }
    // The view switch itself is no parameter: nothing reached the listener.
    EXPECT_TRUE(listener.received.empty());
    info->forget();
}

TEST(PatchInfoPane, EachChildIsReleasedOnceWithThePane)
{
    Listener listener;
    ReleaseLibraries libraries;
    auto* info = new PatchInfoPane(0, 0, 0, kD, &listener, nullptr, nullptr, libraries.index.get());
    // The showing has to reach the settings pane and fill its menu, so that the release below also
    // covers a pane whose menu and items have been built.
    info->notifyShown(1);
    ASSERT_EQ(info->settingsPane()->releaseMenu()->countEntries(), 4);
    // Containers stand before their parts, the settings pane before its pages and menu and the
    // mixer before its picture view. A container kept alive by the test may still hold references
    // to its parts, so the loop lets it go before it counts them.
    std::vector<kit::RefCounted*> children = {info->mixerPane(), info->settingsPane(), info->emptyPane(),
                                                    info->viewSwitch(), info->pages(),
                                                    info->settingsPane()->pages(),
                                                    info->settingsPane()->settingsPage(),
                                                    info->settingsPane()->thinningPage(),
                                                    info->settingsPane()->releaseMenu(),
                                                    info->mixerPane()->pictureView()};
    // The extra reference keeps the children alive after the pane has gone, so that their counts
    // can still be read.
    for (kit::RefCounted* child : children)
        child->remember();
    info->forget();
    for (size_t k = 0; k < children.size(); ++k) {
        // Exactly the test's own reference must be left. A higher count means that a child was not
        // released, and a lower one that it was released twice, which is a risk for the mixer,
        // known to both the information pane and the settings pane.
        EXPECT_EQ(children[k]->getNbReference(), 1) << "child " << k;
        children[k]->forget();
    }
}

} // namespace layersoundsourcetest
