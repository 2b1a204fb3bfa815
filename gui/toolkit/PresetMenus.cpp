#include "PresetMenus.h"

#include "Alerts.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "PathTexts.h"
#include "ValueConversions.h"
#include "WellKnownFolders.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The last component of a path without its extension.
SimpleString bareName(const char* path)
{
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path ? path : ""));
    return SimpleString(name ? name->text() : "");
}

SimpleString joined(const char* folder, const char* name)
{
    SimpleString out;
    setPathByAppending(folder, out, name);
    return out;
}

bool isSeparatorPath(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

// True when the path, or the folder it would be made in, lies inside a packed-folder
// archive: a name not yet in the archive is judged by the nearest folder that exists.
bool liesInPackedArchive(const char* path)
{
    SimpleString at(path ? path : "");
    while (!at.isEmpty()) {
        if (isPackedArchive(at.text()))
            return true;
        if (existsOnDisk(at.text()))
            return false;
        std::unique_ptr<SimpleString> parent(parentFolder(at.text()));
        if (!parent)
            return false;
        at.assign(parent->text());
    }
    return false;
}

} // namespace

struct FolderMenu::FolderChain {
    std::vector<std::pair<dev_t, ino_t>> folders;

    // False when the folder is already being listed further out (it contains itself
    // through a link). Folders the file system does not know (inside archives) cannot
    // loop and are always entered.
    bool enter(const char* folder)
    {
        struct stat info;
        if (::stat(folder, &info) != 0) {
            folders.emplace_back(dev_t(0), ino_t(0));
            return true;
        }
        for (const auto& known : folders)
            if (known.first == info.st_dev && known.second == info.st_ino && (known.first || known.second))
                return false;
        folders.emplace_back(info.st_dev, info.st_ino);
        return true;
    }
    void leave() { folders.pop_back(); }
};

// ---- FolderMenu -------------------------------------------------------------------------------

FolderMenu::FolderMenu(double x, double y, GOControlListener* owner, const SimpleString& folder,
                       const SimpleString& extension, bool lazy, std::int32_t tag, std::int32_t extraStyle)
    : NestedPopupMenu(x, y, owner, tag, extraStyle), extension(extension.text()), lazy(lazy ? 1 : 0), skipPrefix("")
{
    folderPath.assign("");
    setFolder(folder, !lazy);
}

FolderMenu::~FolderMenu()
{
    releaseRetiredSubmenus();
}

void FolderMenu::retireSubmenus()
{
    if (mouseDepth_ == 0)
        releaseRetiredSubmenus();
    for (std::int32_t j = 0; j < getSubmenuCount(); ++j) {
        NestedPopupMenu* sub = getSubmenu(j);
        sub->remember();
        retired_.addPointer(sub);
    }
}

void FolderMenu::releaseRetiredSubmenus()
{
    for (int i = 0; i < retired_.count(); ++i)
        static_cast<NestedPopupMenu*>(retired_.at(i))->forget();
    retired_.clear();
}

bool FolderMenu::getCurrentPath(SimpleString& out)
{
    const std::int32_t i = getSelectedIndex();
    if (i < 0 || i >= entryPaths.count())
        return false;
    out.assign(entryPaths.textAt(i));
    return true;
}

bool FolderMenu::selectByPath(const SimpleString& path)
{
    for (int i = 0; i < entryPaths.count(); ++i)
        if (std::strcmp(entryPaths.textAt(i), path.text()) == 0) {
            selectIndex(i, false);
            return true;
        }
    return false;
}

void FolderMenu::setFolder(const SimpleString& folder, bool full)
{
    folderPath.assign(folder.text());
    rebuild(full);
    clearSelection(nullptr);
}

void FolderMenu::rebuild(bool full)
{
    if (!full)
        return;
    SimpleString remembered;
    const bool hadPath = getCurrentPath(remembered);
    entryPaths.clear();
    retireSubmenus();
    removeAllEntry();
    for (int i = 0; i < leadingEntries.count(); ++i) {
        addEntryText(SimpleString(leadingEntries.textAt(i)));
        entryPaths.addCString("");
    }
    if (leadingEntries.count() > 0) {
        if (folderPath.isEmpty())
            return;
        addEntry("-");
        entryPaths.addCString("-");
    }
    if (!folderPath.isEmpty()) {
        addFolderEntries(this, folderPath.text(), extension.text(), 0);
        if (hadPath)
            selectByPath(remembered);
    }
}

