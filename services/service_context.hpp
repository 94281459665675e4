#pragma once
// What the route handlers share: the content, the stores and the service's own address.
// Everything here is safe to use from the server's worker threads.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "services/daily_store.hpp"
#include "services/learner_store.hpp"
#include "services/lesson_catalog.hpp"
#include "services/media_cache.hpp"
#include "services/record_store.hpp"
#include "services/time_text.hpp"

namespace quillora::services {

struct ServiceContext {
    const LessonCatalog* catalog = nullptr;
    const DailyStore* daily = nullptr;
    MediaCache* media = nullptr;
    LearnerStore* learners = nullptr;
    RecordStore* records = nullptr;
    // The lessons' videos, read at start: file name -> bytes.
    const std::map<std::string, std::string, std::less<>>* videos = nullptr;
    std::string publicUrl;             // ends in "/"
    std::function<CivilDate()> today;  // the last day the daily store serves
    std::function<void(const std::string&)> log;
    // The learner of the request's bearer token, looked up once per request however many
    // steps ask; empty: looked up on each call.
    std::function<TokenCheck(std::string_view token)> checkToken;
};

}  // namespace quillora::services
