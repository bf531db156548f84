#pragma once
// What another program does to a file meanwhile, for the tests of the changed-on-disk check
// (POSIX only): whether it read the file, and a write that hides itself as well as a write can.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "formfile/file_io.h"

namespace testing_support {

/// Tells whether a file was read: every read(2) of it, by any process, queues IN_ACCESS.
class ReadWatch {
  public:
    explicit ReadWatch(const std::filesystem::path& file)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, file.c_str(), IN_ACCESS) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ReadWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    bool Watching() const { return fd_ >= 0; }
    /// Whether the file was read since the watch began or this was last asked (a file
    /// renamed over ends the watch, which is no read).
    bool Read() {
        alignas(struct inotify_event) char events[4096];
        bool read = false;
        for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                read = read || (event->mask & IN_ACCESS) != 0;
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        return read;
    }

  private:
    int fd_;
};

/// Waits until files written before the call have settled: their stamps are then trusted.
inline void WaitUntilSettled() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(formfile::kSettled) +
                                std::chrono::milliseconds(200));
}

/// Writes byte at offset in place and puts the file's access and modification times back, as
/// `touch -r` would after an edit: its size and mtime then say nothing of the write.
inline bool WriteKeepingTimes(const std::filesystem::path& file, off_t offset, char byte) {
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0) return false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    const bool done = ::pwrite(fd, &byte, 1, offset) == 1 && ::futimens(fd, times) == 0;
    ::close(fd);
    return done;
}

}  // namespace testing_support
