#include "storage/FileReplacement.h"

#include "platform/FileContents.h"
#include "platform/PrivateFiles.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Whether anything is at the path, a link that points nowhere too.
bool itemOrLinkExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

int renameError(const fs::path& from, const fs::path& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The errors of a rename onto a folder, or of a folder onto a file.
bool isInTheWay(int error)
{
    return error == EISDIR || error == ENOTDIR || error == ENOTEMPTY || error == EEXIST;
}

// rename(2) replaces a file atomically; an item it cannot replace is removed
// first and the rename tried once more. `error` is the last rename's errno.
Replacement renameOver(const fs::path& from, const fs::path& to, int& error)
{
    error = renameError(from, to);
    if (error == 0) {
        return Replacement::done;
    }
    if (!isInTheWay(error) || !itemOrLinkExists(to)) {
        return Replacement::failed;
    }
    std::error_code removeError;
    fs::remove_all(to, removeError);
    if (removeError) {
        return Replacement::obstacleKept;
    }
    error = renameError(from, to);
    return error == 0 ? Replacement::done : Replacement::failed;
}

// Moves a finished temporary item over the target, or removes it.
Replacement place(const fs::path& temporary, const fs::path& target)
{
    int error = 0;
    const auto outcome = renameOver(temporary, target, error);
    if (outcome != Replacement::done) {
        removeQuietly(temporary);
    }
    return outcome;
}

std::string temporaryTemplate(const fs::path& target)
{
    return target.string() + ".XXXXXX";
}

// The bytes of the source file in a new file beside the target, private
// (0600) from its creation whatever the source's mode, and flushed.
std::optional<fs::path> temporaryFileCopyOf(const fs::path& source, const fs::path& target)
{
    auto input = platform::openRegularFileStream(source);
    auto copy = platform::TemporaryFileBeside::create(target);
    if (!input || !copy) {
        return std::nullopt;
    }
    std::array<char, 64 * 1024> buffer{};
    while (*input) {
        input->read(buffer.data(), buffer.size());
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                              static_cast<std::size_t>(input->gcount()));
        if (!copy->append(bytes)) {
            return std::nullopt;
        }
    }
    return input->bad() ? std::nullopt : copy->finish();
}

// A copy of the source item (a file, or a folder with everything in it)
// beside the target, private whatever the source's modes: folders 0700,
// files 0600 (a copied symbolic link fails the copy).
std::optional<fs::path> temporaryCopyOf(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    const auto status = fs::status(source, error);
    if (error) {
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        return temporaryFileCopyOf(source, target);
    }
    auto name = temporaryTemplate(target);
    if (!::mkdtemp(name.data())) {
        return std::nullopt;
    }
    // Inside the new 0700 folder, nobody else reaches the copies before
    // they are made private.
    fs::copy(source, name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error || platform::makeTreePrivate(name)) {
        removeQuietly(name);
        return std::nullopt;
    }
    return fs::path(name);
}

} // namespace

ReplacementFile::ReplacementFile(fs::path target)
    : m_target(std::move(target))
{
}

bool ReplacementFile::append(std::span<const std::uint8_t> bytes)
{
    if (!m_failed && !m_file) {
        m_file = platform::TemporaryFileBeside::create(m_target);
        m_failed = !m_file;
    }
    m_failed = m_failed || !m_file->append(bytes);
    return !m_failed;
}

Replacement ReplacementFile::replace()
{
    // Empty content, with no piece written, still makes its file.
    if (!append({})) {
        return Replacement::failed;
    }
    const auto temporary = m_file->finish();
    return temporary ? place(*temporary, m_target) : Replacement::failed;
}

Replacement writeReplacing(const fs::path& target, std::span<const std::uint8_t> bytes)
{
    ReplacementFile file(target);
    file.append(bytes);
    return file.replace();
}

Replacement copyReplacing(const fs::path& source, const fs::path& target)
{
    const auto temporary = temporaryCopyOf(source, target);
    return temporary ? place(*temporary, target) : Replacement::failed;
}

Replacement moveReplacing(const fs::path& source, const fs::path& target)
{
    if (!itemOrLinkExists(source)) {
        return Replacement::failed;
    }
    int error = 0;
    const auto outcome = renameOver(source, target, error);
    if (outcome != Replacement::failed || error != EXDEV) {
        return outcome;
    }
    // Another file system: copy, then remove the source once the copy is in place.
    const auto copied = copyReplacing(source, target);
    if (copied == Replacement::done) {
        removeQuietly(source);
    }
    return copied;
}

Replacement copyUnlessPresent(const fs::path& source, const fs::path& target)
{
    const auto temporary = temporaryCopyOf(source, target);
    if (!temporary) {
        return Replacement::failed;
    }
    // link(2) never replaces: the copy appears whole at the name, or the name
    // keeps what is there.
    const int error = ::link(temporary->c_str(), target.c_str()) == 0 ? 0 : errno;
    removeQuietly(*temporary);
    return error == 0 || error == EEXIST ? Replacement::done : Replacement::failed;
}

} // namespace qm
