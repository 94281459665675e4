#include "lesson/lesson_root.hpp"

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"
#include "platform/text/utf8.hpp"

namespace quillora {
namespace {

// Counts what it cut, and remembers the first, for one log line per kind of text.
struct TextCutter {
    const char* what;
    std::size_t maxBytes;
    int cut = 0;
    std::size_t firstSize = 0;
    std::optional<std::int32_t> firstNo = std::nullopt;
    const char* of = "sentence";  // what a number names

    void operator()(std::optional<std::string>& text, std::optional<std::int32_t> no = std::nullopt) {
        if (!text || text->size() <= maxBytes) return;
        if (cut++ == 0) {
            firstSize = text->size();
            firstNo = no;
        }
        text->resize(Utf8Prefix(*text, maxBytes));
    }
    template <class I18N>
    void operator()(std::optional<std::vector<I18N>>& texts, std::optional<std::int32_t> no = std::nullopt) {
        if (!texts) return;
        for (I18N& t : *texts) (*this)(t.value, no);
    }
    void Report(Log& log) const {
        if (cut == 0) return;
        log.Write("lesson reply cut: " + std::to_string(cut) + " " + what + " longer than " +
                  std::to_string(maxBytes) + " bytes (the first" +
                  (firstNo ? ", of " + std::string(of) + " " + std::to_string(*firstNo) : std::string()) +
                  ", had " + std::to_string(firstSize) + ")");
    }
};

HttpRequestSpec LessonRequest(std::string url, const HttpHeaders& headers) {
    HttpRequestSpec spec{"GET", std::move(url), headers, std::nullopt};
    spec.deadline = RequestDeadlines::Lesson;
    spec.maxResponseBytes = LessonRoot::MaxReplyBytes;
    return spec;
}

}  // namespace

void LessonRoot::CutToLimits(LessonTop& top, Log& log) {
    if (!top.data) return;
    TextCutter titles{"lesson names", MaxTitleBytes};
    titles(top.data->name);
    titles(top.data->name_i18N);
    titles.Report(log);
}

namespace {

// Keeps the first `max` entries of a list; one log line when it cut.
template <class T>
void CutList(std::optional<std::vector<T>>& list, std::size_t max, const char* what, Log& log) {
    if (!list || list->size() <= max) return;
    log.Write("lesson reply cut: kept the first " + std::to_string(max) + " of " +
              std::to_string(list->size()) + " " + what);
    list->resize(max);
    list->shrink_to_fit();
}

}  // namespace

void LessonRoot::CutToLimits(LessonDetail& detail, Log& log) {
    if (!detail.data) return;
    CutVocabulary(*detail.data, log);
    if (!detail.data->sentences) return;
    auto& sentences = *detail.data->sentences;
    CutList(detail.data->sentences, MaxSentences, "sentences", log);
    TextCutter texts{"sentence texts", MaxTextBytes};
    TextCutter names{"speaker names", MaxNameBytes};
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
    CutList(data.vocabularies, MaxVocabularyEntries, "vocabulary words", log);
    CutList(data.highlights, MaxVocabularyEntries, "phrases", log);
    TextCutter words{"vocabulary words and phrases", MaxNameBytes};
    TextCutter notes{"vocabulary notes", MaxNameBytes};
    TextCutter texts{"vocabulary translations and examples", MaxTextBytes};
    for (TextCutter* cutter : {&words, &notes, &texts}) cutter->of = "entry";
    if (data.vocabularies) {
        for (Lessonvocabularies& v : *data.vocabularies) {
            words(v.name, v.no);
            notes(v.pronouncing, v.no);
            notes(v.partOfSpeech, v.no);
            texts(v.name_i18N, v.no);
            CutList(v.examples, MaxExamples, "examples of a word", log);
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
    words.Report(log);
    notes.Report(log);
    texts.Report(log);
}

void LessonRoot::Fail(LessonLoadState state, const std::string& cause) {
    LoadState = state;
    TheEngine().Log().Write("lesson not loaded: " + cause);
}

void LessonRoot::Fail(const HttpResponse& reply) {
    // No status at all: the service was never reached.
    if (reply.status == 0) return Fail(LessonLoadState::Offline, reply.error);
    if (reply.status == 401 || reply.status == 403) return Fail(LessonLoadState::NotSignedIn, reply.error);
    if (reply.status == 404) return Fail(LessonLoadState::NotFound, reply.error);
    Fail(LessonLoadState::Failed, reply.error);
}

void LessonRoot::RetryLoad() {
    if (!lastLessonId_ || LoadState == LessonLoadState::Loading || LoadState == LessonLoadState::Loaded)
        return;
    StartTask(LoadLessonInfo(*lastLessonId_));
}

Task<> LessonRoot::LoadLessonInfo(std::string LessonID) {
    lastLessonId_ = LessonID;
    LoadState = LessonLoadState::Loading;
    const std::string base = SystemSetting::ApiLinkUrl.value_or("");
    // Identifiers from a link or a reply go into the path as one encoded segment, so they can
    // only ever name a lesson, never another resource.
    const std::string headerUrl = base + "Lesson/" + EncodePathSegment(LessonID);
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"},
                                 {"Authorization", "Bearer " + SystemLoadingCtrl::token.value_or("")}};

    const HttpResponse header =
        co_await HttpAwaiter(TheEngine().Http().Send(LessonRequest(headerUrl, headers)));
    if (header.Failed()) co_return Fail(header);
    LessonTop top;
    if (!ReadJson(header.Text(), top))
        co_return Fail(LessonLoadState::Failed, "the lesson reply is not a lesson");
    CutToLimits(top, TheEngine().Log());
    LessonTopInfo = std::move(top);

    if (!LessonTopInfo->data || !LessonTopInfo->data->modules || LessonTopInfo->data->modules->empty())
        co_return Fail(LessonLoadState::NotFound, "the lesson has no module");
    const std::string moduleId = LessonTopInfo->data->modules->front().id.value_or("");
    SystemLoadingCtrl::ModuleID = moduleId;

    const HttpResponse module = co_await HttpAwaiter(TheEngine().Http().Send(
        LessonRequest(base + "LessonModule/" + EncodePathSegment(moduleId), headers)));
    if (module.Failed()) co_return Fail(module);
    LessonDetail detail;
    if (!ReadJson(module.Text(), detail))
        co_return Fail(LessonLoadState::Failed, "the module reply is not a module");
    CutToLimits(detail, TheEngine().Log());
    LessonInfo = std::move(detail);
    LoadState = LessonLoadState::Loaded;

    co_await MyUI->GenUI();
    MyCtrl->SetOptionUI();
    ModuleLoaded.Emit(*LessonInfo);
}

void LessonRoot::GetLessonInfo(std::string LessonID) { StartTask(LoadLessonInfo(std::move(LessonID))); }

}  // namespace quillora
