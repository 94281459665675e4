// The lesson service as the app meets it: the two GETs with their headers, the envelope,
// the token check, method override and unknown ids.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "services/lesson_routes.hpp"
#include "tests/services/service_fixture.hpp"

#if defined(QUILLORA_HAVE_APP_RECORDS)
#include "lesson/lesson_records.hpp"
#include "platform/json/json_record.hpp"
#endif

namespace quillora::services::testing {
namespace {

using Json = nlohmann::ordered_json;

// Reads a lesson from the content folder, so tests compare replies with the source text instead of
// a copy of it. A missing or broken file makes parse throw, which fails the test.
Json ContentLesson(const std::string& file) {
    std::ifstream in(TestContentDir() / "lessons" / file);
    return Json::parse(in);
}

using LessonServiceTest = ServiceTest;

TEST_F(LessonServiceTest, LessonHeaderHasTheEnvelopeAndTheFirstModule) {
    auto client = Service().Client();
    const auto res = client.Get("/SarvettoAPI/api/Lesson/L101", Service().DemoHeaders());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const auto reply = Json::parse(res->body);
    EXPECT_EQ(reply["code"], 200);
    EXPECT_EQ(reply["status"], "OK");
    EXPECT_TRUE(reply.contains("message"));
    const auto& data = reply["data"];
    EXPECT_EQ(data["id"], "L101");
    EXPECT_EQ(data["name_i18N"][0]["value"], "新鄰居");
    // The lesson reply lists a single module, whose id is what the app needs for its next request.
    ASSERT_EQ(data["modules"].size(), 1u);
    EXPECT_EQ(data["modules"][0]["id"], "M101");
    // Keys the service keeps for itself never reach the app.
    EXPECT_FALSE(data.contains("voices"));
    EXPECT_FALSE(data.contains("moduleType"));
}

TEST_F(LessonServiceTest, ModuleIsTheContentWithAudioOnTheServicesOwnRoutes) {
    auto client = Service().Client();
    const auto res = client.Get("/SarvettoAPI/api/LessonModule/M101", Service().DemoHeaders());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const auto data = Json::parse(res->body)["data"];
    const auto content = ContentLesson("l101_new_neighbour.json");
    EXPECT_EQ(data["type"], "Dialog");
    EXPECT_EQ(data["id"], "M101");
    EXPECT_EQ(data["lesson_Id"], "L101");
    // ASSERT, because the loop below uses the same index in both lists and must not run past the
    // shorter one.
    ASSERT_EQ(data["sentences"].size(), content["sentences"].size());
    // The address includes the port this service is really listening on, which can only be known
    // once it runs.
    const std::string base = "http://127.0.0.1:" + std::to_string(Service().Port()) + "/";
    for (std::size_t i = 0; i < data["sentences"].size(); ++i) {
        const auto& sentence = data["sentences"][i];
        EXPECT_EQ(sentence["text"], content["sentences"][i]["text"]);
        EXPECT_EQ(sentence["no"], content["sentences"][i]["no"]);
        // The file is named after the sentence's own `no`, not its place in the list. dump writes
        // the number without quotes, so no 1 gives sentence-1.mp3.
        EXPECT_EQ(sentence["audio"], base + "media/lessons/M101/sentence-" + sentence["no"].dump() + ".mp3");
    }
    EXPECT_EQ(data["audio"], base + "media/lessons/M101/all.mp3");
    EXPECT_EQ(data["slowAudio"], base + "media/lessons/M101/slow.mp3");
    // Highlights have no number of their own in the name; they are counted from 1, so index 0 is
    // highlight-1. Vocabularies and their examples below follow the same rule, one count inside
    // the other.
    EXPECT_EQ(data["highlights"][0]["audio"], base + "media/lessons/M101/highlight-1.mp3");
    EXPECT_EQ(data["vocabularies"][0]["audio"], base + "media/lessons/M101/vocabulary-1.mp3");
    EXPECT_EQ(data["vocabularies"][0]["examples"][0]["audio"],
              base + "media/lessons/M101/vocabulary-1-example-1.mp3");
    EXPECT_FALSE(data.contains("voices"));
    EXPECT_FALSE(data.contains("name_i18N"));  // a header field, not the module's
}

TEST_F(LessonServiceTest, PublicUrlIsWhatTheAudioAddressesStartWith) {
    auto options = Options();
    // The URL has a path and no closing slash. The path must be kept and a single slash put before
    // "media", which the full address below checks.
    options.publicUrl = "https://lessons.example.org/quillora";
    RunningService other(options);
    ASSERT_TRUE(other.Started());
    auto client = other.Client();
    const auto res = client.Get("/SarvettoAPI/api/LessonModule/M102", other.DemoHeaders());
    ASSERT_TRUE(res);
    const auto data = Json::parse(res->body)["data"];
    EXPECT_EQ(data["audio"], "https://lessons.example.org/quillora/media/lessons/M102/all.mp3");
}

#if defined(QUILLORA_HAVE_APP_RECORDS)
// The replies read through the app's own records give what the content says.
TEST_F(LessonServiceTest, RepliesParseIntoTheAppsLessonRecords) {
    auto client = Service().Client();
    // Runs the app's sequence for each lesson: fetch the lesson, take the module id from it, fetch
    // the module, then fetch the audio of its sentences.
    for (const auto& [file, lessonId] :
         {std::pair{"l101_new_neighbour.json", "L101"}, std::pair{"l102_morning_routine.json", "L102"},
          std::pair{"l103_week_in_paris.json", "L103"}}) {
        SCOPED_TRACE(lessonId);
        const auto content = ContentLesson(file);
        const auto topRes =
            client.Get(std::string("/SarvettoAPI/api/Lesson/") + lessonId, Service().DemoHeaders());
        ASSERT_TRUE(topRes);
        LessonTop top;
        std::string error;
        ASSERT_TRUE(ReadJson(topRes->body, top, &error)) << error;
        // The members are optional in the app's records, so they are checked before they are read.
        // Parsing alone can succeed with data left out.
        ASSERT_TRUE(top.data && top.data->modules && !top.data->modules->empty());
        EXPECT_EQ(top.code, 200);
        EXPECT_EQ(top.data->id, lessonId);
        ASSERT_TRUE(top.data->name_i18N && !top.data->name_i18N->empty());
        EXPECT_EQ(top.data->name_i18N->front().value, content["name_i18N"][0]["value"].get<std::string>());
        // The id comes from the reply, not from a constant, so the test also shows that the first
        // reply leads to the second.
        const std::string moduleId = *top.data->modules->front().id;

        const auto moduleRes =
            client.Get("/SarvettoAPI/api/LessonModule/" + moduleId, Service().DemoHeaders());
        ASSERT_TRUE(moduleRes);
        LessonDetail detail;
        ASSERT_TRUE(ReadJson(moduleRes->body, detail, &error)) << error;
        ASSERT_TRUE(detail.data && detail.data->sentences);
        EXPECT_EQ(detail.data->type, content["type"].get<std::string>());
        EXPECT_EQ(detail.data->lesson_Id, lessonId);
        const auto& sentences = *detail.data->sentences;
        ASSERT_EQ(sentences.size(), content["sentences"].size());
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            const auto& expected = content["sentences"][i];
            EXPECT_EQ(sentences[i].no, expected["no"].get<std::int32_t>());
            EXPECT_EQ(sentences[i].text, expected["text"].get<std::string>());
            // A sentence without a name is absent in the record and missing from the content. Both
            // sides fall back to an empty string so that the two compare equal.
            EXPECT_EQ(sentences[i].name.value_or(""), expected.value("name", std::string()));
            ASSERT_TRUE(sentences[i].text_i18N && !sentences[i].text_i18N->empty());
            EXPECT_EQ(sentences[i].text_i18N->front().value,
                      expected["text_i18N"][0]["value"].get<std::string>());
            ASSERT_TRUE(sentences[i].audio);
            // Every address the app is given answers with audio, without a token.
            const auto path = sentences[i].audio->substr(sentences[i].audio->find("/media/"));
            // Sends no Authorization header on purpose, since the media routes have to answer
            // without one.
            const auto audio = client.Get(path, {{"X-HTTP-Method-Override", "GET"}});
            ASSERT_TRUE(audio);
            EXPECT_EQ(audio->status, 200) << path;
            EXPECT_EQ(audio->get_header_value("Content-Type"), "audio/mpeg");
        }
        ASSERT_TRUE(detail.data->audio);
    }
}
#endif

struct AuthCase {
    const char* name;
    // An empty string differs from none: it sends the header with nothing in it. Both must be
    // refused.
    std::optional<std::string> authorization;  // none: no header at all
};

// Runs the same refusal check for each case in the list below, with a running service from
// ServiceTest.
class LessonServiceAuthTest : public ServiceTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(LessonServiceAuthTest, IsRefusedWith401) {
    auto client = Service().Client();
    httplib::Headers headers{{"X-HTTP-Method-Override", "GET"}};
    std::string auth = GetParam().authorization.value_or("");
    // "{demo}" stands for the demo token, so a case can be a near miss of the real one.
    if (const auto at = auth.find("{demo}"); at != std::string::npos) {
        // 6 is the length of "{demo}". Only that part is replaced, so whatever a case puts before
        // or after it stays.
        auth.replace(at, 6, Service().DemoToken());
    }
    if (GetParam().authorization) headers.emplace("Authorization", auth);
    // The last path names a lesson that doesn't exist and still gives 401, so the token is checked
    // before the lookup. Otherwise a caller without a token could tell existing ids from unknown
    // ones.
    for (const std::string path : {"/SarvettoAPI/api/Lesson/L101", "/SarvettoAPI/api/LessonModule/M101",
                                   "/SarvettoAPI/api/Learner/Records", "/SarvettoAPI/api/Lesson/nope"}) {
        const auto res = client.Get(path, headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << path;
        EXPECT_EQ(Json::parse(res->body)["code"], 401);
        // HTTP requires a 401 to carry this header, which names the scheme the client should use.
        EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer realm=\"quillora\"");
    }
    // This request has a valid body and carries the same GET override. The answer is still 401, so
    // the token is also judged before the method and the body.
    const auto post =
        client.Post("/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS", headers,
                    R"({"id":"x","text":"Hi","score":90.0,"wordScores":[90.0]})", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 401);
}

// The last two cases both add to the real token, one character and three, so a match on its
// beginning is not enough. The names become part of the test names, where only letters, digits and
// underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessonServiceAuthTest,
    ::testing::Values(AuthCase{"NoHeader", std::nullopt}, AuthCase{"Empty", ""},
                      AuthCase{"BearerAlone", "Bearer "}, AuthCase{"UnknownToken", "Bearer not-a-token"},
                      AuthCase{"OtherScheme", "Basic {demo}"}, AuthCase{"NoScheme", "{demo}"},
                      AuthCase{"TokenWithExtra", "Bearer {demo}x"}, AuthCase{"TokenCut", "Bearer {demo}CUT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LessonServiceTest, BearerSchemeIsCaseInsensitiveButTheTokenIsNot) {
    auto client = Service().Client();
    const auto lower =
        client.Get("/SarvettoAPI/api/Lesson/L101", {{"Authorization", "bearer " + Service().DemoToken()}});
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->status, 200);
    // Changes the case of the letters and nothing else; digits, - and _ stay as they are. The
    // result has the right length and alphabet but must not match.
    std::string flipped = Service().DemoToken();
    for (auto& c : flipped) {
        // isupper and its relatives are undefined for negative values, which a plain char can
        // have, hence the cast.
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    const auto wrongCase =
        client.Get("/SarvettoAPI/api/Lesson/L101", {{"Authorization", "Bearer " + flipped}});
    ASSERT_TRUE(wrongCase);
    EXPECT_EQ(wrongCase->status, 401);
}

TEST_F(LessonServiceTest, UnknownIdsAndPathsAre404InTheEnvelope) {
    auto client = Service().Client();
    // The token is valid here, so 404 is about the path alone. Unknown ids, a misspelt route and a
    // trailing part all get the same envelope, with data null, and a client needs no special case
    // for them.
    for (const std::string path :
         {"/SarvettoAPI/api/Lesson/L999", "/SarvettoAPI/api/LessonModule/M999",
          "/SarvettoAPI/api/Lesson/M101" /* a module id is not a lesson id */,
          "/SarvettoAPI/api/Lessons/L101", "/SarvettoAPI/api/", "/SarvettoAPI/api/Lesson/L101/extra"}) {
        const auto res = client.Get(path, Service().DemoHeaders());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
        const auto reply = Json::parse(res->body);
        EXPECT_EQ(reply["code"], 404) << path;
        EXPECT_TRUE(reply["data"].is_null()) << path;
    }
}

TEST_F(LessonServiceTest, MethodOverrideDecidesTheMethod) {
    auto client = Service().Client();
    // A POST that says it is a GET is a GET.
    const auto asGet =
        client.Post("/SarvettoAPI/api/Lesson/L101",
                    {{"X-HTTP-Method-Override", "GET"}, {"Authorization", "Bearer " + Service().DemoToken()}},
                    "", "text/plain");
    ASSERT_TRUE(asGet);
    EXPECT_EQ(asGet->status, 200);
    EXPECT_EQ(Json::parse(asGet->body)["data"]["id"], "L101");
    // A GET that says it is a DELETE is refused like a DELETE.
    const auto asDelete = client.Get(
        "/SarvettoAPI/api/Lesson/L101",
        {{"X-HTTP-Method-Override", "DELETE"}, {"Authorization", "Bearer " + Service().DemoToken()}});
    ASSERT_TRUE(asDelete);
    // 405 and not 404: the route exists, and the Allow header names the method it does take.
    EXPECT_EQ(asDelete->status, 405);
    EXPECT_EQ(asDelete->get_header_value("Allow"), "GET");
    // Without the header the request line counts.
    const auto plainPost =
        client.Post("/SarvettoAPI/api/Lesson/L101", {{"Authorization", "Bearer " + Service().DemoToken()}},
                    "", "text/plain");
    ASSERT_TRUE(plainPost);
    // The same POST as the first one apart from the override, so the 200 above was due to that
    // header alone.
    EXPECT_EQ(plainPost->status, 405);
}

// Anything that isn't a bearer value with a token gives an empty string, so callers have one
// result to check, and an empty token is never found in the store.
TEST(BearerToken, TakesTheTokenOfABearerValueOnly) {
    EXPECT_EQ(BearerToken("Bearer abc"), "abc");
    // Blanks around the value and repeated blanks after the scheme are dropped, and the token
    // comes out without them.
    EXPECT_EQ(BearerToken("  Bearer   abc  "), "abc");
    EXPECT_EQ(BearerToken("BEARER abc"), "abc");
    EXPECT_EQ(BearerToken("Bearer"), "");
    // The scheme has to be followed by a blank. Without that rule this would give the token "abc".
    EXPECT_EQ(BearerToken("Bearerabc"), "");
    EXPECT_EQ(BearerToken("Basic abc"), "");
    EXPECT_EQ(BearerToken(""), "");
}

}  // namespace
}  // namespace quillora::services::testing
