// The learning records through the frame loop against a lesson service that keeps one record
// per id, as the real one does: outages, a long run of 503s, refusals, an expired token, and a
// new run of the app with records left waiting.
#include "speech/record_sender.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "app/url_receiver.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/fake_http.hpp"
#include "scenes/scenes.hpp"
#include "speech/learning_record.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TempDir;

double WallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The lesson service's side: each request seen, and the records it keeps (one per id; the same
// record again is answered 200, another one under a kept id 409).
struct Service {
    struct Seen {
        double time = 0;
        std::string id;
        std::string url;
        std::string authorization;
        std::string body;
        long status = 0;
        bool replyLost = false;
    };
    // The status for a request (200: kept, as above); unset: 200.
    std::function<long(const Seen&)> answer;
    // True: the record is kept but the reply never reaches the app.
    std::function<bool(const Seen&)> loseReply;
    std::map<std::string, std::string> kept;
    std::vector<Seen> seen;

    void Attach(FakeHttp& http, const FrameClock& clock) {
        http.SetHandler([this, &clock](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
            Seen s;
            s.time = clock.Time();
            s.url = spec.url;
            for (const auto& h : spec.headers) {
                if (h.name == "Authorization") s.authorization = h.value;
            }
            s.body = spec.body ? std::string(spec.body->begin(), spec.body->end()) : std::string();
            std::smatch m;
            if (std::regex_search(s.body, m, std::regex(R"re("id":"([^"]*)")re"))) s.id = m[1];
            s.status = answer ? answer(s) : 200;
            if (s.status == 200) {
                const auto [at, isNew] = kept.emplace(s.id, s.body);
                if (!isNew && at->second != s.body) s.status = 409;
            }
            s.replyLost = s.status == 200 && loseReply && loseReply(s);
            seen.push_back(s);
            if (s.replyLost) return FakeReply{0, {}, "connection reset by peer", std::nullopt};
            return FakeReply{s.status, BytesOf("{}"), "", std::nullopt};
        });
    }
    std::vector<Seen> Of(const std::string& id) const {
        std::vector<Seen> out;
        for (const auto& s : seen) {
            if (s.id == id) out.push_back(s);
        }
        return out;
    }
    // Every record kept once, and none of them sent again once a 200 reached the app.
    void ExpectEachKeptOnce(const std::vector<std::string>& ids) const {
        EXPECT_EQ(kept.size(), ids.size());
        for (const auto& id : ids) {
            const auto tries = Of(id);
            ASSERT_FALSE(tries.empty()) << id;
            EXPECT_TRUE(kept.count(id)) << id;
            int acknowledged = 0;
            for (const auto& s : tries) acknowledged += s.status == 200 && !s.replyLost ? 1 : 0;
            EXPECT_EQ(acknowledged, 1) << id;
            EXPECT_EQ(tries.back().status, 200) << id << ": nothing goes after the service took it";
            for (const auto& s : tries) {
                EXPECT_EQ(s.url, tries[0].url) << id;
                EXPECT_EQ(s.body, tries[0].body) << id << ": the same record each time";
            }
        }
    }
};

// One run of the app: the records and their sender in a scene of their own (loaded again by a
// deep link, as the app's scenes are), against the service.
class Records : public ::testing::Test {
protected:
    Records() : t(testing::HttpServices(http)) {
        SystemSetting::ApiLinkUrl = "http://lessons.test/SarvettoAPI/api/";
        SystemLoadingCtrl::ModuleID = "m1";
        SystemLoadingCtrl::token = "t1";
        service.Attach(http, t->Clock());
        t->AddPollHook([this] { http.Poll(); });
        // The scene a deep link loads next: here, the records' own.
        for (const char* name : {"Records", "TitleLoading"}) {
            t->RegisterScene(name, [this](Engine&, Element& root) {
                root.AddChild("UrlReceiver").AddComponent<UrlReceiver>();
                records = &root.AddChild("LearningRecord").AddComponent<LearningRecord>();
                sender = &BuildRecordSender(root);
                records->Outbox = *sender;
                sender->WaitingLineChanged.Connect(
                    root, [this](Element&, std::string line) { lines.push_back(std::move(line)); });
            });
        }
    }
    ~Records() override {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    void Open() {
        t->LoadScene("Records");
        t.Step();
    }
    void Take(const std::string& id) {
        VoiceResult result;
        result.Id = id;
        result.Score = 81;
        result.WordScores = std::vector<float>{90.0f, 72.5f};
        records->SentenceRecord(records->SetData(result, "Hi! I'm Emma."), 7);
    }
    void Run(double seconds, float dt = 0.1f) { t.Step(static_cast<int>(seconds / dt + 0.5), dt); }
    void Link(const std::string& token) {
        t->SendMessage("UrlReceiver", "OnOpenUrl", "quillora://open?LessonId=L1&token=" + token);
        t.Step(2);
    }
    double Time() { return t->Clock().Time(); }

    FakeHttp http;
    testing::TestEngine t;
    Service service;
    LearningRecord* records = nullptr;
    RecordSender* sender = nullptr;
    std::vector<std::string> lines;
};

TEST_F(Records, AnOutageLosesNoRecordAndTheServiceKeepsEachOnce) {
    Open();
    service.answer = [](const Service::Seen& s) { return s.time < 20 ? 503 : 200; };
    // The first sending of one record that reaches the service after the outage is kept, but
    // its reply is lost on the way back: sent again, the record is still kept once.
    bool lost = false;
    service.loseReply = [&lost](const Service::Seen& s) {
        return s.id == "s-3" && !std::exchange(lost, true);
    };
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back("s-" + std::to_string(i));
        Take(ids.back());
        Run(1);
    }
    Run(120);
    EXPECT_TRUE(lost);
    service.ExpectEachKeptOnce(ids);
    EXPECT_GT(service.Of("s-0").size(), 2u) << "sent again during the outage";
    EXPECT_EQ(sender->Waiting(), 0u);
    EXPECT_TRUE(lines.empty()) << "an outage of seconds is not the learner's business";
}

TEST_F(Records, ALongRunOf503sSpacesEachRecordsTriesFromOneSecondToFiveMinutes) {
    Open();
    constexpr double StormEnds = 40 * 60;
    service.answer = [](const Service::Seen& s) { return s.time < StormEnds ? 503 : 200; };
    const std::vector<std::string> ids = {"a", "b", "c"};
    for (const auto& id : ids) Take(id);
    const float dt = 0.25f;
    Run(StormEnds + 6 * 60, dt);
    service.ExpectEachKeptOnce(ids);
    for (const auto& id : ids) {
        const auto tries = service.Of(id);
        ASSERT_GT(tries.size(), 10u) << id;
        // The nth wait is between half and all of 2^(n-1) s, at most 300 s: never a hammering,
        // never longer than five minutes. Records due together go one a frame after another.
        for (std::size_t n = 1; n < tries.size(); ++n) {
            const double ceiling = std::min(300.0, std::pow(2.0, static_cast<double>(n - 1)));
            const double gap = tries[n].time - tries[n - 1].time;
            EXPECT_GE(gap, ceiling / 2 - 1e-6) << id << " try " << n;
            EXPECT_LE(gap, ceiling + 4 * dt + 1e-6) << id << " try " << n;
        }
        EXPECT_LE(tries.back().time, StormEnds + 300 + 4 * dt) << id << ": taken within a wait of the end";
    }
}

TEST_F(Records, ARecordTheServiceRefusesForWhatItIsIsDroppedWithALogLine) {
    Open();
    service.answer = [](const Service::Seen& s) {
        return s.id.rfind("bad-", 0) == 0 ? std::stol(s.id.substr(4)) : 200;
    };
    const std::vector<long> refusals = {400, 404, 409, 413, 422};
    for (const long status : refusals) Take("bad-" + std::to_string(status));
    Run(15 * 60, 0.5f);
    EXPECT_EQ(sender->Waiting(), 0u);
    const auto log = t->Log().AllLines();
    for (const long status : refusals) {
        const std::string id = "bad-" + std::to_string(status);
        EXPECT_EQ(service.Of(id).size(), 1u) << id << " was sent again";
        const std::string why = "(HTTP " + std::to_string(status) + ")";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find("refused and dropped") != std::string::npos && l.find(why) != std::string::npos;
        })) << why;
    }
    // A 409 the service gives for another record under a kept id drops that record only.
    service.answer = nullptr;
    Take("x-1");
    Run(1);
    VoiceResult other;
    other.Id = "x-1";
    other.Score = 12;
    records->SentenceRecord(records->SetData(other, "Another sentence."), 8);
    Run(60);
    ASSERT_EQ(service.Of("x-1").size(), 2u);
    EXPECT_EQ(service.Of("x-1")[1].status, 409);
    EXPECT_EQ(sender->Waiting(), 0u);
}

TEST_F(Records, ARecordRefusedForItsTokenWaitsForALinkWithAnotherToken) {
    Open();
    service.answer = [](const Service::Seen& s) { return s.authorization == "Bearer t2" ? 200 : 401; };
    Take("s-1");
    Run(10 * 60, 0.5f);
    EXPECT_EQ(service.Of("s-1").size(), 1u) << "the same token would be refused again";
    EXPECT_EQ(sender->Waiting(), 1u);
    // A link with the token the app holds changes nothing; one with another sends it at once.
    Link("t1");
    Run(60);
    EXPECT_EQ(service.Of("s-1").size(), 1u);
    Link("t2");
    Run(1);
    const auto tries = service.Of("s-1");
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[0].authorization, "Bearer t1");
    EXPECT_EQ(tries[1].authorization, "Bearer t2");
    service.ExpectEachKeptOnce({"s-1"});
    EXPECT_EQ(sender->Waiting(), 0u);
}

