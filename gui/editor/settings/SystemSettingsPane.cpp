/*
 * Builds the settings page and turns each change on it into a stored preference, a master
 * parameter or a direct call on the master. The constructor lays out the controls from what the
 * preferences and the master hold. A user's choice enters through valueChanged, which either
 * finishes the job in a helper or passes the change on to GOPane. Values coming from the master
 * enter through setParameter. The tune and scale menus are refreshed by showTuningState, which
 * reads the stored state again, so storing has to come before showing. Learning a controller's
 * source spans two calls: controllerChosen registers a listener, and controllerLearned ends the
 * wait.
 */
#include "SystemSettingsPane.h"
#include "SoundDesignerMode.h"
#include "WindowCaptions.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "HorizSlider.h"
#include "MidiLearnManager.h"
#include "ModControllerMap.h"
#include "PathTexts.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SenderControls.h"
#include "SettingsPageMaker.h"
#include "SteppersAndContextMenus.h"
#include "TuningAndNumberMenus.h"
#include "ValueConversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
constexpr const char* kGeneral = "General";
constexpr const char* kLayerSwitchKey = "CorvStyleSwitchLayerOnAct_v2";
constexpr const char* kBrowserKey = "StartupBrowserDirectory_v2";
// Serves both as a menu text and as a stored value, and is the start folder when the preference is
// missing.
constexpr const char* kAllQuillmont = "All Quillmont";
constexpr const char* kMenuResetPrefix = "Reset to ";
// The choices of a controller menu.
constexpr int kMoveController = 0;
// These two numbers are entry indexes, so they must follow the order in which the constructor
// fills the controller menus.
constexpr int kResetController = 1;

std::string readGeneral(const char* key, const char* fallback)
{
    SimpleString text;
    readPreferenceString(kGeneral, key, text, fallback);
    return text.text();
}

// The shown name of a scale path: its last component without the extension.
std::string scaleDisplayName(const char* path)
{
    // The returned string is owned here and freed on return. A null path is treated as an empty
    // one.
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path ? path : ""));
    return name ? name->text() : "";
}

} // namespace

// Entries from 2 upwards are steps of a quarter gigabyte: entry 2 gives 0.25 GB, entry 4 gives
// 0.25 * 3 = 0.75 GB, and the last one, 13, gives 3 GB. Entries 0 and 1 are markers and not sizes,
// so callers must not compare them with a byte count.
double SystemSettingsPane::memoryLimitOfIndex(int index)
{
    if (index <= 0)
        return 0.0;
    if (index == 1)
        return -1.0;
    return 0.25 * (index - 1) * kGigabyte;
}

int SystemSettingsPane::memoryIndexOfLimit(double bytes)
{
    // Zero is tested with a tolerance and before the sign, so a tiny negative value still counts
    // as no limit and not as the process limit.
    if (bytes > -0.001 && bytes < 0.001)
        return 0;
    if (bytes < 0)
        return 1;
    const int c = int(std::floor((bytes / kGigabyte - 0.25) * 4 + 0.5));
    const int index = c < 0 ? 2 : c + 2;
    return index > kMemoryEntries - 1 ? kMemoryEntries - 1 : index;
}

