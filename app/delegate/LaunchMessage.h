#pragma once

#include "platform/SingleInstanceMessage.h"

#include <QString>
#include <QStringList>

namespace qm {

// What a launch asks of the program, from its arguments (the program's name
// and Qt's own options left out): a URL of the application's scheme as the
// first argument is that URL; any other first argument is a file, its path
// made absolute against the launch's working folder (a "file:" URL is read as
// its path), and later ones are ignored; no argument is a reopen.
platform::SingleInstanceMessage launchMessage(const QStringList& arguments,
                                              const QString& workingDirectory);

} // namespace qm
