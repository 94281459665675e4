#pragma once
// Every lesson service reply has the same envelope: data, code, status, message. The app
// reads only data; code and status mirror the HTTP status so a person reading logs or
// replies sees at once what happened.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillora::services {

using OrderedJson = nlohmann::ordered_json;

std::string_view ReasonPhrase(int status);

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

// The envelope object itself, for a reply that adds members of its own after these four.
OrderedJson Envelope(int status, OrderedJson data, std::string_view message = {});
// The reply text of a JSON body: compact, a broken byte in stored text replaced.
std::string JsonText(const OrderedJson& body);

void SendEnvelope(httplib::Response& res, int status, OrderedJson data, std::string_view message = {});
void SendError(httplib::Response& res, int status, std::string_view message);

// Plain JSON (the daily sentence files are bare objects, no envelope).
void SendJson(httplib::Response& res, int status, const OrderedJson& body);

}  // namespace quillora::services
