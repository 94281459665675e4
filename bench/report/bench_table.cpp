// Reads the JSON of the benchmark programs of one `make bench` run and prints one table: each
// measure with its figure now, the reference it was measured beside, the target, and whether it
// holds. Measures whose benchmark did not run show "not run".
//
//     quillora_bench_table build-release/bench/*.json
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

// Every benchmark of the run by its name.
std::map<std::string, json> results;

// The benchmark whose name is `name` or `name` followed by "/" and its run's settings
// ("/iterations:3", "/real_time").
const json* Find(const std::string& name) {
    // The map is sorted and "/" sorts before digits and letters, so for a name made of those the
    // first key not less than it is the name itself or its first run with settings.
    // "BM_KeepHandOver" thus finds "BM_KeepHandOver/iterations:2000/manual_time".
    auto it = results.lower_bound(name);
    if (it == results.end()) return nullptr;
    // The slash is part of the comparison, so "BM_WriterCommit/1" would not take the entry of
    // "BM_WriterCommit/10000".
    if (it->first != name && it->first.compare(0, name.size() + 1, name + "/") != 0) return nullptr;
    // A benchmark that ended in SkipWithError counts as not run, so its partial figures never
    // reach the table.
    if (it->second.value("error_occurred", false)) return nullptr;
    // The pointer goes into the map's node, so it stays good as long as that entry is not erased
    // or overwritten; main fills the map before the rows are built.
    return &it->second;
}

// A figure the benchmark itself put in its state's counters; Google Benchmark writes these as
// plain fields of the entry, beside "real_time". No benchmark, no such field or a value that is
// not a number all give none, which later shows as a dash.
std::optional<double> Counter(const std::string& benchmark, const std::string& counter) {
    const json* b = Find(benchmark);
    if (b == nullptr || !b->contains(counter) || !(*b)[counter].is_number()) return std::nullopt;
    return (*b)[counter].get<double>();
}

// Real time of one iteration in `unit` ("ms", "us").
std::optional<double> Time(const std::string& benchmark, const std::string& unit) {
    const json* b = Find(benchmark);
    if (b == nullptr || !b->contains("real_time")) return std::nullopt;
    // How many of each unit make one second, used both to bring a time to seconds and to take it
    // out again. A unit missing here makes at() throw.
    static const std::map<std::string, double> perSecond = {{"ns", 1e9}, {"us", 1e6}, {"ms", 1e3}, {"s", 1}};
    // Goes through seconds, so the unit a benchmark reports in need not be the one its row shows:
    // 850 us is 850 / 1e6 = 0.00085 s, and times 1e3 that is 0.85 ms.
    const double seconds = (*b)["real_time"].get<double>() / perSecond.at(b->value("time_unit", "ns"));
    return seconds * perSecond.at(unit);
}

// Prints about three significant digits by giving smaller numbers more decimals: 123.4 becomes
// "123", 12.34 "12.3", 1.234 "1.23" and 0.0751 "0.075". The size is judged on the absolute value,
// so a negative number gets the same precision.
std::string Number(double v) {
    char text[32];
    const double a = std::fabs(v);
    std::snprintf(text, sizeof text, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f", v);
    return text;
}

// Joins the figures of one cell and writes the unit once at the end. With "ms", the values 1.5,
// none, 30 give "1.50 / – / 30.0 ms", so each figure keeps its place in the order the row's title
// names.
std::string Figures(const std::vector<std::optional<double>>& values, const std::string& unit) {
    // With no figure at all the cell is a single dash without a unit; an empty list ends here too.
    if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); })) return "–";
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += " / ";
        out += values[i] ? Number(*values[i]) : "–";
    }
    return out + (unit.empty() ? "" : " " + unit);
}

// One line of the table, with its cells already formatted as text. The verdict is kept apart from
// the target because the target is only words for the reader: a limit changed in one must be
// changed in the other as well.
struct Row {
    std::string measure;
    std::string now;
    std::string reference;
    std::string target;
    std::optional<bool> holds;  // none: not run, or nothing to hold
};

