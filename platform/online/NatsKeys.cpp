/*
 * Turns ed25519 key pairs into checksummed base32 text and back, and signs NATS tokens with them.
 * A key is kept as its seed: the public half is derived when a key is made or read, and the
 * signing key is derived again for each signature and then wiped. Text is written through WithCrc
 * and read through Checked, so the two must agree on the order of the CRC's bytes. NatsJwt builds
 * on PublicText and SignWith, and both credentials functions on NatsJwt. ReadServerKeys loads or
 * makes the server's three keys.
 */
#include "platform/online/NatsKeys.h"

#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace kel {

namespace {

constexpr std::string_view Base32Symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// Shifted by 3 so that 18 fills the top five bits, which base32 writes as the first symbol, S. The
// low three bits stay free for the start of the key's type.
constexpr unsigned char SeedPrefix = 18 << 3;

// CRC-16 with the polynomial 0x1021, starting from 0, the high bit first. The casts cut the value
// back to 16 bits after each shift, which C++ does in int.
std::uint16_t Crc16(const std::vector<unsigned char>& bytes) {
    std::uint16_t crc = 0;
    for (const unsigned char byte : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

std::string Base32(const std::vector<unsigned char>& bytes) {
    std::string text;
    unsigned buffer = 0;
    int bits = 0;
    for (const unsigned char byte : bytes) {
        // Bits already written run off the top of the buffer; at most 12 of the low ones are still
        // waiting, so it never lacks room.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += Base32Symbols[(buffer >> bits) & 31];
        }
    }
    // The last bits are filled up with zeros on the right, and no '=' follows. The single byte
    // 0xFF gives 31 and then 111 filled to 11100, 28: "74".
    if (bits > 0) {
        text += Base32Symbols[(buffer << (5 - bits)) & 31];
    }
    return text;
}

// The reverse of Base32. A symbol outside the alphabet, lower case included, fails the whole text;
// bits at the end that make no whole byte are dropped, as they are the filling Base32 added.
std::optional<std::vector<unsigned char>> FromBase32(std::string_view text) {
    std::vector<unsigned char> bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (const char symbol : text) {
        const std::size_t value = Base32Symbols.find(symbol);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        buffer = (buffer << 5) | static_cast<unsigned>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

std::string WithCrc(std::vector<unsigned char> bytes) {
    const std::uint16_t crc = Crc16(bytes);
    // The low byte goes first; Checked puts the two together in the same order.
    bytes.push_back(static_cast<unsigned char>(crc & 0xff));
    bytes.push_back(static_cast<unsigned char>(crc >> 8));
    return Base32(bytes);
}

// The bytes before the CRC, when the CRC is right.
std::optional<std::vector<unsigned char>> Checked(std::string_view text) {
    auto bytes = FromBase32(text);
    // Two bytes of CRC and at least one before them, or the indexes below would reach outside the
    // vector.
    if (!bytes || bytes->size() < 3) {
        return std::nullopt;
    }
    const std::uint16_t crc = static_cast<std::uint16_t>((*bytes)[bytes->size() - 2] |
                                                         ((*bytes)[bytes->size() - 1] << 8));
    bytes->resize(bytes->size() - 2);
    if (Crc16(*bytes) != crc) {
        return std::nullopt;
    }
    return bytes;
}

// Fills in publicKey from the seed, which must be set before. The secret key libsodium gives along
// with it is not kept, and sodium_memzero wipes it where a plain memset could be optimised away.
void DerivePublic(NatsKey& key) {
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
    crypto_sign_seed_keypair(key.publicKey.data(), secret.data(), key.seed.data());
    sodium_memzero(secret.data(), secret.size());
}

std::string Base64Url(std::string_view bytes) {
    // libsodium's length counts a closing zero, so the text is made one longer than it ends up.
    std::string text(
        sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(text.size() - 1); // its closing zero
    return text;
}

} // namespace

NatsKey NewNatsKey(NatsKeyType type) {
    NatsKey key;
    key.type = type;
    randombytes_buf(key.seed.data(), key.seed.size());
    DerivePublic(key);
    return key;
}

std::optional<NatsKey> NatsKeyFromSeed(std::string_view text) {
    const auto bytes = Checked(text);
    // Two bytes of prefix and type, then the 32 of the seed. The mask leaves out the three low
    // bits, which belong to the type.
    if (!bytes || bytes->size() != 34 || ((*bytes)[0] & 0xf8) != SeedPrefix) {
        return std::nullopt;
    }
    NatsKey key;
    // The type is split over two bytes, three bits and then five. For an operator, 112, the bytes
    // are 147 and 128: (147 & 7) << 5 is 96, 128 >> 3 is 16, and together they are 112 again.
    const int type = (((*bytes)[0] & 7) << 5) | ((*bytes)[1] >> 3);
    if (type != static_cast<int>(NatsKeyType::Operator) &&
        type != static_cast<int>(NatsKeyType::Account) &&
        type != static_cast<int>(NatsKeyType::User)) {
        return std::nullopt;
    }
    key.type = static_cast<NatsKeyType>(type);
    std::copy(bytes->begin() + 2, bytes->end(), key.seed.begin());
    DerivePublic(key);
    return key;
}

std::string SeedText(const NatsKey& key) {
    const auto type = static_cast<unsigned char>(key.type);
    // The split NatsKeyFromSeed undoes. It makes the text's second symbol the type's letter, so an
    // operator's seed starts with "SO" and a user's with "SU".
    std::vector<unsigned char> bytes{static_cast<unsigned char>(SeedPrefix | (type >> 5)),
                                     static_cast<unsigned char>((type & 31) << 3)};
    bytes.insert(bytes.end(), key.seed.begin(), key.seed.end());
    return WithCrc(bytes);
}

std::string PublicText(const NatsKey& key) {
    std::vector<unsigned char> bytes{static_cast<unsigned char>(key.type)};
    bytes.insert(bytes.end(), key.publicKey.begin(), key.publicKey.end());
    return WithCrc(bytes);
}

bool IsUserPublicKey(std::string_view text) {
    const auto bytes = Checked(text);
    // Type, key and CRC are 35 bytes, 280 bits, exactly 56 symbols. The length is tested too
    // because FromBase32 would drop the five bits of a 57th symbol.
    return text.size() == 56 && bytes && bytes->size() == 33 &&
           (*bytes)[0] == static_cast<unsigned char>(NatsKeyType::User);
}

std::string SignWith(const NatsKey& key, std::string_view message) {
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    crypto_sign_seed_keypair(publicKey.data(), secret.data(), key.seed.data());
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret.data());
    sodium_memzero(secret.data(), secret.size());
    return signature;
}

std::string NatsJwt(const NatsKey& issuer, std::string_view subject, std::string_view name,
                    std::string_view nats, std::int64_t issuedAt, std::int64_t expires) {
    // The claims are built without the opening brace, so that the digest can be taken of them
    // first and "jti" then put in front.
    std::string claims = "\"iss\":\"" + PublicText(issuer) + "\",\"name\":\"" + std::string(name) +
                         "\",\"sub\":\"" + std::string(subject) + "\"";
    if (issuedAt != 0) {
        claims += ",\"iat\":" + std::to_string(issuedAt);
    }
    if (expires != 0) {
        claims += ",\"exp\":" + std::to_string(expires);
    }
    claims += ",\"nats\":" + std::string(nats);
    // The token's name for itself: a digest of what it says.
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(claims.data()),
                       claims.size());
    const std::string id = Base32(std::vector<unsigned char>(digest.begin(), digest.end()));
    // The signature covers the encoded header and claims with the dot between them, not the JSON
    // itself.
    const std::string body = Base64Url(R"({"typ":"JWT","alg":"ed25519-nkey"})") + "." +
                             Base64Url("{\"jti\":\"" + id + "\"," + claims + "}");
    return body + "." + Base64Url(SignWith(issuer, body));
}

NatsCredentials UnboundCredentials(const NatsKey& account, std::string_view name) {
    NatsCredentials credentials;
    credentials.key = NewNatsKey(NatsKeyType::User);
    // In NATS's claims -1 means no limit, and empty "pub" and "sub" allow every subject. `expires`
    // stays 0, so the login never asks for a new token.
    credentials.jwt = NatsJwt(account, PublicText(credentials.key), name,
                              R"({"pub":{},"sub":{},"subs":-1,"data":-1,"payload":-1,)"
                              R"("type":"user","version":2})");
    return credentials;
}

NatsCredentials LobbyCredentials(const NatsKey& key) {
    NatsCredentials credentials;
    credentials.key = key;
    // LobbySeed must stay a seed that NatsKeyFromSeed accepts, as its result is used at once. The
    // inbox is allowed because MintUser's request needs it for the answer, and 256 bytes hold the
    // 56 of the public key it sends.
    credentials.jwt = NatsJwt(*NatsKeyFromSeed(LobbySeed), PublicText(key), "lobby",
                              R"({"pub":{"allow":[")" + std::string(MintSubject) +
                                  R"("]},"sub":{"allow":["_INBOX.>"]},"subs":4,"data":-1,)"
                                  R"("payload":256,"type":"user","version":2})");
    return credentials;
}

