// The test compression service as a process of its own, for the end-to-end tests and
// the benchmarks. It runs until SIGTERM or SIGINT.
//
//   quorva_test_service_main --port-file FILE [--port N] [--mode NAME]
//       [--feed URL ENVELOPE_FILE]... [--body URL BODY_FILE]...
//       [--tls-ca-file FILE] [--trickle-us N] [--request-log FILE]
//
//   --port-file    written (whole, by a rename) with the port once the service listens
//   --port         the port to listen on (default: a free one)
//   --mode         a mode name of compression_service.h (default content-length)
//   --feed         the feed URL's answer is the gzip stream of the envelope in the file
//   --body         the feed URL's answer is the file's bytes as they are
//   --tls-ca-file  speak TLS; the test authority's certificate is written to FILE
//                  (before the port file)
//   --trickle-us   the pause after each byte in trickle and slow-body mode, in microseconds
//   --request-log  each request's bytes are appended to FILE as they arrive

#include "compression_service.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& text)
{
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);
}

int Usage(const std::string& problem)
{
    std::cerr << "quorva_test_service_main: " << problem << "\n"
              << "usage: quorva_test_service_main --port-file FILE [--port N] [--mode NAME]\n"
                 "       [--feed URL ENVELOPE_FILE]... [--body URL BODY_FILE]...\n"
                 "       [--tls-ca-file FILE] [--trickle-us N] [--request-log FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Blocked here, so that every thread of the service leaves them to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        std::string portFile, portText = "0", modeName = "content-length", caFile, trickleText, requestLog;
        const std::map<std::string, std::string*> singles = {
            { "--port-file", &portFile },
            { "--port", &portText },
            { "--mode", &modeName },
            { "--tls-ca-file", &caFile },
            { "--trickle-us", &trickleText },
            { "--request-log", &requestLog },
        };
        std::vector<std::pair<std::string, std::string>> feeds, bodies;
        for (int i = 1; i < argc; ++i) {
            const std::string flag = argv[i];
            const auto single = singles.find(flag);
            const int count = single != singles.end() ? 1 : flag == "--feed" || flag == "--body" ? 2 : 0;
            if (count == 0)
                return Usage("unknown argument " + flag);
            if (i + count >= argc)
                return Usage(flag + " needs " + std::to_string(count) + " value(s)");
            if (count == 1)
                *single->second = argv[i + 1];
            else
                (flag == "--feed" ? feeds : bodies).emplace_back(argv[i + 1], argv[i + 2]);
            i += count;
        }
        const long port = std::stol(portText);
        const long trickleUs = trickleText.empty() ? -1 : std::stol(trickleText);
        if (portFile.empty())
            return Usage("--port-file is needed");
        const auto mode = testing_support::ServiceModeFromName(modeName);
        if (!mode)
            return Usage("unknown mode " + modeName);
        if (port < 0 || port > 65535)
            return Usage("bad port");

        testing_support::CompressionService service(static_cast<uint16_t>(port));
        service.SetMode(*mode);
        if (trickleUs >= 0)
            service.SetTrickleDelay(std::chrono::microseconds(trickleUs));
        if (!requestLog.empty())
            service.SetRequestLog(requestLog);
        for (const auto& [url, file] : feeds)
            service.AddFeed(url, ReadFile(file));
        for (const auto& [url, file] : bodies)
            service.AddBody(url, ReadFile(file));
        if (!caFile.empty())
            WriteWhole(caFile, ReadFile(service.EnableTls()));
        WriteWhole(portFile, std::to_string(service.Port()) + "\n");

        int received = 0;
        sigwait(&stopSignals, &received);
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "quorva_test_service_main: " << failure.what() << "\n";
        return 1;
    }
}
