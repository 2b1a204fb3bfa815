// The hardware-profile menu: a musician who plays the instrument from a hardware
// synthesizer picks its profile here. Loading one replaces the multi and the learns
// at once (no question: the profile is what the musician asked for), points the
// first part's browser at the profile's patches and opens the synthesizer's SysEx
// port. The musician's own changes to a profile are kept as user tweaks: copies of
// the profile's multi and learn template, under the factory files' names, in the
// MIDI Learn folder, which later loads of the profile prefer.
#include "MasterPane.h"

#include "Alerts.h"
#include "BitmapCache.h"
#include "BrowserLink.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "MemoryUtilities.h"
#include "PartEditorInterface.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "SenderControls.h"
#include "StringList.h"
#include "StripSwitches.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr std::int32_t kProfileIndicatorId = 49300;
constexpr std::int32_t kProfileMenuWidth = 72;
// The fixed entries, by their distance from the end of the menu.
constexpr int kSaveTweaksFromEnd = 6;
// The menu ends in seven fixed entries, separators included. With two groups it has 1 + 2 + 7 = 10
// entries, so saving tweaks sits at 10 - 6 = 4 and the GUI link at 10 - 1 = 9. An entry added at
// the end shifts all these distances.
constexpr int kClearTweaksFromEnd = 5;
constexpr int kDefaultMultiFromEnd = 4;
constexpr int kGuideFromEnd = 3;
constexpr int kGuiLinkFromEnd = 1;
constexpr int kMultiLoadKind = 1;
constexpr int kTemplateLoadKind = 3;
constexpr const char* kMultiExtension = "mlt_hlv";
constexpr const char* kTemplateExtension = "midiLrn";
constexpr const char* kHardwareLibrary = "Hardware Library";
// The master's parameter whose change the window shows as the multi's name.
constexpr std::int32_t kWholeMultiParameter = 394;
constexpr const char* kUserTweaksFound = "Found a User tweaks profile for this synth. Using it.";

// Held whenever the two variables below are read or written, so that the flag and the text stay in
// step.
std::mutex profileGuideMutex;
bool profileGuideSet = false;
std::string profileGuide;

// Tells the window of its menu's popups, so that it fills the menu just before it opens.
class ProfileMenuOwner final : public PopupMenuOwner {
public:
    void menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&) override
    {
        // A menu whose listener is not a MasterPane is passed over.
        if (auto* window = dynamic_cast<MasterPane*>(menu->getListener()))
            window->onMenuPopup(menu, phase);
    }
};

ProfileMenuOwner& profileMenuOwner()
{
    // One object without state serves every window's menu and outlives the windows, so no menu has
    // to delete it.
    static ProfileMenuOwner owner;
    return owner;
}

// The extension is compared without its dot and with letter case; a path that has none gives
// false.
bool hasExtension(const char* path, const char* extension)
{
    const char* found = pathExtension(path);
    return found && std::strcmp(found, extension) == 0;
}

// The first file of that extension in the profile folder; false when there is none.
bool firstProfileFile(const SimpleString& folder, const char* extension, SimpleString& out)
{
    // With several files of the extension only the first one listed is used; with none, out is
    // left empty.
    StringList files;
    listFilesWithExtension(folder.text(), extension, files);
    out.assign(files.count() > 0 ? files.textAt(0) : "");
    return files.count() > 0;
}

void fileNameOf(const SimpleString& path, SimpleString& out)
{
    out.assign("");
    if (!path.isEmpty())
        copyLastPathComponent(path.text(), out);
}

} // namespace

// Null is stored as an empty address. Either way the address now counts as set, so the environment
// variable is no longer consulted.
void MasterPane::setHardwareProfileGuideAddress(const char* address)
{
    std::lock_guard<std::mutex> lock(profileGuideMutex);
    profileGuide = address ? address : "";
    profileGuideSet = true;
}

