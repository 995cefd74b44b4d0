/*
 * Compares the crypto helpers with published vectors, fixed known answers and, on POSIX systems,
 * the output of sha256sum and python3 started through runProgram. Other tests feed in malformed
 * text, bad parameters and unreadable keys, and pin down whether the helper throws or returns
 * false. The Ed25519 vectors come as raw hex, so two small functions first wrap them into the
 * base64 key form that signing and verifying take.
 */
#include "common/crypto.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "support/temp_folder.hpp"

namespace pellora::crypto {
namespace {

namespace fs = std::filesystem;

// A view without a copy: the text must outlive the span. The string literals passed here do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

#ifndef _WIN32
// Runs a program with arguments (no shell in between) and returns what it printed.
std::string runProgram(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child sends its standard output into the pipe and then closes both original descriptors.
  // If the exec fails it leaves with _exit(127), which skips the exit handlers and buffered output
  // copied from the test process.
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // execvp wants an array of char pointers ending in null. The pointers refer to the strings in
    // `argv`, which stay alive until the exec replaces the process.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The parent closes its write end before reading, since otherwise read would never report the
  // end of the output. It also reads everything before waitpid: a child blocked on a full pipe
  // would never exit.
  std::string output;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that could not be started arrives here with status 127, so a missing tool raises an
  // exception instead of passing as empty output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return output;
}

using testing::TempFolder;

#endif

// Both letter cases are read, but only lower case is written.
TEST(Hex, RoundTripsAndRefusesBadText) {
  Bytes bytes = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(toHex(bytes), "00017f80abff");
  EXPECT_EQ(fromHex("00017f80abff"), bytes);
  EXPECT_EQ(fromHex("00017F80ABFF"), bytes);
  EXPECT_EQ(toHex({}), "");
  EXPECT_TRUE(fromHex("").empty());
  // Covers odd lengths, letters past f, spaces on either side and a sign, which a general number
  // parser might let through.
  for (std::string_view bad : {"0", "abc", "0g", "zz", " 00", "00 ", "-1"}) {
    EXPECT_THROW(fromHex(bad), std::invalid_argument) << bad;
  }
}

TEST(RandomBytes, GivesTheCountAskedForAndDiffers) {
  EXPECT_TRUE(randomBytes(0).empty());
  Bytes a = randomBytes(32);
  Bytes b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two equal draws of 32 random bytes would be a 1 in 2^256 chance, so equality means the source
  // is broken.
  EXPECT_NE(a, b);
}

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Ties the byte version to the text version, so the vectors above vouch for both.
  EXPECT_EQ(toHex(sha256(bytesOf("abc"))), sha256Hex("abc"));
}

// finish closes the digest for good: adding data and finishing again both throw instead of
// returning a wrong hash.
TEST(Sha256, RefusesUseAfterFinish) {
  Sha256 digest;
  digest.update("abc");
  digest.finish();
  EXPECT_THROW(digest.update("more"), std::logic_error);
  EXPECT_THROW(digest.finish(), std::logic_error);
}

// The system tools these compare with exist only on the POSIX build machines.
#ifndef _WIN32
TEST(Sha256, StreamedLargeFileMatchesSha256sum) {
  TempFolder folder;
  fs::path file = folder.path() / "media.bin";
  // 40 MiB is a multiple of 8, so the loop below, which copies 8 bytes at a time, ends exactly at
  // the end of the buffer.
  constexpr std::size_t kSize = 40 * 1024 * 1024;
  std::vector<std::uint8_t> content(kSize);
  // The fixed seed gives the same content on every run, so a mismatch can be reproduced.
  std::mt19937_64 generator(20240611);
  for (std::size_t i = 0; i < kSize; i += 8) {
    std::uint64_t word = generator();
    std::memcpy(content.data() + i, &word, 8);
  }
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read back.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), kSize);

  Sha256 digest;
  std::ifstream in(file, std::ios::binary);
  // 1 MiB, or 1048576 bytes, which holds the largest chunk of 1000003.
  std::vector<char> buffer(1 << 20);
  // Chunk sizes that never line up with the 64-byte block.
  const std::size_t chunkSizes[] = {1, 63, 65, 4097, 1000003, 7, 65536, 333333};
  // The last read comes up short and puts the stream in a failed state, but gcount still tells how
  // many bytes arrived. They are hashed before the loop condition is tested again.
  for (std::size_t i = 0; in; ++i) {
    in.read(buffer.data(), static_cast<std::streamsize>(chunkSizes[i % std::size(chunkSizes)]));
    digest.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                            static_cast<std::size_t>(in.gcount())));
  }
  // sha256sum prints the 64 hex digits first and the file name after them.
  std::string expected = runProgram({"sha256sum", file.string()}).substr(0, 64);
  EXPECT_EQ(toHex(digest.finish()), expected);
}

