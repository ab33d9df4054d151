#pragma once
// The device's own regional formats, Italian: "," as decimal separator, day first.
// The locale is compiled into a folder of the test's own, so that the test does not
// depend on the locales installed on the machine; the "C" locale comes back when the
// object goes.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testing_support {

class ItalianLocale {
public:
    ItalianLocale()
        : folder_(std::filesystem::temp_directory_path() / ("quorva-locale-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
        const std::string command
            = "localedef -i it_IT -f UTF-8 '" + (folder_ / "it_IT.UTF-8").string() + "' >/dev/null 2>&1";
        std::system(command.c_str());
        ::setenv("LOCPATH", folder_.c_str(), 1);
        available_ = std::setlocale(LC_ALL, "it_IT.UTF-8") != nullptr;
    }
    ~ItalianLocale()
    {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ItalianLocale(const ItalianLocale&) = delete;
    ItalianLocale& operator=(const ItalianLocale&) = delete;

    // False when the locale cannot be compiled here; the test then skips.
    bool Available() const { return available_; }

private:
    std::filesystem::path folder_;
    bool available_ = false;
};

} // namespace testing_support