void FolderMenu::listInto(NestedPopupMenu* target, const char* folder, const char* ext, FolderChain& chain)
{
    if (!chain.enter(folder))
        return;
    StringList names;
    listFolder(folder, names, 0);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const SimpleString path = joined(folder, name);
        if (isFolder(path.text())) {
            if (!skipPrefix.isEmpty() && std::strncmp(name, skipPrefix.text(), std::size_t(skipPrefix.length())) == 0)
                continue;
            listInto(target->addSubMenu(name), path.text(), ext, chain);
        } else if (path.endsWith(ext)) {
            target->addEntryText(bareName(name));
            entryPaths.addCString(path.text());
        }
    }
    chain.leave();
}

void FolderMenu::addFolderEntries(NestedPopupMenu* target, const char* folder, const char* ext, std::int32_t)
{
    FolderChain chain;
    listInto(target ? target : this, folder, ext ? ext : "", chain);
    showSelection(-1);
}

std::int32_t FolderMenu::firstListedIndex() const
{
    return leadingEntries.count() > 0 ? leadingEntries.count() + 1 : 0;
}

std::int32_t FolderMenu::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (lazy)
        rebuild(true);
    ++mouseDepth_;
    const std::int32_t result = NestedPopupMenu::onMouseDown(where, buttons);
    if (--mouseDepth_ == 0)
        releaseRetiredSubmenus();
    return result;
}

std::int32_t FolderMenu::getChoiceCount(char* text)
{
    if (lazy)
        rebuild(true);
    return NestedPopupMenu::getChoiceCount(text);
}

void FolderMenu::showSelection(std::int32_t flatIndex)
{
    if (!isSubmenu()) {
        const std::int32_t c = getSelectedIndex();
        if (c >= 0 && c < leadingEntries.count()) {
            clearSelection(nullptr);
            return;
        }
    }
    NestedPopupMenu::showSelection(flatIndex);
}

void FolderMenu::applyValue(float value)
{
    if (value != 0.0f && getNbEntries() == 0) {
        setFixedLabel(nullptr);
        rebuild(true);
    }
    if (value < 1.0f)
        NestedPopupMenu::applyValue(value);
    const std::int32_t c = getSelectedIndex();
    if (c >= 0 && c < entryPaths.count()) {
        const char* path = entryPaths.textAt(c);
        if (*path && !isSeparatorPath(path))
            setFixedLabel(bareName(path).text());
        else
            setFixedLabel(nullptr);
    }
    setDirty();
}

// ---- PresetMenu -------------------------------------------------------------------------------

PresetMenu::PresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                       const SimpleString& folder, const SimpleString& extension, bool offerSave, bool offerCopyPaste,
                       bool wheelSkipsCommands, const char* kindName, bool lazy, std::int32_t kind, double width,
                       bool appendWord, const StringList* extraEntries, bool saveInPresetFolder)
    : FolderMenu(x, y, nullptr, folder, extension, lazy, -1, 0),
      presetOwner(owner),
      listener(listener),
      rootFolder(folder.text()),
      currentPreset(""),
      extensionText(extension.text()),
      kindName(kindName ? kindName : ""),
      kind(kind),
      offerSave(offerSave ? 1 : 0),
      offerCopyPaste(offerCopyPaste ? 1 : 0),
      wheelSkipsCommands(wheelSkipsCommands ? 1 : 0),
      saveInPresetFolder(saveInPresetFolder ? 1 : 0)
{
    // The menu hears its own choices, so they pass through onChoice.
    setOwner(this);
    if (appendWord && !findIgnoringCase(this->kindName.text(), "Preset"))
        this->kindName.append(" Preset");
    if (extraEntries)
        for (int i = 0; i < extraEntries->count(); ++i)
                this->extraEntries.addCString(extraEntries->textAt(i));
    value_ = 0.0f;
    style_ |= kit::kNoTextStyle;
    rebuild(!lazy);
    makeFolder(rootFolder.text());
    setMouseableArea(kit::Rect(x, y, x + width, y + 40));
}

PresetMenu::~PresetMenu() = default;

std::int32_t PresetMenu::commandCount() const
{
    return offerSave + 2 * offerCopyPaste;
}

