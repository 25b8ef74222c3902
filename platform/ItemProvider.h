#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The data an extension hands over in an extension item: bytes, or the
// contents of a file read when the provider is made.
class ItemProvider {
public:
    explicit ItemProvider(std::string data)
        : m_data(std::move(data))
    {
    }

    // None when the file cannot be read.
    static std::optional<ItemProvider> withContentsOfFile(const std::filesystem::path& file);

    const std::string& data() const { return m_data; }

    bool operator==(const ItemProvider&) const = default;

private:
    std::string m_data;
};

} // namespace platform
