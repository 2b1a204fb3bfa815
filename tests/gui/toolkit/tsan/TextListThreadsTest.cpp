// A worker appends lines to a text list while the editor thread draws it, selects,
// looks lines up, scrolls and copies it: every access to the lines is under the list's
// lock or through its atomic count, so the sanitizer sees no race and nothing hangs.
#include "DrawContext.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// Colours for tagged lines that read the list back, as a page's provider may.
class ReadingProvider : public TagColorProvider {
public:
    void colours(const char*, std::vector<kit::Color>& out) override
    {
        list->getLineText(0, text);
        ++calls;
        out = {kit::Color(255, 0, 0, 255), kit::Color(0, 0, 255, 255)};
    }
    TextList* list = nullptr;
    SimpleString text{"", SimpleString::zeroed};
    int calls = 0;
};

TEST(TextListThreads, TaggedLinesAndWrappedTextsDrawWhileAWorkerAppends)
{
    kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    TextList* list = new TextList(0, 0, nullptr, 1, nullptr, 200, 140, 0, 0, 0, true, 0, font, 14, false, 4);
    ReadingProvider provider;
    provider.list = list;
    StringList tags;
    for (int i = 0; i < 10; ++i)
        tags.addCString(("Line " + std::to_string(i)).c_str());
    list->setTagList(&tags, &provider);
    constexpr int kLines = 3000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            list->addLine(("Line " + std::to_string(i)).c_str());
        done = true;
    });
    kit::DrawContext context(220, 160);
    int rounds = 0;
    while (!done.load() || rounds < 20) {
        // The provider runs outside the lines' lock, so its read back cannot deadlock.
        list->setTopLine(0);
        list->draw(&context);
        if (rounds % 5 == 0)
            list->setText("A wrapped description\r\nof several words", &context, false);
        ++rounds;
    }
    worker.join();
    EXPECT_GT(provider.calls, 0);
    EXPECT_GE(list->lineCount(), kLines);
    list->forget();
    font->forget();
}

} // namespace