void PresetMenu::rebuild(bool full)
{
    leadingEntries.clear();
    const char* k = kindName.text();
    if (offerSave) {
        SimpleString save("Save");
        if (*k)
            save.appendFormat(" %s", k);
        const SimpleString current = bareName(currentPreset.text());
        if (!current.isEmpty())
            save.appendFormat(" (%s)", current.text());
        save.append(" ...");
        leadingEntries.addCString(save.text());
    }
    if (offerCopyPaste) {
        SimpleString copy("Copy");
        SimpleString paste("Paste");
        if (*k) {
            copy.appendFormat(" %s", k);
            paste.appendFormat(" %s", k);
        }
        leadingEntries.addCString(copy.text());
        leadingEntries.addCString(paste.text());
    }
    for (int i = 0; i < extraEntries.count(); ++i)
        if (*extraEntries.textAt(i))
            leadingEntries.addCString(extraEntries.textAt(i));
    if (!full)
        return;
    // A lazy menu that showed a name before it had entries finds that name again.
    SimpleString label;
    const bool relabel = lazy && flatCount() <= firstListedIndex() && getFixedLabel();
    if (relabel)
        label.assign(getFixedLabel());
    FolderMenu::rebuild(true);
    if (relabel && flatCount() > firstListedIndex())
        NestedPopupMenu::selectByName(label.text());
}

bool PresetMenu::selectByName(const char* text)
{
    if (getNbEntries() == 0)
        rebuild(true);
    const bool found = NestedPopupMenu::selectByName(text);
    currentPreset.assign(text ? text : "");
    setFixedLabel(currentPreset.text());
    return found;
}

bool PresetMenu::selectByText(const SimpleString& text, bool)
{
    return selectByName(text.text());
}

void PresetMenu::resetToPrompt()
{
    NestedPopupMenu::resetToPrompt();
    currentPreset.assign("");
    SimpleString label;
    label.appendFormat("%ss", kindName.text());
    setFixedLabel(label.text());
}

void PresetMenu::setRootFolder(const SimpleString& folder, bool full)
{
    rootFolder.assign(folder.text());
    makeFolder(rootFolder.text());
    currentPreset.assign("");
    folderPath.assign(folder.text());
    rebuild(false);
    clearSelection(nullptr);
    if (full)
        rebuild(true);
}

void PresetMenu::setCurrentPresetPath(const SimpleString& path)
{
    currentPreset.assign(path.text());
    rebuild(true);
    selectByPath(path);
    applyValue(value_);
}

void PresetMenu::copyBufferPath(SimpleString& out) const
{
    SimpleString name("TempPreset.");
    name.append(extensionText);
    temporaryPath(out, name.text());
}

bool PresetMenu::isCopyBufferPath(const char* path) const
{
    if (!path)
        return false;
    SimpleString buffer;
    copyBufferPath(buffer);
    return std::strcmp(buffer.text(), path) == 0;
}

void PresetMenu::linkWith(PresetMenu* other, bool bothWays)
{
    if (!other || other == this)
        return;
    if (linkedMenus.indexOfPointer(other) < 0)
        linkedMenus.addPointer(other);
    if (bothWays)
        other->linkWith(this, false);
}

void PresetMenu::getDefaultSavePath(SimpleString& out)
{
    if (!currentPreset.isEmpty() && pathExists(currentPreset.text()) && !liesInPackedArchive(currentPreset.text())) {
        if (saveInPresetFolder) {
            std::unique_ptr<SimpleString> parent(parentFolder(currentPreset.text()));
            out.assign(parent ? parent->text() : currentPreset.text());
        } else {
            out.assign(currentPreset.text());
        }
        return;
    }
    out.assign(rootFolder.text());
    out.append("/untitled.");
    out.append(extensionText);
}

bool PresetMenu::acceptSavePath(const SimpleString&)
{
    return true;
}

void PresetMenu::tellLinkedMenus(const SimpleString& path)
{
    for (int i = 0; i < linkedMenus.count(); ++i)
        if (PresetMenu* other = linkedAt(i))
            other->setCurrentPresetPath(path);
}

void PresetMenu::reselectCurrentPreset()
{
    const SimpleString name = bareName(currentPreset.text());
    selectByName(name.text());
}

void PresetMenu::takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex)
{
    busy = 1;
    NestedPopupMenu::takeRootChoice(context, flatIndex);
    busy = 0;
}

void PresetMenu::onChoice(kit::DrawContext* context, kit::Control* control)
{
    if (busy) {
        handleChoice(context, control);
        return;
    }
    // A report of the platform: the nested menu turns it into a flat index and reports
    // the menu itself back here with busy set.
    busy = 1;
    NestedPopupMenu::onChoice(context, control);
    busy = 0;
}

bool PresetMenu::isSeparatorIndex(std::int32_t flatIndex) const
{
    return flatIndex >= 0 && flatIndex < entryPaths.count() && isSeparatorPath(entryPaths.textAt(flatIndex));
}

