#pragma once
// The sentence of the day: five sentences for every day from 2018-05-01 to today, picked
// from a pool (content/daily/sentences.tsv: English, a tab, Traditional Chinese) the same
// way every time for the same day, so a day's file and its audio never change while the
// pool stays the same.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/envelope.hpp"
#include "services/media_cache.hpp"
#include "services/time_text.hpp"

namespace quillora::services {

struct PoolSentence {
    std::string textEn;
    std::string textCht;
};

struct DailySentence {
    std::string date;  // yyyymmdd
    std::string textEn;
    std::string textCht;
    std::int32_t no = 0;  // 1 to 5 within the day
    std::string voice;
};

class DailyStore {
public:
    static constexpr CivilDate kFirstDay{2018, 5, 1};
    static constexpr int kSentencesPerDay = 5;

    static std::optional<DailyStore> Load(const std::filesystem::path& poolFile, std::string* error);
    explicit DailyStore(std::vector<PoolSentence> pool) : pool_(std::move(pool)) {}

    // None for a day that does not exist or lies outside the first day to `today`.
    std::optional<std::vector<DailySentence>> Day(const CivilDate& date, const CivilDate& today) const;
    static OrderedJson DayFile(const std::vector<DailySentence>& sentences);
    static MediaJob Speech(const DailySentence& sentence);

    const std::vector<PoolSentence>& Pool() const { return pool_; }

private:
    std::vector<PoolSentence> pool_;
};

std::int32_t DateKey(const CivilDate& date);

}  // namespace quillora::services
