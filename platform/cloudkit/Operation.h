#pragma once

#include "platform/GlobalQueue.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/OperationKind.h"

#include <atomic>

namespace platform::ck {

// An operation of a cloud database, run once by Database::add. Its callbacks
// are set before it is added; they run on the stand-in's threads, never
// inside add(): the per-item ones in order, then the completion exactly
// once.
class Operation {
public:
    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation() = default;

    virtual OperationKind kind() const = 0;

    // The queue the operation runs on.
    QualityOfService qualityOfService = QualityOfService::defaultLevel;

private:
    friend class OperationRunner;

    // Asks the cloud and calls back.
    virtual void perform(CloudServer& server, const Caller& caller) = 0;
    // The operation failed before the cloud was asked: only the completion
    // runs, with the error.
    virtual void fail(const Error& error) = 0;

    std::atomic<bool> m_added{false};
};

} // namespace platform::ck
