#pragma once
// The folder the browser benchmarks write their libraries into: a fresh one below /tmp
// per call, removed with everything in it when the program ends.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace browserbench {

inline std::string makeRemovedFolder(const char* hint)
{
    struct Remover {
        std::vector<std::string> folders;
        ~Remover()
        {
            std::error_code ignored;
            for (const std::string& folder : folders)
                std::filesystem::remove_all(folder, ignored);
        }
    };
    static Remover remover;
    std::string pattern = std::string("/tmp/") + hint + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    remover.folders.push_back(pattern);
    return pattern;
}

} // namespace browserbench
