// The change record as the program reads it back after any run, killed or
// not: a record that reads gives entries in id order whose restore plans can
// be made, and a new entry begun on it leaves it readable with that entry
// last. One that does not read is set aside and a new record begun.
#include "fuzz/FuzzSupport.h"
#include "platform/history/ChangeRecord.h"

#include <filesystem>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = velmora::fuzz::ScratchFile("change-record");
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (!velmora::fuzz::WriteScratch((folder / "record.jsonl").string(),
                                     velmora::fuzz::Bytes(data, size)))
        return 0;
    velmora::TChangeRecord record(folder);
    const std::vector<velmora::TChangeEntry> entries = record.Entries();
    const bool damaged = !record.Problem().empty();
    if (damaged && fs::exists(record.RecordFile(), ec))
        velmora::fuzz::Violated("a damaged record was kept in place");
    std::int64_t last = 0;
    for (const velmora::TChangeEntry& e : entries) {
        if (&e != &entries.front() && e.Id <= last)
            velmora::fuzz::Violated("entries out of id order");
        last = e.Id;
        const auto nothing = [](const velmora::TStateItem&) -> std::optional<std::string> {
            return std::nullopt;
        };
        if (velmora::TChangeRecord::PlanRestore(entries, e.Id, nothing).Entry != &e)
            velmora::fuzz::Violated("a listed entry has no restore plan");
    }

    // The next action appends to what was read (or to the new record).
    const std::int64_t id = record.Begin("fuzz", std::nullopt);
    record.AddPrior(
        id, {velmora::TStateKind::skRegistry, "Control Panel\\Desktop", "Wallpaper", std::nullopt});
    record.AddAfter(id, {});
    velmora::TChangeRecord again(folder);
    const std::vector<velmora::TChangeEntry> after = again.Entries();
    if (!again.Problem().empty())
        velmora::fuzz::Violated("a new entry made the record unreadable");
    if (after.empty() || after.back().Id != id || !after.back().Finished ||
        after.back().Prior.size() != 1)
        velmora::fuzz::Violated("the new entry does not read back last");
    if (!damaged &&
        after.size() != std::min(entries.size() + 1, velmora::TChangeRecord::MaxEntries))
        velmora::fuzz::Violated("earlier entries were lost");
    fs::remove_all(folder, ec);
    return 0;
}
