#include "CustomControlPane.h"

#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ControlProperties.h"
#include "CustomControlsEngine.h"
#include "CustomGraphicsFolder.h"
#include "DesignerPanel.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "Frame.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "SteppedKnobs.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInterface.h"
#include "PartPaneFactory.h"
#include "PathTexts.h"
#include "PngBitmap.h"
#include "PolyLineViews.h"
#include "ScrollingPanes.h"
#include "SoundDesignerMode.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextButton.h"
#include "TextLabel.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kSkinParseMessage = "Default custom graphics xml file cannot be opened ... check contents";
constexpr const char* kSkinFormatMessage = "Custom graphics xml file not formatted properly";
constexpr const char* kInvalidBitmapFormat = "Warning: invalid bitmap file name %s";
// A skin file is a page of attributes: anything much larger is not one.
constexpr long long kLargestSkinFile = 1 << 20;

const kit::Color kFrameYellow(255, 255, 0, 255);
const kit::Color kClearWhite(255, 255, 255, 0);

// A skin file that cannot be a skin file: too big to read whole.
bool skinFileTooLarge(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && info.st_size > kLargestSkinFile;
}

// The click catcher takes the left button's selection bands on the page; a right click
// belongs to the control under it (its context menu), so the catcher lets it pass. It
// draws nothing: its outline drew a line across the page under the tabs, which belongs
// to no control (the selected controls' frames show the selection).
class PaneClickCatcher : public TextButton {
public:
    using TextButton::TextButton;
    void draw(kit::DrawContext*) override { setDirty(false); }
    bool hitTest(const kit::Point& where, std::int32_t buttons) override
    {
        return !(buttons & kit::kRButton) && TextButton::hitTest(where, buttons);
    }
};

template <class Button = TextButton>
TextButton* makeOutline(GOPane* companion, double x, double y, double w, double h, kit::ControlListener* listener,
                        std::int32_t tag, bool coloursSetOn = false)
{
    auto* button = new Button(companion, x, y, w, h, listener, nullptr, tag, false, 0, nullptr, 0, 0, nullptr,
                              coloursSetOn,
                              kFrameYellow, kClearWhite, kFrameYellow, kClearWhite, kClearWhite, kClearWhite, nullptr);
    return button;
}

} // namespace

