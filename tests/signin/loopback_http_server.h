/*
 * Accepts connections one at a time on a background thread that polls the listener every 50 ms. It
 * reads each connection's head and appends it to the recorded list under the mutex, then passes it
 * to the handler. A non-empty reply is sent and the socket closed; on an empty reply the socket is
 * parked in held_. stop() raises the flag and joins the thread before it closes the parked sockets
 * and the listener. requests() copies the list under the same mutex while the thread runs.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for client tests: records each
// request's head and answers with whatever the test's handler writes. An
// empty answer keeps the connection open without a word until stop().

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlix::testing_support {

struct RecordedRequest {
    std::string head;  // request line and headers, CR LF separated
    // Takes the text between the first and second space of the head, the request target: for "GET
    // /a?b HTTP/1.1" that is "/a?b".
    std::string path() const { return head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1); }
    // Matches a whole header line only, because of the CR LF on both sides: "Cookie: a" does not
    // match a line "Cookie: ab". The request line is never matched because no CR LF comes before
    // it.
    bool has_header(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
    bool mentions(const std::string& text) const { return head.find(text) != std::string::npos; }
};

class LoopbackHttpServer {
public:
    using Handler = std::function<std::string(const RecordedRequest&)>;

    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        // The address was bound with port 0, so the kernel chose a free port; getsockname reads it
        // back for port() and origin().
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer() { stop(); }

    void stop() {
        // exchange lets only the first call go on, so the destructor after an explicit stop()
        // returns at once instead of joining again.
        if (stopping_.exchange(true)) return;
        thread_.join();
        for (int client : held_) ::close(client);
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms timeout bounds how long the loop takes to notice stopping_ once stop()
            // sets it.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            RecordedRequest request{read_head(client)};
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const std::string reply = handler_(request);
            if (reply.empty()) {
                held_.push_back(client);
                continue;
            }
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    static std::string read_head(int client) {
        std::string head;
        char buffer[1024];
        // Stops once the blank line ending the head has arrived; body bytes that came in the same
        // recv stay appended. After 2 s of silence, a close or an error it returns what it has.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd waiting{client, POLLIN, 0};
            if (::poll(&waiting, 1, 2000) <= 0) break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        return head;
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<int> held_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// Builds a whole response with Connection: close and a Content-Length taken from the body. The
// reason phrase is always "X", and each entry of headers must be a full "Name: value" line.
inline std::string http_answer(int status, const std::vector<std::string>& headers = {}, const std::string& body = {}) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
    for (const auto& header : headers) text += header + "\r\n";
    return text + "\r\n" + body;
}

}  // namespace orlix::testing_support
