// The Windows side of file_io.h. Differences from the POSIX side, each the system's own way:
// serialisation goes through named mutexes (a lock on a file's bytes would block its readers,
// and a handle held on the file would stop the rename over it); read-only is the file's
// read-only attribute; a saved file keeps the old one's attributes, its access rights are the
// folder's; symbolic links are not followed; no fault injection.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <random>

#include "formfile/file_io.h"

namespace formfile {

namespace fs = std::filesystem;

namespace {

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message;
}

[[noreturn]] void Fail(const fs::path& path, const std::string& what, DWORD code = GetLastError()) {
    throw Error(path.string(), 0, what + ": " + SystemMessage(code));
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h) CloseHandle(h);
    }
};

// An exclusive hold on a named mutex for one file or folder, across the processes of the
// session. The name is a hash of the full path, folded to one case as the file system
// compares names.
HANDLE LockPath(const fs::path& path, const char* kind) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : full.lexically_normal().wstring()) {
        hash ^= static_cast<std::uint64_t>(std::towlower(c == L'/' ? L'\\' : c));
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\Quire.%s.%016llx", kind,
                  static_cast<unsigned long long>(hash));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (!mutex) return nullptr;
    DWORD wait = WaitForSingleObject(mutex, INFINITE);
    // An owner that ended without releasing hands the mutex on: the file is as it left it,
    // which the check against the expected bytes judges.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

void Unlock(HANDLE mutex) {
    if (!mutex) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

class PathLock {
  public:
    explicit PathLock(const fs::path& path) : mutex_(LockPath(path, "File")) {}
    ~PathLock() { Unlock(mutex_); }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

  private:
    HANDLE mutex_;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

std::string ReadFileBytes(const fs::path& path, FileStamp* stamp) {
    if (stamp) *stamp = {};  // never trusted here: every check compares the bytes
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Error(path.string(), 0, "is a folder, not a file");
    Handle file;
    file.h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) Fail(path, "cannot open file");
    if (GetFileType(file.h) != FILE_TYPE_DISK) throw Error(path.string(), 0, "not a regular file");
    LARGE_INTEGER size{};
    std::string bytes;
    if (GetFileSizeEx(file.h, &size))
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));  // growth meanwhile still reads
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) Fail(path, "cannot read file");
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

bool ChangedOnDisk(const fs::path& path, const std::string& expected, FileStamp*) {
    try {
        return ReadFileBytes(path) != expected;
    } catch (const Error&) {
        return true;  // gone, not a file any more, or unreadable: not what was read
    }
}

fs::path SaveTarget(const fs::path& path) {
    return path;
}

void CheckCanReplace(const fs::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Error(path.string(), 0, NotAFile(fs::file_type::directory) + "; not saved");
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw Error(path.string(), 0, "read-only; not saved");
}

// Files are replaced by MoveFileEx here, never written in place: there is nothing to finish.
void FinishInterruptedSave(const fs::path&) {}

void WriteFileAtomically(const fs::path& path, std::span<const std::string_view> pieces,
                         const std::string* expectedOnDisk, unsigned, FileStamp*) {
    PathLock lock(path);
    CheckCanReplace(path);
    if (expectedOnDisk && ChangedOnDisk(path, *expectedOnDisk))
        throw Error(path.string(), 0, "changed on disk since it was read; not overwritten");
    const DWORD old = GetFileAttributesW(path.c_str());
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = old == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL
                                                            : (old & kept) | FILE_ATTRIBUTE_NORMAL;

    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::random_device seed;
    std::mt19937 random(seed());
    Handle file;
    fs::path temp;
    for (int attempt = 0; file.h == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[8];
        std::swprintf(suffix, 8, L"%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        temp = folder / (L"." + path.filename().wstring() + L"." + suffix);
        file.h =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file.h == INVALID_HANDLE_VALUE &&
            (GetLastError() != ERROR_FILE_EXISTS || attempt == 100))
            Fail(path, "cannot create a temporary file");
    }
    auto abandon = [&](const std::string& what) {
        DWORD code = GetLastError();
        CloseHandle(file.h);
        file.h = INVALID_HANDLE_VALUE;
        DeleteFileW(temp.c_str());
        Fail(path, what, code);
    };
    for (std::string_view piece : pieces)
        if (!WriteAll(file.h, piece)) abandon("cannot write");
    if (!FlushFileBuffers(file.h)) abandon("cannot flush");
    CloseHandle(file.h);
    file.h = INVALID_HANDLE_VALUE;
    // Write-through: the rename is on disk when the call returns.
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        Fail(path, "cannot replace", code);
    }
}

FolderLock::FolderLock(const fs::path& folder) {
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail(name, "cannot lock",
             attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
    HANDLE mutex = LockPath(name, "Folder");
    if (!mutex) Fail(name, "cannot lock");
    // The descriptor slot holds the mutex's handle: handles fit in 32 bits (HandleToLong).
    fd_ = HandleToLong(mutex);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) Unlock(LongToHandle(fd_));
}

}  // namespace formfile