// A control with a tag of 0 or more carries the index of a master parameter. The ones built with
// -1 are told apart by their address in valueChanged, so their pointers must be kept in the
// members.
SystemSettingsPane::SystemSettingsPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t tag,
                                       kit::Bitmap* switchBitmap, DadudOzuduv* master, const char* pageKey,
                                       const StringList& pageNames, const StringList& pageValues,
                                       bool channelAndExpression, bool remoteControl, bool factoryView)
    : GOPane(owner, tag),
      master_(master),
      switchBitmap_(switchBitmap),
      x_(x),
      y_(y),
      factoryView_(factoryView),
      pageKey_(pageKey ? pageKey : ""),
      pageNames_(pageNames),
      pageValues_(pageValues)
{
    // The window hands a pane only the parameters of its controls' tags: invisible
    // holders carry the two the pane shows through menus of its own.
    for (std::int32_t held : {kMasterTune, kMaxSampleMemory}) {
        auto* holder = new HiddenControl(held, 0.0f);
        holder->setViewSize(kit::Rect(-99, -99, -98, -98), false);
        holder->setMouseEnabled(false);
        addControl(holder);
    }

    // 1. The sample memory.
    memoryMenu_ = standardMenu(46, 116, 209, 20, -1);
    // The order of these entries is the contract with memoryLimitOfIndex: no limit first, the
    // process limit second, then the sizes.
    memoryMenu_->addEntry("No limit on Sample Memory");
    memoryMenu_->addEntry("Process limit");
    for (int i = 2; i < kMemoryEntries; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f gb limit", memoryLimitOfIndex(i) / kGigabyte);
        memoryMenu_->addEntry(text);
    }
    memoryMenu_->selectIndex(0);

    // 2. Streaming, the master tune and its scope.
    auto slider = [&](double sx, double sy, std::int32_t sliderTag, float defaultValue) {
        // Without a master the slider starts at its default value, so the page can be built with a
        // null master.
        auto* s = new HorizSlider(x_ + sx, y_ + sy, this, sliderTag, 0, 0, 0, nullptr, kSliderHandleId,
                                  kSliderTrackId, 0, 0, 0, 90);
        s->setDefaultValue(defaultValue);
        s->setValue(master_ ? master_->getParameter(sliderTag) : defaultValue);
        addControl(s);
        return s;
    };
    streamBuffer_ = slider(167, 254, kStreamPrimer, 0.5f);
    streamBrake_ = slider(167, 289, kStreamBrake, 0.1f);

    masterTune_ = new SteppedPopupMenu(x_ + 377, y_ + 116, this, -1, 152, 0, 1, 0, nullptr, nullptr, nullptr);
    PopupMenu::applyStandardLook(masterTune_, kit::kWhite, false);
    resizeControl(masterTune_, 152, 20);
    // The entries run from 420 to 460 Hz in steps of one, so an entry's index plus kLowestTune is
    // its frequency. The other methods rely on this in both directions.
    for (int hz = kLowestTune; hz < kLowestTune + kTuneEntries; ++hz) {
        char text[16];
        std::snprintf(text, sizeof text, "%d Hz", hz);
        masterTune_->addEntry(text);
    }
    masterTune_->addToContainer(this);
    tuningScope_ = standardMenu(539, 116, 72, 20, -1);
    tuningScope_->addEntry("Global");
    tuningScope_->addEntry("Multi");
    // The scale menus do not exist yet, so this call fills in the tune half and returns early. The
    // second call below, once they are built, does the scale half too.
    showTuningState();

    // 3. The scale and its scope.
    scaleMenu_ = new TuningFileMenu(master_, x_ + 377, y_ + 151, &scaleFace_, this, -1);
    resizeControl(scaleMenu_, 152, 20);
    addControl(scaleMenu_);
    scaleScope_ = standardMenu(539, 151, 72, 20, -1);
    for (const char* scope : {"Global", "Multi", "Patch"})
        scaleScope_->addEntry(scope);
    showTuningState();

    // 4, 5. Layer switching, synchronised tabs, the round-robin algorithm.
    layerSwitch_ = switchMenu(498, 249, -1);
    // With tag -1 switchMenu leaves the menu at OFF, so the stored preference is shown here. A
    // missing preference counts as "yes".
    layerSwitch_->selectIndex(readGeneral(kLayerSwitchKey, "yes") == "yes" ? 1 : 0);
    tabbedPanes_ = switchMenu(498, 284, kSyncTabbedPanes);
    roundRobin_ = new CodedPopupMenu(x_ + 498, y_ + 319, this, kRoundRobin);
    PopupMenu::applyStandardLook(roundRobin_, kit::kWhite, false);
    resizeControl(roundRobin_, 113, 20);
    const char* const algorithms[] = {"No variation", "Random", "Random full cycle", "Sequential"};
    for (int code = 0; code < 4; ++code)
        roundRobin_->addEntryWithCode(algorithms[code], code);
    addControl(roundRobin_);
    if (master_)
        setParameter(kRoundRobin, master_->getParameter(kRoundRobin));

    // 6. The start-up page.
    startupPage_ = standardMenu(498, 354, 113, 20, kStartupPageMenuTag);
    for (int i = 0; i < pageNames_.count(); ++i)
        startupPage_->addEntry(pageNames_.textAt(i));
    // Nothing is selected unless the stored value matches one of the page values. The menu shows
    // names but the preference holds values, so the two lists must run in parallel.
    startupPage_->selectIndex(-1);
    const std::string page = readGeneral(pageKey_.text(), "");
    for (int i = 0; i < pageValues_.count(); ++i)
        if (page == pageValues_.textAt(i))
            startupPage_->selectIndex(i);

    // 7. The browser's start folder.
    browserFolder_ = standardMenu(498, 389, 113, 20, -1);
    browserFolder_->addEntry("All");
    if (factoryView_) {
        browserFolder_->addEntry("Factory");
    } else {
        browserFolder_->addEntry(kAllQuillmont);
        browserFolder_->addEntry("Auto Recall");
    }
    browserFolder_->addEntry("-");
    StringList libraries;
    // The factory view lists just the library named "User", the other view every library the
    // database returns. Names are collected first so that they can be sorted without regard to
    // case.
    if (SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance())
        for (int i = 0; i < database->getLibraryCount(); ++i)
            if (SampleLibrary* library = database->getLibrary(i))
                if (!factoryView_ || std::string(library->name.text()) == "User")
                    libraries.addCString(library->name.text());
    libraries.sortNoCase();
    for (int i = 0; i < libraries.count(); ++i)
        browserFolder_->addEntry(libraries.textAt(i));
    std::string folder = readGeneral(kBrowserKey, kAllQuillmont);
    // The factory view shows the same stored value under another name. valueChanged translates it
    // back when "Factory" is chosen, so both places must change together.
    if (factoryView_ && folder == kAllQuillmont)
        folder = "Factory";
    browserFolder_->selectIndex(-1);
    browserFolder_->selectByText(SimpleString(folder.c_str()), false);

    // 8. Tab reset and remote control.
    tabReset_ = switchMenu(498, 424, kTabReset);
    // Without remote control remote_ stays null, and so do channel_ and expression_ when their
    // flag is off. Callers of the accessors have to allow for that.
    if (remoteControl)
        remote_ = switchMenu(498, 459, kRemoteControl);

    // 9. The controllers' sources.
    for (int j = 0; j < kControllers; ++j) {
        // The rows are 36 units apart: controller 0 sits at 117 and controller 10 at 117 + 360 =
        // 477.
        controllers_[j] = standardMenu(748, 117 + 36 * j, 109, 22, -1);
        controllers_[j]->addEntry("Move MIDI Controller");
        std::string reset = kMenuResetPrefix;
        reset += ModControllerMap::getLabel(j);
        controllers_[j]->addEntry(reset.c_str());
        showControllerName(j);
    }

    placeCaptions(this, CaptionSet::System, x_, y_);

    // 10. The MIDI channel and the expression switch.
    if (channelAndExpression) {
        channel_ = standardMenu(684, 89, 104, 20, kMidiChannel);
        for (int c = 1; c <= 16; ++c) {
            char text[16];
            std::snprintf(text, sizeof text, "CH. %d", c);
            channel_->addEntry(text);
        }
        expression_ = new ToggleButton(x_, y_, this, kExpression, switchBitmap_);
        addControl(expression_);
    }
}

