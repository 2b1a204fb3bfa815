/*
 * Puts plain functions in front of the platform hooks and adds null checks, defaults and size
 * limits where the hooks need them. Folder texts pass through one helper that makes the copy the
 * caller frees. The bookmark functions work on a text file instead: creating reads all entries,
 * changes or adds one and writes the whole store again, while resolving reads the store and checks
 * that the folder still exists.
 */
#include "PlatformServices.h"

#include "FileOperations.h"
#include "PlatformStandIn.h"
#include "SimpleString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets *out to null before anything can fail, so a caller may free it after either answer. An
// empty text counts as a failure, which is how an unknown folder reaches the caller as false.
bool servicesHandOut(const std::string& text, char** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (text.empty())
        return false;
    *out = strdup(text.c_str());
    return *out != nullptr;
}

bool servicesIsFolder(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string servicesBookmarkFile(bool create)
{
    std::string base = platformApplicationSupportFolder();
    if (base.empty())
        return std::string();
    std::string folder = base + "/Quillmont";
    if (create) {
        // The outer folder comes first because mkdir makes one level at a time. The results are
        // not looked at: the folders often exist already, and a real failure shows when the store
        // is written.
        mkdir(base.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
    }
    return folder + "/SecurityScopedBookmarks.txt";
}

// The store holds one "key<TAB>path" line per bookmark.
std::vector<std::pair<std::string, std::string>> servicesReadBookmarks(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> entries;
    FILE* f = std::fopen(file.c_str(), "r");
    // A store that cannot be opened reads as an empty one, which is the normal state before the
    // first bookmark.
    if (!f)
        return entries;
    std::string line;
    // An int, since a char could not tell EOF from a byte of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // The first tab ends the key, so a path may hold tabs itself. A line without a tab is
        // passed over, and it disappears when the store is next written.
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        line.clear();
    }
    std::fclose(f);
    return entries;
}

bool servicesWriteBookmarks(const std::string& file,
                            const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Written beside the store and renamed over it, so a failed write keeps the old store.
    SimpleString temporary;
    FILE* f = beginFileReplacement(file.c_str(), temporary);
    if (!f)
        return false;
    bool ok = true;
    // After one failed line ok stays false and the remaining lines are not printed.
    for (const auto& entry : entries)
        ok = ok && std::fprintf(f, "%s\t%s\n", entry.first.c_str(), entry.second.c_str()) > 0;
    // Called after a failed line too, with 0 in place of 1, because the file is still open then.
    // Only the answer 1 counts as a written store.
    if (finishFileReplacement(f, temporary, file.c_str(), ok ? 1 : 0) != 1)
        return false;
    return true;
}

} // namespace

// ---- folders and process information ------------------------------------------

bool temporaryFolder(char** out)
{
    return servicesHandOut(platformTemporaryFolder(), out);
}

bool cachesFolder(char** out)
{
    return servicesHandOut(platformCachesFolder(), out);
}

bool applicationSupportFolder(char** out)
{
    return servicesHandOut(platformApplicationSupportFolder(), out);
}

