/*
 * Builds two widget trees for screenshots from the application's own controls. The first is a
 * 1040×640 window whose split view holds a profile sidebar and a detail pane of switches, buttons,
 * drawn controls, rule-action colours, a rule form, a banner and links; the second is a popover
 * with a title, a switch and a button. English texts pass through localized, and image names and
 * text alignment follow the application's layout direction. Each builder registers named probe
 * points with the ProbeRecorder as lambdas that compute the point from the widget's current size,
 * so a point follows the final layout. The caller owns the returned top widget, and every child is
 * held through layouts.
 */
#include "tools/screenshots/ControlsGallery.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ButtonControl.h"
#include "app/controls/ControlsHub.h"
#include "app/controls/CustomButtonControl.h"
#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomLinkTextField.h"
#include "app/controls/CustomSearchField.h"
#include "app/controls/CustomSplitView.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/CustomTextField.h"
#include "app/controls/LinkControl.h"
#include "app/controls/MenuButtonControl.h"
#include "app/controls/NamedImage.h"
#include "app/controls/Popover.h"
#include "app/controls/PopoverView.h"
#include "app/controls/SidebarFrame.h"
#include "app/controls/SystemPalette.h"
#include "app/controls/ThemedViews.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/AttributedLabel.h"
#include "app/shell/AttributedString.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qm::screenshots {
namespace {

// Read at each call, so the direction set on the application before building decides every
// mirrored choice.
bool rightToLeft()
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

// Right-to-left layouts load the "_ar" variant of an image, so "cr_blocker" becomes
// "cr_blocker_ar".
QString imageName(const char* name)
{
    return QString::fromLatin1(name) + (rightToLeft() ? QStringLiteral("_ar") : QString());
}

// The English text is localized before display; without a parent, the label is taken over by the
// layout it is added to.
QLabel* textLabel(const char* english, double size, double weight, QWidget* parent = nullptr)
{
    auto* label = new QLabel(localized(english), parent);
    label->setFont(CustomFont::fontWithSizeAndWeight(size, weight));
    return label;
}

// A row of the profile list: the selected one on the accent.
class SidebarRow final : public QWidget {
public:
    // The fixed 28 px height keeps every row the same size in the list.
    SidebarRow(const QString& text, bool selected)
        : m_text(text)
        , m_selected(selected)
    {
        setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::regular));
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insets of 8 px at the sides and 1 px at the top and bottom keep a selected row's rounded
        // fill off the edges and off neighbouring rows.
        const QRectF row = QRectF(rect()).adjusted(8, 1, -8, -1);
        if (m_selected) {
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            painter.fillPath(shape, systemColor(SystemColor::selectedContentBackground));
        }
        // Unselected text is dark only when the appearance is light and sidebarAppearance is not
        // 2; otherwise it is white, and a selected row always takes white on the accent.
        const bool lightSidebar = !ApplicationAppearance::instance().isDark() &&
                                  ControlsHub::instance().sidebarAppearance() != 2;
        painter.setPen(m_selected     ? QColor(255, 255, 255)
                       : lightSidebar ? CustomColor::currentBlackColor()
                                      : CustomColor::currentWhiteColor());
        // The text sits a further 10 px inside the row and its alignment flips for right-to-left
        // layouts.
        painter.drawText(row.adjusted(10, 0, -10, 0),
                         Qt::AlignVCenter | (rightToLeft() ? Qt::AlignRight : Qt::AlignLeft),
                         m_text);
    }

private:
    QString m_text;
    bool m_selected;
};

