/*
 * Reads a tab-separated text that gives phones a KK symbol and a tip, and answers lookups from it.
 * Read checks the file and passes its text to Parse, which keeps the good lines and skips the
 * rest, reporting each skipped entry if the caller gave a list for problems. InstallForApp puts a
 * table in the one place App reads from, and SymbolFor builds on Find.
 */
#include "speech/sound_table.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quillora {

namespace {

// A file of a few dozen lines; anything much larger is not this table.
constexpr std::uintmax_t LargestFile = 256 * 1024;
// One sound's symbol is a few characters, its tip a sentence or two.
constexpr std::size_t LongestSymbol = 16;
// Both limits count bytes, not characters: a Chinese character in UTF-8 usually takes three, so
// 400 bytes hold about 133.
constexpr std::size_t LongestTip = 400;

std::string_view Trimmed(std::string_view text) {
    // The carriage return is included so that files with Windows line ends read the same.
    const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Empty fields are kept, so n tabs give n + 1 fields. The results are views into the caller's text
// and last only as long as it does.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
        fields.push_back(Trimmed(line.substr(0, tab)));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(Trimmed(line));
    return fields;
}

// Built on first use, so it is ready even for a call made while other static objects are being set
// up.
SoundTable& Installed() {
    static SoundTable table;
    return table;
}

}  // namespace

bool IsArpabetPhone(std::string_view phone) {
    return std::find(ArpabetPhones.begin(), ArpabetPhones.end(), phone) != ArpabetPhones.end();
}

SoundTable SoundTable::Parse(std::string_view text, std::vector<std::string>* problems) {
    SoundTable table;
    auto problem = [problems](int lineNo, const std::string& why) {
        if (problems != nullptr) problems->push_back("line " + std::to_string(lineNo) + ": " + why);
    };
    int lineNo = 0;
    while (!text.empty()) {
        // Counted before blank lines and # lines are skipped, so a reported number matches the
        // line in the file.
        ++lineNo;
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // The last line may lack a newline: the rest of the text is then taken whole and the loop
        // ends.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        const std::string_view content = Trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        // Splits the untrimmed line, since trimming it first would remove a leading tab and move
        // the symbol into the phone's place.
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() < 2 || fields.size() > 3) {
            problem(lineNo, "expected a phone, its KK symbol and a tip, separated by tabs");
            continue;
        }
        const std::string_view phone = fields[0];
        const std::string_view kk = fields[1];
        const std::string_view tip = fields.size() == 3 ? fields[2] : std::string_view{};
        if (!IsArpabetPhone(phone)) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal
            // added in front of a temporary string.
            std::string text = "\"";
            text += phone;
            text += "\" is no ARPAbet phone";
            problem(lineNo, text);
            continue;
        }
        if (kk.empty() || kk.size() > LongestSymbol) {
            problem(lineNo, std::string(phone) + " has no usable KK symbol");
            continue;
        }
        if (tip.size() > LongestTip) {
            problem(lineNo,
                    std::string(phone) + "'s tip is longer than " + std::to_string(LongestTip) + " bytes");
            continue;
        }
        // Checked last, so a line refused above does not claim its phone and a later good line can
        // still supply it.
        if (table.sounds_.count(phone) != 0) {
            problem(lineNo, std::string(phone) + " is in the table twice; the first line holds");
            continue;
        }
        // Copied into strings because the fields are views into the text, which in Read is a local
        // variable.
        table.sounds_.emplace(std::string(phone), Sound{std::string(kk), std::string(tip)});
    }
    return table;
}

SoundTable SoundTable::Read(const std::filesystem::path& file, std::vector<std::string>* problems) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // The size is checked before anything is loaded; a missing file sets ec here instead of
    // throwing.
    if (ec || size > LargestFile) {
        if (problems != nullptr)
            problems->push_back(file.string() + (ec ? " cannot be read" : " is too large to be the table"));
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A file that fails to open ends up here, reported as unreadable and not parsed as an empty
    // table.
    if (!in && !in.eof()) {
        if (problems != nullptr) problems->push_back(file.string() + " cannot be read");
        return {};
    }
    return Parse(text, problems);
}

const SoundTable& SoundTable::App() { return Installed(); }

// Replaces the contents behind the reference App returns, so a pointer Find gave from the former
// table must not be used afterwards.
void SoundTable::InstallForApp(SoundTable table) { Installed() = std::move(table); }

const SoundTable::Sound* SoundTable::Find(std::string_view phone) const {
    const auto it = sounds_.find(phone);
    return it != sounds_.end() ? &it->second : nullptr;
}

// A phone the table lacks is shown under its own name, so the caller needs no check for a missing
// entry.
std::string SoundTable::SymbolFor(std::string_view phone) const {
    const Sound* sound = Find(phone);
    return sound != nullptr ? sound->kk : std::string(phone);
}

std::vector<std::string> SoundTable::Phones() const {
    std::vector<std::string> phones;
    for (const auto& [phone, sound] : sounds_) phones.push_back(phone);
    return phones;
}

}  // namespace quillora
