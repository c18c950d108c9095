#include "trust/SignedFile.h"

#include "platform/util/Files.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace velmora {

const char* const SignedProgramName = "velmora";

namespace {

// A trusted record is small; anything larger is not ours.
constexpr std::uintmax_t MaxStoreBytes = 1 << 20;

template <typename T> std::optional<T> Number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '+')
        return std::nullopt;
    return value;
}

// Words separated by any run of white space (and, for key lists, ';' ',').
std::vector<std::string_view> Words(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (true) {
        i = text.find_first_not_of(separators, i);
        if (i == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(separators, i);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string ExpiryText(std::int64_t expires) {
    const std::time_t t = static_cast<std::time_t>(expires);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    return text;
}

} // namespace

TSignedFields ParseTrustedComment(std::string_view comment) {
    TSignedFields fields;
    bool serialTwice = false, expiresTwice = false, programTwice = false;
    for (std::string_view word : Words(comment, " \t")) {
        const std::size_t colon = word.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = word.substr(0, colon), value = word.substr(colon + 1);
        if (name == "serial") {
            serialTwice = serialTwice || fields.Serial.has_value();
            fields.Serial = Number<std::uint64_t>(value);
            serialTwice = serialTwice || !fields.Serial;
        } else if (name == "expires") {
            expiresTwice = expiresTwice || fields.Expires.has_value();
            fields.Expires = Number<std::int64_t>(value);
            expiresTwice = expiresTwice || !fields.Expires;
        } else if (name == "program") {
            programTwice = programTwice || !fields.Program.empty();
            fields.Program = value;
        }
    }
    if (serialTwice)
        fields.Serial.reset();
    if (expiresTwice)
        fields.Expires.reset();
    if (programTwice)
        fields.Program.clear();
    return fields;
}

std::string FormatTrustedComment(std::uint64_t serial, std::int64_t expires,
                                 std::string_view program) {
    return "serial:" + std::to_string(serial) + " expires:" + std::to_string(expires) +
           " program:" + std::string(program);
}

TTrustStore::TTrustStore(std::filesystem::path file) : FFile(std::move(file)) {
    std::string text;
    if (FFile.empty() || ReadWholeFile(FFile, text, MaxStoreBytes))
        return;
    std::string ignored;
    for (std::string_view line : Words(text, "\r\n")) {
        const std::vector<std::string_view> words = Words(line, " \t");
        if (words.size() == 3 && words[0] == "serial") {
            if (const auto n = Number<std::uint64_t>(words[2]))
                FSerials.emplace_back(std::string(words[1]), *n);
        } else if (words.size() == 2 && words[0] == "key") {
            if (const auto key = ParsePublicKey(words[1], ignored))
                FKeys.push_back(*key);
        }
    }
}

std::uint64_t TTrustStore::Serial(std::string_view kind) const {
    std::uint64_t best = 0;
    for (const auto& [k, n] : FSerials)
        if (k == kind)
            best = std::max(best, n);
    return best;
}

std::error_code TTrustStore::SetSerial(std::string_view kind, std::uint64_t serial) {
    std::erase_if(FSerials, [&](const auto& entry) { return entry.first == kind; });
    FSerials.emplace_back(std::string(kind), serial);
    return Save();
}

std::error_code TTrustStore::AddKeys(const std::vector<TPublicKey>& keys) {
    for (const TPublicKey& key : keys)
        if (std::find(FKeys.begin(), FKeys.end(), key) == FKeys.end())
            FKeys.push_back(key);
    return Save();
}

std::error_code TTrustStore::Save() const {
    if (FFile.empty())
        return std::make_error_code(std::errc::invalid_argument);
    std::string text;
    for (const auto& [kind, serial] : FSerials)
        text += "serial " + kind + " " + std::to_string(serial) + "\n";
    for (const TPublicKey& key : FKeys)
        text += "key " + key.Text() + "\n";
    std::error_code ec;
    std::filesystem::create_directories(FFile.parent_path(), ec);
    return WriteFileAtomically(FFile, text);
}

std::vector<TPublicKey> BuiltInKeys() {
    std::string error;
    // The build checked each key's form.
    return ParseKeyList(VELMORA_TRUSTED_KEYS, error).value_or(std::vector<TPublicKey>{});
}

std::vector<TPublicKey> TrustedKeys(const TTrustPolicy& policy) {
    std::vector<TPublicKey> keys = policy.Keys;
    if (keys.empty())
        return keys; // no trust configured: nothing announced counts either
    const TTrustStore store(policy.StateFile);
    for (const TPublicKey& key : store.AnnouncedKeys())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    return keys;
}

std::optional<std::vector<TPublicKey>> ParseKeyList(std::string_view text, std::string& error) {
    std::vector<TPublicKey> keys;
    for (std::string_view line : Words(text, "\r\n")) {
        const std::vector<std::string_view> words = Words(line, " \t;,");
        // A .pub file's first line, or a line of remarks.
        if (words.empty() || words[0] == "untrusted" || words[0].starts_with('#'))
            continue;
        for (std::string_view word : words) {
            std::optional<TPublicKey> key = ParsePublicKey(word, error);
            if (!key)
                return std::nullopt;
            keys.push_back(*key);
        }
    }
    return keys;
}

std::optional<std::vector<TPublicKey>> KeysFromArgument(const std::string& argument,
                                                        std::string& error) {
    std::string text = argument;
    std::error_code ec;
    if (std::filesystem::is_regular_file(argument, ec)) {
        if (const std::error_code readError = ReadWholeFile(argument, text, MaxStoreBytes)) {
            error = argument + ": " + readError.message();
            return std::nullopt;
        }
    }
    std::optional<std::vector<TPublicKey>> keys = ParseKeyList(text, error);
    if (keys && keys->empty()) {
        error = "no public key in " + argument;
        return std::nullopt;
    }
    return keys;
}

TSignedCheck CheckSignedFile(std::string_view kind, std::string_view bytes,
                             const std::optional<std::string>& signature,
                             const TTrustPolicy& policy, const TSignedCheckOptions& options) {
    TSignedCheck check;
    if (!signature) {
        check.Reason = "没有签名";
        return check;
    }
    const std::vector<TPublicKey> keys = TrustedKeys(policy);
    const TVerification verified = VerifyBytes(bytes, *signature, keys);
    check.Signature = verified.Status;
    switch (verified.Status) {
    case vsValid:
        break;
    case vsUnknownKey:
        check.Reason = "签名的密钥不受信任";
        return check;
    case vsLegacy:
        check.Reason = "签名算法不被接受";
        return check;
    case vsMalformed:
        check.Reason = "签名文件损坏";
        return check;
    default:
        check.Reason = "签名不符";
        return check;
    }
    check.Fields = ParseTrustedComment(verified.TrustedComment);
    const TSignedFields& f = check.Fields;
    if (f.Program != policy.Program) {
        check.Reason = "签名不是给本程序的";
        return check;
    }
    if (!f.Serial || !f.Expires) {
        check.Reason = "签名缺少序号或期限";
        return check;
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(options.Now.time_since_epoch()).count();
    if (options.CheckExpiry && *f.Expires <= now) {
        check.Reason = "已于 " + ExpiryText(*f.Expires) + " 过期";
        return check;
    }
    if (!options.CheckSerial) {
        check.Status = ssAccepted;
        return check;
    }
    TTrustStore store(policy.StateFile);
    const std::uint64_t last = store.Serial(kind);
    if (*f.Serial < last) {
        check.Reason =
            "序号 " + std::to_string(*f.Serial) + " 旧于已接受的 " + std::to_string(last);
        return check;
    }
    if (*f.Serial == last && last != 0) {
        check.Status = ssUnchanged;
        return check;
    }
    // Recorded before it is used: a record that cannot be written would let
    // an older copy in again later, so the copy is not used either.
    if (store.SetSerial(kind, *f.Serial)) {
        check.Reason = "无法记录序号";
        return check;
    }
    check.Status = ssAccepted;
    return check;
}

std::string AcceptKeyAnnouncement(std::string_view bytes,
                                  const std::optional<std::string>& signature,
                                  const TTrustPolicy& policy) {
    if (!signature)
        return "密钥公告没有签名";
    const TVerification verified = VerifyBytes(bytes, *signature, TrustedKeys(policy));
    if (!verified)
        return "密钥公告的签名无效：" + verified.Reason;
    if (ParseTrustedComment(verified.TrustedComment).Program != policy.Program)
        return "密钥公告不是给本程序的";
    std::string error;
    const std::optional<std::vector<TPublicKey>> keys = ParseKeyList(bytes, error);
    if (!keys)
        return "密钥公告损坏：" + error;
    if (TTrustStore(policy.StateFile).AddKeys(*keys))
        return "无法记录公告的密钥";
    return {};
}

} // namespace velmora
