/*
 * Checks the scoring service through real HTTP requests, and in the last two tests by creating the
 * service directly. One service, one server and one data directory are set up for the whole
 * ErsRoutes suite, so kept files and log lines of one test are still there in the next. A test
 * posts a recording with its sentence, reads the JSON reply, and may follow the media URLs in it
 * back to the same server. Tests that count log lines must empty the shared log first.
 */
#include "services/scorer/ers_routes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "corpus.hpp"
#include "services/scorer/wav_file.hpp"

namespace quillora::scorer {
namespace {

// The scoring routes on a real server on 127.0.0.1, spoken to as the app does: the WAV as a
// form-typed body, the sentence escaped into the query by hand.
class ErsRoutes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A fresh id in the directory name keeps two runs on one machine from sharing files.
        dataDir_ = std::filesystem::temp_directory_path() / ("quillora_ers_test_" + MediaStore::NewId());
        std::string error;
        const ErsOptions options{dataDir_, "http://quillora.test:8780/", [](const std::string& line) {
                                     // Requests are handled on the server's own threads while the
                                     // test thread reads the log, so both sides take the mutex.
                                     const std::lock_guard lock(logMutex_);
                                     log_.push_back(line);
                                 }};
        service_ = CreateErsService(options, &error);
        // A failed ASSERT returns from set-up at once, leaving the later members null or
        // unstarted; the tear-down has to cope with that.
        ASSERT_TRUE(service_) << error;
        server_ = std::make_unique<httplib::Server>();
        MountErsRoutes(*server_, *service_);
        // The system picks a free port, so runs do not collide. Binding before the thread starts
        // means the port is known before a client needs it.
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // listen_after_bind blocks until stop() is called, hence the thread of its own. The loop
        // after it holds set-up back until the server runs, as a stop() that came earlier would
        // have nothing to stop.
        thread_ = std::thread([] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    static void TearDownTestSuite() {
        // The order matters: stop() lets the listening thread return, only then can it be joined,
        // and the server goes before the service that its routes were mounted on. The two checks
        // cover a set-up that ended early.
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        service_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    // Each call makes its own connection, so threads can send requests at the same time without
    // sharing a client.
    static httplib::Client Client() {
        httplib::Client client("127.0.0.1", port_);
        client.set_url_encode(false);  // the query is sent exactly as written, like the app's
        // The reply comes only after the whole recording has been scored, so reading is given far
        // longer than connecting.
        client.set_read_timeout(60, 0);
        client.set_connection_timeout(5, 0);
        return client;
    }

    // The body is the bare WAV bytes whatever the content type says. The result is empty when no
    // HTTP reply came at all, so callers must test it before they look at the status or body.
    static httplib::Result Post(const std::string& query, const std::string& body) {
        return Client().Post("/api/ERS" + query, body, "application/x-www-form-urlencoded");
    }

    // Hands over the lines gathered so far and leaves the log empty. Call it once before the
    // requests to drop what earlier tests logged, and again after them to get only their lines.
    static std::vector<std::string> TakeLog() {
        const std::lock_guard lock(logMutex_);
        return std::exchange(log_, {});
    }

    static std::string PathOf(const std::string& url) {
        const std::string base = "http://quillora.test:8780";
        EXPECT_EQ(url.substr(0, base.size()), base);
        return url.substr(base.size());
    }

    // Static because set-up and tear-down of a suite are static functions and gtest makes a new
    // fixture object for each test.
    static inline std::filesystem::path dataDir_;
    static inline std::unique_ptr<ErsService> service_;
    static inline std::unique_ptr<httplib::Server> server_;
    static inline std::thread thread_;
    static inline int port_ = 0;
    static inline std::mutex logMutex_;
    static inline std::vector<std::string> log_;
};

TEST_F(ErsRoutes, ScoresAFormTypedWavAndRepliesWithExactlyTheResultMembers) {
    const std::string wav = testing::ReadCorpusFile("human-goforward.wav");
    ASSERT_GT(wav.size(), 8192u);  // larger than the library's own limit for form bodies
    TakeLog();
    const auto reply = Post("?stext=Go+forward%2c+ten+meters.", wav);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");
    // The ordered variant keeps members as they stand in the text; plain nlohmann::json sorts them
    // by name, and the comparison below would say nothing about their order.
    const auto json = nlohmann::ordered_json::parse(reply->body);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Id", "AudioUrl", "ImageUrl", "Score", "WordScores"}));
    const std::string id = json["Id"];
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
    // The base address was given with a slash at its end, and the URL must still have just one
    // before "api".
    EXPECT_EQ(json["AudioUrl"], "http://quillora.test:8780/api/ERS/media/" + id + ".wav");
    EXPECT_EQ(json["ImageUrl"], "http://quillora.test:8780/api/ERS/media/" + id + ".png");
    EXPECT_GE(json["Score"].get<double>(), 80.0);
    EXPECT_LE(json["Score"].get<double>(), 100.0);
    // The comma, written %2c, and the full stop add no words: Go, forward, ten, meters.
    ASSERT_EQ(json["WordScores"].size(), 4u);
    for (const auto& score : json["WordScores"]) EXPECT_TRUE(score.is_number());
    // Scores go out with one decimal at most, never as the double nearest a float.
    EXPECT_FALSE(std::regex_search(reply->body, std::regex(R"([0-9]\.[0-9]{2})"))) << reply->body;

    // Nothing waits here, so the service must have logged its line before the reply reaches the
    // client.
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_search(
        log[0],
        std::regex(R"(ERS 200 in [0-9]+ ms: [0-9a-f]{32}, audio 2\.[0-9]{2} s, 4 words, score [0-9.]+)")))
        << log[0];
}

TEST_F(ErsRoutes, AskedForPhonesTheReplyAddsWordDetailsAndIsOtherwiseTheSameBytes) {
    const std::string wav = testing::ReadCorpusFile("human-goforward.wav");
    const std::string query = "?stext=Go+forward%2c+ten+meters.";
    const auto plain = Post(query, wav);
    const auto detailed = Post(query + "&detail=phones", wav);
    const auto unknown = Post(query + "&detail=syllables", wav);
    ASSERT_TRUE(plain && detailed && unknown);
    ASSERT_EQ(plain->status, 200) << plain->body;
    ASSERT_EQ(detailed->status, 200) << detailed->body;
    ASSERT_EQ(unknown->status, 200) << unknown->body;

    // Without the flag, or with a detail this scorer does not know, the reply is as it always
    // was: the same bytes but for the new Id.
    const auto withIdOf = [](std::string body, const std::string& from, const std::string& to) {
        // The id stands in the reply three times, in Id and in both URLs, so each occurrence is
        // replaced. The search goes on behind the inserted text, which ends the loop even if that
        // text held the one searched for.
        for (std::size_t at = body.find(from); at != std::string::npos; at = body.find(from, at + to.size()))
            body.replace(at, from.size(), to);
        return body;
    };
    const std::string plainId = nlohmann::json::parse(plain->body)["Id"];
    const std::string detailedId = nlohmann::json::parse(detailed->body)["Id"];
    const std::string unknownId = nlohmann::json::parse(unknown->body)["Id"];
    EXPECT_EQ(withIdOf(unknown->body, unknownId, plainId), plain->body);
    const std::size_t details = detailed->body.find(",\"WordDetails\":[");
    ASSERT_NE(details, std::string::npos) << detailed->body;
    EXPECT_EQ(detailed->body.back(), '}');
    // WordDetails must be the last member: cutting the text at its leading comma and closing the
    // object again has to give the plain reply, byte for byte.
    EXPECT_EQ(withIdOf(detailed->body.substr(0, details), detailedId, plainId) + "}", plain->body);

    const auto json = nlohmann::ordered_json::parse(detailed->body);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Id", "AudioUrl", "ImageUrl", "Score", "WordScores", "WordDetails"}));
    const auto& words = json["WordDetails"];
    ASSERT_EQ(words.size(), json["WordScores"].size());
    const std::vector<std::string> written = {"Go", "forward,", "ten", "meters."};
    // Words must follow each other without overlapping. A gap between them is allowed, as a start
    // only has to be at or after the end before it.
    double previousEnd = 0.0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& word = words[i];
        std::vector<std::string> wordKeys;
        for (const auto& item : word.items()) wordKeys.push_back(item.key());
        EXPECT_EQ(wordKeys, (std::vector<std::string>{"Word", "Start", "End", "Phones"}));
        EXPECT_EQ(word["Word"], written[i]);
        const double start = word["Start"].get<double>();
        const double end = word["End"].get<double>();
        EXPECT_GE(start, previousEnd) << written[i];
        EXPECT_GT(end, start) << written[i];
        EXPECT_LE(end, 2.8) << written[i];  // the recording is 2.71 s long
        previousEnd = end;
        ASSERT_FALSE(word["Phones"].empty()) << written[i];
        for (const auto& phone : word["Phones"]) {
            std::vector<std::string> phoneKeys;
            for (const auto& item : phone.items()) phoneKeys.push_back(item.key());
            EXPECT_EQ(phoneKeys, (std::vector<std::string>{"Phone", "Score"}));
            // One or two capital letters and nothing more: OW passes, while OW1 with a stress
            // digit would not.
            EXPECT_TRUE(std::regex_match(phone["Phone"].get<std::string>(), std::regex("[A-Z]{1,2}")));
            EXPECT_GE(phone["Score"].get<double>(), 0.0);
            EXPECT_LE(phone["Score"].get<double>(), 100.0);
        }
    }
    EXPECT_EQ(words[0]["Phones"].size(), 2u);  // G OW
    // Times go out with two decimals at most, scores with one.
    EXPECT_FALSE(std::regex_search(detailed->body, std::regex(R"([0-9]\.[0-9]{3})"))) << detailed->body;
    // Tied to members named "Score", since Start and End may rightly have two decimals, as in
    // 0.45.
    EXPECT_FALSE(std::regex_search(detailed->body, std::regex(R"("Score":[0-9]+\.[0-9]{2})")))
        << detailed->body;
}

TEST_F(ErsRoutes, TheSentenceIsDecodedAsTheAppEncodesIt) {
    const std::string wav = testing::ReadCorpusFile("human-cards-004.wav");
    struct Case {
        const char* query;
        std::size_t words;
    };
    // Decoded, these read: It's fine. / café au lait / “Hi,” she said — twice? / R&D & more / a
    // b&stext=c / five five. The dash standing alone is no word. An escaped & or = belongs to the
    // sentence, so the query must be split into parameters before it is decoded; the other way
    // round, the fifth would lose its end to a second stext.
    for (const Case c : {Case{"It%27s+fine.", 2}, Case{"caf%c3%a9+au+lait", 3},
                         Case{"%e2%80%9cHi%2c%e2%80%9d+she+said+%e2%80%94+twice%3f", 4},
                         Case{"R%26D+%26+more", 3}, Case{"a+b%26stext%3dc", 2}, Case{"five%20five", 2}}) {
        const auto reply = Post(std::string("?stext=") + c.query, wav);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << c.query << ": " << reply->body;
        // One recording serves for all the sentences, so few of them can match it. Only the number
        // of scores is checked, not their height: a word that was not said still gets its entry.
        EXPECT_EQ(nlohmann::json::parse(reply->body)["WordScores"].size(), c.words) << c.query;
    }
}

TEST_F(ErsRoutes, BadRequestsAre400WithAnErrorMessage) {
    const std::string wav = testing::ReadCorpusFile("human-cards-004.wav");
    const PcmAudio stereoLike = {{1, 2, 3, 4}, 8000};
    std::string stereo = EncodeWav(stereoLike);
    // Low byte of the little-endian 16-bit field at offset 22 of the WAV header. The high byte is
    // already 0, so one byte is enough to turn 1 into 2; the same goes for 16 into 8 at offset 34.
    stereo[22] = 2;  // channel count
    std::string eightBit = EncodeWav(stereoLike);
    eightBit[34] = 8;  // bits per sample
    // 2,400,040 samples at 4000 a second last 600.01 s, just over the limit. The low rate keeps
    // the body under 5 MB.
    const std::string tooLong = EncodeWav({std::vector<std::int16_t>(4000 * 600 + 40, 0), 4000});
    struct Case {
        const char* name;
        std::string query;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"no stext", "", wav},
        {"other parameter only", "?text=hello", wav},
        {"empty stext", "?stext=", wav},
        {"stext without words", "?stext=...+%e2%80%94", wav},
        {"empty body", "?stext=hello", ""},
        {"body not a WAV", "?stext=hello", "stext=hello+there"},
        {"stereo", "?stext=hello", stereo},
        {"8-bit", "?stext=hello", eightBit},
        {"longer than 600 s", "?stext=hello", tooLong},
    };
    TakeLog();
    for (const Case& c : cases) {
        const auto reply = Post(c.query, c.body);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, 400) << c.name;
        // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
        // object, so the check below reports the case by name.
        const auto json = nlohmann::json::parse(reply->body, nullptr, false);
        ASSERT_TRUE(json.is_object()) << c.name << ": " << reply->body;
        EXPECT_TRUE(json["error"].is_string() && !json["error"].get<std::string>().empty()) << c.name;
    }
    // Refused requests are logged too, one line each. The log is taken before the multipart
    // request, which would add to the count.
    EXPECT_EQ(TakeLog().size(), cases.size());

    // Sentence and recording are both good here, so it is the multipart wrapping that gets
    // refused: the body has to be the WAV itself.
    httplib::MultipartFormDataItems form = {{"file", wav, "myfile.wav", "audio/wav"}};
    const auto multipart = Client().Post("/api/ERS?stext=five+five", form);
    ASSERT_TRUE(multipart);
    EXPECT_EQ(multipart->status, 400);
}