// buildSidebarFrame returns the layout the rows go into; the rows come first, then a stretch, so
// the New Profile button sits at the bottom.
QWidget* makeSidebar(ProbeRecorder& probes)
{
    auto* sidebar = new ProfileListView;
    sidebar->setMinimumWidth(210);
    auto* layout = buildSidebarFrame(*sidebar, textLabel("Profiles", 11, FontWeight::semibold));
    QWidget* material = sidebar->profileVisualEffectView;

    layout->addWidget(new SidebarRow(localized("Default Profile"), true));
    layout->addWidget(new SidebarRow(localized("New Profile"), false));
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    auto* add = new CustomProfileButton(localized("New Profile"));
    add->setFixedHeight(26);
    add->setFont(CustomFont::fontWithSizeAndWeight(12, FontWeight::medium));
    buttons->addWidget(add);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The "sidebar-material" probe is the effect view's horizontal middle, 70 px above its bottom,
    // worked out when the probe is read.
    probes.add(QStringLiteral("sidebar-material"), material,
               [material] { return QPoint(material->width() / 2, material->height() - 70); });
    return sidebar;
}

// One switch of the option page: its name and description beside it.
void addOptionRow(OptionView& view, QVBoxLayout& page, const char* name, const char* description,
                  bool on)
{
    // The name and description share the stretching column, while the switch keeps its own size at
    // the top of the row.
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameLabel = textLabel(name, 16, FontWeight::regular);
    auto* descriptionField = new CustomTextField(localized(description));
    descriptionField->setFont(CustomFont::fontWithSizeAndWeight(14, FontWeight::regular));
    texts->addWidget(nameLabel);
    texts->addWidget(descriptionField);
    row->addLayout(texts, 1);
    auto* control = new CustomSwitch;
    control->setAccessibleName(localized(name));
    // The switch gets an action that does nothing; it is here only to be drawn.
    control->setAction([] {});
    control->setChecked(on);
    row->addWidget(control, 0, Qt::AlignTop);
    page.addLayout(row);
    // rows keeps each row's three widgets in the order added; makeOptionPage reads rows.front() as
    // the Block Ads switch.
    view.rows.push_back({nameLabel, descriptionField, control});
}

QWidget* makeOptionPage(ProbeRecorder& probes)
{
    auto* page = new OptionView;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* title = textLabel("Ads and Trackers", 17, FontWeight::semibold);
    layout->addWidget(title);
    page->titleTextField = title;
    addOptionRow(*page, *layout, "Block Ads", "Prevents the loading of advertisements.", true);
    addOptionRow(*page, *layout, "Hide Ads",
                 "Removes text-based advertisements and the frames of blocked advertisements.",
                 false);
    addOptionRow(*page, *layout, "Block Trackers",
                 "Prevents the loading of web resources that track you.", true);

    // This must come after the rows are added, because front() needs a non-empty list; the first
    // row is Block Ads.
    CustomSwitch* first = page->rows.front().control;
    // The track probe sits 6 px in from the switch's leading edge, mirrored for right-to-left: for
    // a switch 40 px wide it is x = 6, or x = 34 in right-to-left.
    probes.add(QStringLiteral("switch-track"), first, [first] {
        return QPoint(rightToLeft() ? first->width() - 6 : 6, first->height() / 2);
    });
    // The knob probe is the centre of the knob's rectangle, rounded to whole pixels.
    probes.add(QStringLiteral("switch-knob"), first,
               [first] { return first->rectForKnob().center().toPoint(); });
    return page;
}

QWidget* separatorLine()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    setFillColor(line, CustomColor::currentSeperatorColor());
    return line;
}

// The switch in each state: off, on, pressed, and both disabled.
QHBoxLayout* switchStates()
{
    // Six switches in the order of the table; pressed is shown through setActive.
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    const struct {
        bool on;
        bool pressed;
        bool enabled;
    } states[] = {
        {false, false, true}, {true, false, true},   {false, true, true},
        {true, true, true},   {false, false, false}, {true, false, false},
    };
    for (const auto& state : states) {
        auto* control = new CustomSwitch;
        control->setAction([] {});
        control->setActive(state.pressed);
        control->setChecked(state.on);
        control->setEnabled(state.enabled);
        row->addWidget(control);
    }
    row->addStretch();
    return row;
}

// Gives each button class the same 13 pt font and 28 px height, with the width chosen per call.
template <typename Button> Button* sizedButton(const char* title, int width)
{
    auto* button = new Button(localized(title));
    button->setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::regular));
    button->setFixedSize(width, 28);
    return button;
}

