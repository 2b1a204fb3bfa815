#include "SettingsPageMaker.h"

#include <atomic>

namespace {

std::atomic<SettingsPageMaker> maker{nullptr};

} // namespace

SettingsPageMaker setSettingsPageMaker(SettingsPageMaker m) { return maker.exchange(m, std::memory_order_acq_rel); }

SettingsPageMaker settingsPageMaker() { return maker.load(std::memory_order_acquire); }