SystemSettingsPane::~SystemSettingsPane()
{
    // learnFace_ is part of this object, so the manager must drop its pointer before the object
    // goes.
    if (listening_ && master_)
        master_->getMidiLearnManager()->removeListener(&learnFace_);
    listening_ = false;
    // A virtual call from the base destructor would no longer reach this class's override, so it
    // is called here, while the members it clears still exist.
    deleteOwnedViews();
}

void SystemSettingsPane::deleteOwnedViews()
{
    // The master tune menu is told of nothing more once its pane lets it go.
    if (masterTune_)
        masterTune_->setListener(nullptr);
    GOPane::deleteOwnedViews();
    // The pointers are cleared because the views behind them belong to the base's clean-up.
    // Methods such as showTuningState and showControllerName test them for null and then do
    // nothing.
    masterTune_ = nullptr;
    memoryMenu_ = tuningScope_ = scaleScope_ = layerSwitch_ = tabbedPanes_ = nullptr;
    startupPage_ = browserFolder_ = tabReset_ = remote_ = designer_ = channel_ = nullptr;
    scaleMenu_ = nullptr;
    roundRobin_ = nullptr;
    streamBuffer_ = streamBrake_ = nullptr;
    expression_ = nullptr;
    for (PopupMenu*& menu : controllers_)
        menu = nullptr;
}

