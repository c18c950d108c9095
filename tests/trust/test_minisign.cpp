// minisign's signature format: the checks as a table over files the real
// minisign signed, and signing here checked by the real minisign.
#include "trust/Minisign.h"

#include "tests/support/MinisignFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::test {

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The signature's second line with its key id bytes replaced by another's.
std::string WithKeyId(const std::string& sigText, const TKeyId& id) {
    std::string error;
    std::optional<TSignatureFile> sig = ParseSignatureFile(sigText, error);
    EXPECT_TRUE(sig) << error;
    sig->KeyId = id;
    return FormatSignatureFile(*sig);
}

struct Case {
    const char* Name;
    std::function<void(std::string& data, std::string& sig, std::vector<TPublicKey>& keys)> Change;
    TVerifyStatus Expected;
};

TEST(Minisign, VerifiesAsTheFormatSays) {
    const TSecretKey secretA = Secret(KeyASecret);
    const std::vector<Case> cases = {
        {"signed by minisign", [](auto&, auto&, auto&) {}, vsValid},
        {"signed here",
         [&](auto& data, auto& sig, auto&) { sig = SignBytes(data, secretA, DataComment, "x"); },
         vsValid},
        {"CRLF line ends",
         [](auto&, auto& sig, auto&) {
             std::string crlf;
             for (char c : sig)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             sig = crlf;
         },
         vsValid},
        {"no line end at the end", [](auto&, auto& sig, auto&) { sig.pop_back(); }, vsValid},
        {"untrusted comment edited",
         [](auto&, auto& sig, auto&) { sig = Replace(sig, "signed by", "SIGNED BY"); }, vsValid},
        {"flipped byte in the file", [](auto& data, auto&, auto&) { data[3] ^= 1; },
         vsBadSignature},
        {"file cut short", [](auto& data, auto&, auto&) { data.pop_back(); }, vsBadSignature},
        {"trusted comment edited",
         [](auto&, auto& sig, auto&) { sig = Replace(sig, "serial:7", "serial:8"); }, vsBadComment},
        {"another key", [](auto&, auto&, auto& keys) { keys = {Key(KeyBPub)}; }, vsUnknownKey},
        {"key id of another key",
         [](auto&, auto& sig, auto& keys) {
             sig = WithKeyId(sig, Key(KeyBPub).KeyId);
             keys = {Key(KeyAPub), Key(KeyBPub)};
         },
         vsBadSignature},
        {"trusted key with the id but other key material",
         [](auto&, auto&, auto& keys) {
             TPublicKey impostor = Key(KeyBPub);
             impostor.KeyId = Key(KeyAPub).KeyId;
             keys = {impostor};
         },
         vsBadSignature},
        {"no trusted key at all", [](auto&, auto&, auto& keys) { keys.clear(); }, vsUnknownKey},
        {"legacy algorithm", [](auto&, auto& sig, auto&) { sig = DataLegacySig; }, vsLegacy},
        {"missing line",
         [](auto&, auto& sig, auto&) {
             sig = Replace(sig, "untrusted comment: signed by minisign\n", "");
         },
         vsMalformed},
        {"missing trusted comment prefix",
         [](auto&, auto& sig, auto&) { sig = Replace(sig, "trusted comment: ", "comment: "); },
         vsMalformed},
        {"extra line", [](auto&, auto& sig, auto&) { sig += "more\n"; }, vsMalformed},
        {"bad base64", [](auto&, auto& sig, auto&) { sig = Replace(sig, "RURy", "RU!y"); },
         vsMalformed},
        {"base64 of the wrong length",
         [](auto&, auto& sig, auto&) { sig = Replace(sig, "RURygtdR", "RURygt"); }, vsMalformed},
        {"empty", [](auto&, auto& sig, auto&) { sig.clear(); }, vsMalformed},
    };
    for (const Case& c : cases) {
        std::string data = SignedData, sig = DataSigByMinisign;
        std::vector<TPublicKey> keys = {Key(KeyAPub)};
        c.Change(data, sig, keys);
        const TVerification v = VerifyBytes(data, sig, keys);
        EXPECT_EQ(v.Status, c.Expected) << c.Name << ": " << v.Reason;
        if (c.Expected == vsValid) {
            EXPECT_EQ(v.TrustedComment, DataComment) << c.Name;
            EXPECT_EQ(v.Key, Key(KeyAPub)) << c.Name;
        } else {
            EXPECT_FALSE(v.Reason.empty()) << c.Name;
        }
    }
}

