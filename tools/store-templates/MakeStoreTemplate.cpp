// qm-make-store-template: runs a schema script on a new SQLite file.
//   qm-make-store-template --schema SCHEMA.sql --output FILE
// The file appears only when the whole script ran (temporary file and rename).

#include "platform/FileContents.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The two paths, both required. A flag given twice keeps its later value.
struct Options {
    fs::path schema;
    fs::path output;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    // Reads name-value pairs, and any other name rejects the whole line. With argc 5 ("prog
    // --schema a --output b"), i takes the values 1 and 3.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--schema") {
            options.schema = argv[i + 1];
        } else if (name == "--output") {
            options.output = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    // An even argc means a trailing name without a value, which the loop never reached. For
    // example, argc 4 leaves its last argument unread, so that case is refused here.
    if (argc % 2 == 0 || options.schema.empty() || options.output.empty()) {
        return std::nullopt;
    }
    return options;
}

// The error of running the script on a new database at `file`, if any.
std::optional<std::string> runScript(const fs::path& file, const std::string& script)
{
    sqlite3* connection = nullptr;
    // SQLITE_OPEN_CREATE makes the file. main removes any leftover temporary file first, so the
    // script always runs on an empty database.
    int status = sqlite3_open_v2(file.c_str(), &connection,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (status == SQLITE_OK) {
        status = sqlite3_exec(connection, script.c_str(), nullptr, nullptr, &message);
    }
    std::optional<std::string> error;
    if (status != SQLITE_OK) {
        // Prefers sqlite3_exec's message. When the open failed there is none, so the text comes
        // from the status code instead.
        error = message ? message : sqlite3_errstr(status);
    }
    sqlite3_free(message);
    // The connection is closed even after a failed open. A close failure is reported only when
    // nothing failed earlier, so the first error wins.
    if (sqlite3_close(connection) != SQLITE_OK && !error) {
        error = "cannot close the database";
    }
    return error;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: qm-make-store-template --schema SCHEMA.sql --output FILE\n";
        return 2;
    }
    const auto script = platform::readFileText(options->schema, platform::kMaxSmallFileSize);
    if (!script) {
        std::cerr << "qm-make-store-template: cannot read " << options->schema << '\n';
        return 1;
    }
    std::error_code ignored;
    // A failure here is ignored; a missing directory surfaces later, when the database cannot be
    // opened.
    fs::create_directories(options->output.parent_path(), ignored);
    auto temporary = options->output;
    // The temporary sits beside the output, e.g. "store.db" becomes "store.db.tmp", so the rename
    // stays within one directory.
    temporary += ".tmp";
    fs::remove(temporary, ignored);

    auto error = runScript(temporary, *script);
    if (!error) {
        std::error_code renameError;
        // Runs only after the whole script succeeded, so the output path never holds a partly
        // built database.
        fs::rename(temporary, options->output, renameError);
        if (renameError) {
            error = renameError.message();
        }
    }
    if (error) {
        // On any failure the temporary file is removed and the output path is left untouched.
        fs::remove(temporary, ignored);
        std::cerr << "qm-make-store-template: " << options->schema.string() << ": " << *error
                  << '\n';
        return 1;
    }
    return 0;
}