#endif

// `params` is filled in the order n, r, p, length. A length of 64 bytes makes expectedHex 128
// characters; the literals below are split, and the compiler joins them.
struct ScryptCase {
  std::string_view secret;
  std::string_view salt;
  ScryptParams params;
  std::string_view expectedHex;
};

TEST(Scrypt, Rfc7914Vectors) {
  const ScryptCase cases[] = {
      {"",
       "",
       {16, 1, 1, 64},
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e"
       "0fb2"
       "e0d3628cf35e20c38d18906"},
      {"password",
       "NaCl",
       {1024, 8, 16, 64},
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727a"
       "fb9"
       "4a83ee6d8360cbdfa2cc0640"},
      {"pleaseletmein",
       "SodiumChloride",
       {16384, 8, 1, 64},
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d49705242a9af9e61e8"
       "5dc"
       "0d651e40dfcf017b45575887"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toHex(scrypt(c.secret, c.salt, c.params)), c.expectedHex) << c.secret;
  }
}

#ifndef _WIN32
// Checks the default parameters of scrypt against an independent implementation, with a fresh salt
// on every run.
TEST(Scrypt, ConsoleParametersMatchPython) {
  // A stored password hash: the salt's 32 hex characters are used as text, not decoded.
  std::string salt = toHex(randomBytes(16));
  std::string secret = "Grüß Gott, booth ☃";
  // Secret and salt travel as separate arguments, so they need no quoting. These parameters take
  // 128 * 16384 * 8 bytes, or 16 MiB, which fits within the maxmem given.
  std::string expected =
      runProgram({"python3", "-c",
                  "import hashlib, sys\n"
                  "print(hashlib.scrypt(sys.argv[1].encode(), salt=sys.argv[2].encode(), n=16384, r=8, p=1,"
                  " maxmem=64 * 1024 * 1024, dklen=64).hex())",
                  secret, salt});
  std::string actual = toHex(scrypt(secret, salt));
  EXPECT_EQ(actual.size(), 128u);
  // Python's print ends its line with a line feed, which runProgram keeps.
  EXPECT_EQ(actual + "\n", expected);
}

#endif

// A stored password hash made on one system must verify on every other: the console's parameters
// with a non-ASCII secret and a salt used as its hex text, against Python's hashlib.
TEST(Scrypt, ConsoleParametersKnownAnswer) {
  // Needs no outside program, so it also runs on Windows, where the comparison with Python is
  // compiled out.
  EXPECT_EQ(toHex(scrypt("Grüß Gott, booth ☃", "00112233445566778899aabbccddeeff")),
            "54560ad821d7e427e980eff7128a689e1bf6f26228eb3f0262f1302c381e06112f78e2c8c090de0164b40ecae1dbe84"
            "16d99df5e14257347502ddf6d63d19c94");
}

