/*
 * Shows one modulation routing together with the settings of its source. selectRouting takes the
 * part-local number of a row's first parameter, lets the base pane load the row, and goes on only
 * if the row has a source and a target that the menu can name. updateSourcePage then turns the
 * source menu's text into a picture and a page number. Later changes of that source come through
 * setParameter, which uses followedRow_ to find the row again. Page numbers are fixed, so blank
 * pages fill the places of LFO pages that are not built.
 */
#include "ModMatrixPane.h"

#include "Bitmap.h"
#include "BiasSourcePage.h"
#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "EnvelopeEditPane.h"
#include "EnvelopePresetsPane.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "LayerSidePanes.h"
#include "LfoPresetsPane.h"
#include "ModSourceMenu.h"
#include "ModTargetMenu.h"
#include "PagePanes.h"
#include "PresetMenus.h"
#include "StepEnvelopePane.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <cstring>

namespace {

constexpr double kMatrixMenuWidth = 186;
constexpr double kMatrixSliderWidth = 174;
const kit::Color kMatrixOffColour(0x5c, 0x5c, 0x5c, 0xff);
constexpr double kMatrixSmoothingTravel = 60;
// Layer 1's own parameters therefore start at the part base + 422 + 7 = 429.
constexpr std::int32_t kMatrixLayerStride = 422;
constexpr std::int32_t kMatrixLayerOffset = 7;
// Where the source pages and the picture sit.
constexpr double kMatrixSourceX = 17;
constexpr double kMatrixSourceY = 430;

// The first text a source's name contains picks its picture; "Constant Bipolar"
// comes before "Constant".
struct MatrixSourceIcon {
    const char* text;
    std::int32_t bitmap;
};
// Order matters because the search stops at the first hit: a name holding both "Unipolar" and
// "Constant" gets the "Unipolar" picture.
constexpr MatrixSourceIcon kMatrixSourceIcons[] = {
    {"Aftertouch", 6356}, {"Unipolar", 6375}, {"Alternate", 6357}, {"3-Step", 6403},   {"4-Step", 6404},
    {"Constant Bipolar", 48206}, {"Constant", 6384}, {"Breath", 6358}, {"Env", 6359},   {"Expre", 6360},
    {"Foot", 6361},       {"Tracking", 6362}, {"Legato", 6363},    {"LFO", 6364},      {"Morph", 6365},
    {"Vorl", 6366},       {"Bias", 6402},     {"Bender", 6367},    {"Random", 6368},   {"Soft", 6369},
    {"Sostenuto", 6370},  {"Sustain", 6371},  {"CC", 6372},        {"Velocity", 6373}, {"Wheel", 6374},
};

// Refits a switch the base pane has made. The bitmap holds two states one above the other, so a
// picture 40 high makes a switch 20 high. The mouse area is set along with the view; otherwise
// clicks would still land at the old place.
void moveMatrixSwitch(ToggleButton* button, double x, double y, std::int32_t bitmapId)
{
    kit::Bitmap* bitmap = getBitmap(bitmapId);
    button->setBackground(bitmap);
    const kit::Rect r(x, y, x + bitmap->getWidth(), y + bitmap->getHeight() / 2);
    button->setViewSize(r, true);
    button->setMouseableArea(r);
}

} // namespace

// The match is case-sensitive and may lie anywhere in the name.
std::int32_t ModMatrixPane::sourceIconId(const char* text)
{
    if (!text)
        return -1;
    for (const MatrixSourceIcon& icon : kMatrixSourceIcons)
        if (std::strstr(text, icon.text))
            return icon.bitmap;
    return -1;
}