void PresetMenu::runSave(kit::DrawContext*)
{
    SimpleString start;
    getDefaultSavePath(start);
    SimpleString title("Save ");
    title.append(kindName);
    SimpleString chosen;
    FileChooser chooser(getFrame());
    if (chooser.chooseFileName(chosen, extensionText.text(), &start, title.text(), 1) && acceptSavePath(chosen)) {
        SimpleString path(chosen.text());
        if (path.length() <= 1) {
            SimpleString name("Default.");
            name.append(extensionText);
            path = joined(rootFolder.text(), name.text());
        }
        currentPreset.assign(path.text());
        if (presetOwner)
            presetOwner->savePreset(path, kind);
        setCurrentPresetPath(path);
        selectByName(bareName(path.text()).text());
        tellLinkedMenus(path);
        return;
    }
    reselectCurrentPreset();
}

void PresetMenu::handleChoice(kit::DrawContext* context, kit::Control* control)
{
    busy = 1;
    const std::int32_t c = getSelectedIndex();
    const std::int32_t save = offerSave;
    if (c < 0) {
        // nothing chosen
    } else if (c == 0 && offerSave) {
        runSave(context);
    } else if (offerCopyPaste && (c == save || c == save + 1)) {
        SimpleString buffer;
        copyBufferPath(buffer);
        if (presetOwner) {
            if (c == save)
                presetOwner->savePreset(buffer, kind);
            else
                presetOwner->loadPreset(buffer, kind);
        }
        reselectCurrentPreset();
    } else if (!lazy && c == commandCount() && c < firstListedIndex()) {
        rebuild(true);
    } else if (c < entryPaths.count()) {
        const SimpleString path(entryPaths.textAt(c));
        if (path.isEmpty()) {
            selectIndex(c, false);
            SimpleString title;
            getEntryTitle(c, title);
            setFixedLabel(title.text());
            setDirty();
        } else if (!isSeparatorPath(path.text()) && pathExists(path.text())) {
            if (presetOwner)
                presetOwner->loadPreset(path, kind);
            currentPreset.assign(path.text());
            rebuild(true);
            tellLinkedMenus(path);
        }
    }
    if (listener)
        listener->valueChanged(context, control);
    busy = 0;
}

void PresetMenu::chooseFlat(std::int32_t flatIndex)
{
    takeRootChoice(nullptr, flatIndex);
}

bool PresetMenu::onWheel(const kit::Point&, float distance, std::int32_t)
{
    if (!wheelEnabled)
        return true;
    if (lazy)
        rebuild(true);
    // The last flat index of the command region: the separator after the leading entries.
    const std::int32_t o = wheelSkipsCommands && leadingEntries.count() > 0 ? leadingEntries.count() : -1;
    const std::int32_t direction = (distance > 0) != (wheelDirection > 0) ? 1 : 0;
    const std::int32_t c = getSelectedIndex();
    if (o > 0) {
        if (c <= 99000 && c + (direction ? 1 : -1) > o)
            step(direction);
        else
            selectIndex(o + 1, false);
    } else if (c < 99001) {
        step(direction);
    } else {
        selectIndex(o + 1, false);
    }
    showSelection(-1);
    busy = 1;
    handleChoice(nullptr, this);
    return true;
}

void PresetMenu::selectNextPreset()
{
    if (lazy)
        rebuild(true);
    const std::int32_t first = firstListedIndex();
    std::int32_t c = getSelectedIndex();
    std::int32_t n = flatCount();
    std::int32_t t = -1;
    if (c >= first && c < n) {
        t = c + 1;
        while (t < n && isSeparatorIndex(t))
            ++t;
    }
    if (t < 0 || t >= n) {
        rebuild(true);
        t = first;
        n = flatCount();
    }
    if (t < n)
        chooseFlat(t);
}

void PresetMenu::selectPreviousPreset()
{
    if (lazy)
        rebuild(true);
    const std::int32_t first = firstListedIndex();
    const std::int32_t c = getSelectedIndex();
    if (c >= first && c < flatCount()) {
        std::int32_t t = c - 1;
        while (t >= first && isSeparatorIndex(t))
            --t;
        if (t >= first) {
            chooseFlat(t);
            return;
        }
    }
    selectLastPreset();
}

void PresetMenu::selectLastPreset()
{
    rebuild(true);
    std::int32_t t = flatCount() - 1;
    if (isSeparatorIndex(t))
        --t;
    if (t >= firstListedIndex())
        chooseFlat(t);
}

void PresetMenu::selectFirstPreset()
{
    if (lazy)
        rebuild(true);
    const std::int32_t first = firstListedIndex();
    if (first < flatCount()) {
        selectIndex(first, false);
        showSelection(-1);
    }
}

// ---- ProtectedPresetMenu ----------------------------------------------------------------------

