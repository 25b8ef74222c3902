/*
 * Tests how rule rows and website rows of the rules editor are painted, measured and described.
 * Rows are either painted into a plain image over a known fill or grabbed from the live list.
 * Areas of pixels are then searched for a colour within a tolerance. The fixture works out where a
 * row's image, name and kind fall from the cell's layout constants. Other tests call the cells'
 * and models' static helpers directly: colours, image names, selection geometry, cut names with
 * their tool tips, accessible descriptions and decoded website entries. ScopedAppearance switches
 * between light and dark for the length of a scope.
 */
#include "EditorTestSupport.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/SystemPalette.h"
#include "app/rules-editor/CustomRuleCell.h"
#include "app/rules-editor/DomainCell.h"
#include "app/rules-editor/DomainListModel.h"
#include "app/rules-editor/FittedText.h"
#include "app/rules-editor/RowViews.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/core/DetailPresentation.h"
#include "app/shell/ApplicationLanguage.h"

#include <QFontMetricsF>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace {

using qm::BackgroundStyle;
using qm::BlockerAction;
using qm::CustomColor;
using qm::CustomRuleCell;
using qmtest::ScopedAppearance;

// Whether some pixel of the area has the colour.
bool areaHasColor(const QImage& image, const QRect& area, const QColor& color, int tolerance = 8)
{
    // The area is given in logical pixels and scaled by the image's ratio. With a ratio of 2, the
    // area (10,4)-(20,8) becomes pixels (20,8)-(40,16), with both corners included.
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                       QPoint(qRound(area.right() * ratio), qRound(area.bottom() * ratio)));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            // Returns at the first pixel within tolerance of the colour. An empty area is never
            // entered and gives false.
            if (qmtest::sameColor(image.pixelColor(x, y), color, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// Blends a possibly translucent colour over the background into the opaque colour a grab would
// hold. White at alpha 0.5 over black gives a mid grey of 0.5 in each channel.
QColor opaque(QColor color, const QColor& background)
{
    const double alpha = color.alphaF();
    return QColor::fromRgbF(
        static_cast<float>(color.redF() * alpha + background.redF() * (1 - alpha)),
        static_cast<float>(color.greenF() * alpha + background.greenF() * (1 - alpha)),
        static_cast<float>(color.blueF() * alpha + background.blueF() * (1 - alpha)));
}

TEST(CustomRuleCellTest, RowsTakeTheirColoursFromTheStyleAndTheAction)
{
    // Expected colours are read inside the scoped appearance, because the current colours follow
    // light or dark.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        const QColor normalName =
            dark ? CustomColor::currentWhiteColor() : CustomColor::currentBlackColor();
        const struct {
            BackgroundStyle style;
            BlockerAction action;
            QColor name;
            // An empty kind means no kind colour is given, as expected for the action value that
            // names no listed kind.
            std::optional<QColor> kind;
        } cases[] = {
            {BackgroundStyle::normal, BlockerAction::blockContent, normalName,
             CustomColor::blockColor()},
            {BackgroundStyle::normal, BlockerAction::hideContent, normalName,
             CustomColor::hideColor()},
            {BackgroundStyle::normal, BlockerAction::allowWebsites, normalName,
             CustomColor::allowColor()},
            {BackgroundStyle::normal, BlockerAction::stripCookies, normalName,
             CustomColor::stripColor()},
            {BackgroundStyle::normal, BlockerAction::blockWebsites, normalName,
             CustomColor::blockColor()},
            {BackgroundStyle::normal, BlockerAction::allowContent, normalName,
             CustomColor::allowColor()},
            {BackgroundStyle::normal, BlockerAction::secureWebsites, normalName,
             CustomColor::secureColor()},
            {BackgroundStyle::normal, BlockerAction::secureContent, normalName,
             CustomColor::secureColor()},
            {BackgroundStyle::normal, static_cast<BlockerAction>(9), normalName, std::nullopt},
            {BackgroundStyle::emphasized, BlockerAction::hideContent, QColor(Qt::white),
             CustomColor::currentSecondaryLabelColor()},
            {BackgroundStyle::raised, BlockerAction::hideContent, CustomColor::currentWhiteColor(),
             CustomColor::currentSecondaryLabelColor()},
        };
        for (const auto& test : cases) {
            // The trace prints the style and the action as numbers, since the action value outside
            // the listed kinds has no name.
            SCOPED_TRACE(std::to_string(static_cast<int>(test.style)) + " " +
                         std::to_string(qm::rawValue(test.action)));
            // Colours come from the style and the action alone, with no row being painted.
            const auto colors = CustomRuleCell::colors(test.style, test.action);
            EXPECT_EQ(colors.name, test.name);
            EXPECT_EQ(colors.kind, test.kind);
        }
    }
    // The image name depends on the active state and on whether the style is emphasized, which
    // adds "_selected".
    EXPECT_EQ(CustomRuleCell::stateImageName(true, BackgroundStyle::normal), "active");
    EXPECT_EQ(CustomRuleCell::stateImageName(false, BackgroundStyle::normal), "inactive");
    EXPECT_EQ(CustomRuleCell::stateImageName(true, BackgroundStyle::emphasized), "active_selected");
    EXPECT_EQ(CustomRuleCell::stateImageName(false, BackgroundStyle::emphasized),
              "inactive_selected");
}

TEST(CustomRuleCellTest, TheSelectionIsAnInsetRoundedRectangle)
{
    // Example: the row (0, 60, 220, 60) gives (15, 62, 190, 58). It is inset 15 on each side (220
    // - 30 = 190), and the top moves down 2 while the bottom stays at 119.
    EXPECT_EQ(qm::CustomRuleRowView::selectionRect(QRectF(0, 60, 220, 60)),
              QRectF(15, 62, 190, 58));
}

// A model of one rule of the name.
std::unique_ptr<qm::RuleListModel> oneRule(const QString& name)
{
    // An active cookie-stripping rule with the given name, alone in a fresh model.
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setRuleName(name.toStdString());
    rule->setAction(BlockerAction::stripCookies);
    rule->setActive(1);
    auto model = std::make_unique<qm::RuleListModel>();
    model->setRules({rule});
    return model;
}

// A selected row of the list, 300 wide.
QStyleOptionViewItem selectedRowOption(Qt::LayoutDirection direction, bool emphasized)
{
    QStyleOptionViewItem option;
    // The row is 300 wide and exactly the cell's row height, starting at the origin.
    option.rect = QRect(0, 0, 300, CustomRuleCell::kRowHeight);
    option.direction = direction;
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    // State_Active is added when emphasized and removed otherwise, which stands for the list being
    // focused or not.
    option.state.setFlag(QStyle::State_Active, emphasized);
    return option;
}

// The row as the cell paints it over the background.
QImage paintedRow(const QStyleOptionViewItem& option, const QModelIndex& index,
                  const QColor& background)
{
    // The image is filled first, so any pixel the cell leaves untouched keeps the exact fill
    // colour. It has no device ratio, so its pixels are the option's coordinates.
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    // A temporary cell paints the row once, and the painter draws straight into the image.
    CustomRuleCell().paint(&painter, option, index);
    return image;
}

// The first and last columns of the area where a pixel differs from the fill.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area, const QColor& fill)
{
    // Like the widget version, it returns (image width, -1) when nothing differs. It allows a
    // tolerance of 2 so that near-equal fill pixels do not count as ink.
    int first = image.width();
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!qmtest::sameColor(image.pixelColor(x, y), fill, 2)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

TEST(CustomRuleCellTest, ACutNameEndsInsideTheSelection)
{
    // Green is in no row: what the row leaves green lies outside it.
    const QColor background(0, 255, 0);
    constexpr int kPadding = 6;
    constexpr int kCornerRadius = 10;
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // One Latin name and one mixing Arabic with a Latin host, both long enough to be cut,
            // as the next assert confirms.
            for (const QString& name :
                 {QStringLiteral("Strip cookies of trackers and of their partners"),
                  QStringLiteral("إزالة كوكيز tracker.example وشركائه في الإعلانات")}) {
                SCOPED_TRACE(
                    name.toStdString() + (dark ? ", dark" : ", light") +
                    (direction == Qt::LeftToRight ? ", left to right" : ", right to left"));
                const auto model = oneRule(name);
                const QModelIndex index = model->index(0);
                // A tool tip is returned only for a cut name, so a non-empty result proves that
                // cutting happens here.
                ASSERT_NE(CustomRuleCell::toolTip(selectedRowOption(direction, true), index),
                          std::nullopt)
                    << "the name is cut";
                for (const bool emphasized : {true, false}) {
                    const auto option = selectedRowOption(direction, emphasized);
                    const QImage row = paintedRow(option, index, background);
                    // toAlignedRect rounds outward to the integer rectangle that covers the
                    // rounded selection.
                    const QRect selection =
                        qm::CustomRuleRowView::selectionRect(option.rect).toAlignedRect();
                    // The one-pixel margin allows for anti-aliasing along the selection's edge.
                    const QRect outside = selection.adjusted(-1, -1, 1, 1);
                    for (int y = 0; y < row.height(); ++y) {
                        for (int x = 0; x < row.width(); ++x) {
                            if (!outside.contains(x, y)) {
                                // Every pixel outside that margin must still be the exact green
                                // fill, so nothing of the row is painted beyond its selection.
                                ASSERT_EQ(row.pixelColor(x, y), background)
                                    << "drawn at " << x << "," << y << ", emphasized "
                                    << emphasized;
                            }
                        }
                    }
                    // Only emphasized rows go on to the text-bounds check.
                    if (!emphasized) {
                        continue;
                    }
                    // The text, in the rows between the selection's
                    // rounded corners, from the state image's far side to
                    // the selection's far edge.
                    const QRect text = QStyle::visualRect(
                        direction, option.rect,
                        QRect(QPoint(CustomRuleCell::kImageLeading + CustomRuleCell::kImageSize + 2,
                                     selection.top() + kCornerRadius),
                              QPoint(option.rect.right(), selection.bottom() - kCornerRadius)));
                    // The selection's own fill is sampled near its top centre, so text ink is
                    // measured against it rather than against the green.
                    const QColor fill = row.pixelColor(selection.center().x(), selection.top() + 3);
                    const auto [first, last] = inkColumns(row, text & selection, fill);
                    // The cut text must end at least kPadding inside both edges of the selection.
                    EXPECT_GE(first, selection.left() + kPadding);
                    EXPECT_LE(last, selection.right() - kPadding);
                }
            }
        }
    }
}

