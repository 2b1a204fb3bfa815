// The two checks the main window runs once as it is built: that the shared data
// folder can be found (else the user points at it and the maker's folder gets a link
// to it) and writable, and that a newer factory default multi replaces the user's
// default multi, keeping what the user asks to keep.
#include "MasterPane.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Frame.h"
#include "PlatformServices.h"
#include "SimpleString.h"
#include "WellKnownFolders.h"

#include <cstdint>
#include <unistd.h>

namespace {

constexpr const char* kMakerFolder = "Quillmont";
constexpr const char* kDataFolderName = "MORVA";
// Up to depth 3: four choosers in all.
constexpr int kLastRetryDepth = 2;

// X holds this product's data: X/product/Soundsources exists (an archive or a link
// file counts as a folder).
bool holdsProductData(const SimpleString& folder, const char* productName)
{
    if (folder.isEmpty())
        return false;
    SimpleString probe(folder.text());
    probe.append("/");
    probe.append(productName ? productName : "");
    probe.append("/Soundsources");
    return pathExists(probe.text()) != 0;
}

struct RetainQuestion {
    const char* text;
    std::uint32_t bit;
};

// In the order asked; the last three only when every question is asked.
const RetainQuestion kRetainQuestions[] = {
    {"New version of default multi detected.  Installing it.  Keep your original Automation enablings and MIDI "
     "learnings?",
     1u << 29},
    {"Keep your original Tuning Scales?", 1u << 2},
    {"Keep your original Velocity Curves?", 1u << 4},
    {"Keep your original Mod Matrix?", 1u << 9},
    {"Keep your original Arpeggiator?", 1u << 1},
    {"Keep your original Envelopes?", 1u << 12},
};
constexpr int kShortQuestionCount = 3;

} // namespace

bool MasterPane::removableDriveHintApplies(int major, int minor)
{
    return major >= 11 || (major == 10 && minor >= 15);
}

void MasterPane::dataFolderLinkPath(SimpleString& out)
{
    applicationSupportPath(out, kMakerFolder, 1);
    out.append("/");
    out.append(kDataFolderName);
}

void MasterPane::locateDataFolder(const char* productName, int depth)
{
    SimpleString link("", SimpleString::zeroed);
    dataFolderLinkPath(link);
    SimpleString resolved(link.text());
    resolveSymbolicLink(resolved);
    if (!holdsProductData(resolved, productName)) {
        bool look = true;
        if (depth == 0) {
            QuestionBox question(0);
            look = question.askCaution("MORVA Folder not found. Would you like to locate it?") == 1;
        }
        if (look) {
            SimpleString start("", SimpleString::zeroed);
            applicationSupportPath(start, "", 0);
            SimpleString chosen("", SimpleString::zeroed);
            FileChooser chooser(getFrame());
            if (!chooser.run(chosen, nullptr, 1, &start, "Choose a directory", nullptr, nullptr))
                chosen.assign("");
            SimpleString target("", SimpleString::zeroed);
            if (holdsProductData(chosen, productName)) {
                target.assign(chosen.text());
            } else {
                SimpleString inner(chosen.text());
                inner.append("/");
                inner.append(kDataFolderName);
                if (!chosen.isEmpty() && holdsProductData(inner, productName))
                    target.assign(inner.text());
            }
            if (target.isEmpty()) {
                SimpleString message(chosen.text());
                message.append(" is not a valid MORVA folder");
                AlertReporter().error(message);
                if (depth <= kLastRetryDepth)
                    locateDataFolder(productName, depth + 1);
            } else {
                // A real folder at L is no link: unlink refuses it, and so does the link.
                ::unlink(link.text());
                if (makeSymbolicLink(target.text(), link.text()) == 1) {
                    AlertReporter().notice(SimpleString(
                        "Link succesfully created. Restart your host application to begin using this MORVA folder."));
                } else {
                    logMessage("Data folder link %s -> %s failed", link.text(), target.text());
                    AlertReporter().error("Sorry, link creation failed.");
                }
            }
        }
    }
    checkDataFolderWritable();
}

void MasterPane::checkDataFolderWritable()
{
    if (!engine_ || engine_->checkUserFolders())
        return;
    SimpleString text("The MORVA folder does not have write permission.");
    text.append("  Change permissions on MORVA folder, and all MORVA subfolders, to include Write access.");
    // The system here reports no version of the system the hint is about.
    const int major = -1;
    const int minor = 0;
    if (removableDriveHintApplies(major, minor))
        text.append("  If MORVA is on a removable drive, use System Preferences > Privacy and ensure that the "
                    "host/DAW app has full access to the drive.");
    showNotice(text.text(), "Notice");
}

void MasterPane::upgradeDefaultMulti(bool allQuestions)
{
    if (!engine_ || engine_->initialisedState() == 0)
        return;
    SimpleString user("", SimpleString::zeroed);
    SimpleString factory("", SimpleString::zeroed);
    engine_->getDefaultMultiPath(user, 0);
    engine_->getDefaultMultiPath(factory, 2);
    if (!pathExists(user.text()) || !pathExists(factory.text()))
        return;
    SimpleString userVersion("", SimpleString::zeroed);
    SimpleString factoryVersion("", SimpleString::zeroed);
    DadudOzuduv::readVersionAttribute(user.text(), userVersion);
    DadudOzuduv::readVersionAttribute(factory.text(), factoryVersion);
    if (userVersion.isEmpty() || factoryVersion.isEmpty())
        return;
    const int userNumber = versionNumber(userVersion);
    const int factoryNumber = versionNumber(factoryVersion);
    if (userNumber <= 0 || factoryNumber <= 0 || factoryNumber <= userNumber)
        return;

    std::uint32_t retained = 0;
    const int count = allQuestions ? int(sizeof kRetainQuestions / sizeof kRetainQuestions[0]) : kShortQuestionCount;
    for (int i = 0; i < count; ++i) {
        QuestionBox question(1);
        if (question.ask(SimpleString("Notice"), SimpleString(kRetainQuestions[i].text)) == 1)
            retained |= kRetainQuestions[i].bit;
    }
    bool installed;
    if (retained != 0) {
        retained |= 1u;
        installed = engine_->restoreFactoryDefaultMulti(retained);
    } else {
        installed = copyFile(factory.text(), user.text(), 1) == 1;
    }
    if (!installed) {
        // The user's default stays what it was, and so does the version it carries.
        logMessage("Default multi upgrade to %s failed", factoryVersion.text());
        AlertReporter().error("Cannot install the new default multi.");
        return;
    }
    engine_->multiVersion.assign(factoryVersion.text());
}
