/*
 * Reloads a content blocker and reports its state for callers of the manager. A reload goes
 * through the hosting window when SafariHostConnection::current() gives a connection, and
 * otherwise runs the host helper; either way the answer becomes no error or an Error for the
 * completion handler. The state query asks the helper and wraps the enabled flag in an
 * SFContentBlockerState.
 */
#include "platform/safari/SFContentBlockerManager.h"

#include "platform/safari/BrowserHostClient.h"
#include "platform/safari/SafariHostConnection.h"
#include "platform/safari/ToolbarProtocol.h"

namespace platform {

using namespace browser_host;

namespace {

using toolbar_protocol::Json;

// The window's error; a connection that ended or an answer of another shape
// is a failure too.
Error reloadError(const Json* value)
{
    // Starts as a closed-connection failure; each field that the answer carries with the right
    // type replaces the default, and a missing one keeps it.
    Error error = makeError(ErrorCode::browserFailed, "The browser ended the connection.");
    if (!value) {
        return error;
    }
    if (!value->is_object()) {
        error.message = "Unexpected answer: " + value->dump();
        return error;
    }
    if (const auto domain = value->find("domain"); domain != value->end() && domain->is_string()) {
        error.domain = domain->get<std::string>();
    }
    if (const auto code = value->find("code"); code != value->end() && code->is_number_integer()) {
        error.code = code->get<long>();
    }
    if (const auto message = value->find("message");
        message != value->end() && message->is_string()) {
        error.message = message->get<std::string>();
    }
    return error;
}

// A hosted extension asks the window that hosts it, which answers once the
// new list is applied.
void reloadThroughWindow(SafariHostConnection& connection, const std::string& identifier,
                         SFContentBlockerManager::ReloadCompletion completionHandler)
{
    connection.request(toolbar_protocol::kRequestReloadContentBlocker,
                       Json{{"identifier", identifier}},
                       [completionHandler = std::move(completionHandler)](const Json* value) {
                           // An empty handler still sends the request; only the answer is dropped.
                           if (!completionHandler) {
                               return;
                           }
                           // A null pointer means the connection ended, while a JSON null is the
                           // window's success; any other value is read as an error.
                           if (value && value->is_null()) {
                               completionHandler(std::nullopt);
                               return;
                           }
                           completionHandler(reloadError(value));
                       });
}

} // namespace

void SFContentBlockerManager::reloadContentBlockerWithIdentifier(const std::string& identifier,
                                                                 ReloadCompletion completionHandler)
{
    // With a current window connection the window applies the list itself; the helper runs only
    // without one.
    if (const auto connection = SafariHostConnection::current()) {
        reloadThroughWindow(*connection, identifier, std::move(completionHandler));
        return;
    }
    askHost({std::string(kReloadContentBlocker), identifier},
            [completionHandler = std::move(completionHandler)](const Answer& answer) {
                if (!completionHandler) {
                    return;
                }
                // A host error is passed on as it came, keeping its domain and code.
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
                          // An error leaves isEnabled empty, so the handler gets no state; the
                          // error is moved on unchanged.
                          completionHandler(isEnabled
                                                ? std::optional(SFContentBlockerState{*isEnabled})
                                                : std::nullopt,
                                            std::move(error));
                      });
}

} // namespace platform
