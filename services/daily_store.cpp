/*
 * Loads a pool of sentence pairs and derives each day's selection from it by calculation alone.
 * Day seeds a generator with the date, so nothing has to be stored for a day to come out the same
 * again. DayFile and Speech then turn the selected sentences into the JSON reply and the speech
 * job.
 */
#include "services/daily_store.hpp"

#include <cstdio>
#include <fstream>
#include <numeric>

#include "services/speech_synth.hpp"

namespace quillora::services {
namespace {

// A small, fully specified generator: the standard library's distributions differ between
// implementations, and the choice of a day's sentences must not.
std::uint64_t SplitMix64(std::uint64_t& state) {
    // Each call advances the caller's state, so successive calls give different numbers. Unsigned
    // arithmetic wraps by definition, which keeps the sequence the same on every platform.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// 1 May 2018 becomes 20180501; as a seed, it differs for every valid date.
std::int32_t DateKey(const CivilDate& date) { return date.year * 10000 + date.month * 100 + date.day; }

std::optional<DailyStore> DailyStore::Load(const std::filesystem::path& poolFile, std::string* error) {
    std::ifstream in(poolFile);
    if (!in) {
        if (error) *error = "cannot read " + poolFile.string();
        return std::nullopt;
    }
    std::vector<PoolSentence> pool;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines and lines starting with # are skipped but still counted, so error messages
        // give the line number in the file.
        if (Trim(line).empty() || Trim(line).front() == '#') continue;
        // Without a tab both texts stay empty and fail the check below, just like a missing half.
        const auto tab = line.find('\t');
        PoolSentence sentence;
        if (tab != std::string::npos) {
            sentence.textEn = Trim(line.substr(0, tab));
            sentence.textCht = Trim(line.substr(tab + 1));
        }
        if (sentence.textEn.empty() || sentence.textCht.empty() ||
            sentence.textCht.find('\t') != std::string::npos) {
            if (error) {
                *error = poolFile.filename().string() + " line " + std::to_string(lineNo) +
                         ": expected English, one tab, Chinese";
            }
            return std::nullopt;
        }
        pool.push_back(std::move(sentence));
    }
    // Day draws this many different sentences and relies on the pool holding at least that many.
    if (pool.size() < static_cast<std::size_t>(kSentencesPerDay)) {
        if (error) *error = poolFile.filename().string() + ": fewer sentences than a day needs";
        return std::nullopt;
    }
    return DailyStore(std::move(pool));
}

std::optional<std::vector<DailySentence>> DailyStore::Day(const CivilDate& date,
                                                          const CivilDate& today) const {
    if (!IsValidDate(date) || date < kFirstDay || today < date) return std::nullopt;
    // A partial shuffle seeded by the date key: five different sentences, fixed per day.
    std::vector<std::size_t> order(pool_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::uint64_t state = static_cast<std::uint64_t>(DateKey(date));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", DateKey(date));
    std::vector<DailySentence> day;
    for (int i = 0; i < kSentencesPerDay; ++i) {
        const std::size_t remaining = order.size() - static_cast<std::size_t>(i);
        // Picks only from positions not yet fixed: with 12 sentences and i = 2, remaining is 10
        // and pick lies between 2 and 11. The swap then fixes position i, so no sentence repeats.
        // The pool size enters the remainder, so adding even one line can change the choice for
        // past days.
        const std::size_t pick = static_cast<std::size_t>(i) + SplitMix64(state) % remaining;
        std::swap(order[static_cast<std::size_t>(i)], order[pick]);
        const std::size_t index = order[static_cast<std::size_t>(i)];
        // With four voices, pool index 13 takes voice 1. Reordering the pool or changing the
        // number of voices can therefore give a sentence another voice.
        const auto& voices = SpeechSynth::VoiceNames();
        // The voice follows the sentence, not the day, so a sentence that comes back on
        // another day reuses its cached audio.
        day.push_back(
            {digits, pool_[index].textEn, pool_[index].textCht, i + 1, voices[index % voices.size()]});
    }
    return day;
}

OrderedJson DailyStore::DayFile(const std::vector<DailySentence>& sentences) {
    OrderedJson data = OrderedJson::array();
    for (const auto& sentence : sentences) {
        OrderedJson entry;
        entry["Date"] = sentence.date;
        entry["TextEn"] = sentence.textEn;
        entry["TextCht"] = sentence.textCht;
        entry["No"] = sentence.no;
        data.push_back(std::move(entry));
    }
    OrderedJson file;
    file["Data"] = std::move(data);
    return file;
}

MediaJob DailyStore::Speech(const DailySentence& sentence) {
    return MediaJob{{{sentence.textEn, sentence.voice}}, 0};
}

}  // namespace quillora::services