class RuleRowsTest : public qmtest::EditorTest {
protected:
    // The rectangle the live table gives the row's first column.
    QRect rowRect(int row) { return list().tableView()->visualRect(list().model()->index(row, 0)); }
    QRect imageRect(int row)
    {
        // The image is centred vertically. If a row were 60 high and the image 20, the image would
        // start 20 below the row's top.
        const QRect bounds = rowRect(row);
        return {bounds.left() + CustomRuleCell::kImageLeading,
                bounds.top() + (bounds.height() - CustomRuleCell::kImageSize) / 2,
                CustomRuleCell::kImageSize, CustomRuleCell::kImageSize};
    }
    QRect nameRect(int row)
    {
        // The name occupies the upper half of the row, 4 pixels below its top and 120 wide.
        const QRect bounds = rowRect(row);
        return {bounds.left() + CustomRuleCell::kTextLeading, bounds.top() + 4, 120,
                bounds.height() / 2 - 4};
    }
    QRect kindRect(int row)
    {
        // The kind occupies the lower half, starting at the row's vertical centre.
        const QRect bounds = rowRect(row);
        return {bounds.left() + CustomRuleCell::kTextLeading, bounds.center().y(), 120,
                bounds.height() / 2 - 4};
    }
    // Grabs the list's viewport as it is drawn now, selection included.
    QImage drawnRows() { return list().tableView()->viewport()->grab().toImage(); }
};

