/*
 * Holds the sidebar's profiles as a vector of shared pointers, one per row, with a map from
 * identifier to row kept beside it for lookups. Every change to the vector rebuilds that map
 * between the begin and end notifications, so rowOf is already correct when the views react. The
 * active profile is kept only by its identifier: isActive compares against it, and
 * setActiveProfileID refreshes only the rows that gain or lose the marker.
 */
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
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_blockerProfiles.size());
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const
{
    // Looked up before the validity check. An invalid index has row -1, which gives no profile, so
    // both cases end in an empty value.
    const auto profile = blockerProfileForRow(index.row());
    if (!index.isValid() || !profile) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return profileDisplayName(*profile);
    case kStoredNameRole:
        // A profile without a name gives an empty string here, while the display role goes through
        // profileDisplayName.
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
    // Rows outside the held list can be neither selected nor edited.
    if (!blockerProfileForRow(index.row())) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

BlockerProfilePtr ProfileListModel::blockerProfileForRow(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_blockerProfiles.size())) {
        return nullptr;
    }
    return m_blockerProfiles[static_cast<std::size_t>(row)];
}

int ProfileListModel::rowOf(const std::string& blockerProfileID) const
{
    const auto found = m_blockerProfilesIndexes.find(blockerProfileID);
    return found == m_blockerProfilesIndexes.end() ? -1 : found->second;
}

std::vector<std::string> ProfileListModel::identifiers() const
{
    std::vector<std::string> identifiers;
    identifiers.reserve(m_blockerProfiles.size());
    for (const auto& profile : m_blockerProfiles) {
        identifiers.push_back(profile->blockerProfileID().value_or(""));
    }
    return identifiers;
}

void ProfileListModel::resetProfiles(std::vector<BlockerProfilePtr> profiles)
{
    beginResetModel();
    m_blockerProfiles = std::move(profiles);
    // Null pointers are dropped, so the index and identifier code can dereference every held
    // profile.
    std::erase(m_blockerProfiles, nullptr);
    generateBlockerProfilesIndex();
    endResetModel();
}

void ProfileListModel::insertAtTop(BlockerProfilePtr profile)
{
    if (!profile) {
        return;
    }
    // Every row after the top moves down by one, so the whole map is rebuilt, not only the new
    // entry.
    beginInsertRows({}, 0, 0);
    m_blockerProfiles.insert(m_blockerProfiles.begin(), std::move(profile));
    generateBlockerProfilesIndex();
    endInsertRows();
}

void ProfileListModel::removeAt(int row)
{
    if (!blockerProfileForRow(row)) {
        return;
    }
    beginRemoveRows({}, row, row);
    m_blockerProfiles.erase(m_blockerProfiles.begin() + row);
    generateBlockerProfilesIndex();
    endRemoveRows();
}

bool ProfileListModel::replaceProfile(const BlockerProfilePtr& profile)
{
    // Matched by identifier through the map, so with repeated identifiers only the first row is
    // replaced; a null profile or an unknown identifier returns false and changes nothing.
    const int row = profile ? rowOf(profile->blockerProfileID().value_or("")) : -1;
    if (row < 0) {
        return false;
    }
    // The identifier and the row stay the same, so the map stays valid without a rebuild.
    m_blockerProfiles[static_cast<std::size_t>(row)] = profile;
    refreshRow(row);
    return true;
}

void ProfileListModel::refreshRow(int row)
{
    // Ignores -1 and any other row outside the list, so callers may pass the result of rowOf
    // directly.
    if (blockerProfileForRow(row)) {
        emit dataChanged(index(row), index(row));
    }
}

void ProfileListModel::setActiveProfileID(std::string blockerProfileID)
{
    // The old row is found before the identifier changes; when no held profile was active,
    // refreshRow ignores the resulting -1.
    const int old = rowOf(m_activeProfileID);
    m_activeProfileID = std::move(blockerProfileID);
    refreshRow(old);
    refreshRow(rowOf(m_activeProfileID));
}

void ProfileListModel::generateBlockerProfilesIndex()
{
    m_blockerProfilesIndexes.clear();
    m_blockerProfilesIndexes.reserve(m_blockerProfiles.size());
    for (std::size_t row = 0; row < m_blockerProfiles.size(); ++row) {
        // try_emplace keeps the first row of a repeated identifier, so identifiers a, b, a map a
        // to 0 and b to 1; a missing identifier is keyed as the empty string.
        m_blockerProfilesIndexes.try_emplace(
            m_blockerProfiles[row]->blockerProfileID().value_or(""), static_cast<int>(row));
    }
}

} // namespace qm
