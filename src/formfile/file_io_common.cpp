// The parts of file_io.h that are the same on every system.
#include "formfile/file_io.h"

namespace formfile {

namespace fs = std::filesystem;

// Words the refusal of a path that is no regular file, compares a text held in pieces with one
// held whole, and turns a save of one string into a save of a single piece.
std::string NotAFile(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "is a folder, not a file";
        case fs::file_type::fifo:
            return "is a named pipe (FIFO), not a file";
        case fs::file_type::character:
            return "is a character device, not a file";
        case fs::file_type::block:
            return "is a block device, not a file";
        case fs::file_type::socket:
            return "is a socket, not a file";
        default:
            return "not a regular file";
    }
}

bool SameBytes(std::span<const std::string_view> pieces, std::string_view bytes) noexcept {
    std::size_t at = 0;
    for (std::string_view p : pieces) {
        // `at` stays within bytes.size(), so the subtraction cannot wrap; a piece longer than what
        // is left fails before it is compared.
        if (p.size() > bytes.size() - at || bytes.compare(at, p.size(), p) != 0) return false;
        at += p.size();
    }
    // Bytes left over after the last piece are a difference too.
    return at == bytes.size();
}

void WriteFileAtomically(const fs::path& path, const std::string& bytes,
                         const std::string* expectedOnDisk, unsigned newFileMode) {
    // The span points at this local view, which outlives the call below.
    const std::string_view whole = bytes;
    WriteFileAtomically(path, std::span<const std::string_view>(&whole, 1), expectedOnDisk,
                        newFileMode);
}

}  // namespace formfile
