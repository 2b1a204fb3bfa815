/*
 * Keeps one maker function per unit type in an atomic pointer, which the register calls replace
 * and the make calls load and run.
 */
#include "EmbeddedFilterUnits.h"

#include <atomic>

namespace {

// Constant initialisation sets these to null before any dynamic initialiser runs, so registering
// from one works in any order.
std::atomic<FlangerMaker> flangerMaker{nullptr};
std::atomic<EmbeddedUnitMaker> phaserMaker{nullptr};
std::atomic<EmbeddedUnitMaker> formantFilterMaker{nullptr};

template <typename Unit, typename Maker>
Unit* makeWith(const std::atomic<Maker>& maker) {
    // Loaded once, so the pointer tested is the pointer called.
    const Maker m = maker.load(std::memory_order_acquire);
    return m != nullptr ? m() : nullptr;
}

} // namespace

void registerFlangerMaker(FlangerMaker maker) {
    flangerMaker.store(maker, std::memory_order_release);
}

void registerPhaserMaker(EmbeddedUnitMaker maker) {
    phaserMaker.store(maker, std::memory_order_release);
}

void registerFormantFilterMaker(EmbeddedUnitMaker maker) {
    formantFilterMaker.store(maker, std::memory_order_release);
}

EmbeddedFlanger* makeEmbeddedFlanger() {
    return makeWith<EmbeddedFlanger>(flangerMaker);
}

EmbeddedFilterUnit* makeEmbeddedPhaser() {
    return makeWith<EmbeddedFilterUnit>(phaserMaker);
}

EmbeddedFilterUnit* makeEmbeddedFormantFilter() {
    return makeWith<EmbeddedFilterUnit>(formantFilterMaker);
}
