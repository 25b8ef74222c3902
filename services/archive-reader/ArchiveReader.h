#pragma once

#include "platform/xpc/Listener.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace qm {

// The import service's exported object: it answers the requests of
// ArchiveReaderProtocol from the files handed to it, and opens no path itself.
// Each failure is an answer: -1 for a classification, (nil, nil) for a parse,
// nil for a website list. After a parse request the process ends.
class ArchiveReader final : public platform::xpc::ExportedObject {
public:
    // The most the service reads of a file to import and of a website list.
    static constexpr std::size_t kMaxImportFileSize = 32 * 1024 * 1024;
    static constexpr std::size_t kMaxWebsiteListSize = 4 * 1024 * 1024;

    void handleRequest(std::string_view selector, std::vector<platform::xpc::Value> arguments,
                       platform::xpc::Reply& reply) override;

private:
    static void importWebsites(const platform::xpc::Value& file, platform::xpc::Reply& reply);
    static void importData(const platform::xpc::Value& file, platform::xpc::Reply& reply);
    [[noreturn]] static void processData(const std::vector<platform::xpc::Value>& arguments,
                                         platform::xpc::Reply& reply);
};

} // namespace qm
