#include "tests/services/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace services_test {

LoopbackServer::LoopbackServer() {
    // The handler is copied under the lock but run outside it, since a handler calling
    // holdUntilReleased takes mutex_ itself; notify_all wakes waitForRequest.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({request.target, request.remote_port});
            handler = handler_;
            changed_.notify_all();
        }
        if (handler) {
            handler(request, response);
            return;
        }
        std::lock_guard lock(mutex_);
        response.status = status_;
        response.set_content(body_, contentType_.c_str());
    });
    server_.set_keep_alive_timeout(1);
    // A reply goes out in two writes, headers then body; on a kept connection the second would
    // wait for the client's delayed acknowledgement (about 40 ms) of the first.
    server_.set_tcp_nodelay(true);
    // The OS picks a free port; a value of 0 or below means binding failed.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returns only once the server reports running, or throws after ten seconds.
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("loopback server: did not start");
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer() {
    // Releasing first lets any held handler return, so stop and join do not wait for it.
    release();
    client_.reset();
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
    // Ends with "?" so callers can append query items directly.
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path) + "?";
}

void LoopbackServer::reply(int status, std::string body, std::string contentType) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    contentType_ = std::move(contentType);
}

void LoopbackServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<SeenRequest> LoopbackServer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Splits the last target after its first '?' on '&', and each item at its first '=': "a=1&b" gives
// (a, 1) and (b, ""); values stay percent-encoded.
std::vector<std::pair<std::string, std::string>> LoopbackServer::lastQueryItems() const {
    std::string target;
    {
        std::lock_guard lock(mutex_);
        if (seen_.empty()) return {};
        target = seen_.back().target;
    }
    std::vector<std::pair<std::string, std::string>> items;
    const auto query = target.find('?');
    if (query == std::string::npos) return items;
    std::stringstream stream(target.substr(query + 1));
    std::string item;
    while (std::getline(stream, item, '&')) {
        const auto eq = item.find('=');
        items.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
    }
    return items;
}

void LoopbackServer::holdUntilReleased(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // released_ is never reset, so after one release every later hold returns at once.
    changed_.wait_for(lock, limit, [this] { return released_; });
}

void LoopbackServer::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

bool LoopbackServer::waitForRequest(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // seen_ is never cleared, so after the first request this returns true at once.
    return changed_.wait_for(lock, limit, [this] { return !seen_.empty(); });
}

int deadPort() {
    // Binding to port 0 lets the OS pick a free loopback port, read back by getsockname; closing
    // the socket leaves nothing listening there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string readTestData(std::string_view relativePath) {
    const std::string path = std::string(HALVORA_TESTDATA) + "/" + std::string(relativePath);
    // Binary mode keeps the file's bytes unchanged; HALVORA_TESTDATA gives the data root.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace services_test
