/*
 * Shows modal notices, errors and questions, and runs the file selector for opening and saving.
 * Every route to a panel first tests for the main thread; notices, alerts and questions also obey
 * the shared switch alertsEnabled, while show, error and the file chooser do not. The question
 * overloads all end in the private ask. In the chooser each call builds a selector, runs it,
 * copies the chosen paths out and then releases it, and chooseFileName repeats chooseSaveFile
 * until the name passes its checks.
 */
#include "Alerts.h"

#include "DiskQueries.h"
#include "FileOperations.h"
#include "ModalResponder.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "SimpleString.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <cstring>
#include <memory>

std::int32_t alertsEnabled = 1;

namespace {

const char* const kDashNotice = "File name cannot start with a - dash.";
const char* const kCharacterNotice = "File name cannot contain the following characters: ?|<*:>";

// A path text as a new string, or null; the caller owns it.
std::unique_ptr<SimpleString> owned(SimpleString* s)
{
    return std::unique_ptr<SimpleString>(s);
}

} // namespace

void showNotice(const char* message, const char* title)
{
    if (!message || !message[0] || alertsEnabled == 0)
        return;
    if (!isMainThread())
        return;
    showNoticePanel(title ? title : "", message);
}

// ---- AlertReporter ------------------------------------------------------------------------

std::int32_t AlertReporter::show(const SimpleString& title, const SimpleString& message)
{
    // Off the main thread the message is dropped, and the result is 0 either way, so a caller
    // cannot tell whether the panel appeared.
    if (isMainThread())
        showNoticePanel(title.text(), message.text());
    return 0;
}

std::int32_t AlertReporter::showAlert(const char* title, const char* message)
{
    // 1 marks a silenced alert; the show of this class answers 0.
    if (alertsEnabled == 0)
        return 1;
    const SimpleString t(title ? title : "");
    const SimpleString m(message ? message : "");
    return show(t, m);
}

std::int32_t AlertReporter::error(const SimpleString& message)
{
    return show(SimpleString("Error"), message);
}

std::int32_t AlertReporter::error(const char* message)
{
    return show(SimpleString("Error"), SimpleString(message ? message : ""));
}

std::int32_t AlertReporter::notice(const SimpleString& message)
{
    showNotice(message.text(), "Notice");
    return 0;
}

// ---- QuestionBox ----------------------------------------------------------------------------

std::int32_t QuestionBox::ask(const char* title, const char* message)
{
    // Tested before the thread, so with alerts off a question asked from another thread also
    // answers 1, not 0.
    if (alertsEnabled == 0)
        return 1;
    if (!isMainThread())
        return 0;
    // The panel answers 1 for its first button; any other result counts as a refusal.
    return showAlertPanel(title, message, buttonSet_) == 1 ? 1 : 0;
}

std::int32_t QuestionBox::ask(const SimpleString& title, const SimpleString& message)
{
    return ask(title.text(), message.text());
}

std::int32_t QuestionBox::askCautionWithString(const SimpleString& message)
{
    return ask("Caution", message.text());
}

std::int32_t QuestionBox::askCaution(const char* message)
{
    // Null becomes an empty text here because the private ask passes its pointers on unchecked.
    return ask("Caution", message ? message : "");
}

// ---- FileChooser ----------------------------------------------------------------------------

FileChooser::~FileChooser()
{
    releaseSelector();
}

void FileChooser::releaseSelector()
{
    if (selector_) {
        // The chooser gives up its reference and clears the pointer, so a second release, such as
        // the destructor's, does nothing.
        selector_->forget();
        selector_ = nullptr;
    }
}

