#pragma once
// The lesson service under /SarvettoAPI/api/: the lesson header, the module, the learning
// record upload and the learner's own record list. Every request needs the bearer token
// of a known learner; X-HTTP-Method-Override names the method when present, as the app
// sends it on every request.
#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/service_context.hpp"

namespace quillora::services {

inline constexpr std::string_view kLessonServicePrefix = "/SarvettoAPI/api/";

void MountLessonRoutes(httplib::Server& server, const ServiceContext& context);

// What one learning record may hold: the practised sentence as the app keeps it (a sentence of
// a lesson is cut at 1000 bytes), the scorer's id with room to spare, a score per word. Larger
// records are refused: listed a thousand at a time they would make replies of any size.
inline constexpr std::size_t kMaxRecordTextBytes = 1000;
inline constexpr std::size_t kMaxRecordIdBytes = 128;
inline constexpr std::size_t kMaxRecordWordScores = 500;

// The learning record as the app posts it.
struct PostedRecord {
    std::optional<std::string> id;
    std::string text;
    double score = 0;
    std::optional<std::vector<double>> wordScores;
};

// None, with the reason in `error`, for a body that is not such a record.
std::optional<PostedRecord> ParsePostedRecord(std::string_view body, std::string* error);

// The token of an "Authorization: Bearer <token>" value; empty when it is not one.
std::string BearerToken(std::string_view authorization);

}  // namespace quillora::services