TEST_F(RuleRowsTest, AFocusedSelectedRowShowsAWhiteNameAndTheSelectedImages)
{
    // The second rule is disabled and hides content, so its state image and kind colour differ
    // from the first rule's.
    addRules(kProfileID, {{"on", "Enabled rule"},
                          {"off", "Disabled rule", BlockerAction::hideContent, "ads", false}});
    showPage();
    // The window must be active so the selection is drawn emphasized.
    m_page->activateWindow();
    ASSERT_TRUE(qmtest::waitUntil([&] { return m_page->isActiveWindow(); }));
    list().tableView()->setFocus();
    // The first row starts selected on a freshly shown page.
    ASSERT_EQ(selectedRow(), 0);

    QImage rows = drawnRows();
    const QColor selection = qm::systemColor(qm::SystemColor::selectedContentBackground);
    EXPECT_TRUE(areaHasColor(rows, nameRect(0), Qt::white, 2));
    EXPECT_TRUE(areaHasColor(rows, imageRect(0), Qt::white, 2)) << "active_selected";
    EXPECT_TRUE(areaHasColor(rows, imageRect(0), selection, 2));
    EXPECT_FALSE(areaHasColor(rows, nameRect(1), Qt::white, 2));
    EXPECT_TRUE(areaHasColor(rows, nameRect(1), CustomColor::currentBlackColor(), 30));
    EXPECT_TRUE(areaHasColor(rows, kindRect(1), CustomColor::hideColor(), 30));
    EXPECT_TRUE(areaHasColor(rows, imageRect(1), QColor(0x8E, 0x8E, 0x93), 30)) << "inactive";

    // Selecting row 1 moves the emphasis, so the two rows swap their white name and their selected
    // state images.
    list().tableView()->selectRow(1);
    rows = drawnRows();
    EXPECT_TRUE(areaHasColor(rows, nameRect(1), Qt::white, 2));
    EXPECT_FALSE(areaHasColor(rows, imageRect(1), QColor(0x8E, 0x8E, 0x93), 30))
        << "inactive_selected";
    EXPECT_FALSE(areaHasColor(rows, nameRect(0), Qt::white, 2));
    EXPECT_TRUE(areaHasColor(rows, imageRect(0), QColor(0x30, 0xC0, 0x58), 30)) << "active";
}

