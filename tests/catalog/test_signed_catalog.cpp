// A catalogue signed by its publisher, fetched from a server on 127.0.0.1:
// what is refused, what serves instead, and what the window is told.
#include "catalog/uCatalog.h"
#include "catalog/uWinHttp.h"
#include "install/CodePage.h"
#include "tests/support/MinisignFixtures.h"
#include "tests/support/TestSupport.h"
#include "tools/StaticServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace velmora::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

std::int64_t Now() {
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> Cursors(const TCatalogDocument& doc) {
    std::vector<std::string> names;
    for (const TCatalogRecord& r : doc.Rows)
        if (r.Tag == tagCursor)
            names.push_back(r.Item.Name);
    return names;
}

// One cursor scheme named `name`, with its digest and size.
std::string Document(const std::string& name) {
    return Utf8ToCp936(R"({"themes":[],"cursors":[{"name":")" + name + R"(","sha256":")" +
                       std::string(64, 'a') + R"(","size":10}]})");
}

const char* const Kept = "。使用上次接受的目录。";

class SignedCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FServer.Start());
        FFolders.ExePath = FDir / "app";
        FFolders.CacheDir = FDir / "cache";
        FTrust.Keys = {Key(KeyAPub)};
        FTrust.StateFile = FDir / "config" / "trust.txt";
    }

    // Puts a catalogue (and, unless `comment` is empty, its signature) on
    // the server.
    void Serve(const std::string& text, const std::string& comment, const char* secret = KeyASecret,
               bool flip = false) {
        const fs::path file = FServerDir / "softdata/win7/config.txt";
        WriteFile(file, text);
        fs::path sig = file;
        sig += ".minisig";
        std::error_code ec;
        fs::remove(sig, ec);
        if (!comment.empty())
            WriteFile(sig, SignBytes(flip ? text + " " : text, Secret(secret), comment, "test"));
    }
    std::string Comment(std::uint64_t serial, std::int64_t expiresIn = 3600,
                        const char* program = "velmora") {
        return FormatTrustedComment(serial, Now() + expiresIn, program);
    }
    TCatalogDocument Fetch(const TTrustPolicy& trust) {
        TWinHttp http;
        return FetchCatalog(http, FServer.BaseUrl(), FFolders, {}, trust);
    }
    TCatalogDocument Fetch() { return Fetch(FTrust); }

    TTempDir FDir, FServerDir;
    TStaticServer FServer{FServerDir.Path()};
    TFolderFields FFolders;
    TTrustPolicy FTrust;
    TRecordingMessages FMessages;
};

// The publisher's run of catalogues, and what an attacker or a mistake on
// the server makes of it, met one after another.
TEST_F(SignedCatalog, RefusedCataloguesLeaveTheLastAcceptedOneInUse) {
    struct Step {
        const char* Name;
        std::function<void()> Put;
        std::vector<std::string> Rows;
        std::string Notice;
    };
    const std::vector<Step> steps = {
        {"first", [&] { Serve(Document("五"), Comment(5)); }, {"五"}, ""},
        {"lower serial (replayed)",
         [&] { Serve(Document("四"), Comment(4)); },
         {"五"},
         std::string("服务器上的目录未被采用：序号 4 旧于已接受的 5") + Kept},
        {"equal serial: no change", [&] { Serve(Document("五"), Comment(5)); }, {"五"}, ""},
        {"expired", [&] { Serve(Document("六"), Comment(6, -1)); }, {"五"}, "expired"},
        {"for another program",
         [&] { Serve(Document("六"), Comment(6, 3600, "other")); },
         {"五"},
         std::string("服务器上的目录未被采用：签名不是给本程序的") + Kept},
        {"no signature",
         [&] { Serve(Document("六"), ""); },
         {"五"},
         std::string("服务器上的目录未被采用：没有签名") + Kept},
        {"flipped byte",
         [&] { Serve(Document("六"), Comment(6), KeyASecret, true); },
         {"五"},
         std::string("服务器上的目录未被采用：签名不符") + Kept},
        {"another key",
         [&] { Serve(Document("六"), Comment(6), KeyBSecret); },
         {"五"},
         std::string("服务器上的目录未被采用：签名的密钥不受信任") + Kept},
        {"newer", [&] { Serve(Document("七"), Comment(7)); }, {"七"}, ""},
    };
    for (const Step& s : steps) {
        s.Put();
        const TCatalogDocument doc = Fetch();
        EXPECT_EQ(doc.Result, TLoadResult::Loaded) << s.Name;
        EXPECT_EQ(Cursors(doc), s.Rows) << s.Name;
        if (s.Notice == "expired")
            EXPECT_NE(doc.TrustNotice.find("过期"), std::string::npos) << s.Name << doc.TrustNotice;
        else
            EXPECT_EQ(doc.TrustNotice, s.Notice) << s.Name;
    }
    EXPECT_TRUE(FMessages.Shown.empty());
    // The accepted copy and its signature are what serves offline.
    EXPECT_EQ(ReadFile(CatalogCopyFile(FFolders)), Document("七"));
    FServer.Stop();
    const TCatalogDocument offline = Fetch();
    EXPECT_EQ(Cursors(offline), std::vector<std::string>{"七"});
    EXPECT_EQ(offline.TrustNotice, "");
}

