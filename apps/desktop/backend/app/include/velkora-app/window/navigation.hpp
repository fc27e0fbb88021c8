#pragma once
// What the main view may show and who may call commands. The window keeps its view on the
// user interface's origin: every other address is refused (links to the outside go through the
// open_url command), and only a page of that origin may call commands.

#include <span>
#include <string>
#include <string_view>

namespace velkora::window {

// True when `uri` lies on `origin` ("scheme://host"): the origin followed by "/", "?", "#" or
// nothing, scheme and host compared without ASCII case. "velkora-ui://localhost.evil/",
// "velkora-ui://localhost:81/" and "velkora-ui://localhost@x/" do not lie on
// "velkora-ui://localhost".
bool is_on_origin(std::string_view uri, std::string_view origin);

// True when `uri` is a page of the user interface (kUiOrigin).
bool is_ui_page(std::string_view uri);

// Whether a frame of the main view may load `uri`: pages of the user interface, and of the
// `extra_origins` that the window's tests add. Everything else is refused and opened nowhere.
bool may_navigate(std::string_view uri, std::span<const std::string> extra_origins = {});

}  // namespace velkora::window
