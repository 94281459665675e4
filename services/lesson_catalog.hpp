#pragma once
// The lessons the service serves, read from content/lessons/*.json. A content file is the
// module reply's data object plus the lesson header's fields (name, name_i18N, cover,
// level, isFavorite, moduleType) and, for the service alone, "voices": which synthetic
// voice reads which speaker. Every audio address is the service's own media route; the
// files themselves are made on first request (see MediaCache). A module's "video" names one of
// the service's videos by its file name; its address is the media route of that file.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/envelope.hpp"
#include "services/media_cache.hpp"

namespace quillora::services {

class LessonCatalog {
public:
    // Fails on any file that does not hold a usable lesson: a broken sample should stop the
    // service at start, not surface as a half-empty screen in the app.
    static std::optional<LessonCatalog> Load(const std::filesystem::path& lessonsDir, std::string* error);

    // The `data` of the lesson header reply and of the module reply; the module's audio
    // addresses start with baseUrl (which ends in "/").
    std::optional<OrderedJson> LessonTopData(std::string_view lessonId) const;
    std::optional<OrderedJson> LessonData(std::string_view moduleId, std::string_view baseUrl) const;

    bool HasModule(std::string_view moduleId) const;
    bool HasSentence(std::string_view moduleId, std::int32_t no) const;

    // The speech behind a media address relative to the base, e.g. "media/lessons/M101/all.mp3".
    const MediaJob* Media(std::string_view relativePath) const;
    std::vector<std::string> MediaPaths() const;

    std::vector<std::string> LessonIds() const;
    // The file names of the videos the lessons name (served from the service's video folder).
    std::set<std::string> VideoNames() const;

private:
    struct Lesson {
        std::string lessonId;
        std::string moduleId;
        OrderedJson top;
        OrderedJson module;
        std::vector<std::pair<OrderedJson::json_pointer, std::string>> audioFields;
        std::set<std::int32_t> sentenceNos;
        std::string video;  // a file name, or empty
    };
    static std::optional<Lesson> ReadLesson(const std::filesystem::path& file,
                                            std::map<std::string, MediaJob, std::less<>>& media,
                                            std::string* error);
    static OrderedJson WithBase(const OrderedJson& json,
                                const std::vector<std::pair<OrderedJson::json_pointer, std::string>>& fields,
                                std::string_view baseUrl);

    std::vector<Lesson> lessons_;
    std::map<std::string, MediaJob, std::less<>> media_;
};

// The speaker of each sentence once unnamed lines take the name of the line before, as
// the app does for a dialogue.
std::vector<std::string> ResolveSpeakers(const std::vector<std::string>& names);

}  // namespace quillora::services
