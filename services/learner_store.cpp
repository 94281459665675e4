/*
 * Issues, checks, lists and revokes learners' access tokens, with the database holding a hash in
 * place of the token. AddToken makes the plain text with GenerateToken and stores its Sha256;
 * CheckToken hashes what is presented the same way and looks that up, so both must keep to one
 * hash and one binary form. Database failures come back as a status or an empty optional with a
 * message, apart from the plain answer that nothing matched.
 */
#include "services/learner_store.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "services/time_text.hpp"

namespace quillora::services {

std::optional<NewToken> LearnerStore::AddToken(std::string_view name, std::string* error) {
    if (name.empty()) {
        if (error) *error = "a learner needs a name";
        return std::nullopt;
    }
    std::optional<NewToken> created;
    const auto result = db_.Transaction([&](DbSession& session) -> DbResult {
        const std::string now = UtcTimestampNow();
        // A known name inserts nothing and keeps its row, so the insert cannot supply the id; the
        // SELECT that follows finds it for new and old learners alike.
        auto insert =
            session.Run("INSERT INTO learners(name, created_at) VALUES($1, $2) ON CONFLICT (name) DO NOTHING",
                        {std::string(name), now});
        if (!insert.Ok()) return insert;
        auto found = session.Run("SELECT id FROM learners WHERE name = $1", {std::string(name)});
        if (!found.Ok()) return found;
        if (found.rows.empty()) return {DbStatus::Failed, "the learner was not stored", {}};
        NewToken result{{found.rows[0].Int(0), std::string(name)}, GenerateToken()};
        if (result.token.empty()) return {DbStatus::Failed, "no random bytes for a token", {}};
        auto token = session.Run("INSERT INTO tokens(learner_id, token_hash, created_at) VALUES($1, $2, $3)",
                                 {result.learner.id, DbBytes{Sha256(result.token)}, now});
        if (!token.Ok()) return token;
        created = std::move(result);
        return {};
    });
    // Decided by the transaction's result, not by whether `created` is set: a token whose
    // transaction did not succeed is never handed out.
    if (!result.Ok()) {
        if (error) *error = "cannot add a token: " + result.error;
        return std::nullopt;
    }
    return created;
}

TokenCheck LearnerStore::CheckToken(std::string_view token) {
    if (token.empty()) return {};
    const std::string presented = Sha256(token);
    const auto rows = db_.Run(
        "SELECT learners.id, learners.name, tokens.token_hash FROM tokens "
        "JOIN learners ON learners.id = tokens.learner_id WHERE tokens.token_hash = $1",
        {DbBytes{presented}});
    // A failed query keeps its status, so callers can tell it from an unknown token, which ends as
    // Ok with no learner.
    if (!rows.Ok()) return {rows.status, std::nullopt, rows.error};
    TokenCheck check;
    for (const auto& row : rows.rows) {
        // The index found it; the comparison of the whole hash stays anyway, in constant time.
        if (ConstantTimeEquals(row.Bytes(2), presented)) {
            check.learner = Learner{row.Int(0), row.Text(1).value_or("")};
        }
    }
    return check;
}

std::optional<std::vector<TokenInfo>> LearnerStore::ListTokens(std::string* error) {
    const auto rows = db_.Run(
        "SELECT tokens.id, learners.name, tokens.created_at FROM tokens "
        "JOIN learners ON learners.id = tokens.learner_id ORDER BY tokens.id");
    if (!rows.Ok()) {
        if (error) *error = "cannot list tokens: " + rows.error;
        return std::nullopt;
    }
    std::vector<TokenInfo> tokens;
    for (const auto& row : rows.rows)
        tokens.push_back({row.Int(0), row.Text(1).value_or(""), row.Text(2).value_or("")});
    return tokens;
}

std::optional<int> LearnerStore::RevokeToken(std::int64_t id, std::string* error) {
    const auto rows = db_.Run("DELETE FROM tokens WHERE id = $1 RETURNING id", {id});
    if (!rows.Ok()) {
        if (error) *error = "cannot revoke the token: " + rows.error;
        return std::nullopt;
    }
    // RETURNING yields one row per deleted token, so the row count is the number removed; an id
    // that does not exist gives 0, not an error.
    return static_cast<int>(rows.rows.size());
}

// The learner's own row stays, so a later AddToken with this name reuses the same id.
std::optional<int> LearnerStore::RevokeLearnerTokens(std::string_view name, std::string* error) {
    const auto rows = db_.Run(
        "DELETE FROM tokens WHERE learner_id IN (SELECT id FROM learners WHERE name = $1) RETURNING id",
        {std::string(name)});
    if (!rows.Ok()) {
        if (error) *error = "cannot revoke the tokens: " + rows.error;
        return std::nullopt;
    }
    return static_cast<int>(rows.rows.size());
}

std::string GenerateToken() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return {};  // without randomness there is no safe token; the caller refuses to go on
    }
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        // Takes six bits at a time from the top. The first byte gives one character and leaves 2
        // bits, the second leaves 4, the third none; bits already used are masked away by 0x3F.
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
        }
    }
    // 256 bits make 42 full characters and leave 4 bits, which are padded with two zero bits into
    // the 43rd.
    if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
    return out;
}

// Returns the raw digest, 32 bytes and not hex text, so it is bound to queries as DbBytes.
std::string Sha256(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest.data()), size);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;  // sizes are public: both are SHA-256 digests
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quillora::services
