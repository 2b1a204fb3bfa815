#pragma once
// Counts the opens of the files in a folder, as the kernel reports them: the
// tests that a file is opened no more often than it needs to be.
#include <map>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace brastel {
namespace test {

class OpenCounter {
public:
    explicit OpenCounter(const std::string& folder)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            // Closes are watched too, though not counted: the kernel folds an
            // event into an identical one still unread, so that an open,
            // close and open again would otherwise count once.
            watch_ = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ready() const { return fd_ >= 0 && watch_ >= 0; }
    // Opens of each file since the last call, by name.
    std::map<std::string, int> opens()
    {
        std::map<std::string, int> count;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & IN_OPEN))
                    ++count[event->name];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

} // namespace test
} // namespace brastel