TEST_F(Records, WithoutATokenNothingIsSentAgainUntilALinkBringsOne) {
    Open();
    service.answer = [](const Service::Seen& s) { return s.time < 5 ? 503 : 200; };
    Take("s-1");
    SystemLoadingCtrl::token.reset();
    Run(10 * 60, 0.5f);
    EXPECT_EQ(service.Of("s-1").size(), 1u);
    Link("t3");
    Run(2);
    service.ExpectEachKeptOnce({"s-1"});
    EXPECT_EQ(service.Of("s-1").back().authorization, "Bearer t3");
}

TEST_F(Records, TheLearnerHearsOfWaitingRecordsOnlyOnceOneHasWaitedADay) {
    {
        // Left by an earlier run, 23 hours ago.
        RecordOutbox earlier(t->Files().DataDir(), nullptr);
        ASSERT_TRUE(earlier.Open());
        ASSERT_TRUE(earlier.Add("m1", 3, R"({"id":"old","text":"Hi.","score":70.0,"wordScores":null})",
                                WallNow() - 23 * 3600));
    }
    service.answer = [](const Service::Seen&) { return 503; };
    Open();
    Run(10);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(sender->WaitingLine(), "");
    Take("new");
    Run(3700, 1.0f);
    EXPECT_EQ(lines, std::vector<std::string>{WaitingRecordsLine(2)});
    EXPECT_EQ(sender->WaitingLine(), WaitingRecordsLine(2));
    service.answer = nullptr;
    Run(400, 1.0f);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), WaitingRecordsLine(2));
    EXPECT_EQ(lines.back(), "") << "the line goes once no record has waited a day";
    service.ExpectEachKeptOnce({"old", "new"});
}

