#pragma once

#include "platform/BuildInfo.h"
#include "platform/Paths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The application bundle: the programs' identifiers, the version, and where
// the resources and helper executables of the installed tree are.
class Bundle {
public:
    static constexpr std::string_view kMainIdentifier = build_info::kMainBundleIdentifier;
    static constexpr std::string_view kContentBlockerIdentifier =
        "com.kestrelmoor.osx.Quillmere.FilterListSupplierAgent";
    static constexpr std::string_view kToolbarIdentifier =
        "com.kestrelmoor.osx.Quillmere.BrowserToolbarItem";
    static constexpr std::string_view kArchiveReaderIdentifier =
        "com.kestrelmoor.osx.Quillmere.ArchiveReader";
    static constexpr std::string_view kGroupIdentifier = build_info::kGroupIdentifier;
    // The cloud container the application's data is kept in.
    static constexpr std::string_view kCloudContainerIdentifier =
        "iCloud.com.kestrelmoor.Quillmere.Cloud";

    Bundle() = delete;

    // $QUILLMERE_RESOURCES, else resourceDirectoryFor(the executable's folder).
    static std::filesystem::path resourceDirectory();

    // The resource folder seen from a program in executableDirectory:
    // share/quillmere/resources of the tree that holds its helper folder, so
    // programs in bin/ and in libexec/quillmere/ find the same one.
    static std::filesystem::path
    resourceDirectoryFor(const std::filesystem::path& executableDirectory);

    // $QUILLMERE_LIBEXEC, else libexecDirectoryFor(the executable's folder).
    static std::filesystem::path libexecDirectory();
    static std::filesystem::path helperExecutable(std::string_view name);
    // The main application's executable: bin/Quillmere of the tree that holds
    // the helper folder.
    static std::filesystem::path applicationExecutable();

    // The folder of helper executables seen from a program in executableDirectory:
    // that folder itself when it is libexec/quillmere, else ../libexec/quillmere.
    static std::filesystem::path
    libexecDirectoryFor(const std::filesystem::path& executableDirectory);

    // The folder of the running executable (from /proc/self/exe).
    static std::filesystem::path executableDirectory();

    // The bundle identifier of the running program. Each program's main sets it
    // once; until then it is the main application's.
    static std::string identifier();
    static void setIdentifier(std::string_view identifier);

    // A standard directory of the running program's own container.
    static std::filesystem::path containerDirectory(StandardDirectory directory);

    // "CFBundleShortVersionString" and "CFBundleVersion"; any other key has no value.
    static std::optional<std::string> infoDictionaryValue(std::string_view key);
};

} // namespace platform
