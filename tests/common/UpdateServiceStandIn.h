#pragma once
// The update service stand-in of tests/common/update_service.py: a python3 HTTP
// server on 127.0.0.1 at a port the system picks, started for one test and ended
// (by its own process id) when the test ends. The first path segment of a request
// chooses the reply; every request path is logged.
#include "TestSupport.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brastel::test {

class UpdateServiceStandIn {
public:
    // lifetimeSeconds: the server ends by itself after that long (120 at most).
    // With a certificate and its key the server speaks HTTPS.
    explicit UpdateServiceStandIn(int lifetimeSeconds = 90, const std::string& certificate = std::string(),
                                  const std::string& key = std::string())
    {
        log_ = makeTempDir("updates") + "/requests.log";
        int pair[2];
        if (pipe(pair) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        posix_spawn_file_actions_addclose(&actions, pair[0]);
        const std::string python = systemPython();
        const std::string script = sourcePath("tests/common/update_service.py");
        const std::string lifetime = std::to_string(lifetimeSeconds);
        std::vector<char*> argv{const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                                const_cast<char*>(lifetime.c_str()), const_cast<char*>(log_.c_str())};
        if (!certificate.empty()) {
            argv.push_back(const_cast<char*>(certificate.c_str()));
            argv.push_back(const_cast<char*>(key.c_str()));
        }
        argv.push_back(nullptr);
        const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        if (failed != 0) {
            pid_ = -1;
            close(pair[0]);
            return;
        }
        std::string line;
        char c = 0;
        while (read(pair[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(pair[0]);
        port_ = std::atoi(line.c_str());
        scheme_ = certificate.empty() ? "http" : "https";
    }
    ~UpdateServiceStandIn()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    UpdateServiceStandIn(const UpdateServiceStandIn&) = delete;
    UpdateServiceStandIn& operator=(const UpdateServiceStandIn&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    // The service's address for one kind of reply: "http://127.0.0.1:<port>/<mode>/".
    std::string address(const std::string& mode) const
    {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/" + mode + "/";
    }
    // The request paths the server has seen, in order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_;
    std::string scheme_ = "http";
};

// A loopback port that nothing listens on: bound, read back and closed again.
inline int closedLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

} // namespace brastel::test