// The start-up screen sends what an earlier run left and says so in a quiet line when a record
// has waited for more than a day.
TEST(RecordSenderAtStartUp, TheStartUpScreenSendsWhatWaitsAndTellsOfADayOldRecord) {
    for (const double age : {25.0 * 3600, 3600.0}) {
        FakeHttp http;
        testing::TestEngine t(testing::HttpServices(http));
        t->AddPollHook([&http] { http.Poll(); });
        Service service;
        service.Attach(http, t->Clock());
        service.answer = [](const Service::Seen&) { return 503; };
        {
            RecordOutbox earlier(t->Files().DataDir(), nullptr);
            ASSERT_TRUE(earlier.Open());
            ASSERT_TRUE(earlier.Add("m1", 3, R"({"id":"old"})", WallNow() - age));
        }
        SystemSetting::ApiLinkUrl = "http://lessons.test/SarvettoAPI/api/";
        SystemLoadingCtrl::token = "t1";
        RegisterScenes(*t);
        t->LoadScene("TitleLoading");
        t.Step(15);
        const Element* line = t->Root().Find("RecordsWaitingLine");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->ActiveInTree(), age > RecordOutbox::LongWaitSeconds) << age;
        if (age > RecordOutbox::LongWaitSeconds) {
            EXPECT_EQ(line->GetLabel()->text, WaitingRecordsLine(1));
        }
        EXPECT_FALSE(service.Of("old").empty()) << "sent from the start";
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
}