PopupMenu* SystemSettingsPane::standardMenu(double x, double y, double width, double height, std::int32_t tag)
{
    auto* menu = new PopupMenu(x_ + x, y_ + y, this, tag, false, false, 0, width);
    PopupMenu::applyStandardLook(menu, kit::kWhite, false);
    resizeControl(menu, width, height);
    addControl(menu);
    return menu;
}

PopupMenu* SystemSettingsPane::addDesignerSwitch(double y)
{
    // The switch takes its initial state from the master inside switchMenu. Call this once per
    // pane, since designer_ keeps track of a single menu.
    designer_ = switchMenu(498, y, kDesigner);
    return designer_;
}

void SystemSettingsPane::showStartupPageWhenUnset(int entry)
{
    // An empty value is what a missing preference reads as; another value that names no
    // page still selects nothing.
    if (startupPage_ && readGeneral(pageKey_.text(), "").empty())
        startupPage_->selectIndex(entry);
}

// With a bitmap the menu uses it as its face; without one it gets the standard look. Entry 0 is
// OFF and entry 1 is ON. A tag of 0 or more takes its value from the master, while a negative tag
// leaves the menu at OFF for the caller to set.
PopupMenu* SystemSettingsPane::switchMenu(double x, double y, std::int32_t tag)
{
    PopupMenu* menu = switchBitmap_ ? new PopupMenu(x_ + x, y_ + y, this, tag, switchBitmap_)
                                    : new PopupMenu(x_ + x, y_ + y, this, tag, false, false, 0, 113);
    if (!switchBitmap_)
        PopupMenu::applyStandardLook(menu, kit::kWhite, false);
    resizeControl(menu, 113, 20);
    menu->addEntry("OFF");
    menu->addEntry("ON");
    menu->selectIndex(0);
    if (master_ && tag >= 0)
        menu->setValue(master_->getParameter(tag));
    addControl(menu);
    return menu;
}

void SystemSettingsPane::writeGeneral(const char* key, const char* value)
{
    writePreferenceString(kGeneral, key, value, true);
}

// Without a master this is 0, so memoryChosen lets every limit pass. The available amount is
// fetched because the call returns both, but it plays no part here.
double SystemSettingsPane::sampleMemoryInUse() const
{
    if (!master_)
        return 0.0;
    uint64_t used = 0, available = 0;
    master_->getMemoryUse(used, available);
    return double(used);
}

// ---- showing

