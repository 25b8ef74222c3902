// FilterListSupplierAgent: the content-blocker extension the browser starts
// to take the rule list it applies.

#include "extensions/content-blocker/BlockerExtensionHandler.h"
#include "platform/Bundle.h"
#include "platform/ExtensionMain.h"

int main(int argc, char** argv)
{
    // Its own container, so its ".Data" is not the main application's.
    platform::Bundle::setIdentifier(platform::Bundle::kContentBlockerIdentifier);
    return platform::extensionMain<qm::BlockerExtensionHandler>(argc, argv);
}