bool copyProcessName(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return false;
    std::string name = platformProcessName();
    // The terminator needs room as well: a name of five bytes fits from size 6 on. A longer name
    // is refused, not cut. The cast relies on the test above, as a negative size would turn into a
    // huge one.
    if (name.size() + 1 > static_cast<std::size_t>(size))
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

std::uint64_t physicalMemory()
{
    return platformPhysicalMemory();
}

void systemVersion(int* major, int* minor, int* patch)
{
    if (major)
        *major = -1;
    if (minor)
        *minor = 0;
    if (patch)
        *patch = 0;
    platformSystemVersion(major, minor, patch);
}

bool isMainThread()
{
    return platformIsMainThread();
}

std::uint64_t currentThreadId()
{
    return static_cast<std::uint64_t>(platformCurrentThreadId());
}

void* newAutoreleasePool()
{
    // Every call gives the address of this one static byte, so the result is non-null, shared by
    // all callers and must not be passed to free().
    static char autoreleasePoolToken;
    return &autoreleasePoolToken;
}

void releaseObject(void*)
{
}

// ---- user interface ---------------------------------------------------------------

void showNoticePanel(const char* title, const char* text)
{
    const char* buttons[] = {"OK"};
    platformRunAlert(title, text, buttons, 1);
}

int showAlertPanel(const char* title, const char* text, int kind)
{
    const char* okCancel[] = {"OK", "Cancel"};
    const char* yesNo[] = {"Yes", "No"};
    const char* continueCancel[] = {"Continue", "Cancel"};
    // Any kind other than 0 and 1, negative ones included, gets "Continue" and "Cancel".
    const char* const* buttons = kind == 0 ? okCancel : kind == 1 ? yesNo : continueCancel;
    // The hook answers with the index of the button, so index 0 becomes 1 and everything else
    // becomes 0.
    return platformRunAlert(title, text, buttons, 2) == 0 ? 1 : 0;
}

void setArrowCursor()
{
    platformSetCursor(PlatformCursor::Arrow);
}

void restoreArrowCursor()
{
    // No earlier cursor is remembered, so restoring means setting the plain arrow again.
    platformSetCursor(PlatformCursor::Arrow);
}

void setCrosshairCursor()
{
    platformSetCursor(PlatformCursor::Crosshair);
}

void startFileDrag(const char* path, void* view, void* event)
{
    if (path)
        platformStartFileDrag(path, view, event);
}

// ---- web and files -------------------------------------------------------------------

void openUrl(const char* address)
{
    if (!address || !*address)
        return;
    SimpleString url(nullptr, SimpleString::zeroed);
    if (std::strstr(address, "://"))
        url.appendN(address, 1023);
    else
        url.appendFormat("http://%.1016s", address);
    // Runs after the cut, so the limit applies to the text before encoding and each blank then
    // adds two bytes.
    url.encodeSpacesForUrl();
    platformOpenUrl(url.text());
}

void openFileUrl(const char* path)
{
    if (!path)
        return;
    openUrl((std::string("file://") + path).c_str());
}

bool isInternetReachable()
{
    return platformIsInternetReachable();
}

// ---- folder access across launches -------------------------------------------------

bool DuZU_CreateSecurityScopedBookmark(const char* folderPath, const char* key)
{
    bool made = false;
    // A tab or line break in the key, or a line break in the path, would break the one-line form
    // of the store. These tests run before the disk is asked about the folder.
    if (folderPath && key && *key && !std::strpbrk(key, "\t\n") && !std::strchr(folderPath, '\n')
        && servicesIsFolder(folderPath)) {
        std::string file = servicesBookmarkFile(true);
        if (!file.empty()) {
            auto entries = servicesReadBookmarks(file);
            bool replaced = false;
            // Goes through the whole list, so if a key occurs more than once all its entries get
            // the new folder.
            for (auto& entry : entries) {
                if (entry.first == key) {
                    entry.second = folderPath;
                    replaced = true;
                }
            }
            if (!replaced)
                entries.emplace_back(key, folderPath);
            made = servicesWriteBookmarks(file, entries);
        }
    }
    std::fprintf(stderr, "%s\n", made ? "DuZU_CreateSecurityScopedBookmark created"
                                      : "DuZU_CreateSecurityScopedBookmark failed");
    return made;
}

bool DuZU_ResolveSecurityScopedBookmark(const char* key)
{
    if (!key)
        return false;
    // Passes false so that a mere lookup creates no folders.
    std::string file = servicesBookmarkFile(false);
    if (file.empty())
        return false;
    std::string path;
    bool found = false;
    // Does not stop at the first match: with equal keys the last line of the store decides.
    for (const auto& entry : servicesReadBookmarks(file)) {
        if (entry.first == key) {
            path = entry.second;
            found = true;
        }
    }
    if (!found)
        return false;
    // The folder may have been moved or deleted since it was stored. The entry stays in the store,
    // so the key works again once the folder is back.
    if (!servicesIsFolder(path)) {
        std::fprintf(stderr, "DuZU_ResolveSecurityScopedBookmark resolve failed\n");
        return false;
    }
    std::fprintf(stderr, "DuZU_ResolveSecurityScopedBookmark resolved\n%s\n", path.c_str());
    std::fprintf(stderr, "DuZU_ResolveSecurityScopedBookmark start\n");
    return true;
}
