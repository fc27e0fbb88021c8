#pragma once
// How the window draws. With a graphics card's render node the web engine makes its own choice;
// without one everything is drawn in software, and nothing of the window draws with OpenGL.

#include <webkit2/webkit2.h>

namespace velkora::shell {

// True when the machine has a graphics card's render node that this process may use.
bool has_render_node();

// Chooses the web view's drawing for this machine (software without a render node).
void choose_rendering(WebKitSettings* settings);

// Around gtk_init: without a render node the toolkit does not set up OpenGL for the X screen
// at start. It would load the software GL driver there, before the page can start loading,
// for nothing of ours; the web engine loads its own when the window is shown, by which time the
// page is loading. The setting is the toolkit's GDK_GL variable, kept as the user set it when
// set; what this sets is taken back once the toolkit has started, so that the processes the
// window starts do not inherit it.
class ToolkitGlChoice {
public:
    ToolkitGlChoice();
    ~ToolkitGlChoice();
    ToolkitGlChoice(const ToolkitGlChoice&) = delete;
    ToolkitGlChoice& operator=(const ToolkitGlChoice&) = delete;

private:
    bool set_ = false;
};

}  // namespace velkora::shell
