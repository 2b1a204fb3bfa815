// The sound designer's attribute tools: each button of the attribute tools pane asks,
// runs one of the bulk edits over the listed items and tells the result.
#include "BrowserPane.h"

#include "Alerts.h"
#include "BrowserOwner.h"
#include "BrowserSort.h"
#include "DiagnosticsLog.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "RenameAttributePane.h"
#include "StringList.h"
#include "TextEditField.h"
#include "WellKnownFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kReportNameAttempts = 100;

// A text still holding "..." is one of the pane's placeholders: nothing chosen.
bool attributeChoiceMade(const SimpleString& text)
{
    return !text.isEmpty() && !std::strstr(text.text(), "...");
}

// Creates a new, empty report file "<random>.txt" in the temporary folder, never one
// that exists already; false when none could be made.
bool createReportFile(SimpleString& path)
{
    // Each attempt draws a new random name, and only a name already taken leads to another one.
    for (int attempt = 0; attempt < kReportNameAttempts; ++attempt) {
        SimpleString name("", SimpleString::zeroed);
        // The mask keeps 31 bits, so the number is not negative and the name has no minus sign.
        name.appendFormat("%d.txt", int(browserRandom() & 0x7fffffffu));
        temporaryPath(path, name.text());
        // O_EXCL makes the check for an existing file and the creation one step, so no other
        // program can take the name in between. Mode 0600 keeps the report readable and writable
        // for the user alone.
        const int fd = ::open(path.text(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // Other errors, such as a folder that cannot be written, would not go away with another
        // name.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

void BrowserPane::setAttributeToolsPane(RenameAttributePane* pane)
{
    attributeToolsPane_ = pane;
}

void BrowserPane::toggleAttributeTools()
{
    // The pane is made on first use and kept in attributeToolsPane_, so later calls only switch
    // its content.
    if (!attributeToolsPane_) {
        // Over the level columns, below the browser's top row of controls.
        auto* pane = new RenameAttributePane(browserIndex_, originX() + 24, originY() + 118, this);
        addView(static_cast<GOPane*>(pane));
        setAttributeToolsPane(pane);
    }
    // Page 1 counts as open, so the content is hidden on that page and shown on any other.
    const bool open = attributeToolsPane_->getCurrentPage() != 1;
    attributeToolsPane_->showContent(open, getController());
    setDirty();
}

bool BrowserPane::askAttributeTool(const SimpleString& question)
{
    // Only the answer 1 counts as consent; with any other result the calling tool returns without
    // editing.
    return QuestionBox(0).askCautionWithString(question) == 1;
}

void BrowserPane::noticeChangedItems(const char* format, std::int32_t count)
{
    SimpleString notice("", SimpleString::zeroed);
    // The format must take exactly one integer, since the count is the only argument passed to it.
    notice.appendFormat(format, count);
    showNotice(notice.text(), "Notice");
}

void BrowserPane::runAttributeTool(std::int32_t tool)
{
    RenameAttributePane* pane = attributeToolsPane_;
    // Numbers 6 and 11 have no tool. Without this check they would reach the tag code below the
    // switch, as 7 to 10 do.
    if (!pane || tool < 1 || tool > 13 || tool == 6 || tool == 11)
        return;
    SimpleString first("", SimpleString::zeroed);
    SimpleString second("", SimpleString::zeroed);
    SimpleString question("", SimpleString::zeroed);
    switch (tool) {
    case 1: {
        RenameAttributePane::chosenText(pane->assignmentTypeMenu(), first);
        RenameAttributePane::chosenText(pane->oldAssignmentMenu(), second);
        SimpleString renamedText("", SimpleString::zeroed);
        pane->newAssignmentField()->getText(renamedText);
        // Points into renamedText, which therefore has to stay alive and unchanged until the edit
        // is done.
        const char* renamed = renamedText.text();
        // Only a missing type stops the tool here; the old and new assignment names go on
        // unchecked to the question and the edit.
        if (first.isEmpty())
            return;
        question.appendFormat("Change assignment name %s to %s?", second.text(), renamed);
        if (!askAttributeTool(question))
            return;
        const std::int32_t count = renameAssignment(first.text(), second.text(), renamed);
        // Queued after the edit and only when the user agreed, so a refusal leaves the index as it
        // is.
        queueIndexRebuild(false, true);
        noticeChangedItems("Changed %d items", count);
        return;
    }
    case 2:
    case 13:
        writeAttributeReport(tool == 13);
        return;
    case 3: {
        RenameAttributePane::chosenText(pane->oldTypeMenu(), first);
        SimpleString renamedText("", SimpleString::zeroed);
        pane->newTypeField()->getText(renamedText);
        const char* renamed = renamedText.text();
        // An empty new name ends the tool without a message, before the question is asked.
        if (!*renamed)
            return;
        question.appendFormat("Change type name %s to %s?", first.text(), renamed);
        if (!askAttributeTool(question))
            return;
        const std::int32_t count = renameType(first.text(), renamed);
        queueIndexRebuild(false, true);
        noticeChangedItems("Changed %d items", count);
        return;
    }
    case 4:
        // A missing sort menu is treated like a wrong setting, and the check comes before the
        // question so that nobody confirms a repair that cannot run.
        if (!sortMenu_ || sortMenu_->getSelectedIndex() != 0) {
            showNotice("Must set the Sort menu to 'Featured' before repairing featured order", "Notice");
            return;
        }
        if (!askAttributeTool(SimpleString("Repair Featured order?")))
            return;
        repairListed(0);
        showNotice("Finished repairing featured order", "Notice");
        return;
    case 5: {
        RenameAttributePane::chosenText(pane->deleteTypeMenu(), first);
        if (first.isEmpty())
            return;
        question.append("Delete all attributes of type ");
        question.appendFormat("%s?", first.text());
        if (!askAttributeTool(question))
            return;
        const std::int32_t count = deleteType(first.text());
        queueIndexRebuild(false, true);
        SimpleString notice("", SimpleString::zeroed);
        // Built here because noticeChangedItems() can only fill in a count, and this text names
        // the type as well.
        notice.appendFormat("Deleted type %s from %d items", first.text(), count);
        showNotice(notice.text(), "Notice");
        return;
    }
    case 12:
        if (!askAttributeTool(SimpleString("Repair Osc Type attrib of all listed patches?")))
            return;
        repairListed(1);
        showNotice("Finished repairing  Osc Type attrib", "Notice");
        return;
    default:
        break;
    }
    // Tools 7 to 10: the tag of the add/remove section on the selected or every listed item.
    RenameAttributePane::chosenText(pane->tagTypeMenu(), first);
    RenameAttributePane::chosenText(pane->tagAssignmentMenu(), second);
    if (!attributeChoiceMade(first) || !attributeChoiceMade(second)) {
        showNotice("Must choose a Type name and Assignment name before using the add/remove tag tool", "Notice");
        return;
    }
    // The four numbers combine two choices: 7 removes from and 8 adds to the selected item, 9
    // removes from and 10 adds to the listed ones. Unlike the other edits, these run without a
    // question.
    const bool add = tool == 8 || tool == 10;
    const bool selectedOnly = tool == 7 || tool == 8;
    ListPane* list = itemList();
    // Read before the tag is changed, because refreshLevelsFrom() may leave another row selected.
    const std::int32_t selectedRow = list ? list->selectedRow() : -1;
    const std::int32_t count = addOrRemoveTag(first.text(), second.text(), add, selectedOnly ? 1 : 0, true);
    // A negative count skips the refill and the notice. A count of 0 or 1 refills without a
    // notice, so tagging one item after another is not held up by a message.
    if (count >= 0) {
        refreshLevelsFrom(0);
        if (count > 1)
            noticeChangedItems("Changed %d items", count);
    }
    // Tagging item by item: the selection moves on while the browser is in the window.
    if (selectedOnly && getFrame()) {
        // The refill chose anew; the step goes on from the row just tagged.
        if (list && selectedRow >= 0 && selectedRow < list->lineCount())
            list->select(selectedRow, 1);
        stepSelection(true);
    }
}

void BrowserPane::writeAttributeReport(bool soundSources)
{
    if (!browserIndex_)
        return;
    Index* patchIndex = nullptr;
    StringList chosen;
    // The conditions of the sound source report are checked before the file is created, so a
    // refused report leaves no empty file behind.
    if (soundSources) {
        LibraryIndex* first = browserIndex_->libraryCount() > 0 ? browserIndex_->libraryAt(0) : nullptr;
        if (!first || std::strcmp(first->extension.text(), "zmap") != 0) {
            showNotice("This report only works from Soundsource browser", "Notice");
            return;
        }
        // The cast is not checked at run time, so the owner's patch data must be an Index or null.
        patchIndex = owner_ ? static_cast<Index*>(owner_->getPatchData()) : nullptr;
        if (!patchIndex) {
            showNotice("Unable to generate report: cannot find patch data", "Notice");
            return;
        }
        selectedColumnTexts(0, chosen);
        // A first text starting with "All" counts as no single library. Only this first text goes
        // into the report, even when more are selected.
        if (chosen.count() == 0 || std::strncmp(chosen.textAt(0), "All", 3) == 0) {
            showNotice("Select a single SS library before running this tool", "Notice");
            return;
        }
    }
    SimpleString path("", SimpleString::zeroed);
    // A failure here is only logged; the user sees no notice and nothing is opened.
    if (!createReportFile(path)) {
        logMessage("attribute report: no report file could be made in the temporary folder");
        return;
    }
    if (soundSources)
        browserIndex_->writeSoundSourceUseReport(SimpleString(chosen.textAt(0)), *patchIndex, path, nullptr);
    else
        browserIndex_->writeTagReport(path, nullptr);
    // Opened even when the report could not be written: the empty file says so.
    openFileUrl(path.text());
}