void SystemSettingsPane::showTuningState()
{
    if (!master_ || !masterTune_ || !tuningScope_)
        return;
    // The scopes follow the menu order: 0 is Global, read from the preference, and 1 is Multi,
    // read from the master's parameter. With another value the menu falls back to 440 Hz.
    const int scope = master_->readTuningScopePreference();
    tuningScope_->selectIndex(scope);
    const float hertz = scope == 1   ? master_->getParameter(kMasterTune)
                        : scope == 0 ? master_->readMasterTunePreference()
                                     : 440.0f;
    // Rounds to whole hertz and clamps to the entries there are: 441.6 becomes 442 and entry 22,
    // while 470 shows as the last entry, 460 Hz.
    int entry = int(hertz + 0.5f) - kLowestTune;
    entry = entry < 0 ? 0 : entry >= kTuneEntries ? kTuneEntries - 1 : entry;
    masterTune_->selectIndex(entry);
    masterTune_->setDirty(true);
    tuningScope_->setDirty(true);
    if (!scaleMenu_ || !scaleScope_)
        return;
    const int scaleScope = master_->readScaleScopePreference();
    scaleScope_->selectIndex(scaleScope);
    scaleScope_->setDirty(true);
    // Enabled again on each refresh, because an earlier one in the Patch scope may have switched
    // the mouse off.
    scaleMenu_->setMouseEnabled(true);
    if (scaleScope == 1) {
        scaleMenu_->setFixedLabel(scaleDisplayName(master_->tuningFilePath.text()).c_str());
    } else if (scaleScope == 0) {
        SimpleString name;
        readPreferenceString(kGeneral, "ScaleName", name, "Equal Temperament");
        scaleMenu_->setFixedLabel(scaleDisplayName(name.text()).c_str());
    } else {
        // The patch's own scale applies: nothing to choose here.
        scaleMenu_->setFixedLabel("----");
        scaleMenu_->setMouseEnabled(false);
    }
    scaleMenu_->setDirty(true);
}

// Puts the source's name back on the menu. This is also how the waiting text is taken away again.
void SystemSettingsPane::showControllerName(int j)
{
    if (!controllers_[j])
        return;
    SimpleString name;
    if (master_)
        master_->getModControllerName(j, name);
    else
        name.assign(ModControllerMap::getLabel(j));
    controllers_[j]->setFixedLabel(name.text());
    controllers_[j]->setDirty(true);
}

// ---- changes

void SystemSettingsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // A null control would compare equal to a menu this page does not have, such as an absent
    // designer_, and run its branch.
    if (!control)
        return;
    if (control == layerSwitch_) {
        writeGeneral(kLayerSwitchKey, control->getValue() > 0.01f ? "yes" : "no");
    } else if (control == tuningScope_) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(tuningScope_->getSelectedIndex()));
        writeGeneral("TuningScope", text);
        // Must run between storing the scope and applying the tune, because the frequency applied
        // next is read from the menu. Going from Global at 440 to Multi at 432 Hz moves the menu
        // to entry 12, and 12 + 420 = 432 is applied. Without this call the old scope's tune would
        // be used.
        showTuningState();
        if (master_)
            master_->applyMasterTune(float(masterTune_->getSelectedIndex() + kLowestTune));
        showTuningState();
    } else if (control == scaleScope_) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(scaleScope_->getSelectedIndex()));
        writeGeneral("ScaleScope", text);
        if (master_)
            master_->applyScaleToParts();
        showTuningState();
    } else if (control == masterTune_) {
        masterTuneChosen();
        // This branch and those of the memory menu and the designer switch return early, since
        // they have passed their value on themselves. The others go on to GOPane::valueChanged
        // below.
        return;
    } else if (control == startupPage_) {
        const int i = startupPage_->getSelectedIndex();
        // The index is -1 while nothing is selected, and it could pass the end of the values if
        // the caller gave fewer values than names.
        if (i >= 0 && i < pageValues_.count())
            writeGeneral(pageKey_.text(), pageValues_.textAt(i));
    } else if (control == browserFolder_) {
        SimpleString chosen;
        browserFolder_->getSelectedText(chosen);
        const bool factory = factoryView_ && std::string(chosen.text()) == "Factory";
        writeGeneral(kBrowserKey, factory ? kAllQuillmont : chosen.text());
    } else if (control == memoryMenu_) {
        memoryChosen(context);
        return;
    } else if (control == designer_) {
        // A switch of the master: stored as 0 or 1, not as the menu's entry value.
        const bool on = designer_->getSelectedIndex() > 0;
        if (master_)
            master_->setParameterAndNotifyHooks(kDesigner, 0, 1, on ? 1.0f : 0.0f);
        setSoundDesignerMode(on);
        return;
    } else if (control == roundRobin_) {
        if (master_)
            master_->setParameter(kRoundRobin, 0, 1, indexToParameterValue(roundRobin_->getSelectedIndex()));
    } else {
        for (int j = 0; j < kControllers; ++j)
            if (control == controllers_[j]) {
                controllerChosen(j);
                break;
            }
    }
    GOPane::valueChanged(context, control);
}

