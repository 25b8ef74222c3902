#include "app/window/ProfileListModel.h"

#include "app/shell/ApplicationLanguage.h"
#include "app/window/ProfileSidebarRules.h"

namespace qm {

ProfileListModel::ProfileListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ProfileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_profiles.size());
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const
{
    const auto profile = profileAt(index.row());
    if (!index.isValid() || !profile) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return profileDisplayName(*profile);
    case kStoredNameRole:
        return QString::fromStdString(profile->name().value_or(""));
    case kActiveRole:
        return isActive(*profile);
    case Qt::AccessibleDescriptionRole:
        // The active profile's marker, as screen readers tell it.
        return isActive(*profile) ? localized("Active") : QVariant();
    default:
        return {};
    }
}

bool ProfileListModel::isActive(const BlockerProfile& profile) const
{
    return profile.blockerProfileID().value_or("") == m_activeProfileID;
}

Qt::ItemFlags ProfileListModel::flags(const QModelIndex& index) const
{
    if (!profileAt(index.row())) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

BlockerProfilePtr ProfileListModel::profileAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_profiles.size())) {
        return nullptr;
    }
    return m_profiles[static_cast<std::size_t>(row)];
}

int ProfileListModel::rowOf(const std::string& blockerProfileID) const
{
    const auto found = m_indexes.find(blockerProfileID);
    return found == m_indexes.end() ? -1 : found->second;
}

std::vector<std::string> ProfileListModel::identifiers() const
{
    std::vector<std::string> identifiers;
    identifiers.reserve(m_profiles.size());
    for (const auto& profile : m_profiles) {
        identifiers.push_back(profile->blockerProfileID().value_or(""));
    }
    return identifiers;
}

void ProfileListModel::resetProfiles(std::vector<BlockerProfilePtr> profiles)
{
    beginResetModel();
    m_profiles = std::move(profiles);
    std::erase(m_profiles, nullptr);
    rebuildIndex();
    endResetModel();
}

void ProfileListModel::insertAtTop(BlockerProfilePtr profile)
{
    if (!profile) {
        return;
    }
    beginInsertRows({}, 0, 0);
    m_profiles.insert(m_profiles.begin(), std::move(profile));
    rebuildIndex();
    endInsertRows();
}

void ProfileListModel::removeAt(int row)
{
    if (!profileAt(row)) {
        return;
    }
    beginRemoveRows({}, row, row);
    m_profiles.erase(m_profiles.begin() + row);
    rebuildIndex();
    endRemoveRows();
}

bool ProfileListModel::replaceProfile(const BlockerProfilePtr& profile)
{
    const int row = profile ? rowOf(profile->blockerProfileID().value_or("")) : -1;
    if (row < 0) {
        return false;
    }
    m_profiles[static_cast<std::size_t>(row)] = profile;
    refreshRow(row);
    return true;
}

void ProfileListModel::refreshRow(int row)
{
    if (profileAt(row)) {
        emit dataChanged(index(row), index(row));
    }
}

void ProfileListModel::setActiveProfileID(std::string blockerProfileID)
{
    const int old = rowOf(m_activeProfileID);
    m_activeProfileID = std::move(blockerProfileID);
    refreshRow(old);
    refreshRow(rowOf(m_activeProfileID));
}

void ProfileListModel::rebuildIndex()
{
    m_indexes.clear();
    m_indexes.reserve(m_profiles.size());
    for (std::size_t row = 0; row < m_profiles.size(); ++row) {
        m_indexes.try_emplace(m_profiles[row]->blockerProfileID().value_or(""),
                              static_cast<int>(row));
    }
}

} // namespace qm