CustomControlPane::CustomControlPane(const CustomControlPaneSetup& setup)
    : GOPane(setup.owner, setup.paneId),
      masterSkin_(setup.masterSkin),
      originX_(setup.x),
      originY_(setup.y),
      engine_(dynamic_cast<CustomControlsEngine*>(setup.engine)),
      partEngine_(setup.engine),
      patchIndex_(setup.patchIndex),
      designMode_(setup.designEnabled),
      designEnabled_(setup.designEnabled),
      triggerTag_(setup.triggerTag == -1 ? setup.paneId + 4 : setup.triggerTag),
      controlTagBase_(setup.controlTagBase),
      sceneTagBase_(setup.sceneTagBase),
      parameterBase_(setup.paneId),
      partLevelTag_(setup.partLevelTag),
      defaultBackground_(setup.defaultBackground), defaultBackgroundTop_(setup.defaultBackgroundTop),
      backgroundX_(setup.x + setup.backgroundX),
      backgroundY_(setup.y + setup.backgroundY)
{
    waveformHandler_ = setup.waveformHandler;
    defaultThumbnailMask_ = setup.thumbnailMask;
    hostShowsPatchName_ = setup.hostShowsPatchName;
    // 2. Nothing built yet, nothing copied; the engine reports touched targets to the
    // relay, which the pane's idle work empties.
    attachTouchRelay();
    if (!setup.builtAhead)
        resetTargetsClipboard();
    removed_.reserve(kKeptParkedViews + kControlCount);
    std::fill(std::begin(builtKinds_), std::end(builtKinds_), -1);
    skin_.setConstructionValue("ImageX", float(setup.imageX));
    skin_.setConstructionValue("ImageY", float(setup.imageY));
    skin_.setConstructionValue("ImageWidth", float(setup.imageWidth));
    skin_.setConstructionValue("ImageHeight", float(setup.imageHeight));

    // 3. The part editor's background until a skin brings its own.
    showSkinBackground();
    resetSkin();

    // 4. The scene control's context menu.
    buildSceneMenu();
    // 5, 8. The designer panel with its widgets, when designing is allowed.
    buildDesignerPanel(0, 1);
    // 6. The lock: its value is the lock state; it lives outside every container.
    lock_ = new ToggleButton(originX_ + 7, originY_ + 28, this, -1, BitmapCache::getBitmap(kLockToggleId));
    // 7. The popup menu that switches the lock.
    buildLockMenu();

    // 9. The backdrop behind everything; it takes no clicks.
    backdrop_ = new WhiteTextLabel(originX_, originY_, this, 1000, 800);
    backdrop_->setMouseEnabled(false);
    addView(backdrop_);
    // 10. The click catcher over the control area.
    const kit::Rect catcher = catcherArea();
    clickCatcher_ = makeOutline<PaneClickCatcher>(this, catcher.left, catcher.top, catcher.width(), catcher.height(),
                                                  this, -2);
    clickCatcher_->setTransparency(true);
    clickCatcher_->setValue(1.0f);
    addView(clickCatcher_);
    // 11. The black strip, hidden until the skin page places it.
    blackStrip_ = new TextLabel(0, 0, 1, 1, this, 0, -1, 0);
    blackStrip_->setBackColor(kit::Color(0, 0, 0, 255));
    blackStrip_->setVisible(false);
    addView(blackStrip_);
    // The page of a patch without custom controls says so instead of showing nothing.
    noControlsLabel_ = new TextLabel(originX_ + 100, originY_ + kNoControlsTop, 700, 24, this, 0, -1, 0);
    noControlsLabel_->setText(kNoControlsText);
    noControlsLabel_->setFontColor(kit::art::kLight);
    noControlsLabel_->setMouseEnabled(false);
    addView(noControlsLabel_);
    // 12. The name bar until the skin's replaces it.
    buildFirstNameBar();
    // 13. The trigger control: a change of its parameter refreshes everything.
    trigger_ = new WhiteTextLabel(-99, -99, this, 1, 1);
    trigger_->setTag(triggerTag_);
    // It only carries the value: no click reaches it.
    trigger_->setMouseEnabled(false);
    addControl(trigger_);

    // 14, 15. The frames that outline selected controls, and the optional extra toggle.
    buildFrames();
    if (setup.extraToggle) {
        auto* extra = new ToggleButton(originX_ + 762, originY_ + 122, this, setup.extraToggleTag,
                                       setup.extraToggleBitmap);
        addControl(extra);
        extraToggle_ = extra;
    }
    // 16. The ten page containers.
    buildPages();
    // 17, 18. The info and settings panes and the patch picture.
    buildImageArea();

    // 19. The part level, read by the "Part level" kinds.
    partLevel_ = new BitmapKnob(kParked, kParked, this, partLevelTag_, nullptr, nullptr, nullptr, 0, 0);
    // It only holds the value for the kinds that show it: never shown, never clicked.
    partLevel_->setMouseEnabled(false);
    partLevel_->setVisible(false);
    addControl(partLevel_);

    // 20. The first rebuild reads the skin.
    rebuildControls(1);
    // 21. The panel shows its widgets.
    if (designer_)
        designer_->showPage(1, true);

    // 22. Locked unless designing is allowed.
    setLocked(!designEnabled_);

    // The way back; the part editor's refresh answers its request.
    back_ = new PushButton(originX_ + kBackButtonX, originY_ + kBackButtonY, this, -1,
                           BitmapCache::getBitmap(kBackButtonId), true);
    addView(back_);
    // Its caption, left of it on the tabs' row: the arrow alone does not say where it leads.
    auto* backCaption = new TextLabel(originX_ + kBackButtonX - kBackCaptionWidth - 2, originY_ + kBackButtonY,
                                      kBackCaptionWidth, back_->getHeight(), nullptr, 0, -1, 0);
    backCaption->setText("Back");
    backCaption->setFontColor(kit::art::kLight);
    backCaption->setMouseEnabled(false);
    addView(backCaption);

    // 23. The scene receivers, so that scene parameters reach the pane.
    for (int s = 0; s < 8; ++s) {
        sceneReceivers_[s] = new WhiteTextLabel(0, 0, this, 0, 0);
        sceneReceivers_[s]->setMouseEnabled(false);
        sceneReceivers_[s]->setTag(sceneTagBase_ + s);
        addControl(sceneReceivers_[s]);
    }
    // The designer's properties panel, closed until a control is double-clicked.
    buildControlProperties();
    // The lock menu's page area, found after every view that takes right clicks itself.
    offerLockMenu();
    rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
}