// The scope decides where the frequency is kept: in the master's parameter for 1, in the
// preference for 0. It is applied to the master in either case, and the menu is then redrawn from
// the stored state.
void SystemSettingsPane::masterTuneChosen()
{
    const float hertz = float(masterTune_->getSelectedIndex() + kLowestTune);
    if (master_) {
        const int scope = master_->readTuningScopePreference();
        if (scope == 1)
            master_->setParameterAndNotifyHooks(kMasterTune, 0, 0, hertz);
        else if (scope == 0)
            master_->writeMasterTunePreference(hertz);
        master_->applyMasterTune(hertz);
    }
    showTuningState();
}

void SystemSettingsPane::memoryChosen(kit::DrawContext* context)
{
    const int index = memoryMenu_->getSelectedIndex();
    const double limit = memoryLimitOfIndex(index);
    // Only a limit in bytes can lie below what is in use; "no limit" and the
    // process limit always pass.
    if (index >= 2 && limit < sampleMemoryInUse()) {
        if (master_)
            master_->postNotice(kMemoryRefused, 1);
        memoryMenu_->selectIndex(0);
        memoryMenu_->setDirty(true);
        return;
    }
    // The menu's own value is an entry index and its tag is -1, so a temporary control carries the
    // parameter's tag and the limit in bytes instead. A float holds these limits exactly, as they
    // are small multiples of 2^28. The control lives only until the call returns.
    HiddenControl change(kMaxSampleMemory, float(limit));
    GOPane::valueChanged(context, &change);
}

void SystemSettingsPane::controllerChosen(int j)
{
    if (!master_)
        return;
    // The loop below reads every controller menu, so one missing menu ends the call before
    // anything is changed.
    for (PopupMenu* menu : controllers_)
        if (!menu)
            return;
    if (controllers_[j]->getSelectedIndex() == kResetController) {
        master_->setModControllerEntry(j, nullptr);
        showControllerName(j);
        return;
    }
    if (controllers_[j]->getSelectedIndex() != kMoveController)
        return;
    // Only the last controller asked for waits.
    for (int k = 0; k < kControllers; ++k) {
        // The label itself marks a waiting controller. Its name is put back before the new wait
        // begins, which keeps the waiting text on one menu at a time.
        const char* label = controllers_[k]->getFixedLabel();
        if (label && std::string(label) == kWaiting)
            showControllerName(k);
    }
    learning_ = j;
    // Removed before it is added, so that choosing again during a wait does not register the
    // listener twice. It is registered before the learn is started, so that an answer finds both
    // the listener and learning_ in place.
    master_->getMidiLearnManager()->removeListener(&learnFace_);
    master_->getMidiLearnManager()->addListener(&learnFace_);
    listening_ = true;
    master_->getMidiLearnManager()->armLearn(0, 0xb0);
    master_->getMidiLearnManager()->beginLearn(kLearnTarget, nullptr, 0, nullptr);
    controllers_[j]->setFixedLabel(kWaiting);
    controllers_[j]->setDirty(true);
}

