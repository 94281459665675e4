/*
 * Turns a written sentence into the words a reader says for it, with other ways of saying a word
 * where numbers, times or money allow them. Each word that passes the filter is decoded, folded to
 * simple letters and ASCII digits, and cut into typed pieces. The pieces are then spelled out from
 * left to right, each one's readings combined with those before it. The order of readings matters
 * throughout: the first is the default, whose length also weighs the word in the scorer, and the
 * others become its alternatives. Nothing is kept between calls; the tables are constant.
 */
#include "services/scorer/sentence_words.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/text/sentence_pieces.hpp"
#include "platform/text/utf8.hpp"
#include "services/scorer/number_words.hpp"

namespace quillora::scorer {
namespace {

using Kind = TextCharKind;

Kind Classify(char32_t c) { return ClassifyTextChar(c); }

// Latin letters lose case and accents, so that "Café" finds "cafe" in the dictionary. Other
// scripts stay as written; their pronunciation comes from the synthesiser's rules.
std::string FoldLetter(char32_t c) {
    // U+00C0..U+00FF; 3 = "ae", 4 = "th", 5 = "ss", '.' = not a letter.
    static constexpr std::string_view Latin1 =
        "aaaaaa3ceeeeiiiidnooooo.ouuuuy45aaaaaa3ceeeeiiiidnooooo.ouuuuy4y";
    // U+0100..U+017F; 1 = "ij", 2 = "oe".
    static constexpr std::string_view LatinA =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii11jjkkkllllllllllnnnnnnnnnoooooo22"
        "rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    // ASCII returns before the tables are read. Letters end up in lower case here, so that later
    // comparisons with "th", "pm" or the abbreviations need no case handling.
    if (c >= 'A' && c <= 'Z') return std::string(1, char(c - 'A' + 'a'));
    if (c < 0x80) return std::string(1, char(c));
    // Full-width capitals and small letters become the same ASCII letters: U+FF21 and U+FF41 both
    // give "a".
    if (c >= 0xFF21 && c <= 0xFF3A) return std::string(1, char(c - 0xFF21 + 'a'));
    if (c >= 0xFF41 && c <= 0xFF5A) return std::string(1, char(c - 0xFF41 + 'a'));
    // Stays zero for a character outside both tables. Each table needs one entry for every code
    // point of its range, 64 and 128, because the index is the distance from the range's start:
    // U+00E9 reads entry 41, an "e".
    char base = 0;
    if (c >= 0xC0 && c <= 0xFF) base = Latin1[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) base = LatinA[c - 0x100];
    switch (base) {
        // The value zero, not the character '0': no table covers the letter, so its own UTF-8
        // bytes are kept.
        case 0: {
            std::string raw;
            AppendUtf8(raw, c);
            return raw;
        }
        // The digits in the tables stand for letters that fold to two, which one table character
        // cannot hold.
        case '1':
            return "ij";
        case '2':
            return "oe";
        case '3':
            return "ae";
        case '4':
            return "th";
        case '5':
            return "ss";
        default:
            return std::string(1, base);
    }
}

// A run of one kind of text. Letters are already folded, and a Number holds ASCII digits with any
// '.', ',' or ':' found between two of them, so it neither starts nor ends with a separator.
struct Piece {
    enum class Type { Letters, Number, Ampersand, Percent, Currency };
    Type type;
    std::string text;
    bool joined;  // follows the previous piece with nothing in between
};

// Goes through the word once, with `joined` telling whether the last piece is still open. A
// separator closes it, so "3.5" stays one Number while the full stop in "3." ends it.
std::vector<Piece> CutIntoPieces(std::string_view word) {
    std::vector<char32_t> codes;
    // NextCodePoint moves `at` forward itself. Decoding everything first lets the separator case
    // look one character ahead.
    for (std::size_t at = 0; at < word.size();) codes.push_back(NextCodePoint(word, at));

    std::vector<Piece> pieces;
    bool joined = false;
    auto extend = [&](Piece::Type type, std::string_view text) {
        // Symbols start a new piece even after one of their own type; only Letters and Number
        // grow. In "21st" the type changes, so "st" becomes a new piece marked as joined to "21",
        // which is how SpokenForms knows it for a suffix.
        if (!joined || pieces.empty() || pieces.back().type != type || type == Piece::Type::Ampersand ||
            type == Piece::Type::Percent || type == Piece::Type::Currency) {
            pieces.push_back({type, std::string(text), joined && !pieces.empty()});
        } else {
            pieces.back().text += text;
        }
        joined = true;
    };
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const char32_t c = codes[i];
        switch (Classify(c)) {
            case Kind::Letter:
            case Kind::Apostrophe:
                // Whatever is classed as an apostrophe becomes the ASCII one, which the "'s"
                // suffix and IsOnlyApostrophes compare with.
                extend(Piece::Type::Letters, Classify(c) == Kind::Apostrophe ? "'" : FoldLetter(c));
                break;
            case Kind::Digit:
                // Full-width digits become ASCII (U+FF13 gives '3'), as the checks for '0' and the
                // conversions to integers need.
                extend(Piece::Type::Number, std::string(1, char(c >= 0xFF10 ? c - 0xFF10 + '0' : c)));
                break;
            case Kind::Mark:
                // A mark adds no text and leaves `joined` as it is, so the letters on both sides
                // of it stay in one piece.
                break;
            case Kind::Ampersand:
                extend(Piece::Type::Ampersand, "&");
                break;
            case Kind::Percent:
                extend(Piece::Type::Percent, "%");
                break;
            case Kind::Currency: {
                std::string symbol;
                AppendUtf8(symbol, c);
                extend(Piece::Type::Currency, symbol);
                break;
            }
            case Kind::Separator: {
                // Decimal points, thousands commas and clock colons belong to the number.
                const bool insideNumber = (c == '.' || c == ',' || c == ':') && joined && !pieces.empty() &&
                                          pieces.back().type == Piece::Type::Number && i + 1 < codes.size() &&
                                          Classify(codes[i + 1]) == Kind::Digit;
                if (insideNumber) {
                    pieces.back().text.push_back(char(c));
                } else {
                    joined = false;
                }
                break;
            }
        }
    }
    return pieces;
}

// `written` is compared with a folded piece, so it must be lower case and without a full stop.
// `spoken` may hold several words separated by spaces.
struct Abbreviation {
    std::string_view written;
    std::string_view spoken;
};
// Only forms the dictionary gets wrong or lacks; the dictionary reads "dr" as "drive".
constexpr std::array<Abbreviation, 20> Abbreviations = {{
    {"dr", "doctor"},       {"prof", "professor"},  {"vs", "versus"},     {"approx", "approximately"},
    {"dept", "department"}, {"govt", "government"}, {"ave", "avenue"},    {"blvd", "boulevard"},
    {"mt", "mount"},        {"ft", "feet"},         {"km", "kilometers"}, {"kg", "kilograms"},
    {"cm", "centimeters"},  {"mm", "millimeters"},  {"lbs", "pounds"},    {"oz", "ounces"},
    {"hrs", "hours"},       {"pm", "p m"},          {"jr", "junior"},     {"sq", "square"},
}};

// Splits at spaces and skips empty parts: "p m" becomes two words, the same two that "9pm" gets
// from its suffix.
void AppendWords(std::vector<std::string>& out, std::string_view words) {
    std::size_t start = 0;
    while (start < words.size()) {
        const std::size_t end = std::min(words.find(' ', start), words.size());
        if (end > start) out.emplace_back(words.substr(start, end - start));
        start = end + 1;
    }
}

// `symbol` is compared byte by byte with the UTF-8 text of a Currency piece.
struct CurrencyName {
    std::string_view symbol;
    std::string_view one;
    std::string_view many;
};
constexpr std::array<CurrencyName, 4> Currencies = {{{"$", "dollar", "dollars"},
                                                     {"\u00A3", "pound", "pounds"},
                                                     {"\u20AC", "euro", "euros"},
                                                     {"\u00A5", "yen", "yen"}}};

// A symbol not in the table gets the first entry, so there is a result for any input. The
// reference points into the constant table, so NumberContext may keep its address.
const CurrencyName& FindCurrency(std::string_view symbol) {
    for (const CurrencyName& currency : Currencies)
        if (currency.symbol == symbol) return currency;
    return Currencies.front();
}

// True without commas, or with one to three digits before the first comma and groups of exactly
// three after it. "12,345" passes: the comma at 2 needs a length of at least 6. "12,34" has length
// 5 and fails.
bool HasValidThousands(std::string_view digits) {
    const std::size_t firstComma = digits.find(',');
    if (firstComma == std::string_view::npos) return true;
    if (firstComma == 0 || firstComma > 3) return false;
    for (std::size_t at = firstComma; at < digits.size(); at += 4)
        if (digits[at] != ',' || at + 4 > digits.size()) return false;
    return true;
}

std::string WithoutCommas(std::string_view digits) {
    std::string out;
    for (const char c : digits)
        if (c != ',') out.push_back(c);
    return out;
}

// A whole number as written ("1,000", "007", "2024").
std::vector<std::string> SpellWhole(std::string_view digits, bool yearStyle) {
    // Commas that do not group thousands separate numbers: "12,34" is read as 12 and then 34. The
    // groups hold no comma, so the recursion goes one level deep.
    if (!HasValidThousands(digits)) {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start <= digits.size()) {
            const std::size_t end = std::min(digits.find(',', start), digits.size());
            if (end > start) {
                auto group = SpellWhole(digits.substr(start, end - start), false);
                out.insert(out.end(), group.begin(), group.end());
            }
            start = end + 1;
        }
        return out;
    }
    const std::string plain = WithoutCommas(digits);
    // A leading zero is read out digit by digit, since a conversion to an integer would lose it. A
    // single "0" still goes on as a number.
    if (plain.size() > 1 && plain[0] == '0') return SpellDigits(plain);
    // Fifteen digits fit in 64 bits, so the conversions below cannot overflow; longer numbers are
    // read digit by digit.
    if (plain.size() > 15) return SpellDigits(plain);
    // The lengths are equal only when no comma was written: "2024" may be a year, "2,024" is an
    // amount.
    if (yearStyle && plain.size() == digits.size() && LooksLikeYear(plain))
        return SpellYear(std::stoull(plain));
    return SpellCardinal(std::stoull(plain));
}

