#pragma once
// Learners and their access tokens. Only a SHA-256 hash of each token is kept. A presented
// token is hashed and looked up by that hash in the hash's unique index: one indexed query
// however many learners there are. The lookup's timing can tell at most something about a
// hash of a 256-bit random secret, which does not help anyone guess the secret.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a token check found: the learner, none (an unknown token), or that the database
// could not answer (status Unavailable or Failed), which is no verdict on the token.
struct TokenCheck {
    DbStatus status = DbStatus::Ok;
    std::optional<Learner> learner;
    std::string error;
};

// A token as `token list` shows it: never the token itself, which is not kept.
struct TokenInfo {
    std::int64_t id = 0;
    std::string learner;
    std::string createdAt;
};

class LearnerStore {
public:
    explicit LearnerStore(Database& db) : db_(db) {}

    // Adds the learner if the name is new, then a fresh token for them.
    std::optional<NewToken> AddToken(std::string_view name, std::string* error);

    TokenCheck CheckToken(std::string_view token);

    // Every token, oldest first; none when the database cannot answer (with `error`).
    std::optional<std::vector<TokenInfo>> ListTokens(std::string* error);
    // Removes the token `id`, or every token of learner `name`; how many went. A removed token
    // is refused from the next request on: tokens are looked up on each request, never cached.
    std::optional<int> RevokeToken(std::int64_t id, std::string* error);
    std::optional<int> RevokeLearnerTokens(std::string_view name, std::string* error);

    // The learner a bearer token belongs to; none for an empty or unknown token, or when the
    // database cannot answer.
    std::optional<Learner> FindByToken(std::string_view token) { return CheckToken(token).learner; }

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
