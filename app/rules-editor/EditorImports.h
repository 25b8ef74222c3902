#pragma once

#include "model/BlockerProfile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// The imports the custom-rule editor starts: the example rules of the pane
// and the website lists of the form. The program's import flows fill it in;
// until they run, `available` is false and the editor offers neither.
class EditorImports {
public:
    virtual ~EditorImports() = default;

    virtual bool available() const = 0;
    // Adds the shipped example rules to the profile; the list reloads on
    // "dataImported".
    virtual void addExamplesToProfile(const BlockerProfilePtr& profile) = 0;
    // The lines of a website list file in the order the import service sends
    // them (the last line first), or none, handed over on the main thread.
    using WebsitesHandler = std::function<void(std::optional<std::vector<std::string>> lines)>;
    virtual void importWebsites(const std::filesystem::path& file, WebsitesHandler handler) = 0;
};

// The imports while the program has none: nothing is offered, nothing runs.
class UnavailableImports final : public EditorImports {
public:
    bool available() const override { return false; }
    void addExamplesToProfile(const BlockerProfilePtr&) override {}
    void importWebsites(const std::filesystem::path&, WebsitesHandler handler) override
    {
        handler(std::nullopt);
    }
};

} // namespace qm
