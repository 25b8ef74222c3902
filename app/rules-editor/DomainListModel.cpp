/*
 * Keeps the stored entries and, in a parallel vector, their decoded forms. setEntries rebuilds
 * both together, so row n matches in each, and data answers every role from them without decoding
 * again.
 */
#include "app/rules-editor/DomainListModel.h"

#include "app/shell/ApplicationLanguage.h"
#include "platform/Idna.h"

namespace qm {

DomainListModel::DomainListModel(SubdomainTexts subdomainTexts, QObject* parent)
    : QAbstractListModel(parent)
    , m_subdomainTexts(subdomainTexts)
{
}

DomainListModel::~DomainListModel() = default;

// Only one leading '*' is stripped. Example: "*a.org" gives the host "a.org" with subdomains
// included, while "a.org" gives the same host without them.
DomainListModel::Shown DomainListModel::shownEntry(const std::string& entry)
{
    const bool includeSubdomains = entry.starts_with('*');
    const std::string_view host = includeSubdomains ? std::string_view(entry).substr(1) : entry;
    return {QString::fromStdString(platform::idnaToUnicode(host)), includeSubdomains};
}

int DomainListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant DomainListModel::data(const QModelIndex& index, int role) const
{
    // An invalid or out-of-range index answers an empty QVariant for every role.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_shown[row].name;
    case IncludeSubdomainsRole:
        return m_shown[row].includeSubdomains;
    case Qt::AccessibleDescriptionRole:
        if (m_subdomainTexts == SubdomainTexts::untold) {
            return {};
        }
        return localized(m_shown[row].includeSubdomains ? "Subdomains included"
                                                        : "Subdomains excluded");
    case UrlRole:
        // The link is built from the decoded host, not from the stored entry.
        return QStringLiteral("http://%1").arg(m_shown[row].name);
    case EntryRole:
        return QString::fromStdString(m_entries[row]);
    default:
        return {};
    }
}

void DomainListModel::setEntries(std::vector<std::string> entries)
{
    // The reset brackets the swap, so attached views drop their old indexes before both vectors
    // change.
    beginResetModel();
    m_entries = std::move(entries);
    m_shown.clear();
    m_shown.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        m_shown.push_back(shownEntry(entry));
    }
    endResetModel();
}

} // namespace qm
