#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <sstream>

#include "platform/text/sentence_pieces.hpp"
#include "speech/score_feedback.hpp"
#include "tests/e2e/cluster_fixture.hpp"
#include "tests/platform/http/test_server.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/headless_app.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::BinaryPath;
using testing::ChildProcess;
using testing::HeadlessApp;

// Both stores are read into this one shape, so a test can check records without knowing which
// database they came from. The word scores stay as the stored JSON text, and a test parses them
// when it needs single values.
struct Record {
    int no = 0;
    std::string text;
    double score = 0;
    std::string wordScores;
};

// The rows come back in id order, so a test can take index 1 as the second practice. A database
// that cannot be opened or queried yields an empty list, which the callers notice through their
// check of the record count.
std::vector<Record> StoredRecords(const std::filesystem::path& db) {
    std::vector<Record> out;
    sqlite3* h = nullptr;
    // Read-only access without the create flag means that a missing file is not created and the
    // running service's data is not changed.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT sentence_no, text, score, word_scores FROM records ORDER BY id", -1,
                           &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            // A NULL in the word scores column becomes an empty string, because building a string
            // from a null pointer is undefined.
            const auto* words = sqlite3_column_text(st, 3);
            out.push_back(
                {sqlite3_column_int(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                 sqlite3_column_double(st, 2), words != nullptr ? reinterpret_cast<const char*>(words) : ""});
        }
    }
    // The statement must be finalized before the connection is closed, or the close is refused as
    // busy. Finalizing a null statement does nothing, which covers a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// Records as stored in the cluster's PostgreSQL.
std::vector<Record> ClusterRecords(const testing::RunningCluster& cluster) {
    // Each row arrives as one string with its columns joined by bars, in the same column order as
    // the SQLite query.
    std::vector<Record> out;
    for (const auto& row :
         cluster.Query("SELECT sentence_no, text, score, word_scores FROM records ORDER BY id")) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // For "3|Hi|82.5|[90]" the bars are at 1, 4 and 9, so the loop takes "3", "Hi" and "82.5"
        // and leaves the start at 10. The rest after the last bar, "[90]", is added below the
        // loop.
        for (std::size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
            fields.push_back(row.substr(start, bar - start));
            start = bar + 1;
        }
        fields.push_back(row.substr(start));
        // A bar inside the sentence text would give a fifth field. Such a row is reported and
        // skipped, as its columns could no longer be told apart. The failure is non-fatal because
        // a function that returns a value cannot use the fatal assertions.
        if (fields.size() != 4) {
            ADD_FAILURE() << "unexpected row: " << row;
            continue;
        }
        out.push_back({std::stoi(fields[0]), fields[1], std::stod(fields[2]), fields[3]});
    }
    return out;
}

enum class Backend { Direct, ThroughNginx };

// googletest finds this overload by argument lookup and uses it to print the parameter in its
// messages instead of raw bytes.
void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::Direct ? "direct" : "through nginx on PostgreSQL");
}

// The reference services with their own data and the demo learner's token: one process on a
// free port with its SQLite file, or the whole set scripts/cluster runs (two API replicas and
// two scorer workers on PostgreSQL behind nginx).
class AgainstTheServices : public ::testing::Test {
protected:
    // SetUp asks this to decide what to start. Fixtures that do not override it run on the single
    // process with SQLite.
    virtual Backend Which() const { return Backend::Direct; }

    void SetUp() override {
        if (Which() == Backend::ThroughNginx) {
            cluster = std::make_unique<testing::RunningCluster>(2, 2);
            QUILLORA_START_CLUSTER(*cluster);
            // The cluster's port and token are taken once it has been started, and from here on
            // the two backends are used alike.
            port = cluster->Port();
            token = cluster->Token();
        } else {
            StartDirect();
            // A fatal assertion leaves just the function it stands in. Without this check SetUp
            // would go on with a server that never started or an empty token.
            if (HasFatalFailure()) return;
        }
        // The lesson, read as the app will read it.
        httplib::Client client("127.0.0.1", port);
        auto reply = client.Get("/SarvettoAPI/api/LessonModule/M101", {{"Authorization", "Bearer " + token}});
        // The reply itself is tested first, since a failed connection gives no response object to
        // read a status from.
        ASSERT_TRUE(reply && reply->status == 200);
        sentences = json::parse(reply->body)["data"]["sentences"];
        // The practice test uses the sentence at index 5, so fewer than six would make it index
        // past the end.
        ASSERT_GE(sentences.size(), 6u);
    }