std::string MasterPane::hardwareProfileGuideAddress()
{
    std::lock_guard<std::mutex> lock(profileGuideMutex);
    // The environment is read once, and an unset variable is remembered as an empty address. The
    // caller gets a copy made while the lock is held.
    if (!profileGuideSet) {
        const char* configured = std::getenv("BRASTEL_PROFILE_GUIDE");
        profileGuide = configured ? configured : "";
        profileGuideSet = true;
    }
    return profileGuide;
}

void MasterPane::buildHardwareProfileControls(GOPane* pane, double menuX, double menuY, double indicatorX,
                                              double indicatorY)
{
    if (!pane)
        return;
    hardwareProfileMenu_ = new PopupMenu(menuX, menuY, this, -1, false, false, 0, kProfileMenuWidth);
    hardwareProfileMenu_->setOwnerData(&profileMenuOwner());
    // A lone entry to start with; fillHardwareProfileMenu replaces it along with the rest.
    hardwareProfileMenu_->addEntry("None");
    pane->addControl(hardwareProfileMenu_);
    auto* indicator = new StripSwitch(indicatorX, indicatorY, 2, BitmapCache::getBitmap(kProfileIndicatorId), this,
                                      -1, nullptr, 0, false);
    // The indicator only displays whether a profile is loaded, so it takes no clicks.
    indicator->setMouseEnabled(false);
    indicator->setValue(0.0f);
    profileIndicator_ = indicator;
    pane->addControl(indicator);
}

// The indicator decides where the window has one; otherwise a profile name in the engine is
// enough. The two differ during a load, because loadHardwareProfile sets the name early and lights
// the indicator last.
bool MasterPane::hardwareProfileShown() const
{
    if (profileIndicator_)
        return profileIndicator_->getValue() > 0.01f;
    return engine_ && !engine_->hardwareProfile.isEmpty();
}

// Gives the tweak's place: a factory file named Stage.mlt_hlv has its tweak under that same name
// in the MIDI Learn folder. out stays empty without an engine or a factory path, so callers test
// for that. out is emptied before factoryFile is read, so the two must not be the same object.
void MasterPane::userTweakPath(const SimpleString& factoryFile, SimpleString& out)
{
    out.assign("");
    SimpleString name;
    fileNameOf(factoryFile, name);
    if (name.isEmpty() || !engine_)
        return;
    engine_->getMidiLearnFolder(out, 0);
    appendPathComponent(out, name.text());
}

void MasterPane::postWindowNotice(const char* text)
{
    if (!engine_)
        return;
    // A notice of this kind still waiting is taken out and handled before the new one is posted,
    // which keeps the two in order.
    SimpleString waiting;
    if (engine_->takeNotice(1, waiting))
        handleNotice(1, waiting);
    engine_->postNotice(text, 1);
}

// Rebuilds the whole menu from the profiles folder, one submenu per group, so changes on disk show
// up at the next fill. The fixed entries must keep their order, since this method and
// onHardwareProfileMenu both find them by their distance from the end.
void MasterPane::fillHardwareProfileMenu()
{
    PopupMenu* menu = hardwareProfileMenu_;
    if (!menu || !engine_)
        return;
    menu->removeAllEntry();
    menu->addEntry("None");
    SimpleString root;
    engine_->getHardwareProfilesFolder(root);
    StringList groups;
    listFolder(root.text(), groups, 1);
    for (int g = 0; g < groups.count(); ++g) {
        SimpleString folder(&root);
        appendPathComponent(folder, groups.textAt(g));
        StringList profiles;
        listFolder(folder.text(), profiles, 1);
        auto* submenu = new PopupMenu(0, 0, this, -1);
        for (int p = 0; p < profiles.count(); ++p)
            submenu->addEntry(profiles.textAt(p));
        menu->addEntry(submenu, groups.textAt(g));
        // The menu keeps the submenu from here on; this gives up the reference held by its
        // creation.
        submenu->forget();
    }
    menu->addEntry("-");
    menu->addEntry("Save User Tweaks");
    menu->addEntry("Clear User Tweaks (Restore Factory Defaults)");
    menu->addEntry("Save as Default Multi");
    menu->addEntry("Open Hardware Profile Guide");
    menu->addEntry("-");
    menu->addEntry("Link Halvora GUI");
    // The rebuilt entries carry no selection, so it is set again from the engine's profile name.
    selectCurrentHardwareProfile();

    const int n = menu->getNbEntries();
    const bool loaded = !engine_->hardwareProfile.isEmpty();
    menu->getEntry(n - kSaveTweaksFromEnd)->setEnabled(loaded);
    menu->getEntry(n - kDefaultMultiFromEnd)->setEnabled(loaded);
    bool tweaked = false;
    // One tweak file is enough, the template's or the multi's, for the clearing entry to be
    // enabled.
    for (const SimpleString* factory : {&profileTemplatePath_, &profileMultiPath_}) {
        SimpleString tweak;
        userTweakPath(*factory, tweak);
        tweaked = tweaked || (!tweak.isEmpty() && pathExists(tweak.text()));
    }
    menu->getEntry(n - kClearTweaksFromEnd)->setEnabled(loaded && hardwareProfileShown() && tweaked);
    menu->checkEntry(n - kGuiLinkFromEnd, engine_->isGuiLinkEnabled() != 0);
}

