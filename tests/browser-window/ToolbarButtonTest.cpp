#include "browser-host/ToolbarButton.h"

#include "platform/Sanitizers.h"
#include "support/ScopedEnvironment.h"

#include <gtk/gtk.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Under AddressSanitizer the font library's configuration, read once for the
// process, is a cache it never frees, not a leak of ours.
#if defined(QM_LEAK_SANITIZER)
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime calls it by name
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

// GTK on the test's display, without the GL drivers the button does not need
// (their caches would read as leaks); once for the process.
bool gtkStarted()
{
    static const bool started = [] {
        const qmtest::ScopedEnvironment noGl("GDK_DEBUG", "gl-disable");
        return static_cast<bool>(gtk_init_check());
    }();
    return started;
}

bool presented(GtkWidget* widget)
{
    const GtkAccessibleRole role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget));
    return role != GTK_ACCESSIBLE_ROLE_NONE && role != GTK_ACCESSIBLE_ROLE_PRESENTATION;
}

// The type names of the widgets a screen reader finds below the widget: it
// walks the children it is shown and never enters one it is not.
std::vector<std::string> presentedDescendants(GtkWidget* widget)
{
    std::vector<std::string> names;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!presented(child)) {
            continue;
        }
        names.emplace_back(G_OBJECT_TYPE_NAME(child));
        for (auto& below : presentedDescendants(child)) {
            names.push_back(std::move(below));
        }
    }
    return names;
}

TEST(ToolbarButtonTest, AScreenReaderHearsOneNamedButton)
{
    ASSERT_TRUE(gtkStarted());
    qm::ToolbarButton button("Quillmere Toolbar Button");
    // With and without the badge over the image.
    for (const char* badge : {"", "12"}) {
        button.setBadge(std::string(badge));
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(button.widget())),
                  GTK_ACCESSIBLE_ROLE_BUTTON);
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(button.widget()),
                                                            GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                            "Quillmere Toolbar Button");
        EXPECT_EQ(mismatch, nullptr) << mismatch;
        g_free(mismatch);
        EXPECT_EQ(presentedDescendants(button.widget()), std::vector<std::string>()) << badge;
    }
}

} // namespace