// Works on the display text alone, testing for LFO, then Env, then Bias. A null or unmatched name
// gives page 0, the blank one.
std::int32_t ModMatrixPane::sourcePageOf(const char* text)
{
    if (!text)
        return 0;
    if (std::strstr(text, "LFO")) {
        // "LFO3" gives 1 + 2 = page 3. Reading text[3] is within bounds because the first three
        // characters matched, so at worst it is the terminator. Without a digit from 1 to 8 there,
        // the first LFO page is used.
        if (std::strncmp(text, "LFO", 3) == 0 && text[3] >= '1' && text[3] <= '0' + kLfoPages)
            return kFirstLfoPage + (text[3] - '1');
        return kFirstLfoPage;
    }
    if (std::strstr(text, "Env")) {
        // The position in this list is the page offset: "Amp" gives 9, "Filt" 10, "1" 11 and "4"
        // 14. Earlier entries win, and a name matching none falls back to page 9.
        static const char* const kEnvelopeTexts[] = {"Amp", "Filt", "1", "2", "3", "4"};
        for (int a = 0; a < kEnvelopePages; ++a)
            if (std::strstr(text, kEnvelopeTexts[a]))
                return kFirstEnvelopePage + a;
        return kFirstEnvelopePage;
    }
    if (std::strstr(text, "Bias")) {
        const std::size_t n = std::strlen(text);
        // The last character carries the number: '1' is 49, and 49 - 34 = 15, the first bias page;
        // '8' gives 22. Any other ending falls outside the range and yields page 0.
        const std::int32_t page = n > 0 ? std::int32_t(static_cast<unsigned char>(text[n - 1])) - 34 : 0;
        return page >= kFirstBiasPage && page < kFirstBiasPage + kBiasPages ? page : 0;
    }
    return 0;
}

ModMatrixPane::ModMatrixPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner, void*,
                             SynthEngine* engine, int layer, int eightLfos)
    : ModRoutingPane(x, y, parameterBase, owner, engine, layer, eightLfos, kMatrixMenuWidth, themeColors[0],
                     kMatrixOffColour, kMatrixSliderWidth, x + 36, y + 235, x + 39, y + 323),
      engine_(engine), base_(parameterBase), eightLfos_(eightLfos != 0), title_("---")
{
    // 1 to 5: the routing pane in this page's layout.
    routingMenu()->setVisible(false);
    // The list stays in existence because the base pane owns it; here it is hidden and also shut
    // off from the mouse.
    routingMenu()->setMouseEnabled(false);
    setBackground(getBitmap(kBackgroundId), std::int32_t(x), std::int32_t(y));
    sourceMenu()->setFontColor(themeColors[0]);
    moveView(sourceMenu(), x + 43, y + 142, false);
    moveView(depthSlider(), x + 38, y + 174, false);
    moveView(targetMenu()->menu(), x + 43, y + 243, false);
    moveView(valueSlider(), x + 38, y + 278, false);
    moveMatrixSwitch(muteSwitch(), x + 42, y + 346, kMuteSwitchId);
    moveMatrixSwitch(invertSwitch(), x + 186, y + 346, kInvertSwitchId);

    // 6. The corner label, the smoothing slider, the picture and the pages.
    corner_ = new WhiteTextLabel(x + 13, y + 10, this, 30, 30);
    addControl(corner_);
    smoothing_ = new HorizSlider(x + 94, y + 340, owner, -1, 0, 0, 0, nullptr, 8414, 8423, 0, 0, 0,
                                 kMatrixSmoothingTravel, getBitmap(8415), getBitmap(8424), nullptr, getBitmap(8425));
    addControl(smoothing_);
    // The first picture only gives the control something to start with. It stays hidden until
    // updateSourcePage picks the right bitmap and resizes the view.
    icon_ = new ImageControl(x + kMatrixSourceX, y + kMatrixSourceY, getBitmap(kMatrixSourceIcons[0].bitmap), nullptr,
                             -1);
    icon_->setMouseEnabled(false);
    icon_->setVisible(false);
    addView(icon_);

    const double px = x + kMatrixSourceX;
    const double py = y + kMatrixSourceY;
    pages_ = new PageSwitchPane(this, -1, 0);
    empty_[0] = new GOPane(nullptr, -1);
    pages_->addPage(empty_[0], nullptr);
    // Six LFO pages unless the eight-LFO flag is set.
    const int lfoCount = eightLfos_ ? kLfoPages : kLfoPages - 2;
    for (int k = 0; k < kLfoPages; ++k) {
        if (k < lfoCount) {
            lfo_[k] = new LfoSourcePage(k, px, py, parameterBase + LfoPresetsPane::kFirstLfoParameter, this, engine);
            pages_->addPage(lfo_[k], nullptr);
        } else {
            // With six LFOs, k = 6 and 7 use empty_[1] and empty_[2]. These blanks keep the
            // envelope pages starting at 9 and the bias pages at 15, as sourcePageOf expects.
            GOPane*& slot = empty_[1 + k - lfoCount];
            slot = new GOPane(nullptr, -1);
            pages_->addPage(slot, nullptr);
        }
    }
    const std::int32_t layerBase = parameterBase + layer * kMatrixLayerStride + kMatrixLayerOffset;
    for (int a = 0; a < kEnvelopePages; ++a) {
        env_[a] = new EnvelopeSourcePage(a, px, py, layerBase, parameterBase, this, engine, layer, !eightLfos_);
        pages_->addPage(env_[a], nullptr);
    }
    for (int i = 0; i < kBiasPages; ++i) {
        bias_[i] = new BiasSourcePage(parameterBase, i, px, py, this);
        pages_->addPage(bias_[i], nullptr);
    }
    // Created in both modes but put on the eighth LFO page only when that page exists; lfo8Placed_
    // records which case the destructor has to undo.
    lfo8_ = new ToggleButton(x + 168, y + 498, this, parameterBase + kLfo8Parameter, getBitmap(kLfo8SwitchId));
    if (eightLfos_) {
        lfo_[kLfoPages - 1]->addControl(lfo8_);
        lfo8Placed_ = true;
    }
    addSubPane(pages_);
    // 7.
    pages_->showPage(0, false);
    updateParameterIndex(true);
}

