#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "lesson/lesson_records.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "platform/http/http.hpp"

namespace quillora {

class LessonCtrl;
class Log;
class LessonUI;
struct HttpResponse;

// Where the lesson's load stands, for the screen to say so.
enum class LessonLoadState { NotStarted, Loading, Loaded, Offline, NotSignedIn, NotFound, Failed };

// Fetches the lesson header, then its first module, keeps both records for the scene and hands
// over to the screen builder and the flow controller.
class LessonRoot : public ComponentOf<LessonRoot> {
public:
    static constexpr std::string_view ComponentName = "LessonRoot";

    // What a lesson reply may hold. A reply costs several times its size in memory once parsed,
    // and every row is an element with a download of its own: a broken or hostile service must
    // not be able to take the app's memory or freeze its frames. Larger replies fail; longer
    // lists and texts are cut, and the log says what was cut.
    static constexpr std::size_t MaxReplyBytes = ReplyCaps::Lesson;
    static constexpr std::size_t MaxSentences = 500;
    // A sentence's text and each of its translations (about 150 words: more than a minute's
    // reading, the longest recording the scorer takes).
    static constexpr std::size_t MaxTextBytes = 1000;
    static constexpr std::size_t MaxNameBytes = 100;   // a speaker's name
    static constexpr std::size_t MaxTitleBytes = 200;  // each of the lesson's names
    // The vocabulary card lists every entry, and every row is searched for every entry: a
    // lesson teaches tens of words, not thousands. A word (or a phrase), its pronunciation and
    // its part of speech are short; its translations, explanations and examples are cut like
    // the sentences.
    static constexpr std::size_t MaxVocabularyEntries = 200;  // of the words, and of the phrases
    static constexpr std::size_t MaxExamples = 10;            // of each word

    std::optional<LessonTop> LessonTopInfo;
    std::optional<LessonDetail> LessonInfo;
    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};
    Ref<LessonUI> MyUI{this, "MyUI"};

    LessonLoadState LoadState = LessonLoadState::NotStarted;

    // The module has arrived (after the rows are built and the title is set): what the rest of
    // the scene reads of it, its media addresses say, is in the record.
    Signal<const LessonDetail&> ModuleLoaded{this, "ModuleLoaded"};

    Task<> LoadLessonInfo(std::string LessonID);
    void GetLessonInfo(std::string LessonID);
    // Runs the last load again after it failed (the failure panel's retry control).
    void RetryLoad();

    // Cuts what a parsed reply holds to the limits above; one log line per kind of cut.
    static void CutToLimits(LessonTop& top, Log& log);
    static void CutToLimits(LessonDetail& detail, Log& log);
    static void CutVocabulary(LessonData& data, Log& log);

private:
    // Ends a load that did not make it, with one log line naming the cause (never the token).
    void Fail(LessonLoadState state, const std::string& cause);
    void Fail(const HttpResponse& reply);
    std::optional<std::string> lastLessonId_;
};

}  // namespace quillora
