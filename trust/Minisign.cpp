#include "trust/Minisign.h"

#include "platform/util/Files.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

constexpr std::string_view UntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";
constexpr std::array<std::uint8_t, 2> AlgEd = {'E', 'd'};     // key kind; legacy signatures
constexpr std::array<std::uint8_t, 2> AlgHashed = {'E', 'D'}; // signatures over BLAKE2b-512
constexpr std::array<std::uint8_t, 2> KdfScrypt = {'S', 'c'};
constexpr std::array<std::uint8_t, 2> KdfNone = {0, 0};
constexpr std::array<std::uint8_t, 2> ChecksumBlake2 = {'B', '2'};

// Sizes of the decoded lines.
constexpr std::size_t PublicKeyBytes = 2 + 8 + 32;
constexpr std::size_t SignatureBytes = 2 + 8 + 64;
constexpr std::size_t SecretPayloadBytes = 8 + 64 + 32; // key id, key, checksum
constexpr std::size_t SecretKeyBytes = 2 + 2 + 2 + 32 + 8 + 8 + SecretPayloadBytes;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Exactly `size` bytes from standard base64 (with its padding), or false.
bool DecodeBase64(std::string_view text, std::uint8_t* out, std::size_t size) {
    if (text.empty() || text.size() > 4 * ((size + 2) / 3) + 4)
        return false;
    std::vector<std::uint8_t> buffer(size + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size)
        return false;
    std::memcpy(out, buffer.data(), size);
    return true;
}

std::string EncodeBase64(const std::uint8_t* data, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The text's lines; a line may end in CR LF, and the last needs no end.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool HasNewline(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string KeyIdText(const TKeyId& id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = id.size(); i-- > 0;) {
        text += digits[id[i] >> 4];
        text += digits[id[i] & 15];
    }
    return text;
}

std::string TPublicKey::Text() const {
    std::array<std::uint8_t, PublicKeyBytes> raw{};
    std::copy(AlgEd.begin(), AlgEd.end(), raw.begin());
    std::copy(KeyId.begin(), KeyId.end(), raw.begin() + 2);
    std::copy(Key.begin(), Key.end(), raw.begin() + 10);
    return EncodeBase64(raw.data(), raw.size());
}

std::optional<TPublicKey> ParsePublicKey(std::string_view text, std::string& error) {
    std::vector<std::string_view> lines = Lines(text);
    if (lines.size() == 2 && lines[0].starts_with("untrusted comment:"))
        lines.erase(lines.begin());
    if (lines.size() != 1) {
        error = "not a minisign public key";
        return std::nullopt;
    }
    std::array<std::uint8_t, PublicKeyBytes> raw{};
    if (!SodiumReady() || !DecodeBase64(lines[0], raw.data(), raw.size())) {
        error = "bad base64 in the public key";
        return std::nullopt;
    }
    if (!std::equal(AlgEd.begin(), AlgEd.end(), raw.begin())) {
        error = "not an Ed25519 public key";
        return std::nullopt;
    }
    TPublicKey key;
    std::copy_n(raw.begin() + 2, 8, key.KeyId.begin());
    std::copy_n(raw.begin() + 10, 32, key.Key.begin());
    return key;
}

TSecretKey::~TSecretKey() {
    sodium_memzero(Key.data(), Key.size());
}

TSecretKey::TSecretKey(TSecretKey&& other) noexcept : KeyId(other.KeyId), Key(other.Key) {
    sodium_memzero(other.Key.data(), other.Key.size());
}

TSecretKey& TSecretKey::operator=(TSecretKey&& other) noexcept {
    KeyId = other.KeyId;
    Key = other.Key;
    sodium_memzero(other.Key.data(), other.Key.size());
    return *this;
}

TPublicKey TSecretKey::PublicKey() const {
    TPublicKey key;
    key.KeyId = KeyId;
    std::copy_n(Key.begin() + 32, 32, key.Key.begin());
    return key;
}