ModMatrixPane::~ModMatrixPane()
{
    // The switch is taken off its page before the pages go, then released once below. If it was
    // never placed, no page holds it and the release alone is enough.
    if (lfo8Placed_)
        lfo_[kLfoPages - 1]->removeOwnedView(lfo8_, false);
    lfo8_->forget();
    lfo8_ = nullptr;
    removeSubPane(pages_, true);
    // Walking the switch's own page list reaches the blank pages as well as the LFO, envelope and
    // bias pages.
    for (std::int32_t i = 0; i < pages_->getPageCount(); ++i) {
        GOPane* page = pages_->pageAt(i);
        pages_->removeSubPane(page, true);
        page->forget();
    }
    pages_->forget();
    pages_ = nullptr;
}

// p is the row's source parameter, p + 1 its target and p + 5 its smoothing. The display is reset
// first, so a row that is turned down below leaves the title at "---", no picture and no followed
// row.
void ModMatrixPane::selectRouting(std::int32_t p)
{
    // 1. Nothing followed until the row proves to be one of this layer's.
    followedRow_ = -1;
    title_.assign("---");
    icon_->setVisible(false);
    sourceMenu()->selectIndex(0);
    targetMenu()->menu()->selectIndex(0);
    // 2.
    ModRoutingPane::selectRouting(p);
    // 3. Only a row with a source and a target this layer's menu knows has a page.
    if (!engine_)
        return;
    // Index 0 means off for both source and target. The name written to target is not used; only
    // the result 1, meaning the menu knows the target, counts.
    const int s = parameterValueToIndex(engine_->getParameter(p));
    const int t = parameterValueToIndex(engine_->getParameter(p + 1));
    SimpleString target;
    if (s <= 0 || t <= 0 || targetMenu()->targetDisplayName(t, target, 0) != 1) {
        pages_->showPage(0, false);
        return;
    }
    // 4 and 5. The page follows the row shown (several rows may share its target; the
    // one chosen is the one whose source the page edits).
    followedRow_ = engine_->modRowOfParameter(p);
    sourceMenu()->textForCode(s, title_);
    if (title_.isEmpty())
        title_.assign("---");
    // 6.
    updateSourcePage(p, true);
}