// The verdict for targets of the "at most" kind; a value equal to its limit holds. Values and
// limits are paired by position, and when there are fewer limits the last one serves the remaining
// values, so {8} covers three figures. The limits must not be empty.
std::optional<bool> AllAtMost(const std::vector<std::optional<double>>& values,
                              const std::vector<double>& limits) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values are judged in order and the first missing or too large one decides: with limits
        // 40, 45, 60, the values 38, 47, none give false, while none, 47 gives none.
        if (!values[i]) return std::nullopt;
        if (*values[i] > limits[i < limits.size() ? i : limits.size() - 1]) return false;
    }
    return true;
}

// Divides the first argument by the second. For two times, a result above 1 means the second is
// the faster; for two rates, it means the first is. A missing figure or a divisor of zero or less
// gives none, so no infinity reaches the table.
std::optional<double> Ratio(std::optional<double> reference, std::optional<double> ours) {
    if (!reference || !ours || *ours <= 0) return std::nullopt;
    return *reference / *ours;
}

// Builds the table in the order it is printed. A row is added whether or not its benchmark ran,
// and missing figures come through as dashes and an empty verdict. It reads the collected results,
// so these must be complete before the call.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    const auto peak = [](const char* stage) {
        return Counter(std::string("BM_PeakMemory/") + stage, "peak_MB");
    };

    // The real programs measured from outside (quillora_binary_bench), beside the harness's
    // figures of the same measure where it has one.
    const auto binary = [](const std::string& benchmark, const char* counter) {
        return Counter("BM_Binary" + benchmark, counter);
    };
    const auto binaryTitle = binary("Title", "peak_MB");
    rows.push_back({"real app (headless, from outside): peak RSS, title scene", Figures({binaryTitle}, "MB"),
                    "harness " + Figures({peak("title")}, "MB"), "≤ 25 MB", AllAtMost({binaryTitle}, {25})});
    const auto libraries = binary("Title", "libraries");
    const auto player = binary("Title", "video_library_mapped");
    rows.push_back({"real app: shared libraries mapped before a video opens", Figures({libraries}, ""),
                    !player        ? ""
                    : *player == 0 ? "no video library"
                                   : "the video library is mapped",
                    "≤ 80, none of the video library", [&]() -> std::optional<bool> {
                        // Both counters are needed for a verdict. The library count alone could
                        // pass while nothing is known about the video library.
                        if (!libraries || !player) return std::nullopt;
                        return *libraries <= 80 && *player == 0;
                    }()});
    for (const char* format : {"16m32", "22m64", "44s128"}) {
        const std::string f = format;
        const std::vector<std::optional<double>> peaks = {binary("Lesson/50_" + f, "peak_MB"),
                                                          binary("Lesson/200_" + f, "peak_MB")};
        // Only the heaviest of the three formats has a target. The other two rows leave both the
        // target and the verdict empty, which main prints as a blank and not as "not run".
        const bool target = f == "44s128";
        rows.push_back({"real app: peak RSS, 50 / 200 rows of " + f + " clips", Figures(peaks, "MB"),
                        "rows with audio " + Figures({binary("Lesson/50_" + f, "rows_with_audio"),
                                                      binary("Lesson/200_" + f, "rows_with_audio")},
                                                     ""),
                        target ? "≤ 40 / 50 MB" : "", target ? AllAtMost(peaks, {40, 50}) : std::nullopt});
    }
    // The same counter of the 200-row lesson in each of the three clip formats, in the order the
    // row's title lists them.
    const auto loadFrames = [&](const char* counter) {
        return std::vector<std::optional<double>>{binary("Lesson/200_16m32", counter),
                                                  binary("Lesson/200_22m64", counter),
                                                  binary("Lesson/200_44s128", counter)};
    };
    // The target is held against the main thread's CPU time. The wall time, which also includes
    // waiting and other processes' work, is only shown beside it.
    const auto binaryLoad = loadFrames("worst_frame_cpu_ms");
    rows.push_back({"real app: worst frame while 200 rows load, 16m32 / 22m64 / 44s128 (main thread's CPU)",
                    Figures(binaryLoad, "ms"),
                    "wall time of a step " + Figures(loadFrames("worst_frame_wall_ms"), "ms") + "; harness " +
                        Figures({Counter("BM_PeakMemory/lesson200", "worst_frame_cpu_ms")}, "ms"),
                    "≤ 8 ms", AllAtMost(binaryLoad, {8})});
    const auto big = [&](const char* counter) { return binary("Lesson/500_44s128", counter); };
    const auto bigRows = big("rows_with_audio");
    // The three figures have different units, so the cell gets none and the text beside it names
    // them in order.
    rows.push_back({"real app: a 500-row lesson (44s128): rows with audio, worst frame (CPU), peak RSS",
                    Figures({bigRows, big("worst_frame_cpu_ms"), big("peak_MB")}, ""),
                    "rows / ms / MB; wall " + Figures({big("worst_frame_wall_ms")}, "ms"), "500 / ≤ 8 / ≤ 70",
                    [&]() -> std::optional<bool> {
                        const auto worst = big("worst_frame_cpu_ms");
                        const auto mb = big("peak_MB");
                        if (!bigRows || !worst || !mb) return std::nullopt;
                        // The row count is a lower limit and the other two are upper limits, which
                        // AllAtMost cannot express together. A run in which only 480 rows got
                        // their audio fails even if it was quick and small.
                        return *bigRows >= 500 && *worst <= 8 && *mb <= 70;
                    }()});
    const auto binaryFirst = binary("StartToFirstFrame", "first_frame_ms");
    rows.push_back({"real app: start to first frame", Figures({binaryFirst}, "ms"),
                    "--help alone " + Figures({binary("StartToFirstFrame", "bare_start_ms")}, "ms"),
                    "≤ 30 ms", AllAtMost({binaryFirst}, {30})});
    const auto firstPicture = Counter("BM_VideoFirstPicture", "first_picture_ms");
    rows.push_back({"video card: first picture after opening, library loading included",
                    Figures({firstPicture}, "ms"),
                    "threads left after closing " +
                        Figures({Counter("BM_VideoFirstPicture", "threads_after_close")}, ""),
                    "≤ 300 ms", AllAtMost({firstPicture}, {300})});
    const std::vector<std::optional<double>> desktop = {Counter("BM_DesktopLesson/22m64", "peak_MB"),
                                                        Counter("BM_DesktopLesson/44s128", "peak_MB")};
    rows.push_back({"desktop window with a 50-row lesson, 22m64 / 44s128 clips (peak RSS)",
                    Figures(desktop, "MB"), "", "≤ 45 MB", AllAtMost(desktop, {45})});
    const auto rest = [](const char* counter) { return Counter("BM_DesktopAtRest", counter); };
    // Four screens in the order of the row's title; each must stay under the limit by itself, they
    // are not averaged.
    const std::vector<std::optional<double>> resting = {
        rest("list_cpu_percent"), rest("role_play_waiting_cpu_percent"),
        rest("follow_read_waiting_cpu_percent"), rest("follow_read_result_cpu_percent")};
    rows.push_back(
        {"desktop CPU at rest: lesson list / role-play waiting / follow-read waiting / its result",
         Figures(resting, "% of a core"),
         "lesson list, 50 rows " + Figures({Counter("BM_DesktopLesson/22m64", "idle_cpu_percent"),
                                            Counter("BM_DesktopLesson/44s128", "idle_cpu_percent")},
                                           "%"),
         "< 1 %", AllAtMost(resting, {0.99})});

    const auto title = peak("title");
    rows.push_back({"peak RSS, headless app, title scene", Figures({title}, "MB"), "", "≤ 25 MB",
                    AllAtMost({title}, {25})});

    // Paired by position with the limits 40, 45 and 60, so the order of the stages here must
    // follow the order of the limits.
    const std::vector<std::optional<double>> lesson = {peak("lesson12"), peak("lesson50"), peak("lesson200")};
    rows.push_back({"peak RSS, lesson open, 12 / 50 / 200 rows with clips", Figures(lesson, "MB"), "",
                    "≤ 40 / 45 / 60 MB", AllAtMost(lesson, {40, 45, 60})});
    const std::vector<std::optional<double>> record = {peak("record12"), peak("record50"), peak("record200")};
    rows.push_back({"peak RSS, the same with a 5 s recording scored", Figures(record, "MB"), "",
                    "≤ 40 / 45 / 60 MB", AllAtMost(record, {40, 45, 60})});

    const auto stageCounter = [](const char* stage, const char* counter) {
        return Counter(std::string("BM_PeakMemory/") + stage, counter);
    };
    // CPU and wall time are collected for the same three stages in the same order, so the two
    // cells of the row can be read against each other. Only the CPU figures are judged.
    const std::vector<std::optional<double>> loadCpu = {stageCounter("lesson12", "worst_frame_cpu_ms"),
                                                        stageCounter("lesson50", "worst_frame_cpu_ms"),
                                                        stageCounter("lesson200", "worst_frame_cpu_ms")};
    const std::vector<std::optional<double>> loadWall = {stageCounter("lesson12", "worst_frame_wall_ms"),
                                                         stageCounter("lesson50", "worst_frame_wall_ms"),
                                                         stageCounter("lesson200", "worst_frame_wall_ms")};
    rows.push_back({"worst frame while a lesson loads, 12 / 50 / 200 rows (main thread's CPU time)",
                    Figures(loadCpu, "ms"), "real time " + Figures(loadWall, "ms"), "≤ 8 ms",
                    AllAtMost(loadCpu, {8})});
    const auto canned = [](const char* rows) {
        return Counter(std::string("BM_LessonWorstLoadingFrame/") + rows, "worst_frame_cpu_ms");
    };
    const std::vector<std::optional<double>> cannedLoad = {canned("12"), canned("50"), canned("200")};
    rows.push_back({"worst loading frame, canned replies, every clip arriving in one frame",
                    Figures(cannedLoad, "ms"), "", "≤ 8 ms", AllAtMost(cannedLoad, {8})});

    const std::vector<std::optional<double>> idle = {Time("BM_LessonIdleFrame/12", "us"),
                                                     Time("BM_LessonIdleFrame/50", "us"),
                                                     Time("BM_LessonIdleFrame/200", "us")};
    // Taken from the 200-row run only; the timings of the smaller lessons have no layout figure
    // beside them.
    const auto layouts = Counter("BM_LessonIdleFrame/200", "layouts_per_frame");
    rows.push_back({"idle frame, lesson scene, 12 / 50 / 200 rows", Figures(idle, "µs"),
                    !layouts        ? ""
                    : *layouts == 0 ? "no layout pass"
                                    : Number(*layouts) + " layout passes a frame",
                    "≤ 20 µs, no layout", [&]() -> std::optional<bool> {
                        if (!idle[2] || !layouts) return std::nullopt;
                        // The verdict rests on the 200-row lesson: its time must be within 20 µs
                        // and its layout count exactly zero. The 12 and 50 row times are shown for
                        // comparison.
                        return *idle[2] <= 20 && *layouts == 0;
                    }()});
    const std::vector<std::optional<double>> arrives = {Time("BM_LessonFrameAudioArrives/12", "ms"),
                                                        Time("BM_LessonFrameAudioArrives/50", "ms"),
                                                        Time("BM_LessonFrameAudioArrives/200", "ms")};
    rows.push_back({"frame in which a row's audio arrives, 12 / 50 / 200 rows", Figures(arrives, "ms"), "",
                    "≤ 8 ms", AllAtMost(arrives, {8})});

    // The number is the benchmark's argument, which picks the clip, and the text is how the row
    // names that clip. Each pair gives one row.
    for (const auto& [arg, name] :
         {std::pair{"0", "lesson clip (16 kHz mono)"}, std::pair{"1", "44.1 kHz stereo"}}) {
        const std::string a = arg;
        const auto rate = [&](const char* benchmark) {
            return Counter(std::string(benchmark) + "/" + a, "decoded_s_per_cpu_s");
        };
        const auto check = rate("BM_Mp3Decode");
        const auto playing = rate("BM_Mp3DecodeWhilePlaying");
        const auto alone = rate("BM_Mp3DecodeLibraryAlone");
        // These are rates, seconds of audio per CPU second, so more is better and the playing path
        // goes on top: 900 while playing against 1000 for the library alone gives 0.9, which just
        // holds.
        const auto ratio = Ratio(playing, alone);
        rows.push_back({std::string("MP3 decoding in this process, ") + name +
                            ": playing from the compressed clip vs the library alone",
                        ratio ? Number(*ratio) + "×" : "not run",
                        Figures({check, playing, alone},
                                "s of audio per CPU s (arrival check, frames only / playing / library)"),
                        "≥ 0.9×", ratio ? std::optional<bool>(*ratio >= 0.9) : std::nullopt});
    }
    // Shown for information: with an empty target and no verdict, main leaves the last cell blank.
    rows.push_back(
        {"the mpg123 program: start-up alone, and decoding the lesson clip / 44.1 kHz stereo whole",
         Figures({Time("BM_Mp3CommandLineStartUp", "ms")}, "ms"),
         Figures({Time("BM_Mp3DecodeCommandLine/0", "ms"), Time("BM_Mp3DecodeCommandLine/1", "ms")}, "ms"),
         "", std::nullopt});

    const auto save = Time("BM_WavSave", "us");
    const auto write = Time("BM_WavPlainWrite", "us");
    // Both are times, so the plain write goes on top: 200 µs for the write and 250 µs for the save
    // give 0.8×, and a figure above 1 would mean the save is the faster.
    const auto wav = Ratio(write, save);
    rows.push_back({"WAV save of a 10 s recording vs write() of its bytes",
                    wav ? Number(*wav) + "×" : "not run", Figures({save, write}, "µs (save / write)"), "",
                    std::nullopt});

    for (const char* n : {"20", "500"}) {
        const auto records = Time(std::string("BM_ReadLessonModule/") + n, "us");
        const auto parse = Time(std::string("BM_ParseLessonModuleJson/") + n, "us");
        // Times again, with the plain parse on top: a figure above 1 means that reading into
        // records takes less time than json::parse alone.
        const auto r = Ratio(parse, records);
        rows.push_back({std::string("lesson module of ") + n + " rows: JSON records vs plain json::parse",
                        r ? Number(*r) + "×" : "not run", Figures({records, parse}, "µs (records / parse)"),
                        "", std::nullopt});
    }

    // The three whole times and the two longest slices are judged in one call below. Its limits
    // are matched by position, 500 ms for each of the first three and 8 ms for the last two, so a
    // figure added here needs its limit at the same place.
    const auto stretch = Time("BM_TimeStretch10s/0", "ms");
    const auto stretchStereo = Time("BM_TimeStretch10s/1", "ms");
    const auto stretchMp3 = Time("BM_TimeStretch10s/2", "ms");
    const auto stretchSlice = Counter("BM_TimeStretch10s/1", "longest_slice_ms");
    const auto stretchMp3Slice = Counter("BM_TimeStretch10s/2", "longest_slice_ms");
    rows.push_back({"slowing a 10 s model clip to 0.75×, 16 kHz mono / 44.1 kHz stereo / the same as MP3",
                    Figures({stretch, stretchStereo, stretchMp3}, "ms"),
                    "longest slice " + Figures({stretchSlice, stretchMp3Slice}, "ms"),
                    "≤ 500 ms, no slice > 8 ms",
                    AllAtMost({stretch, stretchStereo, stretchMp3, stretchSlice, stretchMp3Slice},
                              {500, 500, 500, 8, 8})});
    const auto meter = Time("BM_LevelMeterFrame", "us");
    const auto meterInScene = Time("BM_RecordLevelMeterInFrame", "us");
    rows.push_back(
        {"the level meter's work in a frame while recording (16 kHz capture / in the lesson scene)",
         Figures({meter, meterInScene}, "µs"), "", "≤ 20 µs", AllAtMost({meter, meterInScene}, {20, 20})});
    // The benchmark uses manual time, which the library reports as the real time, so this is the
    // Keep call alone without the Flush after it. It is read in µs, hence a limit of 1000 for the
    // 1 ms target.
    const auto keep = Time("BM_KeepHandOver", "us");
    rows.push_back({"storing a take: the frame's hand-over to the keeper", Figures({keep}, "µs"),
                    "the writer's commit, off the frame, on an empty store / 10,000 takes " +
                        Figures({Time("BM_WriterCommit/0", "ms"), Time("BM_WriterCommit/10000", "ms")}, "ms"),
                    "≤ 1 ms", AllAtMost({keep}, {1000})});

    const auto first = Counter("BM_StartToFirstFrame", "first_frame_ms");
    const auto bare = Counter("BM_StartToFirstFrame", "bare_start_ms");
    rows.push_back({"start to first frame (headless app)", Figures({first}, "ms"),
                    "the program starting alone " + Figures({bare}, "ms"), "≤ 50 ms",
                    AllAtMost({first}, {50})});

    // The reference backend (quillora_services_bench).
    const auto lessonGet = Counter("BM_LessonGetVsStatic", "ratio");
    rows.push_back({"lesson GET, 32 connections, vs the same bytes from the static route",
                    Figures({lessonGet}, "×"),
                    Figures({Counter("BM_LessonGetVsStatic", "lesson_per_s"),
                             Counter("BM_LessonGetVsStatic", "static_per_s")},
                            "requests/s"),
                    "≥ 0.5×", lessonGet ? std::optional<bool>(*lessonGet >= 0.5) : std::nullopt});
    const auto learners = Counter("BM_LessonGetManyLearners", "ratio");
    rows.push_back({"lesson GET with 10,001 learners vs with 1", Figures({learners}, "×"),
                    Figures({Counter("BM_LessonGetManyLearners", "many_per_s"),
                             Counter("BM_LessonGetManyLearners", "one_per_s")},
                            "requests/s"),
                    "≥ 0.9×", learners ? std::optional<bool>(*learners >= 0.9) : std::nullopt});

    // The reference backend's real binary from outside (quillora_cluster_bench, wrk and /proc).
    const auto vsNginx = Counter("BM_LessonGetVsNginxStatic", "ratio");
    rows.push_back(
        {"lesson GET, the real binary, vs nginx serving the same bytes as a file (wrk, 32 connections)",
         Figures({vsNginx}, "×"),
         Figures({Counter("BM_LessonGetVsNginxStatic", "lesson_per_s"),
                  Counter("BM_LessonGetVsNginxStatic", "static_per_s")},
                 "requests/s") +
             ", " +
             Figures({Counter("BM_LessonGetVsNginxStatic", "lesson_cpu_us"),
                      Counter("BM_LessonGetVsNginxStatic", "static_cpu_us")},
                     "µs CPU each"),
         "≥ 0.6×", vsNginx ? std::optional<bool>(*vsNginx >= 0.6) : std::nullopt});
    const auto pages = Counter("BM_RecordPages", "pages_per_s");
    const auto pagesRss = Counter("BM_RecordPages", "peak_rss_MB");
    rows.push_back(
        {"Learner/Records, pages of 100, 16 connections; peak RSS with 64 pages of 1000 at once too",
         Figures({pages}, "requests/s") + ", " + Figures({pagesRss}, "MB"),
         "one connection " + Figures({Counter("BM_RecordPages", "one_connection_per_s")}, "requests/s"),
         "≥ 8000 requests/s, ≤ 100 MB", [&]() -> std::optional<bool> {
             if (!pages || !pagesRss) return std::nullopt;
             // Throughput has a lower limit and memory an upper one, and both must hold: 9000
             // requests/s with a peak of 120 MB is a "no".
             return *pages >= 8000 && *pagesRss <= 100;
         }()});
    const auto cluster = Counter("BM_LessonGetsBehindNginx", "ratio");
    rows.push_back(
        {"lesson GETs through nginx and 2 API replicas vs one replica direct (wrk, 64 connections)",
         Figures({cluster}, "×"),
         Figures({Counter("BM_LessonGetsBehindNginx", "cluster_per_s"),
                  Counter("BM_LessonGetsBehindNginx", "direct_one_per_s")},
                 "requests/s"),
         "≥ 1.2×", cluster ? std::optional<bool>(*cluster >= 1.2) : std::nullopt});
    // Counts failures, so a missing counter must stay apart from zero: without a result the
    // verdict is none, and only a reported 0 passes.
    const auto refused = Counter("BM_SixHundredClientsBehindNginx", "not_200");
    rows.push_back({"600 clients from 600 addresses through nginx and 2 replicas: replies other than 200",
                    Figures({refused}, ""),
                    Figures({Counter("BM_SixHundredClientsBehindNginx", "requests")}, "requests") + ", " +
                        Figures({Counter("BM_SixHundredClientsBehindNginx", "status_503")}, "of them 503"),
                    "0", refused ? std::optional<bool>(*refused == 0) : std::nullopt});
    // The same outage twice: clients that post once (what the outbox saves), then the app's own
    // record senders.
    rows.push_back(
        {"64 clients posting each record once through a 6 s PostgreSQL outage: records lost / stored twice",
         Figures({Counter("BM_RecordsThroughADatabaseOutage", "lost"),
                  Counter("BM_RecordsThroughADatabaseOutage", "stored_twice")},
                 ""),
         Figures({Counter("BM_RecordsThroughADatabaseOutage", "made"),
                  Counter("BM_RecordsThroughADatabaseOutage", "answered_503")},
                 "made / answered 503"),
         "", std::nullopt});
    // Unlike the row before, this one has a target: nothing lost and nothing stored twice. Both
    // counters must be there, since sending again could cure the losses and still leave
    // duplicates.
    const auto lost = Counter("BM_RecordsThroughADatabaseOutageWithTheOutbox", "lost");
    const auto twice = Counter("BM_RecordsThroughADatabaseOutageWithTheOutbox", "stored_twice");
    rows.push_back({"64 apps with their outbox through the same outage: records lost / stored twice",
                    Figures({lost, twice}, ""),
                    Figures({Counter("BM_RecordsThroughADatabaseOutageWithTheOutbox", "made"),
                             Counter("BM_RecordsThroughADatabaseOutageWithTheOutbox", "sent_again")},
                            "made / sent again") +
                        ", " +
                        Figures({Counter("BM_RecordsThroughADatabaseOutageWithTheOutbox", "drain_s")},
                                "s to send the last"),
                    "0 / 0", [&]() -> std::optional<bool> {
                        if (!lost || !twice) return std::nullopt;
                        return *lost == 0 && *twice == 0;
                    }()});

    // Processing time relative to the length of the audio, so lower is better: 0.075 means 10 s of
    // speech scored in 0.75 s.
    const auto rtf = Counter("BM_ScoreOnOneCore", "real_time_factor");
    rows.push_back({"scorer real-time factor, one core", Figures({rtf}, ""), "", "≤ 0.075 (keep)",
                    AllAtMost({rtf}, {0.075})});
    const auto phonesRtf = Counter("BM_ScoreWithPhonesOnOneCore", "real_time_factor");
    rows.push_back({"scorer real-time factor with the phones judged, one core", Figures({phonesRtf}, ""), "",
                    "≤ 0.06", AllAtMost({phonesRtf}, {0.06})});
    return rows;
}

