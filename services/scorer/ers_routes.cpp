#include "services/scorer/ers_routes.hpp"

namespace quillora::scorer {
namespace {

void Send(httplib::Response& response, const ErsReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace

void MountErsRoutes(httplib::Server& server, ErsService& service) {
    // The app posts the WAV with the form content type. A plain handler would have the
    // library parse the body as a form (and refuse one over 8 KiB with 413); reading the
    // content ourselves keeps the bytes untouched and the query as the only parameters.
    server.Post("/api/ERS", [&service](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& content) {
        std::string body;
        bool tooLarge = false;
        const auto append = [&](const char* data, std::size_t length) {
            if (body.size() + length > ErsService::MaxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        };
        if (request.is_multipart_form_data()) {
            // Not what the app sends; read it through so the connection stays usable.
            content([](const httplib::MultipartFormData&) { return true; },
                    [](const char*, std::size_t) { return true; });
            Send(response, service.Refuse("send the WAV file itself as the body, not a form"));
            return;
        }
        content(append);
        if (tooLarge) {
            Send(response, service.Refuse("the recording is too large"));
            return;
        }
        const bool hasText = request.has_param("stext");
        const std::string text = request.get_param_value("stext");
        Send(response, service.Score(hasText ? &text : nullptr, body));
    });

    server.Get(R"(/api/ERS/media/([^/]+))",
               [&service](const httplib::Request& request, httplib::Response& response) {
                   const auto media = service.Media(request.matches[1].str());
                   if (!media) {
                       Send(response, {404, R"({"error":"no such file"})"});
                       return;
                   }
                   Send(response, *media);
               });
}

}  // namespace quillora::scorer
