#pragma once
// Keys made and files signed by the real `minisign` 0.11 (`-G -W`, `-S`,
// `-S -l`), kept as text so that the Windows build of the suite has them too.
// Test keys only: they sign nothing else.
#include "trust/Minisign.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::test {

// A key of the texts below, read as the program reads it.
inline TPublicKey Key(const char* text) {
    std::string error;
    std::optional<TPublicKey> key = ParsePublicKey(text, error);
    EXPECT_TRUE(key) << error;
    return key.value_or(TPublicKey{});
}

inline TSecretKey Secret(const char* text) {
    std::string error;
    std::optional<TSecretKey> key = ParseSecretKey(text, "", error);
    EXPECT_TRUE(key) << error;
    return key ? std::move(*key) : TSecretKey{};
}

// Key A (id 195F0F3551D78272) and key B (id A6DFCFA92A50B3C6), unencrypted.
inline constexpr const char* KeyAPub = "untrusted comment: minisign public key 195F0F3551D78272\n"
                                       "RWRygtdRNQ9fGTO2cjCx7sceNfTXkOQgE6VQ86pYKm+FVcOLjg79iBJF\n";
inline constexpr const char* KeyASecret =
    "untrusted comment: minisign encrypted secret key\n"
    "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAcoLXUTUPXxlMJZFJuaXUdx"
    "Wg3+AVcO9Ge+mS02yS/"
    "nja6wOZz7rflzO2cjCx7sceNfTXkOQgE6VQ86pYKm+"
    "FVcOLjg79iBJFAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";
inline constexpr const char* KeyBPub = "untrusted comment: minisign public key A6DFCFA92A50B3C6\n"
                                       "RWTGs1Aqqc/fpmw0Yh908ghwYcPsMRLQkX77yaaIaLAJq7sZTkG57gv2\n";
inline constexpr const char* KeyBSecret =
    "untrusted comment: minisign encrypted secret key\n"
    "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAxrNQKqnP36azuP6X4ugZBU"
    "jHY17MUFmmAslKL5jbTyoVVFN7FCN2s2w0Yh908ghwYcPsMRLQkX77yaaIaLAJq7sZTkG57gv2AAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAA=\n";
// Key A's secret key encrypted with the password "sesame" in minisign's
// format, with the least scrypt limits libsodium allows (minisign's own keys
// take a gigabyte and many seconds to open); minisign reads it the same way.
inline constexpr const char* KeyASecretEncrypted =
    "untrusted comment: minisign encrypted secret key\n"
    "RWRTY0IyB6tphaFXbZmFv1j2qQpzsmMGJYqqWAwk+vFRAkMGsikAgAAAAAAAAAAAAAEAAAAAh+"
    "IQ0xeWnB0lU0DvNm6RaXUJgJAh+"
    "kTwWstsEA0CBRPd7x6fkfh6Eq3e3UlozqmF6AWvFdnrJTspE3EyJKfDbygqxi4m3r5jtIShUGC5Ooyo56ELs302BQe9YFZ"
    "li+U8YvrMucEPkGY=\n";

// What was signed, and its signatures by key A: the default algorithm and
// the legacy one (-l), both with the trusted comment of DataComment.
inline constexpr const char* SignedData = "{\"themes\":[]}\n";
inline constexpr const char* DataComment = "serial:7 expires:4102444800 program:velmora";
inline constexpr const char* DataSigByMinisign =
    "untrusted comment: signed by minisign\n"
    "RURygtdRNQ9fGY+Mq90zWQxwDInQ0eyoDB8CDA0g72a8Cq6gsjMgI409tuxlAr/"
    "QbZpf96a1RJus8c0QSsyWKmsgUjt3dTQVNQk=\n"
    "trusted comment: serial:7 expires:4102444800 program:velmora\n"
    "XpNBVjnqF318svvL5SKE7suqAYYw3v6d6PiGJBLZqwLnwnI7gVeM5SG8GZ4dPxSorUyHREbsJxNqtwHOnJwNBA==\n";
inline constexpr const char* DataLegacySig =
    "untrusted comment: signature from minisign secret key\n"
    "RWRygtdRNQ9fGcjYePo1mqkZy5rFoeotQgMUdzXm3KJuokuEi4eXHU5orDRD9sncWYUB5NmU6WSAh45JKINQykEnUssoWg"
    "/QQAk=\n"
    "trusted comment: serial:7 expires:4102444800 program:velmora\n"
    "81e4BTa3OCmjTCFfjumHpaqSv3vl6D/cynvP0y5xEmbbodAkYYIWe8A4u3FGvK9CWdxrKDi4ZFNlUHphkSf0Bw==\n";

} // namespace velmora::test
