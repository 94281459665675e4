#pragma once

// A certificate authority made at test time and a TLS server on 127.0.0.1 whose certificate
// it signed, for checks of certificate verification that need no network and no fixed files.

#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>

namespace quillora::testing {

struct TestCertificates {
    std::filesystem::path caFile;    // the authority's certificate (PEM)
    std::filesystem::path certFile;  // the server's certificate, for `hostName` only
    std::filesystem::path keyFile;   // the server's private key
};

// Writes a fresh authority and a server certificate for the DNS name `hostName` into `dir`.
TestCertificates MakeTestCertificates(const std::filesystem::path& dir, const std::string& hostName);

class TlsTestServer {
public:
    explicit TlsTestServer(const TestCertificates& certificates);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    httplib::SSLServer& Routes() { return server_; }
    void Start();
    int Port() const { return port_; }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace quillora::testing
