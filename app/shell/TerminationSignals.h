#pragma once

#include "platform/FileDescriptor.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qm {

// Ends the event loop the ordinary way (so the program quits as from its
// menu) when the process is asked to terminate: SIGTERM, SIGINT or SIGHUP.
// One at a time, made after the QApplication; main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    void quit();

    platform::FileDescriptor m_readEnd;
    platform::FileDescriptor m_writeEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qm
