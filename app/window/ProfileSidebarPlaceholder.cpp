/*
 * Builds a minimal profile sidebar: a themed list view with a visual-effect backdrop, a header
 * with an image and a title, and a list that shows only the hub's selected profile. A local
 * delegate paints each row at a fixed size and draws a rounded highlight behind the selected row.
 * The constructor fills the list once, then registers main-thread observers. Profile, activation,
 * sync and shared-data notifications rebuild the list, and a scene change gives the list the focus
 * again. The observations are kept in m_observations for the sidebar's lifetime.
 */
#include "app/window/ProfileSidebarPlaceholder.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ControlsHub.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/SystemPalette.h"
#include "app/controls/ThemedViews.h"
#include "app/controls/VisualEffectView.h"
#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/window/FirstResponderFilter.h"
#include "app/window/MainThreadObserver.h"
#include "app/window/WindowNotifications.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qm {
namespace {

// Every row reports this height. With setUniformItemSizes on the list, the list can take one row's
// hint for all rows.
constexpr int kRowHeight = 28;
// This value is both the delegate's width hint and the sidebar's minimum width, so a row never
// asks for more width than the sidebar allows.
constexpr int kSidebarMinimumWidth = 200;

// A sidebar row: the selected one on the accent, the others in the text
// colour of the sidebar (light or dark).
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The option and index are ignored, so every row asks for 200 by 28 whatever its text or font.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {kSidebarMinimumWidth, kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Insets the row 10 px on each side and 1 px above and below, which keeps the highlight
        // clear of the list edges. For example, a rect at (0,0) sized 200x28 becomes one at (10,1)
        // sized 180x26.
        const QRectF row = QRectF(option.rect).adjusted(10, 1, -10, -1);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            // The row counts as focused when either the item's state has the focus flag or the
            // list widget itself has the focus. This way the selected row keeps the accent while
            // the list is focused even if the item flag is not set.
            const bool focused = option.state & QStyle::State_HasFocus ||
                                 (option.widget && option.widget->hasFocus());
            // When focused, the row uses the system selected-content colour with white text.
            // Otherwise it uses the unemphasized cell colour with the palette's window text.
            painter->fillPath(shape, focused ? systemColor(SystemColor::selectedContentBackground)
                                             : CustomColor::unemphasizedCellBackgroundColor());
            painter->setPen(focused ? systemColor(SystemColor::white)
                                    : option.palette.color(QPalette::WindowText));
        } else {
            painter->setPen(option.palette.color(QPalette::WindowText));
        }
        painter->setFont(option.font);
        // In right-to-left layouts the name is aligned to the right edge.
        const Qt::Alignment side =
            option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        // The text gets a further 10 px inset inside the highlight, so it starts 20 px from the
        // list's edge.
        painter->drawText(row.adjusted(10, 0, -10, 0), Qt::AlignVCenter | side,
                          index.data(Qt::DisplayRole).toString());
        // Restores the painter, undoing the antialiasing hint, pen and font set above, so later
        // painting starts from the painter's earlier state.
        painter->restore();
    }
};

} // namespace

ProfileSidebarPlaceholder::ProfileSidebarPlaceholder(AppController& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("profileViewController"));
    // Keeps the sidebar at least as wide as the rows' size hint.
    setMinimumWidth(kSidebarMinimumWidth);

    auto* listView = new ProfileListView;
    m_listView = listView;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(listView);
    // The visual-effect view fills the list view with zero margins, and everything else is laid
    // out on top of it.
    auto* fill = new QVBoxLayout(listView);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* material = new VisualEffectView;
    fill->addWidget(material);
    // The material, image and title are handed to the list view's fields before setupColors runs
    // at the end of this block.
    listView->profileVisualEffectView = material;

    auto* layout = new QVBoxLayout(material);
    layout->setContentsMargins(0, 24, 0, 14);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 4);
    header->setSpacing(6);
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("profilesImageView"));
    auto* title = new QLabel(localized("Profiles"));
    title->setObjectName(QStringLiteral("titleHeaderLabel"));
    title->setFont(CustomFont::fontWithSizeAndWeight(11, FontWeight::semibold));
    header->addWidget(image);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);
    listView->profilesImageView = image;
    listView->titleHeaderLabel = title;

    auto* table = new QListWidget;
    m_profileTableView = table;
    table->setObjectName(QStringLiteral("tableView"));
    // Gives the list the profile-table responder role, so the focus rule treats it as the profile
    // table.
    setResponderRole(table, responder_role::kProfileTableView);
    table->setFrameShape(QFrame::NoFrame);
    table->setFocusPolicy(Qt::StrongFocus);
    table->setItemDelegate(new SidebarRowDelegate(table));
    table->setUniformItemSizes(true);
    table->setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::regular));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the widget nor its viewport fills its background, so the material behind shows
    // through the list.
    table->viewport()->setAutoFillBackground(false);
    table->setAutoFillBackground(false);
    table->setAccessibleName(localized("Profiles"));
    layout->addWidget(table, 1);
    // Called only after the header and list are in place and assigned to the list view.
    listView->setupColors();

    // Fills the list once now, because the observers below only react to later changes.
    reloadProfiles();
    // Each of the four notifications runs the same handler, which rebuilds the list from the hub.
    for (const auto name : {notifications::kProfileUpdate, notifications::kProfileActivation,
                            notifications::kSyncChanges, notifications::kSharedDataUpdate}) {
        m_observations.push_back(
            observeOnMainThread(name, this, [this](const auto&) { reloadProfiles(); }));
    }
    m_observations.push_back(
        observeOnMainThread(notifications::kSceneChanged, this, [this](const auto&) {
            // m_profileTableView is a QPointer, so this check skips the focus call once the list
            // widget is gone.
            if (m_profileTableView) {
                m_profileTableView->setFocus(Qt::OtherFocusReason);
            }
        }));
}

ProfileSidebarPlaceholder::~ProfileSidebarPlaceholder() = default;

void ProfileSidebarPlaceholder::reloadProfiles()
{
    // Clears first, so a hub with no selected profile leaves the list empty.
    m_profileTableView->clear();
    const auto profile = m_hub.selectedProfile();
    if (!profile) {
        return;
    }
    // A profile without a name still gets a row, shown with empty text. Selecting row 0 makes the
    // delegate draw it highlighted.
    m_profileTableView->addItem(QString::fromStdString(profile->name().value_or("")));
    m_profileTableView->setCurrentRow(0);
}

} // namespace qm
