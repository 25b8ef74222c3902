// Files to import come from anywhere: the import service classifies them and
// parses them as each type and version, then encodes its reply. Whatever the
// bytes, every answer must be one the protocol allows.

#include "model/ExportFile.h"
#include "platform/xpc/Message.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kProfile[] = "0a1b2c3d4e";

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void checkParse(const qm::Bytes& file, std::int64_t fileType, bool bannerVersion)
{
    const auto parsed =
        qm::ExportFile::parse(file, qm::ParseRequest{kProfile, true, fileType, bannerVersion});
    check(parsed.has_value());
    check(!parsed->profile || fileType == 1);
    check(!parsed->profile || parsed->customRules);
    if (parsed->customRules) {
        for (const auto& rule : *parsed->customRules) {
            const auto action = qm::rawValue(rule->action());
            check(action >= 1 && action <= 8);
            check(rule->blockerProfileID() == kProfile);
        }
    }
    using platform::xpc::Value;
    const auto rules = parsed->customRules ? Value::archivedArray(*parsed->customRules) : Value();
    (void)platform::xpc::encodeMessage(
        {platform::xpc::Message::Kind::reply, 1, {}, {Value::archived(parsed->profile), rules}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qm::Bytes file(data, data + size);
    const auto classification = qm::ExportFile::classify(file);
    check(classification.fileType == -1 ||
          (classification.fileType >= 1 && classification.fileType <= 3));
    for (const std::int64_t fileType : {1, 2, 3}) {
        checkParse(file, fileType, classification.bannerVersion);
    }
    check(!qm::ExportFile::parse(file, qm::ParseRequest{kProfile, true, 4, true}));
    (void)qm::ExportFile::splitWebsites(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
