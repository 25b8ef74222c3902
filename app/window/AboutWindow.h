#pragma once

#include "app/controls/CustomLinkTextField.h"
#include "app/controls/MainViewController.h"
#include "app/controls/ThemedViews.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

namespace qm {

class WindowHub;

// The About page: the application's name and icon, the version line, the
// copyright notice and the contact link (the rate link is made but hidden).
// Main thread only.
class AboutViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit AboutViewController(WindowHub& hub, QWidget* parent = nullptr);
    ~AboutViewController() override;

    QLabel* quillmereTextField() const { return m_quillmereTextField; }
    QLabel* quillmereVersionTextField() const { return m_quillmereVersionTextField; }
    QLabel* copyrightTextField() const { return m_copyrightTextField; }
    CustomLinkTextField* rateLinkField() const { return m_rateLinkField; }
    CustomLinkTextField* contactLinkField() const { return m_contactLinkField; }

    void setupColors() override;
    void setupLabels();
    // The store's review page, through the hub.
    void rateAction();
    // The contact link's action: its page, through the hub.
    void contactAction();
    // The window's title and style: "About", closable only, of a fixed size.
    void configureWindow();

private:
    void buildView();

    WindowHub& m_hub;
    QPointer<AboutView> m_view;
    QPointer<QLabel> m_quillmereTextField;
    QPointer<QLabel> m_quillmereVersionTextField;
    QPointer<QLabel> m_copyrightTextField;
    QPointer<CustomLinkTextField> m_rateLinkField;
    QPointer<CustomLinkTextField> m_contactLinkField;
};

// The About window, titled "About": the About page in a dialog of a fixed
// size that can be neither resized, maximised nor minimised.
class AboutWindow final : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(WindowHub& hub, QWidget* parent = nullptr);
    ~AboutWindow() override;

    AboutViewController* aboutViewController() const { return m_page; }
    // Shows the window in front.
    void showWindow();

private:
    QPointer<AboutViewController> m_page;
};

// "Version 1.0": the version line of the bundle's short version.
QString versionLine();
// The maker's contact page: "<site>app/contact/", or "<site>ar/app/contact/"
// right to left.
QString contactURL(bool rightToLeft);

} // namespace qm
