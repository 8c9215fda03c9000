// The server over TLS: a client that trusts the certificate's CA is served, and
// every HTTPS answer tells browsers to keep to HTTPS.

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <cstdio>

#include "test_server.h"
#include "tls/tls_test_server.h"

namespace kes::server::testing {
namespace {

// The ASSERT macros return from the current function, so this helper has to be void, and a failed
// open ends only the helper, not the test that called it.
void write_key(const std::filesystem::path& file, EVP_PKEY* key) {
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // With no cipher and no passphrase the key is written unencrypted, so it can be loaded without
    // a prompt.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Closing flushes the buffered PEM text, which must be on disk before a server is given this
    // path.
    std::fclose(out);
}

TEST(TlsServing, HttpsAnswersCarryStrictTransportSecurityAndPlainOnesDoNot) {
    kes::testing::TempDir dir;
    const auto certificates = kes::testing::TestCertificates::generate();
    kes::testing::tls_detail::write_pem(dir.path() / "ca.pem", certificates.ca.get());
    kes::testing::tls_detail::write_pem(dir.path() / "cert.pem", certificates.server.get());
    write_key(dir.path() / "key.pem", certificates.server_key.get());
    TestServer https(true, "", {}, {}, [&](Options& o) {
        o.tls_cert = dir.path() / "cert.pem";
        o.tls_key = dir.path() / "key.pem";
    });
    httplib::SSLClient client("127.0.0.1", https.port());
    client.set_ca_cert_path((dir.path() / "ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    // One path may be served and the other is unknown, so the header is checked on an error answer
    // as well as on a normal one.
    for (const char* path : {"/api/config", "/api/no-such-thing"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path << ": " << httplib::to_string(r.error());
        EXPECT_TRUE(r->status == 200 || r->status == 404) << path;
        EXPECT_EQ(r->get_header_value("Strict-Transport-Security"), "max-age=31536000") << path;
    }

    TestServer plain;
    httplib::Client plain_client("127.0.0.1", plain.port());
    auto r = plain_client.Get("/api/config");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_header("Strict-Transport-Security"));
}

}  // namespace
}  // namespace kes::server::testing
