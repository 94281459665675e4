/*
 * Serves a day's sentences as JSON and each sentence's speech as audio from one GET handler. The
 * path is matched against two patterns, the date goes to the daily store, and an audio request
 * then looks its number up among that day's sentences.
 */
#include "services/daily_routes.hpp"

#include <regex>

#include "services/envelope.hpp"
#include "services/media_routes.hpp"

namespace quillora::services {

// The handler keeps a reference to `context`, which must therefore outlive the server.
void MountDailyRoutes(httplib::Server& server, const ServiceContext& context) {
    const std::string prefix(kDailyPrefix);
    server.Get(prefix + "(.*)", [&context](const httplib::Request& req, httplib::Response& res) {
        static const std::regex kDayFile(R"((\d{4})/(\d{2})/(\d{2})\.json)");
        // At most nine digits, so the largest number, 999999999, still fits the int that stoi
        // returns.
        static const std::regex kAudio(R"((\d{4})/(\d{2})/(\d{2})_([1-9]\d{0,8})\.mp3)");
        const std::string name = req.matches[1].str();
        std::smatch match;
        const bool dayFile = std::regex_match(name, match, kDayFile);
        if (!dayFile && !std::regex_match(name, match, kAudio)) {
            return SendJson(res, 404, OrderedJson{{"error", "no such file"}});
        }
        const CivilDate date{std::stoi(match[1].str()), std::stoi(match[2].str()), std::stoi(match[3].str())};
        const auto day = context.daily->Day(date, context.today());
        if (!day) return SendJson(res, 404, OrderedJson{{"error", "no sentences for that day"}});
        if (dayFile) return SendJson(res, 200, DailyStore::DayFile(*day));
        const int no = std::stoi(match[4].str());
        for (const auto& sentence : *day) {
            if (sentence.no == no) return SendMedia(context, DailyStore::Speech(sentence), req, res);
        }
        SendJson(res, 404, OrderedJson{{"error", "no such sentence on that day"}});
    });
}

}  // namespace quillora::services