// A new run of the app, on the same data directory: what the last one left waiting goes, also
// a record whose first sending was still on its way when the app ended.
TEST(RecordSenderRuns, RecordsLeftWaitingGoInTheNextRun) {
    TempDir dir;
    const auto runApp = [&dir](Service& service, const std::function<void(Engine&, LearningRecord&)>& body) {
        FakeHttp http;
        Engine engine(testing::HttpServices(http), Files(dir.Path() / "data", dir.Path() / "cache"));
        engine.Log().SetEcho(false);
        engine.AddPollHook([&http] { http.Poll(); });
        service.Attach(http, engine.Clock());
        SystemSetting::ApiLinkUrl = "http://lessons.test/SarvettoAPI/api/";
        SystemLoadingCtrl::ModuleID = "m1";
        SystemLoadingCtrl::token = "t1";
        auto& records = engine.Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
        records.Outbox = BuildRecordSender(engine.Root());
        engine.Step(0);
        body(engine, records);
        // The process ends here: its tasks, and the request still on its way, with it.
        SystemLoadingCtrl::ResetForTests();
    };
    const auto take = [](LearningRecord& records, const std::string& id) {
        VoiceResult r;
        r.Id = id;
        r.Score = 64;
        records.SentenceRecord(records.SetData(r, "Hello."), 2);
    };
    Service first;
    runApp(first, [&](Engine& engine, LearningRecord& records) {
        first.answer = [](const Service::Seen& s) { return s.id == "down" ? 503 : 200; };
        take(records, "down");
        // Sent again once (its first wait is at most a second), and still refused.
        for (int i = 0; i < 14; ++i) engine.Step(0.1f);
        first.answer = nullptr;
        // Kept by the service, but the reply never comes in this run.
        take(records, "cut");  // sent at once; its reply would come with the next frame
    });
    ASSERT_EQ(first.Of("down").size(), 2u);
    ASSERT_EQ(first.Of("cut").size(), 1u);
    Service second;
    second.kept = first.kept;  // the service keeps what it got
    runApp(second, [&](Engine& engine, LearningRecord&) {
        for (int i = 0; i < 600; ++i) engine.Step(0.1f);
    });
    EXPECT_EQ(second.Of("down").size(), 1u) << "sent again after the restart";
    ASSERT_EQ(second.Of("cut").size(), 1u) << "its sending never answered: sent again";
    EXPECT_EQ(second.kept.size(), 2u);
    SystemSetting::ResetForTests();
}

}  // namespace
}  // namespace quillora
