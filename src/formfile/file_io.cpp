#include "formfile/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace formfile {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path) {
    // Only a regular file: a folder would read as empty, and a pipe or device could block or
    // never end. O_NONBLOCK keeps the open itself from waiting on a pipe without a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) throw Error(path.string(), 0, "symbolic link loop");
    if (fd < 0)
        throw Error(path.string(), 0, std::string("cannot open file: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(path.string(), 0,
                    S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file");
    }
    // Through a small buffer that stays in the cache: read in place, the buffer would first
    // be filled with zeros, which costs a pass over the whole form.
    std::string bytes;
    bytes.reserve(
        static_cast<std::size_t>(st.st_size));  // a file that grows meanwhile still reads whole
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int saved = errno;
            ::close(fd);
            throw Error(path.string(), 0, std::string("cannot read file: ") + std::strerror(saved));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool ChangedOnDisk(const fs::path& path, const std::string& expected) {
    // Compared as it is read, so that a large form is not held twice.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;  // gone or unreadable: not what was read
    struct stat st {};
    bool changed = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    std::size_t done = 0;
    char buffer[65536];
    while (!changed) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            changed = true;
            break;
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        changed =
            got > expected.size() - done || std::memcmp(buffer, expected.data() + done, got) != 0;
        done += got;
    }
    ::close(fd);
    return changed || done != expected.size();
}

namespace {

[[noreturn]] void Fail(const fs::path& path, const std::string& what) {
    throw Error(path.string(), 0, what + ": " + std::strerror(errno));
}

// QUIRE_FAULT_AFTER_BYTES: the bytes still to be written before the process ends, or
// nullopt when no fault is asked for, as always in a build without QUIRE_FAULT_INJECTION.
#ifdef QUIRE_FAULT_INJECTION
std::optional<unsigned long long>& FaultBudget() {
    static std::optional<unsigned long long> budget = []() -> std::optional<unsigned long long> {
        const char* text = std::getenv("QUIRE_FAULT_AFTER_BYTES");
        if (!text || !*text) return std::nullopt;
        char* end = nullptr;
        unsigned long long n = std::strtoull(text, &end, 10);
        if (*end != '\0') return std::nullopt;
        return n;
    }();
    return budget;
}
#else
std::optional<unsigned long long>& FaultBudget() {
    static std::optional<unsigned long long> none;
    return none;
}
#endif

[[noreturn]] void Fault() {
    ::_exit(kFaultExitStatus);
}

bool WriteRun(int fd, std::string_view bytes) {
    auto& budget = FaultBudget();
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (budget && *budget < chunk) chunk = static_cast<std::size_t>(*budget);
        ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (budget) {
            *budget -= static_cast<unsigned long long>(n);
            if (*budget == 0) Fault();
        }
    }
    return true;
}

// Long runs go out as they are; short ones (edited lines between them) are gathered first,
// so that an edit of every line does not make a call per line.
bool WriteAll(int fd, std::span<const std::string_view> pieces) {
    auto& budget = FaultBudget();
    if (budget && *budget == 0) Fault();
    constexpr std::size_t kGather = 64 * 1024;
    std::string gathered;
    for (std::string_view piece : pieces) {
        if (gathered.size() + piece.size() <= kGather) {
            gathered += piece;
            continue;
        }
        if (!WriteRun(fd, gathered)) return false;
        gathered.clear();
        if (piece.size() < kGather)
            gathered += piece;
        else if (!WriteRun(fd, piece))
            return false;
    }
    return WriteRun(fd, gathered);
}

// Holds an exclusive flock on the file that a path names. A writer that waited may find the
// path renamed over meanwhile; it then locks the file that is there now.
class PathLock {
  public:
    explicit PathLock(const fs::path& path) {
        for (;;) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) return;  // no file (yet): nothing to serialise on
            int rc;
            do rc = ::flock(fd_, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            struct stat held {};
            struct stat named {};
            if (rc == 0 && ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return;
            ::close(fd_);
            fd_ = -1;
            if (rc != 0) return;  // a file system without flock: write unserialised
        }
    }
    ~PathLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace

fs::path SaveTarget(const fs::path& path) {
    // As the kernel does: a chain of more than 40 links is taken for a loop.
    constexpr int kMaxLinks = 40;
    fs::path target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        if (links == kMaxLinks) throw Error(path.string(), 0, "symbolic link loop");
        std::error_code ec;
        fs::path link = fs::read_symlink(target, ec);
        if (ec) {
            errno = ec.value();
            Fail(path, "cannot read the symbolic link");
        }
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
}

void CheckCanReplace(const fs::path& path) {
    struct stat st {};
    if (::stat(SaveTarget(path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
        throw Error(path.string(), 0, "read-only; not saved");
}

void WriteFileAtomically(const fs::path& given, std::span<const std::string_view> pieces,
                         const std::string* expectedOnDisk, unsigned newFileMode) {
    // Through a symbolic link the target is replaced; renaming over the link would turn it
    // into a file of its own. Messages still name the path as given.
    const fs::path path = SaveTarget(given);
    PathLock lock(path);
    CheckCanReplace(given);
    struct stat old {};
    bool hadOld = ::stat(path.c_str(), &old) == 0;

    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) Fail(given, "cannot create a temporary file");
    fs::path temp(name.data());
    auto abandon = [&](const std::string& what) {
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        Fail(given, what);
    };
    // The file is compared with what was read after the new bytes are written, while the
    // disk takes them: a large form's comparison then costs a save no time of its own. A file
    // that changed is named before any other fault, and nothing is left of the attempt.
    auto refuseIfChanged = [&] {
        if (!expectedOnDisk || !ChangedOnDisk(path, *expectedOnDisk)) return;
        ::close(fd);
        ::unlink(temp.c_str());
        throw Error(given.string(), 0, "changed on disk since it was read; not overwritten");
    };
    if (!WriteAll(fd, pieces)) {
        refuseIfChanged();
        abandon("cannot write");
    }
#ifdef SYNC_FILE_RANGE_WRITE
    if (expectedOnDisk) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    refuseIfChanged();
    // Owner and group before the mode: a change of owner clears the set-id bits.
    struct stat made {};
    if (hadOld && ::fstat(fd, &made) == 0 &&
        (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        abandon("cannot keep the file's owner and group; not saved");
    mode_t mode = hadOld ? (old.st_mode & 07777) : static_cast<mode_t>(newFileMode & 07777);
    if (::fchmod(fd, mode) != 0) abandon("cannot set permissions");
    if (::fsync(fd) != 0) abandon("cannot flush");
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        Fail(given, "cannot close");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        Fail(given, "cannot replace");
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

FolderLock::FolderLock(const fs::path& folder) {
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    fd_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) Fail(name, "cannot lock");
    int rc;
    do rc = ::flock(fd_, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
        Fail(name, "cannot lock");
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace formfile
