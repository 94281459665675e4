#pragma once
// Learners and their access tokens. Only a SHA-256 hash of each token is kept; a presented
// token is hashed and compared against every stored hash in constant time, so neither the
// database file nor response timing gives a token away.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/database.hpp"

namespace quillora::services {

struct Learner {
    std::int64_t id = 0;
    std::string name;
};

struct NewToken {
    Learner learner;
    std::string token;  // the plain token: shown once, never stored
};

class LearnerStore {
public:
    explicit LearnerStore(Database& db) : db_(db) {}

    bool CreateSchema(std::string* error);

    // Adds the learner if the name is new, then a fresh token for them.
    std::optional<NewToken> AddToken(std::string_view name, std::string* error);

    // The learner a bearer token belongs to; none for an empty or unknown token.
    std::optional<Learner> FindByToken(std::string_view token);

private:
    Database& db_;
};

// 32 random bytes from the system's generator, base64url without padding (43 characters:
// letters, digits, "-" and "_", so it travels in a deep link without escaping); empty if
// the generator fails.
std::string GenerateToken();
std::string Sha256(std::string_view data);
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace quillora::services