QHBoxLayout* pushButtons()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(sizedButton<CustomButton>("Export", 96));
    row->addWidget(sizedButton<CustomDefaultButton>("Import", 96));
    auto* pressed = sizedButton<CustomDefaultButton>("OK", 96);
    // setDown shows the button pressed without any click.
    pressed->setDown(true);
    row->addWidget(pressed);
    row->addWidget(sizedButton<CustomLargeButton>("Cancel", 110));
    row->addWidget(sizedButton<CustomDefaultLargeButton>("Delete", 110));
    auto* profile = sizedButton<CustomProfileButton>("New Profile", 120);
    row->addWidget(profile);
    row->addStretch();
    return row;
}

// The title label is handed to the control through setNameTextField, and the control is polished
// here, before callers change its state with clear or setEnabled.
CustomButtonControl* filledButton(const char* title)
{
    auto* control = new CustomButtonControl;
    control->setFixedSize(150, 32);
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(8, 0, 8, 0);
    auto* label = textLabel(title, 13, FontWeight::medium);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    control->setNameTextField(label);
    control->ensurePolished();
    return control;
}

// A 26×22 bordered image button; pressed is shown by filling it with the selection colour rather
// than by a real press.
ButtonControl* imageButton(const char* image, bool pressed)
{
    auto* control = new ButtonControl;
    control->setFixedSize(26, 22);
    control->setBordered(true);
    control->setCorner(true);
    control->setBorderColor(CustomColor::tableFooterColor());
    control->setMouseUp(true);
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    // The image is loaded at the application's device pixel ratio.
    icon->setPixmap(imageNamed(QString::fromLatin1(image), qApp->devicePixelRatio()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    control->ensurePolished();
    if (pressed) {
        control->setLayerBackgroundColor(systemColor(SystemColor::selectedContentBackground));
    }
    return control;
}

// State 1 is selected, 0 is off, and 2 is deselected and then sent a synthetic enter event so it
// shows its hover image without a mouse.
MenuButtonControl* pageItem(int state)
{
    const qreal ratio = qApp->devicePixelRatio();
    auto* control = new MenuButtonControl;
    control->setFixedSize(44, 44);
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    control->setImageView(image);
    control->setOnImage(imageNamed(imageName("cr_blocker_on"), ratio));
    control->setOffImage(imageNamed(imageName("cr_blocker"), ratio));
    control->setHoverImage(imageNamed(imageName("cr_blocker_hover"), ratio));
    if (state == 1) {
        control->selectView();
    } else {
        control->deselectView();
    }
    if (state == 2) {
        // QEnterEvent takes the local, scene and global positions; all three are set to the same
        // point.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(control, &enter);
    }
    return control;
}

QHBoxLayout* drawnControls()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(filledButton("Block Websites"));
    auto* cleared = filledButton("Allow Websites");
    // clear is applied to the second and third buttons, and the third is also disabled.
    cleared->clear();
    row->addWidget(cleared);
    auto* disabled = filledButton("Secure Websites");
    disabled->setEnabled(false);
    disabled->clear();
    row->addWidget(disabled);
    row->addSpacing(8);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    pair->addWidget(imageButton("add", false));
    pair->addWidget(imageButton("remove", true));
    row->addLayout(pair);
    row->addSpacing(8);
    // Page items appear selected, then off, then hovered.
    for (const int state : {1, 0, 2}) {
        row->addWidget(pageItem(state));
    }
    auto* link = new LinkControl;
    auto* linkLayout = new QHBoxLayout(link);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    auto* linkText = textLabel("Contact Us", 13, FontWeight::regular);
    setTextColor(linkText, CustomColor::urlColor());
    linkLayout->addWidget(linkText);
    link->setNameTextField(linkText);
    row->addWidget(link);
    row->addStretch();
    return row;
}

// The custom-rule actions in their colours.
QHBoxLayout* ruleColours()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(22);
    const struct {
        const char* name;
        BlockerAction action;
    } actions[] = {
        {"Block Content", BlockerAction::blockContent},
        {"Hide Content", BlockerAction::hideContent},
        {"Allow Websites", BlockerAction::allowWebsites},
        {"Strip Cookies", BlockerAction::stripCookies},
        {"Secure Websites", BlockerAction::secureWebsites},
    };
    for (const auto& action : actions) {
        auto* label = textLabel(action.name, 13, FontWeight::semibold);
        // The colour lookup is dereferenced, so every action in this table needs a colour.
        setTextColor(label, *customRuleActionColor(action.action));
        row->addWidget(label);
    }
    row->addStretch();
    return row;
}

