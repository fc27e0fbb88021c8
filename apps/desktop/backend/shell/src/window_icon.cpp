#include "window_icon.hpp"

#include <string>

namespace velkora::shell {
namespace {

// The largest picture offered: the window system carries every picture of the list with each
// window, and a desktop asks for no larger one.
constexpr int kLargestIcon = 256;

GList* icon_pictures(std::span<const std::string_view> icons, const std::filesystem::path& resources) {
    GList* pictures = nullptr;
    for (std::string_view name : icons) {
        if (!name.ends_with(".png")) continue;
        const std::string path = (resources / name).string();
        // The size is read from the file's head, so that a larger picture is never decoded.
        int width = 0, height = 0;
        if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr) continue;
        if (width > kLargestIcon || height > kLargestIcon) continue;
        if (GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {
            pictures = g_list_append(pictures, picture);
        }
    }
    return pictures;
}

}  // namespace

void set_program_icon(GtkWindow* window, std::span<const std::string_view> icons,
                      const std::optional<std::filesystem::path>& resources, std::string_view icon_name) {
    GList* pictures = resources ? icon_pictures(icons, *resources) : nullptr;
    if (pictures == nullptr) {
        const std::string name(icon_name);
        gtk_window_set_default_icon_name(name.c_str());
        gtk_window_set_icon_name(window, name.c_str());
        return;
    }
    gtk_window_set_default_icon_list(pictures);
    gtk_window_set_icon_list(window, pictures);
    g_list_free_full(pictures, g_object_unref);
}

}  // namespace velkora::shell
