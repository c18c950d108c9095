// The record a cut-off download keeps beside its partial data: whatever is
// there, it is read or refused, a record read writes back to the same
// record, and a download continues only from inside the announced size.
#include "catalog/uResume.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path package = velmora::fuzz::ScratchFile("resume") + ".zip";
    if (!velmora::fuzz::WriteScratch(velmora::ResumeRecordFile(package).string(),
                                     velmora::fuzz::Bytes(data, size)))
        return 0;
    // Partial data of a length taken from the input, so that both sides of
    // the announced size are met.
    const std::size_t have = size == 0 ? 0 : data[0] * 7u;
    if (!velmora::fuzz::WriteScratch(velmora::PartialFile(package).string(),
                                     std::string(have, 'p')))
        return 0;
    velmora::TResumeRecord read;
    if (!velmora::ReadResumeRecord(package, read))
        return 0;
    velmora::TResumeRecord same;
    if (velmora::WriteResumeRecord(package, read) || !velmora::ReadResumeRecord(package, same) ||
        same.Url != read.Url || same.Validator != read.Validator || same.Size != read.Size)
        velmora::fuzz::Violated("a record read does not write back to itself");
    velmora::TResumeRecord seen;
    const std::uint64_t offset = velmora::ResumableOffset(package, read.Url, 0, seen);
    if (offset != 0 && (offset != have || offset >= read.Size || read.Validator.empty()))
        velmora::fuzz::Violated("a download would continue outside the partial data");
    return 0;
}
