/*
 * Holds the registered maker in one atomic slot, empty at start, which the two functions swap and
 * read.
 */
#include "EffectsPageMaker.h"

#include <atomic>

namespace {

std::atomic<EffectsPageMaker> effectsMaker{nullptr};

} // namespace

EffectsPageMaker setEffectsPageMaker(EffectsPageMaker m) { return effectsMaker.exchange(m, std::memory_order_acq_rel); }

EffectsPageMaker effectsPageMaker() { return effectsMaker.load(std::memory_order_acquire); }