TEST_F(RuleRowsTest, AnAppearanceChangeRecoloursTheRowsWithoutAReload)
{
    addRules(kProfileID, {{"r1", "Newest"}, {"r2", "Block rule"}});
    showPage();
    // The hub's database use count is recorded before the switch. An unchanged count afterwards
    // shows that the rows were repainted without being reloaded.
    const int uses = m_hub->databaseUses();
    const QColor lightKind = CustomColor::blockColor();
    EXPECT_TRUE(areaHasColor(drawnRows(), kindRect(1), lightKind, 30));

    // Dark appearance stays in force until the end of the test.
    const ScopedAppearance dark(true);
    settle();
    const QImage rows = drawnRows();
    const QColor background = CustomColor::backgroundColor();
    EXPECT_TRUE(areaHasColor(rows, kindRect(1), CustomColor::blockColor(), 30));
    EXPECT_FALSE(areaHasColor(rows, kindRect(1), lightKind, 30));
    // The expected name colour is blended over the background first, because the grab holds only
    // composited opaque colours.
    EXPECT_TRUE(
        areaHasColor(rows, nameRect(1), opaque(CustomColor::currentWhiteColor(), background), 30));
    EXPECT_EQ(m_hub->databaseUses(), uses);
}

TEST(RuleListModelTest, ScreenReadersHearEachRowsKindWithItsState)
{
    const struct {
        BlockerAction action;
        std::int64_t active;
        const char* heard;
    } cases[] = {
        {BlockerAction::blockContent, 1, "Block Content, Enabled"},
        {BlockerAction::hideContent, 0, "Hide Content, Disabled"},
        {BlockerAction::allowWebsites, 1, "Allow Websites, Enabled"},
        {static_cast<BlockerAction>(0), 1, "Enabled"},
    };
    std::vector<qm::CustomRulePtr> rules;
    for (const auto& c : cases) {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setAction(c.action);
        rule->setActive(c.active);
        rules.push_back(rule);
    }
    qm::RuleListModel model;
    model.setRules(rules);
    // Each row's accessible description is compared with the kind name and state it is expected to
    // read.
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        EXPECT_EQ(model.index(row, 0).data(Qt::AccessibleDescriptionRole).toString(),
                  QString::fromLatin1(cases[row].heard))
            << row;
    }
}