// Takes the first "model name" line, as Linux on x86 lists one for each logical processor. If the
// file cannot be read or has no such line, the loop ends and the fallback text is returned.
std::string Cpu() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The value follows the colon and one space, so the text starts two characters after the
        // colon.
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown CPU";
}

}  // namespace

// Collects the benchmarks of all the files named on the command line into one map, then prints the
// machine and the table. The map has to be full before Rows is called, because a row may draw on
// several benchmark programs. Without arguments the table is still printed, with no figures.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        // With exceptions turned off, a file that is missing, empty or cut short gives a discarded
        // value, so one bad file is reported on stderr and the others still count.
        const json j = json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.contains("benchmarks")) {
            std::fprintf(stderr, "%s: not a benchmark result\n", argv[i]);
            continue;
        }
        // Entries are keyed by name, so when two files or two repetitions carry the same name the
        // later one replaces the earlier.
        for (const json& b : j["benchmarks"]) results[b.value("name", "")] = b;
    }
    std::printf("Machine: %s, %u cores\n\n", Cpu().c_str(), std::thread::hardware_concurrency());
    // The table is Markdown: the second line separates the header from the rows.
    std::printf("| measure | now | beside it | target | holds |\n|---|---|---|---|---|\n");
    for (const Row& r : Rows()) {
        // No verdict prints as "not run" where the row has a target and as a blank where it has
        // none. A missed target is set in bold so that it stands out.
        const char* holds = !r.holds ? (r.target.empty() ? "" : "not run") : *r.holds ? "yes" : "**no**";
        std::printf("| %s | %s | %s | %s | %s |\n", r.measure.c_str(), r.now.c_str(), r.reference.c_str(),
                    r.target.c_str(), holds);
    }
    // The status does not depend on the verdicts: a missed target or a skipped file still ends
    // with 0, so a script has to read the table itself.
    return 0;
}
