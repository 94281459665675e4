#pragma once
// JSON text written straight into a reply, for replies made of many small values (a page of
// learning records): the same bytes nlohmann's dump makes of the same values (compact, UTF-8
// kept as it is, a broken byte replaced by U+FFFD), without a document of its own per value.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillora::services {

void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, double value);
void AppendJsonInteger(std::string& out, std::int64_t value);

}  // namespace quillora::services
