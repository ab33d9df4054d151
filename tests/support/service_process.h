#pragma once
// The test compression service as a process of its own (quorva_test_service_main), for
// tests that run the real program against it: started with its arguments, its port read
// from its port file, ended with SIGTERM when the object goes.

#include "temp_dir.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class ServiceProcess {
public:
    // arguments: those of quorva_test_service_main without --port-file, e.g.
    // {"--mode", "chunked", "--feed", "http://news.example/rss", "/path/envelope.xml"}.
    // Throws std::runtime_error when the service does not start within 30 s.
    explicit ServiceProcess(const std::vector<std::string>& arguments = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>/" ("https://" when --tls-ca-file was given).
    std::string BaseUrl() const;
    // Ends the service (SIGTERM) and gives its exit status (-1 when it did not exit).
    int Stop();

private:
    TempDir dir_ { "quorva-service" };
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    bool tls_ = false;
};

} // namespace testing_support