CustomControlPane::~CustomControlPane()
{
    // 1. No rebuild from here on, whatever a view reports while it goes; the views
    // parked so far go first.
    beingDestroyed_ = true;
    trimDeferredDeletes(true);
    {
        // 2. The engine stops reporting touches before anything of the pane goes.
        std::lock_guard<std::mutex> guard(buildMutex_);
        detachSettingsFollowers();
        removeWaveformViews();
        retireNameBar();
        retirePane(tabRow_);
        if (infoText_) {
            infoPane_->removeSubPane(infoText_, true);
            removed_.push_back(static_cast<GOPane*>(infoText_));
            infoText_ = nullptr;
        }
        retirePane(infoPane_);
        retirePane(settingsPane_);
        retirePane(properties_);
        properties_ = nullptr;
        tabRow_ = nullptr;
        infoPane_ = settingsPane_ = nullptr;
        for (kit::View*& view : views_)
            if (view) {
                for (GOPane* container : containers_)
                    if (container)
                        container->removeOwnedView(view, false);
                removed_.push_back(view);
                view = nullptr;
            }
    }
    // 3. What the lines above parked.
    trimDeferredDeletes(true);
    if (designer_) {
        removeSubPane(designer_, true);
        designer_->forget();
        designer_ = nullptr;
    }
    // The page containers and their switch are panes of their own: the pane made them.
    for (GOPane*& container : containers_) {
        pages_->removeSubPane(container, true);
        container->forget();
        container = nullptr;
    }
    removeSubPane(pages_, true);
    pages_->forget();
    pages_ = nullptr;
    lock_->forget();
    deleteOwnedViews();
    releaseSceneMenu();
}

void CustomControlPane::buildFrames()
{
    for (int i = 0; i < kControlCount; ++i) {
        // On, it stays a yellow frame with a clear inside: the selected control shows
        // through it (a swap of colours would fill it over the control).
        TextButton* frame = makeOutline(this, 550, 440, 60, 60, this, i, true);
        frame->setMouseEnabled(false);
        frame->setValue(0.0f);
        // Shown only while its control is selected.
        frame->setVisible(false);
        frames_[i] = frame;
        addView(frame);
    }
}

void CustomControlPane::buildPages()
{
    pages_ = new PageSwitchPane(this, parameterBase_, 0);
    addSubPane(pages_);
    for (int p = 0; p < kPageContainers; ++p) {
        containers_[p] = new GOPane(pages_, parameterBase_);
        pages_->addPage(containers_[p], nullptr);
    }
    pages_->showPage(0, true);
}

GOPane* CustomControlPane::pageContainer(int page) const
{
    return page >= 0 && page < kPageContainers ? containers_[page] : nullptr;
}

bool CustomControlPane::takeBackRequest()
{
    const bool requested = backRequested_;
    backRequested_ = false;
    return requested;
}


kit::Control* CustomControlPane::thinningButton(int which)
{
    if (which == 0)
        return thinningLock_;
    return which == 1 ? dynamic_cast<kit::Control*>(settingsButtons_[kThinningButton]) : nullptr;
}

kit::Control* CustomControlPane::mirrorButton() { return dynamic_cast<kit::Control*>(settingsButtons_[kGlideButton]); }

kit::Control* CustomControlPane::patchNameControl() { return nameBar_ ? nameBar_->clickArea : nullptr; }

int CustomControlPane::isLocked() const { return lock_ && lock_->getValue() > 0.01f ? 1 : 0; }

// ---- the rebuild --------------------------------------------------------------------------

void CustomControlPane::noteMessage(const char* message)
{
    if (message && *message)
        message_.assign(message);
}