    // The presence of a cluster object selects the store, so the same assertions serve both
    // backends.
    std::vector<Record> Stored() const {
        if (cluster) return ClusterRecords(*cluster);
        return StoredRecords(dir.Path() / "services" / "quillora-services.sqlite3");
    }

    void StartDirect() {
        // The port has to be known before the launch, as it is passed on the command line and
        // later built into the app's addresses.
        port = testing::UnusedPort();
        services = std::make_unique<ChildProcess>(
            std::vector<std::string>{BinaryPath("quillora-services"), "--listen",
                                     "127.0.0.1:" + std::to_string(port), "--data",
                                     (dir.Path() / "services").string()},
            std::map<std::string, std::string>{}, (dir.Path() / "services.log").string());
        ASSERT_TRUE(testing::WaitForPort(port, 60)) << "the services did not start";
        // The token file lies in the services' data directory and is read once the port answers. A
        // missing file leaves the string empty, which the assertion below catches.
        std::ifstream tokenFile(dir.Path() / "services" / "demo-token");
        std::getline(tokenFile, token);
        ASSERT_FALSE(token.empty());
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    // The app's environment: these services, its own data and cache.
    std::map<std::string, std::string> AppEnv() const {
        // The app's directories are siblings of the services' directory, so files found in the
        // cache were put there by the app and not by the server.
        return {{"QUILLORA_API_URL", Base() + "SarvettoAPI/api/"},
                {"QUILLORA_ERS_URL", Base() + "api/"},
                {"QUILLORA_SENTENCE_URL", Base() + "dailysentence/"},
                {"QUILLORA_DATA_DIR", (dir.Path() / "app").string()},
                {"QUILLORA_CACHE_DIR", (dir.Path() / "cache").string()}};
    }

    // Sends `cmd` to the app and expects it done; the answer.
    static json Ok(HeadlessApp& app, const std::string& cmd) {
        // A refused command is recorded as a failure with its answer, but the test runs on,
        // because the expectation is non-fatal. The answer is returned either way.
        json answer = json::parse(app.Send(cmd));
        EXPECT_EQ(answer["ok"], true) << cmd << " -> " << answer.dump();
        return answer;
    }

    // A reading of `text` by a natural synthetic voice, as the microphone's input.
    std::filesystem::path Speak(const std::string& text, const std::string& name) {
        // The name becomes the file name, so two readings in one test need different names or the
        // second overwrites the first. A non-zero exit of the speech program is reported and the
        // path is still returned.
        auto path = dir.Path() / (name + ".wav");
        EXPECT_EQ(testing::RunProgram({"flite", "-voice", "slt", "-t", text, "-o", path.string()}), 0);
        return path;
    }

    // Practises row `row` in single-sentence mode with `voice` as the microphone.
    void Practise(std::size_t row, const std::filesystem::path& voice) {
        HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
        auto ok = [&](const std::string& cmd) { return Ok(app, cmd); };
        ok(json{{"cmd", "open_url"}, {"text", "quillora://open?LessonId=L101&token=" + token}}.dump());
        ok(R"({"cmd":"until","name":"LessonSentenceObj#0","shown":true,"max_frames":3000})");
        ok(R"({"cmd":"until","idle":true})");
        ok(R"({"cmd":"tap","name":"SetSingleUIBtn"})");
        // On the speaker's name: a tap on the sentence's underlined words opens the vocabulary.
        const std::string rowName = "LessonSentenceObj#" + std::to_string(row);
        const json tap = ok(json{{"cmd", "tap"},
                                 {"path", "LessonSentenceRoot/LessonSentenceWindow/LessonSentenceListObj/" +
                                              rowName + "/SpeakerName"}}
                                .dump());
        EXPECT_TRUE(tap.value("received", "").ends_with("/" + rowName)) << tap.dump();
        ok(R"({"cmd":"step","frames":10})");
        // The tree shows the rows, the tapped one highlighted.
        const json tree = ok(R"({"cmd":"tree"})");
        rowsSeen.clear();
        std::function<void(const json&)> walk = [&](const json& e) {
            const std::string name = e.value("name", "");
            if (name.rfind("LessonSentenceObj#", 0) == 0) rowsSeen[name] = e.value("color", json::array());
            for (const auto& c : e.value("children", json::array())) walk(c);
        };
        walk(tree["root"]);
        ok(R"({"cmd":"tap","name":"SingleRecordStart"})");
        ok(R"({"cmd":"step","frames":105})");  // 3.5 s: the whole reading
        ok(R"({"cmd":"tap","name":"SingleRecordIng"})");
        ok(R"({"cmd":"until","name":"SingleRecordRusult","shown":true,"max_frames":20000})");
        ok(R"({"cmd":"until","idle":true})");
        // What the result shows: the number and every word's label with its colour.
        const json result = ok(R"({"cmd":"tree"})");
        shownWords.clear();
        shownNumber.clear();
        std::function<void(const json&)> read = [&](const json& e) {
            const std::string name = e.value("name", "");
            if (name == "ResultScoreNumber") shownNumber = e.value("text", "");
            if (name.rfind("ResultWord#", 0) == 0 && e.value("shown", false))
                shownWords.emplace_back(e.value("text", ""), e.value("text_color", json::array()));
            for (const auto& c : e.value("children", json::array())) read(c);
        };
        read(result["root"]);
        ok(R"({"cmd":"quit"})");
        EXPECT_EQ(app.Finish(), 0);
    }

    // The colour a word of that score is shown in.
    static json ColourOf(float score) {
        // The expected colour comes from the app's own scoring functions, so the test checks that
        // the right score was used for each word and does not repeat the colour table. The
        // channels are in the order red, green, blue, alpha, as in the tree.
        const Color c = LevelColor(LevelOfScore(score));
        return json::array({c.r, c.g, c.b, c.a});
    }

    // Members are destroyed in reverse order, so the directory declared here outlives the service
    // process that keeps its data in it.
    testing::TempDir dir;
    int port = 0;
    std::unique_ptr<ChildProcess> services;
    // Exactly one of this pointer and the one above is set after a successful SetUp, and Stored
    // relies on that.
    std::unique_ptr<testing::RunningCluster> cluster;
    std::string token;
    json sentences;
    // Row element name to its colour, as last seen by Practise. Looking up an absent name adds a
    // null value, so the size is compared before single rows are read.
    std::map<std::string, json> rowsSeen;
    std::string shownNumber;
    // Word and text colour in tree order, which is what allows a comparison by index with the
    // sentence's words.
    std::vector<std::pair<std::string, json>> shownWords;
};

// The single-sentence practice directly and through nginx.
class PracticeAgainstTheServices : public AgainstTheServices, public ::testing::WithParamInterface<Backend> {
protected:
    Backend Which() const override { return GetParam(); }
};

TEST_P(PracticeAgainstTheServices, AReadingIsScoredAndItsLearningRecordStored) {
    const json& sentence = sentences[2];
    Practise(2, Speak(sentence["text"], "right"));
    EXPECT_EQ(rowsSeen.size(), sentences.size());
    // The tapped row is opaque and the row next to it fully transparent, so the highlight marks
    // the chosen row and not its neighbour.
    EXPECT_EQ(rowsSeen["LessonSentenceObj#2"], json::array({184, 166, 229, 255}));
    EXPECT_EQ(rowsSeen["LessonSentenceObj#1"][3], 0);
    const auto records = Stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].no, sentence["no"].get<int>());
    EXPECT_EQ(records[0].text, sentence["text"].get<std::string>());
    EXPECT_GE(records[0].score, 80.0);
    EXPECT_FALSE(records[0].wordScores.empty());
    // The screen shows that score and each of the sentence's words in its own score's colour.
    EXPECT_EQ(shownNumber, ScoreNumberText(static_cast<float>(records[0].score)));
    const auto words = SentenceWordPieces(sentence["text"].get<std::string>());
    const json stored = json::parse(records[0].wordScores);
    // The two sizes are checked fatally because the loop indexes all three lists with one counter.
    ASSERT_EQ(shownWords.size(), words.size());
    ASSERT_EQ(stored.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(shownWords[i].first, words[i]);
        EXPECT_EQ(shownWords[i].second, ColourOf(stored[i].get<float>())) << words[i];
    }

