// A nested menu of 5,000 entries in 64 submenus (the size of a large preset folder tree).
// Targets: filling it under 20 ms; selecting an entry by flat index under 10 us.
#include "NestedPopupMenu.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kSubmenus = 64;
constexpr int kEntries = 5000;

std::unique_ptr<XmlMenu> fill()
{
    std::unique_ptr<XmlMenu> menu(new XmlMenu(0, 0, nullptr));
    char title[32];
    int made = 0;
    for (int s = 0; s < kSubmenus; ++s) {
        std::snprintf(title, sizeof title, "Folder %d", s);
        NestedPopupMenu* sub = menu->addSubMenu(title);
        const int count = s + 1 == kSubmenus ? kEntries - made : kEntries / kSubmenus;
        for (int i = 0; i < count; ++i, ++made) {
            std::snprintf(title, sizeof title, "Preset %d", made);
            sub->addEntry(title);
        }
    }
    return menu;
}

void BM_FillNestedMenu(benchmark::State& state)
{
    for (auto _ : state) {
        auto menu = fill();
        benchmark::DoNotOptimize(menu->countEntries());
    }
}
BENCHMARK(BM_FillNestedMenu)->Unit(benchmark::kMillisecond);

void BM_SelectByFlatIndex(benchmark::State& state)
{
    auto menu = fill();
    std::int32_t index = 0;
    for (auto _ : state) {
        menu->selectIndex(index);
        benchmark::DoNotOptimize(menu->getSelectedIndex());
        index = (index + 997) % kEntries;  // all over the tree
    }
}
BENCHMARK(BM_SelectByFlatIndex)->Unit(benchmark::kMicrosecond);

} // namespace
