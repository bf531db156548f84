/*
 * Reads whole files, and replaces a file by writing a temporary one beside it and renaming that
 * over the path. The order matters: the bytes are written, given their mode and synced before the
 * rename, so the path never names a half-written file. A failure up to the rename removes the
 * temporary file, if there is one, and throws formfile::Error.
 */
#include "host/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "formfile/text.h"

namespace host::files {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw formfile::Error(path.string(), 0, "cannot open file");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets failbit on bytes, not on in, so it is returned as an empty string.
    if (in.bad()) throw formfile::Error(path.string(), 0, "cannot read file");
    return bytes.str();
}

namespace {

[[noreturn]] void Fail(const fs::path& path, const std::string& what) {
    throw formfile::Error(path.string(), 0, what + ": " + std::strerror(errno));
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void WriteFileAtomically(const fs::path& path, const std::string& bytes,
                         const std::string* expectedOnDisk) {
    if (expectedOnDisk) {
        std::error_code ec;
        bool present = fs::exists(path, ec);
        // A file that has disappeared counts as changed.
        if (!present || ReadFileBytes(path) != *expectedOnDisk)
            throw formfile::Error(path.string(), 0,
                                  "changed on disk since it was read; not overwritten");
    }
    struct stat old {};
    bool hadOld = ::stat(path.c_str(), &old) == 0;

    // rename cannot cross file systems, hence the same folder. A bare "a.frm" gives
    // "./.a.frm.XXXXXX".
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) Fail(path, "cannot create a temporary file");
    fs::path temp(name.data());
    auto abandon = [&](const std::string& what) {
        // close and unlink can overwrite errno, which Fail turns into the message.
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        Fail(path, what);
    };
    if (!WriteAll(fd, bytes)) abandon("cannot write");
    // mkstemp creates the file for its owner alone, so the old permission bits have to be put
    // back.
    mode_t mode = hadOld ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) abandon("cannot set permissions");
    if (::fsync(fd) != 0) abandon("cannot flush");
    // abandon would close fd a second time, so this branch cleans up by itself.
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        Fail(path, "cannot close");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        Fail(path, "cannot replace");
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace host::files