    // Another sentence read for this row scores low.
    Practise(2, Speak(sentences[5]["text"], "wrong"));
    const auto both = Stored();
    ASSERT_EQ(both.size(), 2u);
    // The record holds the sentence that was to be read, not the one that was spoken.
    EXPECT_EQ(both[1].text, sentence["text"].get<std::string>());
    EXPECT_LT(both[1].score, 60.0);
    // Read wrongly, the sentence shows words to practise in red.
    EXPECT_EQ(shownNumber, ScoreNumberText(static_cast<float>(both[1].score)));
    // A score of 0 gives the colour of the lowest level, and at least one word has to be shown in
    // it.
    EXPECT_TRUE(std::any_of(shownWords.begin(), shownWords.end(),
                            [](const auto& w) { return w.second == ColourOf(0); }));
}

// Reads a whole file, or nothing.
std::string FileBytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, so callers compare contents and need no
    // separate error path.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The element named `name` in a `tree` answer, or null.
const json* FindInTree(const json& element, const std::string& name) {
    // The search goes depth first and returns the first match, the element itself included. The
    // result points into the caller's tree, so that tree must be kept in a variable for as long as
    // the pointer is used.
    if (element.value("name", "") == name) return &element;
    // Into the element itself: value() would hand out a copy that is gone after the loop.
    if (!element.contains("children")) return nullptr;
    for (const auto& c : element["children"]) {
        if (const json* hit = FindInTree(c, name)) return hit;
    }
    return nullptr;
}

