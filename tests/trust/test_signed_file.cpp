// What a signed file promises beyond its bytes: serial, expiry, program, and
// keys announced by keys already trusted.
#include "trust/SignedFile.h"

#include "tests/support/MinisignFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora::test {

namespace {

using namespace std::chrono;

const std::int64_t Now = 1'800'000'000;

class SignedFile : public ::testing::Test {
protected:
    TTempDir FDir;
    TTrustPolicy FPolicy{{Key(KeyAPub)}, FDir / "state" / "trust.txt"};
    TSecretKey FKeyA = Secret(KeyASecret);

    TSignedCheck Check(const std::string& data, const std::optional<std::string>& sig) {
        TSignedCheckOptions options;
        options.Now = system_clock::time_point(seconds(Now));
        return CheckSignedFile("catalog", data, sig, FPolicy, options);
    }
    std::string Sign(const std::string& data, const std::string& comment,
                     const TSecretKey* key = nullptr) {
        return SignBytes(data, key ? *key : FKeyA, comment, "test");
    }
};

TEST_F(SignedFile, TrustedCommentFields) {
    const TSignedFields f =
        ParseTrustedComment("timestamp:1 file:config.txt serial:12 expires:99 program:velmora");
    EXPECT_EQ(f.Serial, 12u);
    EXPECT_EQ(f.Expires, 99);
    EXPECT_EQ(f.Program, "velmora");
    EXPECT_EQ(ParseTrustedComment(FormatTrustedComment(5, 6, "velmora")).Serial, 5u);
    // Given twice, or not a number: unset, so the file is refused.
    EXPECT_FALSE(ParseTrustedComment("serial:1 serial:2").Serial);
    EXPECT_FALSE(ParseTrustedComment("serial:+1").Serial);
    EXPECT_FALSE(ParseTrustedComment("serial:1x expires:").Expires);
    EXPECT_TRUE(ParseTrustedComment("program:velmora program:other").Program.empty());
}

// One publisher's run of catalogues as the program meets them in turn.
TEST_F(SignedFile, SerialsOnlyGrow) {
    const auto comment = [](int serial, std::int64_t expires, const char* program) {
        return FormatTrustedComment(serial, expires, program);
    };
    struct Step {
        const char* Name;
        std::string Comment;
        TSignedStatus Expected;
        const char* Reason;
    };
    const std::vector<Step> steps = {
        {"first", comment(5, Now + 60, "velmora"), ssAccepted, ""},
        {"equal serial", comment(5, Now + 60, "velmora"), ssUnchanged, ""},
        {"lower serial (replay)", comment(4, Now + 60, "velmora"), ssRefused,
         "序号 4 旧于已接受的 5"},
        {"expired", comment(9, Now, "velmora"), ssRefused, "已于 2027-01-15 08:00 UTC 过期"},
        {"another program", comment(9, Now + 60, "other"), ssRefused, "签名不是给本程序的"},
        {"no program", "serial:9 expires:" + std::to_string(Now + 60), ssRefused,
         "签名不是给本程序的"},
        {"no serial", "expires:" + std::to_string(Now + 60) + " program:velmora", ssRefused,
         "签名缺少序号或期限"},
        {"newer", comment(6, Now + 60, "velmora"), ssAccepted, ""},
        {"the one before it again", comment(5, Now + 60, "velmora"), ssRefused,
         "序号 5 旧于已接受的 6"},
    };
    for (const Step& s : steps) {
        const std::string data = "catalogue " + s.Comment;
        const TSignedCheck check = Check(data, Sign(data, s.Comment));
        EXPECT_EQ(check.Status, s.Expected) << s.Name << ": " << check.Reason;
        EXPECT_EQ(check.Reason, s.Reason) << s.Name;
    }
    EXPECT_EQ(TTrustStore(FPolicy.StateFile).Serial("catalog"), 6u);
    // Kept per kind: the record of another kind of file starts afresh.
    EXPECT_EQ(TTrustStore(FPolicy.StateFile).Serial("update"), 0u);
}

TEST_F(SignedFile, RefusedSignatures) {
    const std::string data = "catalogue";
    const std::string good = Sign(data, FormatTrustedComment(1, Now + 60, "velmora"));
    EXPECT_EQ(Check(data, std::nullopt).Reason, "没有签名");
    EXPECT_EQ(Check(data + "!", good).Reason, "签名不符");
    EXPECT_EQ(Check(data, "junk").Reason, "签名文件损坏");
    EXPECT_EQ(Check(data, DataLegacySig).Reason, "签名算法不被接受");
    const TSecretKey b = Secret(KeyBSecret);
    EXPECT_EQ(Check(data, Sign(data, FormatTrustedComment(1, Now + 60, "velmora"), &b)).Reason,
              "签名的密钥不受信任");
    // Nothing refused was recorded.
    EXPECT_EQ(TTrustStore(FPolicy.StateFile).Serial("catalog"), 0u);
    EXPECT_EQ(Check(data, good).Status, ssAccepted);
}

// A new key is trusted only when a key trusted already announces it.
TEST_F(SignedFile, KeyRotation) {
    const TSecretKey b = Secret(KeyBSecret);
    const std::string announcement = std::string("# the key from 2027 on\n") + KeyBPub;
    const std::string comment = FormatTrustedComment(1, Now + 60, "velmora");
    const std::string byB = Sign("catalogue", FormatTrustedComment(2, Now + 60, "velmora"), &b);

    EXPECT_EQ(AcceptKeyAnnouncement(announcement, Sign(announcement, comment, &b), FPolicy),
              "密钥公告的签名无效：signed by key A6DFCFA92A50B3C6, which is not trusted");
    EXPECT_EQ(AcceptKeyAnnouncement(announcement, std::nullopt, FPolicy), "密钥公告没有签名");
    EXPECT_EQ(AcceptKeyAnnouncement(
                  announcement, Sign(announcement, FormatTrustedComment(1, 0, "other")), FPolicy),
              "密钥公告不是给本程序的");
    EXPECT_EQ(Check("catalogue", byB).Status, ssRefused);

    EXPECT_EQ(AcceptKeyAnnouncement(announcement, Sign(announcement, comment), FPolicy), "");
    EXPECT_EQ(TrustedKeys(FPolicy).size(), 2u);
    EXPECT_EQ(Check("catalogue", byB).Status, ssAccepted);
    // Announced keys count only where a key is configured at all.
    TTrustPolicy none = FPolicy;
    none.Keys.clear();
    EXPECT_TRUE(TrustedKeys(none).empty());
}

TEST_F(SignedFile, KeyLists) {
    std::string error;
    const auto keys = ParseKeyList(std::string(KeyAPub) + KeyBPub, error);
    ASSERT_TRUE(keys) << error;
    EXPECT_EQ(keys->size(), 2u);
    const auto line = ParseKeyList(Key(KeyAPub).Text() + "; " + Key(KeyBPub).Text(), error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line, *keys);
    EXPECT_FALSE(ParseKeyList("RWQnotakey", error));
    EXPECT_TRUE(ParseKeyList("", error).value().empty());
}

} // namespace

} // namespace velmora::test
