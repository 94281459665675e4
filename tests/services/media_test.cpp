// Lesson and daily audio: real MP3 that libmpg123 (the app's decoder) reads, made once and
// kept, the same bytes for concurrent first requests, and no way out of the routes.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "services/media_cache.hpp"
#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

// What one decoding gave. `ok` is set at the very end, so an early return leaves it false.
struct Decoded {
    bool ok = false;
    long rate = 0;
    int channels = 0;
    std::vector<float> samples;
    // Divides the number of values by the rate, which is the length for mono sound: 32000 samples
    // at 16000 per second are 2 seconds. A rate of zero means nothing was decoded and gives 0.
    double Seconds() const {
        return rate ? static_cast<double>(samples.size()) / static_cast<double>(rate) : 0;
    }
    float Peak() const {
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        return peak;
    }
};

// Decodes from memory the way the app does: the feed API with float output.
Decoded DecodeMp3(const std::string& bytes) {
    Decoded out;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle) return out;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    // Clears the list of accepted output formats; the loop below then allows float only. The
    // decoder can give no other encoding, which is what makes the cast to float further down
    // valid.
    mpg123_format_none(handle);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
        mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    mpg123_open_feed(handle);
    // The whole file goes in at once, so a later request for more input can only mean that the end
    // was reached.
    mpg123_feed(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        std::size_t done = 0;
        const int rc = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        const auto* floats = reinterpret_cast<const float*>(buffer.data());
        // The samples are taken before the result code is looked at, because the last read can
        // return data together with a code that ends the loop. `done` counts bytes, so it is
        // divided by the size of a float.
        out.samples.insert(out.samples.end(), floats, floats + done / sizeof(float));
        if (rc == MPG123_NEW_FORMAT) {
            int encoding = 0;
            // The new format is announced before its samples arrive. Rate and channels are noted
            // here and the loop reads on.
            mpg123_getformat(handle, &out.rate, &out.channels, &encoding);
        } else if (rc != MPG123_OK) {
            break;  // NEED_MORE after all input, or DONE
        }
    }
    mpg123_delete(handle);
    out.ok = out.rate > 0 && !out.samples.empty();
    return out;
}

class MediaTest : public ServiceTest {
protected:
    // The library is set up once for the suite, before the first handle is made.
    static void SetUpTestSuite() { mpg123_init(); }
    // Sends no token, as media needs none. It checks the status itself, so callers that only care
    // about the status can ignore the result. Without a reply it records a failure and returns an
    // empty string.
    std::string Get(const std::string& path, int expectStatus = 200) {
        auto client = Service().Client();
        const auto res = client.Get(path, {{"X-HTTP-Method-Override", "GET"}});
        EXPECT_TRUE(res) << path;
        if (!res) return {};
        EXPECT_EQ(res->status, expectStatus) << path;
        return res->body;
    }
};

TEST_F(MediaTest, SentenceAudioIsSpeechTheAppCanDecode) {
    const auto bytes = Get("/media/lessons/M101/sentence-1.mp3");
    const auto decoded = DecodeMp3(bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.rate, 16000);
    EXPECT_EQ(decoded.channels, 1);
    // "Hi! I'm Emma. I've just moved into the flat upstairs." takes a few seconds to say.
    EXPECT_GT(decoded.Seconds(), 1.5);
    EXPECT_LT(decoded.Seconds(), 8.0);
    EXPECT_GT(decoded.Peak(), 0.1f) << "not silence";
}

TEST_F(MediaTest, ModuleAudioHoldsEverySentenceWithPauses) {
    double sum = 0;
    for (int no = 1; no <= 8; ++no) {
        sum += DecodeMp3(Get("/media/lessons/M102/sentence-" + std::to_string(no) + ".mp3")).Seconds();
    }
    // The app appends this query to the module's address; it changes nothing.
    const auto whole = DecodeMp3(Get("/media/lessons/M102/all.mp3?temp=temp.mp3"));
    ASSERT_TRUE(whole.ok);
    // Eight sentences have seven pauses between them. Each may last half a second to a second on
    // average, so the whole exceeds the sum of the parts by 3.5 to 7 seconds.
    EXPECT_GT(whole.Seconds(), sum + 7 * 0.5);
    EXPECT_LT(whole.Seconds(), sum + 7 * 1.0);
}

