#pragma once

#include "app/core/AlertPresenter.h"
#include "app/core/AppController.h"
#include "app/core/ReviewPrompt.h"
#include "platform/URLOpener.h"

#include <memory>
#include <string>

namespace qmtools {

// The hub's desktop for a program no person watches: every alert is answered
// with its first button, nothing is opened and no review is asked for.
inline qm::AppController::Interfaces headlessInterfaces()
{
    class ConfirmingAlerts final : public qm::AlertPresenter {
    public:
        qm::ModalResponse runModal(const qm::Alert&) override
        {
            return qm::kAlertFirstButtonReturn;
        }
    };
    class NoURLs final : public platform::URLOpener {
    public:
        void openURL(const std::string&, OpenedHandler opened) override
        {
            if (opened) {
                opened(false);
            }
        }
    };
    class NoReview final : public qm::ReviewPrompt {
    public:
        void requestReview() override {}
    };
    return {std::make_shared<ConfirmingAlerts>(), std::make_shared<NoURLs>(),
            std::make_shared<NoReview>()};
}

} // namespace qmtools
