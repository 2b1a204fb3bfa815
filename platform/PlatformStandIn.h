#pragma once
// The operating-system services the foundation library asks for, as a small
// headless stand-in: folders from the environment, process facts from /proc and
// sysconf, and replaceable hooks for everything that would need a desktop
// (alert panels, cursors, file drags, opening addresses, the network probe).
//
// The GUI layer installs its own hooks; tests install hooks that answer and
// record. Nothing here opens a window or touches the network by default.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// ---- folders --------------------------------------------------------------

// $TMPDIR when set and not empty, else "/tmp". No final "/".
std::string platformTemporaryFolder();
// $XDG_CACHE_HOME, else $HOME/.cache, else the password database's home + "/.cache".
std::string platformCachesFolder();
// $XDG_DATA_HOME, else $HOME/.local/share, else the password database's home +
// "/.local/share". Empty when no home folder can be found.
std::string platformApplicationSupportFolder();

// ---- process and machine --------------------------------------------------

// The process name (the kernel's short name of the executable). A name set with
// platformSetProcessNameOverride wins, so that tests can pose as a given host.
std::string platformProcessName();
// An empty text removes the override.
void platformSetProcessNameOverride(const std::string& name);

std::uint64_t platformPhysicalMemory();
std::size_t platformPageSize();

// The kernel release as major, minor, patch; false when it cannot be read.
bool platformSystemVersion(int* major, int* minor, int* patch);

// The main thread is the thread that called platformMarkMainThread last, or,
// before any call, the process's initial thread.
void platformMarkMainThread();
bool platformIsMainThread();
// While a thread of our own does the main thread's work in its stead (the
// main thread's requests wait for it meanwhile), that thread counts as a main
// thread too. The calls nest; each begin needs its end on the same thread.
void platformBeginMainThreadStandIn();
void platformEndMainThreadStandIn();
std::int64_t platformCurrentThreadId();

// ---- memory statistics ----------------------------------------------------

// Locked (wired) memory of the machine in bytes, from /proc/meminfo ("Mlocked",
// else "Unevictable"); false when it cannot be read.
bool platformWiredMemoryBytes(double* bytes);

// ---- alert panels ---------------------------------------------------------

// Shows a modal panel and returns the index of the chosen button (0 is the
// first, default button); any negative value means the panel was dismissed.
using PlatformAlertHandler = std::function<int(const char* title, const char* text,
                                                const char* const* buttons, int buttonCount)>;
// An empty handler restores the headless default, which writes the title and
// text to standard error and answers platformSetDefaultAlertAnswer's index.
void platformSetAlertHandler(PlatformAlertHandler handler);
void platformSetDefaultAlertAnswer(int buttonIndex);
int platformRunAlert(const char* title, const char* text, const char* const* buttons,
                     int buttonCount);

// ---- cursors and file drags -------------------------------------------------

enum class PlatformCursor { Arrow, Crosshair };
using PlatformCursorHook = std::function<void(PlatformCursor)>;
void platformSetCursorHook(PlatformCursorHook hook);  // empty: no-op
void platformSetCursor(PlatformCursor cursor);

// Starts dragging a file out of a view. A hook set wins; without one the screen's
// drag (set by the view kit's window host while a window is open) is asked; without
// either nothing happens and the answer is false.
using PlatformFileDragHook = std::function<bool(const char* path, void* view, void* event)>;
void platformSetFileDragHook(PlatformFileDragHook hook);
using PlatformScreenFileDrag = bool (*)(const char* path, void* view, void* event);
void platformSetScreenFileDrag(PlatformScreenFileDrag drag);  // null: none
bool platformStartFileDrag(const char* path, void* view, void* event);

// ---- addresses and the network ----------------------------------------------

// Opens a complete address with the desktop's handler. The default starts
// "xdg-open" (without a shell) when it is installed, else does nothing.
using PlatformUrlOpener = std::function<bool(const char* url)>;
void platformSetUrlOpener(PlatformUrlOpener opener);  // empty: the default
bool platformOpenUrl(const char* url);

// The reachability probe. Unless a probe is configured the answer is false:
// nothing here ever goes to the network on its own.
using PlatformReachabilityProbe = std::function<bool()>;
void platformSetReachabilityProbe(PlatformReachabilityProbe probe);
bool platformIsInternetReachable();
