/*
 * Loads a binary model definition into lookup tables, then answers which senones a phone uses,
 * alone or between two neighbours. Loading walks the bytes strictly front to back, each step
 * starting where the last one stopped, so the reads cannot be reordered. Lookups take two steps: a
 * phone or triphone gives a sequence number, and that number selects a run of senones. Sequence
 * and senone numbers are range-checked while loading, which lets the lookups index with them
 * unchecked.
 */
#include "services/scorer/phone_model.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

namespace quillora::scorer {
namespace {

// Phones are numbered below this in a triphone's key (the model has 42).
constexpr int MaxPhones = 64;
constexpr int Positions = 4;

// Packs the four numbers as digits in base 64, so keys stay distinct only while each phone is
// below MaxPhones. Key(1, 2, 3, 4) is ((1 * 64 + 2) * 64 + 3) * 64 + 4 = 270532.
std::size_t Key(int position, int phone, int left, int right) {
    return ((std::size_t(position) * MaxPhones + std::size_t(phone)) * MaxPhones + std::size_t(left)) *
               MaxPhones +
           std::size_t(right);
}

// Reads little-endian values from a byte string, failing softly past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    bool Read(T& value) {
        if (at_ + sizeof value > bytes_.size()) return false;
        // Copied rather than cast, because a value may start at an unaligned offset. The bytes
        // keep their order, so the host must be little-endian too.
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool Skip(std::size_t count) {
        if (at_ + count > bytes_.size()) return false;
        at_ += count;
        return true;
    }
    // Takes a zero-terminated name of at most 32 characters and steps past its terminator; on
    // failure the position stays put.
    bool String(std::string& out) {
        const std::size_t end = bytes_.find('\0', at_);
        if (end == std::string_view::npos || end - at_ > 32) return false;
        out.assign(bytes_.substr(at_, end - at_));
        at_ = end + 1;
        return true;
    }
    // Rounds the offset, counted from the first byte of the file, up to a multiple of 4: 13
    // becomes 16, and 16 stays.
    void AlignTo4() { at_ = (at_ + 3) & ~std::size_t{3}; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool IsFillerName(std::string_view name) {
    return name.empty() || name.front() == '+' || name.front() == '<' || name == "SIL";
}

}  // namespace

std::shared_ptr<const PhoneModel> PhoneModel::Read(const std::filesystem::path& mdef, std::string* error) {
    const auto fail = [&](const char* why) -> std::shared_ptr<const PhoneModel> {
        if (error) *error = mdef.string() + ": " + why;
        return nullptr;
    };
    std::ifstream in(mdef, std::ios::binary);
    if (!in) return fail("cannot read the model definition");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader read(bytes);
    char magic[4] = {};
    std::int32_t version = 0;
    std::int32_t describedIn = 0;
    if (!read.Read(magic) || std::memcmp(magic, "BMDF", 4) != 0 || !read.Read(version) ||
        !read.Read(describedIn) || describedIn < 0 || !read.Skip(std::size_t(describedIn)))
        return fail("not a binary model definition");
    // n_ciphone, n_phone, n_emit_state, n_ci_sen, n_sen, n_tmat, n_sseq, n_ctx, n_cd_tree, sil
    std::int32_t counts[10] = {};
    for (std::int32_t& count : counts)
        if (!read.Read(count) || count < 0) return fail("a broken head");
    const int phones = counts[0];
    const int states = counts[2];
    // The limit on phones keeps triphone keys from colliding. With 42 phones of 3 states,
    // counts[3] has to be 126.
    if (phones <= 0 || phones > MaxPhones || states <= 0 || counts[3] != phones * states ||
        counts[4] < counts[3])
        return fail("not laid out with as many states for every phone");
    auto model = std::make_shared<PhoneModel>();
    model->states_ = states;
    model->senones_ = counts[4];
    model->contextFree_ = counts[3];
    for (int p = 0; p < phones; ++p) {
        std::string name;
        if (!read.String(name)) return fail("a broken phone name");
        model->filler_.push_back(IsFillerName(name) ? 1 : 0);
        if (name == "SIL") model->silence_ = p;
        model->names_.push_back(std::move(name));
    }
    read.AlignTo4();
    if (!read.Skip(std::size_t(counts[8]) * 8))
        return fail("a broken context tree");  // {int16, int16, int32}
    // One past the largest key, 4 * 64 * 64 * 64 = 1048576 entries, each -1 until a triphone fills
    // it.
    model->triphones_.assign(Key(Positions, 0, 0, 0), -1);
    for (int p = 0; p < counts[1]; ++p) {
        std::int32_t sequence = 0;
        std::int32_t transitions = 0;
        std::uint8_t info[4] = {};  // a triphone: its word position, then base, left and right phone
        // The transitions value is read only to move past it. Bounding the sequence here keeps
        // later indexing inside sequences_, whose size is checked against the same count below.
        if (!read.Read(sequence) || !read.Read(transitions) || !read.Read(info) || sequence < 0 ||
            sequence >= counts[6])
            return fail("a broken phone");
        // The first entries are the context-independent phones, in the order of their names, so
        // they are appended by index.
        if (p < phones) {
            model->contextFreeSequence_.push_back(sequence);
        } else if (info[0] < Positions && info[1] < phones && info[2] < phones && info[3] < phones) {
            model->triphones_[Key(info[0], info[1], info[2], info[3])] = sequence;
        }
    }
    std::int32_t sequenceSize = 0;
    if (!read.Read(sequenceSize) || sequenceSize != counts[6] * states)
        return fail("broken senone sequences");
    model->sequences_.resize(std::size_t(sequenceSize));
    for (std::uint16_t& senone : model->sequences_)
        if (!read.Read(senone) || senone >= counts[4]) return fail("broken senone sequences");
    return model;
}

int PhoneModel::Find(std::string_view name) const {
    for (std::size_t p = 0; p < names_.size(); ++p)
        if (names_[p] == name) return int(p);
    return -1;
}

PhoneStates PhoneModel::ContextFree(int phone) const {
    PhoneStates out;
    if (phone < 0 || phone >= Phones()) return out;
    const auto sequence = std::size_t(contextFreeSequence_[std::size_t(phone)]);
    for (int k = 0; k < states_; ++k)
        out.push_back(sequences_[sequence * std::size_t(states_) + std::size_t(k)]);
    return out;
}

// Checks no ranges itself; InContext validates the phone and replaces unusable neighbours before
// calling.
int PhoneModel::Triphone(int phone, int left, int right, int position) const {
    return triphones_[Key(position, phone, left, right)];
}

PhoneStates PhoneModel::InContext(int phone, int left, int right, WordPosition position) const {
    if (phone < 0 || phone >= Phones() || silence_ < 0) return ContextFree(phone);
    const auto neighbour = [&](int other) {
        return other < 0 || other >= Phones() || Filler(other) ? silence_ : other;
    };
    left = neighbour(left);
    right = neighbour(right);
    const int asked = int(position);
    int sequence = Triphone(phone, left, right, asked);
    // Tries the remaining positions in enum order and stops at the first hit: for End that is
    // Internal, Begin, then Single.
    for (int other = 0; other < Positions && sequence < 0; ++other)
        if (other != asked) sequence = Triphone(phone, left, right, other);
    if (sequence < 0) {
        // Across a word boundary the neighbour may as well have been a pause.
        const bool begins = position == WordPosition::Begin || position == WordPosition::Single;
        const bool ends = position == WordPosition::End || position == WordPosition::Single;
        // Only the side facing a word boundary becomes silence, so Begin keeps its right neighbour
        // and Single replaces both.
        sequence = Triphone(phone, begins ? silence_ : left, ends ? silence_ : right, asked);
    }
    if (sequence < 0) return ContextFree(phone);
    PhoneStates out;
    // Sequences lie end to end: with 3 states, sequence 5 occupies entries 15 to 17.
    for (int k = 0; k < states_; ++k)
        out.push_back(sequences_[std::size_t(sequence) * std::size_t(states_) + std::size_t(k)]);
    return out;
}

}  // namespace quillora::scorer