// Loudness of the decoded samples over [beginMs, endMs).
double Rms(const Decoded& d, std::int64_t beginMs, std::int64_t endMs) {
    const auto at = [&](std::int64_t ms) {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>(ms * d.rate / 1000, 0, static_cast<std::int64_t>(d.samples.size())));
    };
    double sum = 0;
    const std::size_t from = at(beginMs), to = at(endMs);
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(d.samples[i]) * d.samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// Each sentence's time codes, in milliseconds, mark where it is heard in the reading: speech
// at its start, in its middle and at its end, silence in the pause after it, and the last one
// ends within the file.
void ExpectCodesFollowTheSpeech(const nlohmann::json& sentences, const char* key, const Decoded& audio) {
    ASSERT_TRUE(audio.ok);
    const auto durationMs = static_cast<std::int64_t>(audio.Seconds() * 1000);
    std::int64_t lastEnd = 0;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const auto& code = sentences[i][key];
        const std::int64_t begin = code["begin"], end = code["end"];
        SCOPED_TRACE(std::string(key) + " of sentence " + std::to_string(i) + ": " + code.dump());
        EXPECT_GE(begin, lastEnd + (i == 0 ? 100 : 600)) << "after the lead-in or a pause";
        EXPECT_GT(end - begin, 700) << "a sentence takes time to say";
        EXPECT_LE(end, durationMs);
        EXPECT_GT(Rms(audio, begin + (end - begin) / 3, end - (end - begin) / 3), 0.02) << "speech in it";
        // A gap between a code and its speech would show as quiet at its ends.
        EXPECT_GT(Rms(audio, begin, begin + 250), 0.005) << "speech starts at its begin";
        EXPECT_GT(Rms(audio, end - 250, end), 0.003) << "speech lasts to its end";
        EXPECT_LT(Rms(audio, lastEnd + 60, begin - 60), 0.002) << "silence before it";
        lastEnd = end;
    }
    EXPECT_LT(Rms(audio, lastEnd + 60, durationMs), 0.002) << "nothing after the last";
}

TEST_F(MediaTest, TheLessonAudioAndTheSlowReadingCarryTheTimeCodesOfTheirSentences) {
    auto client = Service().Client();
    for (const char* module : {"M101", "M103"}) {
        SCOPED_TRACE(module);
        const auto res =
            client.Get(std::string("/SarvettoAPI/api/LessonModule/") + module, Service().DemoHeaders());
        ASSERT_TRUE(res);
        const auto data = nlohmann::json::parse(res->body)["data"];
        const std::string media = std::string("/media/lessons/") + module + "/";
        const Decoded normal = DecodeMp3(Get(media + "all.mp3"));
        const Decoded slow = DecodeMp3(Get(media + "slow.mp3"));
        ExpectCodesFollowTheSpeech(data["sentences"], "timeCode_Normal", normal);
        ExpectCodesFollowTheSpeech(data["sentences"], "timeCode_Slow", slow);
        EXPECT_GT(slow.Seconds(), normal.Seconds() * 1.25) << "the slow reading is slower";
        // Each sentence is said more slowly, not only with longer pauses.
        const auto& first = data["sentences"][0];
        EXPECT_GT(
            first["timeCode_Slow"]["end"].get<int>() - first["timeCode_Slow"]["begin"].get<int>(),
            (first["timeCode_Normal"]["end"].get<int>() - first["timeCode_Normal"]["begin"].get<int>()) * 5 /
                4);
    }
}

TEST_F(MediaTest, NonAsciiAndPunctuationAreReadNotDropped) {
    // The long sentences with café, curly quotes and a dash come out as long speech.
    const auto decoded = DecodeMp3(Get("/media/lessons/M103/sentence-2.mp3"));
    ASSERT_TRUE(decoded.ok);
    // If the text were cut at the first character outside ASCII, the speech would end well before
    // this.
    EXPECT_GT(decoded.Seconds(), 5.0);
}

TEST_F(MediaTest, MadeOnceThenServedFromDisk) {
    const auto cacheDir = Service().DataDir() / "media";
    const auto countFiles = [&] {
        std::error_code ec;
        int n = 0;
        // With an error code the iterator does not throw when the folder does not exist; the loop
        // is skipped and the count is 0.
        for (const auto& entry : std::filesystem::directory_iterator(cacheDir, ec)) {
            n += entry.path().extension() == ".mp3";
        }
        return n;
    };
    EXPECT_EQ(countFiles(), 0) << "nothing is made before it is asked for";
    const auto first = Get("/media/lessons/M101/sentence-2.mp3");
    EXPECT_EQ(countFiles(), 1);
    const auto second = Get("/media/lessons/M101/sentence-2.mp3");
    // Equal bytes alone could also come from making the file twice. The count after it shows that
    // no second file appeared.
    EXPECT_EQ(first, second);
    EXPECT_EQ(countFiles(), 1);
}

