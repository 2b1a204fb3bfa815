// Parameter routing through an editor-sized pane tree: 200 panes (a main pane, eight
// part panes and their pages) holding 5,000 controls whose tags are the parameter
// indexes of eight parts of 3,000 parameters each.
// Targets: 24,000 setParameter calls (every index of every part) under 10 ms; a full
// index rebuild of the tree under 5 ms.
#include "Control.h"
#include "GOPane.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kParts = 8;
constexpr int kIndexesPerPart = 3000;
constexpr int kPagesPerPart = 23;
constexpr int kExtraPanes = 7;  // 1 + 8 + 8 x 23 + 7 = 200 panes
constexpr int kControls = 5000;

class OwningPane : public GOPane {
public:
    using GOPane::GOPane;
    ~OwningPane() override { deleteOwnedViews(); }
};

struct Tree {
    std::vector<std::unique_ptr<OwningPane>> panes;
    OwningPane* main = nullptr;

    Tree()
    {
        panes.emplace_back(new OwningPane(nullptr, -1));
        main = panes.back().get();
        std::vector<OwningPane*> pages;
        for (int p = 0; p < kParts; ++p) {
            panes.emplace_back(new OwningPane(main, -1));
            OwningPane* part = panes.back().get();
            main->addSubPane(part);
            for (int g = 0; g < kPagesPerPart; ++g) {
                panes.emplace_back(new OwningPane(part, -1));
                part->addSubPane(panes.back().get());
                pages.push_back(panes.back().get());
            }
        }
        for (int e = 0; e < kExtraPanes; ++e) {
            panes.emplace_back(new OwningPane(main, -1));
            main->addSubPane(panes.back().get());
        }
        // Each page shows parameters of its own part, spread over the part's indexes;
        // a few tags appear on two pages.
        const int perPage = kControls / int(pages.size());
        int made = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const int part = int(i) / kPagesPerPart;
            const int page = int(i) % kPagesPerPart;
            const int count = i + 1 == pages.size() ? kControls - made : perPage;
            for (int k = 0; k < count; ++k) {
                const int index = part * kIndexesPerPart + (page * 130 + k * 5) % kIndexesPerPart;
                pages[i]->addControl(new kit::Control(kit::Rect(0, 0, 10, 10), nullptr, index));
                ++made;
            }
        }
        main->updateParameterIndex(true);
    }

    ~Tree()
    {
        // Children first, each taken out of its parent.
        for (std::size_t i = panes.size(); i-- > 1;)
            if (auto* parent = dynamic_cast<GOPane*>(static_cast<kit::View*>(panes[i]->getParentView())))
                parent->removeSubPane(panes[i].get(), true);
    }
};

void BM_SetEveryParameterOfEightParts(benchmark::State& state)
{
    Tree tree;
    float value = 0;
    for (auto _ : state) {
        value = value > 0.5f ? 0.25f : 0.75f;
        for (int p = 0; p < kParts; ++p)
            for (int i = 0; i < kIndexesPerPart; ++i)
                tree.main->setParameter(p * kIndexesPerPart + i, value);
        benchmark::ClobberMemory();
    }
    state.counters["calls"] = kParts * kIndexesPerPart;
}
BENCHMARK(BM_SetEveryParameterOfEightParts)->Unit(benchmark::kMillisecond);

void BM_RebuildIndexOfTheTree(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        // A registration somewhere unsorts nothing here: the rebuild sorts and widens
        // every pane's index from scratch each time.
        tree.main->updateParameterIndex(true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RebuildIndexOfTheTree)->Unit(benchmark::kMillisecond);

} // namespace