// Frameless with a transparent base, so only the text and the underline below it show.
QLineEdit* formField(const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setFrame(false);
    field->setFont(CustomFont::fontWithSizeAndWeight(14, FontWeight::regular));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

QWidget* underline()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    return line;
}

// The custom-rule form's fields: the focused one's line in the accent.
QWidget* ruleForm()
{
    // The grid puts titles in row 0, fields in row 1 and underlines in row 2, with the name in
    // column 0 and the filter in column 1.
    auto* form = new CRAddView;
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(4);
    auto* nameTitle = textLabel("Rule Name", 12, FontWeight::medium);
    auto* filterTitle = textLabel("URL Filter", 12, FontWeight::medium);
    auto* name = formField(localized("New Custom Rule"));
    auto* filter = formField(QStringLiteral("ads.example.com"));
    auto* nameLine = underline();
    auto* filterLine = underline();
    grid->addWidget(nameTitle, 0, 0);
    grid->addWidget(name, 1, 0);
    grid->addWidget(nameLine, 2, 0);
    grid->addWidget(filterTitle, 0, 1);
    grid->addWidget(filter, 1, 1);
    grid->addWidget(filterLine, 2, 1);
    form->ruleNameNameTextField = nameTitle;
    form->urlFilterNameTextField = filterTitle;
    form->ruleNameTextField = name;
    form->urlFilterTextField = filter;
    form->nameTextLine = nameLine;
    form->filterTextLine = filterLine;
    // The name field is marked as the current responder, which makes it the form's focused field.
    form->currentRespononder = name;
    form->setFixedWidth(440);
    return form;
}

// The status banner of the detail pane: white text on the palette's red.
QWidget* banner()
{
    // A fixed 220×30 layer with 6 px rounded corners, on the palette's red.
    auto* view = new LayerView;
    view->setLayerBackgroundColor(CustomColor::currentRedColor());
    view->setLayerCornerRadius(6);
    view->setFixedSize(220, 30);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 0, 8, 0);
    auto* text = new AttributedLabel;
    // The colour and font are set on the string before it is handed to the label.
    auto message = messageAttributedString(localized("Blocking is Off"), 1.0);
    message.foregroundColor = CustomColor::currentWhiteColor();
    message.font = CustomFont::fontWithSizeAndWeight(12, FontWeight::medium);
    text->setAttributedString(message);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    return view;
}

QHBoxLayout* formAndBanner()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(28);
    // In the same row the form aligns to the top and the banner to the bottom.
    row->addWidget(ruleForm(), 0, Qt::AlignTop);
    row->addWidget(banner(), 0, Qt::AlignBottom);
    row->addStretch();
    return row;
}

QHBoxLayout* searchAndLinks()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    auto* search = new CustomSearchField;
    search->setFixedWidth(220);
    search->setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::regular));
    row->addWidget(search, 0, Qt::AlignVCenter);
    auto* rate = new CustomLinkTextField(localized("Rate Quillmere"));
    rate->setFont(CustomFont::fontWithSizeAndWeight(13, FontWeight::regular));
    setTextColor(rate, CustomColor::urlColor());
    row->addWidget(rate, 0, Qt::AlignVCenter);
    auto* contact = new AttributedLabel;
    auto link = hyperlinkFromString(localized("Contact Us"),
                                    QUrl(QStringLiteral("https://example.com/contact")));
    link.font = CustomFont::fontWithSizeAndWeight(13, FontWeight::regular);
    link.foregroundColor = CustomColor::urlColor();
    contact->setAttributedString(link);
    row->addWidget(contact, 0, Qt::AlignVCenter);
    row->addStretch();
    return row;
}