TEST_F(MediaTest, ConcurrentFirstRequestsGetTheSameCompleteFile) {
    constexpr int kClients = 12;
    // Sized before the threads start, so each thread writes to its own element and no lock is
    // needed.
    std::vector<std::string> bodies(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            auto client = Service().Client();
            const auto res = client.Get("/media/lessons/M101/sentence-9.mp3");
            if (res && res->status == 200) bodies[i] = res->body;
        });
    }
    for (auto& client : clients) client.join();
    ASSERT_FALSE(bodies[0].empty());
    // A failed request leaves its element empty and is caught here, since the first body is known
    // not to be empty.
    for (const auto& body : bodies) EXPECT_EQ(body, bodies[0]);
    EXPECT_TRUE(DecodeMp3(bodies[0]).ok);
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(Service().DataDir() / "media")) {
        EXPECT_EQ(entry.path().extension(), ".mp3") << entry.path();
    }
}

TEST_F(MediaTest, SpeakersOfADialogueHaveDifferentVoices) {
    // Emma, Daniel and Callum saying their lines: three voices, three different files even
    // for the same words.
    MediaCache cache(Service().DataDir() / "probe");
    const MediaJob emma{{{"Thank you.", "slt"}}, 0};
    const MediaJob daniel{{{"Thank you.", "rms"}}, 0};
    const MediaJob callum{{{"Thank you.", "awb"}}, 0};
    // The path must depend on the voice as well as the text, or the second speaker would be given
    // the first one's file.
    EXPECT_NE(cache.PathFor(emma), cache.PathFor(daniel));
    std::string error;
    const auto a = cache.Get(emma, &error);
    const auto b = cache.Get(daniel, &error);
    const auto c = cache.Get(callum, &error);
    ASSERT_TRUE(a && b && c) << error;
    EXPECT_NE(*a, *b);
    EXPECT_NE(*b, *c);
    EXPECT_NE(*a, *c);
}

TEST_F(MediaTest, UnknownMediaIs404) {
    for (const std::string path :
         {"/media/lessons/M101/sentence-13.mp3", "/media/lessons/M999/all.mp3", "/media/lessons/M101/all.wav",
          "/media/lessons/M101/", "/media/lessons", "/media/x"}) {
        Get(path, 404);
    }
}

