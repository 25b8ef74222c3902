#pragma once

#include "platform/FileDescriptor.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qm {

// Turns the signals that ask the process to end (SIGTERM, SIGINT, SIGHUP)
// into a Qt signal on the main thread, so that the program can quit the
// ordinary way, as from its menu. One at a time, made after the
// QApplication; main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    void readSignals();

    platform::FileDescriptor m_readEnd;
    platform::FileDescriptor m_writeEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qm
