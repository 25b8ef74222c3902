#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;

namespace qm {

// The common measures of the detail pane's pages.
inline constexpr QMargins kPageMargins{36, 26, 36, 24};
inline constexpr int kPageTitleSpacing = 14;
inline constexpr int kRowPadding = 14;
inline constexpr int kRowSpacing = 28;

// The hairline between two rows of a page, in the separator colour of the
// application's appearance.
class PageSeparator final : public QWidget {
    Q_OBJECT

public:
    explicit PageSeparator(QWidget* parent = nullptr);
    ~PageSeparator() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The scroll view a page's content sits in: no frame, the page's own
// background, its clip view playing the platform's in the focus rule.
QScrollArea* makePageScrollView(QWidget* content);

// Drawn controls of the window take the focus from Tab alone (with full
// keyboard access), never from a click: a click leaves the focus where it is.
void takeTabFocusOnly(QWidget& control);

} // namespace qm
