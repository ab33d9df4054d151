/*
 * Gives the fuzz targets a scratch folder that lasts as long as the process, byte-exact file
 * access, and the settings file's reading rules restated as an oracle. A target takes the folder
 * first, builds its paths on it, then writes, reads and counts files there. The two rule functions
 * keep no state and share just the trimming with the platform code.
 */
#include "fuzz_check.h"

#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include <libxml/xmlerror.h>

namespace fuzz_support {
namespace {

void Silent(void*, const char*, ...)
{
}

class Scratch {
public:
    Scratch()
    {
        std::error_code error;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base
            = std::filesystem::is_directory(shm, error) && ::access(shm.c_str(), W_OK) == 0
            ? shm
            : std::filesystem::temp_directory_path();
        // mkdtemp overwrites the six X characters in place, so the buffer must be writable and
        // holds the real folder name afterwards.
        std::string pattern = (base / "quorva-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot create a scratch folder: %s\n", std::strerror(errno));
            std::abort();
        }
        path_ = pattern;
    }
    ~Scratch()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

const std::string& ScratchFolder()
{
    static const Scratch scratch;
    return scratch.Path();
}

void WriteFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the check below also catches a write that fails only then.
    out.close();
    FUZZ_CHECK(out.good());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t FilesIn(const std::string& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

std::string ValueAsRead(std::string_view value)
{
    std::string_view text = platform::Trim(value);
    // The size test keeps a lone quote as it is; one pair goes at most, so ""a"" gives "a", and
    // blanks inside the quotes stay.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

bool ReadsAsSection(std::string_view line)
{
    line = platform::Trim(line);
    // Key "[a" with value "b]" makes the line "[a=b]", which counts as a section; so does "[]".
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

void QuietXmlErrors()
{
    xmlSetGenericErrorFunc(nullptr, Silent);
}

} // namespace fuzz_support
