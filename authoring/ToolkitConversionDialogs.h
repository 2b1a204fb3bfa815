#pragma once
// The editor's answers to a conversion: notices go to the master engine's
// notice board (shown when the editor next runs its idle work), the question
// and the closing alert are the toolkit's panels, and folders come from its
// file chooser.
#include "ConversionDialogs.h"

class NoticeBoard;

namespace kit {
class Frame;
}

class ToolkitConversionDialogs : public ConversionDialogs {
public:
    // board may be null (notices are then dropped); frame may be null.
    ToolkitConversionDialogs(NoticeBoard* board, kit::Frame* frame) : board_(board), frame_(frame) {}

    void postNotice(const char* text, int slot) override;
    bool askCaution(const SimpleString& message) override;
    void showAlert(const char* title, const char* message) override;
    bool askQuestion(const char* title, const SimpleString& message) override;
    // Opens the file with the system.
    void showFile(const char* path) override;
    bool chooseFolder(const char* title, const SimpleString& startFolder, SimpleString& chosen) override;

private:
    NoticeBoard* board_;
    kit::Frame* frame_;
};
