// The library's dynamic symbol table holds the four functions and nothing
// else: no C++ or Qt symbol leaks out of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct PipeCloser {
    void operator()(FILE* pipe) const noexcept { ::pclose(pipe); }
};

// Name -> symbol type of every defined dynamic symbol of the library.
std::map<std::string, std::string> definedDynamicSymbols()
{
    const std::string command =
        std::string("'") + HALVEX_NM + "' -D --defined-only '" + HALVEX_LIBRARY + "'";
    std::unique_ptr<FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
    std::map<std::string, std::string> symbols;
    if (!pipe) {
        return symbols;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        if (fields >> address >> type >> name) {
            symbols[name] = type;
        }
    }
    return symbols;
}

TEST(HalvexExports, ExactlyTheFourFunctionsAreExported)
{
    const std::map<std::string, std::string> expected = {
        {"ConnectToNetwork", "T"},
        {"WinExecCE", "T"},
        {"cmdWinexec", "T"},
        {"myOpenSaveDialog", "T"},
    };
    EXPECT_EQ(definedDynamicSymbols(), expected);
}

}  // namespace