bool FileChooser::run(SimpleString& outPath, const char* extension, std::int32_t folder,
                      const SimpleString* startPath, const char* title, const StringList* extensions,
                      StringList* outList)
{
    if (!isMainThread())
        return false;
    SimpleString start;
    if (startPath) {
        // The two folders above the start path, outermost first, where the path has them.
        if (auto holder = owned(parentFolder(startPath->text()))) {
            // For "/a/b/c.xml" this makes "/a" and the next step "/a/b"; the outer folder comes
            // first so that the inner one has a place to go. Levels further up are not made here.
            if (auto above = owned(parentFolder(holder->text())))
                makeFolder(above->text());
            makeFolder(holder->text());
        }
    }
    // A null and an empty start path both fall back to the application support folder.
    if (startPath && !startPath->isEmpty())
        start.assign(startPath->text());
    else
        applicationSupportPath(start, "", 1);

    // A selector can still be held here after a chooseSaveFile that ended early.
    releaseSelector();
    selector_ = new kit::FileSelector(frame_, folder ? kit::FileSelector::kSelectDirectory
                                                     : kit::FileSelector::kSelectFile);
    // A list takes precedence over the single extension and sets no default extension.
    if (extensions) {
        for (int i = 0; i < extensions->count(); ++i)
            selector_->addFileExtension(extensions->textAt(i), extensions->textAt(i));
    } else if (extension) {
        selector_->addFileExtension(extension, extension);
        selector_->setDefaultExtension(extension);
    }
    // The selector needs a folder: the start itself if it is one, else the folder holding it, else
    // the desktop.
    if (isFolder(start.text())) {
        selector_->setInitialDirectory(start.text());
    } else if (auto holder = owned(parentFolder(start.text()))) {
        selector_->setInitialDirectory(holder->text());
    } else {
        SimpleString desktop;
        desktopFolder(desktop);
        selector_->setInitialDirectory(desktop.text());
    }
    selector_->setTitle(title ? title : folder ? "Choose a directory" : "Choose a file");
    selector_->setAllowMultiFileSelection(outList != nullptr);

    bool chosen = false;
    // Both tests are needed before file 0 is read; on a cancel outPath and outList stay as they
    // were.
    if (selector_->runModal() && selector_->getNumSelectedFiles() > 0) {
        outPath.assign(selector_->getSelectedFile(0));
        // The list also receives the first file, which outPath already holds.
        if (outList)
            for (int i = 0; i < selector_->getNumSelectedFiles(); ++i)
                outList->addIfAbsent(selector_->getSelectedFile(i), 0);
        chosen = true;
    }
    releaseSelector();
    return chosen;
}

bool FileChooser::chooseSaveFile(SimpleString& outPath, const char* extension, const SimpleString* startPath,
                                 const char* title, std::int32_t folder)
{
    if (!isMainThread())
        return false;
    const char* ext = extension ? extension : "";
    // Here the flag only asks for the folders to be made; the selector still asks for a file name.
    if (folder && startPath)
        makeParentFolders(startPath->text(), 4);
    SimpleString start;
    if (startPath)
        start.assign(startPath->text());
    else
        applicationSupportPath(start, "", 1);

    releaseSelector();
    selector_ = new kit::FileSelector(frame_, kit::FileSelector::kSelectSaveFile);
    selector_->addFileExtension(ext, ext);
    selector_->setDefaultExtension(ext);
    auto holder = owned(parentFolder(start.text()));
    if (!holder)
        return false;  // the selector stays until the next call releases it
    selector_->setInitialDirectory(holder->text());
    selector_->setTitle(title ? title : "Choose a file, or type in a file name");
    if (startPath) {
        // The text after the last separator; a path without one proposes no name.
        if (const char* name = findLastPathSeparator(startPath->text(), 0))
            selector_->setDefaultSaveName(name);
    }
    selector_->setAllowMultiFileSelection(false);
    if (!selector_->runModal() || selector_->getNumSelectedFiles() < 1) {
        releaseSelector();
        return false;
    }
    outPath.assign(selector_->getSelectedFile(0));
    // The chosen path has been copied into outPath by now, so the selector can go.
    releaseSelector();
    // With "xml", a chosen "Lead" becomes "Lead.xml" and "Lead.xml" stays as it is.
    if (!outPath.endsWith(ext)) {
        outPath.append(".");
        outPath.append(ext);
    }
    return true;
}

std::int32_t FileChooser::chooseFileName(SimpleString& outPath, const char* extension,
                                         const SimpleString* startPath, const char* title, std::int32_t folder)
{
    for (;;) {
        // Each round starts from the same startPath, so a refused name is not proposed again.
        // After a refusal followed by a cancel, outPath still holds the refused path; callers must
        // go by the result.
        if (!chooseSaveFile(outPath, extension, startPath, title, folder))
            return 0;
        bool refused = false;
        // The search covers the whole path, so a folder such as "/a/-b/" is refused as well as a
        // file name. With alerts off the notice is silent but the name is still refused.
        if (outPath.find("/-") >= 0 || outPath.find("\\-") >= 0) {
            showNotice(kDashNotice, "Notice");
            refused = true;
        }
        auto name = owned(pathWithoutExtension(outPath.text()));
        // Runs even after the dash notice, so one name can bring up both notices before the
        // chooser opens again.
        if (!isValidFileName(name ? name->text() : "", nullptr)) {
            showNotice(kCharacterNotice, "Notice");
            refused = true;
        }
        if (!refused)
            return 1;
    }
}