// A whole follow-read or role-play run of the sample dialogue, the learner's voice from a file.
class RunAgainstTheServices : public AgainstTheServices {
protected:
    // Picks the kind with `choose` (commands sent to the app), taps the start control and waits
    // for the result panel and for the last scoring and learning record.
    json Run(const std::vector<std::string>& choose) {
        // The same spoken sentence serves for all rows of the run. It need not match any of them,
        // since the run is judged on what is recorded and reported, not on high scores.
        const auto voice = Speak("Hello, this is my reading of the sentence.", "voice");
        HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
        auto ok = [&](const std::string& cmd) { return Ok(app, cmd); };
        ok(json{{"cmd", "open_url"}, {"text", "quillora://open?LessonId=L101&token=" + token}}.dump());
        ok(R"({"cmd":"until","name":"LessonSentenceObj#0","shown":true,"max_frames":3000})");
        ok(R"({"cmd":"until","idle":true})");
        for (const auto& cmd : choose) ok(cmd);
        ok(R"({"cmd":"tap","name":"ToStartPractice"})");
        ok(R"({"cmd":"step","frames":5})");
        // The tree is held in a named variable because the mask pointer found below points into
        // it.
        const json during = ok(R"({"cmd":"tree"})");
        const json* mask = FindInTree(during["root"], "SentenseMask");
        EXPECT_TRUE(mask != nullptr && (*mask)["shown"] == true);
        ok(R"({"cmd":"until","name":"StoryRecordResultRoot","shown":true,"max_frames":20000})");
        // The result panel can appear before the last take has been scored and reported, so a
        // second wait lets that work end before the app is told to quit.
        ok(R"({"cmd":"until","idle":true,"max_frames":20000})");
        ok(R"({"cmd":"step","frames":5})");
        json tree = ok(R"({"cmd":"tree"})");
        ok(R"({"cmd":"quit"})");
        EXPECT_EQ(app.Finish(), 0);
        return tree;
    }

    // Row indexes of the lesson whose speaker is `name` (unnamed lines belong to the speaker
    // before them, as the lesson screen shows them).
    std::vector<int> RowsOf(const std::string& name) {
        std::vector<int> out;
        std::string speaker;
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            // The key is tested first because indexing a missing key in a non-constant object
            // would insert it into the lesson. A missing or null name gives an empty string and
            // leaves the speaker as it was. For the names A, none, B, none the rows of A are 0 and
            // 1.
            const json& given = sentences[i].contains("name") ? sentences[i]["name"] : json();
            const std::string named = given.is_string() ? given.get<std::string>() : "";
            if (!named.empty()) speaker = named;
            if (speaker == name) out.push_back(static_cast<int>(i));
        }
        return out;
    }

