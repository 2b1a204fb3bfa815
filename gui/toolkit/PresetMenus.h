#pragma once
// Menus over folders of files. A folder menu lists every file of a folder tree that ends
// in an extension, subfolders as submenus, and keeps the full path behind every flat
// index. A preset menu adds the commands Save, Copy and Paste and hands paths to the
// owner that reads and writes presets; the menus themselves never open a preset file.
// A protected preset menu lists a read-only factory branch and the user's branch and
// refuses to save into a packed archive; a folder preset menu lists folders as items.
// Main thread only.
#include "NestedPopupMenu.h"
#include "PointerArray.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdint>

class FolderMenu : public NestedPopupMenu {
public:
    // A nested menu at x, y listing `folder` (when `lazy` is clear the listing is made now,
    // else at the first opening, step or count). `extension` has no dot.
    FolderMenu(double x, double y, GOControlListener* owner, const SimpleString& folder,
               const SimpleString& extension, bool lazy, std::int32_t tag = -1, std::int32_t extraStyle = 0);
    ~FolderMenu() override;
    const char* getTypeName() const override { return "FolderMenu"; }

    // The path behind the current flat index; false when there is none.
    virtual bool getCurrentPath(SimpleString& out);
    // Selects the first flat index whose path is exactly `path`; false when none is.
    virtual bool selectByPath(const SimpleString& path);
    // With `full` the entries are listed again (the current path stays selected);
    // without, only the texts placed before the listing are refreshed.
    virtual void rebuild(bool full);
    virtual void setFolder(const SimpleString& folder, bool full);
    // Lists `folder` into `target` (a submenu per subfolder, an entry per file ending in
    // `extension`) and appends the paths; `reserved` is passed on unchanged.
    virtual void addFolderEntries(NestedPopupMenu* target, const char* folder, const char* extension,
                                  std::int32_t reserved);

    // A lazy menu lists its folder again before it opens, steps or counts.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t getChoiceCount(char* text) override;
    void step(std::int32_t direction) override;
    bool selectNext() override;
    bool selectPrevious() override;
    void showSelection(std::int32_t flatIndex) override;
    void applyValue(float value) override;

    const SimpleString& getFolderPath() const { return folderPath; }
    const StringList& getEntryPaths() const { return entryPaths; }
    const StringList& getLeadingEntries() const { return leadingEntries; }
    bool isLazy() const { return lazy != 0; }
    // Subfolders whose names start with it are not listed (empty: all are).
    void setSkipPrefix(const char* prefix) { skipPrefix.assign(prefix ? prefix : ""); }

protected:
    // The flat index of the first listed entry: after the leading entries and their
    // separator, 0 without leading entries.
    std::int32_t firstListedIndex() const;
    // The folders being listed, outermost first: a folder met again inside itself (a
    // symbolic link loop) is not entered.
    struct FolderChain;
    void listInto(NestedPopupMenu* target, const char* folder, const char* extension, FolderChain& chain);

    // The rebuild of a lazy menu (at opening, stepping or counting): the listing is kept
    // when no folder of it changed since it was made, else made again.
    void refreshLazily();
    // Menus that add to the listing after the folder walk (or list what the walk does
    // not enter) clear it: their listings are always made again.
    bool listingReusable = true;

    // Submenus of earlier listings are kept until no choice can still be running in
    // them: a choice in a submenu may rebuild the menu while the platform is inside it.
    void retireSubmenus();
    void releaseRetiredSubmenus();

    SimpleString folderPath;
    SimpleString extension;
    StringList entryPaths;
    StringList leadingEntries;
    std::int32_t lazy;
    SimpleString skipPrefix;

private:
    // The folders the last listing entered, with their modification times, and what
    // else it depended on.
    struct ListingSnapshot;
    bool listingStillValid() const;
    void takeSnapshot();

    PointerArray retired_;
    std::int32_t mouseDepth_ = 0;
    ListingSnapshot* snapshot_ = nullptr;
    bool reuseListing_ = false;
};

// Reads and writes presets for preset menus. `kind` is the number the menu was made
// with, so one owner can serve several menus.
class PresetMenuOwner {
public:
    virtual ~PresetMenuOwner() = default;
    // True when the file was written. False when it was not, after the owner
    // told the musician (reportPresetNotWritten, or a notice of its own); the
    // menu then keeps the name it showed.
    virtual bool savePreset(const SimpleString& path, std::int32_t kind) = 0;
    virtual void loadPreset(const SimpleString& path, std::int32_t kind) = 0;
};

// The alert "Error" with "Cannot write to file PATH": a preset was not written.
void reportPresetNotWritten(const char* path);