// Searches the submenus for the loaded profile's name, ignoring letter case, and shows the title
// found as the menu's label. Without a profile or a match the label is removed and "None" is
// selected.
bool MasterPane::selectCurrentHardwareProfile()
{
    PopupMenu* menu = hardwareProfileMenu_;
    if (!menu)
        return false;
    const char* current = engine_ ? engine_->hardwareProfile.text() : "";
    if (current && *current) {
        for (std::int32_t p = 1; p < menu->getNbEntries(); ++p) {
            kit::MenuItem* item = menu->getEntry(p);
            kit::OptionMenu* group = item ? item->getSubmenu() : nullptr;
            for (std::int32_t q = 0; group && q < group->getNbEntries(); ++q) {
                if (strcasecmp(group->getEntry(q)->getTitle().c_str(), current) != 0)
                    continue;
                group->setCurrent(q);
                menu->setCurrent(p);
                menu->setFixedLabel(group->getEntry(q)->getTitle().c_str());
                menu->setDirty();
                return true;
            }
        }
    }
    menu->setFixedLabel(nullptr);
    const bool selected = menu->setCurrent(0);
    menu->setDirty();
    return selected;
}

// A choice can come from the menu itself or from a group's submenu. For a submenu the position
// passed on is the group's, and loadHardwareProfile then asks the group which profile was picked.
// True means the control belonged to this menu.
bool MasterPane::takeHardwareProfileChoice(kit::Control* control)
{
    PopupMenu* menu = hardwareProfileMenu_;
    if (!menu || !control)
        return false;
    if (control == menu) {
        // If the menu leaves this at -1, onHardwareProfileMenu does no more than restore the
        // selection.
        std::int32_t position = -1;
        menu->getLastItemMenu(position);
        onHardwareProfileMenu(position);
        return true;
    }
    for (std::int32_t p = 0; p < menu->getNbEntries(); ++p) {
        if (menu->getEntry(p)->getSubmenu() == control) {
            onHardwareProfileMenu(p);
            return true;
        }
    }
    return false;
}

