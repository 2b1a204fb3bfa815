// Sharing: a project (or the marked items, under a temporary project) handed to
// the owner, which packs the items into a share archive. The owner builds the
// archive beside the folder it is given and empties that folder; the browser gives
// it a folder of its own making, so that no folder of the user's is ever emptied,
// and moves the finished archive to the chosen place.
#include "BrowserPane.h"

#include "Alerts.h"
#include "BrowserOwner.h"
#include "BrowserSort.h"
#include "FileOperations.h"
#include "DiskQueries.h"
#include "ListPane.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "StringList.h"
#include "TextList.h"
#include "WellKnownFolders.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* const kSharePreferenceScope = "RhEngine";
const char* const kSharePreferenceKey = "Share";
const char* const kShareFileName = "MyShareData";
const char* const kTemporaryProjectPrefix = "ProjectTemp";
} // namespace

bool BrowserPane::buildStagedArchive(const char* project, const char* folder, const char* name, std::int32_t quiet,
                                     std::int32_t quickShare)
{
    SimpleString extension("", SimpleString::zeroed);
    productNameText(extension);
    extension.toLowerCase();
    const std::string target = std::string(folder) + "/" + name + "." + extension.text();
    if (pathExists(target.c_str())) {
        SimpleString question("", SimpleString::zeroed);
        question.appendFormat("%s already exists.  Replace it?", target.c_str());
        if (QuestionBox(0).askCaution(question.text()) != 1)
            return false;
    }
    // A fresh folder of our own beside the target: the owner empties and removes the
    // folder it builds from, and writes the archive next to it.
    std::string stage = std::string(folder) + "/.share-XXXXXX";
    std::vector<char> pattern(stage.begin(), stage.end());
    pattern.push_back('\0');
    if (!mkdtemp(pattern.data())) {
        showNotice("Cannot create the share archive's working folder", "Notice");
        return false;
    }
    stage.assign(pattern.data());
    const std::string staged = stage + "/" + name;
    makeFolder(staged.c_str());
    bool built = owner_ && owner_->buildShareArchive(project, staged.c_str(), 0, quiet, quickShare) != 0;
    const std::string archive = staged + "." + extension.text();
    if (built && pathExists(archive.c_str())) {
        if (pathExists(target.c_str()))
            deleteFile(target.c_str());
        built = renameFile(archive.c_str(), target.c_str()) == 1;
    } else {
        built = false;
    }
    // Only the folder made above is removed, with whatever the owner left in it.
    deleteFolder(stage.c_str(), 1);
    return built;
}

void BrowserPane::shareProject(const char* project, const char* fileName)
{
    if (!project || !fileName)
        return;
    if (QuestionBox(2).askCaution(
            "Please respect all copyrights and share only material that you are licensed to distribute. ")
        != 1)
        return;
    SimpleString folder("", SimpleString::zeroed);
    readPreferenceString(kSharePreferenceScope, kSharePreferenceKey, folder, "");
    if (folder.isEmpty())
        desktopFolder(folder);
    SimpleString extension("", SimpleString::zeroed);
    productNameText(extension);
    extension.toLowerCase();
    SimpleString proposal(folder.text());
    appendPathComponent(proposal, fileName);
    proposal.append(".");
    proposal.append(extension.text());
    makeParentFolders(proposal.text(), 20);
    FileChooser chooser(getFrame() ? static_cast<kit::Frame*>(getFrame()) : nullptr);
    if (!chooser.chooseFileName(shareArchivePath_, extension.text(), &proposal,
                                "Where do you want the share archive stored?", 0))
        return;
    const char* chosenExtension = pathExtension(shareArchivePath_.text());
    if (!chosenExtension || std::strcmp(chosenExtension, extension.text()) != 0) {
        SimpleString notice("Selected path is not formatted correctly.  The suffix must be \"");
        notice.appendFormat("%s\", and the folder cannot contain dots", extension.text());
        showNotice(notice.text(), "Notice");
        return;
    }
    std::unique_ptr<SimpleString> chosenFolder(parentFolder(shareArchivePath_.text()));
    std::unique_ptr<SimpleString> withoutExtension(pathWithoutExtension(shareArchivePath_.text()));
    const char* name = withoutExtension ? withoutExtension->text() : nullptr;
    if (!chosenFolder || chosenFolder->isEmpty() || !name || !*name)
        return;
    writePreferenceString(kSharePreferenceScope, kSharePreferenceKey, chosenFolder->text(), true);
    if (buildStagedArchive(project, chosenFolder->text(), name))
        clearMarkedNames();
}

void BrowserPane::shareMarkedItems()
{
    const StringList marked = markedNames();
    if (marked.count() == 0) {
        showNoMarkedItemsNotice();
        return;
    }
    SimpleString project(kTemporaryProjectPrefix);
    project.appendFormat("%u", unsigned(browserRandom() & 0x7fffffffu));
    addItemsToProject(project.text(), true, false);
    shareProject(project.text(), kShareFileName);
    StringList names;
    names.addCString(project.text());
    applyProjectAction(kProjectAttribute, names, nullptr, false, false, false);
}

void BrowserPane::quickShareCurrentMulti(const char* target, std::int32_t quickShare)
{
    if (!target || !*target)
        return;
    std::unique_ptr<SimpleString> folder(parentFolder(target));
    std::unique_ptr<SimpleString> name(lastPathComponent(target));
    if (!folder || folder->isEmpty() || !name || name->isEmpty())
        return;
    LibraryItemRef saved;
    SimpleString savedFile("", SimpleString::zeroed);
    if (!saveCurrentMultiForQuickShare(name->text(), saved, savedFile))
        return;
    // The saved multi alone carries the temporary project, in the index only.
    SimpleString project(kTemporaryProjectPrefix);
    project.appendFormat("%u", unsigned(browserRandom() & 0x7fffffffu));
    LibraryItemRef tagged;
    tagged.copyFrom(&saved);
    tagged.attributes.setAttribute(kProjectAttribute, project.text(), true);
    Index* index = getIndex();
    if (index)
        index->replaceItem(tagged);
    // The package goes beside the target as target + ".brastel"; the target itself
    // (a folder the host may have made, or anything of the user's) is never touched.
    makeParentFolders(target, 20);
    buildStagedArchive(project.text(), folder->text(), name->text(), 1, quickShare);
    StringList names;
    names.addCString(project.text());
    applyProjectAction(kProjectAttribute, names, nullptr, false, false, false);
    if (index)
        index->removeItem(tagged, 1);
    // The saved multi goes; its folder only when nothing else is in it.
    deleteFile(savedFile.text());
    if (!saved.path.isEmpty())
        ::rmdir(saved.path.text());
}
