#pragma once
// A fresh folder below the system's temporary folder, removed with its contents when
// the object goes.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testing_support {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "quorva-test")
        : TempDir(prefix, std::filesystem::temp_directory_path())
    {
    }
    TempDir(const std::string& prefix, const std::filesystem::path& base)
    {
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A fresh folder on a memory file system when the machine has one (/dev/shm), for
// tests that write much or often; else below the system's temporary folder.
inline TempDir MemoryTempDir(const std::string& prefix = "quorva-test")
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, error) && ::access(shm.c_str(), W_OK) == 0)
        return TempDir(prefix, shm);
    return TempDir(prefix);
}

} // namespace testing_support
