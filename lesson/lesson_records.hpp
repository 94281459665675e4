#pragma once

// The lesson service's two replies (lesson header and lesson module) as plain records. Field
// names are the JSON keys exactly as the service spells them, mixed case included; reading and
// writing go through platform/json (ReadJson / WriteJson).
//
// Text fields are std::optional: an absent key or a null is "no value". Lists and nested
// records are std::optional too, so a reply without them is told apart from an empty one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// One text per language. nameI18N, textI18N and contentI18N share this shape but stay three
// types, as the service names them.
struct nameI18N {
    std::optional<std::string> language;
    std::optional<std::string> value;

    template <class V>
    void Visit(V& v) {
        v("language", language);
        v("value", value);
    }
};

struct textI18N {
    std::optional<std::string> language;
    std::optional<std::string> value;

    template <class V>
    void Visit(V& v) {
        v("language", language);
        v("value", value);
    }
};

struct contentI18N {
    std::optional<std::string> language;
    std::optional<std::string> value;

    template <class V>
    void Visit(V& v) {
        v("language", language);
        v("value", value);
    }
};

// Where a sentence lies in the normal-speed and the slow lesson audio.
struct timeCodeNormal {
    std::int32_t begin = 0;
    std::int32_t end = 0;

    template <class V>
    void Visit(V& v) {
        v("begin", begin);
        v("end", end);
    }
};

struct timeCodeSlow {
    std::int32_t begin = 0;
    std::int32_t end = 0;

    template <class V>
    void Visit(V& v) {
        v("begin", begin);
        v("end", end);
    }
};

struct LessonTopModules {
    std::optional<std::string> id;
    std::optional<std::string> type;

    template <class V>
    void Visit(V& v) {
        v("id", id);
        v("type", type);
    }
};

struct LessonTopData {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::vector<nameI18N>> name_i18N;
    std::optional<std::string> cover;
    std::optional<std::string> level;
    bool isFavorite = false;
    std::optional<std::vector<LessonTopModules>> modules;

    template <class V>
    void Visit(V& v) {
        v("id", id);
        v("name", name);
        v("name_i18N", name_i18N);
        v("cover", cover);
        v("level", level);
        v("isFavorite", isFavorite);
        v("modules", modules);
    }
};

// Reply to Lesson/<id>.
struct LessonTop {
    std::optional<LessonTopData> data;
    std::int32_t code = 0;
    std::optional<std::string> status;
    std::optional<std::string> message;

    template <class V>
    void Visit(V& v) {
        v("data", data);
        v("code", code);
        v("status", status);
        v("message", message);
    }
};

struct LessonSentences {
    std::int32_t no = 0;
    std::optional<std::string> name;
    std::optional<std::vector<nameI18N>> name_i18N;
    std::optional<std::string> text;
    std::optional<std::vector<textI18N>> text_i18N;
    bool isFirst = false;
    std::optional<std::string> audio;
    std::optional<timeCodeNormal> timeCode_Normal;
    std::optional<timeCodeSlow> timeCode_Slow;

    template <class V>
    void Visit(V& v) {
        v("no", no);
        v("name", name);
        v("name_i18N", name_i18N);
        v("text", text);
        v("text_i18N", text_i18N);
        v("isFirst", isFirst);
        v("audio", audio);
        v("timeCode_Normal", timeCode_Normal);
        v("timeCode_Slow", timeCode_Slow);
    }
};

struct LessonVocabulariesExamples {
    std::optional<std::string> text;
    std::optional<std::vector<textI18N>> text_i18N;
    std::optional<std::string> audio;

    template <class V>
    void Visit(V& v) {
        v("text", text);
        v("text_i18N", text_i18N);
        v("audio", audio);
    }
};

struct Lessonvocabularies {
    std::int32_t no = 0;
    std::optional<std::string> name;
    std::optional<std::vector<nameI18N>> name_i18N;
    std::optional<std::string> pronouncing;
    std::optional<std::string> partOfSpeech;
    std::optional<std::string> audio;
    std::optional<std::vector<LessonVocabulariesExamples>> examples;

    template <class V>
    void Visit(V& v) {
        v("no", no);
        v("name", name);
        v("name_i18N", name_i18N);
        v("pronouncing", pronouncing);
        v("partOfSpeech", partOfSpeech);
        v("audio", audio);
        v("examples", examples);
    }
};

struct Lessonhighlights {
    std::int32_t no = 0;
    std::optional<std::string> name;
    std::optional<std::vector<contentI18N>> content_i18N;
    std::optional<std::string> audio;
    std::optional<std::string> highlightType;

    template <class V>
    void Visit(V& v) {
        v("no", no);
        v("name", name);
        v("content_i18N", content_i18N);
        v("audio", audio);
        v("highlightType", highlightType);
    }
};

struct LessonData {
    std::optional<std::string> type;
    std::optional<std::string> id;
    std::optional<std::string> lesson_Id;
    std::optional<std::string> updateTime;
    std::optional<std::string> createTime;
    std::optional<std::vector<LessonSentences>> sentences;
    std::optional<std::vector<Lessonvocabularies>> vocabularies;
    std::optional<std::vector<Lessonhighlights>> highlights;
    std::optional<std::string> video;
    std::optional<std::string> audio;
    std::optional<std::string> slowAudio;
    std::optional<std::string> explAudio;
    std::optional<std::string> explVideo;

    template <class V>
    void Visit(V& v) {
        v("type", type);
        v("id", id);
        v("lesson_Id", lesson_Id);
        v("updateTime", updateTime);
        v("createTime", createTime);
        v("sentences", sentences);
        v("vocabularies", vocabularies);
        v("highlights", highlights);
        v("video", video);
        v("audio", audio);
        v("slowAudio", slowAudio);
        v("explAudio", explAudio);
        v("explVideo", explVideo);
    }
};

// Reply to LessonModule/<id>: the same envelope as LessonTop around the module's content.
struct LessonDetail {
    std::optional<LessonData> data;
    std::int32_t code = 0;
    std::optional<std::string> status;
    std::optional<std::string> message;

    template <class V>
    void Visit(V& v) {
        v("data", data);
        v("code", code);
        v("status", status);
        v("message", message);
    }
};

}  // namespace quillora
