#include "platform/safari/SFContentBlockerManager.h"

#include "platform/safari/BrowserHostClient.h"

namespace platform {

using namespace browser_host;

void SFContentBlockerManager::reloadContentBlockerWithIdentifier(const std::string& identifier,
                                                                 ReloadCompletion completionHandler)
{
    askHost({std::string(kReloadContentBlocker), identifier},
            [completionHandler = std::move(completionHandler)](const Answer& answer) {
                if (!completionHandler) {
                    return;
                }
                if (answer.error) {
                    completionHandler(answer.error);
                } else if (answer.word == kAnswerOK) {
                    completionHandler(std::nullopt);
                } else {
                    completionHandler(
                        makeError(ErrorCode::browserFailed, "Unexpected answer: " + answer.word));
                }
            });
}

void SFContentBlockerManager::getStateOfContentBlockerWithIdentifier(
    const std::string& identifier, StateCompletion completionHandler)
{
    askExtensionState(kContentBlockerState, identifier,
                      [completionHandler = std::move(completionHandler)](
                          std::optional<bool> isEnabled, std::optional<Error> error) {
                          if (!completionHandler) {
                              return;
                          }
                          completionHandler(isEnabled
                                                ? std::optional(SFContentBlockerState{*isEnabled})
                                                : std::nullopt,
                                            std::move(error));
                      });
}

} // namespace platform
