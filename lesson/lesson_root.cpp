/*
 * Fetches a lesson in two dependent requests, the header and then the first module it names, and
 * keeps both replies for the rest of the screen. Each reply is parsed and cut to size limits
 * beside the frame loop before it is stored. A failure at any step ends the load with a state that
 * tells its kind and a log line. Building the rows, setting the title and sending ModuleLoaded
 * follow only after both replies are in.
 */
#include "lesson/lesson_root.hpp"

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/reply_cuts.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"
#include "platform/json/read_off_frame.hpp"

namespace quillora {
namespace {

constexpr const char* Reply = "lesson reply";

HttpRequestSpec LessonRequest(std::string url, const HttpHeaders& headers) {
    HttpRequestSpec spec{"GET", std::move(url), headers, std::nullopt};
    spec.deadline = RequestDeadlines::Lesson;
    spec.maxResponseBytes = LessonRoot::MaxReplyBytes;
    return spec;
}

}  // namespace

void LessonRoot::CutToLimits(LessonTop& top, Log& log) {
    if (!top.data) return;
    TextCutter titles{Reply, "lesson names", MaxTitleBytes};
    titles(top.data->name);
    titles(top.data->name_i18N);
    titles.Report(log);
}

void LessonRoot::CutToLimits(LessonDetail& detail, Log& log) {
    if (!detail.data) return;
    // Comes before the check for sentences, so a module without any still has its words and
    // phrases cut.
    CutVocabulary(*detail.data, log);
    if (!detail.data->sentences) return;
    auto& sentences = *detail.data->sentences;
    // The list is shortened before the loop, so texts that are dropped anyway are neither cut nor
    // reported.
    CutList(detail.data->sentences, MaxSentences, Reply, "sentences", log);
    TextCutter texts{Reply, "sentence texts", MaxTextBytes};
    TextCutter names{Reply, "speaker names", MaxNameBytes};
    for (LessonSentences& s : sentences) {
        texts(s.text, s.no);
        texts(s.text_i18N, s.no);
        names(s.name, s.no);
        names(s.name_i18N, s.no);
    }
    texts.Report(log);
    names.Report(log);
}

void LessonRoot::CutVocabulary(LessonData& data, Log& log) {
    CutList(data.vocabularies, MaxVocabularyEntries, Reply, "vocabulary words", log);
    CutList(data.highlights, MaxVocabularyEntries, Reply, "phrases", log);
    TextCutter words{Reply, "vocabulary words and phrases", MaxNameBytes};
    TextCutter notes{Reply, "vocabulary notes", MaxNameBytes};
    TextCutter texts{Reply, "vocabulary translations and examples", MaxTextBytes};
    for (TextCutter* cutter : {&words, &notes, &texts}) cutter->of = "entry";
    if (data.vocabularies) {
        for (Lessonvocabularies& v : *data.vocabularies) {
            words(v.name, v.no);
            notes(v.pronouncing, v.no);
            notes(v.partOfSpeech, v.no);
            texts(v.name_i18N, v.no);
            CutList(v.examples, MaxExamples, Reply, "examples of a word", log);
            if (!v.examples) continue;
            for (LessonVocabulariesExamples& e : *v.examples) {
                texts(e.text, v.no);
                texts(e.text_i18N, v.no);
            }
        }
    }
    if (data.highlights) {
        for (Lessonhighlights& h : *data.highlights) {
            // A phrase may be a whole sentence of the lesson.
            texts(h.name, h.no);
            texts(h.content_i18N, h.no);
        }
    }
    // The texts cutter gathers from words, their examples and phrases alike, so the reports wait
    // until both lists are done.
    words.Report(log);
    notes.Report(log);
    texts.Report(log);
}

void LessonRoot::Fail(LessonLoadState state, const std::string& cause) {
    LoadState = state;
    TheEngine().Log().Write("lesson not loaded: " + cause);
}

// Sorts a failed reply by its status: 401 and 403 share one state, and a status without a case of
// its own, such as 500, ends as Failed.
void LessonRoot::Fail(const HttpResponse& reply) {
    // No status at all: the service was never reached.
    if (reply.status == 0) return Fail(LessonLoadState::Offline, reply.error);
    if (reply.status == 401 || reply.status == 403) return Fail(LessonLoadState::NotSignedIn, reply.error);
    if (reply.status == 404) return Fail(LessonLoadState::NotFound, reply.error);
    Fail(LessonLoadState::Failed, reply.error);
}

// Starts nothing unless a load was asked for before and has ended in failure.
void LessonRoot::RetryLoad() {
    if (!lastLessonId_ || LoadState == LessonLoadState::Loading || LoadState == LessonLoadState::Loaded)
        return;
    StartTask(LoadLessonInfo(*lastLessonId_));
}

Task<> LessonRoot::LoadLessonInfo(std::string LessonID) {
    // Both are set before the first wait: the identifier lets RetryLoad repeat a failed load, and
    // Loading makes it turn down a second one meanwhile.
    lastLessonId_ = LessonID;
    LoadState = LessonLoadState::Loading;
    const std::string base = SystemSetting::ApiLinkUrl.value_or("");
    // Identifiers from a link or a reply go into the path as one encoded segment, so they can
    // only ever name a lesson, never another resource.
    const std::string headerUrl = base + "Lesson/" + EncodePathSegment(LessonID);
    // Built once for both requests, so they carry the same token even if it changes between them.
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"},
                                 {"Authorization", "Bearer " + SystemLoadingCtrl::token.value_or("")}};

