// A signature file as it comes from a catalogue server: read, checked against
// a key (which also reads its trusted comment), and the same bytes as a key
// announcement and as a public key.
#include "fuzz/FuzzSupport.h"
#include "trust/SignedFile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = velmora::fuzz::Bytes(data, size);
    static const std::vector<velmora::TPublicKey> keys = [] {
        std::string error;
        return std::vector<velmora::TPublicKey>{*velmora::ParsePublicKey(
            "RWRygtdRNQ9fGTO2cjCx7sceNfTXkOQgE6VQ86pYKm+FVcOLjg79iBJF", error)};
    }();
    std::string error;
    if (const auto sig = velmora::ParseSignatureFile(text, error)) {
        const std::string again = velmora::FormatSignatureFile(*sig);
        if (!velmora::ParseSignatureFile(again, error))
            __builtin_trap(); // what was written must read back
    }
    const velmora::TVerification v = velmora::VerifyBytes("{\"themes\":[]}\n", text, keys);
    velmora::ParseTrustedComment(v.TrustedComment);
    velmora::ParseTrustedComment(text);
    velmora::ParsePublicKey(text, error);
    velmora::ParseKeyList(text, error);
    return 0;
}
