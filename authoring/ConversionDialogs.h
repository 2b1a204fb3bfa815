#pragma once
// How a conversion talks to the sound designer: notices in the master
// engine's slots, the "Caution" question before phase two, the closing alert
// and the choice of a folder. The conversion code calls only this; the editor
// answers through the toolkit's panels (ToolkitConversionDialogs) and the
// command-line tool from its flags (ConsoleConversionDialogs), so that every
// conversion also runs on a machine without a screen.
class SimpleString;

class ConversionDialogs {
public:
    virtual ~ConversionDialogs() = default;
    // Slot 0 information, slot 1 failures (as the notice board's slots).
    virtual void postNotice(const char* text, int slot) = 0;
    // The "Caution" question with OK and Cancel; true for OK.
    virtual bool askCaution(const SimpleString& message) = 0;
    // A question with the given title and OK and Cancel; true for OK.
    virtual bool askQuestion(const char* title, const SimpleString& message) = 0;
    // Shows a report file to the sound designer (the system's viewer).
    virtual void showFile(const char* path) = 0;
    // An alert with one OK button.
    virtual void showAlert(const char* title, const char* message) = 0;
    // A folder to choose, starting at startFolder; true with the chosen path.
    virtual bool chooseFolder(const char* title, const SimpleString& startFolder, SimpleString& chosen) = 0;
};
