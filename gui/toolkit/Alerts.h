#pragma once
// The editor's modal messages: alerts with one "OK" button, notices, questions with two
// buttons, and the file chooser. Panels appear on the main thread only; the switch
// `alertsEnabled` silences alerts, notices and questions while an operation must run
// without stopping for one.
#include <cstdint>

class SimpleString;
class StringList;

namespace kit {
class FileSelector;
class Frame;
}

// 1 at load. At 0 alerts and notices are not shown and questions answer 1 without
// asking. Main thread only.
extern std::int32_t alertsEnabled;

// A notice panel with the title and the single button "OK". Nothing for an empty
// message, with alerts off, or off the main thread.
void showNotice(const char* message, const char* title);

class AlertReporter {
public:
    AlertReporter() = default;
    virtual ~AlertReporter() = default;
    // The panel with "OK" on the main thread (whatever alertsEnabled says); 0.
    virtual std::int32_t show(const SimpleString& title, const SimpleString& message);
    // 1 at once with alerts off; otherwise show through the table (a derived reporter's
    // show is used) and its result.
    virtual std::int32_t showAlert(const char* title, const char* message);
    // show titled "Error"; not silenced by alertsEnabled.
    virtual std::int32_t error(const SimpleString& message);
    virtual std::int32_t error(const char* message);
    // showNotice titled "Notice"; 0.
    virtual std::int32_t notice(const SimpleString& message);
};

class QuestionBox {
public:
    // Button sets: 0 "OK"/"Cancel", 1 "Yes"/"No", any other "Continue"/"Cancel".
    explicit QuestionBox(std::int32_t buttonSet) : buttonSet_(buttonSet) {}
    // 1 when the first (default) button was chosen, else 0. With alerts off 1 without
    // asking; off the main thread 0 without asking.
    std::int32_t ask(const SimpleString& title, const SimpleString& message);
    // The question titled "Caution".
    std::int32_t askCautionWithString(const SimpleString& message);
    std::int32_t askCaution(const char* message);
    std::int32_t getButtonSet() const { return buttonSet_; }

private:
    std::int32_t ask(const char* title, const char* message);
    std::int32_t buttonSet_;
};

// Opens the kit's file selector for a frame: existing files or a folder to open, a name
// to save under. Each call makes and releases its own selector. Off the main thread
// nothing opens and nothing is chosen.
class FileChooser {
public:
    explicit FileChooser(kit::Frame* frame) : frame_(frame) {}
    ~FileChooser();
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // Files (or with `folder` a folder) to open. `extension` (without the dot) and
    // `extensions` filter; `startPath` proposes the place; with `outList` several files
    // may be chosen and each is appended once. `outPath` receives the first chosen path.
    // True when something was chosen.
    bool run(SimpleString& outPath, const char* extension, std::int32_t folder, const SimpleString* startPath,
             const char* title, const StringList* extensions, StringList* outList);
    // A name to save under: the start path proposes the folder and the name; the
    // extension is appended to a chosen name that does not end with it. With `folder`
    // the folders above the start path are made first.
    bool chooseSaveFile(SimpleString& outPath, const char* extension, const SimpleString* startPath,
                        const char* title, std::int32_t folder);
    // chooseSaveFile again until the name neither starts a component with a dash nor
    // holds a character a file name cannot hold; 1 chosen, 0 cancelled.
    std::int32_t chooseFileName(SimpleString& outPath, const char* extension, const SimpleString* startPath,
                                const char* title, std::int32_t folder);

    kit::FileSelector* getSelector() const { return selector_; }

private:
    void releaseSelector();

    kit::FileSelector* selector_ = nullptr;
    kit::Frame* frame_;
};
