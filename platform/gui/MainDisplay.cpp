#include "MainDisplay.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

namespace kit {

namespace {

int defaultDisplayHeight()
{
    // Asked once: the display does not change under a running editor often
    // enough to be worth a round trip on every scale change.
    static const int height = [] {
        const char* name = std::getenv("DISPLAY");
        if (name && *name) {
            if (Display* display = XOpenDisplay(name)) {
                const int h = DisplayHeight(display, DefaultScreen(display));
                XCloseDisplay(display);
                if (h > 0)
                    return h;
            }
        }
        return 1080;
    }();
    return height;
}

std::atomic<DisplayHeightProvider> provider{nullptr};

} // namespace

int mainDisplayHeight()
{
    const DisplayHeightProvider p = provider.load();
    return p ? p() : defaultDisplayHeight();
}

void setMainDisplayHeightProvider(DisplayHeightProvider p) { provider.store(p); }

} // namespace kit
