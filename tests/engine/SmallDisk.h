#pragma once
// A file system of a few pages that a test fills up on purpose, to see what a write does
// when the disk is full. Mounted in a mount namespace of the test process's own, so nothing
// outside sees it; mounting needs root or a container that grants it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vxtest {

class SmallDisk {
public:
    SmallDisk()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexmar-disk-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            refusal = std::strerror(errno);
            return;
        }
        root = pattern;
        // Once per process: later mounts go to the same private namespace.
        static const std::string unshared = [] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("no mount namespace: ") + std::strerror(errno);
            return std::string();
        }();
        refusal = unshared;
        if (refusal.empty() && mount("tmpfs", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
            refusal = std::string("tmpfs: ") + std::strerror(errno);
        mounted = refusal.empty();
    }
    ~SmallDisk()
    {
        if (mounted)
            umount2(root.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Takes every free block with a file of its own.
    void fill() const
    {
        std::ofstream ballast(root / "ballast", std::ios::binary);
        const std::string block(4096, 'b');
        while (ballast.write(block.data(), std::streamsize(block.size())) && ballast.flush()) {
        }
    }

    // What is in the folder, names sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // For a test to skip with where mounting is not allowed.
    std::string whyNot() const
    {
        return "this test mounts a small tmpfs, which is not allowed here (" + refusal + ")";
    }

    std::filesystem::path root;
    bool mounted = false;

private:
    std::string refusal;
};

} // namespace vxtest
