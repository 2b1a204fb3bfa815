/*
 * Keeps the current page maker in one atomic pointer, which the setter swaps whole and the getter
 * loads.
 */
#include "SettingsPageMaker.h"

#include <atomic>

namespace {

std::atomic<SettingsPageMaker> settingsMaker{nullptr};

} // namespace

SettingsPageMaker setSettingsPageMaker(SettingsPageMaker m) { return settingsMaker.exchange(m, std::memory_order_acq_rel); }

SettingsPageMaker settingsPageMaker() { return settingsMaker.load(std::memory_order_acquire); }
