/*
 * Reads and writes custom rules on the application's clipboard under the single format named by
 * CustomRule::kPasteboardType, which is rebuilt as a UTF-8 string each time it is needed.
 */
#include "app/rules-editor/RulesClipboard.h"

#include "model/CustomRule.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qm {
namespace {

QString customRulesFormat()
{
    return QString::fromUtf8(CustomRule::kPasteboardType.data(),
                             static_cast<qsizetype>(CustomRule::kPasteboardType.size()));
}

} // namespace

bool clipboardHasCustomRules()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(customRulesFormat());
}

std::optional<QByteArray> customRulesOnClipboard()
{
    if (!clipboardHasCustomRules()) {
        return std::nullopt;
    }
    // clipboardHasCustomRules has just confirmed the clipboard holds data, so mimeData() is not
    // null here.
    return QGuiApplication::clipboard()->mimeData()->data(customRulesFormat());
}

void putCustomRulesOnClipboard(const QByteArray& payload)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(customRulesFormat(), payload);
    // The clipboard takes ownership of the data, so it is released from the unique pointer; the
    // payload replaces every format the clipboard held before.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void clearClipboard()
{
    QGuiApplication::clipboard()->clear();
}

} // namespace qm
