/*
 * Checks the keys and signed tokens with which programs log in to NATS: their text forms, their
 * checksums, their signatures and the file that keeps the server's own keys. Known seeds and
 * public keys pin the format to what other NATS programs read, and fresh keys are sent through
 * text and back to show that nothing is lost. Tokens are taken apart by hand and verified with
 * libsodium directly, not with the code that signed them. Each test starts libsodium first, since
 * making keys and signing depend on it.
 */
#include "platform/online/NatsKeys.h"
#include "platform/online/NatsLogin.h"
#include "platform/online/SeatKey.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kel {
namespace {

// Seeds and the public keys nats.js's nkeys gives for them: the server and the page read
// what this program writes.
TEST(NatsKeysTest, SeedsAndPublicKeysAreNatsOwn) {
    ASSERT_TRUE(StartSodium());
    const struct {
        std::string_view seed;
        NatsKeyType type;
        std::string publicKey;
    } cases[] = {
        {LobbySeed, NatsKeyType::Account,
         "ACFY7V3CT6YGNQCAJLJVMNJSCRZJ2T5GIOBSLWXBJDURCSPX6M274MXT"},
        {"SUANTY2RNZRGP5LWXVLQ26OYTZZIVNQM7Y5SWWFZFTKFDTS4O7BJ533WEQ", NatsKeyType::User,
         "UAOBUZ2PEEDXJ4QTH3FHSCBUNSOFKEAGZFMCFXFGIXXDZD2K4JEZ4ZOH"},
    };
    for (const auto& [seed, type, publicKey] : cases) {
        const auto key = NatsKeyFromSeed(seed);
        ASSERT_TRUE(key) << seed;
        EXPECT_EQ(key->type, type);
        EXPECT_EQ(PublicText(*key), publicKey);
        // Writing the seed out again must give the same text, so reading and writing are exact
        // opposites for both types.
        EXPECT_EQ(SeedText(*key), seed);
    }
    for (const NatsKeyType type :
         {NatsKeyType::Operator, NatsKeyType::Account, NatsKeyType::User}) {
        const NatsKey key = NewNatsKey(type);
        const auto again = NatsKeyFromSeed(SeedText(key));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->type, type);
        EXPECT_EQ(PublicText(*again), PublicText(key));
        // The three types differ in the prefix their public text carries, and only the user's may
        // pass as a user's key.
        EXPECT_EQ(IsUserPublicKey(PublicText(key)), type == NatsKeyType::User);
    }
}

TEST(NatsKeysTest, OnlyAWholeUsersKeyIsOne) {
    ASSERT_TRUE(StartSodium());
    const std::string good = "UAOBUZ2PEEDXJ4QTH3FHSCBUNSOFKEAGZFMCFXFGIXXDZD2K4JEZ4ZOH";
    ASSERT_TRUE(IsUserPublicKey(good));
    std::string flipped = good;
    // Changes one letter in the middle, here S to A. The length and the prefix stay right, so only
    // the checksum can tell.
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    // After the changed letter come a key one character short, one character long, in lower case,
    // of an account, and empty. Each is wrong in one way, so a check that is dropped shows up as a
    // failure of its own row.
    for (const std::string& bad :
         {flipped, good.substr(0, 55), good + "A",
          std::string("uaobuz2peedxj4qth3fhscbunsofkeagzfmcfxfgixxdzd2k4jez4zoh"),
          std::string("ACFY7V3CT6YGNQCAJLJVMNJSCRZJ2T5GIOBSLWXBJDURCSPX6M274MXT"), std::string()}) {
        EXPECT_FALSE(IsUserPublicKey(bad)) << bad;
    }
    // The user's seed from the first test with its last letter A instead of Q: seeds are held to
    // their checksum as well.
    EXPECT_FALSE(NatsKeyFromSeed("SUANTY2RNZRGP5LWXVLQ26OYTZZIVNQM7Y5SWWFZFTKFDTS4O7BJ533WEA"));
}

std::string FromBase64Url(const std::string& text) {
    // Base64 decodes to fewer bytes than it has characters, so the text's own length is room
    // enough; the string is cut to the real length afterwards.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    // With no end pointer given, libsodium fails unless the whole text was decoded, so a stray
    // character or padding is caught here.
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                                text.data(), text.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_URLSAFE_NO_PADDING),
              0);
    bytes.resize(length);
    return bytes;
}

