#pragma once
// The system's thin layer over the operating system's application services:
// folders, process facts, alert panels, cursors, file drags, opening addresses,
// the reachability probe and remembered folder access. Everything desktop-bound
// goes through the replaceable hooks of PlatformStandIn.h, so the whole layer
// runs headless (the GUI toolkit installs real handlers; tests install answers).
#include <cstdint>

// ---- folders and process information ------------------------------------------
// Texts handed out through `char** out` are allocated with malloc; the caller
// frees them with free(). On failure *out is set to null.

// The temporary folder ($TMPDIR, else "/tmp").
bool temporaryFolder(char** out);
// The user's caches folder.
bool cachesFolder(char** out);
// The Application Support folder of the user ($XDG_DATA_HOME, else
// $HOME/.local/share); false when no home folder is known.
bool applicationSupportFolder(char** out);

// The process name as zero-terminated UTF-8 when it fits into `size` bytes
// (terminator included); false (and the buffer untouched) otherwise.
bool copyProcessName(char* buffer, int size);
std::uint64_t physicalMemory();
// Sets −1, 0, 0 first, then the system's version when it can be read.
void systemVersion(int* major, int* minor, int* patch);
bool isMainThread();
std::uint64_t currentThreadId();

// Worker threads hold one of these for their life; on this platform there is
// nothing to drain, so the pool is a token and releasing it does nothing.
void* newAutoreleasePool();
void releaseObject(void* object);

// ---- user interface ---------------------------------------------------------------

// A modal panel with the single button "OK".
void showNoticePanel(const char* title, const char* text);
// A modal panel; kind 0: "OK"/"Cancel", 1: "Yes"/"No", else "Continue"/"Cancel".
// 1 when the first (default) button was chosen, 0 for every other outcome.
int showAlertPanel(const char* title, const char* text, int kind);

void setArrowCursor();
void restoreArrowCursor();
void setCrosshairCursor();

// Starts dragging a file out of the editor (view and event are the toolkit's).
void startFileDrag(const char* path, void* view, void* event);

// ---- web and files -------------------------------------------------------------------

// Opens an address with the default handler: without "://" the text gets
// "http://" in front; the result is cut to 1023 bytes and blanks become "%20".
// An empty or absent text does nothing.
void openUrl(const char* address);
// openUrl of "file://" followed by the path.
void openFileUrl(const char* path);
// False unless a probe has been configured (platformSetReachabilityProbe);
// blocking, so callers run it on a pool thread.
bool isInternetReachable();

// ---- folder access across launches -------------------------------------------------
// The folder is remembered under the key in "SecurityScopedBookmarks.txt" of
// the maker's folder; resolving succeeds while the folder still exists.
// Messages go to standard error, not to the diagnostics log.
bool DuZU_CreateSecurityScopedBookmark(const char* folderPath, const char* key);
bool DuZU_ResolveSecurityScopedBookmark(const char* key);