// The sections stack top to bottom in the order added, with a final stretch taking the spare
// height.
QWidget* makeDetail(ProbeRecorder& probes)
{
    auto* detail = new BackgroundView;
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(36, 30, 36, 24);
    layout->setSpacing(20);
    layout->addWidget(makeOptionPage(probes));
    layout->addWidget(separatorLine());
    layout->addLayout(switchStates());
    layout->addLayout(pushButtons());
    layout->addLayout(drawnControls());
    layout->addLayout(ruleColours());
    layout->addLayout(formAndBanner());
    layout->addLayout(searchAndLinks());
    layout->addStretch();
    // The background probe is the horizontal middle, 8 px above the bottom, inside the 24 px
    // bottom margin, so it lands on the view itself rather than on a control.
    probes.add(QStringLiteral("background"), detail,
               [detail] { return QPoint(detail->width() / 2, detail->height() - 8); });
    return detail;
}

} // namespace

std::unique_ptr<QWidget> makeControlsGallery(ProbeRecorder& probes)
{
    auto window = std::make_unique<BackgroundView>();
    window->setWindowTitle(QStringLiteral("Quillmere"));
    window->resize(1040, 640);
    auto* layout = new QHBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new CustomSplitView;
    split->addWidget(makeSidebar(probes));
    split->addWidget(makeDetail(probes));
    // Only the detail pane stretches; the initial 220 and 820 px add up to the window's 1040 px
    // width.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 820});
    layout->addWidget(split);
    // Handle 1 is the one between the sidebar and the detail pane. The probe is the handle's
    // top-left in the split view's coordinates, moved to its content centre horizontally and
    // halfway down its height.
    probes.add(QStringLiteral("divider"), split, [split] {
        const QSplitterHandle* handle = split->handle(1);
        return handle->geometry().topLeft() +
               QPoint(handle->contentsRect().center().x(), handle->height() / 2);
    });
    return window;
}

std::unique_ptr<QWidget> makePopoverGallery(ProbeRecorder& probes)
{
    auto popover = std::make_unique<Popover>();
    auto* content = new PopoverView;
    content->setFixedSize(300, 190);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);

    // A Latin title still leads the line right to left.
    auto* title = new QLabel(inInterfaceDirection(QStringLiteral("Quillmere")));
    title->setFont(CustomFont::defaultExtensionFontWithSize(13, FontWeight::semibold));
    setTextColor(title, CustomColor::extensionTitleColor());
    layout->addWidget(title);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    setFillColor(line, CustomColor::extensionSeperatorLine());
    layout->addWidget(line);

    auto* row = new QHBoxLayout;
    auto* name = new QLabel(localized("Block Ads"));
    name->setFont(CustomFont::defaultExtensionFontWithSize(13, FontWeight::regular));
    setTextColor(name, CustomColor::extensionTextColor());
    row->addWidget(name, 1);
    auto* control = new CustomSwitch;
    control->setAction([] {});
    control->setChecked(true);
    row->addWidget(control);
    layout->addLayout(row);

    auto* profile = new QLabel(localized("Default Profile"));
    profile->setFont(CustomFont::defaultExtensionFontWithSize(12, FontWeight::medium));
    setTextColor(profile, CustomColor::extensionHeaderColor());
    layout->addWidget(profile);
    layout->addStretch();
    auto* button = filledButton("Block Websites");
    // The content is 300 px wide with 18 px margins on each side, leaving 300 − 18 − 18 = 264 px,
    // so the button fills the full inner width.
    button->setFixedWidth(264);
    layout->addWidget(button);

    popover->setContentView(content);
    // The probe sits 24 px in from the right edge and 60 px above the bottom of the content.
    probes.add(QStringLiteral("popover-background"), content,
               [content] { return QPoint(content->width() - 24, content->height() - 60); });
    return popover;
}

} // namespace qm::screenshots
