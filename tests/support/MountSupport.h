#pragma once
// Mounts for tests that need another file system or a bind mount inside a
// folder: made where this process may mount (root with CAP_SYS_ADMIN),
// otherwise a test asks Why() and skips itself with that reason. Every mount
// is undone (lazily, so an open descriptor cannot keep it) when the object
// goes.

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

class TTestMount {
public:
    TTestMount(const TTestMount&) = delete;
    TTestMount& operator=(const TTestMount&) = delete;
    ~TTestMount() { ::umount2(FTarget.c_str(), MNT_DETACH); }

    // source bind-mounted on target (a folder on a folder, a file on a file).
    static std::unique_ptr<TTestMount> Bind(const std::string& source, const std::string& target,
                                            std::string& why) {
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why = "cannot bind-mount here (" + std::string(std::strerror(errno)) +
                  "): needs root with CAP_SYS_ADMIN";
            return nullptr;
        }
        return std::unique_ptr<TTestMount>(new TTestMount(target));
    }

    // A small tmpfs on target.
    static std::unique_ptr<TTestMount> Tmpfs(const std::string& target, std::string& why) {
        if (::mount("tavrin-test", target.c_str(), "tmpfs", 0, "size=8m") != 0) {
            why = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) +
                  "): needs root with CAP_SYS_ADMIN";
            return nullptr;
        }
        return std::unique_ptr<TTestMount>(new TTestMount(target));
    }

    // An image file formatted by mkfs (a command line taking the image as
    // its last argument) and loop-mounted on target through mount(8).
    static std::unique_ptr<TTestMount> LoopImage(const std::string& image, long long bytes,
                                                 const std::string& mkfs, const std::string& target,
                                                 std::string& why) {
        std::error_code error;
        std::filesystem::resize_file(image, 0, error);
        {
            std::FILE* file = std::fopen(image.c_str(), "wb");
            if (file == nullptr) {
                why = "cannot create the image file";
                return nullptr;
            }
            std::fclose(file);
        }
        std::filesystem::resize_file(image, static_cast<uintmax_t>(bytes), error);
        const std::string format = mkfs + " '" + image + "' >/dev/null 2>&1";
        if (error || std::system(format.c_str()) != 0) {
            why = "cannot format a test image with '" + mkfs + "' (is its package installed?)";
            return nullptr;
        }
        const std::string mount = "mount -o loop '" + image + "' '" + target + "' >/dev/null 2>&1";
        if (std::system(mount.c_str()) != 0) {
            why = "cannot loop-mount a test image here: needs root and loop devices";
            return nullptr;
        }
        return std::unique_ptr<TTestMount>(new TTestMount(target));
    }

    [[nodiscard]] const std::string& Target() const noexcept { return FTarget; }

private:
    explicit TTestMount(std::string target) : FTarget(std::move(target)) {}
    std::string FTarget;
};
