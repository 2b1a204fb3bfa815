/*
 * Packs a library folder into an archive, and converts a patch library by rewriting the files of a
 * copy. Packing first picks a tag index from the folder's path and reports doubtful tags, then
 * asks, then packs. The patch conversion finds the library, copies it, and rewrites and renames
 * the patches in the copy one by one, so the source library is only read. Both talk to the user
 * through the ConversionDialogs they are given.
 */
#include "LibraryPacking.h"

#include "ConversionDialogs.h"

#include "ArchivePacking.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Index.h"
#include "DiagnosticsLog.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "SampleFileArchiveService.h"
#include "SimpleString.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The coder parameter of compressed audio in a packed library.
constexpr int kPackCompressedAudioMode = 5;

const char kForbiddenTagsWarning[] = "Warning: contains tags that are not appropriate for factory data (e.g. "
                                     "'Project' or 'Rtng').  See following report for details.";

// The substitutions of a patch file, each on the first match of a line only.
struct PatchSubstitution {
    const char* from;
    const char* to;
};
// The order matters: the old cutoffs are removed before the new one is inserted, or the third
// entry would delete what the fourth had just written. A line with pbcut="41a80000" pbup="0" first
// loses its cutoff and then gets pbcut="41f80000" in front of pbup. A line without pbup= only
// loses the cutoffs.
const PatchSubstitution kPatchSubstitutions[] = {
    {"OstrelPart", "LumiverPart"},
    {"pbcut=\"41a80000\"", ""},
    {"pbcut=\"41f80000\"", ""},
    {"pbup=", "pbcut=\"41f80000\" pbup="},
};

// A line without the text stays as it is, and an empty replacement deletes the match.
void substituteFirst(std::string& line, const PatchSubstitution& substitution)
{
    const std::size_t at = line.find(substitution.from);
    if (at != std::string::npos)
        line.replace(at, std::strlen(substitution.from), substitution.to);
}

// Appends to out without clearing it, so callers pass an empty string.
bool readWholeFile(const char* path, std::string& out)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells the two
    // apart.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// A single write may take fewer bytes than asked, so the loop goes on from done: if 600 of 1000
// bytes were taken, the next call offers the remaining 400. A call interrupted by a signal is
// repeated. The descriptor stays open for the caller to close.
bool writeWholeFile(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

// Each name must have a slash on both sides, so "/Lib/Patches/Pads" matches while "/Lib/Patches"
// itself does not. The first match wins when a path holds several of these names.
Index* tagIndexForFolder(const char* folder, const PackTagIndexes& indexes)
{
    if (std::strstr(folder, "/Patches/"))
        return indexes.patches;
    if (std::strstr(folder, "/Multis/"))
        return indexes.multis;
    if (std::strstr(folder, "/Soundsources/"))
        return indexes.instruments;
    return nullptr;
}

int packLibraryFolder(const char* folder, bool compress, ConversionDialogs& dialogs, const PackTagIndexes& indexes)
{
    // A folder outside the three places, or a place whose index is null, goes straight to the
    // question.
    if (Index* index = tagIndexForFolder(folder, indexes)) {
        SimpleString name;
        copyLastPathComponent(folder, name);
        std::random_device seed;
        char leaf[512];
        // The number from 0 to 999999 makes it unlikely that a report overwrites an earlier one
        // for a folder of the same name.
        std::snprintf(leaf, sizeof leaf, "%s_%u.txt", name.text(), static_cast<unsigned>(seed() % 1000000u));
        SimpleString report;
        temporaryPath(report, leaf);
        const SimpleString filter(folder);
        // A result of 0 brings up the warning and the report. Neither stops the packing: the
        // decision is left to the question that follows.
        if (index->writeTagReport(report, &filter) == 0) {
            dialogs.showAlert("Notice", kForbiddenTagsWarning);
            dialogs.showFile(report.text());
        }
    }
    SimpleString question;
    question.appendFormat("Pack folder %s? ", folder);
    if (!dialogs.askQuestion("Proceed?", question))
        return -1;
    setArrowCursor();
    SimpleString errors;
    // Audio is coded only in a mode other than "unchanged", and only through
    // the sample-file service, which the packing must have in place.
    if (compress)
        installSampleFileArchiveService();
    const int failed = packFolder(folder, compress ? kPackCompressedAudioMode : kAudioModeUnchanged, nullptr,
                                  nullptr, nullptr, 2, nullptr, compress ? 1 : 0, &errors, 1);
    setArrowCursor();
    // Any result below 1 counts as success; otherwise the text collected in errors completes the
    // notice.
    if (failed < 1) {
        dialogs.postNotice("Packing finished successfully.", 1);
        return 0;
    }
    SimpleString notice("Packing failed: ");
    notice.append(errors);
    dialogs.postNotice(notice.text(), 1);
    return 1;
}

void halvoraPatchesFolder(SimpleString& out)
{
    applicationSupportPath(out, "Quillmont", 1);
    appendPathComponent(out, "MORVA");
    // Resolved while the path ends at MORVA, so that the remaining components are added to the
    // folder the link points to.
    resolveSymbolicLink(out);
    appendPathComponent(out, "Halvora");
    appendPathComponent(out, "Settings Library");
    appendPathComponent(out, "Patches");
}

// Reads the whole patch into memory and runs each line through all the substitutions before
// anything is written to disk.
bool rewriteHalvoraPatch(const char* path, SimpleString& error)
{
    std::string text;
    if (!readWholeFile(path, text)) {
        error.assign("cannot read ");
        error.append(path);
        return false;
    }
    std::string rewritten;
    rewritten.reserve(text.size() + 64);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The line is taken without its newline, which is added back below. A last line without
        // one stays that way, so "a\nb" does not grow at its end.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const PatchSubstitution& substitution : kPatchSubstitutions)
            substituteFirst(line, substitution);
        rewritten += line;
        if (end == std::string::npos)
            break;
        rewritten += '\n';
        start = end + 1;
    }
    // The new text goes to a file beside the old one and replaces it by a
    // rename, so that a failure never leaves half a patch.
    std::string temporary = std::string(path) + ".XXXXXX";
    // mkstemp replaces the X characters in the string itself, which is why it gets a writable
    // buffer. The file lies in the patch's own folder because rename cannot cross file systems.
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        error.assign("cannot write beside ");
        error.append(path);
        return false;
    }
    // mkstemp makes a file that only its owner can read and write, so the permission bits of the
    // old patch are carried over before the exchange.
    struct stat info;
    if (::stat(path, &info) == 0)
        ::fchmod(fd, info.st_mode & 07777);
    const bool written = writeWholeFile(fd, rewritten);
    // close is tested first so that it runs even after a failed write, and because it can report a
    // late write error itself. The rename happens only when both went well; otherwise the
    // temporary file is removed and the old patch stays.
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        error.assign("cannot replace ");
        error.append(path);
        return false;
    }
    return true;
}

