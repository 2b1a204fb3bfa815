/*
 * Answers a conversion's notices and questions with nobody at the keyboard: text goes to two
 * output streams, and the replies are the flag and the folder set before the run. No call reads
 * input, so none waits. A null stream only drops its text and never changes an answer.
 */
#include "ConsoleConversionDialogs.h"

void ConsoleConversionDialogs::postNotice(const char* text, int slot)
{
    std::FILE* stream = slot == 1 ? errors_ : out_;
    // Empty text prints nothing, so an empty message leaves no bare "Error: " line.
    if (stream && text && *text)
        std::fprintf(stream, "%s%s\n", slot == 1 ? "Error: " : "", text);
}

bool ConsoleConversionDialogs::askCaution(const SimpleString& message)
{
    if (out_) {
        std::fprintf(out_, "Caution: %s\n", message.text());
        std::fprintf(out_, "Answered %s\n", continueAnswer_ ? "OK (--yes)" : "Cancel (no --yes given)");
    }
    return continueAnswer_;
}

void ConsoleConversionDialogs::showAlert(const char* title, const char* message)
{
    if (out_)
        std::fprintf(out_, "%s: %s\n", title ? title : "", message ? message : "");
}

bool ConsoleConversionDialogs::chooseFolder(const char* title, const SimpleString& startFolder, SimpleString& chosen)
{
    (void)startFolder;
    // Without a folder the call acts like a cancelled chooser: false, with chosen left untouched.
    if (folder_.isEmpty()) {
        if (errors_)
            std::fprintf(errors_, "Error: %s: no folder given\n", title ? title : "");
        return false;
    }
    chosen.copyFrom(folder_);
    return true;
}

bool ConsoleConversionDialogs::askQuestion(const char* title, const SimpleString& message)
{
    if (out_) {
        std::fprintf(out_, "%s %s\n", title ? title : "", message.text());
        std::fprintf(out_, "Answered %s\n", continueAnswer_ ? "OK (--yes)" : "Cancel (no --yes given)");
    }
    return continueAnswer_;
}

void ConsoleConversionDialogs::showFile(const char* path)
{
    if (!out_)
        return;
    std::fprintf(out_, "Report: %s\n", path);
    // A report that cannot be opened leaves just its path line.
    if (std::FILE* file = std::fopen(path, "r")) {
        char buffer[4096];
        std::size_t got;
        // Copies by byte count, so the report's text is never taken as a format.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            std::fwrite(buffer, 1, got, out_);
        std::fclose(file);
    }
}
