#pragma once
// Records the addresses handed to the system's opener while it lives.
#include "PlatformStandIn.h"

#include <string>
#include <vector>

struct UrlRecorder {
    UrlRecorder()
    {
        platformSetUrlOpener([this](const char* url) {
            opened.push_back(url);
            return true;
        });
    }
    ~UrlRecorder() { platformSetUrlOpener(nullptr); }
    std::vector<std::string> opened;
};
