#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::scorer {

// A phone's senones, one per state, in order.
using PhoneStates = std::vector<int>;

// Where a phone stands in its word, as the model's triphones are told apart.
enum class WordPosition { Internal = 0, Begin = 1, End = 2, Single = 3 };

// The acoustic model's definition of its phones (its binary "mdef"): the context-independent
// phones with their senones, and the senones of each triphone (a phone between a left and a
// right neighbour, at a position in its word). Read once and shared.
class PhoneModel {
public:
    // Null with a reason when the file is missing or not a model definition of this kind (every
    // phone with as many states).
    static std::shared_ptr<const PhoneModel> Read(const std::filesystem::path& mdef, std::string* error);

    int Phones() const { return int(names_.size()); }  // context-independent ones
    int Find(std::string_view name) const;             // -1 for none
    const std::string& Name(int phone) const { return names_[std::size_t(phone)]; }
    bool Filler(int phone) const { return filler_[std::size_t(phone)] != 0; }  // silence or noise
    int Silence() const { return silence_; }
    int States() const { return states_; }
    int Senones() const { return senones_; }                 // all of them
    int ContextFreeSenones() const { return contextFree_; }  // the first ones

    // A context-independent phone's senones.
    PhoneStates ContextFree(int phone) const;

    // The senones of `phone` between `left` and `right` (-1: silence) at `position`; a triphone
    // the model lacks falls back to another word position, then to silence as the neighbour
    // across a word boundary, then to the context-independent phone. Noise as a neighbour counts
    // as silence, as in the decoder.
    PhoneStates InContext(int phone, int left, int right, WordPosition position) const;

private:
    int Triphone(int phone, int left, int right, int position) const;  // its senone sequence or -1

    std::vector<std::string> names_;
    std::vector<std::uint8_t> filler_;
    int silence_ = -1;
    int states_ = 0;
    int senones_ = 0;
    int contextFree_ = 0;
    std::vector<std::int32_t> contextFreeSequence_;  // per phone
    std::vector<std::uint16_t> sequences_;           // states_ senones per senone sequence
    std::vector<std::int32_t> triphones_;            // senone sequence by (position, phone, left, right); -1
};

}  // namespace quillora::scorer