    // The run's recordings, one per recorded row, in the cache; each one posted to the scorer
    // (which keeps what it scored) and reported once as a learning record.
    void ExpectRecorded(const json& tree, const std::vector<int>& rows) {
        // A multiset compares contents regardless of order, yet still counts duplicates. That fits
        // here because takes of the same voice may be equal byte for byte and the scorer may store
        // them in another order.
        std::multiset<std::string> recorded;
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            // The cache file is named after the zero-based row, so row 3 gives "3temp.wav". Rows
            // outside the run must have no file at all.
            const auto path = dir.Path() / "cache" / (std::to_string(i) + "temp.wav");
            const bool expected = std::find(rows.begin(), rows.end(), static_cast<int>(i)) != rows.end();
            EXPECT_EQ(std::filesystem::exists(path), expected) << path;
            if (expected) {
                recorded.insert(FileBytes(path));
                // The size must exceed 44 + 16000 = 16044 bytes, so a file with little more than a
                // header does not pass as a recording.
                EXPECT_GT(std::filesystem::file_size(path), 44u + 16000u) << path;
            }
        }
        std::multiset<std::string> scored;
        // Files with other extensions in this directory are passed over. The path is local to the
        // single-process services, so this helper fits fixtures that run on the direct backend.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "services" / "ers")) {
            if (entry.path().extension() == ".wav") scored.insert(FileBytes(entry.path()));
        }
        EXPECT_EQ(scored.size(), rows.size());
        EXPECT_TRUE(scored == recorded) << "the scorer did not get exactly the run's recordings";

        const auto records = StoredRecords(dir.Path() / "services" / "quillora-services.sqlite3");
        ASSERT_EQ(records.size(), rows.size());
        std::vector<int> numbers, expectedNumbers;
        for (const auto& r : records) numbers.push_back(r.no);
        for (const int row : rows) expectedNumbers.push_back(sentences[static_cast<std::size_t>(row)]["no"]);
        // Records are stored in the order in which they arrive, which need not be row order, so
        // their numbers are sorted. The expected ones are not, which requires sentence numbers
        // that rise with the row.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, expectedNumbers);
        for (const auto& r : records) {
            // The sentence is looked up by its number, as a record's position in the list says
            // nothing about its row.
            const auto it = std::find_if(sentences.begin(), sentences.end(),
                                         [&](const json& s) { return s["no"] == r.no; });
            ASSERT_NE(it, sentences.end());
            EXPECT_EQ(r.text, (*it)["text"].get<std::string>());
            EXPECT_FALSE(r.wordScores.empty());
        }

        // The player counts the run's recordings; the list is free again.
        const json* counter = FindInTree(tree["root"], "NumText");
        ASSERT_NE(counter, nullptr);
        // For six recorded rows the player has to show "1/6": the first recording is current and
        // the total equals the rows of the run.
        EXPECT_EQ((*counter)["text"], "1/" + std::to_string(rows.size()));
        const json* mask = FindInTree(tree["root"], "SentenseMask");
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ((*mask)["shown"], false);
    }
};

TEST_F(RunAgainstTheServices, AFollowReadingRunRecordsScoresAndReportsEveryRow) {
    const json tree = Run({R"({"cmd":"tap","name":"SetStoryUIBtn"})"});
    std::vector<int> all(sentences.size());
    // With six sentences this gives 0 to 5, so no row may be missing from the run.
    std::iota(all.begin(), all.end(), 0);
    ExpectRecorded(tree, all);
}

