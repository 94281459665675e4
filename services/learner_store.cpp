#include "services/learner_store.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>

#include "services/time_text.hpp"

namespace quillora::services {

bool LearnerStore::CreateSchema(std::string* error) {
    std::lock_guard lock(db_.Mutex());
    return db_.Execute(
        "CREATE TABLE IF NOT EXISTS learners ("
        "  id INTEGER PRIMARY KEY,"
        "  name TEXT NOT NULL UNIQUE,"
        "  created_at TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS tokens ("
        "  id INTEGER PRIMARY KEY,"
        "  learner_id INTEGER NOT NULL REFERENCES learners(id),"
        "  token_hash BLOB NOT NULL UNIQUE,"
        "  created_at TEXT NOT NULL);",
        error);
}

std::optional<NewToken> LearnerStore::AddToken(std::string_view name, std::string* error) {
    if (name.empty()) {
        if (error) *error = "a learner needs a name";
        return std::nullopt;
    }
    std::lock_guard lock(db_.Mutex());
    if (!db_.Execute("BEGIN IMMEDIATE", error)) return std::nullopt;
    const auto fail = [&](const std::string& what) -> std::optional<NewToken> {
        if (error) *error = what + ": " + db_.LastError();
        db_.Execute("ROLLBACK");
        return std::nullopt;
    };
    const std::string now = UtcTimestampNow();
    auto insert = db_.Prepare("INSERT OR IGNORE INTO learners(name, created_at) VALUES(?, ?)");
    insert.Bind(1, name).Bind(2, now);
    insert.Step();
    if (!insert.Done()) return fail("cannot add learner");

    auto find = db_.Prepare("SELECT id FROM learners WHERE name = ?");
    find.Bind(1, name);
    if (!find.Step()) return fail("cannot find learner");
    NewToken result{{find.ColumnInt(0), std::string(name)}, GenerateToken()};
    if (result.token.empty()) return fail("no random bytes for a token");

    const std::string hash = Sha256(result.token);
    auto token = db_.Prepare("INSERT INTO tokens(learner_id, token_hash, created_at) VALUES(?, ?, ?)");
    token.Bind(1, result.learner.id).BindBlob(2, hash.data(), hash.size()).Bind(3, now);
    token.Step();
    if (!token.Done()) return fail("cannot store token");
    if (!db_.Execute("COMMIT", error)) return std::nullopt;
    return result;
}

std::optional<Learner> LearnerStore::FindByToken(std::string_view token) {
    if (token.empty()) return std::nullopt;
    const std::string presented = Sha256(token);
    std::lock_guard lock(db_.Mutex());
    auto rows = db_.Prepare(
        "SELECT learners.id, learners.name, tokens.token_hash FROM tokens "
        "JOIN learners ON learners.id = tokens.learner_id");
    std::optional<Learner> found;
    // Every row is compared, match or not: the time taken does not depend on where, or
    // whether, the token matched.
    while (rows.Step()) {
        if (ConstantTimeEquals(rows.ColumnBlob(2), presented) && !found) {
            found = Learner{rows.ColumnInt(0), rows.ColumnText(1).value_or("")};
        }
    }
    return found;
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
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
        }
    }
    if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
    return out;
}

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
