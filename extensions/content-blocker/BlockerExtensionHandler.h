#pragma once

#include "platform/Bundle.h"
#include "platform/ExtensionContext.h"
#include "storage/SWFileHandler.h"

#include <memory>
#include <string>

namespace qm {

// The content blocker's principal class. Each request is answered with one
// item holding one rule list, chosen by the application group's defaults:
// the active profile's list (kept as "rules.json" in the extension's ".Data"
// as well), that kept copy when no profile is named, or the empty list of the
// bundle's resources.
class BlockerExtensionHandler : public platform::ExtensionRequestHandling {
public:
    // Tests name another group to reach a suite that cannot be opened.
    explicit BlockerExtensionHandler(
        std::string groupIdentifier = std::string(platform::Bundle::kGroupIdentifier));

    void
    beginRequestWithExtensionContext(std::shared_ptr<platform::ExtensionContext> context) override;

    // The bundle resource "empty.json"; the same one-rule list when the
    // resource cannot be read, so every request gets an answer.
    static platform::ItemProvider emptyItemProvider();

private:
    platform::ItemProvider chooseRuleList(SWFileHandler& dataFolder) const;
    platform::ItemProvider activeProfileRuleList(const std::string& blockerProfileID,
                                                 SWFileHandler& dataFolder) const;
    static platform::ItemProvider keptRuleList(const SWFileHandler& dataFolder);

    std::string m_groupIdentifier;
};

} // namespace qm
