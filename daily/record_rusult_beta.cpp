#include "daily/record_rusult_beta.hpp"

#include <utility>

#include "calendar/dates.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"

namespace quillora {

std::string RecordRusultBeta::ScoreText(const VoiceResult& result) {
    std::string words;
    // A result without word scores still gets its second line, with nothing after the colon.
    if (result.WordScores) {
        for (std::size_t i = 0; i < result.WordScores->size(); ++i) {
            // The separator goes before every score but the first, so 90, 72.5 and 88 become
            // 90_72.5_88 with no trailing mark.
            if (i > 0) words += "_";
            words += GeneralNumber((*result.WordScores)[i]);
        }
    }
    return "Total : " + GeneralNumber(result.Score) + "\r\nWord : " + words;
}

void RecordRusultBeta::ShowResult(VoiceResult nowResult) {
    myResult = std::move(nowResult);
    if (Label* label = RecordRusultScore->GetLabel()) label->text = ScoreText(myResult);
    RecordRusultRoot->Show();
    RecordRusultImage->Hide();
    DropPicture();
    picture_ = StartTask(GetImg());
}

void RecordRusultBeta::Clear() {
    DropPicture();
    if (Label* label = RecordRusultScore->GetLabel()) label->text.clear();
    RecordRusultRoot->Hide();
    // The band picture takes the details' place again.
    RecordRusultImage->Show();
}

void RecordRusultBeta::DropPicture() {
    // A download of an earlier take's picture still on its way must not land on this one.
    CancelTask(std::exchange(picture_, 0));
    if (RawImage* raw = RecordRusultScoreImage->GetRawImage()) raw->texture.reset();
}

Task<> RecordRusultBeta::GetImg() {
    Engine& engine = TheEngine();
    // A reply without a picture address asks for nothing.
    const std::string url = myResult.ImageUrl.value_or("");
    if (url.empty()) co_return;
    std::shared_ptr<Texture> texture;
    {
        HttpResponse reply = co_await engine.Http().Get(url, {}, std::nullopt, ReplyCaps::Picture);
        if (reply.Failed()) co_return;
        // Bytes that are no picture leave none, like a failed download.
        texture = co_await engine.DecodeImage(std::move(reply.body),
                                              PictureLimits{PictureSide, PictureSide * PictureSide});
        if (!texture) co_return;
    }
    // The reply is released before the picture goes on screen.
    engine.UnloadUnusedAssets();
    RawImage* raw = RecordRusultScoreImage->GetRawImage();
    if (raw == nullptr) raw = &RecordRusultScoreImage->AddRawImage();
    raw->texture = std::move(texture);
}

}  // namespace quillora
