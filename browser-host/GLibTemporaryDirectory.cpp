#include "browser-host/GLibTemporaryDirectory.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <glib.h>
#include <optional>
#include <string>
#include <system_error>

namespace qm {

GLibTemporaryDirectory::GLibTemporaryDirectory()
{
    const auto parent = platform::browserDirectory() / "tmp";
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    std::string pattern = (parent / "host-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        platform::generalLog().error("Cannot create the browser's temporary folder");
        return;
    }
    m_path = pattern;

    std::optional<std::string> previous;
    if (const char* value = std::getenv("TMPDIR")) {
        previous = value;
    }
    setenv("TMPDIR", pattern.c_str(), 1);
    g_get_tmp_dir(); // GLib reads the variable once and keeps the answer
    if (previous) {
        setenv("TMPDIR", previous->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

GLibTemporaryDirectory::~GLibTemporaryDirectory()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

} // namespace qm
