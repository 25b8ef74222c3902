/*
 * Adds the first allowed extension to a save path whose name ends in none of them, compared
 * without case. For example, with quillmere and txt allowed, "notes" becomes "notes.quillmere" and
 * "notes.TXT" stays.
 */
#include "app/shell/FilePanels.h"

#include <QFileInfo>

namespace qm {

QString savePathWithExtension(const QString& path, const QStringList& allowedFileTypes)
{
    if (allowedFileTypes.isEmpty() || path.isEmpty()) {
        return path;
    }
    const QString name = QFileInfo(path).fileName();
    for (const auto& type : allowedFileTypes) {
        if (name.endsWith(QLatin1Char('.') + type, Qt::CaseInsensitive)) {
            return path;
        }
    }
    return path + QLatin1Char('.') + allowedFileTypes.front();
}

} // namespace qm
