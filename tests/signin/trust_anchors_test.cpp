/*
 * Tests install_trust_store against certificates that the openssl command makes in a per-process
 * temporary folder: a self-signed authority and a localhost leaf for each of three names. Each
 * test builds a client SSL_CTX and installs a store from a bundle file, an optional hashed folder
 * and an optional extra file. It then checks which leaves verify against that context's store.
 */
#include "signin/trust_anchors.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace orlix {
namespace {

// Three authorities, each with a leaf for localhost, made with the openssl tool.
class TrustStore : public testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps concurrent test processes apart; TearDown removes the folder.
        dir_ = std::filesystem::temp_directory_path() / ("orlix-anchors-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::string make = "cd '" + dir_.string() + "'";
        for (const char* name : {"bundled", "extra", "unknown"}) {
            const std::string n = name;
            // basicConstraints CA:TRUE and keyCertSign make each self-signed certificate usable as
            // an issuer; each leaf is then signed by the authority of its own name.
            make += " && openssl req -x509 -newkey rsa:2048 -nodes -keyout " + n + "-ca.key -out " + n +
                    "-ca.pem -days 2 -subj /CN=" + n + " -addext basicConstraints=critical,CA:TRUE"
                    " -addext keyUsage=critical,keyCertSign >/dev/null 2>&1"
                    " && openssl req -newkey rsa:2048 -nodes -keyout " + n + "-leaf.key -out " + n +
                    "-leaf.csr -subj /CN=localhost >/dev/null 2>&1"
                    " && openssl x509 -req -in " + n + "-leaf.csr -CA " + n + "-ca.pem -CAkey " + n +
                    "-ca.key -CAcreateserial -out " + n + "-leaf.pem -days 2 >/dev/null 2>&1";
        }
        // A missing or failing openssl skips the test rather than failing it, and GTEST_SKIP in
        // SetUp keeps the test body from running.
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl could not make the test certificates";
        // A bundle holds many authorities: one of ours between two others.
        std::ofstream(dir_ / "bundle.pem") << read(dir_ / "unknown-leaf.pem") << read(dir_ / "bundled-ca.pem")
                                           << read(dir_ / "extra-leaf.pem");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    struct ContextDeleter {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    using Context = std::unique_ptr<SSL_CTX, ContextDeleter>;
    static Context new_context() { return Context(SSL_CTX_new(TLS_client_method())); }

    // Whether the context's store verifies the leaf of `authority`.
    bool verifies(SSL_CTX* context, const std::string& authority) const {
        std::FILE* file = std::fopen((dir_ / (authority + "-leaf.pem")).c_str(), "r");
        X509* leaf = PEM_read_X509(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        X509_STORE_CTX* check = X509_STORE_CTX_new();
        // No untrusted chain is passed, so the leaf verifies only when its issuer is in the store.
        X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context), leaf, nullptr);
        const bool ok = X509_verify_cert(check) == 1;
        X509_STORE_CTX_free(check);
        X509_free(leaf);
        return ok;
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(TrustStore, TrustsTheBundleAndTheExtraAuthorityAndNothingElse) {
    const auto context = new_context();
    // The empty middle entry gives no hashed folder.
    ASSERT_TRUE(install_trust_store(context.get(), {path("bundle.pem"), "", path("extra-ca.pem")}).ok());
    EXPECT_TRUE(verifies(context.get(), "bundled"));
    EXPECT_TRUE(verifies(context.get(), "extra"));
    EXPECT_FALSE(verifies(context.get(), "unknown"));
}

// Installing into one context must leave another untouched: the extra authority reaches only the
// context it was installed into.
TEST_F(TrustStore, EachHandshakeHasAStoreOfItsOwn) {
    const auto with_extra = new_context();
    const auto without = new_context();
    ASSERT_TRUE(install_trust_store(with_extra.get(), {path("bundle.pem"), "", path("extra-ca.pem")}).ok());
    ASSERT_TRUE(install_trust_store(without.get(), {path("bundle.pem"), "", ""}).ok());
    EXPECT_TRUE(verifies(without.get(), "bundled"));
    EXPECT_FALSE(verifies(without.get(), "extra"));
    EXPECT_TRUE(verifies(with_extra.get(), "extra"));
}

TEST_F(TrustStore, AnHashedFolderIsLookedUp) {
    const auto folder = dir_ / "hashed";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(dir_ / "extra-ca.pem", folder / "extra-ca.pem");
    // rehash adds the hash-named links that OpenSSL's directory lookup searches for.
    if (std::system(("openssl rehash '" + folder.string() + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "openssl rehash is not available";
    const auto context = new_context();
    ASSERT_TRUE(install_trust_store(context.get(), {path("bundle.pem"), folder.string(), ""}).ok());
    EXPECT_TRUE(verifies(context.get(), "extra"));
}

TEST_F(TrustStore, AnExtraFileWithoutACertificateIsAnError) {
    std::ofstream(dir_ / "empty.pem") << "no certificate here\n";
    // A file with no PEM certificate and a file that does not exist must both fail the install.
    for (const auto& extra : {path("empty.pem"), path("missing.pem")}) {
        const auto context = new_context();
        EXPECT_FALSE(install_trust_store(context.get(), {path("bundle.pem"), "", extra}).ok()) << extra;
    }
}

}  // namespace
}  // namespace orlix