// Carries out the entry at index. Whatever is neither "None" nor a fixed entry goes to
// loadHardwareProfile, which returns at once for an entry without a submenu, such as a separator.
// Each path ends in selectCurrentHardwareProfile, so a command never stays selected in place of
// the loaded profile.
bool MasterPane::onHardwareProfileMenu(int index)
{
    PopupMenu* menu = hardwareProfileMenu_;
    const int n = menu ? menu->getNbEntries() : 0;
    if (!engine_ || index < 0 || index >= n)
        return selectCurrentHardwareProfile();
    if (index == 0) {
        unloadHardwareProfile();
    } else if (index == n - kSaveTweaksFromEnd) {
        if (hardwareProfileShown())
            saveUserTweaks();
        else
            showNotice("Select a HW profile before saving user tweaks", "Notice");
    } else if (index == n - kClearTweaksFromEnd) {
        if (hardwareProfileShown())
            clearUserTweaks();
        else
            showNotice("Select a HW profile before clearing user tweaks", "Notice");
    } else if (index == n - kDefaultMultiFromEnd) {
        QuestionBox question(0);
        if (question.askCaution("Save current configuration as default multi (will be automatically loaded every "
                                "time plugin is started)?")
            == 1) {
            SimpleString path;
            engine_->getDefaultMultiPath(path, 0);
            engine_->saveMulti(path.text(), nullptr, 0);
        }
    } else if (index == n - kGuideFromEnd) {
        // The general guide is the fallback; the loaded profile's own address replaces it when its
        // attributes can be read and contain one.
        std::string address = hardwareProfileGuideAddress();
        if (!engine_->hardwareProfile.isEmpty()) {
            SimpleString url;
            if (findHardwareProfileData(engine_->hardwareProfile.text(), nullptr, &url, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr)
                && !url.isEmpty())
                address = url.text();
        }
        openUrl(address.c_str());
    } else if (index == n - kGuiLinkFromEnd) {
        const int enable = engine_->isGuiLinkEnabled() ? 0 : 1;
        engine_->setGuiLinkEnabled(enable);
        postWindowNotice(enable ? "Enabling GUI-links" : "Disabling GUI-links");
    } else {
        loadHardwareProfile(index);
    }
    return selectCurrentHardwareProfile();
}

// Looks the name up in the menu, not on disk, to learn which group folder holds it, so the menu
// must have been filled. The title must match exactly, letter case included. Callers pass null for
// the texts they do not want. When the name is found but its attributes cannot be read, the result
// is false without a notice; the notice is for a name that was not found.
bool MasterPane::findHardwareProfileData(const char* name, SimpleString* prefix, SimpleString* url,
                                         SimpleString* nrpn, SimpleString* hiRes, SimpleString* outside,
                                         SimpleString* sysex, SimpleString* manufacturerIDcode,
                                         SimpleString* synthDeviceName)
{
    PopupMenu* menu = hardwareProfileMenu_;
    for (std::int32_t p = 0; engine_ && menu && name && p < menu->getNbEntries(); ++p) {
        kit::MenuItem* item = menu->getEntry(p);
        kit::OptionMenu* group = item->getSubmenu();
        for (std::int32_t q = 0; group && q < group->getNbEntries(); ++q) {
            if (group->getEntry(q)->getTitle() != name)
                continue;
            SimpleString folder;
            engine_->getHardwareProfilesFolder(folder);
            appendPathComponent(folder, item->getTitle().c_str());
            appendPathComponent(folder, name);
            return engine_->readHardwareProfileAttributes(folder.text(), prefix, url, nrpn, hiRes, outside, sysex,
                                                          manufacturerIDcode, synthDeviceName)
                   != 0;
        }
    }
    SimpleString notice;
    notice.appendFormat("Unable to find data for %s", name ? name : "");
    showNotice(notice.text(), "Notice");
    return false;
}

// With a profile loaded, this replaces the multi, clears the learns and resets the first part's
// browser. The indicator and the engine's profile settings are reset in either case, by the last
// call.
void MasterPane::unloadHardwareProfile()
{
    if (!engine_->hardwareProfile.isEmpty()) {
        engine_->clearLearns(0, 1, 2, 0);
        engine_->openInitialMulti();
        // A throwaway control that carries a refresh request to the owner. It lives on the stack
        // and comes with a null drawing context, so the owner must neither keep the pointer nor
        // draw through the context.
        HiddenControl refresh(-5, 0.0f);
        if (owner_)
            owner_->valueChanged(nullptr, &refresh);
        engine_->requestMemoryUsage(0);
        if (PartEditorInterface* first = getPartPane(0))
            if (BrowserLink* browser = browserOf(first->patchBrowser()))
                browser->selectLibraryAndPrefix(nullptr, "");
        setParameterValue(kWholeMultiParameter, 0.0f);
    }
    releaseHardwareProfile();
}

