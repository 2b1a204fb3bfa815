#pragma once
// A text that the first caller writes and every caller, on any thread, then copies: two
// callers at once write it once (the second waits under the mutex and copies).
#include <mutex>
#include <string>
#include <utility>

class WrittenOnceText {
public:
    // The text, written by `write` (into the string it is given) when nobody wrote it yet.
    template <class Write>
    std::string obtain(Write&& write)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!written_) {
            std::forward<Write>(write)(text_);
            written_ = true;
            ++writes_;
        }
        return text_;
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    int writes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    bool written_ = false;
    std::string text_;
    int writes_ = 0;
};