TEST_F(MediaTest, TheModulesVideoIsTheSampleVideoAndAnswersRanges) {
    auto client = Service().Client();
    const auto res = client.Get("/SarvettoAPI/api/LessonModule/M101", Service().DemoHeaders());
    ASSERT_TRUE(res);
    const auto data = nlohmann::json::parse(res->body)["data"];
    const std::string base = "http://127.0.0.1:" + std::to_string(Service().Port()) + "/";
    ASSERT_EQ(data["video"], base + "media/video/sample.mp4");

    const auto bytes = Get("/media/video/sample.mp4");
    // Also makes sure that the range asked for below lies inside the file.
    ASSERT_GT(bytes.size(), 1000u);
    // An MP4 file starts with a box: four bytes of size, then four bytes of type.
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");  // an MP4 file
    // A player seeks with ranges instead of fetching the whole file again.
    const auto part = client.Get("/media/video/sample.mp4", {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a range are included, so 100-199 is 100 bytes starting at offset 100.
    EXPECT_EQ(part->body, bytes.substr(100, 100));
    // Another name, no name at all, and the real name with a dot in front.
    for (const std::string path : {"/media/video/other.mp4", "/media/video/", "/media/video/.sample.mp4"}) {
        Get(path, 404);
    }
}

// 2,700 ranges of "0-" in 8 KB once made the service assemble a reply of 438 MB: at most one part
// is served (ranges that overlap or touch are one), anything else is 416, and a part is written
// from the bytes as they are, never copied into a reply first. The same for a sentence's audio.
TEST_F(MediaTest, RangesAreOnePartOr416) {
    const auto bytes = Get("/media/video/sample.mp4");
    const std::string size = std::to_string(bytes.size());
    std::string many = "bytes=0-";
    for (int i = 0; i < 2700; ++i) many += ",0-";
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        std::string body;  // of a 206
    };
    const Case cases[] = {
        {"bytes=100-199", 206, "bytes 100-199/" + size, bytes.substr(100, 100)},
        {"bytes=0-,0-", 206, "bytes 0-" + std::to_string(bytes.size() - 1) + "/" + size, bytes},
        {"bytes=0-9,10-19, 5-14", 206, "bytes 0-19/" + size, bytes.substr(0, 20)},
        {"bytes=-10", 206,
         "bytes " + std::to_string(bytes.size() - 10) + "-" + std::to_string(bytes.size() - 1) + "/" + size,
         bytes.substr(bytes.size() - 10)},
        {"bytes=0-9,20-29", 416, "bytes */" + size, ""},
        {"bytes=" + size + "-", 416, "bytes */" + size, ""},
        {many, 416, "bytes */" + size, ""},
    };
    for (const Case& c : cases) {
        const auto reply =
            SendRaw(Service().Port(), "GET /media/video/sample.mp4 HTTP/1.1\r\nHost: x\r\nRange: " + c.range +
                                          "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, c.status) << c.range.substr(0, 40);
        EXPECT_NE(reply.head.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos)
            << c.range.substr(0, 40) << "\n"
            << reply.head;
        if (c.status == 206) {
            EXPECT_TRUE(reply.body == c.body)
                << c.range.substr(0, 40) << ": " << reply.body.size() << " bytes";
        }
    }
    const auto audio = SendRaw(
        Service().Port(), "GET /media/lessons/M101/sentence-1.mp3 HTTP/1.1\r\nHost: x\r\nRange: " + many +
                              "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(audio.status, 416);
}

TEST(MediaVideo, AMissingVideoFolderStillStartsTheServiceAndAnswers404) {
    ServerOptions options;
    options.withScorer = false;
    // The folder does not exist. The service must start all the same, since the lessons do not
    // depend on the video.
    options.videoDir = TestContentDir() / "no-videos-here";
    RunningService service(options);
    ASSERT_TRUE(service.Started());
    auto client = service.Client();
    const auto res = client.Get("/media/video/sample.mp4");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    const auto lines = service.LogLines();
    // The log has to name the video that is not served, or the 404 would be hard to explain to
    // whoever runs the service.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("video sample.mp4 not served") != std::string::npos;
    }));
}

// Requests written out by hand: a client library would normalise these paths.
TEST_F(MediaTest, PathTraversalIsRefused) {
    // The targets climb with plain dots, with encoded dots in either letter case, with encoded
    // slashes and backslashes, and with dots encoded twice. Others hold an empty segment, a single
    // dot or an encoded zero byte. All must be refused with 400 rather than tidied up into a path
    // that works.
    for (const std::string target :
         {"/media/../../../../etc/passwd", "/media/lessons/M101/../../../etc/passwd",
          "/media/%2e%2e/%2e%2e/etc/passwd", "/media/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd",
          "/media/lessons/M101/..%2fsentence-1.mp3", "/media/..%5c..%5cetc%5cpasswd", "/media//etc/passwd",
          "/media/lessons/./M101/sentence-1.mp3", "/media/%252e%252e/etc/passwd",
          "/media/lessons/M101/sentence-1.mp3%00.txt", "/dailysentence/../../etc/passwd",
          "/dailysentence/%2e%2e/2018/05/01.json", "/SarvettoAPI/api/../../etc/passwd", "//etc/passwd"}) {
        const auto reply = SendRaw(
            Service().Port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, 400) << target;
        // Entries such as "root:" are what the password file would show, so the body is searched
        // as well as the status checked.
        EXPECT_EQ(reply.body.find("root:"), std::string::npos) << target;
    }
    // A request target that is not a path at all.
    for (const std::string target : {"../../etc/passwd", "etc/passwd"}) {
        const auto reply = SendRaw(
            Service().Port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // Without a leading slash the exact code is left open; any error status will do.
        EXPECT_GE(reply.status, 400) << target;
        EXPECT_EQ(reply.body.find("root:"), std::string::npos) << target;
    }
    // The real address still works through the same raw path.
    const auto good = SendRaw(Service().Port(),
                              "GET /media/lessons/M101/sentence-1.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Connection: close\r\n\r\n");
    // Shows that the refusals above come from the targets and not from the way the raw requests
    // are written.
    EXPECT_EQ(good.status, 200);
}

}  // namespace
}  // namespace quillora::services::testing