namespace {

// The base64 line of a secret key file (after its comment line, if any).
std::optional<std::string_view> SecretKeyLine(std::string_view text) {
    std::vector<std::string_view> lines = Lines(text);
    if (lines.size() == 2 && lines[0].starts_with("untrusted comment:"))
        lines.erase(lines.begin());
    if (lines.size() != 1)
        return std::nullopt;
    return lines[0];
}

// Wiped when it goes.
struct TSecretBytes {
    std::array<std::uint8_t, SecretKeyBytes> Raw{};
    ~TSecretBytes() { sodium_memzero(Raw.data(), Raw.size()); }
};

std::uint64_t LittleEndian64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

bool SecretKeyIsEncrypted(std::string_view text) {
    const std::optional<std::string_view> line = SecretKeyLine(text);
    TSecretBytes bytes;
    return line && SodiumReady() && DecodeBase64(*line, bytes.Raw.data(), bytes.Raw.size()) &&
           std::equal(KdfScrypt.begin(), KdfScrypt.end(), bytes.Raw.begin() + 2);
}

std::optional<TSecretKey> ParseSecretKey(std::string_view text, std::string_view password,
                                         std::string& error) {
    const std::optional<std::string_view> line = SecretKeyLine(text);
    TSecretBytes bytes;
    std::uint8_t* raw = bytes.Raw.data();
    if (!line || !SodiumReady() || !DecodeBase64(*line, raw, bytes.Raw.size())) {
        error = "not a minisign secret key";
        return std::nullopt;
    }
    if (!std::equal(AlgEd.begin(), AlgEd.end(), raw) ||
        !std::equal(ChecksumBlake2.begin(), ChecksumBlake2.end(), raw + 4)) {
        error = "unsupported secret key algorithm";
        return std::nullopt;
    }
    const std::uint8_t* salt = raw + 6;
    const std::uint64_t opsLimit = LittleEndian64(raw + 38);
    const std::uint64_t memLimit = LittleEndian64(raw + 46);
    std::uint8_t* payload = raw + 54;
    const bool encrypted = std::equal(KdfScrypt.begin(), KdfScrypt.end(), raw + 2);
    if (encrypted) {
        // The same limits minisign would accept; a file asking for more would
        // only make the machine swap.
        if (memLimit > (std::uint64_t(4) << 30) || opsLimit > (std::uint64_t(1) << 36)) {
            error = "the secret key asks for too much memory to decrypt";
            return std::nullopt;
        }
        std::array<std::uint8_t, SecretPayloadBytes> stream{};
        if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                               password.size(), salt, opsLimit,
                                               static_cast<std::size_t>(memLimit)) != 0) {
            error = "cannot derive the key from the password (out of memory?)";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < stream.size(); ++i)
            payload[i] ^= stream[i];
        sodium_memzero(stream.data(), stream.size());
    } else if (!std::equal(KdfNone.begin(), KdfNone.end(), raw + 2)) {
        error = "unsupported secret key encryption";
        return std::nullopt;
    }
    TSecretKey key;
    std::copy_n(payload, 8, key.KeyId.begin());
    std::copy_n(payload + 8, 64, key.Key.begin());
    // The checksum covers the algorithm, key id and key; an unencrypted key
    // may carry none (zeros), as `minisign -G -W` writes it.
    const std::uint8_t* checksum = payload + 72;
    const bool noChecksum =
        !encrypted && std::all_of(checksum, checksum + 32, [](std::uint8_t b) { return b == 0; });
    if (!noChecksum) {
        std::array<std::uint8_t, 32> expected{};
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, expected.size());
        crypto_generichash_update(&state, raw, 2);
        crypto_generichash_update(&state, payload, 72);
        crypto_generichash_final(&state, expected.data(), expected.size());
        if (sodium_memcmp(expected.data(), checksum, expected.size()) != 0) {
            error = encrypted ? "wrong password for the secret key" : "damaged secret key";
            return std::nullopt;
        }
    }
    // Whatever the checksum said, the public half must come from the seed.
    std::array<std::uint8_t, 32> pk{};
    std::array<std::uint8_t, 64> sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), key.Key.data());
    const bool belongs = std::equal(pk.begin(), pk.end(), key.Key.begin() + 32);
    sodium_memzero(sk.data(), sk.size());
    if (!belongs) {
        error = encrypted ? "wrong password for the secret key" : "damaged secret key";
        return std::nullopt;
    }
    return key;
}

std::optional<TSignatureFile> ParseSignatureFile(std::string_view text, std::string& error) {
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.size() != 4) {
        error = lines.size() < 4 ? "signature file has a line missing"
                                 : "signature file has lines after the signature";
        return std::nullopt;
    }
    if (!lines[0].starts_with(UntrustedPrefix) || !lines[2].starts_with(TrustedPrefix)) {
        error = "signature file lacks its comment lines";
        return std::nullopt;
    }
    TSignatureFile sig;
    sig.UntrustedComment = lines[0].substr(UntrustedPrefix.size());
    sig.TrustedComment = lines[2].substr(TrustedPrefix.size());
    std::array<std::uint8_t, SignatureBytes> raw{};
    if (!SodiumReady() || !DecodeBase64(lines[1], raw.data(), raw.size()) ||
        !DecodeBase64(lines[3], sig.GlobalSignature.data(), sig.GlobalSignature.size())) {
        error = "bad base64 in the signature file";
        return std::nullopt;
    }
    std::copy_n(raw.begin(), 2, sig.Algorithm.begin());
    std::copy_n(raw.begin() + 2, 8, sig.KeyId.begin());
    std::copy_n(raw.begin() + 10, 64, sig.Signature.begin());
    return sig;
}

