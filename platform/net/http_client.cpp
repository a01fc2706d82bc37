/*
 * Implements a blocking GET client. get() queues a shared Transfer under the mutex and wakes the
 * single worker thread. The worker adds the transfer to one curl multi handle, drives all
 * transfers with perform and poll, and reports each result by setting done under the mutex and
 * notifying the condition. Cancellation goes back through toCancel, so only the worker touches
 * curl handles. The destructor stops the worker, fails everything still queued or active with
 * shutDown, and waits until every caller has left get().
 */
#include "platform/net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/net/redaction.hpp"
#include "platform/net/redirect_policy.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The request as messages show it: method, scheme, host, port and path. The query and the
// fragment are left out because that is where API keys travel.
std::string describe(const HttpRequest& request) {
    const auto end = request.url.find_first_of("?#");
    return redactSecrets("GET " + request.url.substr(0, end), request.secrets);
}

// Codes not listed here, including CURLE_WRITE_ERROR when the body was not too large, map to
// other.
TransportError::Kind kindOf(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return TransportError::Kind::badUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransportError::Kind::hostNotFound;
        case CURLE_COULDNT_CONNECT:
            return TransportError::Kind::cannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::Kind::timedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return TransportError::Kind::secureConnectionFailed;
        case CURLE_TOO_MANY_REDIRECTS:
            return TransportError::Kind::tooManyRedirects;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return TransportError::Kind::connectionLost;
        default:
            return TransportError::Kind::other;
    }
}

std::string_view kindText(TransportError::Kind kind) {
    switch (kind) {
        case TransportError::Kind::badUrl:
            return "bad URL";
        case TransportError::Kind::hostNotFound:
            return "host not found";
        case TransportError::Kind::cannotConnect:
            return "could not connect";
        case TransportError::Kind::secureConnectionFailed:
            return "secure connection failed";
        case TransportError::Kind::timedOut:
            return "timed out";
        case TransportError::Kind::connectionLost:
            return "connection lost";
        case TransportError::Kind::tooManyRedirects:
            return "too many redirects";
        case TransportError::Kind::responseTooLarge:
            return "reply too large";
        case TransportError::Kind::shutDown:
            return "client shut down";
        case TransportError::Kind::other:
            return "transfer failed";
    }
    // Reached only for a value outside the enumerators.
    return "transfer failed";
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

}  // namespace

// One request. The caller's thread creates it and waits; the worker owns the curl handle and
// the fields it writes until `done` is set under the client's mutex.
struct Transfer {
    explicit Transfer(HttpRequest request) : request(std::move(request)) {}

    // The transfer owns its own copy because a cancelled transfer outlives the get() call that
    // made it.
    const HttpRequest request;

    // Worker only.
    EasyHandle easy;
    std::string body;
    // Zero-initialised so that failure() can tell, from the first byte, whether curl wrote any
    // detail.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Clock::time_point lastActivity;
    std::size_t bodyLimit = 0;
    bool tooLarge = false;

    // Guarded by the client's mutex.
    bool done = false;
    // Set by the caller under the mutex. start checks it, so a transfer cancelled before the
    // worker picked it up is never started.
    bool cancelled = false;
    std::optional<HttpResponse> response;
    // The failure as plain data: the caller throws its own exception object, so that no
    // exception (and its reference-counted message) is shared between threads.
    std::optional<TransportError::Kind> errorKind;
    std::string errorMessage;
};

struct HttpClient::Impl {
    explicit Impl(Options options) : options(options) {
        static std::once_flag once;
        // Global init runs once per process, before any multi handle is created.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // The worker starts last, after the multi handle it uses exists.
        worker = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // Wakes curl_multi_poll so the worker sees stopping now, not after a timeout of up to 10
        // s.
        curl_multi_wakeup(multi);
        worker.join();
        // The worker has been joined, so active may be read here. No caller pushes to toAdd once
        // stopping is set, because get checks stopping under the mutex first.
        std::vector<std::shared_ptr<Transfer>> left = std::move(active);
        left.insert(left.end(), toAdd.begin(), toAdd.end());
        for (const auto& transfer : left) {
            // Queued transfers never received a handle, so there is nothing to remove for them.
            if (transfer->easy) curl_multi_remove_handle(multi, transfer->easy.get());
            fail(*transfer, TransportError::Kind::shutDown, describe(transfer->request) + " failed: client shut down");
        }
        // Every caller still in get() has been woken above; the mutex and the condition they
        // wait on may go only once the last of them has left.
        std::unique_lock lock(mutex);
        // waiters is counted in get(); the last caller to leave notifies.
        changed.wait(lock, [&] { return waiters == 0; });
        lock.unlock();
        // The multi handle is freed only after every easy handle has been removed from it.
        curl_multi_cleanup(multi);
    }

