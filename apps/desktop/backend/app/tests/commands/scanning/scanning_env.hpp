#pragma once
// What the scanning tests give velkora-cmd and scanimage instead of the machine's services: a
// temporary folder of their own, a SANE configuration with only the backends they name, and
// addresses of a system bus and a print server where none runs.

#include <string>

#include "cmd_session.hpp"

namespace velkora::test_support {

// Writes dir/sane/dll.conf with `sane_backends` (one per line) and answers the settings of the
// environment for run_cmd.
inline CmdOptions scanning_env(const TempDir& dir, const std::string& sane_backends = "") {
    write_text(dir / "sane" / "dll.conf", sane_backends);
    fs::create_directories(dir / "tmp");
    return {.env = {{"TMPDIR", (dir / "tmp").string()},
                    {"SANE_CONFIG_DIR", (dir / "sane").string()},
                    {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()},
                    {"CUPS_SERVER", (dir / "no-cups.sock").string()}}};
}

inline Json scan_run_command(const std::string& device, const std::string& source, const std::string& mode,
                             std::uint32_t resolution, Json dir = nullptr) {
    return command("scan_run",
                   {{"params", {{"device", device}, {"source", source}, {"mode", mode}, {"resolution", resolution}}},
                    {"dir", std::move(dir)}});
}

}  // namespace velkora::test_support
