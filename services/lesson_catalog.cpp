/*
 * Reads a directory of lesson files into ready-made JSON replies and a table of the speech jobs
 * behind their audio. Load sorts the files and passes each to ReadLesson, which validates the
 * content, assigns voices, times the sentences and notes which JSON fields hold media addresses.
 * Those addresses are kept as relative paths; LessonData copies the stored module and puts the
 * caller's base URL in front of them. Media finds the job for such a path. One bad file fails the
 * whole load, so the lookups need no checks of their own on the content.
 */
#include "services/lesson_catalog.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "services/speech_lengths.hpp"
#include "services/speech_synth.hpp"

namespace quillora::services {
namespace {

// Between sentences of the whole-lesson audio: long enough to hear a new line begin.
constexpr int kModulePauseMs = 700;
// The slow reading: each sentence takes this much longer than at the voice's pace (about 70 % of
// the speed), with a longer pause to follow in.
constexpr int kSlowPacePercent = 140;
constexpr int kSlowPauseMs = 1000;

// Header fields live in the lesson reply; "voices" is the service's own and is never sent.
constexpr std::string_view kHeaderKeys[] = {"name",  "name_i18N",  "cover",
                                            "level", "isFavorite", "moduleType"};
constexpr std::string_view kServiceKeys[] = {"voices"};
// The module reply's fields in the order the app's record declares them.
constexpr std::string_view kModuleKeys[] = {
    "type",       "id",    "lesson_Id", "updateTime", "createTime", "sentences", "vocabularies",
    "highlights", "video", "audio",     "slowAudio",  "explAudio",  "explVideo"};

// Tells ReadLesson which content keys already have a place, so that the rest can be passed through
// to the module reply.
template <std::size_t N>
bool OneOf(std::string_view key, const std::string_view (&keys)[N]) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Ids travel unescaped in addresses and name media folders: keep them to a safe alphabet.
bool IsSafeId(const OrderedJson& value) {
    if (!value.is_string()) return false;
    const auto& id = value.get_ref<const std::string&>();
    // The leading letter or digit rules out "..", and the alphabet below has no slash, so an id
    // stays a single path component. The cast matters: isalnum is undefined for a negative char.
    if (id.empty() || id.size() > 64 || !std::isalnum(static_cast<unsigned char>(id.front()))) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

// Asks for a JSON integer: 3.0 is a floating-point value and is refused, as is 2147483648, one
// past the upper limit.
bool IsInt32(const OrderedJson& value) {
    if (!value.is_number_integer()) return false;
    const auto n = value.get<std::int64_t>();
    return n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
}

bool IsText(const OrderedJson& item, std::string_view key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// Missing, null or non-text values all read as an empty string; a caller that must have the text
// checks IsText first.
std::string TextOf(const OrderedJson& item, std::string_view key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// A line without a name belongs to whoever spoke before: "", "Ann", "", "Bob" becomes "", "Ann",
// "Ann", "Bob". Leading lines without a name stay empty. The result has one entry per input, which
// ReadLesson relies on when it indexes both lists together.
std::vector<std::string> ResolveSpeakers(const std::vector<std::string>& names) {
    std::vector<std::string> speakers;
    speakers.reserve(names.size());
    for (const auto& name : names) {
        speakers.push_back(name.empty() && !speakers.empty() ? speakers.back() : name);
    }
    return speakers;
}

std::optional<LessonCatalog> LessonCatalog::Load(const std::filesystem::path& lessonsDir,
                                                 std::string* error) {
    // Comes before the files are read, because ReadLesson asks this same shared object for the
    // length of its speech.
    SpeechLengths::Shared().LoadBuiltTable();
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(lessonsDir, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    if (ec) {
        if (error) *error = "cannot read " + lessonsDir.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Directory order is unspecified; sorting makes the lesson order, and which of two clashing
    // files is reported, the same on each start.
    std::sort(files.begin(), files.end());

    LessonCatalog catalog;
    std::set<std::string> lessonIds;
    std::set<std::string> moduleIds;
    for (const auto& file : files) {
        auto lesson = ReadLesson(file, catalog.media_, error);
        if (!lesson) return std::nullopt;
        // ReadLesson has already put its jobs into the media table by now, and a repeated module
        // id could have replaced another lesson's entries. That does no harm, because the catalog
        // is dropped whole here.
        if (!lessonIds.insert(lesson->lessonId).second || !moduleIds.insert(lesson->moduleId).second) {
            if (error) *error = file.filename().string() + ": lesson or module id used twice";
            return std::nullopt;
        }
        catalog.lessons_.push_back(std::move(*lesson));
    }
    return catalog;
}

// Works in stages that depend on each other: ids first, since they form the media paths, then
// voices, the two replies, the sentences with their audio and timings, and finally words, phrases
// and the video. `media` is filled along the way, so it may hold entries of a lesson that fails
// later.
std::optional<LessonCatalog::Lesson> LessonCatalog::ReadLesson(
    const std::filesystem::path& file, std::map<std::string, MediaJob, std::less<>>& media,
    std::string* error) {
    const auto fail = [&](const std::string& what) -> std::optional<Lesson> {
        if (error) *error = file.filename().string() + ": " + what;
        return std::nullopt;
    };
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions yields a discarded value on bad input. A file that cannot be
    // opened leaves the text empty and ends in the same error.
    const auto content = OrderedJson::parse(text.str(), nullptr, false);
    if (content.is_discarded() || !content.is_object()) return fail("not a JSON object");
    if (!content.contains("lesson_Id") || !IsSafeId(content["lesson_Id"])) {
        return fail("lesson_Id must be a short id of letters, digits, '-', '_' or '.'");
    }
    if (!content.contains("id") || !IsSafeId(content["id"])) {
        return fail("id (the module id) must be a short id of letters, digits, '-', '_' or '.'");
    }

    Lesson lesson;
    lesson.lessonId = content["lesson_Id"].get<std::string>();
    lesson.moduleId = content["id"].get<std::string>();
    const std::string mediaDir = "media/lessons/" + lesson.moduleId + "/";

    // Voices: named in the content, or handed out in order of first appearance.
    std::map<std::string, std::string> voices;
    // Optional, and it may name just some of the speakers. A voice the synthesizer does not know
    // is refused here, at load, instead of when the audio is made.
    if (content.contains("voices")) {
        if (!content["voices"].is_object()) return fail("voices must map speakers to voices");
        for (const auto& [speaker, voice] : content["voices"].items()) {
            if (!voice.is_string() || !SpeechSynth::KnownVoice(voice.get<std::string>())) {
                return fail("unknown voice for " + speaker);
            }
            voices[speaker] = voice.get<std::string>();
        }
    }
    const auto& voiceNames = SpeechSynth::VoiceNames();
    std::size_t nextVoice = 0;
    // The first call for an unlisted speaker takes the next voice in turn and remembers it: Ann,
    // Bob, Ann get voices 0, 1, 0. The order of calls therefore decides who sounds like whom, and
    // moving one changes the lesson's audio. The empty name is a speaker too, and a "voices" entry
    // for it sets the narrator. The list of voices must not be empty, as its size is the divisor.
    const auto voiceFor = [&](const std::string& speaker) {
        if (auto it = voices.find(speaker); it != voices.end()) return it->second;
        std::string voice = voiceNames[nextVoice++ % voiceNames.size()];
        voices[speaker] = voice;
        return voice;
    };
    // Records the job and returns its path for the field that will point to it. An existing path
    // would be overwritten, so names are built from numbers checked to be unique.
    const auto addMedia = [&](const std::string& name, MediaJob job) {
        std::string path = mediaDir + name;
        media[path] = std::move(job);
        return path;
    };

    // The header reply.
    OrderedJson top = OrderedJson::object();
    top["id"] = lesson.lessonId;
    for (const auto key : kHeaderKeys) {
        // "moduleType" is held back because it appears inside the module entry below, under the
        // name "type".
        if (key != "moduleType" && content.contains(key)) top[std::string(key)] = content[std::string(key)];
    }
    if (!top.contains("isFavorite")) top["isFavorite"] = false;
    OrderedJson module = OrderedJson::object();
    module["id"] = lesson.moduleId;
    module["type"] = content.contains("moduleType") ? content["moduleType"] : OrderedJson("Speaking");
    top["modules"] = OrderedJson::array({module});
    lesson.top = std::move(top);

    // The module reply: known fields in declaration order, then anything else the content adds.
    OrderedJson data = OrderedJson::object();
    // An ordered object keeps the order of insertion, so walking the key list, not the content,
    // sets the order of the reply.
    for (const auto key : kModuleKeys) {
        if (content.contains(key)) data[std::string(key)] = content[std::string(key)];
    }
    for (const auto& [key, value] : content.items()) {
        if (!OneOf(key, kModuleKeys) && !OneOf(key, kHeaderKeys) && !OneOf(key, kServiceKeys)) {
            data[key] = value;
        }
    }

    if (!data.contains("sentences") || !data["sentences"].is_array() || data["sentences"].empty()) {
        return fail("a lesson needs a list of sentences");
    }
    std::vector<std::string> names;
    for (const auto& sentence : data["sentences"]) {
        // The order of the tests matters: the entry must be an object before its keys are looked
        // up, and "no" must exist before it is read.
        if (!sentence.is_object() || !sentence.contains("no") || !IsInt32(sentence["no"]) ||
            !IsText(sentence, "text")) {
            return fail("every sentence needs a number \"no\" and a \"text\"");
        }
        // A null name is allowed and counts as no name, so the line goes to the previous speaker.
        if (sentence.contains("name") && !sentence["name"].is_string() && !sentence["name"].is_null()) {
            return fail("a sentence's name must be text");
        }
        // Numbers must be unique as they name the audio files and are what HasSentence looks up.
        if (!lesson.sentenceNos.insert(sentence["no"].get<std::int32_t>()).second) {
            return fail("sentence number " + sentence["no"].dump() + " used twice");
        }
        names.push_back(TextOf(sentence, "name"));
    }
    const auto speakers = ResolveSpeakers(names);

    MediaJob whole;
    whole.pauseMs = kModulePauseMs;
    MediaJob slow;
    slow.pauseMs = kSlowPauseMs;
    auto& sentences = data["sentences"];
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // One segment serves three jobs: the sentence's own file, the whole reading, and the slow
        // one with its pace changed.
        const SpeechSegment segment{sentences[i]["text"].get<std::string>(), voiceFor(speakers[i])};
        whole.segments.push_back(segment);
        slow.segments.push_back({segment.text, segment.voice, kSlowPacePercent});
        const std::string no = std::to_string(sentences[i]["no"].get<std::int32_t>());
        // The pointer uses the position in the list, the file name the sentence's number: a second
        // sentence numbered 7 links /sentences/1/audio to sentence-7.mp3.
        lesson.audioFields.emplace_back(
            OrderedJson::json_pointer("/sentences/" + std::to_string(i) + "/audio"),
            addMedia("sentence-" + no + ".mp3", MediaJob{{segment}, 0}));
    }
    // Where each sentence is heard in the two readings, from the lengths of the very speech the
    // files are made of: the app follows the lesson audio by these.
    for (const auto& [job, key] : {std::pair{&whole, "timeCode_Normal"}, std::pair{&slow, "timeCode_Slow"}}) {
        std::vector<SpeechLength> lengths;
        for (const SpeechSegment& segment : job->segments) {
            std::string why;
            // A sentence that cannot be timed fails the lesson, since every later sentence's begin
            // depends on the lengths before it.
            const auto length = SpeechLengths::Shared().Of(segment, &why);
            if (!length) return fail("cannot time the speech: " + why);
            // The voices all speak at one rate; one that does not could not go in one file.
            if (!lengths.empty() && length->rate != lengths.front().rate)
                return fail("voices of different rates");
            lengths.push_back(*length);
        }
        const std::vector<SegmentTime> times = SegmentTimes(*job, lengths);
        for (std::size_t i = 0; i < sentences.size() && i < times.size(); ++i) {
            // The list of key and value pairs becomes an object with "begin" and "end", replacing
            // any such field the content brought along.
            sentences[i][key] = {{"begin", times[i].beginMs}, {"end", times[i].endMs}};
        }
    }
    // The jobs are moved away only now: the loop above still read their segments through pointers
    // to them.
    lesson.audioFields.emplace_back(OrderedJson::json_pointer("/audio"),
                                    addMedia("all.mp3", std::move(whole)));
    lesson.audioFields.emplace_back(OrderedJson::json_pointer("/slowAudio"),
                                    addMedia("slow.mp3", std::move(slow)));

    // Words, their examples and highlighted phrases are read by the narrator's voice.
    const std::string narrator = voiceFor("");
    // Both lists are optional and follow the same rules. Numbers need to be unique within one list
    // only, as the file prefixes differ: vocabulary-1.mp3 and highlight-1.mp3 can stand side by
    // side.
    for (const std::string list : {"vocabularies", "highlights"}) {
        if (!data.contains(list)) continue;
        if (!data[list].is_array()) return fail(list + " must be a list");
        std::set<std::int32_t> seen;
        for (std::size_t i = 0; i < data[list].size(); ++i) {
            auto& item = data[list][i];
            if (!item.is_object() || !item.contains("no") || !IsInt32(item["no"]) || !IsText(item, "name")) {
                return fail("every entry of " + list + " needs a number \"no\" and a \"name\"");
            }
            const auto no = item["no"].get<std::int32_t>();
            if (!seen.insert(no).second) return fail(list + " number " + std::to_string(no) + " used twice");
            const std::string kind = list == "vocabularies" ? "vocabulary-" : "highlight-";
            const std::string base = "/" + list + "/" + std::to_string(i);
            lesson.audioFields.emplace_back(OrderedJson::json_pointer(base + "/audio"),
                                            addMedia(kind + std::to_string(no) + ".mp3",
                                                     MediaJob{{{TextOf(item, "name"), narrator}}, 0}));
            if (!item.contains("examples")) continue;
            if (!item["examples"].is_array()) return fail("examples must be a list");
            for (std::size_t k = 0; k < item["examples"].size(); ++k) {
                if (!item["examples"][k].is_object() || !IsText(item["examples"][k], "text")) {
                    return fail("every example needs a \"text\"");
                }
                // File names count examples from 1, pointers from 0: the third example of word 5,
                // first in its list, links /vocabularies/0/examples/2/audio to
                // vocabulary-5-example-3.mp3.
                lesson.audioFields.emplace_back(
                    OrderedJson::json_pointer(base + "/examples/" + std::to_string(k) + "/audio"),
                    addMedia(kind + std::to_string(no) + "-example-" + std::to_string(k + 1) + ".mp3",
                             MediaJob{{{TextOf(item["examples"][k], "text"), narrator}}, 0}));
            }
        }
    }
    // The module's video is one of the service's own videos, named by its file name.
    if (data.contains("video") && !data["video"].is_null()) {
        // The id rules keep this to a bare file name of at most 64 characters, ending included.
        // The ending is matched case-sensitively, so ".MP4" is refused.
        if (!IsSafeId(data["video"]) || !data["video"].get_ref<const std::string&>().ends_with(".mp4")) {
            return fail("video must name one of the service's videos (a file name ending in .mp4)");
        }
        lesson.video = data["video"].get<std::string>();
        // Listed with the audio fields so that it gets the base URL as they do. No job is recorded
        // for it, so Media finds nothing under this path.
        lesson.audioFields.emplace_back(OrderedJson::json_pointer("/video"), "media/video/" + lesson.video);
    }
    // Placeholders keep the declared key order; the addresses are filled in per reply.
    if (!data.contains("audio")) data["audio"] = nullptr;
    if (!data.contains("slowAudio")) data["slowAudio"] = nullptr;
    lesson.module = std::move(data);
    return lesson;
}

// Works on a copy, so one stored lesson can answer under different base URLs. The base is joined
// to the path as it is and must bring the slash between them.
OrderedJson LessonCatalog::WithBase(
    const OrderedJson& json, const std::vector<std::pair<OrderedJson::json_pointer, std::string>>& fields,
    std::string_view baseUrl) {
    OrderedJson out = json;
    // Indexing by pointer adds the last key where it is missing, so a sentence without an "audio"
    // field gains one; a value from the content is replaced.
    for (const auto& [pointer, path] : fields) out[pointer] = std::string(baseUrl) + path;
    return out;
}

// Looks up by lesson id, while the module methods below take the module id. The header is returned
// as stored, with no base URL applied.
std::optional<OrderedJson> LessonCatalog::LessonTopData(std::string_view lessonId) const {
    for (const auto& lesson : lessons_) {
        if (lesson.lessonId == lessonId) return lesson.top;
    }
    return std::nullopt;
}

std::optional<OrderedJson> LessonCatalog::LessonData(std::string_view moduleId,
                                                     std::string_view baseUrl) const {
    for (const auto& lesson : lessons_) {
        if (lesson.moduleId == moduleId) return WithBase(lesson.module, lesson.audioFields, baseUrl);
    }
    return std::nullopt;
}

bool LessonCatalog::HasModule(std::string_view moduleId) const {
    return std::any_of(lessons_.begin(), lessons_.end(),
                       [&](const Lesson& lesson) { return lesson.moduleId == moduleId; });
}

// False for an unknown module as well as for an unknown number; HasModule tells the two apart.
bool LessonCatalog::HasSentence(std::string_view moduleId, std::int32_t no) const {
    for (const auto& lesson : lessons_) {
        if (lesson.moduleId == moduleId) return lesson.sentenceNos.count(no) > 0;
    }
    return false;
}

// Null when no job has this path. The pointer refers into the catalog's own table and must not
// outlive it.
const MediaJob* LessonCatalog::Media(std::string_view relativePath) const {
    const auto it = media_.find(relativePath);
    return it == media_.end() ? nullptr : &it->second;
}

// In sorted order, as the map keeps its keys; video files are not among them.
std::vector<std::string> LessonCatalog::MediaPaths() const {
    std::vector<std::string> paths;
    for (const auto& [path, job] : media_) paths.push_back(path);
    return paths;
}

// A video shared by several lessons appears once.
std::set<std::string> LessonCatalog::VideoNames() const {
    std::set<std::string> names;
    for (const auto& lesson : lessons_) {
        if (!lesson.video.empty()) names.insert(lesson.video);
    }
    return names;
}

std::vector<std::string> LessonCatalog::LessonIds() const {
    std::vector<std::string> ids;
    for (const auto& lesson : lessons_) ids.push_back(lesson.lessonId);
    return ids;
}

}  // namespace quillora::services
