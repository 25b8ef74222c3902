// Writes the seeds of distributed_notification_fuzzer and record_fields_fuzzer
// into the two folders given: the samples their codecs' tests round-trip.

#include "platform/DistributedNotification.h"
#include "platform/FileContents.h"
#include "platform/cloudkit/RecordFieldCodec.h"
#include "support/DistributedNotificationSamples.h"
#include "support/RecordFieldSamples.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Hands the text's bytes to replaceFileContents as the whole file and reports the path on stderr
// when that fails, so main only has to return 1.
bool writeCodecSeed(const std::filesystem::path& file, std::string_view bytes)
{
    if (platform::replaceFileContents(
            file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
        return true;
    }
    std::fprintf(stderr, "codec_seeds: cannot write %s\n", file.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly two folders are required; any other count prints the usage and exits with 2, apart
    // from the 1 of a failed encode or write.
    if (argc != 3) {
        std::fprintf(stderr, "usage: codec_seeds NOTIFICATION-FOLDER RECORD-FIELDS-FOLDER\n");
        return 2;
    }
    const std::filesystem::path notifications = argv[1];
    const std::filesystem::path recordFields = argv[2];
    std::filesystem::create_directories(notifications);
    std::filesystem::create_directories(recordFields);
    // Each notification sample is written under its index, e.g. the first as sample-0.qmdn, so the
    // file names stay stable as long as the sample order does.
    const auto samples = qm::test::distributedNotificationSamples();
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const auto datagram = platform::encodeDistributedNotification(samples[index]);
        // A sample that does not encode ends the run with 1 just like a failed write, so no
        // failure is skipped over.
        if (!datagram ||
            !writeCodecSeed(notifications / ("sample-" + std::to_string(index) + ".qmdn"),
                            std::string_view(reinterpret_cast<const char*>(datagram->data()),
                                             datagram->size()))) {
            return 1;
        }
    }
    // Every record-field sample goes into one encoded text, every-kind.json, while the
    // tagged-numbers text is written as it is, not through the encoder; the || chain stops at the
    // first failure, leaving the later file unwritten.
    const auto fields = platform::ck::encodeRecordFields(qm::test::recordFieldSamples());
    if (!fields || !writeCodecSeed(recordFields / "every-kind.json", *fields) ||
        !writeCodecSeed(recordFields / "tagged-numbers.json", qm::test::kTaggedNumbersText)) {
        return 1;
    }
    return 0;
}
