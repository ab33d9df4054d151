/*
 * Makes an authority that signs itself, then a server certificate signed with the authority's key,
 * and gives both as PEM text with the server's key. The authority must be finished first, since
 * the server's issuer name and key identifier are taken from it. Its private key is not given out
 * and goes when the call ends. A failed Check throws, and the smart pointers then free the OpenSSL
 * objects.
 */
#include "test_certificates.h"

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace testing_support {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    // The context tells OpenSSL where to find derived values: "hash" needs the public key already
    // set in cert, "keyid:always" the key identifier already added to issuer.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "extension");
    const int added = X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so ours is freed in either case, before Check can throw.
    X509_EXTENSION_free(extension);
    Check(added == 1, "extension");
}

Cert NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial)
{
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates a clock slightly behind, until 7 * 86400 = 604800
    // seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorva tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

template <class Write> std::string Pem(Write write)
{
    Bio bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

TestCertificates MakeTestCertificates(const std::vector<std::string>& names)
{
    Check(!names.empty(), "no name");
    // Shared by all calls: a first call takes 1 and 2, the next 3 and 4, so authorities of the
    // same name do not repeat a serial within the process.
    static std::atomic<long> serial = 1;

    Key caKey = NewKey();
    Cert ca = NewCertificate(caKey.get(), "Quorva test authority", serial++);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // The signature covers the fields and extensions, so it comes after them.
    Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the authority");

    Key serverKey = NewKey();
    Cert server = NewCertificate(serverKey.get(), names.front(), serial++);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    std::string alternatives;
    for (const std::string& entry : names) {
        in_addr address {};
        const bool ip = inet_pton(AF_INET, entry.c_str(), &address) == 1;
        alternatives += (alternatives.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + entry;
    }
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, alternatives);
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server");

    TestCertificates out;
    out.caPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
    out.certPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
    out.keyPem = Pem([&](BIO* bio) {
        // No cipher and no passphrase: the key is written unencrypted.
        return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

} // namespace testing_support
