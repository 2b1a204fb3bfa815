// The semitone menu and the editor's bitmap look-up: 49 transpositions sending the
// value of their index, and a bitmap for every id, 2035 for a negative one and for
// one the bundle lacks (logged once).
#include "../../common/DiagnosticsLogFixture.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "EditorBitmaps.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PaneTestSupport.h"
#include "SemitoneMenu.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

::testing::Environment* const diagnostics = ::testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);

// Installs the responder for one scope and sets it back to null at the end, so the kit never keeps
// a pointer to a dead local. Declare the responder before the scope object, as the test below
// does, so that it is destroyed after it. Null replaces whatever was set before, so an inner scope
// does not restore an outer one.
struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

TEST(SemitoneMenu, OffersTwentyFourUpAndDownAndShowsZero)
{
    kittest::KitScope scope;
    toolkittest::RecordingListener owner;
    SemitoneMenu menu(10, 20, &owner, 77, 56, 1, nullptr, nullptr, nullptr);
    ASSERT_EQ(menu.countEntries(), 49);
    struct Entry {
        int index;
        const char* text;
    };
    // Both ends, the middle and their neighbours: a menu shifted by one entry or counting the
    // other way fails here. The expected texts include the trailing space, and zero carries no
    // sign.
    for (const Entry& e : {Entry{0, "+24 "}, Entry{1, "+23 "}, Entry{23, "+1 "}, Entry{24, "0 "}, Entry{25, "-1 "},
                           Entry{47, "-23 "}, Entry{48, "-24 "}}) {
        SimpleString text;
        ASSERT_TRUE(menu.getEntryText(e.index, text, false));
        EXPECT_STREQ(text.text(), e.text) << e.index;
        EXPECT_EQ(SemitoneMenu::semitonesOfIndex(e.index), 24 - e.index);
    }
    SimpleString shown;
    menu.getSelectedText(shown);
    EXPECT_STREQ(shown.text(), "0 ");
    // Index 24 is the middle of 0 to 48, and 24 - 24 gives zero semitones.
    EXPECT_EQ(menu.getDefaultValue(), indexToParameterValue(24));
    EXPECT_EQ(menu.getValue(), indexToParameterValue(24));
    EXPECT_EQ(menu.getTag(), 77);
    EXPECT_EQ(menu.getViewSize().width(), 56);
}

TEST(SemitoneMenu, AChosenEntrySendsTheValueOfItsIndex)
{
    kittest::KitScope scope;
    toolkittest::RecordingListener owner;
    SemitoneMenu menu(10, 20, &owner, 77, 62, -1, nullptr, nullptr, nullptr);
    kit::ScriptedResponder user;
    ResponderScope responder(&user);
    struct Choice {
        int index;
        int semitones;
    };
    for (const Choice& c : {Choice{0, 24}, Choice{48, -24}, Choice{24, 0}, Choice{30, -6}}) {
        // Emptied for each choice so that back() below can only be a value sent by this press.
        owner.calls.clear();
        // Queued before the press because the result is checked as soon as onMouseDown returns.
        user.queueMenuEntry(c.index);
        kit::Point p(12, 25);
        menu.onMouseDown(p, kit::kLButton);
        ASSERT_FALSE(owner.calls.empty()) << c.index;
        const auto& sent = owner.calls.back();
        EXPECT_EQ(sent.tag, 77);
        EXPECT_EQ(sent.value, indexToParameterValue(c.index));
        // Takes the sent value back through the index: entry 30 must come back as 30, which gives
        // 24 - 30 = -6.
        EXPECT_EQ(SemitoneMenu::semitonesOfIndex(parameterValueToIndex(sent.value)), c.semitones);
    }
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(EditorBitmaps, NegativeAndMissingIdsGetTheFallbackPictureOnce)
{
    kit::Bitmap* fallback = BitmapCache::getBitmap(2035);
    // The fallback must have a real width, or the pointer comparisons below could pass on an empty
    // bitmap.
    ASSERT_GT(fallback->getWidth(), 0);
    EXPECT_EQ(getBitmap(-1), fallback);
    EXPECT_EQ(getBitmap(-7), fallback);
    // One object per id.
    kit::Bitmap* strip = getBitmap(6042);
    EXPECT_EQ(getBitmap(6042), strip);
    EXPECT_EQ(strip, BitmapCache::getBitmap(6042));
    EXPECT_EQ(strip->getWidth(), 360);
    // An id the bundle lacks: the cache keeps it empty, the editor draws 2035.
    constexpr int kMissing = 39917;
    ASSERT_EQ(BitmapCache::getBitmap(kMissing)->getWidth(), 0);
    EXPECT_EQ(getBitmap(kMissing), fallback);
    EXPECT_EQ(getBitmap(kMissing), fallback);
    // The id was asked for three times above, once through the cache and twice through the editor,
    // yet the log holds one line.
    EXPECT_EQ(countOf(brastel::test::diagnosticsLogText(), "no picture 39917"), 1);
}

} // namespace
