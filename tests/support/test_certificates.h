#pragma once
// Certificates made at test time: a certificate authority of its own and a server
// certificate it signs for the given names (IPv4 addresses and host names).

#include <string>
#include <vector>

namespace testing_support {

struct TestCertificates {
    std::string caPem; // the authority's certificate, for the client's CA file
    std::string certPem; // the server's certificate
    std::string keyPem; // the server's private key
};

// Throws std::runtime_error when OpenSSL fails.
TestCertificates MakeTestCertificates(const std::vector<std::string>& names);

} // namespace testing_support
