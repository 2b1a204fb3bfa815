// A worker appends lines to a text list while the editor thread draws it, selects,
// looks lines up, scrolls and copies it: every access to the lines is under the list's
// lock or through its atomic count, so the sanitizer sees no race and nothing hangs.
#include "DrawContext.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(TextListThreads, AWorkerAppendsWhileTheEditorDrawsSelectsAndCopies)
{
    kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    TextList* list = new TextList(0, 0, nullptr, 1, nullptr, 200, 140, 0, 0, 0, true, 0, font, 14, false, 4);
    TextList* copy = new TextList(0, 0, nullptr, 2, nullptr, 200, 140, 0, 0, 0, true, 0, font, 14, false, 4);
    constexpr int kLines = 5000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            list->addLine(("Line " + std::to_string(i)).c_str());
        list->addLineWithValue("Valued", 3);
        done = true;
    });
    kit::DrawContext context(220, 160);
    SimpleString text("", SimpleString::zeroed);
    int rounds = 0;
    while (!done.load() || rounds < 20) {
        list->draw(&context);
        const int count = list->lineCount();
        list->select(count / 2, rounds % 2 == 0);
        list->getLineText(count - 1, text);
        list->findLine("line 10", false);
        list->lineDown();
        list->setScrollPixel(float(count) * 7.0f);
        if (rounds % 10 == 0)
            copy->copyFrom(*list);
        (void)list->isDirty();
        ++rounds;
    }
    worker.join();
    EXPECT_EQ(list->lineCount(), kLines + 1);
    EXPECT_EQ(list->lineValue(kLines), 3);
    copy->copyFrom(*list);
    EXPECT_EQ(copy->lineCount(), kLines + 1);
    copy->forget();
    list->forget();
    font->forget();
}

} // namespace