void CustomControlPane::rebuildControls(int reloadSkin)
{
    // 1. Nothing while a control's change is handled or the pane goes away.
    if (beingDestroyed_ || handlingChange_)
        return;
    // 2. No parameter value reaches the views while they are replaced.
    refreshControlList();
    acquireBusy();
    {
        std::lock_guard<std::mutex> guard(buildMutex_);
        message_.assign("");
        // 3. The designer's list shows what the engine holds now.
        refreshControlList();

        // 4. The views of the last build leave their containers; they are deleted later.
        // A waveform control's view is its selector's menu, which goes with its pane.
        removeWaveformViews();
        for (int i = 0; i < kControlCount; ++i) {
            kit::View* view = views_[i];
            if (!view)
                continue;
            for (GOPane* container : containers_)
                if (container && container->isChild(view))
                    container->removeOwnedView(view, false);
            removed_.push_back(view);
            views_[i] = nullptr;
            builtKinds_[i] = -1;
        }
        // 5. The skin.
        rebuilding_ = true;
        if (reloadSkin) {
            ++skinReloads_;
            freeSkinImages();
            resetSkin();
            loadSkin();
            showSkinBackground();
            // A skin's background may size the pane anew.
            fitClickCatcher();
            placeFixedViews();
            placeImageAreaViews();
            placeSkinExtras();
            placeSettingsFollowers();
        }
        // 6. Layer by layer, and by index within a layer: later views lie above. Each
        // control is read once; a control the engine refuses (busy loading) is skipped.
        std::vector<CustomControl> controls(kControlCount);
        bool readable[kControlCount] = {};
        for (int i = 0; i < kControlCount && engine_; ++i)
            readable[i] = engine_->getCustomControl(i, controls[i]) != 0 && controls[i].kind != 0;
        for (int layer = 0; layer < kDisplayLayers; ++layer)
            for (int i = 0; i < kControlCount; ++i)
                if (readable[i] && controls[i].layer == layer)
                    buildControlView(i, controls[i]);
        // Built kind i is the control's kind, with a view or without (a kind outside
        // the view kinds, or a layer outside the display layers).
        for (int i = 0; i < kControlCount; ++i)
            if (readable[i])
                builtKinds_[i] = controls[i].kind;
        bool any = false;
        for (int i = 0; i < kControlCount; ++i)
            any = any || views_[i] != nullptr;
        noControlsLabel_->setVisible(!any);
        // The tab this build shows, with the tab row for the pages now in use.
        chooseTabAfterRebuild();
        // 7. Frames follow their views and lie above them.
        refreshControlTags();
        fitFrames();
        raiseDesignerPanel();
        rebuilding_ = false;
        // 8.
        if (reloadSkin)
            currentScene_ = 0;
        backdrop_->invalid();
        invalid();
    }
    releaseBusy();
    rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    // The new views show the engine's values; a busy engine leaves it to the idle call.
    refreshControlValues(0);
    // 9.
    trimDeferredDeletes(false);
    ++rebuilds_;
    // 10. One notice with the last message of the rebuild.
    if (!message_.isEmpty()) {
        AlertReporter reporter;
        reporter.showAlert("Notice", message_.text());
    }
}

void CustomControlPane::fitFrames()
{
    for (int i = 0; i < kControlCount; ++i) {
        TextButton* frame = frames_[i];
        // Re-added above every view.
        removeView(frame, false);
        Container::addView(frame);
        if (views_[i])
            frame->setViewSize(views_[i]->getViewSize(), true);
        else
            frame->setViewSize(kit::Rect(kParked, kParked, kParked, kParked), true);
    }
}

// ---- the skin -----------------------------------------------------------------------------

void CustomControlPane::resetSkin() { skin_.reset(); }

void CustomControlPane::showSkinBackground()
{
    kit::Bitmap* picture = skin_.image(SkinImage::Background);
    std::int32_t top = backgroundY_;
    if (!picture) {
        picture = defaultBackground_;
        top += defaultBackgroundTop_;
    }
    if (!picture)
        return;
    // The pane keeps the window's corner: its views are placed in window coordinates.
    setBackground(picture, backgroundX_, top);
    const kit::Rect r(0, 0, backgroundX_ + picture->getWidth(), top + picture->getHeight());
    setViewSize(r, false);
    setMouseableArea(r);
}