TEST_F(RunAgainstTheServices, ARolePlayRunRecordsOnlyTheChosenCharactersLines) {
    const json tree = Run({R"({"cmd":"tap","name":"OptionCharactorBtn"})", R"({"cmd":"step","frames":15})",
                           R"({"cmd":"tap","name":"OptionMenuBBtnObj#2"})"});
    const json* title = FindInTree(tree["root"], "LessonTitleText");
    ASSERT_NE(title, nullptr);
    // The character is shown by the Chinese name the lesson gives him.
    EXPECT_EQ((*title)["text"], "角色扮演 - 凱勒姆");
    const std::vector<int> rows = RowsOf("Callum");
    ASSERT_GE(rows.size(), 2u);
    ExpectRecorded(tree, rows);
}

// The keyboard practises through the same controls as the finger: ↓/↑ walk the rows (scrolling
// the list), R records and stops on the panel in view, and masks block keys as they block taps.
TEST_F(AgainstTheServices, TheKeyboardPractisesASentenceAsAFingerWould) {
    const auto voice = Speak(sentences[2]["text"], "right");
    HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
    auto ok = [&](const std::string& cmd) { return Ok(app, cmd); };
    // The answer is the path of the control that took the key, or an empty string when none did.
    // The checks below tell a blocked key from a used one by this.
    auto key = [&](const char* name) {
        return ok(json{{"cmd", "key"}, {"key", name}}.dump()).value("received", "");
    };
    // This keeps the part after the last slash. Without a slash, rfind gives npos, adding one
    // wraps it to 0 and the whole string is kept.
    auto last = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    // The value stays at -1 when the list is not in the tree, so the later check for a position
    // above 0 fails in that case too.
    auto listTop = [&] {
        const json tree = ok(R"({"cmd":"tree"})");
        double y = -1;
        std::function<void(const json&)> walk = [&](const json& e) {
            if (e.value("name", "") == "LessonSentenceListObj") y = e["pos"][1].get<double>();
            for (const auto& c : e.value("children", json::array())) walk(c);
        };
        walk(tree["root"]);
        return y;
    };
    ok(json{{"cmd", "open_url"}, {"text", "quillora://open?LessonId=L101&token=" + token}}.dump());
    ok(R"({"cmd":"until","name":"LessonSentenceObj#0","shown":true,"max_frames":3000})");
    ok(R"({"cmd":"until","idle":true})");
    ok(R"({"cmd":"step","frames":2})");

    EXPECT_EQ(last(key("down")), "LessonSentenceObj#0") << "no row current yet: the first";
    EXPECT_EQ(last(key("down")), "LessonSentenceObj#1");
    EXPECT_EQ(last(key("up")), "LessonSentenceObj#0");
    EXPECT_EQ(last(key("space")), "LessonSentenceObj#0") << "the current row again";
    EXPECT_EQ(key("r"), "") << "option menu A covers the panel";
    // Row 0 is current here, so one press fewer than there are sentences ends on the last row:
    // five presses for six sentences.
    for (std::size_t i = 1; i < sentences.size(); ++i) key("down");
    EXPECT_GT(listTop(), 0) << "walking down scrolled the list";
    const std::size_t lastRow = sentences.size() - 1;
    EXPECT_EQ(key("down"), "") << "nothing after the last row";
    EXPECT_EQ(last(key("space")), "LessonSentenceObj#" + std::to_string(lastRow));
    // From row 5 the loop runs for 5, 4 and 3, and three presses lead to row 2, the sentence that
    // the voice file holds.
    for (std::size_t i = lastRow; i > 2; --i) key("up");
    EXPECT_EQ(last(key("enter")), "LessonSentenceObj#2");

    ok(R"({"cmd":"tap","name":"SetSingleUIBtn"})");
    ok(R"({"cmd":"step","frames":5})");
    EXPECT_EQ(last(key("r")), "SingleRecordStart");
    ok(R"({"cmd":"step","frames":105})");
    EXPECT_EQ(key("down"), "") << "the list is masked while recording";
    // The same key now reaches the other control, because the panel in view has changed from start
    // to recording.
    EXPECT_EQ(last(key("r")), "SingleRecordIng");
    ok(R"({"cmd":"until","name":"SingleRecordRusult","shown":true,"max_frames":20000})");
    ok(R"({"cmd":"until","idle":true})");
    ok(R"({"cmd":"quit"})");
    EXPECT_EQ(app.Finish(), 0);

    // The terminal of the session: every line says what it is about.
    const std::string terminal = app.StandardError();
    // Comparing with an empty list makes a failure print the offending lines themselves.
    EXPECT_EQ(testing::LinesWithoutATopic(terminal), std::vector<std::string>{}) << terminal;
    // Most of the texts end with a newline, so nothing may follow the value on that line.
    for (const std::string& line : std::vector<std::string>{
             "lesson: L101\n", "scoring: waiting\n", "learning record: waiting\n", "/myfile.wav\n",
             "scored: " + sentences[2]["text"].get<std::string>() + "\n"})
        EXPECT_NE(terminal.find(line), std::string::npos) << line << " in\n" << terminal;
    const std::size_t seconds = terminal.find("recording: ");
    ASSERT_NE(seconds, std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" s\n", seconds), std::string::npos) << "the recorded seconds with their unit";

    // One record shows that the keys led to a single take, and its text ties it to the row that
    // was chosen with Enter.
    const auto records = Stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, sentences[2]["text"].get<std::string>());
    EXPECT_GE(records[0].score, 80.0);
}

// Each parameterised practice test runs once per backend, with the same expectations for both.
INSTANTIATE_TEST_SUITE_P(Backends, PracticeAgainstTheServices,
                         ::testing::Values(Backend::Direct, Backend::ThroughNginx),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // The returned text becomes part of the test's name, where spaces are
                             // not allowed, so it differs from what PrintTo writes.
                             return info.param == Backend::Direct ? "Direct" : "ThroughNginxOnPostgres";
                         });

// The practice kinds that run through the sentences by themselves, and the taps that choose one.
struct RunKind {
    // The pointer is not owned, and the instantiation below passes string literals, which live as
    // long as the program.
    const char* name;
    std::vector<std::string> choose;
    // Defined as a friend inside the type, the function is found by argument lookup, and failures
    // show the short name instead of the commands.
    friend void PrintTo(const RunKind& kind, std::ostream* os) { *os << kind.name; }
};

class KeysOnARun : public AgainstTheServices, public ::testing::WithParamInterface<RunKind> {};

