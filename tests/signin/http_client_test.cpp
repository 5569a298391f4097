/*
 * Tests curl_http_get, the HttpGet built from HttpClientSettings, against local loopback servers
 * and, for TLS, a forked openssl s_server. The HTTP cases check the status, headers in order, and
 * a body kept only when keep_body is set. They also check that the cookie goes only to the
 * request's own origin across redirects, the limit of ten redirects, timeouts, and the error texts
 * for bad URLs and refused connections. url_origin is tested on its own. The HTTPS fixture makes a
 * throwaway CA and a localhost certificate to show that an unknown CA is refused, that an extra CA
 * file is trusted, and that the host name is still checked.
 */
#include "signin/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "loopback_http_server.h"

namespace orlix {
namespace {

using testing_support::http_answer;
using testing_support::LoopbackHttpServer;
using testing_support::RecordedRequest;

// Default settings; the HTTPS tests show that these do not trust the CA made there.
HttpGet client() { return curl_http_get(HttpClientSettings{}); }

TEST(HttpClient, HandsBackStatusHeadersInOrderAndTheBodyOnlyWhenAsked) {
    LoopbackHttpServer server([](const RecordedRequest&) {
        return http_answer(200, {"Set-Cookie: jwt=a; Path=/", "Set-Cookie: session=b"}, "{\"version\":1}");
    });
    HttpRequest request{server.origin() + "/x"};
    auto bare = client()(request);
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_EQ(bare->status, 200);
    // The server sends a body, but it is dropped unless keep_body is set.
    EXPECT_EQ(bare->body, "");
    std::vector<std::string> cookies;
    for (const auto& [name, value] : bare->headers)
        if (name == "Set-Cookie") cookies.push_back(value);
    EXPECT_EQ(cookies, (std::vector<std::string>{"jwt=a; Path=/", "session=b"}));

    request.keep_body = true;
    auto kept = client()(request);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->body, "{\"version\":1}");
    // No Cookie header goes out when the request sets none.
    EXPECT_FALSE(server.requests()[0].mentions("Cookie:"));
}

TEST(HttpClient, TheCookieFollowsARedirectWithinItsOriginOnly) {
    LoopbackHttpServer elsewhere([](const RecordedRequest&) { return http_answer(200); });
    const std::string away = elsewhere.origin() + "/landing";
    // The platform redirects once within itself and then to the other server, so the cookie must
    // reach both platform requests and not the last one.
    LoopbackHttpServer platform([&](const RecordedRequest& request) {
        if (request.path() == "/start") return http_answer(302, {"Location: /same-origin"});
        if (request.path() == "/same-origin") return http_answer(307, {"Location: " + away});
        return http_answer(404);
    });

    HttpRequest request{platform.origin() + "/start"};
    request.cookie = "jwt=secret-token";
    auto response = client()(request);

    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
    const auto at_platform = platform.requests();
    ASSERT_EQ(at_platform.size(), 2u);
    EXPECT_TRUE(at_platform[0].has_header("Cookie: jwt=secret-token"));
    EXPECT_TRUE(at_platform[1].has_header("Cookie: jwt=secret-token"));
    const auto at_elsewhere = elsewhere.requests();
    ASSERT_EQ(at_elsewhere.size(), 1u);
    EXPECT_FALSE(at_elsewhere[0].mentions("secret-token")) << at_elsewhere[0].head;
}

TEST(HttpClient, AnotherHostNameOnTheSamePortIsAnotherOrigin) {
    int port = 0;
    LoopbackHttpServer server([&](const RecordedRequest& request) {
        if (request.path() == "/start")
            return http_answer(302, {"Location: http://localhost:" + std::to_string(port) + "/other"});
        return http_answer(200);
    });
    // port is set after construction because the handler needs the port the server was given; the
    // redirect names localhost, a different host on the same port.
    port = server.port();
    HttpRequest request{server.origin() + "/start"};
    request.cookie = "jwt=secret-token";
    ASSERT_TRUE(client()(request).ok());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].mentions("secret-token"));
    EXPECT_FALSE(seen[1].mentions("secret-token"));
}

TEST(HttpClient, FollowsTenRedirectsButNotEleven) {
    LoopbackHttpServer server([](const RecordedRequest& request) {
        // The path holds the number of hops left, so /10 takes ten redirects to reach /0 and /11
        // takes eleven.
        const int step = std::stoi(request.path().substr(1));
        if (step == 0) return http_answer(200);
        return http_answer(301, {"Location: /" + std::to_string(step - 1)});
    });
    auto ten = client()(HttpRequest{server.origin() + "/10"});
    ASSERT_TRUE(ten.ok()) << ten.error();
    EXPECT_EQ(ten->status, 200);

    auto eleven = client()(HttpRequest{server.origin() + "/11"});
    ASSERT_FALSE(eleven.ok());
    EXPECT_NE(eleven.error().find("too many redirects"), std::string::npos) << eleven.error();
}

