#include "platform/http/curl_http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillora {

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [name](const HttpHeader& h) {
        return std::equal(h.name.begin(), h.name.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
    std::string Value() const { return text != nullptr ? std::string(text) : std::string(); }
};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The address as curl's own parser reads it (a guessed scheme included); null when it takes none.
std::unique_ptr<CURLU, UrlDeleter> ReadUrl(const std::string& wireUrl) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, wireUrl.c_str(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

// Why a request may not go as it is, or empty. The address is read by curl's own parser, as
// the transfer will read it (a guessed scheme included), so "http://127.0.0.1@host/" is host.
std::string CleartextProblem(const HttpRequestSpec& spec, const std::string& wireUrl) {
    const std::unique_ptr<CURLU, UrlDeleter> url = ReadUrl(wireUrl);
    if (!url) return {};  // not an address curl takes: the transfer fails on its own
    CurlText scheme, host, user;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0);
    curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0);
    const bool named =
        curl_url_get(url.get(), CURLUPART_USER, &user.text, 0) == CURLUE_OK && !user.Value().empty();
    const bool credential = named || HasHeader(spec.headers, "Authorization");
    if (!credential || Lower(scheme.Value()) != "http" || IsLoopbackHost(host.Value())) return {};
    return "refused: the request to " + host.Value() +
           " carries an access token and would travel unencrypted; the address must start with https://";
}

// "scheme://host:port" as curl reads the address; the address itself when curl cannot read it.
std::string OriginOf(const std::string& wireUrl) {
    const std::unique_ptr<CURLU, UrlDeleter> url = ReadUrl(wireUrl);
    if (!url) return wireUrl;
    CurlText scheme, host, port;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0);
    curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0);
    curl_url_get(url.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT);
    return Lower(scheme.Value()) + "://" + Lower(host.Value()) + ":" + port.Value();
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