// What stands around a number and changes how it is said. SpellNumber tests ordinal first, then
// plural, then currency, and the first that is set decides the form.
struct NumberContext {
    const CurrencyName* currency = nullptr;
    bool ordinal = false;
    bool plural = false;
};

using Readings = std::vector<std::vector<std::string>>;

// Keeps the order and drops duplicates, so callers may offer the same words twice and put the
// usual reading first. Empty readings are dropped as well: one would give the scorer's grammar no
// arcs.
void AddReading(Readings& readings, std::vector<std::string> words) {
    if (words.empty() || std::find(readings.begin(), readings.end(), words) != readings.end()) return;
    readings.push_back(std::move(words));
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Other common ways of saying a spelled-out amount: "one hundred" as "a hundred", and "and"
// after the last "hundred" or "thousand" that more words follow ("two hundred and fifty").
void AddCardinalVariants(Readings& readings, const std::vector<std::string>& words) {
    // `words` must not be an element of `readings`: adding a reading can move the elements while
    // `words` is still being read below.
    if (words.size() >= 2 && words[0] == "one" && (words[1] == "hundred" || words[1] == "thousand")) {
        std::vector<std::string> a = {std::string(1, 'a')};
        a.insert(a.end(), words.begin() + 1, words.end());
        AddReading(readings, a);
    }
    // Searches from the end and stops after one "and": "two thousand three hundred fifty" gets it
    // after "hundred". A "hundred" that ends the amount is passed over, so the search goes on to
    // an earlier "thousand".
    for (std::size_t i = words.size(); i-- > 0;) {
        if ((words[i] == "hundred" || words[i] == "thousand") && i + 1 < words.size() &&
            words[i + 1] != "and") {
            std::vector<std::string> with = words;
            with.insert(with.begin() + std::ptrdiff_t(i) + 1, "and");
            AddReading(readings, with);
            break;
        }
    }
}

// "10:30" -> "ten thirty", "9:05" -> "nine oh five", "7:00" -> "seven o'clock"; also
// "half past ten", "five past nine", "quarter to eight", "seven".
Readings SpellTime(std::string_view text) {
    std::vector<std::string> out;
    const std::size_t colon = text.find(':');
    const std::string_view hourText = text.substr(0, colon);
    auto hours = SpellWhole(hourText, false);
    out.insert(out.end(), hours.begin(), hours.end());
    const std::string_view rest = text.substr(colon + 1);
    // Two digits after a single colon are minutes. Anything else, such as "10:30:15", is read
    // below group by group.
    if (rest.size() == 2 && rest.find(':') == std::string_view::npos) {
        const int minutes = std::stoi(std::string(rest));
        // Longer hour texts get -1, which rules out the "past" and "to" readings.
        const int hour = hourText.size() <= 2 ? std::stoi(std::string(hourText)) : -1;
        Readings readings;
        if (minutes == 0) {
            out.emplace_back("o'clock");
            AddReading(readings, out);
            AddReading(readings, hours);
            return readings;
        }
        // `out` already holds the hour, so "9:05" becomes "nine", "oh", "five".
        if (minutes < 10) out.emplace_back("oh");
        AddReading(readings, Joined(out, SpellCardinal(std::uint64_t(minutes))));
        // The relative forms are made for the twelve-hour clock only; "15:30" keeps its one
        // reading.
        if (hour >= 1 && hour <= 12 && minutes < 60) {
            // The hour that "to" counts towards, wrapping after twelve: 12 % 12 + 1 is 1, so
            // "12:45" is "quarter to one", and 11 gives 12.
            const std::vector<std::string> next = SpellCardinal(std::uint64_t(hour % 12 + 1));
            auto relative = [&](std::vector<std::string> amount, std::string_view direction,
                                const std::vector<std::string>& to) {
                amount.emplace_back(direction);
                AddReading(readings, Joined(amount, to));
            };
            if (minutes == 15) relative({"quarter"}, "past", hours);
            if (minutes == 15) relative({"a", "quarter"}, "past", hours);
            if (minutes == 30) relative({"half"}, "past", hours);
            if (minutes == 45) relative({"quarter"}, "to", next);
            if (minutes == 45) relative({"a", "quarter"}, "to", next);
            // Multiples of five other than the quarters and the half, which have their own words
            // above. "9:10" adds "ten past nine"; below, "9:40" counts 60 - 40 and adds "twenty to
            // ten".
            if (minutes % 5 == 0 && minutes < 30 && minutes != 15)
                relative(SpellCardinal(std::uint64_t(minutes)), "past", hours);
            if (minutes % 5 == 0 && minutes > 30 && minutes != 45)
                relative(SpellCardinal(std::uint64_t(60 - minutes)), "to", next);
        }
        return readings;
    }
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        auto group = SpellWhole(rest.substr(start, end - start), false);
        out.insert(out.end(), group.begin(), group.end());
        start = end + 1;
    }
    return {out};
}

