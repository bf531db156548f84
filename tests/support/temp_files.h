#pragma once
// Scratch folders and whole-file reads and writes for tests.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quire-test-XXXXXX").string();
#ifdef _WIN32
        // No mkdtemp: a fresh name, then a folder that must not exist yet.
        for (int attempt = 0;; ++attempt) {
            std::string name = pattern;
            if (_mktemp_s(name.data(), name.size() + 1) != 0 || attempt == 100) std::abort();
            if (std::filesystem::create_directory(name)) {
                pattern = name;
                break;
            }
        }
#else
        if (!::mkdtemp(pattern.data())) std::abort();
#endif
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const {
        return path_;
    }
    std::filesystem::path operator/(const std::string& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
