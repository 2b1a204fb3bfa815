#pragma once
// The command-line tool's answers to a conversion: notices and alerts are
// lines on its output streams, the question is answered by a flag given
// beforehand, and the folder is the one the command line named.
#include "ConversionDialogs.h"
#include "SimpleString.h"

#include <cstdio>

class ConsoleConversionDialogs : public ConversionDialogs {
public:
    // out takes notices of slot 0 and alerts, errors those of slot 1.
    ConsoleConversionDialogs(std::FILE* out, std::FILE* errors) : out_(out), errors_(errors) {}

    // The answer to the "Caution" question (no answer given: Cancel).
    void setContinueAnswer(bool answer) { continueAnswer_ = answer; }
    // The folder chooseFolder answers (none given: nothing is chosen).
    void setFolder(const char* folder) { folder_.assign(folder ? folder : ""); }

    void postNotice(const char* text, int slot) override;
    bool askCaution(const SimpleString& message) override;
    void showAlert(const char* title, const char* message) override;
    // Answered like the "Caution" question (--yes).
    bool askQuestion(const char* title, const SimpleString& message) override;
    // Prints the report's path and its text.
    void showFile(const char* path) override;
    bool chooseFolder(const char* title, const SimpleString& startFolder, SimpleString& chosen) override;

private:
    std::FILE* out_;
    std::FILE* errors_;
    bool continueAnswer_ = false;
    SimpleString folder_{""};
};