struct CurlHttp::Impl {
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        // Declared before the handle so the handle is cleaned up first.
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        std::unique_ptr<CURL, EasyDeleter> easy;
        std::string url;
        std::vector<std::uint8_t> received;
        std::size_t maxBytes = 0;
        bool tooLarge = false;
        std::array<char, CURL_ERROR_SIZE> errorText{};
        // scheme://host:port: the requests that share connections and wait for them together.
        std::string origin;
        long deadlineMs = 0;
        std::chrono::steady_clock::time_point sent;
        bool started = false;  // handed to curl
    };

    CurlHttpOptions options;
    std::function<void(std::string_view)> log;
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
    // Per origin: the transfers curl is running and, in the order they were sent, those waiting
    // for one of them to end. curl can queue a host's requests itself, but it gives every queued
    // transfer its receive buffer at once: two hundred rows asking for their audio held 45 MB of
    // buffers for transfers that had not started.
    std::unordered_map<std::string, std::size_t> running;
    std::unordered_map<std::string, std::deque<CURL*>> waiting;

    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (transfer->received.size() + bytes > transfer->maxBytes) {
            transfer->tooLarge = true;
            return 0;  // curl ends the transfer with a write error
        }
        transfer->received.insert(transfer->received.end(), data, data + bytes);
        return bytes;
    }

    // Returns the error text when the request cannot be set up.
    std::string Configure(Transfer& t) {
        const HttpRequestSpec& spec = t.request->Spec();
        CURL* easy = t.easy.get();
        for (const HttpHeader& header : spec.headers) {
            if (HeaderIsUnsafe(header)) return "invalid header \"" + header.name + "\"";
        }
        if (spec.method.empty()) return "no request method";

        curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText.data());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // curl refuses a blank in an address; a sentence's audio address or a cache directory
        // under a home folder with a blank in its name must still work.
        t.url = WireUrl(spec.url);
        curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
        if (spec.localFile) {
            // Only the app's own regular files, checked before curl reads them synchronously.
            std::string problem = LocalReadProblem(spec.url, t.maxBytes);
            if (!problem.empty()) return problem;
        }
        if (!spec.localFile) {
            if (std::string problem = CleartextProblem(spec, t.url); !problem.empty()) {
                if (log) log(problem);
                return problem;
            }
        }
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, spec.localFile ? "file" : "http,https");
        // A credential that started out encrypted is never redirected to plain http.
        const bool secret = HasHeader(spec.headers, "Authorization") && Lower(t.url.substr(0, 6)) == "https:";
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secret ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Added to the system's authorities (their directory stays in use), never instead of
        // verification.
        if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
        // The request's whole time, besides the stall rule below: a server that trickles a
        // byte now and then never trips the stall rule.
        const std::chrono::milliseconds deadline = spec.deadline.value_or(RequestDeadlines::Default);
        const auto deadlineMs =
            static_cast<long>(std::max(1.0, static_cast<double>(deadline.count()) * options.deadlineScale));
        t.deadlineMs = deadlineMs;
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, deadlineMs);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         std::min(deadlineMs, static_cast<long>(options.connectTimeout.count() * 1000)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count()));
        // Larger reads than curl's default 16 KiB: a frame moves each transfer by one read or
        // a few, and sentence audio should not take seconds to arrive.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        // A reply that announces more than its cap fails before any of it is read.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

        const bool hasBody = spec.body.has_value();
        if (hasBody || spec.method == "POST") {
            // The whole body with a Content-Length, never chunked; without a Content-Type of
            // the caller's curl sends application/x-www-form-urlencoded, which the scorer expects.
            static const std::uint8_t noBytes = 0;
            const std::uint8_t* data = hasBody && !spec.body->empty() ? spec.body->data() : &noBytes;
            const auto size = static_cast<curl_off_t>(hasBody ? spec.body->size() : 0);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
            if (spec.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
        } else if (spec.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (spec.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
        }

        curl_slist* list = nullptr;
        auto append = [&list](const std::string& line) {
            if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
        };
        for (const HttpHeader& header : spec.headers) {
            // "Name:" would tell curl to drop the header; "Name;" sends it with an empty value.
            append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
        }
        // No "Expect: 100-continue" round trip before large bodies (a long recording).
        if (!HasHeader(spec.headers, "Expect")) append("Expect:");
        t.headers.reset(list);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
        return {};
    }

    // Hands the transfer to curl now, or queues it behind its origin's running ones.
    void StartOrQueue(Transfer& t) {
        if (running[t.origin] < CurlHttp::MaxConnectionsPerHost) {
            Start(t);
        } else {
            waiting[t.origin].push_back(t.easy.get());
        }
    }

    void Start(Transfer& t) {
        CURL* easy = t.easy.get();
        // The deadline counts from the request, not from when a connection came free.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t.sent)
                .count();
        if (waited > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                             std::max(1L, t.deadlineMs - static_cast<long>(waited)));
        if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
            Complete(easy, curl_multi_strerror(added));
            return;
        }
        t.started = true;
        ++running[t.origin];
    }

    // The origin's running transfer ended (finished or dropped): the next waiting ones start.
    // Looked up afresh each time: a transfer that fails to start completes its request, whose
    // waiter may send another.
    void Release(const std::string& origin) {
        if (auto r = running.find(origin); r != running.end() && r->second > 0) --r->second;
        for (;;) {
            const auto queue = waiting.find(origin);
            if (queue == waiting.end()) break;
            if (queue->second.empty()) {
                waiting.erase(queue);
                break;
            }
            if (running[origin] >= CurlHttp::MaxConnectionsPerHost) break;
            CURL* next = queue->second.front();
            queue->second.pop_front();
            if (const auto found = transfers.find(next); found != transfers.end()) Start(*found->second);
        }
        if (const auto r = running.find(origin); r != running.end() && r->second == 0) running.erase(r);
    }

    // Takes a transfer out of the books: out of curl or out of its origin's queue.
    std::unique_ptr<Transfer> Remove(CURL* easy) {
        const auto found = transfers.find(easy);
        if (found == transfers.end()) return nullptr;
        std::unique_ptr<Transfer> t = std::move(found->second);
        transfers.erase(found);
        if (t->started) {
            curl_multi_remove_handle(multi, easy);
        } else if (const auto queue = waiting.find(t->origin); queue != waiting.end()) {
            auto& q = queue->second;
            q.erase(std::remove(q.begin(), q.end(), easy), q.end());
            if (q.empty()) waiting.erase(queue);
        }
        return t;
    }

    // A transfer that could not be handed to curl ends with `error`.
    void Complete(CURL* easy, std::string error) {
        std::unique_ptr<Transfer> t = Remove(easy);
        if (!t) return;
        HttpResponse response;
        response.error = std::move(error);
        t->request->Complete(std::move(response));
    }

    void Finish(CURL* easy, CURLcode result) {
        std::unique_ptr<Transfer> t = Remove(easy);
        if (!t) return;
        Release(t->origin);

        HttpResponse response;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        if (result == CURLE_OK) {
            response.error = StatusError(response.status);
        } else if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            response.error = "reply larger than " + std::to_string(t->maxBytes) + " bytes";
        } else {
            response.error = curl_easy_strerror(result);
            if (t->errorText[0] != '\0') response.error += std::string(": ") + t->errorText.data();
        }
        response.body = std::move(t->received);
        t->request->Complete(std::move(response));
    }

    // A request nobody waits for any more: its connection goes, nothing more is read.
    void Drop(CURL* easy) {
        std::unique_ptr<Transfer> t = Remove(easy);
        if (t && t->started) Release(t->origin);
    }

    void DrainFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
        }
    }
};

