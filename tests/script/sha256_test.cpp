// The byte-code check's hash against the published test vectors: the
// secure hash standard's examples and the HMAC-SHA-256 cases of RFC 4231.
#include "script/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrel {
namespace {

// Hashes fixed messages, computes keyed hashes and compares byte strings, each against a result
// known beforehand. Bytes and FromHex turn literals into the byte vectors the calls take, and
// ToHex turns a digest back into text, so a mismatch prints as readable hex. The hash and HMAC
// tests loop over kEngines, so both engines must agree with the same expected values; the
// comparison test takes no engine.
std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Reads two digits per byte: "00112233" gives the four bytes 00 11 22 33. The bound i + 1 <
// hex.size() handles an empty string without wrapping below zero and leaves out an odd last digit.
// std::stoi throws when a pair holds no hex digit.
std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    // The high half goes first: 0xba gives 'b' (11) and then 'a' (10), the order in which the
    // expected digests are written.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Every case runs through both ways of hashing the blocks (the processor's
// instructions, where it has them, and plain C++).
constexpr Sha256Engine kEngines[] = {Sha256Engine::kFastest, Sha256Engine::kPortable};

TEST(Sha256Test, StandardExamples) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 448 bits: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (Sha256Engine engine : kEngines) {
    for (const auto& c : cases) {
      // The left side is a std::string, so the characters are compared and not the pointers. The
      // length tells the cases apart in a failure: 0, 3, 56, 112 and 1000000 bytes.
      EXPECT_EQ(ToHex(Sha256Of(Bytes(c.message), engine)), c.digest) << c.message.size() << " bytes";
    }
  }
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  // 300 bytes make four full 64-byte blocks and 44 bytes more, so Finish has both whole blocks
  // behind it and a part left over.
  for (int i = 0; i < 300; ++i) message += static_cast<char>('a' + i % 26);
  // The reference comes from the portable engine in one call, so the loop below also compares the
  // fastest engine with it.
  const Sha256Digest whole = Sha256Of(Bytes(message), Sha256Engine::kPortable);
  for (Sha256Engine engine : kEngines) {
    // The sizes lie around the 64-byte block: one short, exact and one over, then two blocks and a
    // byte, and the whole message in one Add. Sizes such as 55 leave a different part of a block
    // filled after each call.
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 129u, 300u}) {
      Sha256 hash(engine);
      // substr shortens the last piece: with 129 the pieces are 129, 129 and 42 bytes.
      for (size_t at = 0; at < message.size(); at += piece) {
        const std::vector<unsigned char> part = Bytes(message.substr(at, piece));
        hash.Add(part);
      }
      EXPECT_EQ(hash.Finish(), whole) << "pieces of " << piece;
    }
  }
}

// Keys of 4, 20 and 25 bytes are shorter than the 64-byte block and those of 131 are longer, so
// both treatments of the key are covered.
TEST(Sha256Test, HmacCasesOfRfc4231) {
  const struct {
    std::vector<unsigned char> key;
    std::vector<unsigned char> data;
    const char* mac;
  } cases[] = {
      {std::vector<unsigned char>(20, 0x0b), Bytes("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<unsigned char>(20, 0xaa), std::vector<unsigned char>(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<unsigned char>(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // Keys longer than a block are hashed first.
      {std::vector<unsigned char>(131, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::vector<unsigned char>(131, 0xaa),
       Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
             "hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (Sha256Engine engine : kEngines) {
    for (const auto& c : cases) EXPECT_EQ(ToHex(HmacSha256(c.key, c.data, engine)), c.mac);
  }
}

TEST(Sha256Test, ConstantTimeCompare) {
  const std::vector<unsigned char> a = FromHex("00112233");
  EXPECT_TRUE(SameBytesInConstantTime(a, FromHex("00112233")));
  EXPECT_FALSE(SameBytesInConstantTime(a, FromHex("00112234")));
  // This differs in the top bit of the first byte, the line above in the last byte: a comparison
  // that looked at one end would fail here.
  EXPECT_FALSE(SameBytesInConstantTime(a, FromHex("80112233")));
  // The first three bytes agree, so the length alone must make the answer false.
  EXPECT_FALSE(SameBytesInConstantTime(a, FromHex("001122")));
}

}  // namespace
}  // namespace tovrel
