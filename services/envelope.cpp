/*
 * Builds the JSON replies of the service and puts them into the HTTP response. SendError calls
 * SendEnvelope, which wraps the data with Envelope and passes it to SendJson; the status given at
 * the top thus ends up both in the HTTP status and in the body.
 */
#include "services/envelope.hpp"

namespace quillora::services {

std::string_view ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // Codes without a case get a rough phrase: 204 gives "OK", 429 gives "Error".
            return status < 400 ? "OK" : "Error";
    }
}

void SendJson(httplib::Response& res, int status, const OrderedJson& body) {
    res.status = status;
    // replace: a broken byte in stored text must not turn a reply into an exception
    res.set_content(JsonText(body), kJsonContentType);
}

OrderedJson Envelope(int status, OrderedJson data, std::string_view message) {
    // Ordered JSON keeps the order of insertion, so these lines fix the order of the members in
    // the reply.
    OrderedJson body;
    body["data"] = std::move(data);
    body["code"] = status;
    body["status"] = ReasonPhrase(status);
    body["message"] = message;
    return body;
}

void SendEnvelope(httplib::Response& res, int status, OrderedJson data, std::string_view message) {
    SendJson(res, status, Envelope(status, std::move(data), message));
}

std::string JsonText(const OrderedJson& body) {
    // -1 means no line breaks or indentation. The default handler would throw on invalid UTF-8.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void SendError(httplib::Response& res, int status, std::string_view message) {
    // nullptr becomes a JSON null, so `data` is present in an error too.
    SendEnvelope(res, status, nullptr, message);
}

}  // namespace quillora::services
