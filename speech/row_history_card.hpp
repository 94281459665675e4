#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "progress/progress_store.hpp"

namespace quillora {

class SoundSource;

// A row's history: a small card over the lesson with the sentence and its last three kept
// takes, newest first, each with its score, when it was taken and a play control for its
// recording (none when the recording is no longer kept or its file has gone). It closes with
// its ✕, Esc, or a tap beside it; closing stops what it plays.
class RowHistoryCard : public ComponentOf<RowHistoryCard> {
public:
    static constexpr std::string_view ComponentName = "RowHistoryCard";
    static constexpr std::size_t Shown = ProgressStore::KeptTakesPerSentence;

    // The card's own element (the shade over the screen, whose tap closes it).
    Ref<Element> Sheet{this, "Sheet"};
    Ref<Element> SentenceText{this, "SentenceText"};  // a label
    Ref<Element> EmptyText{this, "EmptyText"};        // shown when nothing of the row is kept
    // Per take, newest first: its line, the score's pill (its label a child), the time, the
    // play control.
    RefList<Element> Lines{this, "Lines"};
    RefList<Element> Scores{this, "Scores"};
    RefList<Element> Times{this, "Times"};
    RefList<Element> Plays{this, "Plays"};

    RowHistoryCard() = default;
    RowHistoryCard(const RowHistoryCard&) = default;

    void Start() override;
    void Update() override;
    // Opens the card on the takes of `sentence`.
    void ShowFor(SentenceKey sentence);
    void Close();
    // A play control's tap (its argument the control): plays that take's recording, or stops it
    // when it is the one playing.
    void PlayTake(Element* control);
    bool IsOpen() const;

private:
    Task<> Play(std::filesystem::path recording, int index);
    std::array<std::optional<std::filesystem::path>, Shown> recordings_{};
    std::shared_ptr<SoundSource> source_;
    int playing_ = -1;
    TaskId load_ = 0;
};

// How a take's moment reads on the card: "今天 18:30", "昨天 08:05", "1月4日 18:30", and with
// the year for another year's ("2026年12月31日 23:59"). `takenAt` as the store writes it.
std::string TakenAtText(const std::string& takenAt, std::int32_t todayKey);

}  // namespace quillora
