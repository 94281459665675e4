#include "services/scorer/ers_routes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "services/http/byte_ranges.hpp"
#include "services/scorer/sentence_words.hpp"
#include "services/scorer/wav_file.hpp"

namespace quillora::scorer {
namespace {

void Send(httplib::Response& response, const ErsReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType);
}

// Holds one admitted scoring until the reply is made.
class Ticket {
public:
    Ticket(ScoringAdmission& admission, std::string client)
        : admission_(admission), client_(std::move(client)) {}
    ~Ticket() { admission_.Leave(client_); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

private:
    ScoringAdmission& admission_;
    std::string client_;
};

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

bool ScoringAdmission::Enter(const std::string& client) {
    std::lock_guard lock(mutex_);
    std::size_t& mine = clients_[client];
    if (inFlight_ >= total_ || mine >= perClient_) {
        if (mine == 0) clients_.erase(client);
        return false;
    }
    ++inFlight_;
    ++mine;
    return true;
}

void ScoringAdmission::Leave(const std::string& client) {
    std::lock_guard lock(mutex_);
    --inFlight_;
    const auto found = clients_.find(client);
    if (found != clients_.end() && --found->second == 0) clients_.erase(found);
}

std::size_t ScoringAdmission::InFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

std::optional<std::string> ErsRequestProblem(const std::string* sentence, std::string_view body,
                                             double maxSeconds) {
    if (sentence == nullptr) return "stext is missing";
    if (sentence->empty()) return "stext is empty";
    if (SentenceWords(*sentence).empty()) return "stext has no words";
    std::string reason;
    const auto audio = ParseStrictPcm16Wav(body, &reason);
    if (!audio) return reason;
    if (audio->Seconds() > maxSeconds) return "the recording is longer than " + Seconds(maxSeconds) + " s";
    // Aligning costs about the words times the length: a sentence far longer than anyone reads in
    // the recording's time (a 1200-word text against 59 s took 26 s of a core) is refused.
    const double mostWords = kMostWordsPerSecond * audio->Seconds() + kWordsBeyondTheRate;
    if (static_cast<double>(SentenceWords(*sentence).size()) > mostWords)
        return "stext has more words than the recording could hold";
    return std::nullopt;
}

std::shared_ptr<const ScoringAdmission> MountErsRoutes(httplib::Server& server, ErsService& service,
                                                       ErsRouteLimits limits) {
    if (limits.maxQueued == 0)
        limits.maxQueued = std::size_t{2} * std::max(4u, std::thread::hardware_concurrency());
    auto admission =
        std::make_shared<ScoringAdmission>(limits.maxQueued, std::max<std::size_t>(1, limits.maxPerClient));
    // The app posts the WAV with the form content type. A plain handler would have the
    // library parse the body as a form (and refuse one over 8 KiB with 413); reading the
    // content ourselves keeps the bytes untouched and the query as the only parameters.
    server.Post("/api/ERS", [&service, admission, limits](const httplib::Request& request,
                                                          httplib::Response& response,
                                                          const httplib::ContentReader& content) {
        // Refused before the body is read: the connection cannot carry another request then.
        const auto refuseUnread = [&](const ErsReply& reply) {
            response.set_header("Connection", "close");
            Send(response, reply);
        };
        if (request.is_multipart_form_data()) {
            refuseUnread(service.Refuse("send the WAV file itself as the body, not a form"));
            return;
        }
        if (limits.authorize && !limits.authorize(request)) {
            response.set_header("WWW-Authenticate", "Bearer realm=\"quillora\"");
            refuseUnread({401, R"({"error":"a valid bearer token is needed to score"})"});
            return;
        }
        std::string body;
        bool tooLarge = false;
        const bool whole = content([&](const char* data, std::size_t length) {
            // Counted as the bytes arrive, so a chunked body stops at the limit too.
            if (body.size() + length > limits.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        if (tooLarge) {
            refuseUnread(service.Refuse("the recording is too large"));
            return;
        }
        // A body cut short (the client went away, or took too long) is not scored as far as it got.
        if (!whole) {
            refuseUnread(service.Refuse("the recording did not arrive whole"));
            return;
        }
        const bool hasText = request.has_param("stext");
        const std::string text = request.get_param_value("stext");
        if (const auto problem = ErsRequestProblem(hasText ? &text : nullptr, body, limits.maxSeconds)) {
            Send(response, service.Refuse(*problem));
            return;
        }
        // Admitted once the body is in and sound: a body that takes its time (a client sending a
        // byte a second) holds a connection, never a place in the queue of scorings.
        const std::string client = limits.clientOf ? limits.clientOf(request) : request.remote_addr;
        if (!admission->Enter(client)) {
            response.set_header("Retry-After", std::to_string(limits.retryAfterSeconds));
            // Not logged one by one: the request log already has a line for each.
            Send(response, {503, R"({"error":"the scorer is busy; try again in a moment"})"});
            return;
        }
        const Ticket ticket(*admission, client);
        // Only "phones" asks for more; any other detail is one this scorer does not know and the
        // reply stays as without it.
        const ScoreDetail detail =
            request.get_param_value("detail") == "phones" ? ScoreDetail::Phones : ScoreDetail::None;
        const auto started = std::chrono::steady_clock::now();
        Send(response, service.Score(&text, body, detail));
        if (limits.onScored) {
            limits.onScored(
                response.status,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
    });

    server.Get(R"(/api/ERS/media/([^/]+))",
               [&service](const httplib::Request& request, httplib::Response& response) {
                   // Streamed from the file, with at most one range: a kept recording is up to
                   // 16 MiB, and a reply is never assembled in memory.
                   const auto media = service.FindMedia(request.matches[1].str());
                   if (!media || !http::ServeFile(request, response, media->path, media->contentType)) {
                       Send(response, {404, R"({"error":"no such file"})"});
                   }
               });
    return admission;
}

}  // namespace quillora::scorer
