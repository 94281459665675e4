/*
 * Makes a throwaway certificate authority and a server certificate signed by it, and serves HTTPS
 * with them on 127.0.0.1. MakeTestCertificates generates two keys, builds the authority first
 * because the server certificate takes its issuer name and key identifier from it, and writes
 * three PEM files. TlsTestServer loads the server's certificate and key from those files, so they
 * must exist before it is constructed. OpenSSL objects are held in owning pointers, which release
 * them when a later step throws.
 */
#include "tests/platform/http/test_tls.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quillora::testing {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// An elliptic curve key is quick to generate, which matters because two fresh ones are made per
// call of MakeTestCertificates.
Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Gives OpenSSL the issuer and the subject, from which "hash" and "keyid" values are computed.
    // A fixed value such as "CA:FALSE" does not need them.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("certificate extension refused");
    // Position -1 appends. The certificate stores its own copy, so the extension is freed right
    // after.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `subjectKey`, signed by `issuerKey` (itself when `issuer` is null).
Cert NewCertificate(const std::string& commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey,
                    long serial) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a slightly slow clock does not reject it, until 24 hours from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
    // Must be set before the extensions, because the subject key identifier is a hash of this key.
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate signs itself, so its own subject, filled in just above,
    // also becomes the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The "keyid" extension of the server certificate is copied from this identifier, so the
        // authority needs one.
        AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + commonName).c_str());
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers all fields and extensions, so it comes last, and a later change would
    // invalidate it.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
    return cert;
}

// `write` gets the open file and returns whether it succeeded. The file is closed before that
// result is checked, so a failed write does not leave it open.
template <class Write>
void WritePem(const std::filesystem::path& path, Write write) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    const bool ok = write(file);
    std::fclose(file);
    if (!ok) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// The authority's private key is not written out and is gone when this returns, so no further
// certificates can be signed with it. The two serial numbers differ because an issuer must not use
// one twice.
TestCertificates MakeTestCertificates(const std::filesystem::path& dir, const std::string& hostName) {
    const Key caKey = NewKey();
    const Cert ca = NewCertificate("Quillora test authority", caKey.get(), nullptr, caKey.get(), 1);
    const Key serverKey = NewKey();
    const Cert server = NewCertificate(hostName, serverKey.get(), ca.get(), caKey.get(), 2);
    TestCertificates out{dir / "test-ca.pem", dir / "server.pem", dir / "server-key.pem"};
    WritePem(out.caFile, [&](std::FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
    WritePem(out.certFile, [&](std::FILE* f) { return PEM_write_X509(f, server.get()) == 1; });
    // No cipher and no password: the key is stored unencrypted, so the server can load it without
    // a prompt.
    WritePem(out.keyFile, [&](std::FILE* f) {
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    return out;
}

TlsTestServer::TlsTestServer(const TestCertificates& certificates)
    : server_(certificates.certFile.c_str(), certificates.keyFile.c_str()) {
    server_.set_keep_alive_timeout(1);
}

void TlsTestServer::Start() {
    // The constructor does not throw on an unusable certificate or key, so a failure to load them
    // is reported here, before anything is bound.
    if (!server_.is_valid()) throw std::runtime_error("TLS test server has no usable certificate");
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("TLS test server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returns only once the server runs, since a stop() before that would have no effect and the
    // destructor's join would wait on.
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("TLS test server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TlsTestServer::~TlsTestServer() {
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

}  // namespace quillora::testing