TEST_F(ErsRoutes, KeptRecordingAndPictureAreServedBack) {
    const std::string wav = testing::ReadCorpusFile("human-cards-002.wav");
    const auto reply = Post("?stext=four+queen+of+clubs", wav);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    const auto json = nlohmann::json::parse(reply->body);

    const auto audio = Client().Get(PathOf(json["AudioUrl"]));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->status, 200);
    EXPECT_EQ(audio->get_header_value("Content-Type"), "audio/wav");
    // The recording is kept byte for byte as it was posted, not encoded anew.
    EXPECT_EQ(audio->body, wav);

    const auto image = Client().Get(PathOf(json["ImageUrl"]));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    // The eight bytes that begin every PNG file. The escape \x89 ends where it should because P is
    // not a hex digit.
    EXPECT_EQ(image->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(ErsRoutes, OnlyNamesTheServiceMadeCanBeFetched) {
    const std::string id = MediaStore::NewId();
    // The file really lies in the directory the media are served from, so a 404 for it comes from
    // its name and not from its absence. The next one lies a level higher, where "../" would lead.
    // Both streams are temporaries, closed and written out before the first request.
    std::ofstream(dataDir_ / "ers" / "secret.wav") << "not for you";
    std::ofstream(dataDir_ / "outside.txt") << "not for you";
    // The id is well formed but no file was ever made for it, so a valid name alone must not be
    // enough. The client sends dots and escapes as written, leaving it to the server to deal with
    // them.
    for (const std::string& path : std::vector<std::string>{
             "/api/ERS/media/secret.wav", "/api/ERS/media/../outside.txt", "/api/ERS/media/..%2foutside.txt",
             "/api/ERS/media/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/api/ERS/media/" + id + ".wav",
             "/api/ERS/media/" + id + ".txt", "/api/ERS/media/", "/api/ERS/media/%2fetc%2fpasswd"}) {
        const auto reply = Client().Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
        EXPECT_EQ(reply->body.find("not for you"), std::string::npos) << path;
    }
}

TEST_F(ErsRoutes, SameRecordingAndSentenceGiveTheSameReplyButANewId) {
    const std::string wav = testing::ReadCorpusFile("flite-awb-7.wav");
    const std::string query = "?stext=Please+remember+to+close+the+window+when+you+go+out.";
    const auto first = Post(query, wav);
    const auto second = Post(query, wav);
    ASSERT_TRUE(first && second);
    auto a = nlohmann::json::parse(first->body);
    auto b = nlohmann::json::parse(second->body);
    EXPECT_NE(a["Id"], b["Id"]);
    EXPECT_EQ(a["Score"], b["Score"]);
    EXPECT_EQ(a["WordScores"], b["WordScores"]);
    const auto pictureA = Client().Get(PathOf(a["ImageUrl"]));
    const auto pictureB = Client().Get(PathOf(b["ImageUrl"]));
    ASSERT_TRUE(pictureA && pictureB);
    // Equal bytes mean that nothing particular to a request, such as its id or the time, goes into
    // the picture.
    EXPECT_EQ(pictureA->body, pictureB->body);
}

TEST_F(ErsRoutes, ConcurrentRequestsAreAllScored) {
    const std::string wav = testing::ReadCorpusFile("human-cards-003.wav");
    // Both vectors get their full size before the threads start and each thread writes only its
    // own element, so no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    std::vector<std::string> ids(8);
    std::vector<int> statuses(8, 0);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < ids.size(); ++i)
        clients.emplace_back([&, i] {
            const auto reply = Post("?stext=seven+of+clubs", wav);
            // Without a reply the status stays 0, and the comparison after the join fails for it.
            if (!reply) return;
            statuses[i] = reply->status;
            if (reply->status == 200) ids[i] = nlohmann::json::parse(reply->body)["Id"];
        });
    for (auto& client : clients) client.join();
    EXPECT_EQ(statuses, std::vector<int>(8, 200));
    // The set drops duplicates, so eight entries mean eight different ids.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(ErsService, StartUpSweepsFilesOlderThanSevenDays) {
    const auto dataDir =
        std::filesystem::temp_directory_path() / ("quillora_ers_sweep_" + MediaStore::NewId());
    std::filesystem::create_directories(dataDir / "ers");
    const std::string oldName = MediaStore::NewId() + ".wav";
    const std::string newName = MediaStore::NewId() + ".png";
    std::ofstream(dataDir / "ers" / oldName) << "old";
    std::ofstream(dataDir / "ers" / newName) << "new";
    // Eight days back, a day beyond the limit of seven. The time is taken from the file clock
    // because last_write_time accepts no other.
    std::filesystem::last_write_time(
        dataDir / "ers" / oldName,
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    std::vector<std::string> log;
    std::string error;
    // The sweep must be finished when this returns, since the checks follow at once. The callback
    // refers to the local log, which therefore has to outlive the service.
    auto service = CreateErsService(
        {dataDir, "http://x/", [&](const std::string& line) { log.push_back(line); }}, &error);
    ASSERT_TRUE(service) << error;
    EXPECT_FALSE(std::filesystem::exists(dataDir / "ers" / oldName));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "ers" / newName));
    EXPECT_EQ(log, (std::vector<std::string>{"ERS removed 1 files older than 7 days"}));
    EXPECT_TRUE(service->Media(newName));
    EXPECT_FALSE(service->Media(oldName));
    // The service is let go before its directory is deleted.
    service.reset();
    std::filesystem::remove_all(dataDir);
}

TEST(ErsService, AnUnusableDataDirectoryIsReported) {
    const auto file = std::filesystem::temp_directory_path() / ("quillora_ers_file_" + MediaStore::NewId());
    std::ofstream(file) << "a file, not a directory";
    std::string error;
    // An ordinary file stands where the directory should be, so no service can be made. With no
    // log function given, the reason has to come back in the error text, which must name the path.
    EXPECT_FALSE(CreateErsService({file, "http://x/", nullptr}, &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace quillora::scorer
