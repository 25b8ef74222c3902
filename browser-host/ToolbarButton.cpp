/*
 * Builds a toolbar extension's button in GTK: an overlay holds a fixed-size image, with a label
 * badge pinned to its lower-right corner. Image names resolve to SVG files in the bundle's images
 * resource directory, with fallback first to the default image and then to a themed icon. The
 * button object holds a sunk reference to the GTK button, and the image and label belong to it as
 * descendants. Badge changes also update the button's accessible description.
 */
#include "browser-host/ToolbarButton.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"

#include <filesystem>

namespace qm {

namespace {

constexpr const char* kDefaultImage = "ToolbarItemDefault";
constexpr int kImageSize = 20;

} // namespace

std::optional<std::string> toolbarImageFile(const std::string& imageName)
{
    // The name becomes part of a file path, so it is checked before the path is built.
    if (!platform::isSafeIdentifier(imageName)) {
        return std::nullopt;
    }
    const auto file = platform::Bundle::resourceDirectory() / "images" / (imageName + ".svg");
    // The error_code overload returns false for a missing or unreadable path instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file.string();
}

ToolbarButton::ToolbarButton(const std::string& tooltip)
    : m_button(gtk_button_new())
    , m_image(gtk_image_new())
    , m_badgeLabel(gtk_label_new(nullptr))
{
    // Sinking the floating reference keeps the button alive whether or not a parent holds it,
    // until the destructor drops it.
    g_object_ref_sink(m_button);
    gtk_widget_set_tooltip_text(m_button, tooltip.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tooltip.c_str(), -1);
    gtk_widget_add_css_class(m_button, "toolbar-extension");
    gtk_image_set_pixel_size(GTK_IMAGE(m_image), kImageSize);
    // Room at the lower right, where the badge sits over the image's corner.
    gtk_widget_set_margin_start(m_image, 3);
    gtk_widget_set_margin_top(m_image, 2);
    gtk_widget_set_margin_end(m_image, 9);
    gtk_widget_set_margin_bottom(m_image, 7);

    gtk_widget_add_css_class(m_badgeLabel, "toolbar-badge");
    gtk_widget_set_halign(m_badgeLabel, GTK_ALIGN_END);
    gtk_widget_set_valign(m_badgeLabel, GTK_ALIGN_END);
    gtk_widget_set_visible(m_badgeLabel, FALSE);

    // The image and the badge only draw the button, which a screen reader
    // hears by its label and the badge's count.
    GtkWidget* overlay = GTK_WIDGET(
        g_object_new(GTK_TYPE_OVERLAY, "accessible-role", GTK_ACCESSIBLE_ROLE_NONE, nullptr));
    gtk_overlay_set_child(GTK_OVERLAY(overlay), m_image);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_badgeLabel);
    gtk_button_set_child(GTK_BUTTON(m_button), overlay);
    // Passing none at construction shows the default image at once.
    setImage(std::nullopt);
}

ToolbarButton::~ToolbarButton()
{
    g_object_unref(m_button);
}

void ToolbarButton::setImage(const std::optional<std::string>& imageName)
{
    auto file = imageName ? toolbarImageFile(*imageName) : std::nullopt;
    // Only a name that resolved to a file is recorded. For example, setImage("Star") with no
    // Star.svg records none and shows ToolbarItemDefault.svg, so imageName() reports the default.
    m_imageName = file ? imageName : std::nullopt;
    if (!file) {
        file = toolbarImageFile(kDefaultImage);
    }
    if (file) {
        gtk_image_set_from_file(GTK_IMAGE(m_image), file->c_str());
    } else {
        // This branch is reached only when even the default image file is missing.
        gtk_image_set_from_icon_name(GTK_IMAGE(m_image), "application-x-addon-symbolic");
    }
}

void ToolbarButton::setBadge(const std::optional<std::string>& badge)
{
    // An empty string counts as no badge, so "" hides the label just as none does.
    m_badge = badge && !badge->empty() ? badge : std::nullopt;
    gtk_label_set_text(GTK_LABEL(m_badgeLabel), m_badge ? m_badge->c_str() : "");
    gtk_widget_set_visible(m_badgeLabel, m_badge.has_value());
    // A screen reader hears the count with the button.
    if (m_badge) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(m_button),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, m_badge->c_str(), -1);
    } else {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(m_button),
                                      GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    }
}

void ToolbarButton::setEnabled(bool enabled)
{
    // An insensitive button takes no clicks, and enabled() reads this same flag back.
    gtk_widget_set_sensitive(m_button, enabled);
}

} // namespace qm