class PresetMenu : public FolderMenu {
public:
    // `kindName` gets " Preset" appended when `appendWord` is set and it does not hold
    // "Preset" in any case. The menu is 40 high for the mouse and `width` wide; it draws no
    // text. `extraEntries` (non-empty texts) follow the commands.
    PresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener, const SimpleString& folder,
               const SimpleString& extension, bool offerSave, bool offerCopyPaste, bool wheelSkipsCommands,
               const char* kindName, bool lazy, std::int32_t kind, double width, bool appendWord,
               const StringList* extraEntries, bool saveInPresetFolder);
    // Leaves the lists of the menus it is linked with, either way.
    ~PresetMenu() override;
    const char* getTypeName() const override { return "PresetMenu"; }

    void rebuild(bool full) override;
    bool selectByText(const SimpleString& text, bool append) override;
    bool selectByName(const char* text) override;
    void resetToPrompt() override;
    void onChoice(kit::DrawContext* context, kit::Control* control) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

    virtual void setRootFolder(const SimpleString& folder, bool full);
    virtual void setCurrentPresetPath(const SimpleString& path);
    virtual void getDefaultSavePath(SimpleString& out);
    virtual bool acceptSavePath(const SimpleString& path);

    // The copy buffer shared by every menu of this extension: the temporary folder's
    // "TempPreset." plus the extension.
    void copyBufferPath(SimpleString& out) const;
    bool isCopyBufferPath(const char* path) const;
    void linkWith(PresetMenu* other, bool bothWays);

    void selectNextPreset();
    void selectPreviousPreset();
    void selectLastPreset();
    // Selects and shows the first preset without loading it.
    void selectFirstPreset();

    const SimpleString& getCurrentPreset() const { return currentPreset; }
    const SimpleString& getRootFolder() const { return rootFolder; }
    const SimpleString& getKindName() const { return kindName; }
    std::int32_t getKind() const { return kind; }
    bool isBusy() const { return busy != 0; }
    int linkedCount() const { return linkedMenus.count(); }
    PresetMenu* linkedAt(int i) const { return static_cast<PresetMenu*>(linkedMenus.at(i)); }
    GOControlListener* getPresetListener() const { return listener; }
    // Who reads and writes the files: a menu made without one gets it from its builder.
    void setPresetOwner(PresetMenuOwner* owner) { presetOwner = owner; }
    PresetMenuOwner* getPresetOwner() const { return presetOwner; }

protected:
    // The choice at the current flat index (busy set by the caller's path).
    void handleChoice(kit::DrawContext* context, kit::Control* control);
    // Sets busy before the root reports a choice, so a choice made two or more submenus
    // down reaches handleChoice as one made in the root.
    void takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex) override;
    // Selects a flat index and handles it as a choice of the menu.
    void chooseFlat(std::int32_t flatIndex);
    std::int32_t commandCount() const;
    void runSave(kit::DrawContext* context);
    // Selects by name the current preset's file name (the menu goes back to it).
    void reselectCurrentPreset();
    bool isSeparatorIndex(std::int32_t flatIndex) const;
    void tellLinkedMenus(const SimpleString& path);

    PresetMenuOwner* presetOwner;
    GOControlListener* listener;
    SimpleString rootFolder;
    SimpleString currentPreset;
    SimpleString extensionText;
    SimpleString kindName;
    std::int32_t kind;
    std::uint8_t offerSave;
    std::uint8_t offerCopyPaste;
    std::uint8_t wheelSkipsCommands;
    std::uint8_t busy = 0;
    PointerArray linkedMenus;
    StringList extraEntries;
    std::int32_t saveInPresetFolder;

private:
    // The menus that hold this one in their linked menus.
    PointerArray linkers_;
};

// A preset menu over a folder path holding "Factory": the factory presets, then (behind
// a second separator) those of the same path with "User" in place of "Factory". Saving
// into a packed archive is refused with a notice.
class ProtectedPresetMenu : public PresetMenu {
public:
    ProtectedPresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                        const SimpleString& folder, const SimpleString& extension, bool offerSave,
                        bool offerCopyPaste, bool wheelSkipsCommands, const char* kindName, bool lazy,
                        std::int32_t kind, double width);
    const char* getTypeName() const override { return "ProtectedPresetMenu"; }

    void rebuild(bool full) override;
    void setRootFolder(const SimpleString& folder, bool full) override;
    void getDefaultSavePath(SimpleString& out) override;
    bool acceptSavePath(const SimpleString& path) override;
    // The root folder with its first "Factory" replaced by "User"; empty when the root
    // holds no "Factory". Made on first use, kept until the root changes.
    const SimpleString& getUserFolder();

private:
    SimpleString userFolder;
    bool userFolderKnown = false;
};

// A preset menu whose items are folders: a folder with subfolders is a submenu, one
// without is an item. Extra root folders (filled by the owner) follow, each as a
// submenu, grouped under `extraFoldersTitle` when that is set.
class FolderPresetMenu : public PresetMenu {
public:
    FolderPresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                     const SimpleString& folder, const SimpleString& extension, bool offerSave, bool offerCopyPaste,
                     bool wheelSkipsCommands, const char* kindName, bool lazy, std::int32_t kind, double width,
                     bool appendWord, const StringList* extraEntries, bool saveInPresetFolder);
    const char* getTypeName() const override { return "FolderPresetMenu"; }

    void addFolderEntries(NestedPopupMenu* target, const char* folder, const char* extension,
                          std::int32_t reserved) override;

    StringList extraFolders;
    SimpleString extraFoldersTitle;

private:
    void listFoldersInto(NestedPopupMenu* target, const char* folder, FolderChain& chain);
};