TEST(HttpClient, ASilentServerEndsInATimeOut) {
    // An empty reply makes the server send nothing, so the client waits until its timeout.
    LoopbackHttpServer silent([](const RecordedRequest&) { return std::string(); });
    HttpRequest request{silent.origin() + "/activate/ABC234"};
    request.timeout = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    auto response = client()(request);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(response.ok());
    EXPECT_NE(response.error().find("Timeout"), std::string::npos) << response.error();
    // The 3 s bound sits well above the 300 ms timeout, showing that the request's own timeout is
    // applied.
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(HttpClient, AnUnreadableUrlGivesTheParsersReason) {
    // Text with spaces, an unsupported scheme and a host containing a space all fail with the
    // parser's reason after a fixed prefix.
    for (const char* url : {"not a url", "ftp://example.org/file", "https://exa mple.org/"}) {
        auto response = client()(HttpRequest{url});
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_TRUE(response.error().starts_with("invalid request URL: ")) << response.error();
    }
}

TEST(HttpClient, NoConnectionGivesTheClientsMessageAndItsCause) {
    // A server is started and destroyed only to get a port that is then closed.
    int port = 0;
    { LoopbackHttpServer closed([](const RecordedRequest&) { return std::string(); }); port = closed.port(); }
    auto response = client()(HttpRequest{"http://127.0.0.1:" + std::to_string(port) + "/"});
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(response.error().starts_with("Couldn't connect to server: ")) << response.error();
}

TEST(UrlOrigin, MakesThePortExplicitAndLowerCasesSchemeAndHost) {
    // The default port, 443 for https, is added, and the path and query are dropped.
    EXPECT_EQ(url_origin("HTTPS://Example.ORG/a?b"), "https://example.org:443");
    EXPECT_EQ(url_origin("http://127.0.0.1:8080/"), "http://127.0.0.1:8080");
    EXPECT_EQ(url_origin("no url"), std::nullopt);
}

// TLS against `openssl s_server` with a certificate from a CA made here.
class HttpsClient : public testing::Test {
protected:
    // A CA with CA:TRUE and keyCertSign signs a localhost certificate that carries a localhost
    // subjectAltName; the test is skipped when openssl fails.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("orlix-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string d = dir_.string();
        const std::string make =
            "cd '" + d + "' && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=orlix-test-ca "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost >/dev/null 2>&1 && "
            "printf 'subjectAltName=DNS:localhost\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile ext.cnf >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl could not make the test certificates";

        int port_probe = 0;
        { LoopbackHttpServer probe([](const RecordedRequest&) { return std::string(); }); port_probe = probe.port(); }
        port_ = port_probe;
        // The child replaces itself with s_server, whose -www option answers requests with a
        // status page; _exit(127) runs only if exec fails.
        server_ = ::fork();
        if (server_ == 0) {
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", ("127.0.0.1:" + std::to_string(port_)).c_str(),
                     "-cert", (d + "/server.pem").c_str(), "-key", (d + "/server.key").c_str(), nullptr);
            ::_exit(127);
        }
        // Ready when a plain TCP connection goes through.
        for (int i = 0; i < 100; ++i) {
            // Tries up to 100 times at 50 ms, about 5 s in all, for the port to accept a TCP
            // connection.
            int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port_));
            const bool up = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (up) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "openssl s_server did not start";
    }

    void TearDown() override {
        // Only a forked child is signalled and reaped, because server_ stays -1 when SetUp stops
        // early.
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }

    std::string url() const { return "https://localhost:" + std::to_string(port_) + "/"; }

    std::filesystem::path dir_;
    int port_ = 0;
    pid_t server_ = -1;
};

TEST_F(HttpsClient, RefusesACertificateFromAnUnknownAuthority) {
    auto response = curl_http_get(HttpClientSettings{})(HttpRequest{url()});
    ASSERT_FALSE(response.ok());
    // With default settings the CA made here is not trusted, so the handshake fails with an SSL
    // error.
    EXPECT_NE(response.error().find("SSL"), std::string::npos) << response.error();
}

TEST_F(HttpsClient, TrustsTheExtraAuthorityBesideTheSystemOnes) {
    // The first HttpClientSettings field is the path of an extra CA file.
    auto response = curl_http_get(HttpClientSettings{(dir_ / "ca.pem").string()})(HttpRequest{url()});
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
}

TEST_F(HttpsClient, StillChecksTheHostNameWithTheExtraAuthority) {
    // The certificate names localhost only.
    auto response = curl_http_get(HttpClientSettings{(dir_ / "ca.pem").string()})(
        HttpRequest{"https://127.0.0.1:" + std::to_string(port_) + "/"});
    // Trusting the extra CA does not turn off host-name checking.
    ASSERT_FALSE(response.ok());
    EXPECT_NE(response.error().find("SSL"), std::string::npos) << response.error();
}

}  // namespace
}  // namespace orlix
