#include "bench/app/lesson_server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/platform/audio/audio_fixtures.hpp"

namespace quillora::bench {

using nlohmann::json;

namespace {

// Voiced stretches with pauses and some breath noise: a spoken sentence as far as an MP3
// encoder and decoder care.
std::vector<float> SpeechLike(double seconds, int rate, unsigned seed) {
    // The fixed seed repeats the same noise sequence on each run, so a clip's input does not
    // change between benchmarks.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    constexpr double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Swings between 0 and 1; near 0 only the noise is left, which makes the pauses.
        const double syllable = 0.5 + 0.5 * std::sin(2 * pi * 3.1 * t);  // about three a second
        const double pitch = 140 + 20 * std::sin(2 * pi * 0.7 * t);
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * pi * pitch * h * t) / h;
        // The harmonic weights 1 + 1/2 + ... + 1/6 add up to 2.45, so the voiced part stays under
        // 0.18 * 2.45 = 0.44, leaving room for the noise within the -1 to 1 range.
        out[i] = static_cast<float>(0.18 * syllable * v) + noise(random);
    }
    return out;
}

const char* const Sentences[] = {
    "Excuse me, could you tell me how to get to the train station from here?",
    "I usually take the bus to work, but today I decided to walk.",
    "We moved into the apartment next door last weekend.",
    "Would you like to come over for dinner on Friday evening?",
    "The museum is closed on Mondays, so let's go on Tuesday instead.",
    "She has been learning to play the piano since she was six years old.",
    "Do you know where the nearest supermarket is? It should be just around the corner.",
    "Thank you so much for helping me carry these boxes upstairs.",
};

}  // namespace

const std::vector<ClipFormat>& ClipFormats() {
    // The names double as URL path segments, which the routes match with \w+, so a new name may
    // hold only letters, digits and underscores.
    static const std::vector<ClipFormat> formats = {
        {"16m32", 16000, 1, 32}, {"22m64", 22050, 1, 64}, {"44s128", 44100, 2, 128}};
    return formats;
}

std::vector<std::vector<std::uint8_t>> LessonClips(int count) {
    return LessonClips({"", 16000, 1, 40}, count);
}

std::vector<std::vector<std::uint8_t>> LessonClips(const ClipFormat& format, int count) {
    std::vector<std::vector<std::uint8_t>> clips;
    for (int i = 0; i < count; ++i) {
        // Lengths spread evenly from 3.0 to 6.2 seconds: five clips last 3.0, 3.8, 4.6, 5.4 and
        // 6.2. The max avoids dividing by zero for a single clip.
        const double seconds = 3.0 + 3.2 * i / std::max(1, count - 1);
        std::vector<float> voice = SpeechLike(seconds, format.rate, static_cast<unsigned>(i));
        if (format.channels == 2) {
            // A studio recording: the same voice on both sides, one a little quieter.
            std::vector<float> stereo(voice.size() * 2);
            for (std::size_t k = 0; k < voice.size(); ++k) {
                // Samples are interleaved left, right, so 48000 mono samples become 96000 floats.
                stereo[2 * k] = voice[k];
                stereo[2 * k + 1] = 0.9f * voice[k];
            }
            voice = std::move(stereo);
        }
        clips.push_back(testing::EncodeMp3(voice, format.channels, format.rate, format.kbps));
    }
    return clips;
}

std::string LessonHeaderJson(const std::string& lessonId) {
    // The module id is "M-" plus the lesson id, so lesson "rows200-22m64" leads to module
    // "M-rows200-22m64", which the module route parses for its row count and format.
    const json data = {{"id", lessonId},
                       {"name", "benchmark"},
                       {"name_i18N", json::array({{{"language", "zh-TW"}, {"value", "新鄰居"}}})},
                       {"modules", json::array({{{"id", "M-" + lessonId}, {"type", "speak"}}})}};
    return json{{"data", data}, {"code", 0}, {"status", "ok"}, {"message", ""}}.dump();
}

std::string LessonRowText(int index) {
    // Wraps around the eight sentences, so row 8 repeats row 0.
    return Sentences[static_cast<std::size_t>(index) % std::size(Sentences)];
}