TEST(Minisign, KeysReadAndWrittenAsMinisignDoes) {
    const TPublicKey a = Key(KeyAPub);
    EXPECT_EQ(KeyIdText(a.KeyId), "195F0F3551D78272");
    EXPECT_EQ(a.Text(), "RWRygtdRNQ9fGTO2cjCx7sceNfTXkOQgE6VQ86pYKm+FVcOLjg79iBJF");
    EXPECT_EQ(Key(a.Text().c_str()), a); // the bare line as `minisign -P` takes it
    EXPECT_EQ(Secret(KeyASecret).PublicKey(), a);
    std::string error;
    for (const char* bad :
         {"", "RWRygtdRNQ9fGTO2cjCx7sceNfTXkOQgE6VQ86pYKm+FVcOLjg79iB",
          "RWRygtdRNQ9fGTO2cjCx7sceNfTXkOQgE6VQ86pYKm+FVcOLjg79iBJF extra", KeyASecret})
        EXPECT_FALSE(ParsePublicKey(bad, error)) << bad;
    // A secret key whose public half is not its seed's is damaged.
    std::string damaged = KeyASecret;
    damaged[damaged.size() - 50] = damaged[damaged.size() - 50] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ParseSecretKey(damaged, "", error));
    EXPECT_FALSE(ParseSecretKey(KeyAPub, "", error));
}

#ifdef VELMORA_MINISIGN
// Both ways with the real program, on files of its own making.
TEST(Minisign, AgreesWithMinisign) {
    TTempDir dir;
    WriteFile(dir / "a.pub", KeyAPub);
    WriteFile(dir / "a.key", KeyASecret);
    std::string data = "bytes\0with a zero\n";
    data += std::string(100000, 'x');
    WriteFile(dir / "mine.bin", data);
    WriteFile(dir / "mine.bin.minisig",
              SignBytes(data, Secret(KeyASecret), "serial:3 program:velmora", "signed here"));
    const std::string minisign = VELMORA_MINISIGN;
    TProgramRun run = RunProgram(minisign + " -V -p '" + (dir / "a.pub").string() + "' -m '" +
                                     (dir / "mine.bin").string() + "'",
                                 dir.Path());
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("serial:3 program:velmora"), std::string::npos) << run.Out;

    WriteFile(dir / "theirs.bin", data + "!");
    run = RunProgram(minisign + " -S -s '" + (dir / "a.key").string() +
                         "' -t 'their comment' -m '" + (dir / "theirs.bin").string() + "'",
                     dir.Path());
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<TPublicKey> keys = {Key(KeyAPub)};
    const std::optional<TBlake2b512> hash = Blake2b512OfFile(dir / "theirs.bin");
    ASSERT_TRUE(hash);
    const TVerification v = VerifyHash(*hash, ReadFile(dir / "theirs.bin.minisig"), keys);
    EXPECT_TRUE(v) << v.Reason;
    EXPECT_EQ(v.TrustedComment, "their comment");
}

// A password-protected key, which minisign opens too.
TEST(Minisign, EncryptedKey) {
    EXPECT_TRUE(SecretKeyIsEncrypted(KeyASecretEncrypted));
    EXPECT_FALSE(SecretKeyIsEncrypted(KeyASecret));
    std::string error;
    EXPECT_FALSE(ParseSecretKey(KeyASecretEncrypted, "sesame!", error));
    EXPECT_EQ(error, "wrong password for the secret key");
    std::optional<TSecretKey> key = ParseSecretKey(KeyASecretEncrypted, "sesame", error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(key->PublicKey(), Key(KeyAPub));

    TTempDir dir;
    WriteFile(dir / "e.key", KeyASecretEncrypted);
    WriteFile(dir / "data", "data");
    const TProgramRun run =
        RunProgram("echo sesame | " + std::string(VELMORA_MINISIGN) + " -S -s '" +
                       (dir / "e.key").string() + "' -m '" + (dir / "data").string() + "'",
                   dir.Path());
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(VerifyBytes("data", ReadFile(dir / "data.minisig"), std::vector{Key(KeyAPub)}));
}
#endif

} // namespace

} // namespace velmora::test
