#pragma once

#include "model/CustomRule.h"
#include "platform/DispatchQueue.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class EditorHub;

// Reads the rows of the custom-rule list on a work queue and hands them to
// the main thread, so that the main thread never waits for a store. Only the
// newest job counts: a load or search started later makes an earlier one
// stale, and a stale job's steps never run. Steps run on the main thread
// while the receiver lives. Main thread only.
class RuleListLoader {
public:
    // Called with the profile's rule count before its rules are read.
    using Counted = std::function<void(std::int64_t count)>;
    using Loaded = std::function<void(std::vector<CustomRulePtr> rules)>;
    // Nothing when the store cannot be read (busy, damaged): never "no rules".
    using Read = std::function<void(std::optional<std::vector<CustomRulePtr>> rules)>;

    // The jobs run on the work queue.
    RuleListLoader(std::shared_ptr<EditorHub> hub, platform::DispatchQueue& workQueue,
                   QObject* receiver);

    // The profile's rules, newest first.
    void load(std::string blockerProfileID, Counted counted, Read loaded);
    // The profile's rules that a search for the prepared text finds.
    void search(std::string blockerProfileID, std::string text, Loaded found);
    // Makes every job in flight stale.
    void cancel();

private:
    std::shared_ptr<EditorHub> m_hub;
    platform::DispatchQueue& m_workQueue;
    QPointer<QObject> m_receiver;
    // Read and written on the main thread only.
    std::shared_ptr<std::uint64_t> m_newestJob = std::make_shared<std::uint64_t>(0);
};

} // namespace qm
