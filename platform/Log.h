#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Stand-in for the unified system log: fixed message texts tagged with a
// subsystem, a category and a level. Messages at or above the level named by
// QUILLMERE_LOG_LEVEL (debug, info, error, fault; default error) go to stderr;
// every message also reaches the active LogCapture objects.
enum class LogLevel { Debug, Info, Error, Fault };

inline constexpr std::string_view kLogSubsystem = "com.kestrelmoor.osx.Quillmere";

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;
};

// Trivially destructible, so that threads still running while the program's
// statics are destroyed can log: names are kept inline (at most
// kLoggerNameCapacity bytes each, longer ones cut).
inline constexpr std::size_t kLoggerNameCapacity = 63;

class Logger {
public:
    explicit Logger(std::string category, std::string subsystem = std::string(kLogSubsystem));

    void debug(std::string_view message) const { write(LogLevel::Debug, message); }
    void info(std::string_view message) const { write(LogLevel::Info, message); }
    void error(std::string_view message) const { write(LogLevel::Error, message); }
    void fault(std::string_view message) const { write(LogLevel::Fault, message); }
    void write(LogLevel level, std::string_view message) const;

    std::string_view category() const { return m_category.view(); }
    std::string_view subsystem() const { return m_subsystem.view(); }

private:
    class Name {
    public:
        explicit Name(std::string_view text);
        std::string_view view() const { return {m_text.data(), m_size}; }

    private:
        std::array<char, kLoggerNameCapacity> m_text{};
        std::size_t m_size = 0;
    };

    Name m_subsystem;
    Name m_category;
};

// The general log of the application (category "quillmere").
const Logger& generalLog();

// Records every message logged from any thread while it lives; tests read it.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    std::vector<std::string> messages() const;
    bool contains(std::string_view message) const;
    std::size_t count(std::string_view message) const;
    void clear();

private:
    friend class Logger;
    void record(const LogEntry& entry);

    mutable std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

} // namespace platform
