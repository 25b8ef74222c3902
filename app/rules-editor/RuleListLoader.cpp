/*
 * Runs store reads for the rule list on a work queue and posts their results back through
 * Delivery. Each job takes a new number from a counter shared with its steps; a step runs only if
 * the receiver lives and the counter still equals its number. Example: a load takes job 1, a
 * search then takes 2, so the load's steps see 2 and are dropped.
 */
#include "app/rules-editor/RuleListLoader.h"

#include "app/core/StoreCommands.h"
#include "app/rules-editor/EditorHub.h"
#include "platform/MainQueue.h"

namespace qm {

RuleListLoader::RuleListLoader(std::shared_ptr<EditorHub> hub, platform::DispatchQueue& workQueue,
                               QObject* receiver)
    : m_hub(std::move(hub))
    , m_workQueue(workQueue)
    , m_receiver(receiver)
{
}

namespace {

// Where a job's steps go: the main thread, while the receiver lives and the
// job is the newest.
struct Delivery {
    QPointer<QObject> receiver;
    // Shared so the counter outlives the loader while steps are queued.
    std::shared_ptr<std::uint64_t> newestJob;
    std::uint64_t job = 0;

    template <typename Step> void operator()(Step step) const
    {
        platform::mainQueue().async([receiver = receiver, newestJob = newestJob, job = job,
                                     step = std::move(step)]() mutable {
            // The counter is written and compared on the main thread only, so no lock is needed.
            if (receiver && *newestJob == job) {
                step();
            }
        });
    }
};

} // namespace

void RuleListLoader::load(std::string blockerProfileID, Counted counted, Read loaded)
{
    const Delivery deliver{m_receiver, m_newestJob, ++*m_newestJob};
    m_workQueue.async([hub = m_hub, deliver, profileID = std::move(blockerProfileID),
                       counted = std::move(counted), loaded = std::move(loaded)]() mutable {
        const std::int64_t count = hub->storeCommands().rulesCount(profileID);
        // The count and the rules arrive as two steps; a newer job started between them drops only
        // the second.
        deliver([counted = std::move(counted), count] { counted(count); });
        // Read whatever the count says: a count that failed reads as 0.
        auto rules = hub->storeCommands().rules(profileID);
        deliver([loaded = std::move(loaded), rules = std::move(rules)]() mutable {
            loaded(std::move(rules));
        });
    });
}

void RuleListLoader::search(std::string blockerProfileID, std::string text, Loaded found)
{
    const Delivery deliver{m_receiver, m_newestJob, ++*m_newestJob};
    m_workQueue.async([hub = m_hub, deliver, profileID = std::move(blockerProfileID),
                       text = std::move(text), found = std::move(found)]() mutable {
        auto rules = hub->storeCommands().searchRules(profileID, text);
        deliver([found = std::move(found), rules = std::move(rules)]() mutable {
            found(std::move(rules));
        });
    });
}

void RuleListLoader::cancel()
{
    // No job takes this number, so every queued step finds it no longer matches.
    ++*m_newestJob;
}

} // namespace qm