CurlHttpOptions CurlHttpOptions::FromEnvironment() {
    CurlHttpOptions options;
    if (const char* ca = std::getenv("QUILLORA_CA_FILE"); ca != nullptr && *ca != '\0') options.caFile = ca;
    return options;
}

bool IsLoopbackHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string name = Lower(std::string(host));
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        if (std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0) return true;
        // ::ffff:127.x.x.x, the IPv4 loopback written as an IPv6 address.
        static const std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        return std::memcmp(v6.s6_addr, mapped, sizeof mapped) == 0 && v6.s6_addr[12] == 127;
    }
    return false;
}

CurlHttp::CurlHttp(CurlHttpOptions options) : impl_(std::make_unique<Impl>()) {
    GlobalInitOnce();
    impl_->options = std::move(options);
    impl_->multi = curl_multi_init();
    if (impl_->multi != nullptr)
        curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, MaxConnectionsPerHost);
}

CurlHttp::~CurlHttp() {
    for (auto& [easy, transfer] : impl_->transfers) {
        if (transfer->started) curl_multi_remove_handle(impl_->multi, easy);
        HttpResponse response;
        response.error = "request cancelled: the HTTP client was shut down";
        transfer->request->Complete(std::move(response));
    }
    impl_->transfers.clear();
    if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<HttpRequest> CurlHttp::Send(HttpRequestSpec spec) {
    auto request = std::make_shared<HttpRequest>(std::move(spec));
    auto fail = [&request](std::string error) {
        HttpResponse response;
        response.error = std::move(error);
        request->Complete(std::move(response));
        return request;
    };
    if (impl_->multi == nullptr) return fail("HTTP client could not start");

    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->request = request;
    transfer->maxBytes = request->Spec().maxResponseBytes.value_or(impl_->options.maxResponseBytes);
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) return fail("HTTP request could not start");
    if (std::string error = impl_->Configure(*transfer); !error.empty()) return fail(std::move(error));

    CURL* easy = transfer->easy.get();
    transfer->origin = OriginOf(transfer->url);
    transfer->sent = std::chrono::steady_clock::now();
    Impl::Transfer& t = *transfer;
    impl_->transfers.emplace(easy, std::move(transfer));
    Impl* impl = impl_.get();
    request->OnCancel([impl, easy] { impl->Drop(easy); });
    impl_->StartOrQueue(t);
    return request;
}

void CurlHttp::Poll() {
    if (impl_->multi == nullptr) return;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int running = 0;
        curl_multi_perform(impl_->multi, &running);
        impl_->DrainFinished();
        if (running == 0) break;
        if (std::chrono::steady_clock::now() - start >= impl_->options.pollBudget) break;
        // Another round only while a socket has more for us right now; never wait.
        int ready = 0;
        if (curl_multi_poll(impl_->multi, nullptr, 0, 0, &ready) != CURLM_OK || ready == 0) break;
    }
}

std::size_t CurlHttp::InFlight() const { return impl_->transfers.size(); }

void CurlHttp::SetLog(std::function<void(std::string_view)> log) { impl_->log = std::move(log); }

}  // namespace quillora
