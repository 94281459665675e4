#pragma once

// Escaping a text for a query value, the way the scoring service reads "ERS?stext=...":
// UTF-8 bytes; a blank becomes "+"; control bytes, bytes above 0x7E and the reserved
// characters  @ & ; : < > = ? " ' / \ ! # % + $ , { } | ^ [ ] `  become "%" and two lower-case
// hex digits; everything else (letters, digits, . - _ ~ * ( ) ...) stands for itself.

#include <string>
#include <string_view>

namespace quillora {

std::string EscapeUrl(std::string_view text);

}  // namespace quillora
