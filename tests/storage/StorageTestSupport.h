#pragma once

#include "model/CustomRule.h"
#include "platform/Clock.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "storage/SWDatabase.h"
#include "support/Bytes.h"
#include "support/FileText.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/Stored.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmtest {

std::string textOf(const std::optional<qm::Bytes>& bytes);
// The set of every built-in rule language, "(1,2,...,22)", as the rule
// store's queries take it.
std::string allLanguages();
// Deterministic bytes that do not compress.
qm::Bytes randomBytes(std::size_t count);
// The names in the folder, sorted.
std::vector<std::string> folderNames(const std::filesystem::path& folder);

// Two small archivable classes for the file services' keyed archives.
struct Note {
    static constexpr std::string_view kArchiveClassName = "Note";
    std::string text;

    void encode(platform::KeyedArchiver& archiver) const { archiver.encodeString("text", text); }
    static std::optional<Note> decode(platform::KeyedUnarchiver& unarchiver)
    {
        auto text = unarchiver.decodeString("text");
        return text ? std::optional<Note>(Note{*text}) : std::nullopt;
    }
};

struct Other {
    static constexpr std::string_view kArchiveClassName = "Other";
    void encode(platform::KeyedArchiver&) const {}
    static std::optional<Other> decode(platform::KeyedUnarchiver&) { return Other{}; }
};

// The archive of a Note, as text.
std::string archivedNote(const std::string& text);

// Runs SQL on a connection of its own to the file; the error text, if any.
std::optional<std::string> runSql(const std::filesystem::path& file, const std::string& sql);
// The single integer that the query yields on a read-only connection of its
// own; nothing on failure.
std::optional<std::int64_t> queryInteger(const std::filesystem::path& file, const std::string& sql);

// The messages of the "database" category, in order.
std::vector<std::string> databaseMessages(const platform::LogCapture& log);

// A case of a table that writes a value into a text field of a custom rule,
// stores the rule and reads the field back: what the store gives for it.
struct RuleTextCase {
    const char* name;
    void (qm::CustomRule::*set)(qm::OptString);
    const qm::OptString& (qm::CustomRule::*get)() const;
    qm::OptString written;
    qm::OptString expected;
};

// Runs store writes as their callers do: in one turn on the store's queue,
// inside a transaction.
template <typename Write> void inTransaction(qm::SWDatabase& store, Write&& write)
{
    store.queue().sync([&] {
        EXPECT_STORED(store.beginTransaction());
        write();
        EXPECT_STORED(store.commitTransaction());
    });
}

// A clock that reads 1, 2, 3, ... while the object lives.
class SteppingClock {
public:
    SteppingClock();

private:
    platform::ScopedClockOverride m_override;
};

// A clock that reads what it was last set to while the object lives.
class ManualClock {
public:
    explicit ManualClock(double now);
    void set(double now) { *m_now = now; }

private:
    std::shared_ptr<double> m_now;
    platform::ScopedClockOverride m_override;
};

// A store on Documents/.Data with the bundle template `fileName`, whose
// checkTables probes `tables` like the real stores do.
class TestStore : public qm::SWDatabase {
public:
    TestStore(std::string fileName, std::vector<std::string> tables);

    bool checkTables() override;
    // Runs SQL on the store's connection; whether it succeeded.
    bool run(const std::string& sql);
    // The single integer that the query yields; nothing on failure.
    std::optional<std::int64_t> integer(const std::string& sql);

private:
    std::vector<std::string> m_tables;
};

} // namespace qmtest
