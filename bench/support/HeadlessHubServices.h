#pragma once

#include "app/core/AlertPresenter.h"
#include "app/core/ReviewPrompt.h"
#include "app/core/URLOpener.h"

#include <string>

namespace qmbench {

// Every alert is answered with its first button.
class ConfirmingAlerts final : public qm::AlertPresenter {
public:
    qm::ModalResponse runModal(const qm::Alert&) override { return qm::kAlertFirstButtonReturn; }
};

class NoURLs final : public qm::URLOpener {
public:
    void openURL(const std::string&) override {}
};

class NoReview final : public qm::ReviewPrompt {
public:
    void requestReview() override {}
};

} // namespace qmbench