// Resets the menu, the indicator and the engine's profile settings, but opens no multi and clears
// no learns itself; unloadHardwareProfile does that first.
void MasterPane::releaseHardwareProfile()
{
    if (!engine_ || !profileIndicator_)
        return;
    if (hardwareProfileMenu_)
        hardwareProfileMenu_->selectIndex(0);
    profileIndicator_->setValue(0.0f);
    profileIndicator_->setDirty();
    engine_->unloadHardwareProfileSettings();
}

// index names the group; the profile is the item last picked in that group's submenu. Once the
// profile is known, a missing file or a port that does not open leads to a notice and the load
// goes on.
void MasterPane::loadHardwareProfile(int index)
{
    kit::MenuItem* groupItem = hardwareProfileMenu_->getEntry(index);
    kit::OptionMenu* group = groupItem ? groupItem->getSubmenu() : nullptr;
    std::int32_t chosen = -1;
    // Returns before anything has changed when the entry is no group, or the last pick was not
    // made in this very submenu.
    if (!group || group->getLastItemMenu(chosen) != group || !group->getEntry(chosen))
        return;
    const SimpleString groupName(groupItem->getTitle().c_str());
    const SimpleString profile(group->getEntry(chosen)->getTitle().c_str());
    // Must be set before a file is opened, because openProfileFile puts back the name it finds
    // here.
    engine_->hardwareProfile.assign(&profile);

    // In order: prefix, address, nrpn, hiRes, outside, sysex, manufacturer code and device name.
    // The prefix goes to the browser further down, the address is not used here, and texts 2 to 7
    // go to the engine.
    SimpleString texts[8];
    findHardwareProfileData(profile.text(), &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5],
                            &texts[6], &texts[7]);
    if (!engine_->applyHardwareProfileAttributes(texts[2].text(), texts[3].text(), texts[4].text(), texts[5].text(),
                                                 texts[6].text(), texts[7].text())) {
        SimpleString notice;
        notice.appendFormat("Failed to open SysEx port for HW synth %s.  Synth may still be usable", profile.text());
        showNotice(notice.text(), "Notice");
    }
    SimpleString key("HW ");
    key.append(profile.text());
    SimpleString seen;
    // Written at a profile's first load; later loads find the key and leave it alone.
    if (!readPreferenceString("HW Profiles", key.text(), seen, nullptr))
        writePreferenceString("HW Profiles", key.text(), "yes", true);

    SimpleString folder;
    engine_->getHardwareProfilesFolder(folder);
    appendPathComponent(folder, groupName.text());
    appendPathComponent(folder, profile.text());

    // The path members keep naming the factory files even when a tweak is opened instead, because
    // the tweak's name is derived from them.
    if (firstProfileFile(folder, kMultiExtension, profileMultiPath_))
        openTweakOrFactory(profileMultiPath_, kMultiLoadKind);
    else
        showNotice("Cannot find HW synth multi file", "Notice");
    // Stands between the two files: learns left by the multi are gone before the template brings
    // its own. After the template it would wipe those as well.
    engine_->clearLearns(0, 1, 0, 0);
    if (firstProfileFile(folder, kTemplateExtension, profileTemplatePath_))
        openTweakOrFactory(profileTemplatePath_, kTemplateLoadKind);
    else
        showNotice("Factory HW profile MIDI learn template file not found.", "Notice");

    showMainPage(0);
    if (PartEditorInterface* first = getPartPane(0))
        if (BrowserLink* browser = browserOf(first->patchBrowser()))
            browser->selectLibraryAndPrefix(kHardwareLibrary, texts[0].text());
    // Lit even if a file was missing; from here on hardwareProfileShown answers true.
    if (profileIndicator_) {
        profileIndicator_->setValue(1.0f);
        profileIndicator_->setDirty();
    }
}

