#pragma once

#include "app/controls/MainViewController.h"
#include "app/controls/ToldMessage.h"
#include "app/rules-editor/core/DomainEntry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// What the website popover reports to the form, on the main thread before
// the popover closes. An operation not overridden does nothing.
class CRDomainAddViewControllerDelegate {
public:
    // A new, checked entry.
    virtual void domainAdded(const std::string&) {}
    // The entry at the row becomes the new one; `original` is the one before.
    virtual void domainEdited(const std::string& /*entry*/, int /*index*/,
                              const std::string& /*original*/)
    {
    }
    virtual void domainCancelled() {}

protected:
    ~CRDomainAddViewControllerDelegate() = default;
};

// The website popover's content: one host, typed or pasted (a URL leaves its
// host), with the choice whether its subdomains are included. It checks the
// entry before handing it back; a fault shows under the field until the next
// keystroke. Made anew for each showing. Main thread only.
class CRDomainAddViewController final : public MainViewController {
    Q_OBJECT

public:
    // `subdomains`: the check box's first state for a new entry.
    explicit CRDomainAddViewController(bool subdomains, QWidget* parent = nullptr);
    ~CRDomainAddViewController() override;

    // Set before the popover is shown. The entry edited, as stored: the
    // field shows its host and the check box whether it starts with "*";
    // none or empty for a new entry.
    void setDomain(std::string domain);
    // The edited entry's row in the form's list.
    void setIndex(int index) { m_index = index; }
    // The entries a new one may not repeat.
    void setDomains(std::vector<std::string> domains) { m_domains = std::move(domains); }
    void setDelegate(CRDomainAddViewControllerDelegate* delegate) { m_delegate = delegate; }

    void add();
    void cancel();
    void setupColors() override;

    QLineEdit* domainTextField() const { return m_domainTextField; }
    QCheckBox* subdomainButton() const { return m_subdomainButton; }
    QLabel* domainErrorTextField() const { return m_domainErrorTextField; }
    bool errorMessage() const { return m_errorMessage; }

signals:
    // The popover is done (added, saved or cancelled).
    void finished();

private:
    void controlTextDidChange();
    void showErrorMessage(const QString& message);
    void hideErrorMessage();
    void changeLineColor();

    std::string m_domain;
    // What the field showed after the last keystroke.
    TypedDomain m_typed;
    int m_index = -1;
    std::vector<std::string> m_domains;
    bool m_errorMessage = false;
    CRDomainAddViewControllerDelegate* m_delegate = nullptr;

    QPointer<QLabel> m_domainNameTextField;
    QPointer<QLineEdit> m_domainTextField;
    QPointer<QWidget> m_domainTextLine;
    QPointer<QCheckBox> m_subdomainButton;
    QPointer<QLabel> m_domainErrorTextField;
    // The message as the field's description while shown.
    ToldMessage m_error{nullptr, nullptr};
    QPointer<QPushButton> m_addButton;
    QPointer<QPushButton> m_cancelButton;
};

} // namespace qm
