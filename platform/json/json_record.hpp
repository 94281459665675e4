#pragma once

// Records of the wire formats are plain structs that list their fields once:
//
//     template <class V> void Visit(V& v) { v("id", id); v("type", type); }
//
// That one list drives both directions. Reading is forgiving the way the services need it:
// the exact key first, then the same key in any letter case; a number where text is expected
// is taken as its digits; unknown keys are ignored; a missing key (or a value of the wrong
// kind) leaves the field as it was. Writing is compact, in declaration order, `null` for no
// value, and floats in their shortest 32-bit form with a decimal point on whole numbers
// (`90.0`, `72.5`, `0.1`). Neither direction lets an exception out: a reply that is not a JSON
// object is a failed read the caller sees through the return value.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillora {

namespace json_detail {

// Accepts any field; used only to ask whether a type has a Visit function.
struct ProbeVisitor {
    template <class T>
    void operator()(std::string_view, T&) {}
};

template <class T>
concept Record = std::is_class_v<T> && requires(T& record, ProbeVisitor& visitor) {
    record.Visit(visitor);
};

using Json = nlohmann::json;

// The member named `key`: exact spelling first, then an ASCII case-insensitive scan.
const Json* FindMember(const Json& object, std::string_view key);

// Scalar readers: true when the value was of an accepted kind and `out` was set.
bool ReadValue(const Json& value, std::string& out);
bool ReadValue(const Json& value, std::int32_t& out);
bool ReadValue(const Json& value, bool& out);
bool ReadValue(const Json& value, float& out);

template <Record R>
bool ReadValue(const Json& value, R& out);

template <class T>
bool ReadValue(const Json& value, std::vector<T>& out);

template <class T>
bool ReadValue(const Json& value, std::optional<T>& out) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    T item{};
    if (!ReadValue(value, item)) return false;
    out = std::move(item);
    return true;
}

template <class T>
bool ReadValue(const Json& value, std::vector<T>& out) {
    if (!value.is_array()) return false;
    std::vector<T> items;
    items.reserve(value.size());
    for (const Json& element : value) {
        // An entry of the wrong kind keeps its place (as a default) so indices stay aligned.
        T item{};
        ReadValue(element, item);
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
}

class Reader {
public:
    explicit Reader(const Json& object) : object_(object) {}

    template <class T>
    void operator()(std::string_view key, T& field) {
        if (const Json* value = FindMember(object_, key)) ReadValue(*value, field);
    }

private:
    const Json& object_;
};

template <Record R>
bool ReadValue(const Json& value, R& out) {
    if (!value.is_object()) return false;
    // A nested record that arrives is filled from scratch, not merged into an older one.
    R record{};
    Reader reader(value);
    record.Visit(reader);
    out = std::move(record);
    return true;
}

// Writers append to `out`.
void WriteString(std::string& out, std::string_view text);
void WriteFloat(std::string& out, float value);
void WriteInt(std::string& out, std::int32_t value);

inline void WriteValue(std::string& out, const std::string& value) { WriteString(out, value); }
inline void WriteValue(std::string& out, std::int32_t value) { WriteInt(out, value); }
inline void WriteValue(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void WriteValue(std::string& out, float value) { WriteFloat(out, value); }

template <Record R>
void WriteValue(std::string& out, const R& record);

template <class T>
void WriteValue(std::string& out, const std::vector<T>& items);

template <class T>
void WriteValue(std::string& out, const std::optional<T>& value) {
    if (value) {
        WriteValue(out, *value);
    } else {
        out += "null";
    }
}

template <class T>
void WriteValue(std::string& out, const std::vector<T>& items) {
    out += '[';
    bool first = true;
    for (const T& item : items) {
        if (!first) out += ',';
        first = false;
        WriteValue(out, item);
    }
    out += ']';
}

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    template <class T>
    void operator()(std::string_view key, const T& field) {
        if (!first_) out_ += ',';
        first_ = false;
        WriteString(out_, key);
        out_ += ':';
        WriteValue(out_, field);
    }

private:
    std::string& out_;
    bool first_ = true;
};

template <Record R>
void WriteValue(std::string& out, const R& record) {
    out += '{';
    Writer writer(out);
    // Visit is written once, non-const, for both directions; the writer only reads the fields.
    const_cast<R&>(record).Visit(writer);
    out += '}';
}

// Replies nested deeper than this are refused before they are parsed: each level costs memory
// (8 MiB of "[" were 8 million arrays), and no record of the app nests more than a few levels.
inline constexpr int MaxJsonDepth = 64;
// True when no array or object of `text` lies deeper than `maxDepth` (strings are skipped).
bool NestedWithin(std::string_view text, int maxDepth);

// Parses `text`; null with `error` set when it is not JSON, nests deeper than MaxJsonDepth or is
// not an object.
std::optional<Json> ParseObject(std::string_view text, std::string* error);

}  // namespace json_detail

// Reads a JSON object into `out`. On failure `out` is left untouched and `error` (if given)
// says why; nothing is thrown.
template <class R>
bool ReadJson(std::string_view text, R& out, std::string* error = nullptr) {
    static_assert(json_detail::Record<R>, "ReadJson needs a record with a Visit function");
    try {
        const std::optional<json_detail::Json> document = json_detail::ParseObject(text, error);
        if (!document) return false;
        // Read into a copy so a caller's record is replaced whole or not at all; fields whose
        // keys are missing keep the values they had.
        R record = out;
        json_detail::Reader reader(*document);
        record.Visit(reader);
        out = std::move(record);
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = std::string("JSON read failed: ") + e.what();
        return false;
    }
}

// Writes a record as one compact JSON object, members in declaration order.
template <class R>
std::string WriteJson(const R& record) {
    static_assert(json_detail::Record<R>, "WriteJson needs a record with a Visit function");
    std::string out;
    json_detail::WriteValue(out, record);
    return out;
}

}  // namespace quillora
