#pragma once

#include "platform/ExtensionContext.h"

#include <functional>
#include <memory>

namespace platform {

using PrincipalFactory = std::function<std::unique_ptr<ExtensionRequestHandling>()>;

// The main function of an app-extension executable. Started by the browser
// with the request argument (ExtensionWire.h), it creates the principal,
// hands it the request's context, waits until the request is completed and
// writes the reply to the browser. Anything the extension itself writes to
// standard output goes to standard error instead. Returns the exit status.
int extensionMain(int argc, char** argv, const PrincipalFactory& makePrincipal);

template <typename Principal> int extensionMain(int argc, char** argv)
{
    return extensionMain(argc, argv, [] { return std::make_unique<Principal>(); });
}

} // namespace platform
