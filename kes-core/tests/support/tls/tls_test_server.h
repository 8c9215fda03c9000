#pragma once
// A real HTTPS server on 127.0.0.1 for the client's tests and benchmark:
// cpp-httplib's TLS server with a certificate from a CA made up at start-up.
// The CA certificate is written to a file the client can be told to trust;
// nothing else on the machine trusts it. Handlers are registered on http()
// before start(); the server stops when the object is destroyed.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace kes::testing {

namespace tls_detail {

struct KeyFree { void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); } };
struct CertFree { void operator()(X509* cert) const { X509_free(cert); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (itself
// when `issuer` is null).
inline Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                             long serial, bool is_ca) {
    Cert cert(X509_new());
    check(cert != nullptr, "new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (is_ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!is_ca) add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "sign");
    return cert;
}

inline void write_pem(const std::filesystem::path& file, X509* cert) {
    FILE* out = std::fopen(file.c_str(), "w");
    check(out != nullptr, "open CA file");
    PEM_write_X509(out, cert);
    std::fclose(out);
}

}  // namespace tls_detail

// A CA and a server certificate for 127.0.0.1 and localhost signed by it.
struct TestCertificates {
    tls_detail::Key ca_key;
    tls_detail::Cert ca;
    tls_detail::Key server_key;
    tls_detail::Cert server;

    static TestCertificates generate() {
        using namespace tls_detail;
        TestCertificates c;
        c.ca_key.reset(EVP_EC_gen("P-256"));
        c.server_key.reset(EVP_EC_gen("P-256"));
        check(c.ca_key && c.server_key, "key");
        c.ca = make_certificate(c.ca_key.get(), "Kestrum Test CA", nullptr, c.ca_key.get(), 1, true);
        c.server = make_certificate(c.server_key.get(), "127.0.0.1", c.ca.get(), c.ca_key.get(), 2, false);
        return c;
    }
};

class TlsTestServer {
public:
    // Writes the CA certificate to `folder`/test-ca.pem.
    explicit TlsTestServer(const std::filesystem::path& folder)
        : certificates_(TestCertificates::generate()),
          server_(certificates_.server.get(), certificates_.server_key.get()),
          ca_file_(folder / "test-ca.pem") {
        tls_detail::write_pem(ca_file_, certificates_.ca.get());
        if (!server_.is_valid()) throw std::runtime_error("test TLS server did not start");
        // Answers go out at once instead of waiting for the client's delayed ACK.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1000000);
        server_.set_keep_alive_timeout(30);
        // Each TCP connection has its own client port: counting distinct ports
        // counts the connections that carried requests.
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            client_ports_.insert(request.remote_port);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    ~TlsTestServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    httplib::Server& http() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("test TLS server could not bind");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only works once the accept loop runs.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] const std::filesystem::path& ca_file() const { return ca_file_; }

    [[nodiscard]] std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return client_ports_.size();
    }
    void reset_connections() {
        std::lock_guard lock(mutex_);
        client_ports_.clear();
    }

private:
    TestCertificates certificates_;
    httplib::SSLServer server_;
    std::filesystem::path ca_file_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::set<int> client_ports_;
};

}  // namespace kes::testing
