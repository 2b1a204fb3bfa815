/*
 * Builds the two parameter panes for one layer of a part and ties their controls to global
 * parameter indices. The tags are computed once, at construction, from the part's first parameter
 * and the layer. In LayerSoundSourcePane a control change then goes up to the owner through
 * valueChanged and a parameter value comes in through setParameter, with the release rule inverted
 * both ways. The release menu is filled on the first notifyShown with a nonzero flag, and a name
 * set before that waits in pendingReleaseName_. A thinning page maker has to be registered before
 * a pane is constructed to be used by it.
 */
#include "LayerSoundSourcePane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DiagnosticsLog.h"
#include "HorizSlider.h"
#include "Index.h"
#include "KnobCurves.h"
#include "LibraryItemRef.h"
#include "NoteNames.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "PointerArray.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "RhLayeredSynth.h"
#include "SenderControls.h"
#include "StringList.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

using P = LayerSoundSourceParameters;

// Guards registeredMaker, whose two function pointers must be read and replaced as a pair.
std::mutex makerMutex;
ThinningPageMaker registeredMaker;

// Null and empty paths answer false before stat is called. A directory is refused too, while a
// symbolic link counts as the file it points to.
bool fileExists(const char* path)
{
    struct stat info;
    return path && *path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// The swap happens under one lock, so the caller gets exactly the maker it displaced and can
// register it again later.
ThinningPageMaker setThinningPageMaker(const ThinningPageMaker& maker)
{
    std::lock_guard<std::mutex> lock(makerMutex);
    const ThinningPageMaker old = registeredMaker;
    registeredMaker = maker;
    return old;
}

// Answers a copy, so the caller can run the maker's functions after the lock is released.
ThinningPageMaker thinningPageMaker()
{
    std::lock_guard<std::mutex> lock(makerMutex);
    return registeredMaker;
}

// ---------------------------------------------------------------------------
// LayerSoundSourcePane

PopupMenu* LayerSoundSourcePane::makeMenu(double x, double y, std::int32_t tag, double width, double height)
{
    // The pane itself is the listener, so a choice arrives in valueChanged before the owner hears
    // of it. page0_ must already exist, since the menu is added to it.
    auto* menu = new PopupMenu(x, y, this, tag, false, false, 1, width);
    resizeControl(menu, width, height);
    menu->setFontColor(themeColors[0]);
    page0_->addControl(menu);
    return menu;
}

// Takes the page as an argument because the range toggle belongs on the thinning page and the
// others on page 0. The value serves as both the default and the first state shown.
ToggleButton* LayerSoundSourcePane::makeToggle(GOPane* page, double x, double y, std::int32_t tag, float value)
{
    auto* toggle = new ToggleButton(x, y, this, tag, BitmapCache::getBitmap(kToggleId));
    toggle->setDefaultValue(value);
    toggle->setValue(value);
    page->addControl(toggle);
    return toggle;
}

HorizSlider* LayerSoundSourcePane::makeSlider(double x, double y, std::int32_t tag, double length, float value)
{
    auto* slider = new HorizSlider(x, y, this, tag, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, length);
    slider->setDefaultValue(value);
    slider->setValue(value);
    page0_->addControl(slider);
    return slider;
}

// The layer is masked to 0 or 1. With first parameter 0, layer 1 gives T_ = 0 + 2032 + 34 = 2066,
// and layer 2 would wrap round to layer 0's 2032.
LayerSoundSourcePane::LayerSoundSourcePane(int x, int y, Index* index, int layer, std::int32_t firstParameter,
                                           GOControlListener* listener, RhEngine* engine)
    : GOPane(listener, -1), index_(index), T_(P::group(firstParameter, layer & 1)), d_(firstParameter)
{
    // The background at x, y; the pane's own rectangle starts at its owner's corner,
    // as its controls' places do.
    kit::Bitmap* background = BitmapCache::getBitmap(kBackgroundId);
    setBackground(background, x, y);
    {
        // The rectangle starts at 0, 0, so x and y are added to the size. At x = 100 a background
        // 700 wide gives a right edge of 100 + 805 = 905.
        const kit::Rect area(0, 0, x + std::max(background->getWidth(), 805.0), y + std::max(background->getHeight(), 320.0));
        setViewSize(area, false);
        setMouseableArea(area);
    }

    pages_ = new PageSwitchPane(this, -1, 0);
    page0_ = new GOPane(pages_, -1);
    pages_->addPage(page0_, nullptr);

    // The label is a view of the pane itself and not of a page, so switching pages does not take
    // it away.
    nameLabel_ = new TextLabel(x + 328, y, 477, 40, nullptr, 0.0f, -1, 0);
    nameLabel_->setText("empty");
    nameLabel_->setMouseEnabled(false);
    addView(nameLabel_);

    // Page 1: the layer's thinning, over the rule the part engine keeps for the layer.
    ThinRule* rule = nullptr;
    // A null engine, or one that is not an RhLayeredSynth, leaves the rule null, and the plain
    // page below is used even if a maker is registered.
    if (auto* synth = dynamic_cast<RhLayeredSynth*>(engine))
        rule = &synth->thinRule(layer & 1);
    const ThinningPageMaker maker = thinningPageMaker();
    if (maker.make && rule) {
        // The maker is kept only when it delivered a page, so notifyShown hands that page to the
        // maker that built it, even if another has been registered since.
        thinning_ = maker.make(x + 328, y + 40, pages_, T_ + P::kThinning, T_ + P::kThinningOn, rule);
        if (thinning_)
            thinningMaker_ = maker;
    }
    // thinningMaker_ stays empty on this path, which makes hiding the pane a no-op.
    if (!thinning_)
        thinning_ = new GOPane(pages_, -1);
    pages_->addPage(thinning_, nullptr);
    // Added to whichever thinning page was chosen, so the toggle exists with or without a maker.
    enforceRange_ = makeToggle(thinning_, x + 666, y + 226, T_ + P::kEnforceRange, 0.0f);

    // Page 0's controls, in the order they are drawn.
    makeToggle(page0_, x + 346, y + 226, d_ + P::kUseLegato, 0.0f);
    releaseMenu_ = makeMenu(x + 459, y + 86, -1, 215, 23);
    makeToggle(page0_, x + 346, y + 86, T_ + P::kReleaseKeyTrack, 1.0f);
    legatoMenu_ = makeMenu(x + 514, y + 264, d_ + P::kLegatoInterval, 99, 19);
    // Entry i names the interval of i + 1 semitones: entry 0 is 1 semitone and entry 23 is 24.
    for (int semitones = 1; semitones <= kLegatoIntervals; ++semitones) {
        SimpleString name;
        intervalName(semitones, &name);
        legatoMenu_->addEntry(name.text());
    }
    makeSlider(x + 472, y + 115, T_ + P::kReleaseVolume, 160, unityGainKnob());
    makeSlider(x + 340, y + 115, T_ + P::kSustainReleaseFade, 80, 0.5f);
    relRuleMenu_ = makeMenu(x + 689, y + 88, T_ + P::kReleaseRule, 99, 19);
    // The order of these two entries is the reverse of the parameter's steps: "Default" stands for
    // step 1 and "Cordane" for step 0. setParameter and valueChanged both rely on it.
    relRuleMenu_->addEntry("Default");
    relRuleMenu_->addEntry("Cordane");
    makeToggle(page0_, x + 517, y + 287, T_ + P::kPedalEffects, 0.0f);
    makeSlider(x + 472, y + 222, T_ + P::kPedalVolume, 160, 0.5f);

    addSubPane(pages_);
    pages_->showPage(0, true);
}

LayerSoundSourcePane::~LayerSoundSourcePane()
{
    // The pane owns these items; they were allocated in fillReleaseMenu.
    for (LibraryItemRef* item : releaseItems_)
        delete item;
    releaseItems_.clear();
    // Each page deletes its own views once; then the pages and the switcher.
    if (pages_) {
        removeSubPane(pages_, true);
        for (GOPane* page : {thinning_, page0_}) {
            if (!page)
                continue;
            // The page is detached before it is released, so the switcher's own clean-up further
            // down does not meet it again.
            pages_->removeSubPane(page, true);
            page->deleteOwnedViews();
            page->forget();
        }
        thinning_ = page0_ = nullptr;
        pages_->deleteOwnedViews();
        pages_->forget();
        pages_ = nullptr;
    }
    deleteOwnedViews();
}

void LayerSoundSourcePane::showPage(int page)
{
    if (pages_ && (page == 0 || page == 1))
        pages_->showPage(page, false);
}

int LayerSoundSourcePane::shownPage() const { return pages_ ? pages_->getCurrentPage() : -1; }

// A nonzero flag means shown. The release menu is filled once in the pane's life, so later changes
// to the index do not show up in it.
void LayerSoundSourcePane::notifyShown(int flag)
{
    if (flag == 0) {
        if (thinningMaker_.applyTrainedNotes && thinning_)
            thinningMaker_.applyTrainedNotes(thinning_, true);
        return;
    }
    if (releaseMenuFilled_)
        return;
    // Set even without an index, so a pane built without one does not try again.
    releaseMenuFilled_ = true;
    if (index_)
        fillReleaseMenu();
}

// Keeps releaseItems_ parallel to the menu: item i describes entry i. If the index holds A, B and
// C and only B lacks the "Release" cluster, the menu reads "No Release Soundsource", A, C, with
// three items to match.
void LayerSoundSourcePane::fillReleaseMenu()
{
    releaseMenu_->addEntry(kNoReleaseSource);
    auto* none = new LibraryItemRef;
    none->library.assign(kNoReleaseLibrary);
    releaseItems_.push_back(none);

    PointerArray entries;
    index_->collectEntries(entries, nullptr, nullptr);
    const SimpleString cluster("Cluster"), release("Release"), library("Library");
    for (int i = 0; i < entries.count(); ++i) {
        auto* entry = static_cast<LibraryItemRef*>(entries.at(i));
        if (!entry)
            continue;
        if (entry->attributes.indexOf(&cluster, &release) >= 0) {
            StringList libraries;
            entry->attributes.collectValues(&library, &libraries);
            // An entry without a library is left out of both lists, which keeps their positions
            // equal. With several libraries the first one counts.
            if (libraries.count() > 0) {
                releaseMenu_->addEntry(entry->name.text());
                auto* item = new LibraryItemRef;
                item->name.assign(entry->name.text());
                item->library.assign(libraries.textAt(0));
                releaseItems_.push_back(item);
            }
        }
        // The collected entries belong to this function and are deleted whether used or not, which
        // is why the menu's item is a separate object.
        delete entry;
    }
    selectReleaseName(pendingReleaseName_.isEmpty() ? nullptr : pendingReleaseName_.text());
}

void LayerSoundSourcePane::selectReleaseName(const char* name)
{
    // Entry 0 is the fallback for a null or unknown name. The comparison is exact, including case,
    // and the first of several equal names wins.
    releaseMenu_->selectIndex(0);
    if (name) {
        const int n = releaseMenu_->countEntries();
        for (int i = 0; i < n; ++i) {
            SimpleString text;
            if (releaseMenu_->getEntryText(i, text, false) && std::strcmp(text.text(), name) == 0) {
                releaseMenu_->selectIndex(i);
                break;
            }
        }
    }
    releaseMenu_->setDirty(true);
}

void LayerSoundSourcePane::setReleaseSourceName(const char* name)
{
    if (releaseMenuFilled_) {
        selectReleaseName(name);
        return;
    }
    if (name)
        pendingReleaseName_.assign(name);
    else
        pendingReleaseName_ = SimpleString();
}

// Step 0 selects entry 1 and step 1 selects entry 0. The early return keeps the base class from
// handling the same value uninverted.
void LayerSoundSourcePane::setParameter(std::int32_t index, float value)
{
    if (index == T_ + P::kReleaseRule && relRuleMenu_) {
        const std::int32_t step = parameterValueToIndex(value);
        if (step == 0 || step == 1) {
            relRuleMenu_->selectIndex(1 - step);
            relRuleMenu_->setDirty(true);
            return;
        }
    }
    GOPane::setParameter(index, value);
}

void LayerSoundSourcePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control == relRuleMenu_) {
        const std::int32_t entry = relRuleMenu_->getSelectedIndex();
        if (entry == 0 || entry == 1) {
            // A temporary control with the menu's tag carries the inverted value: choosing entry 0
            // sends step 1. The menu itself is not passed on, since its own value would mean the
            // opposite rule. The temporary lives only for this call.
            HiddenControl inverted(relRuleMenu_->getTag(), indexToParameterValue(1 - entry));
            if (owner_)
                owner_->valueChanged(context, &inverted);
        }
        return;
    }
    if (owner_ && control)
        owner_->valueChanged(context, control);
}

