#pragma once

namespace qm {

// What the windows remember of themselves between their widgets: the busy
// flags of the sidebar, the custom-rule list and the rule form, the rename
// in progress and the wrapping widths of descriptions. The program's one
// instance is the delegate's, shared by the main window and the editor.
// Main thread only, like every widget that sets or reads it.
class InterfaceState {
public:
    static constexpr double kDetailDescriptionWidth = 610.0;
    static constexpr double kCustomRuleDescriptionWidth = 310.0;

    // Busy: the sidebar's operation (setAppActive), the custom-rule list's
    // work (setCrListActive) or the open custom-rule form (crAdd).
    bool appActive() const { return m_appActive || m_crListActive || m_crAdd; }
    void setAppActive(bool value) { m_appActive = value; }
    bool crListActive() const { return m_crListActive; }
    void setCrListActive(bool value) { m_crListActive = value; }
    // The custom-rule list shows search results.
    bool crSearch() const { return m_crSearch; }
    void setCrSearch(bool value) { m_crSearch = value; }
    // The custom-rule form is open.
    bool crAdd() const { return m_crAdd; }
    void setCrAdd(bool value) { m_crAdd = value; }
    // A profile name is being edited in the sidebar.
    bool renameProfile() const { return m_renameProfile; }
    void setRenameProfile(bool value) { m_renameProfile = value; }
    // The wrapping widths of descriptions; the main window sets them as it is
    // resized.
    double detailDescriptionWidth() const { return m_detailDescriptionWidth; }
    void setDetailDescriptionWidth(double value) { m_detailDescriptionWidth = value; }
    double customRuleDescriptionWidth() const { return m_customRuleDescriptionWidth; }
    void setCustomRuleDescriptionWidth(double value) { m_customRuleDescriptionWidth = value; }

private:
    bool m_appActive = false;
    bool m_crListActive = false;
    bool m_crSearch = false;
    bool m_crAdd = false;
    bool m_renameProfile = false;
    double m_detailDescriptionWidth = kDetailDescriptionWidth;
    double m_customRuleDescriptionWidth = kCustomRuleDescriptionWidth;
};

} // namespace qm