TEST_F(SignedCatalog, WithoutAnAcceptedCopy) {
    // Refused at the first start: nothing to list, and the line says why.
    Serve(Document("一"), Comment(1, 3600, "other"));
    TCatalogDocument doc = Fetch();
    EXPECT_EQ(doc.Result, TLoadResult::Loaded);
    EXPECT_TRUE(doc.Rows.empty());
    EXPECT_EQ(doc.TrustNotice, "服务器上的目录未被采用：签名不是给本程序的。没有上次接受的目录。");
    EXPECT_FALSE(fs::exists(CatalogCopyFile(FFolders)));
    // A copy whose signature does not hold is no copy: offline, nothing.
    WriteFile(CatalogCopyFile(FFolders), Document("一"));
    WriteFile(CatalogSignatureFile(FFolders),
              SignBytes(Document("二"), Secret(KeyASecret), Comment(1), "test"));
    FServer.Stop();
    EXPECT_EQ(Fetch().Result, TLoadResult::NoCatalog);
}

TEST_F(SignedCatalog, UnsignedCataloguesAreReadAsBeforeWithoutAKey) {
    Serve(Utf8ToCp936(R"({"themes":[],"cursors":["无签名"]})"), "");
    const TCatalogDocument doc = Fetch(TTrustPolicy{});
    EXPECT_EQ(Cursors(doc), std::vector<std::string>{"无签名"});
    EXPECT_EQ(doc.TrustNotice, "目录未签名");
    EXPECT_FALSE(doc.Rows[0].Item.Unverifiable);
    EXPECT_FALSE(fs::exists(FTrust.StateFile));
}

// The signature covers a package only through its digest and size.
TEST_F(SignedCatalog, PackagesWithoutDigestAndSizeAreListedButUnverifiable) {
    const std::string text = Utf8ToCp936(
        R"({"themes":[{"name":"组","list":[{"name":"无","iszip":true},{"name":"有","iszip":true,"sha256":")" +
        std::string(64, 'b') + R"(","size":3}]}],"cursors":[{"name":"只有大小","size":3}],
        "screensave":["名字"]})");
    Serve(text, Comment(1));
    const TCatalogDocument doc = Fetch();
    ASSERT_EQ(doc.TrustNotice, "");
    std::map<std::string, bool> unverifiable;
    for (const TCatalogRecord& r : doc.Rows)
        unverifiable[r.Item.Name] = r.Item.Unverifiable;
    EXPECT_EQ(unverifiable,
              (std::map<std::string, bool>{
                  {"组", false}, {"无", true}, {"有", false}, {"只有大小", true}, {"名字", true}}));
    EXPECT_EQ(UnverifiableText("无"), "无 没有校验信息，不能下载或安装");
}

// A catalogue signed by a new key: trusted only once a trusted key announced
// it (keys.txt beside config.txt).
TEST_F(SignedCatalog, KeyRotationThroughTheServersAnnouncement) {
    Serve(Document("新"), Comment(1), KeyBSecret);
    const fs::path keys = FServerDir / "softdata/win7/keys.txt";
    fs::path keysSig = keys;
    keysSig += ".minisig";
    WriteFile(keys, KeyBPub);
    WriteFile(keysSig, SignBytes(KeyBPub, Secret(KeyBSecret), Comment(1), "by the new key"));
    TCatalogDocument doc = Fetch();
    EXPECT_TRUE(doc.Rows.empty());
    EXPECT_EQ(doc.TrustNotice, "服务器上的目录未被采用：签名的密钥不受信任。没有上次接受的目录。");

    WriteFile(keysSig, SignBytes(KeyBPub, Secret(KeyASecret), Comment(1), "by the old key"));
    doc = Fetch();
    EXPECT_EQ(Cursors(doc), std::vector<std::string>{"新"});
    EXPECT_EQ(doc.TrustNotice, "");
    // The announcement is asked for only when a key is not known.
    const std::size_t asked = FServer.RequestCount("/softdata/win7/keys.txt");
    Serve(Document("新二"), Comment(2), KeyBSecret);
    EXPECT_EQ(Cursors(Fetch()), std::vector<std::string>{"新二"});
    EXPECT_EQ(FServer.RequestCount("/softdata/win7/keys.txt"), asked);
}

} // namespace
} // namespace velmora::test