// On the follow-read and role-play panel R starts the run and ends a take early, as the two
// controls do.
TEST_P(KeysOnARun, RStartsTheRunAndEndsATake) {
    // The take is ended early by a key, so its score is not checked and a reading of the first
    // sentence serves both kinds of run.
    const auto voice = Speak(sentences[0]["text"], "first");
    HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
    auto ok = [&](const std::string& cmd) { return Ok(app, cmd); };
    auto key = [&](const char* name) {
        const std::string path = ok(json{{"cmd", "key"}, {"key", name}}.dump()).value("received", "");
        return path.substr(path.rfind('/') + 1);
    };
    ok(json{{"cmd", "open_url"}, {"text", "quillora://open?LessonId=L101&token=" + token}}.dump());
    ok(R"({"cmd":"until","name":"LessonSentenceObj#0","shown":true,"max_frames":3000})");
    ok(R"({"cmd":"until","idle":true})");
    EXPECT_EQ(key("r"), "") << "option menu A covers the panel";
    // The option menu covers the panel until a kind is chosen, which is why the key had no effect
    // before and has one afterwards.
    for (const auto& cmd : GetParam().choose) ok(cmd);
    ok(R"({"cmd":"step","frames":5})");
    EXPECT_EQ(key("r"), "ToStartPractice");
    // The run reaches its first take by itself, so the test waits for the recording control before
    // pressing the key again.
    ok(R"({"cmd":"until","name":"SoundRecord","shown":true,"max_frames":6000})");
    ok(R"({"cmd":"step","frames":15})");
    EXPECT_EQ(key("down"), "") << "the list is masked during the run";
    EXPECT_EQ(key("r"), "EndRecordBtn");
    // This wait shows that the key ended the take, and it leads to the moment at which the next
    // press must find no control.
    ok(R"({"cmd":"until","name":"SoundRecord","shown":false,"max_frames":300})");
    EXPECT_EQ(key("r"), "") << "no record control while the take is scored and the run rests";
    ok(R"({"cmd":"quit"})");
    EXPECT_EQ(app.Finish(), 0);
    const auto take = dir.Path() / "cache";
    // One saved take is enough here. Which row it belongs to differs between the kinds of run, so
    // just the end of the file name is matched.
    bool recorded = false;
    for (const auto& entry : std::filesystem::directory_iterator(take))
        recorded = recorded || entry.path().filename().string().ends_with("temp.wav");
    EXPECT_TRUE(recorded) << "the take ended by R was saved";
}

// Follow reading needs a single tap, while role play first opens the menu, lets 15 frames pass and
// then picks a character.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KeysOnARun,
    ::testing::Values(RunKind{"FollowReading", {R"({"cmd":"tap","name":"SetStoryUIBtn"})"}},
                      RunKind{
                          "RolePlay",
                          {R"({"cmd":"tap","name":"OptionCharactorBtn"})", R"({"cmd":"step","frames":15})",
                           R"({"cmd":"tap","name":"OptionMenuBBtnObj#2"})"}}),
    [](const ::testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

// ---- Learning records the service did not take: kept by the app and sent again

// The records still waiting in the app's outbox (-1 when it cannot be read).
int WaitingRecords(const std::filesystem::path& dataDir) {
    sqlite3* h = nullptr;
    int count = -1;
    // Read-write: after a kill its write-ahead log may need recovering before a read.
    if (sqlite3_open_v2((dataDir / "outbox.sqlite3").c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(h, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM records", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return count;
}

class OutboxAgainstTheServices : public AgainstTheServices {
protected:
    // The scorer's ids of the learner's records as the service lists them (Learner/Records).
    std::vector<std::string> StoredIds(const std::string& learnerToken) const {
        httplib::Client client("127.0.0.1", port);
        auto reply = client.Get("/SarvettoAPI/api/Learner/Records?limit=1000",
                                {{"Authorization", "Bearer " + learnerToken}});
        EXPECT_TRUE(reply && reply->status == 200);
        std::vector<std::string> ids;
        if (!reply || reply->status != 200) return ids;
        const json page = json::parse(reply->body);
        for (const auto& r : page["data"]) ids.push_back(r.value("scorerId", ""));
        return ids;
    }
    // Opens the lesson with `withToken` and waits for its rows.
    void OpenLesson(HeadlessApp& app, const std::string& withToken) {
        Ok(app,
           json{{"cmd", "open_url"}, {"text", "quillora://open?LessonId=L101&token=" + withToken}}.dump());
        Ok(app, R"({"cmd":"until","name":"LessonSentenceObj#0","shown":true,"max_frames":3000})");
        Ok(app, R"({"cmd":"until","idle":true})");
    }
    // A follow-reading run of the whole lesson: one scored take, so one record, per sentence.
    void FollowReadAll(HeadlessApp& app) {
        Ok(app, R"({"cmd":"tap","name":"SetStoryUIBtn"})");
        Ok(app, R"({"cmd":"tap","name":"ToStartPractice"})");
        Ok(app, R"({"cmd":"until","name":"StoryRecordResultRoot","shown":true,"max_frames":20000})");
        // The last take's scoring and the first sending of its record.
        Ok(app, R"({"cmd":"until","idle":true,"max_frames":20000})");
    }
    // A second of the app's time, then until the sendings it started are answered (the clock
    // is virtual, the network is not).
    void Second(HeadlessApp& app) {
        Ok(app, R"({"cmd":"step","frames":30})");
        Ok(app, R"({"cmd":"until","idle":true})");
    }
    // Until the outbox is empty (at most ten minutes of the app's time: a record's next try is
    // set on the app's clock, which in a headless run goes faster than the wall clock's).
    void UntilSent(HeadlessApp& app) {
        for (int i = 0; i < 600 && WaitingRecords(dir.Path() / "app") != 0; ++i) Second(app);
    }
    void ExpectEachOnce(const std::vector<std::string>& ids) {
        EXPECT_EQ(ids.size(), sentences.size());
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size())
            << "a record stored twice";
        for (const auto& id : ids) EXPECT_FALSE(id.empty());
        EXPECT_EQ(WaitingRecords(dir.Path() / "app"), 0);
    }
};

class OutboxThroughTheCluster : public OutboxAgainstTheServices {
protected:
    Backend Which() const override { return Backend::ThroughNginx; }
};

// PostgreSQL stopped under the cluster: every record of a run is answered 503 and kept; the
// app is killed with them waiting; its next run, with the database back, sends each once.
TEST_F(OutboxThroughTheCluster, RecordsWaitingWhenTheAppIsKilledAreStoredOnceInItsNextRun) {
    const auto voice = Speak("Hello, this is my reading of the sentence.", "voice");
    {
        HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
        OpenLesson(app, token);
        ASSERT_EQ(cluster->Script({"stop-db"}), 0);
        FollowReadAll(app);
        for (int i = 0; i < 10; ++i) Second(app);  // sent again, and refused again
        EXPECT_EQ(WaitingRecords(dir.Path() / "app"), static_cast<int>(sentences.size()));
        EXPECT_EQ(app.Kill(SIGKILL), 128 + SIGKILL);
        EXPECT_EQ(app.StandardError().find("refused and dropped"), std::string::npos) << app.StandardError();
    }
    ASSERT_EQ(cluster->Script({"start-db"}), 0);
    EXPECT_TRUE(StoredIds(token).empty()) << "nothing was stored during the outage";
    EXPECT_EQ(WaitingRecords(dir.Path() / "app"), static_cast<int>(sentences.size()))
        << "all kept through the kill";
    HeadlessApp again(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
    OpenLesson(again, token);
    UntilSent(again);
    Ok(again, R"({"cmd":"quit"})");
    EXPECT_EQ(again.Finish(), 0);
    ExpectEachOnce(StoredIds(token));
}

// The learner's token revoked while a run is under way: its records are refused (401) and wait;
// a link with the learner's new token sends them, each once.
TEST_F(OutboxAgainstTheServices, RecordsRefusedForARevokedTokenGoWithTheNextLinksToken) {
    const auto voice = Speak("Hello, this is my reading of the sentence.", "voice");
    const std::string services = BinaryPath("quillora-services");
    const std::string data = (dir.Path() / "services").string();
    HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", voice.string()}, AppEnv());
    OpenLesson(app, token);
    ASSERT_EQ(testing::RunProgram({services, "--data", data, "token", "revoke", "--learner", "demo"}), 0);
    FollowReadAll(app);
    for (int i = 0; i < 20; ++i) Second(app);  // nothing goes again
    EXPECT_EQ(WaitingRecords(dir.Path() / "app"), static_cast<int>(sentences.size()));

    const auto printed = dir.Path() / "new-token";
    {
        ChildProcess add({services, "--data", data, "token", "add", "demo"}, {}, printed.string());
        ASSERT_EQ(add.Wait(), 0);
    }
    std::ifstream in(printed);
    std::string newToken;
    std::getline(in, newToken);
    ASSERT_FALSE(newToken.empty());
    EXPECT_TRUE(StoredIds(newToken).empty());
    OpenLesson(app, newToken);
    UntilSent(app);
    Ok(app, R"({"cmd":"quit"})");
    EXPECT_EQ(app.Finish(), 0);
    ExpectEachOnce(StoredIds(newToken));
    EXPECT_EQ(app.StandardError().find(newToken), std::string::npos) << "a token in the log";
}

}  // namespace
}  // namespace quillora