    const HttpResponse header =
        co_await HttpAwaiter(TheEngine().Http().Send(LessonRequest(headerUrl, headers)));
    if (header.Failed()) co_return Fail(header);
    // Each reply may be megabytes within its cap: read beside the frames.
    // Named, not temporaries of the co_await: this compiler destroys such temporaries twice.
    std::string headerText = header.Text();
    std::optional<LessonTop> top = co_await ReadOffFrame<LessonTop>(
        TheEngine(), std::move(headerText), [](LessonTop& read, Log& log) { CutToLimits(read, log); });
    if (!top) co_return Fail(LessonLoadState::Failed, "the lesson reply is not a lesson");
    LessonTopInfo = std::move(top);

    // The request itself succeeded here, yet a lesson without modules has no content to fetch and
    // is shown as not found.
    if (!LessonTopInfo->data || !LessonTopInfo->data->modules || LessonTopInfo->data->modules->empty())
        co_return Fail(LessonLoadState::NotFound, "the lesson has no module");
    const std::string moduleId = LessonTopInfo->data->modules->front().id.value_or("");
    SystemLoadingCtrl::ModuleID = moduleId;

    // Cannot be sent alongside the first request, since the module identifier in its path comes
    // from the header reply.
    const HttpResponse module = co_await HttpAwaiter(TheEngine().Http().Send(
        LessonRequest(base + "LessonModule/" + EncodePathSegment(moduleId), headers)));
    if (module.Failed()) co_return Fail(module);
    std::string moduleText = module.Text();
    std::optional<LessonDetail> detail = co_await ReadOffFrame<LessonDetail>(
        TheEngine(), std::move(moduleText), [](LessonDetail& read, Log& log) { CutToLimits(read, log); });
    if (!detail) co_return Fail(LessonLoadState::Failed, "the module reply is not a module");
    // The detail is stored before the state turns to Loaded, so code that polls the state finds
    // the lesson in place. The rows are not built yet at that point.
    LessonInfo = std::move(detail);
    LoadState = LessonLoadState::Loaded;

    // The rows are awaited before the title is set and ModuleLoaded is sent, so its listeners can
    // count on them.
    co_await MyUI->GenUI();
    MyCtrl->SetOptionUI();
    ModuleLoaded.Emit(*LessonInfo);
}

void LessonRoot::GetLessonInfo(std::string LessonID) { StartTask(LoadLessonInfo(std::move(LessonID))); }

}  // namespace quillora
