#pragma once
// Signatures in minisign's file format: Ed25519 over the BLAKE2b-512 hash of
// the file (algorithm "ED"), with a trusted comment covered by a second,
// global signature. Files signed here verify with `minisign -V`, and files
// `minisign -S` signed verify here. The legacy form that signs the bytes
// themselves ("Ed") is refused: it would sign a whole file held in memory and
// nothing the program reads needs it. The cryptography is libsodium's.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

using TKeyId = std::array<std::uint8_t, 8>;
using TBlake2b512 = std::array<std::uint8_t, 64>;

struct TPublicKey {
    TKeyId KeyId{};
    std::array<std::uint8_t, 32> Key{};
    // The key as minisign prints it (`-P`): base64 of "Ed", key id and key.
    std::string Text() const;
    bool operator==(const TPublicKey&) const = default;
};

// The key id as minisign shows it: 16 upper-case hexadecimal digits, the
// bytes in reverse order (a little-endian number).
std::string KeyIdText(const TKeyId& id);

// A public key from its base64 line alone or from a whole minisign.pub file
// (an "untrusted comment:" line, then the key). nullopt and the reason in
// `error` for anything else.
std::optional<TPublicKey> ParsePublicKey(std::string_view text, std::string& error);

// A secret key, decrypted. Wiped when destroyed.
class TSecretKey {
public:
    TSecretKey() = default;
    ~TSecretKey();
    TSecretKey(const TSecretKey&) = delete;
    TSecretKey& operator=(const TSecretKey&) = delete;
    TSecretKey(TSecretKey&& other) noexcept;
    TSecretKey& operator=(TSecretKey&& other) noexcept;

    TKeyId KeyId{};
    std::array<std::uint8_t, 64> Key{}; // libsodium's form: seed, then the public key
    TPublicKey PublicKey() const;
};

// Whether a minisign secret key file is encrypted with a password.
bool SecretKeyIsEncrypted(std::string_view text);

// A secret key file as `minisign -G` writes it: encrypted with the password
// (scrypt, as minisign does), or unencrypted (`-W`), for which the password
// is ignored. A wrong password, a damaged file or a key whose halves do not
// belong together gives nullopt and the reason in `error`.
std::optional<TSecretKey> ParseSecretKey(std::string_view text, std::string_view password,
                                         std::string& error);

// One .minisig file.
struct TSignatureFile {
    std::string UntrustedComment; // without "untrusted comment: "
    std::array<std::uint8_t, 2> Algorithm{};
    TKeyId KeyId{};
    std::array<std::uint8_t, 64> Signature{};
    std::string TrustedComment; // without "trusted comment: "
    std::array<std::uint8_t, 64> GlobalSignature{};
};

// The four lines of a signature file (a last line end optional; a line may
// end in CR LF as well as LF). nullopt and the reason in `error` when a line
// is missing, misnamed, or its base64 is bad or of the wrong length.
std::optional<TSignatureFile> ParseSignatureFile(std::string_view text, std::string& error);
std::string FormatSignatureFile(const TSignatureFile& signature);

TBlake2b512 Blake2b512(std::string_view bytes);
// The hash of a whole file read in pieces; nullopt when it cannot be read.
std::optional<TBlake2b512> Blake2b512OfFile(const std::filesystem::path& file);

enum TVerifyStatus : std::uint8_t {
    vsValid,
    vsMalformed,    // not a signature file
    vsLegacy,       // the unhashed "Ed" algorithm, or another unknown one
    vsUnknownKey,   // no trusted key has the signature's key id
    vsBadSignature, // the file is not what was signed
    vsBadComment,   // the trusted comment is not what was signed
};

struct TVerification {
    TVerifyStatus Status = vsMalformed;
    std::string Reason;            // for the person: why it failed (English)
    std::string TrustedComment;    // once the status is vsValid
    std::optional<TPublicKey> Key; // the key that signed it, once valid
    explicit operator bool() const { return Status == vsValid; }
};

// Checks a signature of the content whose BLAKE2b-512 hash is `hash`
// against any of `keys` (chosen by key id).
TVerification VerifyHash(const TBlake2b512& hash, std::string_view signatureText,
                         std::span<const TPublicKey> keys);
inline TVerification VerifyBytes(std::string_view bytes, std::string_view signatureText,
                                 std::span<const TPublicKey> keys) {
    return VerifyHash(Blake2b512(bytes), signatureText, keys);
}

// The .minisig text of the content with hash `hash`, signed as `minisign -S`
// signs (algorithm "ED"). The comments must be one line each.
std::string SignHash(const TBlake2b512& hash, const TSecretKey& key,
                     std::string_view trustedComment, std::string_view untrustedComment);
inline std::string SignBytes(std::string_view bytes, const TSecretKey& key,
                             std::string_view trustedComment, std::string_view untrustedComment) {
    return SignHash(Blake2b512(bytes), key, trustedComment, untrustedComment);
}

} // namespace velmora
