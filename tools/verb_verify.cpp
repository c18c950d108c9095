// velmora-tool verify: whether a file carries a valid minisign signature by
// a given key, as the program checks its catalogue.
#include "tools/ToolCommon.h"
#include "tools/Verbs.h"

#include "platform/util/Files.h"
#include "trust/SignedFile.h"

#include <iostream>

namespace velmora::tool {

int VerbVerify(const TArgs& args) {
    const char* usage = "usage: verify FILE [--sig FILE.minisig] --key PUB";
    auto parsed = ParseArgs(args, {"sig", "key"});
    if (!parsed || parsed->Positional.size() != 1 || !parsed->Get("key"))
        return UsageError(usage);
    const std::string file = parsed->Positional[0];
    std::string error;
    const auto keys = KeysFromArgument(*parsed->Get("key"), error);
    if (!keys)
        return UsageError("--key: " + error);
    const std::string sigFile = parsed->Get("sig", file + ".minisig");
    std::string signature;
    if (const std::error_code ec = ReadWholeFile(sigFile, signature, 1 << 16)) {
        std::cerr << "velmora-tool: " << sigFile << ": " << ec.message() << '\n';
        return 1;
    }
    const std::optional<TBlake2b512> hash = Blake2b512OfFile(file);
    if (!hash) {
        std::cerr << "velmora-tool: cannot read " << file << '\n';
        return 1;
    }
    const TVerification v = VerifyHash(*hash, signature, *keys);
    if (!v) {
        std::cerr << "velmora-tool: " << file << ": " << v.Reason << '\n';
        return 1;
    }
    std::cout << "ok: signed by key " << KeyIdText(v.Key->KeyId) << "\n"
              << "trusted comment: " << v.TrustedComment << '\n';
    return 0;
}

} // namespace velmora::tool
