#pragma once
// What a publisher's signature promises beyond the bytes: the trusted comment
// of a signed file the program reads (the catalogue, later the update
// descriptor) names its serial, when it expires and the program it is for:
//
//     trusted comment: serial:12 expires:1767225600 program:velmora
//
// (space-separated name:value fields; others, such as minisign's own
// "timestamp:" and "file:", are ignored). The serial only grows: a copy with
// a lower serial than the last one accepted is a replay. The highest serial
// accepted and the keys announced by trusted keys are kept per user.
#include "trust/Minisign.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmora {

// The program name signed files must be for.
extern const char* const SignedProgramName; // "velmora"

struct TSignedFields {
    std::optional<std::uint64_t> Serial;
    std::optional<std::int64_t> Expires; // seconds since 1970 (UTC)
    std::string Program;
};

// The fields of a trusted comment; a field given twice or with a value that
// is no number is left unset, so the file is refused rather than guessed at.
TSignedFields ParseTrustedComment(std::string_view comment);
std::string FormatTrustedComment(std::uint64_t serial, std::int64_t expires,
                                 std::string_view program);

// The per-user record: highest serial accepted for each kind of signed file,
// and the keys announced (as base64 lines). One "serial KIND N" or "key TEXT"
// per line; a damaged line is skipped.
class TTrustStore {
public:
    explicit TTrustStore(std::filesystem::path file);
    std::uint64_t Serial(std::string_view kind) const; // 0: none yet
    const std::vector<TPublicKey>& AnnouncedKeys() const { return FKeys; }
    // Both write the whole record atomically.
    [[nodiscard]] std::error_code SetSerial(std::string_view kind, std::uint64_t serial);
    [[nodiscard]] std::error_code AddKeys(const std::vector<TPublicKey>& keys);

private:
    [[nodiscard]] std::error_code Save() const;
    std::filesystem::path FFile;
    std::vector<std::pair<std::string, std::uint64_t>> FSerials;
    std::vector<TPublicKey> FKeys;
};

// What the program trusts: its keys (built in or given at start) and where
// it keeps its record. No keys: signatures are not asked for.
struct TTrustPolicy {
    std::vector<TPublicKey> Keys;
    std::filesystem::path StateFile;
    std::string Program = SignedProgramName;
    bool Enabled() const { return !Keys.empty(); }
};

// The keys the program was built to trust (VELMORA_TRUSTED_KEYS).
std::vector<TPublicKey> BuiltInKeys();

// The keys a policy trusts now: its own and those announced since.
std::vector<TPublicKey> TrustedKeys(const TTrustPolicy& policy);

// Keys from text: base64 keys separated by white space, ';' or ',', or whole
// .pub files one after another ("untrusted comment:" lines and lines starting
// with '#' are skipped); nullopt and the reason
// when one of them is bad.
std::optional<std::vector<TPublicKey>> ParseKeyList(std::string_view text, std::string& error);

// Keys given by a person (a command-line option): a file holding them
// (ParseKeyList: .pub files or base64 lines), or the base64 keys themselves.
std::optional<std::vector<TPublicKey>> KeysFromArgument(const std::string& argument,
                                                        std::string& error);

enum TSignedStatus : std::uint8_t {
    ssAccepted,  // newer than the last one accepted, now recorded
    ssUnchanged, // the same serial as the last one accepted
    ssRefused,   // see Reason
};

struct TSignedCheck {
    TSignedStatus Status = ssRefused;
    std::string Reason;                    // a short Chinese phrase for the window, when refused
    TVerifyStatus Signature = vsMalformed; // what the signature itself came to
    TSignedFields Fields;
};

struct TSignedCheckOptions {
    bool CheckSerial = true; // a copy accepted before skips the serial and
    bool CheckExpiry = true; // the expiry: it serves until a newer one comes
    std::chrono::system_clock::time_point Now = std::chrono::system_clock::now();
};

// Checks a signed file of kind `kind` ("catalog") against the policy: the
// signature (missing when `signature` is nullopt) by a trusted key, the
// program, the expiry, and the serial against the record. An accepted file's
// serial is written to the record.
TSignedCheck CheckSignedFile(std::string_view kind, std::string_view bytes,
                             const std::optional<std::string>& signature,
                             const TTrustPolicy& policy, const TSignedCheckOptions& options = {});

// A key announcement: a list of keys (ParseKeyList) signed by a key trusted
// already and for this program. Its keys are added to the record. Returns
// the reason when refused, empty when accepted.
std::string AcceptKeyAnnouncement(std::string_view bytes,
                                  const std::optional<std::string>& signature,
                                  const TTrustPolicy& policy);

} // namespace velmora
