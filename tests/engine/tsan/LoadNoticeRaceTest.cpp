// A document read leaves its load notice on its own thread while the editor
// takes notices on another: ThreadSanitizer must see no race on the text or its
// flag, and every text the editor takes must be one a read left, whole.
#include "../TestEngine.h"
#include "LoadNoticeHandOff.h"
#include "SimpleString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

TEST(LoadNoticeRace, TheEditorTakesWholeNoticesWhileReadsLeaveThem)
{
    TestEngine engine(16);
    // Two texts of different lengths, so a half-written copy shows.
    const char* texts[2] = {"short notice", "a much longer notice that a newer document version leaves behind"};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) {
            engine.clearLoadNotice();
            engine.setLoadNotice(texts[i & 1]);
        }
        done.store(true);
    });
    bool whole = true;
    SimpleString out;
    while (!done.load()) {
        if (takeLoadNotice(engine, out))
            whole = whole && (std::strcmp(out.text(), texts[0]) == 0 || std::strcmp(out.text(), texts[1]) == 0);
    }
    reader.join();
    EXPECT_TRUE(whole);
    // The loop may have taken the reads' last notice already: a notice left after
    // the threads are done is there for the next take, and only once.
    engine.clearLoadNotice();
    engine.setLoadNotice(texts[1]);
    EXPECT_EQ(takeLoadNotice(engine, out), 1);
    EXPECT_STREQ(out.text(), texts[1]);
    EXPECT_EQ(takeLoadNotice(engine, out), 0);
    EXPECT_STREQ(out.text(), texts[1]);
}
