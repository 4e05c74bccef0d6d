#include "game/debug_session.h"

namespace game::debug {

std::expected<std::filesystem::path, std::string> create_report(std::uint64_t) {
  return std::unexpected("debug sessions are not available in this version");
}

core::EnvPairs report_env(const std::filesystem::path&) { return {}; }

void session_event(const std::filesystem::path&, std::string_view, std::string_view) {}

void session_started(core::App&, const std::filesystem::path&, int, const prepare::InstallInfo&, const core::EnvPairs&,
                     std::uint64_t) {}

void session_exit(const std::filesystem::path&, bool, int, std::uint64_t) {}

}  // namespace game::debug