// Ends the wait on the first call, whatever it brings. The state is cleared before the result is
// looked at, so a later call finds -1 and changes nothing. A learn for some other target resets
// this controller's entry to its default handling by passing null.
void SystemSettingsPane::controllerLearned(int kind, MidiLearn* learn, bool tableLocked)
{
    if (master_ && listening_)
        master_->getMidiLearnManager()->removeListener(&learnFace_);
    listening_ = false;
    const int j = learning_;
    learning_ = -1;
    if (!learn || j < 0 || !master_)
        return;
    if (kind == kLearnTarget) {
        master_->setModControllerEntry(j, learn);
        showControllerName(j);
        // Comes after the entry has been set from the learn, because it takes the learns of this
        // same target out of the table. The flag tells the manager that the caller already holds
        // the table's lock.
        master_->getMidiLearnManager()->removeLearnsOfTarget(kLearnTarget, nullptr, tableLocked ? 1 : 0);
    } else {
        master_->setModControllerEntry(j, nullptr);
        showControllerName(j);
    }
}

void SystemSettingsPane::scaleFileChosen(const char* path)
{
    if (!master_ || !path)
        return;
    SimpleString data;
    master_->getDataFolder(data);
    SimpleString relative;
    // When no relative path can be formed, the path is stored as it was given.
    if (!resolveRelativePath(path, 0, data.text(), relative, 0))
        relative.assign(path);
    // Scope 0 keeps the name in the preference and scope 1 in the master. Other scopes store
    // nothing, and showTuningState disables the menu for them.
    const int scope = master_->readScaleScopePreference();
    if (scope == 0)
        master_->writeScaleNamePreference(relative.text());
    else if (scope == 1)
        master_->tuningFilePath.assign(relative.text());
    master_->applyScaleToParts();
    showTuningState();
}

void SystemSettingsPane::setParameter(std::int32_t index, float value)
{
    // The value passed in is ignored: which frequency to show depends on the scope, so the stored
    // state is read instead.
    if (index == kMasterTune) {
        showTuningState();
        return;
    }
    if (index == kMaxSampleMemory && memoryMenu_) {
        // The value is in bytes here, not a fraction: 805306368 is 0.75 GB and selects entry 4.
        memoryMenu_->selectIndex(memoryIndexOfLimit(value));
        memoryMenu_->setDirty(true);
    } else if (index == kRoundRobin && parameterValueToIndex(value) >= 1000) {
        value = indexToParameterValue(0);
    }
    GOPane::setParameter(index, value);
}

// ---- the product's page

GOPane* makeProductSystemSettingsPane(GOControlListener* owner, DadudOzuduv* master, std::int32_t x, std::int32_t y)
{
    // The two lists pair up by position: "Controls Page" is stored as "Custom". A name added to
    // one needs its value at the same place in the other.
    StringList names, values;
    for (const char* name : {"Main Page", "Controls Page", "Layer Page"})
        names.addCString(name);
    for (const char* value : {"MainControls", "Custom", "Edit"})
        values.addCString(value);
    auto* pane = new SystemSettingsPane(x, y, owner, -1, nullptr, master, "BrastelStartupPage", names, values,
                                        false, false, false);
    // The product keeps the tab reset at its stored setting; its row holds the switch
    // of the sound designer's tools.
    GOPane::setViewVisible(pane->tabResetMenu(), false);
    // 424 is the row of the tab reset menu hidden just above. Both menus exist, so moving one
    // means moving the other.
    pane->addDesignerSwitch(424);
    // Without a stored page the part editor opens on its custom controls page.
    pane->showStartupPageWhenUnset(1);
    return pane;
}

void installSystemSettingsPage() { setSettingsPageMaker(makeProductSystemSettingsPane); }