// ---------------------------------------------------------------------------
// ChannelMixerPane

ChannelMixerPane::ChannelMixerPane(int x, int y, int layer, std::int32_t firstParameter, GOControlListener* owner,
                                   RhEngine* engine)
    : GOPane(owner, -1)
{
    const std::int32_t T = P::group(firstParameter, layer & 1);
    for (int r = 0; r < kRows; ++r) {
        const int yr = y + 221 + kRowPitch * r;
        // The row number is added to each kind's offset. In row 2 the level is T + 2, active T +
        // 7, mute T + 12 and flip T + 17; the kinds lie five apart, so four rows never overlap.
        level_[r] = new HorizSlider(x + 92, yr - 28, this, T + P::kChannelLevel + r, 0, 0, 0, nullptr, -1, -1, 0, 0,
                                    0, 144);
        level_[r]->setDefaultValue(0.75f);
        level_[r]->setValue(0.75f);
        addControl(level_[r]);
        kit::Bitmap* toggle = BitmapCache::getBitmap(kToggleId);
        active_[r] = new ToggleButton(x + 58, yr - 22, this, T + P::kChannelActive + r, toggle);
        mute_[r] = new ToggleButton(x + 278, yr - 21, this, T + P::kChannelMute + r, toggle);
        flip_[r] = new ToggleButton(x + 323, yr - 21, this, T + P::kChannelFlip + r, toggle);
        addControl(active_[r]);
        addControl(mute_[r]);
        addControl(flip_[r]);
        label_[r] = new TextLabel(x + 95, yr, 165, 15, nullptr, 0.0f, -1, 0);
        label_[r]->setStyle(1);
        label_[r]->setTransparency(true);
        label_[r]->setFontColor(themeColors[0]);
        label_[r]->setText("Mic");
        label_[r]->setMouseEnabled(false);
        addView(label_[r]);
    }

    // The picture: the default one of the images folder until the information
    // pane sets the sound source's own, found under the "SoundSources" folder.
    if (engine) {
        SimpleString images;
        engine->getImagesFolder(images);
        defaultPicture_.assign(images.text());
        // The slash is added only to a folder that has a name and lacks one. An empty folder keeps
        // the path relative instead of pointing it at the root.
        if (!defaultPicture_.isEmpty() && defaultPicture_.text()[defaultPicture_.length() - 1] != '/')
            defaultPicture_.append("/");
        defaultPicture_.append(kDefaultPicture);
        SimpleString data;
        engine->getDataFolder(data);
        soundSourceFolder_.assign(data.text());
        if (!soundSourceFolder_.isEmpty() && soundSourceFolder_.text()[soundSourceFolder_.length() - 1] != '/')
            soundSourceFolder_.append("/");
        soundSourceFolder_.append("SoundSources");
    }
    picture_ = new PatchImageView(kit::Rect(x + 142, y + 54, x + 267, y + 179), nullptr, false, false, false,
                                  defaultPicture_.isEmpty() ? nullptr : defaultPicture_.text(), nullptr, this,
                                  soundSourceFolder_.isEmpty() ? nullptr : soundSourceFolder_.text(), nullptr, false);
    picture_->setMouseEnabled(false);
    addView(picture_);
    // Without an engine the default path is empty, fileExists answers false and nothing is loaded
    // here.
    if (fileExists(defaultPicture_.text()))
        picture_->loadImage(defaultPicture_.text(), false);
}

ChannelMixerPane::~ChannelMixerPane()
{
    deleteOwnedViews();
    texts_.clear();
}

void ChannelMixerPane::showPicture(const char* path)
{
    if (!picture_)
        return;
    // Clearing the view first matters because otherwise the previous sound source's picture would
    // stay up.
    if (!fileExists(path)) {
        logMessage("ChannelMixerPane: no picture at %s", path ? path : "(none)");
        picture_->clearPicture();
        picture_->setDirty(true);
        return;
    }
    picture_->loadImage(path, false);
}