// A number with its context, first as it is most often read and then in its other common
// readings: "2015" also "two thousand fifteen", "$4.50" also "four fifty".
Readings SpellNumber(std::string_view text, const NumberContext& context) {
    // A time is settled before the context is looked at. An "am" or "pm" is added by SpokenForms
    // afterwards.
    if (text.find(':') != std::string_view::npos) return SpellTime(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // A plural does not rule out a year: "1990s" is spelled as the year 1990 first and then made
    // plural.
    const bool yearStyle = !context.currency && !context.ordinal && fraction.empty();
    std::vector<std::string> out = SpellWhole(whole, yearStyle);
    Readings readings;
    // Mirrors the cases in which SpellWhole reads the text as one number and not digit by digit or
    // in groups. Change the two together: the conversion to an integer further down relies on it.
    const bool plainWhole = HasValidThousands(whole) && !(whole.size() > 1 && whole[0] == '0') &&
                            WithoutCommas(whole).size() <= 15;
    if (context.ordinal) {
        MakeOrdinal(out);
        AddReading(readings, out);
        AddReading(readings, Joined({"the"}, out));
        return readings;
    }
    if (context.plural) {
        MakePlural(out);
        return {out};
    }
    if (context.currency) {
        const bool one = fraction.empty() && WithoutCommas(whole) == "1";
        const std::vector<std::string> amount = out;
        out.emplace_back(one ? context.currency->one : context.currency->many);
        // "$4.50" is said "four dollars fifty", or "four fifty", "four dollars and fifty cents".
        if (fraction.size() == 2 && fraction != "00") {
            // "$4.50" gives four readings in this order: "four dollars fifty", "four fifty", "four
            // dollars and fifty cents", "four dollars fifty cents".
            const auto cents = SpellCardinal(std::stoull(std::string(fraction)));
            AddReading(readings, Joined(out, cents));
            AddReading(readings, Joined(amount, cents));
            std::vector<std::string> withAnd = out;
            withAnd.emplace_back("and");
            withAnd = Joined(withAnd, cents);
            withAnd.emplace_back(fraction == "01" ? "cent" : "cents");
            AddReading(readings, withAnd);
            AddReading(readings, Joined(Joined(out, cents), {fraction == "01" ? "cent" : "cents"}));
            return readings;
        }
        AddReading(readings, out);
        if (plainWhole) {
            Readings variants;
            // The variants are made from the amount without its unit, which is added afterwards.
            // With "dollars" already there, "one hundred dollars" would have a word after
            // "hundred" and become "one hundred and dollars".
            AddCardinalVariants(variants, amount);
            for (auto& variant : variants) {
                variant.emplace_back(one ? context.currency->one : context.currency->many);
                AddReading(readings, variant);
            }
        }
        return readings;
    }
    // Decimals are read digit by digit after "point" and get no other reading, so "3.14" does not
    // become "three point fourteen".
    if (!fraction.empty()) {
        out.emplace_back("point");
        auto digits = SpellDigits(fraction);
        out.insert(out.end(), digits.begin(), digits.end());
        return {out};
    }
    AddReading(readings, out);
    // Leading zeros, loose commas and very long numbers stop here, having no single value to make
    // variants from.
    if (!plainWhole) return readings;
    const std::string plain = WithoutCommas(whole);
    const std::uint64_t value = std::stoull(plain);
    const std::vector<std::string> cardinal = SpellCardinal(value);
    if (yearStyle && plain.size() == whole.size() && LooksLikeYear(plain)) {
        // Years: "twenty fifteen" and "two thousand (and) fifteen"; "two thousand five" and
        // "twenty oh five".
        if (value >= 2000) {
            // For "2015" this adds "two thousand fifteen" and then the form with "and". Where the
            // year reading is already the same words, AddReading drops the repeat.
            AddReading(readings, cardinal);
            AddCardinalVariants(readings, cardinal);
        }
        // The last word of the cardinal is the final digit here: "five" for 2005. 2000 is left out
        // because its last word is "thousand".
        if (value >= 2001 && value <= 2009)
            AddReading(readings, {"twenty", "oh", std::string(cardinal.back())});
        return readings;
    }
    // Not a year, so `out` is the cardinal itself: "100" adds "a hundred".
    AddCardinalVariants(readings, out);
    return readings;
}
bool IsOnlyApostrophes(std::string_view text) {
    return text.find_first_not_of('\'') == std::string_view::npos;
}

}  // namespace

