#pragma once

#include "platform/KeyedArchive.h"
#include "platform/xpc/Interface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qmtest {

// The test service: its executable is the last part of the name.
inline constexpr std::string_view kTestServiceName = "com.kestrelmoor.test.XpcTestService";

// An archived record that crosses the test service's connection.
struct TestRecord {
    static constexpr std::string_view kArchiveClassName = "TestRecord";

    std::string name;
    std::int64_t count = 0;
    double when = 0;

    void encode(platform::KeyedArchiver& archiver) const;
    static std::optional<TestRecord> decode(platform::KeyedUnarchiver& unarchiver);
    friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

// Operations of the test service, by what it does with them:
//   echo (object, integer, Boolean)   replies its arguments
//   records (integer n)               replies n records, an array its reply
//                                     type does not allow until widened
//   readFile (file handle)            reads up to 4 bytes at the file's offset:
//                                     (count or -1 for nil, the text)
//   describe ()                       (its pid, the names in /proc/self/fd)
//   replyAndEnd ()                    (its pid), then _exit(0)
//   endWithoutReply, crash, hang ()   never reply
//   reply<Fault> ()                   replies with the fault: disallowedClass,
//                                     unreadableRecord, wrongKind, garbage,
//                                     oversized, twice (each reply: its pid)
platform::xpc::Interface testInterface();

} // namespace qmtest