// The row number and ".mp3" are appended straight to mediaBase, so it must end in a slash. Each
// row gets a 5000-wide time slot with the last 400 left free: row 2 runs from 10000 to 14600.
std::string LessonModuleJson(int rows, const std::string& mediaBase) {
    json sentences = json::array();
    for (int i = 0; i < rows; ++i) {
        const std::string text = LessonRowText(i);
        sentences.push_back(
            {{"no", i + 1},
             {"name", i % 2 == 0 ? "Amy" : "Ben"},
             {"name_i18N", json::array({{{"language", "zh-TW"}, {"value", "艾咪"}}})},
             {"text", text},
             {"text_i18N", json::array({{{"language", "zh-TW"}, {"value", "請問火車站怎麼走？"}}})},
             {"isFirst", i == 0},
             {"audio", mediaBase + std::to_string(i) + ".mp3"},
             {"timeCode_Normal", {{"begin", i * 5000}, {"end", i * 5000 + 4600}}}});
    }
    const json data = {{"type", "Dialog"}, {"id", "M"}, {"lesson_Id", "1"}, {"sentences", sentences}};
    return json{{"data", data}, {"code", 0}, {"status", "ok"}, {"message", nullptr}}.dump();
}

struct LessonServer::Impl {
    // httplib keeps its listening socket to itself; a burst of 200 connections overflows its
    // queue of five.
    struct Server : httplib::Server {
        // Calling listen again on a listening socket replaces its backlog, so this has to come
        // after the bind. The system may cap the 256.
        void DeepenListenQueue() { ::listen(svr_sock_, 256); }
    };
    Server server;
    std::thread thread;
    int port = 0;
    std::vector<std::vector<std::uint8_t>> clips = LessonClips();
    // By format name, made on first use.
    std::mutex formatsMutex;
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> formatClips;

    // The index wraps, so there may be more rows than clips. The returned pointer stays good after
    // the lock is released, because map nodes do not move and entries are never erased or changed.
    // Returns null for an unknown format.
    const std::vector<std::uint8_t>* Clip(const std::string& format, std::size_t i) {
        if (format.empty()) return &clips[i % clips.size()];
        std::lock_guard lock(formatsMutex);
        auto it = formatClips.find(format);
        if (it == formatClips.end()) {
            const auto& all = ClipFormats();
            const auto f =
                std::find_if(all.begin(), all.end(), [&](const ClipFormat& c) { return c.name == format; });
            if (f == all.end()) return nullptr;
            // Encoding happens under the lock, so simultaneous first requests for a format encode
            // it once and the others wait for the result.
            it = formatClips.emplace(format, LessonClips(*f)).first;
        }
        return &it->second[i % it->second.size()];
    }
};

LessonServer::LessonServer() : impl_(std::make_unique<Impl>()) {
    Impl& p = *impl_;
    // httplib takes ownership of the pool and deletes it.
    p.server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    p.server.set_tcp_nodelay(true);
    // One request per connection: a kept-alive connection holds a worker, and 200 rows ask at once.
    p.server.set_keep_alive_max_count(1);
    p.server.Get(R"(/api/Lesson/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(LessonHeaderJson(req.matches[1]), "application/json");
    });
    p.server.Get(R"(/api/LessonModule/M-rows(\d+)(?:-(\w+))?)", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
        // An absent suffix gives an empty string. "M-rows200-22m64" yields 200 rows with audio
        // under media/22m64/, while "M-rows200" uses media/ directly.
        const std::string format = req.matches[2];
        res.set_content(LessonModuleJson(std::stoi(req.matches[1]),
                                         Base() + "media/" + format + (format.empty() ? "" : "/")),
                        "application/json");
    });
    p.server.Get(
        R"(/media/(?:(\w+)/)?(\d+)\.mp3)", [&p](const httplib::Request& req, httplib::Response& res) {
            const auto* clip = p.Clip(req.matches[1], static_cast<std::size_t>(std::stoi(req.matches[2])));
            if (clip == nullptr) {
                res.status = 404;
                return;
            }
            res.set_content(reinterpret_cast<const char*>(clip->data()), clip->size(), "audio/mpeg");
        });
    p.server.Post(R"(/ers/ERS)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"Id":"1","AudioUrl":"","ImageUrl":"","Score":85.0,"WordScores":[85.0]})",
                        "application/json");
    });
    p.server.Post(R"(/api/LessonModule/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"code":0,"status":"ok"})", "application/json");
    });
    p.port = p.server.bind_to_any_port("127.0.0.1");
    // Throwing here, before the thread starts, leaves no running thread to join.
    if (p.port <= 0) throw std::runtime_error("lesson server: cannot bind");
    p.server.DeepenListenQueue();
    // listen_after_bind blocks until the server stops, hence its own thread. The port is already
    // stored, so handlers can build URLs from it. Waiting for is_running lets callers connect at
    // once and means stop() finds a running server.
    p.thread = std::thread([&p] { p.server.listen_after_bind(); });
    while (!p.server.is_running()) std::this_thread::yield();
}

LessonServer::~LessonServer() {
    // stop() makes the listening call return; the join must finish before impl_ is freed, since
    // the handlers and the thread still refer to it.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int LessonServer::Port() const { return impl_->port; }

std::string LessonServer::Base() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

}  // namespace quillora::bench
