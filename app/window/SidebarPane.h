#pragma once

class QWidget;

namespace qm {

// Item 0 of the main split view: the profile sidebar as the split view
// reaches it, with the profile commands of the main menu.
class SidebarPane {
public:
    virtual ~SidebarPane() = default;

    // The sidebar's view, owned by the split view once added.
    virtual QWidget* view() = 0;

    virtual void newProfile() = 0;
    virtual void duplicateProfile() = 0;
    virtual void renameProfile() = 0;
    virtual void activateProfile() = 0;
    // Import: an open panel, then the import of the chosen file.
    virtual void importMenuAction() = 0;
    virtual void exportData() = 0;
    virtual void deleteAllProfiles() = 0;
    virtual void addExamples() = 0;
};

} // namespace qm
