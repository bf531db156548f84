#include "formfile/file_io.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace formfile {

namespace fs = std::filesystem;

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t Now() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return Nanoseconds(t);
}

// Whether the file system sets a file's times from this kernel's clock as it is written.
bool KeepsLocalTimes(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<std::uint32_t>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// The stamp of the file open at fd, whose read began at readFrom (before it was opened).
FileStamp StampOf(int fd, const struct stat& st, std::int64_t readFrom) {
    FileStamp stamp{static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::uint64_t>(st.st_size),
                    Nanoseconds(st.st_mtim),
                    Nanoseconds(st.st_ctim),
                    false};
    stamp.trusted =
        S_ISREG(st.st_mode) && stamp.changed < readFrom - kSettled && KeepsLocalTimes(fd);
    return stamp;
}

bool Shows(const struct stat& st, const FileStamp& stamp) {
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == stamp.device &&
           static_cast<std::uint64_t>(st.st_ino) == stamp.inode &&
           static_cast<std::uint64_t>(st.st_size) == stamp.size &&
           Nanoseconds(st.st_mtim) == stamp.modified && Nanoseconds(st.st_ctim) == stamp.changed;
}

}  // namespace

std::string ReadFileBytes(const fs::path& path, FileStamp* stamp) {
    FinishInterruptedSave(path);
    const std::int64_t readFrom = Now();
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
    // Taken before the read: a write during it changes the times this records.
    if (stamp) *stamp = StampOf(fd, st, readFrom);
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

bool ChangedOnDisk(const fs::path& path, const std::string& expected, FileStamp* stamp) {
    if (stamp && stamp->trusted && stamp->size == expected.size()) {
        // stat(2) opens nothing: a device put there meanwhile is not woken.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && Shows(st, *stamp)) return false;
    }
    // Compared as it is read, so that a large form is not held twice.
    const std::int64_t readFrom = Now();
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
    changed = changed || done != expected.size();
    if (!changed && stamp) *stamp = StampOf(fd, st, readFrom);
    ::close(fd);
    return changed;
}

namespace {

[[noreturn]] void Fail(const fs::path& path, const std::string& what) {
    throw Error(path.string(), 0, what + ": " + std::strerror(errno));
}

fs::file_type TypeOf(mode_t mode) {
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    return S_ISREG(mode) ? fs::file_type::regular : fs::file_type::unknown;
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

// QUIRE_FAULT_STOP_BEFORE_REPLACE: the process stops itself once, when the new bytes are
// flushed and the last check against the disk is next.
void StopBeforeReplaceIfAsked() {
#ifdef QUIRE_FAULT_INJECTION
    static bool asked = [] {
        const char* text = std::getenv("QUIRE_FAULT_STOP_BEFORE_REPLACE");
        return text && *text && std::strcmp(text, "0") != 0;
    }();
    if (!asked) return;
    asked = false;
    ::raise(SIGSTOP);
#endif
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

int Lock(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    return rc;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds an exclusive flock on the file that a path names. A writer that waited may find the
// path renamed over meanwhile; it then locks the file that is there now.
class PathLock {
  public:
    explicit PathLock(const fs::path& path) {
        for (;;) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) return;  // no file (yet): nothing to serialise on
            int rc = Lock(fd_);
            struct stat held {};
            struct stat named {};
            if (rc == 0 && ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
                SameFile(held, named))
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
    bool Held() const noexcept { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The names a save uses beside the file it replaces. A temporary file only ever holds new
// bytes while the file itself is whole, so a leftover one is dropped; the pending copy of a
// file written in place holds the only whole bytes once that write has begun, so it is
// written back before the file is next read or saved. Each writer holds an flock on its
// file for as long as the name may point to it, which tells a leftover from a live one.
fs::path TemporaryName(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".quire-tmp");
}

fs::path PendingName(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".quire-pending");
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

void SyncFolder(const fs::path& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Opens what name holds, waiting for the writer that may hold it, and returns it locked
// while name still points to it; -1 when name is free. Whatever else stands there is in
// the way, and left alone.
int OpenLockedLeftover(const fs::path& given, const fs::path& name) {
    for (;;) {
        int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return -1;
        if (fd < 0 && errno != ELOOP) Fail(given, "cannot open '" + name.filename().string() + "'");
        struct stat held {};
        if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            if (fd >= 0) ::close(fd);
            throw Error(given.string(), 0,
                        "'" + name.filename().string() +
                            "' beside it is in the way: not a file a save made");
        }
        Lock(fd);
        struct stat named {};
        if (::lstat(name.c_str(), &named) == 0 && SameFile(held, named)) return fd;
        ::close(fd);  // its writer finished with it meanwhile: look again
    }
}

// The new bytes, in the target's folder: a file without a name where the system makes one
// (nothing is left of it when the process dies before it is linked), else the temporary
// name, claimed from any leftover of a save that was killed.
class NewFile {
  public:
    NewFile(const fs::path& given, const fs::path& target)
        : given_(given), target_(target), folder_(FolderOf(target)) {
#ifdef O_TMPFILE
        static const bool unnamed = [] {
#ifdef QUIRE_FAULT_INJECTION
            const char* off = std::getenv("QUIRE_FAULT_NO_TMPFILE");
            if (off && *off && std::strcmp(off, "0") != 0) return false;
#endif
            return ::access("/proc/self/fd", X_OK) == 0;  // where linkat finds the file
        }();
        if (unnamed) {
            fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                Lock(fd_);
                return;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailToCreate();
        }
#endif
        const fs::path name = TemporaryName(target_);
        for (;;) {
            fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) FailToCreate();
            if (fd_ < 0) {
                RemoveLeftover(name);
                continue;
            }
            Lock(fd_);
            struct stat held {};
            struct stat named {};
            if (::fstat(fd_, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
                SameFile(held, named)) {
                name_ = name;
                return;
            }
            ::close(fd_);  // taken for a leftover by another writer in the instant before the lock
        }
    }
    ~NewFile() {
        if (!name_.empty()) ::unlink(name_.c_str());
        if (fd_ >= 0) ::close(fd_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Fd() const noexcept {
        return fd_;
    }

    // Gives the file the name `name`, taking it from a killed save's leftover when asked; a
    // pending copy is never taken (FinishInterruptedSave writes it back first).
    void Name(const fs::path& name, bool takeLeftover) {
        if (name_ == name) return;
        for (;;) {
            int rc;
            if (name_.empty()) {
                std::string proc = "/proc/self/fd/" + std::to_string(fd_);
                rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            } else {
                rc = ::link(name_.c_str(), name.c_str());
            }
            if (rc == 0) break;
            if (errno != EEXIST || !takeLeftover) Fail(given_, "cannot name the new file");
            RemoveLeftover(name);
        }
        if (!name_.empty()) ::unlink(name_.c_str());
        name_ = name;
    }

    // The file has taken the target's place under its name.
    void Placed() {
        name_.clear();
    }

    // Removes what a killed save left under the temporary name, unless this file holds it.
    void ClearTemporaryName() {
        if (name_.empty()) RemoveLeftover(TemporaryName(target_));
    }

  private:
    [[noreturn]] void FailToCreate() {
        const int saved = errno;
        if (saved == EACCES || saved == EPERM || saved == EROFS)
            throw Error(given_.string(), 0,
                        "the folder '" + folder_.string() + "' is read-only (" +
                            std::strerror(saved) + "); not saved");
        errno = saved;
        Fail(given_, "cannot create a temporary file");
    }

    // A killed save's temporary file holds nothing the target lacks: it goes.
    void RemoveLeftover(const fs::path& name) {
        int fd = OpenLockedLeftover(given_, name);
        if (fd < 0) return;
        const bool removed = ::unlink(name.c_str()) == 0 || errno == ENOENT;
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (!removed)
            Fail(given_, "cannot remove '" + name.filename().string() + "', left by a killed save");
    }

    fs::path given_;
    fs::path target_;
    fs::path folder_;
    fs::path name_;  // empty while the file has no name, or once it is the target
    int fd_ = -1;
};

// The names an xattr list call gives: list(buffer, size) as listxattr(2) takes them.
template <typename List>
std::vector<std::string> AttributeNames(const List& list) {
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = list(nullptr, 0);
        if (size <= 0) return names;  // none, or a file system without them
        std::string buffer(static_cast<std::size_t>(size), '\0');
        ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // more were added meanwhile
        if (got <= 0) return names;
        buffer.resize(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < buffer.size();) {
            std::size_t end = buffer.find('\0', at);
            if (end == std::string::npos) end = buffer.size();
            if (end > at) names.push_back(buffer.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    return names;
}

// The value of an attribute of the file at fd, or nullopt when it has none.
std::optional<std::string> AttributeOf(int fd, const char* name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        size = ::fgetxattr(fd, name, value.data(), value.size());
        if (size < 0 && errno == ERANGE) continue;
        if (size < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(size));
        return value;
    }
    return std::nullopt;
}

// The old file's extended attributes on the new one, its access ACL among them; an ACL the
// new file took from the folder's default is dropped when the old file had none. A value the
// new file already holds (a security label the folder gave it) is not set again, which a
// process may not be allowed to do.
void KeepAttributes(const fs::path& given, const fs::path& old, int fd) {
    const std::vector<std::string> names = AttributeNames(
        [&](char* list, std::size_t size) { return ::llistxattr(old.c_str(), list, size); });
    const char* kAcl = "system.posix_acl_access";
    std::string value;
    for (const std::string& name : names) {
        ssize_t size = ::lgetxattr(old.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            Fail(given, "cannot read the extended attribute '" + name + "'");
        }
        value.resize(static_cast<std::size_t>(size));
        size = ::lgetxattr(old.c_str(), name.c_str(), value.data(), value.size());
        if (size < 0) Fail(given, "cannot read the extended attribute '" + name + "'");
        value.resize(static_cast<std::size_t>(size));
        if (AttributeOf(fd, name.c_str()) == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            Fail(given, "cannot keep the extended attribute '" + name + "'; not saved");
    }
    if (std::find(names.begin(), names.end(), kAcl) == names.end() && AttributeOf(fd, kAcl) &&
        ::fremovexattr(fd, kAcl) != 0 && errno != ENODATA)
        Fail(given, "cannot drop the ACL the folder gave the new file; not saved");
}

std::size_t SizeOf(std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view p : pieces) size += p.size();
    return size;
}

// Takes the room a file written in place needs before a byte of it changes, where the file
// system can: a full disk is then found while the old bytes are still whole.
bool Reserve(int fd, std::size_t size) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) >= size ||
           ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
           errno == EOPNOTSUPP || errno == ENOSYS;
}

// Writes the bytes over the file at fd from its start, cuts it to their length and flushes.
bool WriteInPlace(int fd, std::span<const std::string_view> pieces) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, pieces) &&
           ::ftruncate(fd, static_cast<off_t>(SizeOf(pieces))) == 0 && ::fsync(fd) == 0;
}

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
    const fs::path target = SaveTarget(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw Error(path.string(), 0, NotAFile(TypeOf(st.st_mode)) + "; not saved");
        if ((st.st_mode & S_IWUSR) == 0) throw Error(path.string(), 0, "read-only; not saved");
    }
    const fs::path folder = FolderOf(target);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS))
        throw Error(path.string(), 0,
                    "the folder '" + folder.string() + "' is read-only (" + std::strerror(errno) +
                        "); not saved");
}

void FinishInterruptedSave(const fs::path& given) {
    const fs::path target = SaveTarget(given);
    const fs::path pending = PendingName(target);
    struct stat st {};
    if (::lstat(pending.c_str(), &st) != 0) return;  // none: what reads the file names the rest
    int fd = OpenLockedLeftover(given, pending);
    if (fd < 0) return;
    // A save that was writing the file in place ended before it finished: its pending copy
    // holds the whole new bytes, and the file may hold some of each.
    auto fail = [&](const std::string& what) {
        const int saved = errno;
        ::close(fd);
        throw Error(given.string(), 0,
                    "a save that was writing it in place was interrupted, and its new bytes in '" +
                        pending.filename().string() + "' " + what + ": " + std::strerror(saved));
    };
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot be read");
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // A file removed since has nothing to write back to: the copy only goes.
    int out = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0 && errno != ENOENT) fail("cannot be written back");
    if (out >= 0) {
        const std::string_view whole = bytes;
        const bool written = Reserve(out, whole.size()) &&
                             WriteInPlace(out, std::span<const std::string_view>(&whole, 1));
        const int saved = errno;
        ::close(out);
        errno = saved;
        if (!written) fail("cannot be written back");
    }
    // A copy that stayed would be written back again, over whatever edits come later.
    if (::unlink(pending.c_str()) != 0 && errno != ENOENT)
        fail("were written back but cannot be removed");
    SyncFolder(FolderOf(target));
    ::close(fd);
}

void WriteFileAtomically(const fs::path& given, std::span<const std::string_view> pieces,
                         const std::string* expectedOnDisk, unsigned newFileMode,
                         FileStamp* stamp) {
    // Through a symbolic link the target is replaced; renaming over the link would turn it
    // into a file of its own. Messages still name the path as given.
    const fs::path path = SaveTarget(given);
    // Before anything opens it: a device's open alone may act.
    CheckCanReplace(given);
    PathLock lock(path);
    FinishInterruptedSave(given);
    CheckCanReplace(given);
    struct stat old {};
    const bool hadOld = ::stat(path.c_str(), &old) == 0;
    // A file of several names is one file: it is written in place, as VB writes it, after its
    // new bytes are safe beside it.
    const bool inPlace = hadOld && old.st_nlink > 1;
    const fs::path folder = FolderOf(path);

    NewFile file(given, path);
    const int fd = file.Fd();
    auto refuseIfChanged = [&] {
        if (expectedOnDisk && ChangedOnDisk(path, *expectedOnDisk, stamp))
            throw Error(given.string(), 0, "changed on disk since it was read; not overwritten");
    };
    if (!WriteAll(fd, pieces)) {
        const int saved = errno;
        refuseIfChanged();  // a file that changed is named before any other fault
        errno = saved;
        Fail(given, "cannot write");
    }
    if (hadOld && !inPlace) {
        // Owner and group before the mode: a change of owner clears the set-id bits.
        struct stat made {};
        if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0)
            Fail(given, "cannot keep the file's owner and group; not saved");
        KeepAttributes(given, path, fd);
    }
    // A pending copy is the saver's own: only the file itself is the user's.
    const mode_t mode = inPlace  ? 0600
                        : hadOld ? (old.st_mode & 07777)
                                 : static_cast<mode_t>(newFileMode & 07777);
    if (::fchmod(fd, mode) != 0) Fail(given, "cannot set permissions");
    if (::fsync(fd) != 0) Fail(given, "cannot flush");
    StopBeforeReplaceIfAsked();

    if (!inPlace) {
        // The last look at the disk comes right before the rename: an edit from outside is
        // lost only when it lands between this check and rename(2), which no file system
        // call can join.
        refuseIfChanged();
        CheckCanReplace(given);
        const fs::path name = TemporaryName(path);
        file.Name(name, true);
        if (::rename(name.c_str(), path.c_str()) != 0) Fail(given, "cannot replace");
        file.Placed();
        SyncFolder(folder);  // make the rename itself durable
        return;
    }
    // The pending copy is complete and its name durable before a byte of the file changes:
    // a crash from here on leaves either the old bytes or the whole new ones in the copy,
    // which the next read or save writes back.
    // A save of this file killed before may have left its temporary name, which this one
    // does not take on its way when its file has no name.
    file.ClearTemporaryName();
    const fs::path pending = PendingName(path);
    file.Name(pending, false);
    SyncFolder(folder);
    // Before a byte of the file changed, the copy goes, and durably: come back after a crash,
    // it would be written over the file.
    auto dropPending = [&](int saved) {
        ::unlink(pending.c_str());
        file.Placed();
        SyncFolder(folder);
        errno = saved;
    };
    try {
        refuseIfChanged();
    } catch (...) {
        dropPending(errno);
        throw;
    }
    int out = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        dropPending(errno);
        Fail(given, "cannot open the file to write it in place");
    }
    if (!Reserve(out, SizeOf(pieces))) {
        const int saved = errno;
        ::close(out);
        dropPending(saved);
        Fail(given, "cannot write");
    }
    if (!WriteInPlace(out, pieces)) {
        const int saved = errno;
        ::close(out);
        file.Placed();  // kept: the next read or save writes it back
        throw Error(given.string(), 0,
                    std::string("cannot write in place: ") + std::strerror(saved) +
                        "; its new bytes are kept in '" + pending.filename().string() +
                        "' and written back when it is next read or saved");
    }
    ::close(out);
    dropPending(0);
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