kit::Rect CustomControlPane::catcherArea() const
{
    // The pane's views lie in window coordinates from its corner at the window's: its
    // size is how far its page reaches. A pane no background sized yet keeps the
    // catcher's full size.
    const kit::Rect pane = getViewSize();
    double right = originX_ + kCatcherWidth, bottom = originY_ + kCatcherTop + kCatcherHeight;
    if (pane.width() > originX_ && pane.height() > originY_ + kCatcherTop) {
        right = std::min(right, pane.width());
        bottom = std::min(bottom, pane.height());
    }
    // A skin's background may reach past the window: the catcher stops at its edges.
    if (const kit::Frame* frame = getFrame()) {
        const kit::Point corner = localToFrame(kit::Point(0, 0));
        const kit::Rect window = frame->getViewSize();
        if (window.width() - corner.x > originX_ && window.height() - corner.y > originY_ + kCatcherTop) {
            right = std::min(right, window.width() - corner.x);
            bottom = std::min(bottom, window.height() - corner.y);
        }
    }
    return kit::Rect(originX_, originY_ + kCatcherTop, right, bottom);
}

const kit::View* CustomControlPane::clickCatcher() const { return clickCatcher_; }

void CustomControlPane::setFrame(kit::Frame* frame)
{
    GOPane::setFrame(frame);
    fitClickCatcher();
}

void CustomControlPane::fitClickCatcher()
{
    if (clickCatcher_ && !beingDestroyed_)
        clickCatcher_->setViewSize(catcherArea(), true);
}

int CustomControlPane::findCustomGraphicsFolder(SimpleString& out)
{
    return ::findCustomGraphicsFolder(partEngine_, patchIndex_, out);
}

int CustomControlPane::hasCustomGraphics() { return ::hasCustomGraphics(engine_, patchIndex_); }

void CustomControlPane::loadSkin()
{
    hiResState_ = -1;
    if (!findCustomGraphicsFolder(graphicsFolder_))
        return;
    readSkinFile(graphicsFolder_.text());
    loadSkinImages(graphicsFolder_.text());
}

void CustomControlPane::readSkinFile(const char* folder)
{
    SimpleString path;
    joinPath(folder, path, SimpleString("GraphicsMaster.xml"));
    if (!masterSkin_ || !pathExists(path))
        joinPath(folder, path, SimpleString("Graphics.xml"));
    if (!pathExists(path))
        return;
    if (skinFileTooLarge(path.text())) {
        noteMessage(kSkinParseMessage);
        return;
    }
    ArchiveXmlDocument document(path);
    XmlElement handle;
    if (!document.load(handle)) {
        noteMessage(kSkinParseMessage);
        return;
    }
    XmlElement root;
    if (!handle.nextChild(root)) {
        noteMessage(kSkinFormatMessage);
        return;
    }
    if (std::strcmp(root.name.text(), "CustomGraphics") != 0)
        return;
    skin_.readElement(root);
    // The file was just read: the images take its answer without reading it again.
    hiResState_ = skin_.hiRes;
}

int CustomControlPane::isHiRes(int force)
{
    if (hiResState_ == -1 || force) {
        SimpleString folder;
        if (findCustomGraphicsFolder(folder)) {
            SimpleString path;
            joinPath(folder.text(), path, SimpleString("GraphicsMaster.xml"));
            if (!masterSkin_ || !pathExists(path))
                joinPath(folder.text(), path, SimpleString("Graphics.xml"));
            if (pathExists(path)) {
                ArchiveXmlDocument document(path);
                XmlElement handle;
                XmlElement root;
                AlertReporter reporter;
                if (skinFileTooLarge(path.text()) || !document.load(handle))
                    reporter.showAlert("Notice", kSkinParseMessage);
                else if (!handle.nextChild(root))
                    reporter.showAlert("Notice", kSkinFormatMessage);
                else if (std::strcmp(root.name.text(), "CustomGraphics") == 0) {
                    SimpleString text(SimpleString::reserve256);
                    root.getAttribute("HiRes", text, "");
                    hiResState_ = text.compareNoCase("Yes") == 0 ? 1 : 0;
                }
            }
        }
        if (hiResState_ == -1)
            hiResState_ = 0;
    }
    return hiResState_ == 1 ? 1 : 0;
}