// Returns at least one reading, the default first, which SpokenForm and SentenceWords rely on when
// they take the front. A number takes the currency before it and the suffix or percent sign after
// it, so the loop may move past more than one piece in a step.
std::vector<std::vector<std::string>> SpokenForms(std::string_view word) {
    const std::vector<Piece> pieces = CutIntoPieces(word);
    // Every reading so far; a piece with several readings multiplies them (at most MaxReadings).
    constexpr std::size_t MaxReadings = 8;
    // One empty reading, not none: the first piece is combined with it, and an empty list would
    // leave nothing to combine.
    Readings readings = {{}};
    // Combines each reading so far with each of the new piece's, defaults first, so the front
    // stays the default of every piece. Two pieces of three readings each make nine combinations,
    // and the ninth is dropped. `piece` must hold at least one reading, or all that was gathered
    // is lost.
    auto append = [&](const Readings& piece) {
        Readings next;
        for (const auto& before : readings)
            for (const auto& words : piece)
                if (next.size() < MaxReadings) AddReading(next, Joined(before, words));
        readings = std::move(next);
    };
    auto appendWords = [&](std::vector<std::string> words) { append({std::move(words)}); };
    // Empty unless the piece exists, is made of letters and directly follows the one before, so a
    // suffix after a separator does not count.
    auto joinedLetters = [&](std::size_t i) -> std::string_view {
        if (i < pieces.size() && pieces[i].joined && pieces[i].type == Piece::Type::Letters)
            return pieces[i].text;
        return {};
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        switch (piece.type) {
            case Piece::Type::Letters: {
                // Quotation marks written as apostrophes say nothing and must not become a word of
                // their own.
                if (IsOnlyApostrophes(piece.text)) break;
                const Abbreviation* found = nullptr;
                for (const Abbreviation& abbreviation : Abbreviations)
                    if (abbreviation.written == piece.text) found = &abbreviation;
                std::vector<std::string> words;
                if (found) {
                    AppendWords(words, found->spoken);
                } else {
                    words.push_back(piece.text);
                }
                appendWords(std::move(words));
                break;
            }
            case Piece::Type::Number: {
                NumberContext context;
                if (i > 0 && pieces[i - 1].type == Piece::Type::Currency)
                    context.currency = &FindCurrency(pieces[i - 1].text);
                // Letters that are no known suffix are not consumed: in "10km" the "km" is handled
                // as the next piece and becomes "kilometers".
                const std::string_view suffix = joinedLetters(i + 1);
                std::string_view clockSuffix;
                if (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") {
                    context.ordinal = true;
                    ++i;
                } else if (suffix == "s" || suffix == "'s") {
                    context.plural = true;
                    ++i;
                } else if (suffix == "am" || suffix == "pm") {
                    clockSuffix = suffix;
                    ++i;
                }
                append(SpellNumber(piece.text, context));
                // Added to every reading of the number, so "7:00pm" gives both "seven o'clock p m"
                // and "seven p m".
                if (!clockSuffix.empty()) appendWords({std::string(1, clockSuffix[0]), "m"});
                if (i + 1 < pieces.size() && pieces[i + 1].type == Piece::Type::Percent) {
                    appendWords({"percent"});
                    ++i;
                }
                break;
            }
            case Piece::Type::Ampersand:
                appendWords({"and"});
                break;
            case Piece::Type::Percent:
                appendWords({"percent"});
                break;
            case Piece::Type::Currency:
                // A symbol before a number is left to that number, which says the unit after the
                // amount. One that stands alone or after the amount is said here, in the plural.
                if (i + 1 >= pieces.size() || pieces[i + 1].type != Piece::Type::Number)
                    appendWords({std::string(FindCurrency(piece.text).many)});
                break;
        }
    }
    // Nothing could be spoken, for example with apostrophes alone. The word is returned as
    // written, so that the default reading still holds a word.
    if (readings.front().empty()) return {{std::string(word)}};
    return readings;
}

std::vector<std::string> SpokenForm(std::string_view word) { return SpokenForms(word).front(); }

// Keeps the order of the sentence, one entry for each word kept; the scorer returns its scores in
// this order.
std::vector<SentenceWord> SentenceWords(std::string_view sentence) {
    std::vector<SentenceWord> words;
    for (std::string& piece : SplitAtWhiteSpace(sentence)) {
        // Pieces that are no words get no entry, and so no score.
        if (!IsWord(piece)) continue;
        std::vector<std::vector<std::string>> forms = SpokenForms(piece);
        // The default is taken out before the erase, so `forms` is left with the alternatives
        // alone. The scorer tries `spoken` first and then these.
        std::vector<std::string> spoken = std::move(forms.front());
        forms.erase(forms.begin());
        words.push_back({std::move(piece), std::move(spoken), std::move(forms)});
    }
    return words;
}

}  // namespace quillora::scorer
