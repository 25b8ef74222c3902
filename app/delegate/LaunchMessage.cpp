/*
 * Reads the launch arguments as one single-instance message: a reopen when there are none, the
 * first argument as a URL when its scheme is the application's, and otherwise that argument as a
 * file path.
 */
#include "app/delegate/LaunchMessage.h"

#include "platform/Workspace.h"

#include <QDir>
#include <QUrl>

namespace qm {

platform::SingleInstanceMessage launchMessage(const QStringList& arguments,
                                              const QString& workingDirectory)
{
    using Kind = platform::SingleInstanceMessage::Kind;
    if (arguments.isEmpty()) {
        return {Kind::reopen, {}};
    }
    const QString& first = arguments.front();
    const QUrl url(first);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView(platform::Workspace::kApplicationScheme.data(),
                                    platform::Workspace::kApplicationScheme.size())) {
        return {Kind::url, first.toStdString()};
    }
    // For example, "notes/../a.txt" launched in /home/u becomes /home/u/a.txt, while an absolute
    // path ignores the working folder.
    const QString path = scheme == QStringLiteral("file") ? url.toLocalFile() : first;
    return {Kind::file,
            QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path)).toStdString()};
}

} // namespace qm
