/*
 * Fills a card with the kept takes of one sentence and plays their recordings one at a time.
 * ShowFor copies the store's history into the card's lines and remembers each recording under its
 * line's index. PlayTake finds the tapped line by that index and starts Play, which loads the file
 * and hands the clip to the card's sound source. Update then asks that source what is sounding,
 * and Close ends both a load and a playing take.
 */
#include "speech/row_history_card.hpp"

#include <cstdio>
#include <utility>

#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/audio/wav_reader.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "progress/progress_keeper.hpp"
#include "ui/score_level.hpp"
#include "ui/style.hpp"

namespace quillora {

void RowHistoryCard::Start() {
    if (!source_) source_ = Owner().Sound();
}

void RowHistoryCard::ShowFor(SentenceKey sentence) {
    // Repeats Start's step, so the card also has its source when it is opened before Start has
    // run.
    if (!source_) source_ = Owner().Sound();
    Engine& engine = TheEngine();
    const auto takes = ProgressKeeper::Of(engine).Store().History(sentence, static_cast<int>(Shown));
    const std::int32_t today = LocalTodayKey(engine);
    if (Label* label = SentenceText->GetLabel()) label->text = sentence.text;
    EmptyText->SetShown(takes.empty());
    // One index serves the line, its score, time, play control and recordings_, so Lines may hold
    // no more than Shown entries and the other lists need at least as many as Lines.
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        const bool has = i < takes.size();
        Lines[i].SetShown(has);
        // Unused lines are emptied too, or a recording of the sentence shown before would stay
        // behind.
        recordings_[i] = has ? takes[i].audio : std::nullopt;
        if (!has) continue;
        if (Image* pill = Scores[i].GetImage()) pill->color = ScoreColor(takes[i].score);
        if (Element* number = Scores[i].ChildOrNull(0)) {
            if (Label* label = number->GetLabel()) label->text = ScoreNumberText(takes[i].score);
        }
        if (Label* label = Times[i].GetLabel()) label->text = TakenAtText(takes[i].takenAt, today);
        // A recording no longer kept, or whose file has gone: the take without a play control.
        Plays[i].SetShown(recordings_[i].has_value());
    }
    Sheet->Show();
}

bool RowHistoryCard::IsOpen() const { return Sheet->Shown(); }

void RowHistoryCard::Close() {
    CancelTask(std::exchange(load_, 0));
    if (source_ && playing_ >= 0) source_->Stop();
    playing_ = -1;
    Sheet->Hide();
}

void RowHistoryCard::PlayTake(Element* control) {
    for (std::size_t i = 0; i < Plays.size(); ++i) {
        if (&Plays[i] != control || !recordings_[i]) continue;
        const int index = static_cast<int>(i);
        // playing_ keeps its index after a take runs out, so the source is asked as well; a tap
        // then starts the take again instead of stopping silence.
        if (playing_ == index && source_ && source_->IsPlaying()) {
            source_->Stop();
            return;
        }
        // Only the take tapped last may start: a load still under way for an earlier tap is
        // dropped.
        CancelTask(std::exchange(load_, 0));
        load_ = StartTask(Play(*recordings_[i], index));
        return;
    }
}

Task<> RowHistoryCard::Play(std::filesystem::path recording, int index) {
    Engine& engine = TheEngine();
    const HttpResponse reply = co_await engine.Http().ReadLocal(FileAddress(recording), ReplyCaps::Recording);
    load_ = 0;
    // Stays null both when the read fails and when the bytes are no WAV file, so one check below
    // covers both.
    std::shared_ptr<AudioClip> clip;
    if (!reply.Failed()) {
        if (const auto wav = ReadWav(reply.body)) clip = ClipFromWav(*wav, recording.filename().string());
    }
    // Gone since the card opened, or no recording a player can read: that take cannot be played.
    if (!clip || !source_) {
        engine.Log().Write("history", "the kept recording cannot be played");
        Plays[static_cast<std::size_t>(index)].Hide();
        // Without its recording the line is also ignored by PlayTake.
        recordings_[static_cast<std::size_t>(index)].reset();
        co_return;
    }
    source_->SetClip(std::move(clip));
    // Set only once the clip is ready; until then an earlier take plays on and keeps its pause
    // picture.
    playing_ = index;
    SoundPlayMgn::nowSource = source_;
    source_->Play();
}

// Each play control shows pause while its take plays.
void RowHistoryCard::Update() {
    if (!Sheet->Shown()) return;
    for (std::size_t i = 0; i < Plays.size(); ++i) {
        const bool playing = static_cast<int>(i) == playing_ && source_ && source_->IsPlaying();
        if (Image* image = Plays[i].GetImage()) {
            const char* picture = playing ? style::picture::Pause : style::picture::Play;
            if (image->picture != picture) image->picture = picture;
        }
    }
}

std::string TakenAtText(const std::string& takenAt, std::int32_t todayKey) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (std::sscanf(takenAt.c_str(), "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute) != 5)
        return takenAt;
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
    // Year, month and day as one number, the form todayKey has: 4 January 2026 gives 20260104.
    const std::int32_t key = year * 10000 + month * 100 + day;
    if (key == todayKey) return std::string("今天 ") + clock;
    // Plain subtraction would fail at a month's start: 20260301 less 1 is 20260300, which is no
    // date.
    if (key == AddDays(todayKey, -1)) return std::string("昨天 ") + clock;
    std::string date = std::to_string(month) + "月" + std::to_string(day) + "日 " + clock;
    // Dividing by 10000 leaves the year: with todayKey 20270104 that is 2027, so a take of 2026
    // gets its year in front.
    if (year != todayKey / 10000) date = std::to_string(year) + "年" + date;
    return date;
}

}  // namespace quillora
