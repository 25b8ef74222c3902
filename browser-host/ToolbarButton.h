#pragma once

#include "browser-host/ToolbarWindow.h"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace qm {

// A toolbar extension's button: its image (resources/images/<name>.svg, the
// default image for none or an unknown name) with the badge over its corner.
class ToolbarButton final : public ToolbarItemView {
public:
    explicit ToolbarButton(const std::string& tooltip);
    ~ToolbarButton() override;
    ToolbarButton(const ToolbarButton&) = delete;
    ToolbarButton& operator=(const ToolbarButton&) = delete;

    GtkWidget* widget() const { return m_button; }

    void setImage(const std::optional<std::string>& imageName) override;
    void setBadge(const std::optional<std::string>& badge) override;
    void setEnabled(bool enabled) override;

    // The image shown: the name the extension gave, none for the default.
    const std::optional<std::string>& imageName() const { return m_imageName; }
    const std::optional<std::string>& badge() const { return m_badge; }
    bool enabled() const { return gtk_widget_get_sensitive(m_button); }

private:
    GtkWidget* m_button;
    GtkWidget* m_image;
    GtkWidget* m_badgeLabel;
    std::optional<std::string> m_imageName;
    std::optional<std::string> m_badge;
};

// The image file of a toolbar image name; none for a name that is not a
// plain identifier or has no image.
std::optional<std::string> toolbarImageFile(const std::string& imageName);

} // namespace qm
