#pragma once
// A small volume for tests of writes that fail half-way: a tmpfs mounted in a
// fresh folder of the sandbox (as root), that can be filled up to a given free
// space or made read-only. Without the right to mount, a limit on the size of
// the files this process writes (RLIMIT_FSIZE, SIGXFSZ ignored) stands in for
// the full disk, and a folder without write permission for the read-only one.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace brastel::test {

// The names in a folder, sorted (no "." and "..").
inline std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SmallVolume {
public:
    explicit SmallVolume(const std::string& hint, size_t bytes = 8u << 20) : folder_(makeTempDir(hint))
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            std::fprintf(stderr, "[ note ] no tmpfs could be mounted: a file-size limit stands in for the full disk\n");
    }
    ~SmallVolume()
    {
        release();
        makeWritable();
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }

    const std::string& folder() const { return folder_; }

    // Leaves `leave` bytes free: a filler file takes the rest of the tmpfs,
    // or files of this process may grow to `leave` bytes only.
    void fill(size_t leave)
    {
        release();
        if (!mounted_) {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            rlimit limit = saved_;
            limit.rlim_cur = leave;
            limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            ASSERT_TRUE(limited_);
            return;
        }
        const std::string filler = folder_ + "/.filler";
        FILE* out = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::setvbuf(out, nullptr, _IONBF, 0);
        const std::string block(4096, 'f');
        for (;;) {
            struct statvfs st;
            ASSERT_EQ(::statvfs(folder_.c_str(), &st), 0);
            if (uint64_t(st.f_bavail) * st.f_frsize <= leave)
                break;
            ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), out), block.size());
        }
        std::fclose(out);
        filled_ = true;
        struct statvfs st;
        ::statvfs(folder_.c_str(), &st);
        ASSERT_EQ(uint64_t(st.f_bavail) * st.f_frsize, leave);
    }
    void release()
    {
        if (limited_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        limited_ = false;
        if (filled_)
            ::unlink((folder_ + "/.filler").c_str());
        filled_ = false;
    }
    // No file in the folder can be made or replaced.
    void makeReadOnly(const std::string& inside)
    {
        if (mounted_)
            ASSERT_EQ(::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
        else
            ASSERT_EQ(::chmod(inside.c_str(), 0500), 0);
        readOnly_ = inside;
    }
    void makeWritable()
    {
        if (readOnly_.empty())
            return;
        if (mounted_)
            ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, nullptr);
        else
            ::chmod(readOnly_.c_str(), 0755);
        readOnly_.clear();
    }
    // Whether a read-only folder stops this process (a privileged user
    // writes into a folder without write permission).
    bool readOnlyHolds() const { return mounted_ || ::geteuid() != 0; }

private:
    std::string folder_;
    bool mounted_ = false;
    bool filled_ = false;
    bool limited_ = false;
    rlimit saved_{};
    std::string readOnly_;
};

} // namespace brastel::test