// The refusals for a library that is missing, packed or already converted come before anything is
// written. The one for a library without patches comes after the copy, which then stays on disk
// and has to be removed before another try.
int convertPatchLibraryIn(const char* base, const char* libraryName, const char* newExtension,
                          ConversionDialogs& dialogs)
{
    SimpleString message;
    SimpleString library(base);
    appendPathComponent(library, libraryName);
    // A library directly under base is preferred to one of the same name in "Factory".
    if (!existsOnDisk(library.text())) {
        library.assign(base);
        appendPathComponent(library, "Factory");
        appendPathComponent(library, libraryName);
        if (!existsOnDisk(library.text())) {
            message.appendFormat("Cannot find %s patch library under %s", libraryName, base);
            dialogs.showAlert("Notice", message.text());
            return -1;
        }
    }
    if (isPackedArchive(library.text())) {
        message.appendFormat("Cannot proceed: Library is packed: %s", library.text());
        dialogs.showAlert("Notice", message.text());
        return -1;
    }
    SimpleString target(library);
    target.append(" CONVERTED");
    if (existsOnDisk(target.text())) {
        message.appendFormat("Cannot proceed: You must remove this folder, then try again:  %s", target.text());
        dialogs.showAlert("Notice", message.text());
        return -1;
    }
    if (!copyFolder(library.text(), target.text(), nullptr))
        logMessage("convertPatchLibrary: copying %s to %s failed", library.text(), target.text());
    StringList files;
    if (existsOnDisk(target.text()))
        findFilesBySuffix(target.text(), "prt_hlv", files);
    if (files.count() == 0) {
        message.appendFormat("No Halvora patch files found in the library %s", library.text());
        dialogs.showAlert("Notice", message.text());
        return -1;
    }
    const std::size_t newLength = std::strlen(newExtension);
    int converted = 0;
    for (int i = 0; i < files.count(); ++i) {
        const std::string file = files.textAt(i);
        const char* extension = pathExtension(file.c_str());
        // Only files whose extension is exactly prt_hlv go on, whatever else the suffix search
        // returned.
        if (!extension || std::strcmp(extension, "prt_hlv") != 0)
            continue;
        SimpleString error;
        // A patch that fails is reported and left out of the count, and the loop goes on with the
        // next one.
        if (!rewriteHalvoraPatch(file.c_str(), error)) {
            message.assign("");
            message.appendFormat("Error:  Failed to rewrite %s.", file.c_str());
            dialogs.showAlert("Notice", message.text());
            logMessage("convertPatchLibrary: %s", error.text());
            continue;
        }
        std::string renamed = file;
        if (newLength <= std::strlen(extension)) {
            // Only the extension is cut, so the dot stays: "a.prt_hlv" loses its last 7 characters
            // and becomes "a." plus the new extension.
            renamed = file.substr(0, file.size() - std::strlen(extension)) + newExtension;
            if (std::rename(file.c_str(), renamed.c_str()) != 0) {
                message.assign("");
                message.appendFormat("Error:  Failed to rename %s.", file.c_str());
                dialogs.showAlert("Notice", message.text());
                continue;
            }
        }
        ++converted;
    }
    message.assign("");
    message.appendFormat("Done.  Converted %d patch files in new folder %s", converted, target.text());
    dialogs.showAlert("Notice", message.text());
    return converted;
}

int convertPatchLibrary(const char* libraryName, const char* newExtension, ConversionDialogs& dialogs)
{
    SimpleString base;
    halvoraPatchesFolder(base);
    return convertPatchLibraryIn(base.text(), libraryName, newExtension, dialogs);
}
