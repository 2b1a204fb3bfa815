#pragma once
// Modal questions to the user: option menus, alert panels and file selectors all get
// their answers from one process-wide responder. The default shows them in the window
// on screen when there is one (menus as lists, panels and selectors as modal panels
// answered by the musician; ScreenPanels.h), and otherwise answers as a window-less
// process must: menus and selectors are cancelled, panels answer their first button,
// and the panel's text goes to standard error. A process whose environment sets
// BRASTEL_PANELS_ON_STDERR (tests of other things that drive a window on screen) has
// its panels and selectors answered that way too. Tests install a scripted responder
// with queued answers that records every request; on screen a responder that opens
// menus as lists in the frame takes the answer from the next click.
//
// Modal calls are made on the main thread only; from any other thread they are
// refused at once with the cancel answer, so no thread but the main one ever waits.
#include "KitTypes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kit {

class FileSelector;
class Frame;
class MenuListView;
class OptionMenu;
class View;

enum : std::int32_t {
    kModalCancel = -1,
    kModalPending = -2,  // the answer comes later (a menu opened on screen)
};

class ModalResponder {
public:
    virtual ~ModalResponder() = default;
    // The entry position chosen in the menu, kModalCancel, or kModalPending when the
    // responder will call OptionMenu::takeChoice later.
    virtual std::int32_t chooseMenuEntry(OptionMenu& menu);
    // The number of the button chosen (0 the first), or kModalCancel.
    virtual std::int32_t runPanel(const std::string& title, const std::string& message,
                                  const std::vector<std::string>& buttons);
    // True with the chosen paths, false when nothing was chosen.
    virtual bool runFileSelector(FileSelector& selector, std::vector<std::string>& paths);
};

// Null restores the default. The responder is not owned.
void setModalResponder(ModalResponder* responder);
ModalResponder& modalResponder();
// Asks the responder for the menu's choice; the menu counts as open meanwhile.
std::int32_t askMenuChoice(OptionMenu& menu);
// The menu counts as open while the scope lasts: a choice is delivered within it, so
// that nothing the listeners do takes the chosen entry away under the menu.
class MenuOpenScope {
public:
    explicit MenuOpenScope(const OptionMenu& menu);
    ~MenuOpenScope();
    MenuOpenScope(const MenuOpenScope&) = delete;
    MenuOpenScope& operator=(const MenuOpenScope&) = delete;

private:
    const OptionMenu* outer_;
};
// Whether the menu, or a submenu behind one of its entries, is open now: being
// answered by the responder, or shown as a list on screen. Main thread.
bool isMenuOpen(const OptionMenu& menu);

// Answers from a queue, in order; a request whose kind does not match the next answer,
// or that finds the queue empty, gets the default answer and leaves the queue alone.
class ScriptedResponder : public ModalResponder {
public:
    struct Request {
        std::string kind;  // "menu", "panel" or "file"
        std::string title;  // panel and file selector titles
        std::string message;  // the panel's text; a file selector's initial folder
        std::vector<std::string> entries;  // menu titles ("-" for separators), panel buttons, file extensions
    };

    void queueMenuEntry(std::int32_t position);
    void queueMenuCancel();
    void queueButton(std::int32_t button);
    void queuePaths(const std::vector<std::string>& paths);
    void queueFileCancel();
    std::size_t pendingAnswers() const { return answers_.size(); }
    const std::vector<Request>& requests() const { return requests_; }

    std::int32_t chooseMenuEntry(OptionMenu& menu) override;
    std::int32_t runPanel(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons) override;
    bool runFileSelector(FileSelector& selector, std::vector<std::string>& paths) override;

private:
    struct Answer {
        std::string kind;
        std::int32_t number = kModalCancel;
        std::vector<std::string> paths;
    };
    bool take(const char* kind, Answer& answer);

    std::deque<Answer> answers_;
    std::vector<Request> requests_;
};

// On screen: a menu opens as a list drawn into its frame (as the frame's modal view),
// below the menu (with the popup style, with the current entry over the menu; side by
// side for horizontal menus), and the next click chooses the entry under it (or
// cancels, outside the list). An
// entry with a submenu opens the submenu's list in its place. Panels and file
// selectors keep the default answers.
class ScreenResponder : public ModalResponder {
public:
    ScreenResponder() = default;
    ~ScreenResponder() override;
    std::int32_t chooseMenuEntry(OptionMenu& menu) override;
    // The list now open, or null.
    View* openList() const;
    // Closes the open list without a choice.
    void closeList();

private:
    friend class MenuListView;
    void listClicked(std::int32_t position);
    std::int32_t openIn(OptionMenu& menu, Frame* frame, const Rect& anchor);

    MenuListView* list_ = nullptr;
    MenuListView* retired_ = nullptr;
    OptionMenu* menu_ = nullptr;
};

// A modal alert panel: the button number chosen (0 the first), or kModalCancel off the
// main thread.
std::int32_t runAlertPanel(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons);
// Routes the platform's alert panels (those the foundation library shows) to the
// responder.
void connectPlatformPanels();

// Where a file selector looks and what it offers; `runModal` asks the responder.
class FileSelector : public RefCounted {
public:
    enum Style { kSelectFile, kSelectDirectory, kSelectSaveFile };
    FileSelector(void* frame, Style style);

    Style getStyle() const { return style_; }
    void* getFrame() const { return frame_; }
    void addFileExtension(const std::string& extension, const std::string& description);
    const std::vector<std::string>& getExtensions() const { return extensions_; }
    const std::vector<std::string>& getExtensionDescriptions() const { return descriptions_; }
    void setDefaultExtension(const std::string& extension) { defaultExtension_ = extension; }
    const std::string& getDefaultExtension() const { return defaultExtension_; }
    void setInitialDirectory(const std::string& path) { initialDirectory_ = path; }
    const std::string& getInitialDirectory() const { return initialDirectory_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& getTitle() const { return title_; }
    void setAllowMultiFileSelection(bool on) { multiple_ = on; }
    bool getAllowMultiFileSelection() const { return multiple_; }
    void setDefaultSaveName(const std::string& name) { defaultSaveName_ = name; }
    const std::string& getDefaultSaveName() const { return defaultSaveName_; }

    // True when something was chosen. Off the main thread: false at once. Only the
    // first path is kept unless several files are allowed.
    bool runModal();
    int getNumSelectedFiles() const { return int(selected_.size()); }
    const char* getSelectedFile(int index) const;

private:
    void* frame_;
    Style style_;
    std::vector<std::string> extensions_;
    std::vector<std::string> descriptions_;
    std::string defaultExtension_;
    std::string initialDirectory_;
    std::string title_;
    std::string defaultSaveName_;
    bool multiple_ = false;
    std::vector<std::string> selected_;
};

} // namespace kit
