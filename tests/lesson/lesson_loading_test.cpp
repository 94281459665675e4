/*
 * Follows a lesson load from the requests it sends to the rows it builds, with scripted HTTP
 * answers in most tests and a local server with the real client in the last. The lesson reply
 * names the modules, the first of them is requested next, and its sentences become the rows; an
 * unusable reply at either step ends the load with no rows. The lesson id, token and module id are
 * static members shared by the tests, so a value set in one outlives the scene unless it is reset.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/http/curl_http.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/platform/http/test_server.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;
using testing::SentenceSpec;

const std::vector<SentenceSpec> TwoSentences = {{"Hello there.", "Amy", 1, ""}, {"Hi, Amy!", "Ben", 2, ""}};

TEST(LessonLoading, BothRequestsCarryExactlyTheTwoHeaders) {
    // The list holds plain character pointers; naming the type std::string turns them into strings
    // that can be joined to the "Bearer " below.
    for (const std::string token : {"tok", ""}) {
        LessonScene s;
        s.Serve("Dialog", TwoSentences);
        s.Open("42", token);
        s.Step(5);
        const auto header = s.http.RequestsTo(s.Base() + "Lesson/42");
        const auto module = s.http.RequestsTo(s.Base() + "LessonModule/m1");
        ASSERT_EQ(header.size(), 1u);
        ASSERT_EQ(module.size(), 1u);
        // Both sizes were asserted above, so taking the first elements is valid. The headers are
        // checked by index, which fixes their order as well as their number.
        for (const auto* r : {&header[0], &module[0]}) {
            EXPECT_EQ(r->method, "GET");
            ASSERT_EQ(r->headers.size(), 2u);
            EXPECT_EQ(r->headers[0].name, "X-HTTP-Method-Override");
            EXPECT_EQ(r->headers[0].value, "GET");
            EXPECT_EQ(r->headers[1].name, "Authorization");
            // An empty token gives "Bearer " alone.
            EXPECT_EQ(r->headers[1].value, "Bearer " + token);
        }
        EXPECT_EQ(s.Rows().size(), 2u);
    }
}

TEST(LessonLoading, OnlyTheFirstOfSeveralModulesIsLoaded) {
    LessonScene s;
    s.Serve("Dialog", TwoSentences);
    // Replaces the lesson reply from Serve, so three modules are offered while the module reply
    // for m1 stays in place.
    s.http.ReplyText(s.Base() + "Lesson/42", LessonScene::HeaderReply({"m1", "m2", "m3"}).dump());
    s.Open();
    s.Step(5);
    // Counts by a part of the address, so that a request for m2 or m3 would be counted too.
    int moduleRequests = 0;
    for (const auto& r : s.http.Requests())
        moduleRequests += r.url.find("LessonModule/") != std::string::npos;
    EXPECT_EQ(moduleRequests, 1);
    EXPECT_EQ(SystemLoadingCtrl::ModuleID, "m1");
}

TEST(LessonLoading, AReplysCodeStatusAndMessageDecideNothing) {
    LessonScene s;
    s.Serve("Story", TwoSentences);
    // The body claims an error in three members but still names module m1, and that is enough for
    // the load to go on.
    json header = LessonScene::HeaderReply({"m1"});
    header["code"] = 500;
    header["status"] = "error";
    header["message"] = "failed";
    s.http.ReplyText(s.Base() + "Lesson/42", header.dump());
    s.Open();
    s.Step(5);
    EXPECT_EQ(s.Rows().size(), 2u);
}

struct FailureCase {
    const char* name;
    // What the two requests answer: a reply body, or an error when it starts with "!".
    std::string header;
    std::string module;
    // False when the lesson reply already ends the load, so that no module id is taken from it.
    bool moduleRequested;
};

class LessonLoadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LessonLoadFailure, EndsTheLoadWithNoRowsAndNoOptions) {
    const FailureCase& c = GetParam();
    LessonScene s;
    s.Serve("Dialog", TwoSentences);
    // A leading "!" is stripped and the rest is sent with status 404, so "!not found" becomes the
    // body "not found". Other text goes out as an ordinary reply, even when it is empty.
    auto serve = [&](const std::string& url, const std::string& what) {
        if (what.rfind('!', 0) == 0) {
            s.http.ReplyText(url, what.substr(1), 404);
        } else {
            s.http.ReplyText(url, what);
        }
    };
    serve(s.Base() + "Lesson/42", c.header);
    serve(s.Base() + "LessonModule/m1", c.module);
    // A marker in the static member, so that an untouched id can be told from one that was set
    // during this load.
    SystemLoadingCtrl::ModuleID = "earlier";
    s.Open();
    s.Step(10);
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_FALSE(s.Root().LessonInfo.has_value());
    EXPECT_EQ(s.http.RequestsTo(s.Base() + "LessonModule/m1").size(), c.moduleRequested ? 1u : 0u);
    // The module id is set as soon as the module request is formed, even if it then fails.
    EXPECT_EQ(SystemLoadingCtrl::ModuleID, c.moduleRequested ? "m1" : "earlier");
    // No options were prepared: the character template was never cloned or hidden.
    EXPECT_TRUE(s.Find("OptionMenuBBtnObj").Shown());
    // The one child is the template itself; a prepared menu would hold its clones as well.
    EXPECT_EQ(s.Find("OptionMenuBList").ChildCount(), 1u);
    // The title bar names the screen, never blank; no empty row stands in the list.
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, LessonCtrl::ScreenTitle);
    EXPECT_FALSE(s.Find("LessonSentenceObj").Shown());
    EXPECT_FALSE(s.Find("LessonLineObj").Shown());
}

const std::string GoodHeader = LessonScene::HeaderReply({"m1"}).dump();

// A reply beyond what a lesson may hold, as valid JSON: the padding is one long member.
std::string Oversize(json reply) {
    // The string alone is as long as the limit, so its key and the rest of the reply push the body
    // over it. The text still parses, which leaves the size as the reason for the failure.
    reply["padding"] = std::string(LessonRoot::MaxReplyBytes, 'x');
    return reply.dump();
}

// In the cases named after the header, the module text is empty because that request is never
// made. The module cases need the good header first, or they would fail one step too early.
INSTANTIATE_TEST_SUITE_P(
    Failures, LessonLoadFailure,
    ::testing::Values(FailureCase{"HeaderFailed", "!not found", "", false},
                      FailureCase{"HeaderNotJson", "<html>oops</html>", "", false},
                      FailureCase{"HeaderJsonArray", "[1,2,3]", "", false},
                      FailureCase{"HeaderWithoutModules", R"({"data":{"id":"42"}})", "", false},
                      FailureCase{"HeaderWithEmptyModules", R"({"data":{"modules":[]}})", "", false},
                      FailureCase{"ModuleFailed", GoodHeader, "!gone", true},
                      FailureCase{"ModuleNotJson", GoodHeader, "not json at all", true},
                      FailureCase{"HeaderTooLarge", Oversize(LessonScene::HeaderReply({"m1"})), "", false},
                      FailureCase{"ModuleTooLarge", GoodHeader,
                                  Oversize(LessonScene::ModuleReply("Dialog", TwoSentences)), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LessonLoading, EachRequestHasTheDeadlineOfItsKind) {
    LessonScene s;
    s.OpenAndLoad("Dialog", TwoSentences);
    for (const auto& r : s.http.RemoteRequests()) {
        // An address that does not start with the media host is taken for a lesson or module
        // request, which share one deadline and one size limit.
        const bool audio = r.url.rfind("http://media.test/", 0) == 0;
        ASSERT_TRUE(r.deadline.has_value()) << r.url;
        EXPECT_EQ(*r.deadline, audio ? RequestDeadlines::SentenceAudio : RequestDeadlines::Lesson) << r.url;
        EXPECT_EQ(r.maxResponseBytes, audio ? ReplyCaps::SentenceAudio : ReplyCaps::Lesson) << r.url;
    }
}

// A reply may hold only so much: a longer list keeps its first rows, a longer text its start
// (whole characters), and the log says what was cut.
TEST(LessonLoading, LongListsAndTextsAreCutAndTheLogSaysSo) {
    // Twenty over the limit: with a limit of 500, sentences 0 to 499 are kept and 500 to 519 are
    // dropped.
    const std::size_t count = LessonRoot::MaxSentences + 20;
    std::vector<SentenceSpec> sentences;
    for (std::size_t i = 0; i < count; ++i)
        sentences.emplace_back("Sentence " + std::to_string(i) + ".", "Amy", static_cast<int>(i + 1));
    // A round adds 6 bytes, two of them for the accented letter, so the text ends at 1048578
    // bytes, the first multiple of 6 that is not below 1048576. A plain cut at 1000 bytes would
    // fall after 166 rounds and 4 bytes, in the middle of that letter; keeping whole characters
    // leaves 999.
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "caf\xc3\xa9 ";
    sentences[3].text = huge;
    sentences[5].name = std::string(5000, 'N');
    LessonScene s;
    s.Serve("Dialog", sentences);
    // One character of three bytes, then 300 of one byte. A limit of 200 falls after 197 of those,
    // on a character boundary, so the title can be expected to fill the limit exactly.
    json header = LessonScene::HeaderReply({"m1"}, "\xe6\xa8\x99" + std::string(300, 't'));
    s.http.ReplyText(s.Base() + "Lesson/42", header.dump());
    s.Open();
    s.Step(10);
    ASSERT_EQ(s.Rows().size(), LessonRoot::MaxSentences);
    const std::string& text = *s.Row(3).MyData->text;
    EXPECT_LE(text.size(), LessonRoot::MaxTextBytes);
    // A UTF-8 character has at most 4 bytes, so stepping back to a whole one costs at most 3. A
    // greater loss would mean that too much was cut.
    EXPECT_GT(text.size(), LessonRoot::MaxTextBytes - 4);
    EXPECT_EQ(text, huge.substr(0, text.size()));
    EXPECT_NE(static_cast<unsigned char>(text.back()), 0xc3) << "a character was split";
    EXPECT_EQ(s.Row(5).MyData->name->size(), LessonRoot::MaxNameBytes);
    // The sentence between the two that were cut keeps its text, so a cut does not spill over to
    // its neighbours.
    EXPECT_EQ(*s.Row(4).MyData->text, "Sentence 4.");
    const auto& title = s.Root().LessonTopInfo->data->name_i18N->front().value;
    EXPECT_EQ(title->size(), LessonRoot::MaxTitleBytes);
    const auto log = s.t->Log().AllLines();
    auto logged = [&](const std::string& part) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    EXPECT_TRUE(logged("kept the first 500 of 520 sentences"));
    // The log counts sentences from 1, so index 3 is reported as sentence 4. The size it gives is
    // the one before the cut.
    EXPECT_TRUE(logged("1 sentence texts longer than 1000 bytes (the first, of sentence 4, had " +
                       std::to_string(huge.size()) + ")"));
    EXPECT_TRUE(logged("1 speaker names longer than 100 bytes"));
    EXPECT_TRUE(logged("1 lesson names longer than 200 bytes"));
    // Only the rows that were kept download their audio.
    EXPECT_TRUE(s.http.RequestsTo("http://media.test/" + std::to_string(count - 1) + ".mp3").empty());
}

// A vocabulary of thousands of words (each searched for in every row and listed on the card) or a
// word of kilobytes is cut like the sentences.
TEST(LessonLoading, AHugeVocabularyIsCutAndTheLogSaysSo) {
    // A single short sentence, so that the cuts checked below come from the vocabulary alone.
    json module = LessonScene::ModuleReply("Text", {"A box of boxes."});
    json words = json::array();
    for (int i = 0; i < 10000; ++i) {
        json examples = json::array();
        // The first word gets 50 examples and the others one each, so a single word passes the
        // limit for examples.
        for (int k = 0; k < (i == 0 ? 50 : 1); ++k) examples.push_back({{"text", "An example."}});
        words.push_back({{"no", i + 1}, {"name", "word" + std::to_string(i)}, {"examples", examples}});
    }
    // The overlong fields sit at indexes 1 to 3, inside the part of the list that is kept, so
    // their own limits can be checked afterwards. Index 4 stays ordinary, to show that short words
    // are left alone.
    words[1]["name"] = std::string(10 * 1024, 'w');
    words[2]["name_i18N"] = json::array({{{"language", "zh-TW"}, {"value", std::string(5000, 'z')}}});
    words[3]["pronouncing"] = std::string(3000, 'p');
    module["data"]["vocabularies"] = words;
    json phrases = json::array();
    for (int i = 0; i < 300; ++i) phrases.push_back({{"no", i + 1}, {"name", "a box"}});
    phrases[0]["content_i18N"] = json::array({{{"language", "zh-TW"}, {"value", std::string(4000, 'c')}}});
    module["data"]["highlights"] = phrases;
    LessonScene s;
    s.OpenAndLoadModule(module);
    ASSERT_EQ(s.Rows().size(), 1u);
    const LessonData& data = *s.Root().LessonInfo->data;
    ASSERT_EQ(data.vocabularies->size(), LessonRoot::MaxVocabularyEntries);
    EXPECT_EQ(data.highlights->size(), LessonRoot::MaxVocabularyEntries);
    EXPECT_EQ(data.vocabularies->at(0).examples->size(), LessonRoot::MaxExamples);
    // Names and pronunciations share the shorter limit, while translations may be as long as a
    // sentence.
    EXPECT_EQ(data.vocabularies->at(1).name->size(), LessonRoot::MaxNameBytes);
    EXPECT_EQ(data.vocabularies->at(2).name_i18N->front().value->size(), LessonRoot::MaxTextBytes);
    EXPECT_EQ(data.vocabularies->at(3).pronouncing->size(), LessonRoot::MaxNameBytes);
    EXPECT_EQ(data.highlights->at(0).content_i18N->front().value->size(), LessonRoot::MaxTextBytes);
    EXPECT_EQ(*data.vocabularies->at(4).name, "word4");
    const auto log = s.t->Log().AllLines();
    auto logged = [&](const std::string& part) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    EXPECT_TRUE(logged("kept the first 200 of 10000 vocabulary words"));
    EXPECT_TRUE(logged("kept the first 200 of 300 phrases"));
    EXPECT_TRUE(logged("kept the first 10 of 50 examples of a word"));
    // Entry 2 is index 1 counted from 1, and 10 * 1024 gives the 10240. The pronunciation of 3000
    // bytes is not part of this count, which is why it stays at 1.
    EXPECT_TRUE(
        logged("1 vocabulary words and phrases longer than 100 bytes (the first, of entry 2, had 10240)"));
}

TEST(LessonLoading, ALongLessonsRowsAreBuiltAHundredAFrameAndTheTemplatesNeverShow) {
    std::vector<SentenceSpec> sentences;
    for (int i = 0; i < 250; ++i)
        sentences.emplace_back("Sentence " + std::to_string(i) + ".", i % 2 == 0 ? "Amy" : "Ben", i + 1);
    LessonScene s;
    s.Serve("Dialog", sentences);
    s.Open();
    std::vector<std::size_t> built;
    // Runs until the rows are complete, with 20 frames as the bound so that a stalled load ends in
    // a failed comparison instead of hanging. The empty check keeps back() from being called on an
    // empty vector.
    for (int frame = 0; frame < 20 && (built.empty() || built.back() < sentences.size()); ++frame) {
        s.Step();
        // Frames before the first rows are skipped, as they would put zeros at the front of the
        // list compared below.
        if (s.Rows().empty()) continue;
        built.push_back(s.Rows().size());
        EXPECT_FALSE(s.Find("LessonSentenceObj").Shown()) << "frame " << frame;
        EXPECT_FALSE(s.Find("LessonLineObj").Shown()) << "frame " << frame;
    }
    // Running totals for 250 rows: two full frames of 100 and one with the last 50.
    EXPECT_EQ(built, (std::vector<std::size_t>{100, 200, 250}));
    // MyNum counts from 0 although the sentence numbers sent start at 1. Numbering that began
    // again with each frame would show at row 100.
    for (std::size_t i = 0; i < sentences.size(); ++i) EXPECT_EQ(s.Row(i).MyNum, static_cast<int>(i));
    // The character options come once every row is there.
    EXPECT_EQ(s.UI().charactorsName, (std::vector<std::string>{"Amy", "Ben"}));
    EXPECT_TRUE(s.Find("OptionCharactorBtn").Shown());
}

TEST(LessonLoading, IdentifiersFromOutsideStayOneEncodedPathSegment) {
    LessonScene s;
    // The reply is set under the encoded address, so the module request can follow only if the
    // lesson was asked for in that form.
    s.http.ReplyText(s.Base() + "Lesson/..%2Fadmin%3Fx%3D1%23y",
                     LessonScene::HeaderReply({"../../Learner/Records"}).dump());
    // Left as they are, the slash would start a new segment, the ? a query and the # a fragment.
    // Encoded they become %2F, %3F and %23, and the = becomes %3D, while the dots stay.
    s.Open("../admin?x=1#y");
    s.Step(5);
    const auto requests = s.http.RemoteRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, s.Base() + "Lesson/..%2Fadmin%3Fx%3D1%23y");
    // This id comes out of a reply, not from the caller, and gets the same encoding.
    EXPECT_EQ(requests[1].url, s.Base() + "LessonModule/..%2F..%2FLearner%2FRecords");
    // An ordinary identifier goes unchanged.
    LessonScene plain;
    // Letters, digits and the signs - . _ ~ are unreserved in an address. No reply is set up here,
    // because the first request is all that is looked at.
    plain.Open("L-101_a.b~c");
    plain.Step(2);
    EXPECT_EQ(plain.http.RemoteRequests().at(0).url, plain.Base() + "Lesson/L-101_a.b~c");
}

TEST(LessonLoading, OnTheWireWithTheRealClient) {
    testing::TestServer server;
    std::vector<httplib::Headers> seen;
    // The handler runs on a server thread while the test loop reads the list, so both sides take
    // this lock.
    std::mutex mutex;
    server.Routes().Get(
        R"(/api/(Lesson|LessonModule)/.*)", [&](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                seen.push_back(req.headers);
            }
            // The longer name is the one to look for, since "Lesson" is also the beginning of
            // "LessonModule".
            const bool module = req.path.find("LessonModule") != std::string::npos;
            res.set_content(
                (module ? LessonScene::ModuleReply("Dialog", TwoSentences) : LessonScene::HeaderReply({"m1"}))
                    .dump(),
                "application/json");
        });
    server.Start();

    // The services keep plain pointers to the client and the audio output, and the poll hook
    // refers to the client. Declared before the engine, both are destroyed after it.
    CurlHttp curl;
    NullAudioOutput audio;
    EngineServices services;
    services.http = &curl;
    services.audio = &audio;
    services.newSoundSource = [](const SoundSource*) { return std::make_shared<SoundSource>(); };
    testing::TestEngine engine(services);
    // The test's one call to Poll: the transfers move on as the engine steps, so no separate loop
    // is needed for them.
    engine->AddPollHook([&] { curl.Poll(); });
    RegisterScenes(*engine);
    // The scene takes its id, token and address from static members, so they have to be set before
    // LoadScene.
    SystemLoadingCtrl::LessonID = "42";
    SystemLoadingCtrl::token = "secret token";
    SystemSetting::ApiLinkUrl = server.Url("/api/");
    engine->LoadScene("LessonSpeak");
    // Up to 500 rounds with 2 ms of sleep in each, so at least about a second passes before the
    // test gives up.
    for (int i = 0; i < 500; ++i) {
        engine.Step();
        {
            std::lock_guard lock(mutex);
            // Both conditions are needed. Nothing may be in flight between the two requests, and
            // the server may have seen the second one before its reply has been read.
            if (seen.size() >= 2 && curl.InFlight() == 0) break;
        }
        usleep(2000);
    }
    // Reset before the assertions, since a failed ASSERT leaves the test at once and would hand
    // the token and address on to later tests.
    SystemLoadingCtrl::ResetForTests();
    SystemSetting::ResetForTests();
    // The server is still running at this point, so the list is read under the lock here too.
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& headers : seen) {
        // The header map can hold the same name more than once, so the count shows that it was
        // sent a single time.
        ASSERT_EQ(headers.count("Authorization"), 1u);
        EXPECT_EQ(headers.find("Authorization")->second, "Bearer secret token");
        EXPECT_EQ(headers.find("X-HTTP-Method-Override")->second, "GET");
        for (const auto& [name, value] : headers) {
            // Besides what HTTP itself needs and the server adds, only our two headers.
            const bool expected = name == "Authorization" || name == "X-HTTP-Method-Override" ||
                                  name == "Host" || name == "Accept" || name == "REMOTE_ADDR" ||
                                  name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
            EXPECT_TRUE(expected) << name << ": " << value;
        }
    }
}

}  // namespace
}  // namespace quillora
