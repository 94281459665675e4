// Reads a sentence with a synthetic voice into what the app posts: 8 kHz, 16-bit mono WAV.
//   corpus_voice flite VOICE STRETCH ACCENT "sentence" OUT.wav
//   corpus_voice espeak VOICE RATE ACCENT "sentence" OUT.wav
// flite VOICE is awb, rms, slt, kal16 or kal; STRETCH scales every duration (0.65 is fast
// speech, 1.4 slow). espeak VOICE is any espeak-ng voice, RATE words per minute.
//
// ACCENT "none" reads the text as the voice's own language would. Otherwise the sentence's
// words are taken from the pronouncing dictionary and their English phonemes replaced by a
// learner's nearest sounds:
//   flite, mild accents of a natural English voice (the voice's lexicon is given the new
//   pronunciations): "spanish", "german", "chinese";
//   espeak, the sentence said with another language's sounds and rhythm ("es", "de", "fr",
//   "it", "pl": the espeak-ng voice of that language reads the mapped phonemes), or "en": the
//   dictionary's phonemes in espeak-ng's English names, read by an English voice.
//
// ACCENT may end in "/WORD:PHONE:SAID": that word's PHONE (a dictionary phone, once in the word)
// said as SAID, or not at all when SAID is "-" ("none/think:TH:S" is "I sink so" for "I think
// so"); flite is given the changed word in its lexicon, espeak-ng reads it in phoneme input.
#include <espeak-ng/speak_lib.h>
#include <flite/flite.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "services/scorer/lexicon.hpp"
#include "services/scorer/resample.hpp"
#include "services/scorer/scorer.hpp"
#include "services/scorer/sentence_words.hpp"
#include "services/scorer/wav_file.hpp"

extern "C" {
// Declared by hand because flite.h does not declare the voices' register functions; they come from
// C libraries, so without C linkage the names would not link.
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_kal(const char* voxdir);
}

