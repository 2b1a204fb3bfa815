// Description texts wrapped by a text list, as a wrapped list shows a patch's
// description: the first byte picks the list's width and indent, the rest is the
// text. Wrapped with the fixed-advance measurement of a draw context and without one,
// then drawn, with ellipsis and centring on.
#include "DrawContext.h"
#include "FuzzSupport.h"
#include "SimpleString.h"
#include "TextList.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static kit::FixedAdvanceMeasurer measurer(0.5);
    static kit::FontDesc font("ArialMT", 12);
    static kit::DrawContext context(120, 80);
    kit::setTextMeasurer(&measurer);
    const double width = 1 + (data[0] & 0x3F) * 9;
    const std::int32_t indent = (data[0] >> 6) * 5 - 5;
    const std::string text = brastel::fuzz::inputText(data + 1, size - 1);
    auto* list = new TextList(0, 0, nullptr, 1, nullptr, width, 70, 0, 0, 0, false, 0, &font, 14, true, indent);
    list->setCentreVertically(true);
    list->setText(text.c_str(), &context, true);
    SimpleString all("", SimpleString::zeroed);
    list->getAllText(all);
    list->draw(&context);
    list->setText(text.c_str(), nullptr, true);
    list->draw(&context);
    list->forget();
    return 0;
}
