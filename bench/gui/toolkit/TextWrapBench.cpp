// A 20,000-character description wrapped into a 300-unit text list with the real
// font measurement (Cairo), as a wrapped list does at its first drawing. Target:
// under 5 ms per wrap.
#include "DrawContext.h"
#include "TextList.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Words of 1 to 12 letters (some ISO-8859-1 accents), a sentence end now and then and
// a paragraph break (CR + LF) every few hundred characters.
std::string description(std::size_t length)
{
    std::mt19937 random(20000);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz\xe9\xe8\xe0\xfc";
    std::string text;
    while (text.size() < length) {
        const int word = 1 + int(random() % 12);
        for (int i = 0; i < word; ++i)
            text += letters[random() % letters.size()];
        const unsigned r = random() % 40;
        text += r == 0 ? "\r\n" : r < 4 ? ". " : " ";
    }
    text.resize(length);
    return text;
}

void BM_WrapDescription(benchmark::State& state)
{
    kit::setTextMeasurer(nullptr);  // Cairo's measurement
    const std::string text = description(20000);
    kit::FontDesc font("ArialMT", 12);
    kit::DrawContext context(320, 400);
    auto* list = new TextList(0, 0, nullptr, 1, nullptr, 300, 400, 0, 0, 0, false, 0, &font, 14, false, 4);
    for (auto _ : state) {
        list->setText(text.c_str(), &context, true);
        benchmark::DoNotOptimize(list->lineCount());
    }
    state.counters["lines"] = list->lineCount();
    list->forget();
}
BENCHMARK(BM_WrapDescription)->Unit(benchmark::kMillisecond);

} // namespace