// A token says who issued it about whom, and its issuer's signature covers both its parts.
TEST(NatsKeysTest, TokensAreSignedByTheirIssuer) {
    ASSERT_TRUE(StartSodium());
    const NatsKey key = NewNatsKey(NatsKeyType::User);
    const NatsCredentials lobby = LobbyCredentials(key);
    // A token is three base64url parts joined by dots: header, claims and signature. The two dots
    // found here bound the claims, and what follows the second is the signature.
    const std::size_t first = lobby.jwt.find('.');
    const std::size_t second = lobby.jwt.find('.', first + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string claims = FromBase64Url(lobby.jwt.substr(first + 1, second - first - 1));
    EXPECT_NE(claims.find("\"iss\":\"ACFY7V3CT6YGNQCAJLJVMNJSCRZJ2T5GIOBSLWXBJDURCSPX6M274MXT\""),
              std::string::npos);
    EXPECT_NE(claims.find("\"sub\":\"" + PublicText(key) + "\""), std::string::npos);
    const std::string signature = FromBase64Url(lobby.jwt.substr(second + 1));
    // The signature is over the encoded text of the first two parts with the dot between them, not
    // over the decoded bytes.
    const std::string body = lobby.jwt.substr(0, second);
    const NatsKey issuer = *NatsKeyFromSeed(LobbySeed);
    // The verification below reads crypto_sign_BYTES from a bare pointer, so a shorter signature
    // must stop the test here.
    ASSERT_EQ(signature.size(), crypto_sign_BYTES);
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                          reinterpret_cast<const unsigned char*>(body.data()),
                                          body.size(), issuer.publicKey.data()),
              0);
    std::string forged = body;
    // One other letter at the end of the claims is enough: the same signature must no longer fit.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    EXPECT_NE(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                          reinterpret_cast<const unsigned char*>(forged.data()),
                                          forged.size(), issuer.publicKey.data()),
              0);
}

// The keys are made once, readable by their owner alone, and the same at every later read;
// an earlier version's password in their place is replaced only when asked to make them.
TEST(NatsKeysTest, ServerKeysAreMadeOnceAndKeptPrivate) {
    ASSERT_TRUE(StartSodium());
    // A random number in the name keeps runs on one machine out of each other's directories.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kel-keys-" + std::to_string(randombytes_random()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "keeper").string();
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the first read.
    std::ofstream(path) << "0123456789abcdef0123456789abcdef0123456789abcdef\n";
    std::string failure;
    // Without leave to make keys, the read fails on the old password, and the failure names the
    // file it is about.
    EXPECT_FALSE(ReadServerKeys(path, false, failure));
    EXPECT_NE(failure.find(path), std::string::npos);
    const auto made = ReadServerKeys(path, true, failure);
    ASSERT_TRUE(made) << failure;
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The file was first created by a plain stream with default permissions, so this also shows
    // that replacing its content narrows them. The mask leaves out the bits for the file's type.
    EXPECT_EQ(status.st_mode & 0777, 0600);
    // Making is allowed again, yet the keys already there must be read back and not replaced.
    const auto again = ReadServerKeys(path, true, failure);
    ASSERT_TRUE(again);
    EXPECT_EQ(PublicText(again->operatorKey), PublicText(made->operatorKey));
    EXPECT_EQ(PublicText(again->rooms), PublicText(made->rooms));
    EXPECT_EQ(made->operatorKey.type, NatsKeyType::Operator);
    EXPECT_NE(PublicText(made->system), PublicText(made->rooms));
    std::filesystem::remove_all(dir);
}

TEST(NatsKeysTest, ATokensLifeIsItsExpiryLessItsIssue) {
    ASSERT_TRUE(StartSodium());
    const NatsKey account = NewNatsKey(NatsKeyType::Account);
    const std::string user = PublicText(NewNatsKey(NatsKeyType::User));
    struct Case {
        std::int64_t issued;
        std::int64_t expires;
        std::int64_t life;
    };
    // The life is the expiry less the issue: 1006 - 1000 gives 6. An expiry of 0 gives 0, and so
    // does one before the issue, where a bare subtraction of 2000 from 1000 would give -1000.
    for (const Case& c : {Case{1000, 1006, 6}, Case{1766000000, 1766086400, 86400},
                          Case{1000, 0, 0}, Case{0, 0, 0}, Case{2000, 1000, 0}}) {
        EXPECT_EQ(NatsJwtLife(NatsJwt(account, user, "player", "{}", c.issued, c.expires)), c.life)
            << c.issued << " to " << c.expires;
    }
    // Text that is no token gives 0 as well and throws nothing, whether the dots are missing or
    // the middle part is not base64url.
    for (const char* junk : {"", "eyJ", "a.b.c", "a.!!!.c"}) {
        EXPECT_EQ(NatsJwtLife(junk), 0) << junk;
    }
}

} // namespace
} // namespace kel