ProtectedPresetMenu::ProtectedPresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                                         const SimpleString& folder, const SimpleString& extension, bool offerSave,
                                         bool offerCopyPaste, bool wheelSkipsCommands, const char* kindName, bool lazy,
                                         std::int32_t kind, double width)
    : PresetMenu(x, y, owner, listener, folder, extension, offerSave, offerCopyPaste, wheelSkipsCommands, kindName,
                 lazy, kind, width, true, nullptr, false)
{
    // The base listed the factory branch only; the user branch joins it now.
    if (!lazy)
        rebuild(true);
}

const SimpleString& ProtectedPresetMenu::getUserFolder()
{
    if (!userFolderKnown) {
        userFolder.assign("");
        const int at = rootFolder.find("Factory");
        if (at >= 0) {
            userFolder.appendN(rootFolder.text(), at);
            userFolder.append("User");
            userFolder.append(rootFolder.text() + at + std::strlen("Factory"));
        }
        userFolderKnown = true;
    }
    return userFolder;
}

void ProtectedPresetMenu::rebuild(bool full)
{
    SimpleString remembered;
    const bool hadPath = full && getCurrentPath(remembered);
    PresetMenu::rebuild(full);
    if (!full)
        return;
    addEntry("-");
    entryPaths.addCString("-");
    const SimpleString& user = getUserFolder();
    if (!user.isEmpty() && pathExists(user.text())) {
        addFolderEntries(this, user.text(), extension.text(), 0);
        if (hadPath)
            selectByPath(remembered);
    }
}

void ProtectedPresetMenu::setRootFolder(const SimpleString& folder, bool full)
{
    userFolderKnown = false;
    userFolder.assign("");
    PresetMenu::setRootFolder(folder, full);
}

void ProtectedPresetMenu::getDefaultSavePath(SimpleString& out)
{
    if (!currentPreset.isEmpty() && !liesInPackedArchive(currentPreset.text())) {
        std::unique_ptr<SimpleString> parent(parentFolder(currentPreset.text()));
        if (parent) {
            out.assign(currentPreset.text());
            return;
        }
    }
    out.assign(getUserFolder().text());
    out.append("/untitled.");
    out.append(extensionText);
}

bool ProtectedPresetMenu::acceptSavePath(const SimpleString& path)
{
    if (liesInPackedArchive(path.text())) {
        AlertReporter reporter;
        reporter.showAlert("Notice", "Cannot save presets into Factory folder");
        return false;
    }
    return true;
}

// ---- FolderPresetMenu -------------------------------------------------------------------------

FolderPresetMenu::FolderPresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                                   const SimpleString& folder, const SimpleString& extension, bool offerSave,
                                   bool offerCopyPaste, bool wheelSkipsCommands, const char* kindName, bool lazy,
                                   std::int32_t kind, double width, bool appendWord, const StringList* extraEntries,
                                   bool saveInPresetFolder)
    : PresetMenu(x, y, owner, listener, folder, extension, offerSave, offerCopyPaste, wheelSkipsCommands, kindName,
                 lazy, kind, width, appendWord, extraEntries, saveInPresetFolder),
      extraFoldersTitle("")
{
    // The base listed files; this menu lists folders.
    if (!lazy)
        rebuild(true);
}

void FolderPresetMenu::listFoldersInto(NestedPopupMenu* target, const char* folder, FolderChain& chain)
{
    if (!chain.enter(folder))
        return;
    StringList names;
    listFolder(folder, names, 1);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const SimpleString path = joined(folder, name);
        if (countSubfolders(path.text()) > 0) {
            listFoldersInto(target->addSubMenu(name), path.text(), chain);
        } else {
            target->addEntryText(bareName(name));
            entryPaths.addCString(path.text());
        }
    }
    chain.leave();
}

void FolderPresetMenu::addFolderEntries(NestedPopupMenu* target, const char* folder, const char*, std::int32_t)
{
    NestedPopupMenu* into = target ? target : this;
    FolderChain chain;
    listFoldersInto(into, folder, chain);
    if (into == this && extraFolders.count() > 0) {
        NestedPopupMenu* group = extraFoldersTitle.isEmpty() ? this : addSubMenu(extraFoldersTitle.text());
        for (int i = 0; i < extraFolders.count(); ++i) {
            const char* extra = extraFolders.textAt(i);
            std::unique_ptr<SimpleString> title(lastPathComponent(extra));
            FolderChain extraChain;
            listFoldersInto(group->addSubMenu(title ? title->text() : ""), extra, extraChain);
        }
    }
    showSelection(-1);
}
