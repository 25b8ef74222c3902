/*
 * Writes each log line to stderr when its level reaches a threshold read once from
 * QUILLMERE_LOG_LEVEL, and hands a copy of every entry, whatever its level, to each registered
 * LogCapture. Captures add and remove themselves in the shared registry under its mutex, and each
 * capture guards its own entries with a mutex of its own.
 */
#include "platform/Log.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform {
namespace {

std::string_view levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Error:
        return "error";
    case LogLevel::Fault:
        return "fault";
    }
    // Reached only for a value outside the four named levels.
    return "unknown";
}

std::optional<LogLevel> parseLevel(std::string_view text)
{
    for (auto level : {LogLevel::Debug, LogLevel::Info, LogLevel::Error, LogLevel::Fault}) {
        // The match is exact and case-sensitive, so "Info" or "warning" give nothing.
        if (text == levelName(level)) {
            return level;
        }
    }
    return std::nullopt;
}

LogLevel stderrThreshold()
{
    static const LogLevel threshold = [] {
        const char* text = std::getenv("QUILLMERE_LOG_LEVEL");
        // Unset or unrecognised values fall back to Error; the variable is read on first use, so
        // later changes to it have no effect.
        return text ? parseLevel(text).value_or(LogLevel::Error) : LogLevel::Error;
    }();
    return threshold;
}

struct CaptureRegistry {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
};

// Never destroyed: threads still running at exit may log.
CaptureRegistry& captureRegistry()
{
    // Constructed in raw static storage so that no destructor is registered, and the registry
    // outlives every static destructor.
    alignas(CaptureRegistry) static unsigned char storage[sizeof(CaptureRegistry)];
    static CaptureRegistry* const registry =
        std::construct_at(reinterpret_cast<CaptureRegistry*>(storage));
    return *registry;
}

} // namespace

Logger::Name::Name(std::string_view text)
    : m_size(std::min(text.size(), kLoggerNameCapacity))
{
    std::copy_n(text.data(), m_size, m_text.data());
}

Logger::Logger(std::string category, std::string subsystem)
    : m_subsystem(subsystem)
    , m_category(category)
{
}

void Logger::write(LogLevel level, std::string_view message) const
{
    if (level >= stderrThreshold()) {
        // One write per line keeps lines from different threads whole.
        std::string line;
        line.reserve(message.size() + 64);
        line.append("[").append(subsystem()).append(":").append(category()).append("] ");
        line.append(levelName(level)).append(": ").append(message).append("\n");
        std::cerr << line << std::flush;
    }

    // Captures see every level, including those below the stderr threshold.
    auto& registry = captureRegistry();
    // Held while recording so a capture cannot unregister and be destroyed mid-call.
    std::lock_guard lock(registry.mutex);
    if (registry.captures.empty()) {
        return;
    }
    // Built only when a capture is registered, so uncaptured logging copies nothing.
    const LogEntry entry{std::string(subsystem()), std::string(category()), level,
                         std::string(message)};
    for (auto* capture : registry.captures) {
        capture->record(entry);
    }
}

// Trivially destructible loggers, such as the function statics below, run no destructor at exit,
// so threads that run late can still use them.
static_assert(std::is_trivially_destructible_v<Logger>);

const Logger& generalLog()
{
    static const Logger log("quillmere");
    return log;
}

LogCapture::LogCapture()
{
    auto& registry = captureRegistry();
    std::lock_guard lock(registry.mutex);
    registry.captures.push_back(this);
}

LogCapture::~LogCapture()
{
    auto& registry = captureRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.captures, this);
}

void LogCapture::record(const LogEntry& entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

std::vector<LogEntry> LogCapture::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<std::string> LogCapture::messages() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        result.push_back(entry.message);
    }
    return result;
}

bool LogCapture::contains(std::string_view message) const
{
    return count(message) > 0;
}

std::size_t LogCapture::count(std::string_view message) const
{
    std::lock_guard lock(m_mutex);
    // Counts only exact whole-message matches.
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [&](const LogEntry& entry) { return entry.message == message; }));
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace platform