// n must be a power of two above 1, which rules out 0, 1 and 1000, and none of the others may be
// zero. The huge values must be refused before any memory is sized from them: n = 2^30 with r = 8
// would need 1 TiB, and 128 * 2^60 no longer fits in 64 bits.
TEST(Scrypt, RefusesBadParameters) {
  // Block sizes other than 8 (the console's) and 1 (the published vectors') are refused too.
  const ScryptParams bad[] = {
      {1024, 4, 1, 64},  {0, 8, 1, 64},    {1, 8, 1, 64},        {1000, 8, 1, 64},       {16384, 0, 1, 64},
      {16384, 8, 0, 64}, {16384, 8, 1, 0}, {1u << 30, 8, 1, 64}, {2, 1ull << 60, 1, 64}, {2, 1, ~0ull, 64},
  };
  for (const auto& params : bad) {
    EXPECT_THROW(scrypt("secret", "salt", params), std::invalid_argument)
        << params.n << " " << params.r << " " << params.p << " " << params.length;
  }
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // The pairs differ in the last byte, in the first byte, or in length either way round. The final
  // pair differs only after a zero byte, so a comparison that stopped there would call it equal;
  // the explicit length 3 keeps that byte in the view.
  const Case cases[] = {
      {"", "", true},        {"abc", "abc", true},
      {"abc", "abd", false}, {"xbc", "abc", false},
      {"abc", "ab", false},  {"ab", "abc", false},
      {"", "a", false},      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// The 16-byte prefix and the 32-byte seed make 48 bytes, the size and leading bytes that the
// generated private key is checked for below.
std::string privateKeyFromSeed(std::string_view seedHex) {
  return base64::encode(fromHex(std::string("302e020100300506032b657004220420") + std::string(seedHex)));
}

// Here 12 bytes of prefix and 32 of key make 44.
std::string publicKeyFromRaw(std::string_view keyHex) {
  return base64::encode(fromHex(std::string("302a300506032b6570032100") + std::string(keyHex)));
}

// Ed25519 signatures are deterministic, so the signature can be compared byte for byte as well as
// verified. The first case signs an empty message, the second a single byte.
TEST(Ed25519, Rfc8032Vectors) {
  struct Case {
    std::string_view seed, publicKey, messageHex, signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf"
       "5f"
       "0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2"
       "ea"
       "eb4302aeeb00d291612bb0c00"},
  };
  for (const auto& c : cases) {
    Bytes message = fromHex(c.messageHex);
    Bytes signature = signEd25519(privateKeyFromSeed(c.seed), message);
    EXPECT_EQ(toHex(signature), c.signature);
    EXPECT_TRUE(verifyEd25519(publicKeyFromRaw(c.publicKey), message, signature));
  }
}

TEST(Ed25519, GeneratedPairSignsAndVerifies) {
  Ed25519KeyPair pair = generateEd25519();
  auto publicDer = base64::decode(pair.publicKey);
  auto privateDer = base64::decode(pair.privateKey);
  // ASSERT stops the test here, because the lines below dereference both optionals.
  ASSERT_TRUE(publicDer && privateDer);
  EXPECT_EQ(toHex(*publicDer).substr(0, 24), "302a300506032b6570032100");
  EXPECT_EQ(publicDer->size(), 44u);
  EXPECT_EQ(toHex(*privateDer).substr(0, 32), "302e020100300506032b657004220420");
  EXPECT_EQ(privateDer->size(), 48u);
  EXPECT_NE(generateEd25519().privateKey, pair.privateKey);

  std::string_view text = "booth registration 2024-06-11T10:00:00Z";
  Bytes signature = signEd25519(pair.privateKey, bytesOf(text));
  EXPECT_TRUE(verifyEd25519(pair.publicKey, bytesOf(text), signature));

  // From here on one thing is wrong at a time: one character of the message, one bit of the
  // signature, a signature a byte short, and another pair's public key. Each must give false and
  // not an exception.
  EXPECT_FALSE(verifyEd25519(pair.publicKey, bytesOf("booth registration 2024-06-11T10:00:01Z"), signature));
  Bytes flipped = signature;
  flipped[10] ^= 0x01;
  EXPECT_FALSE(verifyEd25519(pair.publicKey, bytesOf(text), flipped));
  EXPECT_FALSE(verifyEd25519(pair.publicKey, bytesOf(text), std::span(signature).first(63)));
  EXPECT_FALSE(verifyEd25519(generateEd25519().publicKey, bytesOf(text), signature));
}

// The two sides report a bad key differently: signing throws invalid_argument, while verifying
// returns false.
TEST(Ed25519, UnreadableKeys) {
  Ed25519KeyPair pair = generateEd25519();
  Bytes message = {1, 2, 3};
  // X25519 key of the same shape: readable PKCS #8, but not a signing key.
  std::string x25519 = base64::encode(fromHex("302e020100300506032b656e04220420" + std::string(64, '1')));
  // The result is valid base64 around a complete key plus one extra byte, so a reader that ignores
  // what follows the key would accept it.
  auto withTrailingByte = [](const std::string& keyBase64) {
    Bytes der = *base64::decode(keyBase64);
    der.push_back(0);
    return base64::encode(der);
  };
  // Besides an empty and a garbled text, this tries the public half of the pair, a key for another
  // algorithm and a key with a trailing byte.
  for (const std::string& key : {std::string(), std::string("not base64!"), pair.publicKey, x25519,
                                 withTrailingByte(pair.privateKey)}) {
    EXPECT_THROW(signEd25519(key, message), std::invalid_argument) << key;
  }
  Bytes signature = signEd25519(pair.privateKey, message);
  for (const std::string& key :
       {std::string(), std::string("not base64!"), pair.privateKey, withTrailingByte(pair.publicKey)}) {
    EXPECT_FALSE(verifyEd25519(key, message, signature)) << key;
  }
}

}  // namespace
}  // namespace pellora::crypto