namespace {

using namespace quillora::scorer;

// Both engines speak at a rate of their own, so every reading passes through ToAppRate before it
// is written.
constexpr int AppRate = 8000;

// Keys are bare phones without a stress digit, so look them up only after SplitStress. A
// replacement may hold several sounds. The two users differ on a phone that is not listed:
// AccentLexicon keeps it, ForeignPhonemes leaves it out.
struct PhoneMap {
    const char* accent;
    std::map<std::string, std::string> phones;  // dictionary phone -> replacement ("" drops it)
};

// Mild accents, in the dictionary's own phones: what a learner of each background commonly
// substitutes. Unlisted phones stay as they are.
const std::vector<PhoneMap>& MildAccents() {
    // A replacement is never looked up again, so chains do not run on: in "german" W becomes V and
    // stays V, although V itself becomes F. Where one phone becomes two they are separated by a
    // space, as in "EH R", because AccentLexicon splits them there.
    static const std::vector<PhoneMap> accents = {
        {"spanish",
         {{"IH", "IY"},
          {"UH", "UW"},
          {"AE", "EH"},
          {"AH", "AA"},
          {"Z", "S"},
          {"V", "B"},
          {"DH", "D"},
          {"TH", "T"},
          {"SH", "CH"},
          {"JH", "Y"},
          {"ZH", "Y"},
          {"ER", "EH R"},
          {"NG", "N"}}},
        {"german",
         {{"W", "V"},
          {"TH", "S"},
          {"DH", "Z"},
          {"V", "F"},
          {"AE", "EH"},
          {"JH", "CH"},
          {"ZH", "SH"},
          {"UH", "UW"},
          {"R", "R"}}},
        {"chinese",
         {{"TH", "S"},
          {"DH", "D"},
          {"V", "W"},
          {"Z", "S"},
          {"IH", "IY"},
          {"AE", "EH"},
          {"R", "L"},
          {"UH", "UW"},
          {"ZH", "SH"},
          {"NG", "N"}}},
    };
    return accents;
}

// English phones in espeak-ng's names for each language's own sounds. Vowels take the stress
// mark of the dictionary.
const std::vector<PhoneMap>& ForeignAccents() {
    // Each language has to list every dictionary phone, since ForeignPhonemes silently skips one
    // that is absent. The values go to espeak-ng exactly as written and their case matters: "s"
    // and "S" are different sounds. An empty value, such as HH in "fr" and "it", drops the sound
    // on purpose.
    static const std::vector<PhoneMap> accents = {
        {"es",
         {{"AA", "a"},  {"AE", "a"},  {"AH", "a"},  {"AO", "o"},  {"AW", "au"}, {"AY", "ai"}, {"EH", "e"},
          {"ER", "er"}, {"EY", "ei"}, {"IH", "i"},  {"IY", "i"},  {"OW", "o"},  {"OY", "oi"}, {"UH", "u"},
          {"UW", "u"},  {"B", "b"},   {"CH", "tS"}, {"D", "d"},   {"DH", "D"},  {"F", "f"},   {"G", "g"},
          {"HH", "x"},  {"JH", "J^"}, {"K", "k"},   {"L", "l"},   {"M", "m"},   {"N", "n"},   {"NG", "ng"},
          {"P", "p"},   {"R", "r"},   {"S", "s"},   {"SH", "tS"}, {"T", "t"},   {"TH", "T"},  {"V", "b"},
          {"W", "w"},   {"Y", "j"},   {"Z", "s"},   {"ZH", "J^"}}},
        {"de",
         {{"AA", "a:"}, {"AE", "E"},  {"AH", "a"},  {"AO", "O"},  {"AW", "aU"}, {"AY", "aI"}, {"EH", "E"},
          {"ER", "3"},  {"EY", "e:"}, {"IH", "I"},  {"IY", "i:"}, {"OW", "o:"}, {"OY", "OY"}, {"UH", "U"},
          {"UW", "u:"}, {"B", "b"},   {"CH", "tS"}, {"D", "d"},   {"DH", "z"},  {"F", "f"},   {"G", "g"},
          {"HH", "h"},  {"JH", "tS"}, {"K", "k"},   {"L", "l"},   {"M", "m"},   {"N", "n"},   {"NG", "N"},
          {"P", "p"},   {"R", "r"},   {"S", "s"},   {"SH", "S"},  {"T", "t"},   {"TH", "s"},  {"V", "v"},
          {"W", "v"},   {"Y", "j"},   {"Z", "z"},   {"ZH", "S"}}},
        {"fr", {{"AA", "a"},  {"AE", "E"}, {"AH", "@-"}, {"AO", "O"}, {"AW", "au"}, {"AY", "aj"}, {"EH", "E"},
                {"ER", "Er"}, {"EY", "e"}, {"IH", "i"},  {"IY", "i"}, {"OW", "o"},  {"OY", "Oj"}, {"UH", "u"},
                {"UW", "u"},  {"B", "b"},  {"CH", "S"},  {"D", "d"},  {"DH", "z"},  {"F", "f"},   {"G", "g"},
                {"HH", ""},   {"JH", "Z"}, {"K", "k"},   {"L", "l"},  {"M", "m"},   {"N", "n"},   {"NG", "n"},
                {"P", "p"},   {"R", "r"},  {"S", "s"},   {"SH", "S"}, {"T", "t"},   {"TH", "s"},  {"V", "v"},
                {"W", "w"},   {"Y", "j"},  {"Z", "z"},   {"ZH", "Z"}}},
        {"it",
         {{"AA", "a"},  {"AE", "E"},  {"AH", "a"},  {"AO", "O"}, {"AW", "au"}, {"AY", "ai"}, {"EH", "E"},
          {"ER", "Er"}, {"EY", "ei"}, {"IH", "i"},  {"IY", "i"}, {"OW", "o"},  {"OY", "Oi"}, {"UH", "u"},
          {"UW", "u"},  {"B", "b"},   {"CH", "tS"}, {"D", "d"},  {"DH", "d"},  {"F", "f"},   {"G", "g"},
          {"HH", ""},   {"JH", "dZ"}, {"K", "k"},   {"L", "l"},  {"M", "m"},   {"N", "n"},   {"NG", "ng"},
          {"P", "p"},   {"R", "r"},   {"S", "s"},   {"SH", "S"}, {"T", "t"},   {"TH", "t"},  {"V", "v"},
          {"W", "w"},   {"Y", "j"},   {"Z", "z"},   {"ZH", "dZ"}}},
        {"pl",
         {{"AA", "a"},  {"AE", "E"},  {"AH", "a"},  {"AO", "O"}, {"AW", "aw"}, {"AY", "aj"}, {"EH", "E"},
          {"ER", "Er"}, {"EY", "Ej"}, {"IH", "y"},  {"IY", "i"}, {"OW", "Ow"}, {"OY", "Oj"}, {"UH", "u"},
          {"UW", "u"},  {"B", "b"},   {"CH", "tS"}, {"D", "d"},  {"DH", "d"},  {"F", "f"},   {"G", "g"},
          {"HH", "x"},  {"JH", "dZ"}, {"K", "k"},   {"L", "l"},  {"M", "m"},   {"N", "n"},   {"NG", "nk"},
          {"P", "p"},   {"R", "r"},   {"S", "s"},   {"SH", "S"}, {"T", "t"},   {"TH", "t"},  {"V", "v"},
          {"W", "w"},   {"Y", "j"},   {"Z", "z"},   {"ZH", "Z"}}},
    };
    return accents;
}

// The dictionary's phones in espeak-ng's names for its English voices.
const PhoneMap& EnglishPhonemes() {
    static const PhoneMap english = {
        "en",
        {{"AA", "A:"}, {"AE", "a"},  {"AH", "V"},  {"AO", "O:"}, {"AW", "aU"}, {"AY", "aI"}, {"EH", "E"},
         {"ER", "3:"}, {"EY", "eI"}, {"IH", "I"},  {"IY", "i:"}, {"OW", "oU"}, {"OY", "OI"}, {"UH", "U"},
         {"UW", "u:"}, {"B", "b"},   {"CH", "tS"}, {"D", "d"},   {"DH", "D"},  {"F", "f"},   {"G", "g"},
         {"HH", "h"},  {"JH", "dZ"}, {"K", "k"},   {"L", "l"},   {"M", "m"},   {"N", "n"},   {"NG", "N"},
         {"P", "p"},   {"R", "r"},   {"S", "s"},   {"SH", "S"},  {"T", "t"},   {"TH", "T"},  {"V", "v"},
         {"W", "w"},   {"Y", "j"},   {"Z", "z"},   {"ZH", "Z"}}};
    return english;
}

// One sound of one word said otherwise: `said` empty drops it.
struct Swap {
    std::string word;  // lower case
    std::string phone;
    std::string said;
};

// Returns a pointer into the static table, so it stays valid for the whole run. "none" is in
// neither table; callers test for it first, and take null to mean an unknown accent.
const PhoneMap* FindAccent(const std::vector<PhoneMap>& accents, const std::string& name) {
    for (const PhoneMap& accent : accents)
        if (name == accent.accent) return &accent;
    return nullptr;
}

const Lexicon& Dictionary() {
    // Loaded on the first call and kept. A failed load ends the program here, so callers can use
    // the reference without a check. Only SentencePhones asks for it, so a reading with accent
    // "none" never needs the dictionary.
    static const std::shared_ptr<const Lexicon> lexicon = [] {
        std::string error;
        auto loaded = Lexicon::Load(ScorerOptions{}.dictionary, &error);
        if (!loaded) {
            std::fprintf(stderr, "corpus_voice: %s\n", error.c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return *lexicon;
}

// Each spoken word of a sentence with its phones.
using SentencePhoneList = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The dictionary's first pronunciation of each spoken word of the sentence, as phones with
// their stress digits ("AH0").
SentencePhoneList SentencePhones(const std::string& text) {
    SentencePhoneList out;
    for (const SentenceWord& word : SentenceWords(text)) {
        for (const std::string& spoken : word.spoken) {
            const auto* found = Dictionary().Find(spoken);
            if (!found) {
                std::fprintf(stderr, "corpus_voice: \"%s\" is not in the dictionary\n", spoken.c_str());
                std::exit(1);
            }
            std::vector<std::string> phones;
            std::istringstream in(found->front());
            for (std::string phone; in >> phone;) phones.push_back(phone);
            out.emplace_back(spoken, std::move(phones));
        }
    }
    return out;
}

// "AH0" -> {"AH", "0"}
std::pair<std::string, std::string> SplitStress(const std::string& phone) {
    // Only a final 0, 1 or 2 counts as stress. Consonants, and an empty string, come back whole
    // with an empty stress.
    if (!phone.empty() && phone.back() >= '0' && phone.back() <= '2')
        return {phone.substr(0, phone.size() - 1), phone.substr(phone.size() - 1)};
    return {phone, ""};
}

// Works on the dictionary's upper-case names once the digit is off: its vowels have two letters
// and start with one of these five, while two-letter consonants such as CH or NG do not. "AH0" or
// "ah" would not pass, so test before Lower.
bool IsVowel(const std::string& bare) { return bare.size() == 2 && std::strchr("AEIOU", bare[0]) != nullptr; }

// The sentence's phones with the swap made: the first `swap.phone` of the word becomes `swap.said`
// (keeping its stress), or goes. Exits when the word or the phone is not there.
SentencePhoneList SwappedPhones(const std::string& text, const std::optional<Swap>& swap) {
    auto phones = SentencePhones(text);
    if (!swap) return phones;
    for (auto& [word, wordPhones] : phones) {
        if (word != swap->word) continue;
        for (auto at = wordPhones.begin(); at != wordPhones.end(); ++at) {
            const auto [bare, stress] = SplitStress(*at);
            if (bare != swap->phone) continue;
            if (swap->said.empty()) {
                wordPhones.erase(at);
            } else {
                *at = swap->said + (IsVowel(swap->said) ? (stress.empty() ? "0" : stress) : "");
            }
            return phones;
        }
    }
    std::fprintf(stderr, "corpus_voice: no %s in \"%s\" of \"%s\"\n", swap->phone.c_str(), swap->word.c_str(),
                 text.c_str());
    std::exit(1);
}

PcmAudio ToAppRate(const std::vector<std::int16_t>& samples, int rate) {
    return {ResamplePcm16(samples, rate, AppRate), AppRate};
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// flite's lexicon addenda for the sentence's words in a mild accent (`accent` null: as they are),
// or for `onlyWord` alone when it is not empty: "word : ph1 ph2 ...", vowels with their stress digit.
std::string AccentLexicon(const SentencePhoneList& sentence, const PhoneMap* accent,
                          const std::string& onlyWord = "") {
    std::string out;
    for (const auto& [word, phones] : sentence) {
        if (!onlyWord.empty() && word != onlyWord) continue;
        out += word + " :";
        for (const std::string& phone : phones) {
            const auto [bare, stress] = SplitStress(phone);
            const auto mapped =
                accent ? accent->phones.find(bare) : std::map<std::string, std::string>::const_iterator{};
            std::istringstream replacement(!accent || mapped == accent->phones.end() ? bare : mapped->second);
            for (std::string part; replacement >> part;)
                out += " " + Lower(part) + (IsVowel(part) ? (stress.empty() ? "0" : stress) : "");
        }
        out += "\n";
    }
    return out;
}

// An ACCENT argument: the accent's name and the sound changed, if any ("none/think:TH:S").
struct AccentSpec {
    std::string name;
    std::optional<Swap> swap;
};

AccentSpec ParseAccent(const std::string& text) {
    AccentSpec spec{text.substr(0, text.find('/')), std::nullopt};
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return spec;
    std::vector<std::string> parts;
    std::istringstream in(text.substr(slash + 1));
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    if (parts.size() != 3) {
        std::fprintf(stderr, "corpus_voice: a sound changed is WORD:PHONE:SAID, not %s\n", text.c_str());
        std::exit(2);
    }
    spec.swap = Swap{Lower(parts[0]), parts[1], parts[2] == "-" ? "" : parts[2]};
    return spec;
}

// Returns null for a name it does not know, which Flite reports.
cst_voice* FliteVoice(const std::string& name) {
    if (name == "awb") return register_cmu_us_awb(nullptr);
    if (name == "rms") return register_cmu_us_rms(nullptr);
    if (name == "slt") return register_cmu_us_slt(nullptr);
    if (name == "kal16") return register_cmu_us_kal16(nullptr);
    if (name == "kal") return register_cmu_us_kal(nullptr);
    return nullptr;
}

bool Flite(const std::string& voiceName, double stretch, const AccentSpec& spec, const std::string& text,
           const std::string& out, PcmAudio& audio) {
    flite_init();
    cst_voice* voice = FliteVoice(voiceName);
    if (!voice) {
        std::fprintf(stderr, "corpus_voice: no flite voice %s\n", voiceName.c_str());
        return false;
    }
    if (spec.name != "none" || spec.swap) {
        const PhoneMap* accent = spec.name == "none" ? nullptr : FindAccent(MildAccents(), spec.name);
        if (spec.name != "none" && !accent) {
            std::fprintf(stderr, "corpus_voice: no accent %s\n", spec.name.c_str());
            return false;
        }
        const std::string lexFile = out + ".lex";
        {
            std::ofstream lex(lexFile, std::ios::trunc);
            // Only the changed word, unless the accent changes them all.
            lex << AccentLexicon(SwappedPhones(text, spec.swap), accent,
                                 accent || !spec.swap ? std::string() : spec.swap->word);
        }
        flite_voice_add_lex_addenda(voice, lexFile.c_str());
        std::filesystem::remove(lexFile);
    }
    feat_set_float(voice->features, "duration_stretch", float(stretch));
    cst_wave* wave = flite_text_to_wave(text.c_str(), voice);
    if (!wave) return false;
    audio = ToAppRate(std::vector<std::int16_t>(wave->samples, wave->samples + wave->num_samples),
                      wave->sample_rate);
    delete_wave(wave);
    return true;
}

// Filled by CollectEspeak and read by Espeak once synthesis is over. Nothing empties it, so it
// holds one reading per process; main makes just one.
std::vector<std::int16_t> espeakSamples;

// espeak-ng calls this repeatedly with successive pieces of the sound, so each is appended.
// Returning 0 asks it to go on; 1 would stop the synthesis.
int CollectEspeak(short* wave, int count, espeak_EVENT*) {
    // The last call carries a null pointer to mark the end.
    if (wave) espeakSamples.insert(espeakSamples.end(), wave, wave + count);
    return 0;
}

// The sentence in espeak-ng's phoneme input, "[[...]]", with the accent's sounds.
std::string ForeignPhonemes(const SentencePhoneList& sentence, const PhoneMap& accent) {
    std::string out = "[[";
    for (const auto& [word, phones] : sentence) {
        if (out.size() > 2) out += " ";
        for (const std::string& phone : phones) {
            const auto [bare, stress] = SplitStress(phone);
            const auto mapped = accent.phones.find(bare);
            if (mapped == accent.phones.end() || mapped->second.empty()) continue;
            if (stress == "1") out += "'";
            out += mapped->second;
        }
    }
    return out + "]]";
}

bool Espeak(const std::string& voice, int rate, const AccentSpec& spec, const std::string& text,
            PcmAudio& audio) {
    const int sampleRate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (sampleRate <= 0 || espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
        std::fprintf(stderr, "corpus_voice: no espeak-ng voice %s\n", voice.c_str());
        return false;
    }
    std::string input = text;
    if (spec.name != "none") {
        const PhoneMap* accent =
            spec.name == "en" ? &EnglishPhonemes() : FindAccent(ForeignAccents(), spec.name);
        if (!accent) {
            std::fprintf(stderr, "corpus_voice: no accent %s\n", spec.name.c_str());
            return false;
        }
        input = ForeignPhonemes(SwappedPhones(text, spec.swap), *accent);
    } else if (spec.swap) {
        std::fprintf(stderr, "corpus_voice: espeak-ng changes a sound in phoneme input only (accent en)\n");
        return false;
    }
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetSynthCallback(CollectEspeak);
    espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakPHONEMES,
                 nullptr, nullptr);
    espeak_Synchronize();
    espeak_Terminate();
    audio = ToAppRate(espeakSamples, sampleRate);
    return !audio.samples.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: corpus_voice flite VOICE STRETCH ACCENT TEXT OUT.wav\n"
                     "       corpus_voice espeak VOICE RATE ACCENT TEXT OUT.wav\n");
        return 2;
    }
    const std::string engine = argv[1];
    const std::string out = argv[6];
    PcmAudio audio;
    bool made = false;
    if (engine == "flite") {
        made = Flite(argv[2], std::stod(argv[3]), ParseAccent(argv[4]), argv[5], out, audio);
    } else if (engine == "espeak") {
        made = Espeak(argv[2], std::stoi(argv[3]), ParseAccent(argv[4]), argv[5], audio);
    } else {
        std::fprintf(stderr, "corpus_voice: no engine %s\n", engine.c_str());
        return 2;
    }
    if (!made) return 1;
    const std::string wav = EncodeWav(audio);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(wav.data(), std::streamsize(wav.size()));
    return file ? 0 : 1;
}