// A name of megabytes is laid out and read to a screen reader cut, as in the
// pane; the new rule's name is in the interface's language.
TEST(RuleListModelTest, RowsShowTheNameAsThePaneDoes)
{
    // A name of 4 << 20 characters, about four million, must come back cut to kShownTextLength
    // characters followed by an ellipsis.
    const auto limit = qm::kShownTextLength;
    const struct {
        std::string name;
        QString shown;
    } cases[] = {
        {std::string(std::size_t{4} << 20, 'a'),
         QString(static_cast<qsizetype>(limit), QLatin1Char('a')) + QChar(0x2026)},
        {"A rule", QStringLiteral("A rule")},
        {"new custom rule", qm::localized("New Custom Rule")},
    };
    std::vector<qm::CustomRulePtr> rules;
    for (const auto& c : cases) {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleName(c.name);
        rules.push_back(rule);
    }
    qm::RuleListModel model;
    model.setRules(rules);
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const QString shown = model.index(row, 0).data(Qt::DisplayRole).toString();
        // Compared whole, printed by its length: megabytes would flood the log.
        EXPECT_TRUE(shown == cases[row].shown) << row << ": " << shown.size() << " characters";
    }
}

TEST(DomainListModelTest, EntriesShowTheirHostDecodedAndWhetherSubdomainsCount)
{
    const struct {
        const char* entry;
        const char* name;
        bool includeSubdomains;
    } cases[] = {
        {"example.com", "example.com", false},
        {"*example.com", "example.com", true},
        {"*xn--bcher-kva.de", "bücher.de", true},
        {"xn--bcher-kva.de", "bücher.de", false},
        {"*", "", true},
        {"", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.entry);
        EXPECT_EQ(
            qm::DomainListModel::shownEntry(test.entry),
            (qm::DomainListModel::Shown{QString::fromUtf8(test.name), test.includeSubdomains}));
    }
    qm::DomainListModel model;
    model.setEntries({"*xn--bcher-kva.de"});
    EXPECT_EQ(model.data(model.index(0, 0), qm::DomainListModel::UrlRole).toString(),
              QString::fromUtf8("http://bücher.de"));
}

TEST_F(RuleRowsTest, WebsiteRowsAreLinksInThePaneAndLabelsInTheForm)
{
    qm::DomainListModel model;
    model.setEntries({"*example.com", "example.org"});
    QListView view;
    view.setModel(&model);
    // The view owns the cell as its parent, and HostLinks::open makes the names clickable links.
    view.setItemDelegate(new qm::DomainCell(*m_hub, qm::DomainCell::HostLinks::open, &view));
    view.resize(300, 100);
    view.show();
    const auto drawnName = [&](int row) {
        const QImage image = view.viewport()->grab().toImage();
        const QRect bounds = view.visualRect(model.index(row, 0));
        // The name region is 80 wide and inset 3 from the top and bottom, clipped to the grabbed
        // image.
        return QRect(bounds.left() + qm::DomainCell::kNameLeading, bounds.top() + 3, 80,
                     bounds.height() - 6)
            .intersected(image.rect());
    };
    const auto image = [&] { return view.viewport()->grab().toImage(); };

    EXPECT_TRUE(areaHasColor(image(), drawnName(0), CustomColor::urlColor(), 30));
    // With crAdd set, the same cell draws names in the label colour instead of the link colour.
    m_hub->setCrAdd(true);
    view.viewport()->update();
    EXPECT_FALSE(areaHasColor(image(), drawnName(0), CustomColor::urlColor(), 30));
    EXPECT_TRUE(areaHasColor(image(), drawnName(0),
                             opaque(CustomColor::currentLabelColor(), Qt::white), 40));
    EXPECT_EQ(qm::DomainCell::subdomainImage(true, BackgroundStyle::emphasized),
              "subdomains_on_selected");
    EXPECT_EQ(qm::DomainCell::subdomainImage(false, BackgroundStyle::normal), "subdomains_off");
}

TEST_F(RuleRowsTest, AClickOnAWebsiteOpensItsLinkThroughTheHub)
{
    // The scoped access records every URL that the hub is asked to open.
    qmtest::ScopedHubAccess access;
    qm::DomainListModel model;
    model.setEntries({"*xn--bcher-kva.de"});
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new qm::DomainCell(*m_hub, qm::DomainCell::HostLinks::open, &view));
    view.resize(300, 100);
    view.show();
    const QRect bounds = view.visualRect(model.index(0, 0));
    const QPoint onName(bounds.left() + qm::DomainCell::kNameLeading + 4, bounds.center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onName);
    // The second click, 10 pixels from the row's right end, must open nothing, so exactly one URL
    // is expected.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(bounds.right() - 10, bounds.center().y()));
    EXPECT_EQ(access.access().openedURLs, (std::vector<std::string>{"http://bücher.de"}));
}

} // namespace