    void run() {
        while (true) {
            std::vector<std::shared_ptr<Transfer>> adding;
            std::vector<std::shared_ptr<Transfer>> cancelling;
            {
                std::lock_guard lock(mutex);
                // Returns with toAdd untouched; the destructor fails what is left there.
                if (stopping) return;
                adding.swap(toAdd);
                cancelling.swap(toCancel);
            }
            // Drops run before adds. A transfer cancelled before it ever started is also in
            // `adding`, and start skips it because its cancelled flag is set.
            for (const auto& transfer : cancelling) drop(transfer);
            for (auto& transfer : adding) start(std::move(transfer));

            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) complete(message->easy_handle, message->data.result);
            }
            expireIdle();
            // Sleeps until socket activity, a wake-up, or the nearest idle deadline.
            curl_multi_poll(multi, nullptr, 0, pollTimeoutMs(), nullptr);
        }
    }

    void start(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            // Read under the mutex because the caller writes it under the mutex.
            if (transfer->cancelled) return;
        }
        transfer->easy.reset(curl_easy_init());
        CURL* easy = transfer->easy.get();
        const std::string redirectProtocols = allowedRedirectProtocols(transfer->request.url);
        // The && chain stops at the first failure, and curl_multi_add_handle comes last, so a
        // handle joins the multi only when every option was set. An empty ACCEPT_ENCODING asks for
        // every encoding curl supports and decodes it, so bodyLimit counts decoded bytes. The
        // callbacks' user pointer is the Transfer, which `active` keeps alive.
        const bool configured =
            easy && curl_easy_setopt(easy, CURLOPT_URL, transfer->request.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            // A redirect never takes an https request (and the key in its URL) down to plain http.
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()) == CURLE_OK &&
            curl_multi_add_handle(multi, easy) == CURLM_OK;
        if (!configured) {
            // The handle is freed before fail wakes the caller.
            transfer->easy.reset();
            fail(*transfer, TransportError::Kind::other, describe(transfer->request) + " failed: could not set up");
            return;
        }
        transfer->bodyLimit =
            std::min(options.maxBodyBytes, transfer->request.maxBodyBytes.value_or(options.maxBodyBytes));
        // The idle clock starts here, so a server that never answers times out after idleTimeout.
        transfer->lastActivity = Clock::now();
        active.push_back(std::move(transfer));
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        transfer->lastActivity = Clock::now();
        // Example: with limit 10, a body of 8 and a chunk of 4, 12 > 10 fails the transfer.
        // Nothing is appended, so the body never exceeds the limit.
        if (transfer->body.size() + bytes > transfer->bodyLimit) {
            transfer->tooLarge = true;
            return 0;  // makes curl fail the transfer with CURLE_WRITE_ERROR
        }
        transfer->body.append(data, bytes);
        return bytes;
    }

    static std::size_t onHeader(char*, std::size_t size, std::size_t count, void* user) {
        static_cast<Transfer*>(user)->lastActivity = Clock::now();
        // Headers are discarded; they only reset the idle clock. Returning the full count keeps
        // the transfer going.
        return size * count;
    }

    std::vector<std::shared_ptr<Transfer>>::iterator find(CURL* easy) {
        return std::find_if(active.begin(), active.end(), [easy](const auto& t) { return t->easy.get() == easy; });
    }

    void complete(CURL* easy, CURLcode code) {
        const auto it = find(easy);
        // A handle not found in active is ignored.
        if (it == active.end()) return;
        std::shared_ptr<Transfer> transfer = *it;
        active.erase(it);
        curl_multi_remove_handle(multi, easy);
        if (code == CURLE_OK) {
            HttpResponse response;
            // With redirects followed, this is the status of the last reply.
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
            response.body = std::move(transfer->body);
            finish(*transfer, std::move(response));
        } else {
            // tooLarge separates onBody's refusal from other write errors.
            if (transfer->tooLarge) {
                fail(*transfer, TransportError::Kind::responseTooLarge,
                     describe(transfer->request) + " failed: reply too large: the body passed " +
                         std::to_string(transfer->bodyLimit) + " bytes");
            } else {
                fail(*transfer, kindOf(code), failure(*transfer, code));
            }
        }
        // The handle is reset only here, after failure() has read the OS errno from it.
        transfer->easy.reset();
    }

    std::string failure(const Transfer& transfer, CURLcode code) const {
        const auto kind = kindOf(code);
        // curl's own detail for this transfer is preferred; otherwise the generic text for the
        // code is used.
        std::string detail = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
        if (!detail.empty() && detail.back() == '\n') detail.pop_back();
        std::string message = describe(transfer.request) + " failed: " + std::string(kindText(kind));
        long osErrno = 0;
        // Example for a refused connection: "... failed: could not connect: Connection refused
        // (Couldn't connect to server)".
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
        // curl says "Couldn't connect to server" for a refused connection; the system's words
        // say what really happened.
        if (osErrno != 0)
            message += ": " + std::error_code(static_cast<int>(osErrno), std::generic_category()).message();
        message += " (" + detail + ")";
        // The detail may echo the full URL, query included, so the whole message is redacted.
        return redactSecrets(std::move(message), transfer.request.secrets);
    }

    void expireIdle() {
        const auto now = Clock::now();
        for (auto it = active.begin(); it != active.end();) {
            // onBody and onHeader move lastActivity forward.
            if (now - (*it)->lastActivity < options.idleTimeout) {
                ++it;
                continue;
            }
            std::shared_ptr<Transfer> transfer = *it;
            // erase returns the next element, which keeps the loop valid while removing.
            it = active.erase(it);
            curl_multi_remove_handle(multi, transfer->easy.get());
            transfer->easy.reset();
            fail(*transfer, TransportError::Kind::timedOut,
                 describe(transfer->request) + " failed: timed out: nothing arrived for " +
                     std::to_string(options.idleTimeout.count()) + " ms");
        }
    }

    void drop(const std::shared_ptr<Transfer>& transfer) {
        // Matches by pointer. A transfer that already completed or expired is not found, so the
        // drop does nothing.
        const auto it = std::find(active.begin(), active.end(), transfer);
        if (it == active.end()) return;
        active.erase(it);
        curl_multi_remove_handle(multi, transfer->easy.get());
        // Nothing is reported, because the caller has already thrown CancellationError.
        transfer->easy.reset();
    }

    int pollTimeoutMs() const {
        // With nothing in flight the worker sleeps until a wake-up; the cap only bounds how
        // late a lost wake-up could be noticed.
        if (active.empty()) return 10000;
        auto earliest = Clock::time_point::max();
        for (const auto& transfer : active) earliest = std::min(earliest, transfer->lastActivity + options.idleTimeout);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
        // The +1 wakes the worker just after the deadline rather than just before it. Example:
        // 2500 ms left gives 2501; a deadline already past gives 0.
        return static_cast<int>(std::clamp<long long>(left + 1, 0, 10000));
    }

    void finish(Transfer& transfer, HttpResponse response) {
        std::lock_guard lock(mutex);
        transfer.response = std::move(response);
        transfer.done = true;
        // notify_all because every caller waits on one condition, and each checks only its own
        // done.
        changed.notify_all();
    }

    void fail(Transfer& transfer, TransportError::Kind kind, std::string message) {
        std::lock_guard lock(mutex);
        transfer.errorKind = kind;
        transfer.errorMessage = std::move(message);
        transfer.done = true;
        changed.notify_all();
    }

    const Options options;
    CURLM* multi = nullptr;
    std::mutex mutex;
    // The _any variant provides the wait overload that takes a stop_token, which get uses.
    std::condition_variable_any changed;
    bool stopping = false;                            // guarded by mutex
    std::size_t waiters = 0;                          // callers inside get(); guarded by mutex
    std::vector<std::shared_ptr<Transfer>> toAdd;     // guarded by mutex
    std::vector<std::shared_ptr<Transfer>> toCancel;  // guarded by mutex
    std::vector<std::shared_ptr<Transfer>> active;    // worker only
    std::thread worker;
};

HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(options)) {}
HttpClient::HttpClient() : HttpClient(Options{}) {}
HttpClient::~HttpClient() = default;

// A function-local static, built on first use and destroyed at exit.
HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpResponse HttpClient::get(const HttpRequest& request, std::stop_token stop) {
    // Checked before anything is queued.
    if (stop.stop_requested()) throw CancellationError(describe(request) + " cancelled");
    Impl& impl = *impl_;
    auto transfer = std::make_shared<Transfer>(request);
    std::unique_lock lock(impl.mutex);
    if (impl.stopping)
        throw TransportError(TransportError::Kind::shutDown, describe(request) + " failed: client shut down");
    impl.toAdd.push_back(transfer);
    // Counted while inside, so that destruction waits for this call to leave the mutex; the
    // count falls and the destructor is woken under the lock, as the last touch of `impl`.
    ++impl.waiters;
    // Declared after `lock`, so it is destroyed first, while the mutex is still held, on return
    // and on every throw.
    struct Leave {
        Impl& impl;
        ~Leave() {
            if (--impl.waiters == 0 && impl.stopping) impl.changed.notify_all();
        }
    } leave{impl};
    lock.unlock();
    // Called after unlocking; the worker needs the mutex to take toAdd.
    curl_multi_wakeup(impl.multi);

    lock.lock();
    // Returns the predicate's value, so false means stop was requested while done was still false.
    // If both hold, the result wins.
    if (!impl.changed.wait(lock, stop, [&] { return transfer->done; })) {
        // Hand the transfer back to the worker to abort; it keeps the transfer alive until then.
        transfer->cancelled = true;
        impl.toCancel.push_back(transfer);
        curl_multi_wakeup(impl.multi);
        throw CancellationError(describe(request) + " cancelled");
    }
    // The exception is built here on the caller's thread from plain data.
    if (transfer->errorKind) throw TransportError(*transfer->errorKind, transfer->errorMessage);
    // The response is moved out; the transfer is discarded once get returns.
    return std::move(*transfer->response);
}

}  // namespace platform