int CustomControlPane::loadSkinImage(const char* folder, const char* name, PngBitmap*& out)
{
    SimpleString path;
    joinPath(folder, path, SimpleString(name));
    path.append(".png");
    if (!pathExists(path))
        return 0;
    // A picture that does not decode leaves the default in place.
    if (PngBitmap* image = ImageCache::getImage(path.text(), isHiRes(0) != 0))
        out = image;
    return 1;
}

void CustomControlPane::loadStyleImage(const char* entryName, SkinStyleFamily family, const char* folder)
{
    if (!entryName || family >= SkinStyleFamily::Count)
        return;
    const std::string entry = entryName;
    const std::size_t first = entry.find('_');
    if (first == std::string::npos || entry.compare(0, first, CustomSkin::familyName(family)) != 0)
        return;
    const std::size_t second = entry.find('_', first + 1);
    const std::string number = entry.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                     : second - first - 1);
    const int n = std::atoi(number.c_str());
    // Each family has twelve slots: numbers beyond them are refused like any other
    // number outside the range.
    if (n < 1 || n > CustomSkin::kStyleCount) {
        char text[1200];
        std::snprintf(text, sizeof text, kInvalidBitmapFormat, entryName);
        // Within a rebuild the notice joins the rebuild's one notice.
        if (rebuilding_) {
            noteMessage(text);
        } else {
            AlertReporter reporter;
            reporter.showAlert("Notice", text);
        }
        return;
    }
    SimpleString path;
    joinPath(folder, path, SimpleString(entryName));
    const int slot = n - 1;
    if (PngBitmap* image = ImageCache::getImage(path.text(), isHiRes(0) != 0))
        skin_.styles[int(family)][slot] = image;
    if (!CustomSkin::familyKeepsNames(family))
        return;
    if (second != std::string::npos) {
        const std::size_t third = entry.find('_', second + 1);
        skin_.styleNames[int(family)][slot].assign(
            entry.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1).c_str());
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "Style %d", n);
        skin_.styleNames[int(family)][slot].assign(name);
    }
}

kit::Color CustomControlPane::readColour(const XmlElement& element, const char* prefix, int defaultValue) const
{
    return readSkinColour(element, prefix, defaultValue);
}

void CustomControlPane::freeSkinImages() { skin_.forgetImages(); }

void CustomControlPane::loadSkinImages(const char* folder)
{
    // Background: the master skin's own one first when the pane runs in that layout.
    PngBitmap* background = nullptr;
    if (!(masterSkin_ && loadSkinImage(folder, "BackgroundMaster", background)))
        loadSkinImage(folder, "Background", background);
    skin_.images[int(SkinImage::Background)] = background;
    for (int k = int(SkinImage::Background) + 1; k < CustomSkin::kImageCount; ++k)
        loadSkinImage(folder, CustomSkin::imageName(SkinImage(k)), skin_.images[k]);

    StringList entries;
    listFolder(folder, entries, 0);
    for (int e = 0; e < entries.count(); ++e) {
        const std::string name = entries.textAt(e);
        const SkinStyleFamily family = CustomSkin::familyNamed(name.substr(0, name.find('_')).c_str());
        if (family != SkinStyleFamily::Count && name.find('_') != std::string::npos)
            loadStyleImage(name.c_str(), family, folder);
    }
}

// ---- the part editor's maker --------------------------------------------------------------

GOPane* makeCustomControlPane(const PartPaneRequest& request)
{
    CustomControlPaneSetup setup;
    setup.x = request.x;
    setup.y = request.y;
    setup.owner = request.owner;
    setup.engine = request.engine;
    setup.patchIndex = request.setup ? request.setup->patchIndex : nullptr;
    setup.paneId = request.firstParameter;
    setup.controlTagBase = request.firstParameter + 2552;
    setup.sceneTagBase = request.firstParameter + 2625;
    setup.defaultBackground = request.background;
    setup.defaultBackgroundTop = PartEditor::kPartBackgroundTop;
    setup.waveformHandler = request.editor;
    setup.builtAhead = request.setup && request.setup->stepwise;
    // The part's own name bar lies over the page and names its patch.
    setup.hostShowsPatchName = true;
    // A sound designer edits the layout; everyone else gets a locked pane.
    setup.designEnabled = soundDesignerMode() ? 1 : 0;
    return new CustomControlPane(setup);
}

void installCustomControlPages() { registerPartPaneMaker(PartPaneKind::CustomControls, makeCustomControlPane); }