namespace {

// A row of the given width for the cell's measures.
QStyleOptionViewItem rowOption(int width, Qt::LayoutDirection direction = Qt::LeftToRight)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, qm::DomainCell::kRowHeight);
    option.direction = direction;
    return option;
}

// The width a website row needs to show the host whole (room before the
// image), measured as the text is drawn.
int domainRowWidthFor(const QString& host)
{
    // Measured with the font the row draws with, rounded up so a fractional width such as 101.3
    // needs 102. The room before the image, the image and the space after it are then added.
    const QFont font = qm::CustomFont::fontWithSizeAndWeight(13.5, qm::FontWeight::regular);
    const int text = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(host)));
    return text + qm::DomainCell::kNameLeading + qm::DomainCell::kImageTrailing +
           qm::DomainCell::kImageSize;
}

TEST(FittedTextTest, ATextIsCutOnlyWhenItDoesNotFit)
{
    const QFont font = qm::CustomFont::fontWithSizeAndWeight(13.5, qm::FontWeight::medium);
    const QString name = QStringLiteral("Block the trackers of every news site");
    const double width = QFontMetricsF(font).horizontalAdvance(name);
    // At its exact width the name is shown whole and uncut, with no tip. At half the width it ends
    // in an ellipsis, and the tip gives the whole name.
    EXPECT_EQ(qm::fitText(name, font, width).shown, name);
    EXPECT_FALSE(qm::fitText(name, font, width).cut);
    EXPECT_EQ(qm::wholeTextTip(name, font, width), std::nullopt);
    const auto cut = qm::fitText(name, font, width / 2);
    EXPECT_TRUE(cut.cut);
    EXPECT_TRUE(cut.shown.endsWith(QChar(0x2026))) << cut.shown.toStdString();
    EXPECT_EQ(qm::wholeTextTip(name, font, width / 2), name);
}

TEST_F(RuleRowsTest, AWebsiteRowShowsTheWholeHostWheneverItHasTheRoom)
{
    // Hosts of many widths, so that some end on a fraction of a pixel.
    for (const char* host : {"news.example.com", "example.org", "shop.example.co.uk",
                             "images.example.net", "a.example.com", "mail.example.io"}) {
        const QString name = QString::fromLatin1(host);
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // A row exactly as wide as the host needs must show it whole in both directions, even
            // when the text ends partway through a pixel.
            const auto option = rowOption(domainRowWidthFor(name), direction);
            EXPECT_EQ(qm::DomainCell::shownName(option, name), name) << host;
            qm::DomainListModel model;
            model.setEntries({std::string(host)});
            EXPECT_EQ(qm::DomainCell::toolTip(option, model.index(0)), std::nullopt) << host;
        }
    }
    qm::DomainListModel model;
    model.setEntries({"news.example.com"});
    // Twenty pixels narrower, the host is cut, and the tool tip offers it whole.
    const auto narrow = rowOption(domainRowWidthFor(QStringLiteral("news.example.com")) - 20);
    EXPECT_NE(qm::DomainCell::shownName(narrow, QStringLiteral("news.example.com")),
              QStringLiteral("news.example.com"));
    EXPECT_EQ(qm::DomainCell::toolTip(narrow, model.index(0)), QStringLiteral("news.example.com"));
}

TEST_F(RuleRowsTest, ARuleNameCutInTheListIsWholeInTheRowsToolTip)
{
    qm::RuleListModel model;
    // addRules returns the stored rules, which fill the model directly.
    model.setRules(
        addRules(kProfileID, {{"r1", "A rule whose name is far too long for the list"}}));
    const QModelIndex index = model.index(0);
    // At 220 wide the long name is cut, so its tip holds the whole name. At 900 it fits, and there
    // is no tip.
    EXPECT_EQ(CustomRuleCell::toolTip(rowOption(220), index),
              QStringLiteral("A rule whose name is far too long for the list"));
    EXPECT_EQ(CustomRuleCell::toolTip(rowOption(900), index), std::nullopt);
}

} // namespace
