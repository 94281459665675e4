/*
 * Checks the in-memory client that stands in for the network in tests: which reply an address
 * gets, after how many polls, and what is recorded of a request. Send looks for an answer from the
 * handler first and then among the canned replies, and an address known to neither gets a 404. A
 * delay of zero finishes the request inside Send; otherwise Poll counts it down. Local files are
 * served from disk until that is switched off.
 */
#include "platform/http/fake_http.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillora {
namespace {

TEST(FakeHttp, CannedRepliesByAddress) {
    FakeHttp http;
    http.ReplyText("http://h/a.json", R"({"id":1})");
    http.ReplyBytes("http://h/a.mp3", {0, 1, 255});
    http.ReplyError("http://h/down", "Couldn't connect to server");
    http.ReplyText("http://h/gone", "nope", 404);
    // The replies above name no delay of their own, so this default decides for them, and the
    // requests below are done without a poll.
    http.SetDefaultDelay(0);

    const auto text = http.Send({"GET", "http://h/a.json", {}, std::nullopt});
    ASSERT_TRUE(text->Done());
    EXPECT_FALSE(text->Response().Failed());
    EXPECT_EQ(text->Response().status, 200);
    EXPECT_EQ(text->Response().Text(), R"({"id":1})");

    EXPECT_EQ(http.Send({"GET", "http://h/a.mp3", {}, std::nullopt})->Response().body,
              (std::vector<std::uint8_t>{0, 1, 255}));

    const HttpResponse down = http.Send({"GET", "http://h/down", {}, std::nullopt})->Response();
    // A reply set as an error stands for a connection that failed, so its status stays 0. The 404
    // below did get an answer and keeps its body beside the error text.
    EXPECT_EQ(down.error, "Couldn't connect to server");
    EXPECT_EQ(down.status, 0);

    const HttpResponse gone = http.Send({"GET", "http://h/gone", {}, std::nullopt})->Response();
    EXPECT_EQ(gone.error, "HTTP 404");
    EXPECT_EQ(gone.Text(), "nope");

    const HttpResponse unknown = http.Send({"GET", "http://h/unknown", {}, std::nullopt})->Response();
    EXPECT_EQ(unknown.error, "HTTP 404");
}

TEST(FakeHttp, RepliesArriveAfterTheirDelayInPolls) {
    FakeHttp http;
    http.ReplyText("http://h/default", "d");
    // Delivered by the third poll, while the reply above uses the default delay and arrives with
    // the first.
    http.Reply("http://h/late", FakeReply{200, BytesOf("l"), "", 3});
    const auto first = http.Send({"GET", "http://h/default", {}, std::nullopt});
    const auto late = http.Send({"GET", "http://h/late", {}, std::nullopt});
    EXPECT_FALSE(first->Done());
    EXPECT_EQ(http.InFlight(), 2u);
    http.Poll();
    EXPECT_TRUE(first->Done());
    EXPECT_FALSE(late->Done());
    http.Poll();
    EXPECT_FALSE(late->Done());
    http.Poll();
    EXPECT_TRUE(late->Done());
    EXPECT_EQ(late->Response().Text(), "l");
    EXPECT_EQ(http.InFlight(), 0u);
    EXPECT_EQ(http.Polls(), 3u);
}

TEST(FakeHttp, RecordsEveryRequest) {
    FakeHttp http;
    http.Get("http://h/Lesson/1", {{"X-HTTP-Method-Override", "GET"}, {"Authorization", "Bearer t"}});
    http.Post("http://h/ERS?stext=Hi.", {}, BytesOf("RIFF...."));
    http.Get("http://h/Lesson/1");
    ASSERT_EQ(http.Requests().size(), 3u);
    const FakeHttp::Recorded& get = http.Requests()[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.url, "http://h/Lesson/1");
    ASSERT_EQ(get.headers.size(), 2u);
    EXPECT_EQ(get.headers[1].name, "Authorization");
    EXPECT_EQ(get.Header("Authorization"), "Bearer t");
    // An absent header gives no value at all, which keeps it apart from a header that was sent
    // empty.
    EXPECT_EQ(get.Header("Missing"), std::nullopt);
    EXPECT_FALSE(get.body);
    const FakeHttp::Recorded& post = http.Requests()[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.BodyText(), "RIFF....");
    EXPECT_TRUE(post.headers.empty());
    // Two of the three requests went to this address; the post in between is not counted.
    EXPECT_EQ(http.RequestsTo("http://h/Lesson/1").size(), 2u);
    http.ClearRequests();
    EXPECT_TRUE(http.Requests().empty());
}

TEST(FakeHttp, HandlerAnswersBeforeCannedReplies) {
    FakeHttp http;
    http.SetDefaultDelay(0);
    http.ReplyText("http://h/x", "canned");
    http.SetHandler([](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
        // Returning nothing passes the request on to the canned replies. The check also protects
        // the next line, which reads the body without asking whether there is one.
        if (spec.method != "POST") return std::nullopt;
        return FakeReply{200, *spec.body, "", std::nullopt};
    });
    EXPECT_EQ(http.Send({"GET", "http://h/x", {}, std::nullopt})->Response().Text(), "canned");
    EXPECT_EQ(http.Send({"POST", "http://h/x", {}, BytesOf("echo")})->Response().Text(), "echo");
}

TEST(FakeHttp, ServesLocalFilesUnlessTold) {
    const auto path =
        std::filesystem::temp_directory_path() / ("quillora fake-" + std::to_string(::getpid()) + ".wav");
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end after four characters.
    std::ofstream(path, std::ios::binary) << std::string("RIFF\0\1", 6);
    FakeHttp http;
    http.SetDefaultDelay(0);
    auto local = [&](std::string url) {
        return http.Send({"GET", std::move(url), {}, std::nullopt, true})->Response();
    };
    EXPECT_EQ(local("file://" + path.string()).Text(), std::string("RIFF\0\1", 6));
    EXPECT_EQ(local("file://localhost" + path.string()).Text(), std::string("RIFF\0\1", 6));
    EXPECT_TRUE(local("file://" + path.string() + ".missing").Failed());
    EXPECT_TRUE(local("file:///dev/zero").Failed());
    // The file name contains a blank, so this address carries %20 where the first one had the
    // blank itself; both must reach the same file.
    const std::string escaped =
        "file://" + path.parent_path().string() + "/" + WireUrl(path.filename().string());
    EXPECT_EQ(local(escaped).Text(), std::string("RIFF\0\1", 6));
    // Like the real client: a file address that is not the app's own read is refused.
    EXPECT_TRUE(http.Send({"GET", "file://" + path.string(), {}, std::nullopt})->Response().Failed());
    http.SetServeLocalFiles(false);
    // With local files switched off, the address is treated like one that has no reply, although
    // the file still exists.
    EXPECT_EQ(local("file://" + path.string()).error, "HTTP 404");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quillora
