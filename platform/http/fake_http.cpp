/*
 * Answers requests from canned replies, a handler or the disk instead of a network. Send() records
 * the request, lets Answer() choose the reply, applies the size cap, then completes the request at
 * once or parks it in pending_. Poll() counts parked requests down and completes the due ones,
 * while a cancelled request is taken out of pending_. The reply is chosen in Send(), so canned
 * replies and the handler must be set before it; changing them later does not touch a parked
 * request.
 */
#include "platform/http/fake_http.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

namespace quillora {

// A request without a body and one with an empty body both give an empty string; check `body`
// itself to tell them apart.
std::string FakeHttp::Recorded::BodyText() const {
    return body ? std::string(body->begin(), body->end()) : std::string();
}

std::optional<std::string> FakeHttp::Recorded::Header(std::string_view name) const {
    for (const HttpHeader& header : headers) {
        if (header.name == name) return header.value;
    }
    return std::nullopt;
}

void FakeHttp::ReplyText(std::string url, std::string_view text, long status) {
    FakeReply reply;
    reply.status = status;
    reply.body.assign(text.begin(), text.end());
    Reply(std::move(url), std::move(reply));
}

void FakeHttp::ReplyBytes(std::string url, std::vector<std::uint8_t> bytes, long status) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(bytes);
    Reply(std::move(url), std::move(reply));
}

// The text must not be empty: Send() tells a transport error by it, and status 0 alone counts as
// success.
void FakeHttp::ReplyError(std::string url, std::string error) {
    FakeReply reply;
    reply.status = 0;
    reply.error = std::move(error);
    Reply(std::move(url), std::move(reply));
}

void FakeHttp::Reply(std::string url, FakeReply reply) { replies_[std::move(url)] = std::move(reply); }

// An empty function removes the handler, since Answer() tests it before calling.
void FakeHttp::SetHandler(std::function<std::optional<FakeReply>(const HttpRequestSpec&)> handler) {
    handler_ = std::move(handler);
}

std::vector<FakeHttp::Recorded> FakeHttp::RemoteRequests() const {
    std::vector<Recorded> out;
    for (const auto& r : requests_) {
        // Goes by the address alone, so a file request that Answer() refused is left out as well.
        if (r.url.rfind("file://", 0) != 0) out.push_back(r);
    }
    return out;
}

std::vector<FakeHttp::Recorded> FakeHttp::RequestsTo(std::string_view url) const {
    std::vector<Recorded> out;
    for (const Recorded& r : requests_) {
        if (r.url == url) out.push_back(r);
    }
    return out;
}

// The first match wins: handler, canned reply for the exact address, refusal of a file address,
// disk read, then 404. A canned reply can therefore stand in for a file too.
FakeReply FakeHttp::Answer(const HttpRequestSpec& spec) const {
    if (handler_) {
        if (std::optional<FakeReply> reply = handler_(spec)) return *std::move(reply);
    }
    if (const auto found = replies_.find(spec.url); found != replies_.end()) return found->second;
    if (spec.url.rfind("file://", 0) == 0 && !spec.localFile) {
        // As the real client: a file address that is not the app's own read is refused.
        FakeReply refused;
        refused.status = 0;
        refused.error = "Protocol \"file\" not supported or disabled in libcurl";
        return refused;
    }
    if (serveLocalFiles_ && spec.localFile)
        return ReadLocalFile(spec.url, spec.maxResponseBytes.value_or(ReplyCaps::Default));
    FakeReply missing;
    missing.status = 404;
    return missing;
}

std::shared_ptr<HttpRequest> FakeHttp::Send(HttpRequestSpec spec) {
    // Recorded before Answer() runs, so a handler already finds its own request in the list. The
    // fields are copied because `spec` is moved into the request below.
    requests_.push_back(
        Recorded{spec.method, spec.url, spec.headers, spec.body, spec.deadline, spec.maxResponseBytes});
    FakeReply reply = Answer(spec);
    auto request = std::make_shared<HttpRequest>(std::move(spec));

    HttpResponse response;
    response.status = reply.error.empty() ? reply.status : 0;
    // A canned 404 without an error text becomes "HTTP 404" here; status 0 from a file read gives
    // no error.
    response.error = reply.error.empty() ? StatusError(reply.status) : reply.error;
    response.body = std::move(reply.body);
    // Read through the request, as `spec` has been moved from.
    const std::size_t limit = request->Spec().maxResponseBytes.value_or(ReplyCaps::Default);
    if (response.body.size() > limit && response.error.empty()) {
        // As the real client: the transfer ends there and nothing of the body is kept.
        response.error = "reply larger than " + std::to_string(limit) + " bytes";
        response.body.clear();
    }

    // A negative delay counts as 0 and completes inside Send().
    const int delay = reply.delayPolls ? std::max(0, *reply.delayPolls) : defaultDelay_;
    if (delay == 0) {
        request->Complete(std::move(response));
    } else {
        pending_.push_back(Pending{request, std::move(response), delay});
        HttpRequest* raw = request.get();
        // Captures a plain pointer, used only to find the entry: a shared_ptr here would make the
        // request own itself through its stop function.
        request->OnCancel([this, raw] {
            const auto it = std::find_if(pending_.begin(), pending_.end(),
                                         [raw](const Pending& p) { return p.request.get() == raw; });
            if (it == pending_.end()) return;
            // This drops the client's reference, so whoever calls Cancel() must hold one of its
            // own, as HttpAwaiter does.
            pending_.erase(it);
            ++cancelled_;
        });
    }
    return request;
}

// Complete() also clears each stop function, which captures this client; a later Cancel() finds
// the request done and returns.
FakeHttp::~FakeHttp() {
    // Whoever still holds a request must not reach back into a client that is gone.
    auto pending = std::move(pending_);
    for (Pending& p : pending)
        p.request->Complete(HttpResponse{"request cancelled: the HTTP client was shut down", 0, {}});
}

void FakeHttp::Poll() {
    ++polls_;
    // Completed in the order they were sent, like replies that all arrive in the same frame.
    std::vector<Pending> still;
    std::vector<Pending> due;
    for (Pending& p : pending_) {
        // With delay 2 the first Poll() leaves 1 and keeps the request; the second reaches 0 and
        // delivers it.
        if (--p.pollsLeft <= 0) {
            due.push_back(std::move(p));
        } else {
            still.push_back(std::move(p));
        }
    }
    pending_ = std::move(still);
    for (Pending& p : due) p.request->Complete(std::move(p.response));
}

FakeReply ReadLocalFile(std::string_view url, std::size_t maxBytes) {
    FakeReply reply;
    reply.status = 0;
    reply.error = LocalReadProblem(url, maxBytes);
    if (!reply.error.empty()) return reply;
    // Dereferencing the path is sound here, because LocalReadProblem() reports an address without
    // one and we have returned by then.
    std::ifstream in{*LocalFilePath(url), std::ios::binary};
    if (!in) {
        reply.error = "Couldn't read a file:// file";
        return reply;
    }
    reply.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return reply;
}

}  // namespace quillora
