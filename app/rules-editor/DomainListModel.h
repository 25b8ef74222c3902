#pragma once

#include <QAbstractListModel>
#include <QString>
#include <string>
#include <vector>

namespace qm {

// The rows of a websites table: the entries as stored (the host's IDNA form,
// "*" first when subdomains are included), shown decoded. Main thread only.
class DomainListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // Whether the entry includes the host's subdomains.
        IncludeSubdomainsRole = Qt::UserRole + 1,
        // "http://" and the shown host.
        UrlRole,
        // The entry as stored.
        EntryRole,
    };

    // What a row shows of a stored entry.
    struct Shown {
        QString name;
        bool includeSubdomains = false;

        friend bool operator==(const Shown&, const Shown&) = default;
    };

    // Whether each row tells screen readers its subdomain choice ("Subdomains
    // included" or "Subdomains excluded", its accessible description): the
    // form's table does, the detail pane's does not.
    enum class SubdomainTexts { untold, told };

    explicit DomainListModel(SubdomainTexts subdomainTexts = SubdomainTexts::untold,
                             QObject* parent = nullptr);
    ~DomainListModel() override;

    // The entry without its "*", converted from IDNA to Unicode.
    static Shown shownEntry(const std::string& entry);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The shown host (DisplayRole), the subdomain flag, the link, the entry.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const std::vector<std::string>& entries() const { return m_entries; }
    void setEntries(std::vector<std::string> entries);

private:
    SubdomainTexts m_subdomainTexts;
    std::vector<std::string> m_entries;
    std::vector<Shown> m_shown;
};

} // namespace qm
