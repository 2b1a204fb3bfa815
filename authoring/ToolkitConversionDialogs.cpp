/*
 * Puts a conversion's questions, notices and files before the user through the toolkit's panels
 * and the system. The panels are local to their call, so nothing is kept between calls except the
 * board and frame pointers, which are borrowed and not deleted here.
 */
#include "ToolkitConversionDialogs.h"

#include "Alerts.h"
#include "NoticeBoard.h"
#include "PlatformServices.h"
#include "SimpleString.h"

void ToolkitConversionDialogs::postNotice(const char* text, int slot)
{
    if (board_)
        board_->postText(text, slot);
}

bool ToolkitConversionDialogs::askCaution(const SimpleString& message)
{
    QuestionBox box(0);  // OK and Cancel
    // Only an answer of 1 counts as consent; whatever else the panel returns becomes false.
    return box.askCautionWithString(message) == 1;
}

void ToolkitConversionDialogs::showAlert(const char* title, const char* message)
{
    AlertReporter reporter;
    reporter.showAlert(title, message);
}

bool ToolkitConversionDialogs::chooseFolder(const char* title, const SimpleString& startFolder, SimpleString& chosen)
{
    FileChooser chooser(frame_);
    return chooser.run(chosen, nullptr, 1, &startFolder, title, nullptr, nullptr);
}

bool ToolkitConversionDialogs::askQuestion(const char* title, const SimpleString& message)
{
    QuestionBox box(0);  // OK and Cancel
    return box.ask(SimpleString(title), message) == 1;
}

void ToolkitConversionDialogs::showFile(const char* path)
{
    openFileUrl(path);
}
