#include "services/media_routes.hpp"

#include "services/envelope.hpp"
#include "services/http/byte_ranges.hpp"

namespace quillora::services {

void SendMedia(const ServiceContext& context, const MediaJob& job, const httplib::Request& req,
               httplib::Response& res) {
    std::string error;
    auto bytes = context.media->Get(job, &error);
    if (!bytes) {
        if (context.log) context.log("media not made: " + error);
        return SendJson(res, 500, OrderedJson{{"error", "the audio could not be made"}});
    }
    // A file's name is a hash of what it says, so it never changes under the same address
    // while the content stays the same.
    res.set_header("Cache-Control", "public, max-age=86400");
    const auto kept = std::make_shared<const std::string>(std::move(*bytes));
    http::ServeBytes(req, res, *kept, kept, "audio/mpeg");
}

void MountMediaRoutes(httplib::Server& server, const ServiceContext& context) {
    // Before the speech route, which would take the address otherwise. Ranges are answered, so
    // a player can seek without fetching the whole file.
    server.Get("/media/video/([A-Za-z0-9][A-Za-z0-9._-]*)",
               [&context](const httplib::Request& req, httplib::Response& res) {
                   if (context.videos == nullptr)
                       return SendJson(res, 404, OrderedJson{{"error", "no such video"}});
                   const auto it = context.videos->find(req.matches[1].str());
                   if (it == context.videos->end())
                       return SendJson(res, 404, OrderedJson{{"error", "no such video"}});
                   res.set_header("Cache-Control", "public, max-age=86400");
                   // The videos stay loaded while the server runs.
                   http::ServeBytes(req, res, it->second, nullptr, "video/mp4");
               });
    server.Get("/media/(.+)", [&context](const httplib::Request& req, httplib::Response& res) {
        // Only addresses the catalog made are known; nothing here touches a path from the request.
        const MediaJob* job = context.catalog->Media(req.path.substr(1));
        if (!job) return SendJson(res, 404, OrderedJson{{"error", "no such media"}});
        SendMedia(context, *job, req, res);
    });
}

}  // namespace quillora::services
