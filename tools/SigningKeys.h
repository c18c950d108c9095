#pragma once
// The publisher's secret key as the tool's verbs take it.
#include "trust/Minisign.h"

#include <optional>
#include <string>

namespace velmora::tool {

// The environment variable that may hold the secret key's password.
extern const char* const PasswordVariable; // "VELMORA_SIGN_PASSWORD"

// A minisign secret key file, decrypted with the password from
// `passwordFile` (its first line) or else from $VELMORA_SIGN_PASSWORD; an
// unencrypted key (`minisign -G -W`) needs neither. nullopt and the reason.
std::optional<TSecretKey> ReadSigningKey(const std::string& keyFile,
                                         const std::optional<std::string>& passwordFile,
                                         std::string& error);

} // namespace velmora::tool
