#include "tools/SigningKeys.h"

#include "platform/util/Files.h"

#include <cstdlib>

namespace velmora::tool {

const char* const PasswordVariable = "VELMORA_SIGN_PASSWORD";

std::optional<TSecretKey> ReadSigningKey(const std::string& keyFile,
                                         const std::optional<std::string>& passwordFile,
                                         std::string& error) {
    std::string text;
    if (const std::error_code ec = ReadWholeFile(keyFile, text, 1 << 16)) {
        error = keyFile + ": " + ec.message();
        return std::nullopt;
    }
    std::string password;
    if (SecretKeyIsEncrypted(text)) {
        if (passwordFile) {
            if (const std::error_code ec = ReadWholeFile(*passwordFile, password, 1 << 16)) {
                error = *passwordFile + ": " + ec.message();
                return std::nullopt;
            }
            // The first line, without its end: how `echo` and editors leave it.
            password = password.substr(0, password.find_first_of("\r\n"));
        } else if (const char* fromEnvironment = std::getenv(PasswordVariable)) {
            password = fromEnvironment;
        } else {
            error = keyFile + " is encrypted: give its password with --password-file FILE or $" +
                    PasswordVariable;
            return std::nullopt;
        }
    }
    std::optional<TSecretKey> key = ParseSecretKey(text, password, error);
    if (!key)
        error = keyFile + ": " + error;
    return key;
}

} // namespace velmora::tool
