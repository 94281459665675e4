// A record written straight as JSON text is the same JSON, byte for byte, as the document the
// service used to build per record: the app reads the same reply.
#include "services/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/record_store.hpp"

namespace quillora::services {
namespace {

using Ordered = nlohmann::ordered_json;

// Builds the expected text through a JSON document. ordered_json keeps members in the order they
// are assigned, where plain json would sort them by key, so the order of these lines is part of
// the bytes compared.
std::string AsDocument(const StoredRecord& r) {
    Ordered json;
    json["id"] = r.id;
    json["moduleId"] = r.moduleId;
    json["sentenceNo"] = r.sentenceNo;
    json["scorerId"] = r.scorerId ? Ordered(*r.scorerId) : Ordered(nullptr);
    json["text"] = r.text;
    json["score"] = r.score;
    json["wordScores"] = r.wordScores ? Ordered(*r.wordScores) : Ordered(nullptr);
    json["receivedAt"] = r.receivedAt;
    // An indent of -1 gives one compact line, false leaves UTF-8 text unescaped, and replace
    // writes U+FFFD for broken bytes where the default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonText, ARecordIsWrittenAsItsDocumentWouldBe) {
    const std::vector<std::string> texts{"Hi! I'm Emma.",
                                         "",
                                         "say \"hello\" \\ back",
                                         "tab\there\nnew line\x01",
                                         "I\u2019d say na\u00efve \u65b0\u9130\u5c45",
                                         std::string("broken \xff\xfe byte"),
                                         std::string("cut \xe6\x96")};
    const std::vector<double> numbers{0.0, 72.5, 100.0, 33.333333333333336, 0.1, -3.25, 1e-5, 2e20, 99.9};
    std::int64_t id = 1;
    for (const auto& text : texts) {
        for (const double score : numbers) {
            StoredRecord r;
            r.id = id++;
            r.moduleId = "M101";
            r.sentenceNo = 3;
            // id has already moved on here: the first record has r.id 1 but is tested with 2, so
            // it gets no scorerId and does get wordScores. The remainders by 2 and 3 together run
            // through the four mixes of present and absent.
            r.scorerId = id % 2 ? std::optional<std::string>(text) : std::nullopt;
            r.text = text;
            r.score = score;
            if (id % 3) r.wordScores = std::vector<double>{score, 80.0, 65.5};
            r.receivedAt = "2024-05-01T09:30:12.345Z";
            std::string out;
            RecordStore::AppendJson(out, r);
            EXPECT_EQ(out, AsDocument(r)) << text << " " << score;
        }
    }
}

TEST(JsonText, NumbersReadBackExactly) {
    for (const double value :
         {0.0, -0.0, 1.0, 72.5, 1.0 / 3, 123456789.125, 1e14, 1e15, 1e-4, 5e-324, 1.7e308}) {
        std::string out;
        AppendJsonNumber(out, value);
        // Compared with ==, not within a tolerance, so even 5e-324, the smallest subnormal, must
        // not be rounded away to zero.
        EXPECT_EQ(nlohmann::json::parse(out).get<double>(), value) << out;
    }
}

}  // namespace
}  // namespace quillora::services