std::string FormatSignatureFile(const TSignatureFile& sig) {
    std::array<std::uint8_t, SignatureBytes> raw{};
    std::copy(sig.Algorithm.begin(), sig.Algorithm.end(), raw.begin());
    std::copy(sig.KeyId.begin(), sig.KeyId.end(), raw.begin() + 2);
    std::copy(sig.Signature.begin(), sig.Signature.end(), raw.begin() + 10);
    std::string text;
    text.append(UntrustedPrefix).append(sig.UntrustedComment).append("\n");
    text.append(EncodeBase64(raw.data(), raw.size())).append("\n");
    text.append(TrustedPrefix).append(sig.TrustedComment).append("\n");
    text.append(EncodeBase64(sig.GlobalSignature.data(), sig.GlobalSignature.size())).append("\n");
    return text;
}

TBlake2b512 Blake2b512(std::string_view bytes) {
    TBlake2b512 hash{};
    SodiumReady();
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    return hash;
}

std::optional<TBlake2b512> Blake2b512OfFile(const std::filesystem::path& file) {
    std::FILE* f = OpenCFile(file, "rb");
    if (!f)
        return std::nullopt;
    SodiumReady();
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        crypto_generichash_update(&state, buffer.data(), n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return std::nullopt;
    TBlake2b512 hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

TVerification VerifyHash(const TBlake2b512& hash, std::string_view signatureText,
                         std::span<const TPublicKey> keys) {
    TVerification result;
    const std::optional<TSignatureFile> sig = ParseSignatureFile(signatureText, result.Reason);
    if (!sig)
        return result;
    if (sig->Algorithm != AlgHashed) {
        result.Status = vsLegacy;
        result.Reason = sig->Algorithm == AlgEd
                            ? "legacy signature (not prehashed); sign with minisign 0.10 or later"
                            : "unknown signature algorithm";
        return result;
    }
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const TPublicKey& k) { return k.KeyId == sig->KeyId; });
    if (key == keys.end()) {
        result.Status = vsUnknownKey;
        result.Reason = "signed by key " + KeyIdText(sig->KeyId) + ", which is not trusted";
        return result;
    }
    if (crypto_sign_verify_detached(sig->Signature.data(), hash.data(), hash.size(),
                                    key->Key.data()) != 0) {
        result.Status = vsBadSignature;
        result.Reason = "signature does not match the file";
        return result;
    }
    std::vector<std::uint8_t> global(sig->Signature.begin(), sig->Signature.end());
    global.insert(global.end(), sig->TrustedComment.begin(), sig->TrustedComment.end());
    if (crypto_sign_verify_detached(sig->GlobalSignature.data(), global.data(), global.size(),
                                    key->Key.data()) != 0) {
        result.Status = vsBadComment;
        result.Reason = "trusted comment does not match its signature";
        return result;
    }
    result.Status = vsValid;
    result.Reason.clear();
    result.TrustedComment = sig->TrustedComment;
    result.Key = *key;
    return result;
}

std::string SignHash(const TBlake2b512& hash, const TSecretKey& key,
                     std::string_view trustedComment, std::string_view untrustedComment) {
    SodiumReady();
    TSignatureFile sig;
    sig.Algorithm = AlgHashed;
    sig.KeyId = key.KeyId;
    // A line end would make a comment the signature file cannot hold.
    sig.TrustedComment = HasNewline(trustedComment) ? std::string() : std::string(trustedComment);
    sig.UntrustedComment =
        HasNewline(untrustedComment) ? std::string() : std::string(untrustedComment);
    crypto_sign_detached(sig.Signature.data(), nullptr, hash.data(), hash.size(), key.Key.data());
    std::vector<std::uint8_t> global(sig.Signature.begin(), sig.Signature.end());
    global.insert(global.end(), sig.TrustedComment.begin(), sig.TrustedComment.end());
    crypto_sign_detached(sig.GlobalSignature.data(), nullptr, global.data(), global.size(),
                         key.Key.data());
    return FormatSignatureFile(sig);
}

} // namespace velmora