// clearUserTweaks passes the text of the path members themselves, so those must not change while
// the file is being opened.
void MasterPane::openProfileFile(const char* path, const char* library, int kind)
{
    // The file's own text names another profile, or none: the loaded one stays.
    const SimpleString profile(&engine_->hardwareProfile);
    engine_->openMulti(path, library, kind);
    engine_->hardwareProfile.assign(&profile);
}

// A tweak wins as soon as its file exists. That is checked at each load, so deleting the tweak is
// enough to bring the factory file back next time.
void MasterPane::openTweakOrFactory(const SimpleString& factory, int kind)
{
    SimpleString path;
    userTweakPath(factory, path);
    if (!path.isEmpty() && pathExists(path.text()))
        postWindowNotice(kUserTweaksFound);
    else
        path.assign(&factory);
    openProfileFile(path.text(), "User", kind);
}

// Saves the current state under the template's name and under the multi's, each with its own
// success or failure notice, so one can fail while the other is kept.
void MasterPane::saveUserTweaks()
{
    struct TweakFile {
        const SimpleString* factory;
        const char* extension;
        const char* saved;
        const char* failed;
    };
    const TweakFile files[] = {
        {&profileTemplatePath_, kTemplateExtension, "Saved tweaked profile for this synth.",
         "Unable to save MIDI file %s"},
        {&profileMultiPath_, kMultiExtension, "Saved tweaked multi for this synth.", "Unable to save multi file %s"},
    };
    void* data = nullptr;
    for (const TweakFile& file : files) {
        SimpleString path;
        userTweakPath(*file.factory, path);
        if (path.isEmpty())
            return;
        // A path with another extension is skipped without a notice.
        if (!hasExtension(path.text(), file.extension))
            continue;
        const int length = engine_->getChunk(&data, 0);
        const char* text = static_cast<const char*>(data);
        // Counts the text up to its first zero byte without reading past length: 1000 bytes with a
        // zero at offset 812 give 812 bytes to write. Missing data or a length of 0 gives 0, which
        // ends in the failure notice.
        const size_t bytes = text && length > 0 ? strnlen(text, size_t(length)) : 0;
        // Written beside the old tweak and renamed over it: a failed write keeps it.
        if (bytes > 0 && replaceFileContents(path.text(), text, bytes) == 1) {
            postWindowNotice(file.saved);
        } else {
            SimpleString notice;
            notice.appendFormat(file.failed, path.text());
            showNotice(notice.text(), "Notice");
        }
    }
}

// For each file the tweak is deleted first and the factory file then opened from its remembered
// path, so the sound and the learns change at once and not only at the next load.
void MasterPane::clearUserTweaks()
{
    QuestionBox question(0);
    if (question.askCaution("Clear user tweaks and restore factory default profile?") != 1)
        return;
    // The factory multi first and the template after it, as a load does: the multi's
    // load resets the master, which would drop the template's learns.
    SimpleString tweak;
    userTweakPath(profileMultiPath_, tweak);
    // A tweak that was never saved is no error: the deletion is skipped and the factory multi is
    // still opened.
    if (!tweak.isEmpty() && hasExtension(tweak.text(), kMultiExtension) && pathExists(tweak.text()))
        deleteFile(tweak.text());
    if (!profileMultiPath_.isEmpty())
        openProfileFile(profileMultiPath_.text(), "", kMultiLoadKind);
    // Asked after the multi's load, so the template is reopened only if a profile is still loaded
    // and shown by then.
    if (!engine_->hardwareProfile.isEmpty() && hardwareProfileShown() && !profileTemplatePath_.isEmpty()) {
        userTweakPath(profileTemplatePath_, tweak);
        if (hasExtension(tweak.text(), kTemplateExtension) && pathExists(tweak.text()))
            deleteFile(tweak.text());
        openProfileFile(profileTemplatePath_.text(), "", kTemplateLoadKind);
    }
    postWindowNotice("User tweaks cleared.");
}
