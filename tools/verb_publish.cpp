// velmora-tool publish: a folder of packages becomes a catalogue any static
// web server can serve, signed with --sign; with --check, a published folder
// is verified, its signature too.
#include "tools/Pictures.h"
#include "tools/SigningKeys.h"
#include "tools/ToolCommon.h"
#include "tools/Verbs.h"
#include "tools/publish/Publish.h"

#include "trust/SignedFile.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace velmora::tool {

int VerbPublish(const TArgs& args) {
    const char* usage = "usage: publish SRC OUT [--sign KEY [--password-file FILE] "
                        "[--valid-days N]] | publish OUT --check [--key PUB]";
    TArgs rest = args;
    const auto flag = std::find(rest.begin(), rest.end(), "--check");
    const bool check = flag != rest.end();
    if (check)
        rest.erase(flag);
    auto parsed = ParseArgs(rest, {"sign", "password-file", "valid-days", "key"});
    if (!parsed)
        return UsageError(usage);
    const auto& pos = parsed->Positional;
    if (check && (pos.size() == 1 || pos.size() == 2) && !parsed->Get("sign")) {
        std::vector<TPublicKey> keys = BuiltInKeys();
        if (const auto key = parsed->Get("key")) {
            std::string error;
            const auto given = KeysFromArgument(*key, error);
            if (!given)
                return UsageError("--key: " + error);
            keys = *given;
        }
        const int result = CheckPublished(pos.back(), std::cout, std::cerr, keys);
        if (keys.empty())
            std::cout << "signature not checked: no key (--key PUB)\n";
        return result;
    }
    if (check || pos.size() != 2 || parsed->Get("key"))
        return UsageError(usage);
    // Previews are drawn by the picture helper; without one, a package that
    // lacks its preview is left out with a message.
    if (!Pictures() && !PictureHelper().empty())
        return RunInPictureHelper("publish", args, "making previews");
    TPublishSigning signing;
    std::optional<TSecretKey> key;
    if (const auto keyFile = parsed->Get("sign")) {
        std::string error;
        key = ReadSigningKey(*keyFile, parsed->Get("password-file"), error);
        if (!key) {
            std::cerr << "velmora-tool: " << error << '\n';
            return 2;
        }
        signing.Key = &*key;
        if (const auto days = parsed->Get("valid-days")) {
            int n = 0;
            const auto [end, ec] = std::from_chars(days->data(), days->data() + days->size(), n);
            if (ec != std::errc() || end != days->data() + days->size() || n < 1 || n > 36500)
                return UsageError("--valid-days: a number of days from 1 to 36500");
            signing.ValidSeconds = std::int64_t(n) * 24 * 3600;
        }
    } else if (parsed->Get("password-file") || parsed->Get("valid-days")) {
        return UsageError(usage);
    }
    TPreviewMaker maker;
    if (Pictures())
        maker = Pictures()->MakePreview;
    return Publish(pos[0], pos[1], maker, std::cout, std::cerr, signing);
}

} // namespace velmora::tool