// Reads the source from the menu's selected text, not from the engine, so the menu must already
// show row p. Callers either pass reselect or have just updated the menu.
void ModMatrixPane::updateSourcePage(std::int32_t p, bool reselect)
{
    // The qualified call runs the base version only; a plain call would enter this class's
    // override, which calls back here.
    if (reselect)
        ModRoutingPane::selectRouting(p);
    // Tags are host indices and include base_, while the engine call below takes the part-local
    // number.
    smoothing_->setTag(base_ + p + kSmoothingOffset);
    if (engine_)
        smoothing_->setValue(engine_->getParameter(p + kSmoothingOffset));
    smoothing_->setDirty(true);

    SimpleString text;
    sourceMenu()->getSelectedText(text);
    const std::int32_t iconId = sourceIconId(text.text());
    if (iconId >= 0) {
        kit::Bitmap* bitmap = getBitmap(iconId);
        icon_->setBitmap(bitmap);
        // The top left corner stays put and the size follows the new bitmap.
        icon_->setViewSize(kit::Rect(icon_->getViewSize().left, icon_->getViewSize().top,
                                     icon_->getViewSize().left + bitmap->getWidth(),
                                     icon_->getViewSize().top + bitmap->getHeight()),
                           true);
        icon_->setVisible(true);
    } else {
        icon_->setVisible(false);
    }
    icon_->setDirty(true);
    // The blank page goes up first, so a source without settings leaves the area empty instead of
    // showing the previous source's page.
    pages_->showPage(0, false);
    const std::int32_t page = sourcePageOf(text.text());
    if (page > 0)
        pages_->showPage(page, false);
    // Needed because the smoothing slider has a new tag and another page may be showing.
    updateParameterIndex(true);
}

void ModMatrixPane::setParameter(std::int32_t tag, float value)
{
    // The base class goes first so that the source menu already holds the new selection when
    // updateSourcePage reads its text.
    ModRoutingPane::setParameter(tag, value);
    if (tag != sourceMenu()->getTag() || followedRow_ < 0 || !engine_)
        return;
    // Only the row is remembered, so its first parameter is looked up again. Passing false below
    // skips loading the whole row a second time.
    const std::int32_t p = engine_->parameterOfModRow(followedRow_);
    sourceMenu()->textForCode(parameterValueToIndex(engine_->getParameter(p)), title_);
    updateSourcePage(p, false);
}

void ModMatrixPane::notifySubPanes(std::int32_t code)
{
    ModRoutingPane::notifySubPanes(code);
    // Other codes leave the source page as it is.
    if (code == 1 || code == 2)
        pages_->showPage(0, false);
}

std::int32_t ModMatrixPane::idle()
{
    ModRoutingPane::idle();
    // Every envelope page is served, whether or not it is the one showing. The base pane's result
    // is dropped.
    for (EnvelopeSourcePage* page : env_)
        if (page)
            page->idle();
    return 0;
}

void ModMatrixPane::linkPresets(GOPane* lfoSelector, PageSwitchPane* envelopeSelector, StepEnvelopePane* editor)
{
    // The cast gives null for a null argument or another kind of pane, and the loop condition then
    // skips all LFO links. The lfo_[k] test covers the two pages missing with six LFOs.
    auto* lfos = dynamic_cast<LfoSelectorPane*>(lfoSelector);
    for (int k = 0; k < kLfoPages && lfos; ++k)
        if (lfo_[k] && lfos->presetsPane(k))
            lfo_[k]->presetMenu()->linkWith(lfos->presetsPane(k)->presetMenu(), true);
    auto* envelopes = dynamic_cast<EnvelopeSelectorPane*>(envelopeSelector);
    for (int a = 0; a < kEnvelopePages; ++a) {
        // Unlike the LFO pages, all six envelope pages exist in both modes, so there is no null
        // test. One menu can be linked twice: to the selector's menu and to the editor's.
        ProtectedPresetMenu* menu = env_[a]->presetMenu();
        if (envelopes && envelopes->presetsPane(a))
            menu->linkWith(envelopes->presetsPane(a)->presetMenu(), true);
        if (!editor)
            continue;
        menu->setPresetOwner(editor);
        EnvelopeEditPane* page = editor->editor(a);
        if (page && page->presetMenu())
            menu->linkWith(page->presetMenu(), true);
    }
}
