/*
 * Keeps the installed display in one atomic pointer, which the setter replaces without deleting
 * the old display.
 */
#include "AlertDisplay.h"

#include <atomic>

namespace {
std::atomic<AlertDisplay*> installedDisplay{nullptr};
}

AlertDisplay::~AlertDisplay() = default;

void setAlertDisplay(AlertDisplay* display)
{
    installedDisplay.store(display);
}

AlertDisplay* alertDisplay()
{
    return installedDisplay.load();
}

int showAlert(const char* title, const char* message)
{
    // Loaded once, so the null test and the call use the same display.
    AlertDisplay* display = installedDisplay.load();
    return display ? display->showAlert(title ? title : "", message ? message : "") : 1;
}
