#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QWidget>
#include <vector>

namespace qm {

// The layout of a preferences page: rows of a right-aligned title and its
// control, at the top leading corner of the page with the window's margins.
// Mirrors itself right to left with the application.
class PreferencePageLayout {
public:
    explicit PreferencePageLayout(QWidget& page);

    // A row with a title (the English key; empty for none) and its control.
    void addRow(const char* title, QWidget* control);
    void addRow(const char* title, QLayout* controls);
    // A line of explanatory text across the page.
    void addNote(const char* text);
    QFormLayout& form() { return *m_form; }

private:
    QFormLayout* m_form;
};

// Gives the title column of every page's rows the width of the widest title,
// so that the controls of all the pages start on one line.
void shareLabelColumn(const std::vector<QWidget*>& pages);

// A check box with the object name (its outlet) and its title's key.
QCheckBox* makeCheckBox(const char* objectName, const char* title);

} // namespace qm
