#pragma once

#include "model/BlockerProfile.h"

#include <QAbstractListModel>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

// The profiles the sidebar holds, row r being element r: every stored
// profile from the first load on, newest first, with profiles made or
// imported while the program runs inserted at the top. The rows are the held
// profiles, so no row is ever read beyond them. Main thread only.
class ProfileListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // Whether the row's profile is the active one (bool); its row's
    // accessible description is then "Active", the marker's label.
    static constexpr int kActiveRole = Qt::UserRole + 1;
    // The stored name, for the rename field (QString).
    static constexpr int kStoredNameRole = Qt::UserRole + 2;

    explicit ProfileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The held profile of the row; none beyond the held list.
    BlockerProfilePtr blockerProfileForRow(int row) const;
    // The row holding that identifier; -1 when none does.
    int rowOf(const std::string& blockerProfileID) const;
    const std::vector<BlockerProfilePtr>& blockerProfiles() const { return m_blockerProfiles; }
    std::vector<std::string> identifiers() const;

    // A full reload: the list becomes these profiles.
    void resetProfiles(std::vector<BlockerProfilePtr> profiles);
    void insertAtTop(BlockerProfilePtr profile);
    void removeAt(int row);
    // The held profile with the same identifier becomes this one; false when
    // none is held.
    bool replaceProfile(const BlockerProfilePtr& profile);
    // Tells the views that the row's profile changed in place.
    void refreshRow(int row);

    const std::string& activeProfileID() const { return m_activeProfileID; }
    // Moves the active marker.
    void setActiveProfileID(std::string blockerProfileID);

private:
    void generateBlockerProfilesIndex();
    bool isActive(const BlockerProfile& profile) const;

    std::vector<BlockerProfilePtr> m_blockerProfiles;
    // Identifier -> the first row holding it.
    std::unordered_map<std::string, int> m_blockerProfilesIndexes;
    std::string m_activeProfileID;
};

} // namespace qm
