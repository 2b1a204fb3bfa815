#pragma once
// What a browser asks of the window that holds it. The main window implements it
// (its window services derive from this interface); the browser library sits below
// the main window, so it knows the window only through these operations. Every
// operation has a neutral answer, for a browser that has no owner's opinion.
#include <cstdint>
#include <memory>
#include <vector>

class BrowserPane;
class LibraryItemRef;
class MidiLearn;
class StringList;
class ThinRule;

class BrowserOwner {
public:
    virtual ~BrowserOwner() = default;

    // The browser's part and source slot; both negative when it serves none.
    virtual void browserPartAndSlot(BrowserPane* browser, std::int32_t* part, std::int32_t* slot)
    {
        (void)browser;
        if (part)
            *part = -1;
        if (slot)
            *slot = -1;
    }
    // Told after every filtering that changed the browser's rows.
    virtual void browserListChanged(BrowserPane* browser) { (void)browser; }
    // Whether the owner takes the arrow keys itself.
    virtual bool claimsArrowKeys() { return false; }
    // The owner's step switch: whether the arrow keys step a compact browser.
    virtual bool stepSwitchOn() { return true; }
    // When true the browser skips the refilter after a change of view.
    virtual bool declinesRefresh() { return false; }
    // Told before every load whether sample thinning applies, and with which rule.
    virtual void setThinningActive(bool on) { (void)on; }
    virtual void setThinRule(const ThinRule& rule) { (void)rule; }
    // The sample memory in use and available (0: unknown), for the thinning panel's
    // read-out; false when the owner has no engine to ask.
    virtual bool memoryUse(std::uint64_t& used, std::uint64_t& available)
    {
        (void)used;
        (void)available;
        return false;
    }
    // The patch data a sound-source report covers; none without an engine.
    virtual void* getPatchData() { return nullptr; }
    // Builds the share archive of the items tagged with the project; nonzero on success.
    virtual std::int32_t buildShareArchive(const char* project, const char* folder, std::int32_t publish,
                                           std::int32_t quiet, std::int32_t quickShare)
    {
        (void)project;
        (void)folder;
        (void)publish;
        (void)quiet;
        (void)quickShare;
        return 0;
    }
    // The MIDI learn of an item in the browser's part: its kind (status byte) and its
    // controller or note number; false when the item is not learned.
    virtual bool itemLearn(BrowserPane* browser, const LibraryItemRef& item, std::int32_t* status,
                           std::int32_t* number)
    {
        (void)browser;
        (void)item;
        (void)status;
        (void)number;
        return false;
    }
    // Copies of every learn that loads library items, in the learn table's order.
    virtual void copyItemLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& out) { (void)out; }
    // Copies of the learns that load the item at the browser's part and slot; their count.
    virtual std::int32_t copyLearnsOfItem(BrowserPane* browser, const LibraryItemRef& item,
                                          std::vector<std::unique_ptr<MidiLearn>>& out)
    {
        (void)browser;
        (void)item;
        (void)out;
        return 0;
    }
    // Asks for a learn that loads the item (status 0xC0, 0xB0, 0x90, 0xF0 a capture
    // learn; 0 unlearns it) at the part (negative: none) and source slot (negative: none).
    virtual void requestItemLearn(const LibraryItemRef& item, std::int32_t status, BrowserPane* browser,
                                  std::int32_t part, std::int32_t slot)
    {
        (void)item;
        (void)status;
        (void)browser;
        (void)part;
        (void)slot;
    }
    // Asks for BrowserPane::runQueuedViewWork on the main thread, from any thread
    // (the window passes it through its editor's update queue); false when there is
    // no queue, and then whoever drains the work runs it.
    virtual bool postViewWork() { return false; }
    // Told after a project action, to pass it on to the other browsers.
    virtual void projectChanged(BrowserPane* browser, const StringList& names, const char* newName)
    {
        (void)browser;
        (void)names;
        (void)newName;
    }
};