std::optional<ServerKeys> ReadServerKeys(const std::string& path, bool make, std::string& failure) {
    std::vector<NatsKey> keys;
    {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            // Lines that are no valid seed are skipped.
            if (const auto key = NatsKeyFromSeed(line)) {
                keys.push_back(*key);
            }
        }
    }
    // Only when not one seed was read: a file with some keys but not the right three is left as it
    // is and refused below.
    if (keys.empty() && make) {
        keys = {NewNatsKey(NatsKeyType::Operator), NewNatsKey(NatsKeyType::Account),
                NewNatsKey(NatsKeyType::Account)};
        // The mask makes a new file readable by its owner from the moment it exists. It holds for
        // the whole process, so the earlier one is put back right after the opening.
        const mode_t before = umask(077);
        std::ofstream file(path, std::ios::trunc);
        umask(before);
        for (const NatsKey& key : keys) {
            file << SeedText(key) << '\n';
        }
        // Readable by its owner alone, also where a file of others' reading was there before.
        std::error_code error;
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
        // Flushed before the test, as a failed write may show only when the buffer goes out.
        if (!file.flush() || error) {
            failure = "cannot write the server's keys in " + path;
            return std::nullopt;
        }
    }
    // Both accounts have the same type, so only their order in the file tells the system's from
    // the rooms'.
    if (keys.size() != 3 || keys[0].type != NatsKeyType::Operator ||
        keys[1].type != NatsKeyType::Account || keys[2].type != NatsKeyType::Account) {
        failure = "no keys of a room server in " + path;
        return std::nullopt;
    }
    return ServerKeys{keys[0], keys[1], keys[2]};
}

} // namespace kel
