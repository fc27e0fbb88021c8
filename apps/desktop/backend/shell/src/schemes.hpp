#pragma once
// The window's custom schemes:
//   velkora-ui://localhost/…  the user interface's files, answered at once from memory;
//   velkora://localhost/…     page pictures, each request answered from a thread of its own.
// Every request is finished exactly once, also when its thread cannot start or fails.

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "velkora-app/configuration.hpp"

namespace velkora::shell {

class GtkShell;

class SchemeServer {
public:
    SchemeServer(const AppConfiguration& config, std::string policy, GtkShell& shell);

    // Registers the schemes (and `foreign_scheme`, which serves the same files under an origin
    // of its own) on the context, as secure and CORS-enabled. Before the first load.
    void register_on(WebKitWebContext* context, const std::optional<std::string>& foreign_scheme);

private:
    static void on_ui_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_page_request(WebKitURISchemeRequest* request, gpointer self);

    const AppConfiguration& config_;
    std::string policy_;
    GtkShell& shell_;
};

}  // namespace velkora::shell
