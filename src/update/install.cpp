/*
 * Installs a newer release after refusing when updates are off, something blocks, a version is
 * already installed, another install holds the shared `updating` flag, or the game or a rebuild
 * runs. install_update runs these refusals in order and claims `updating` under its lock in
 * begin_install. It then holds an Updating guard that clears the flag on every return. Download
 * chunks pass through ProgressThrottle, and the chunks it picks go out as events through send.
 * Success stores the version in `installed_update`, and later calls are refused because of it.
 */
#include "update/install.h"

#include <utility>

#include "core/app_state.h"
#include "core/programs.h"
#include "core/shell.h"
#include "update/check.h"

namespace update {
namespace {

// The timeout handed to the update service for its requests: 300 seconds, five minutes.
constexpr std::chrono::seconds request_timeout{300};
constexpr std::chrono::milliseconds progress_interval{100};

// Clears `updating` on every way out once the install has begun.
class Updating {
 public:
  explicit Updating(core::AppState& state) : m_state(state) {}
  ~Updating() { m_state.updating.set(false); }
  Updating(const Updating&) = delete;
  Updating& operator=(const Updating&) = delete;

 private:
  core::AppState& m_state;
};

std::optional<std::string> already_installed(core::AppState& state) {
  auto installed = state.installed_update.get();
  if (!installed) return std::nullopt;
  return "version " + *installed + " is already installed: restart the app to finish";
}

// Steps 3 to 6: the test-and-set of `updating`, with the game and the rebuild
// looked at while it is held.
std::optional<std::string> begin_install(core::AppState& state) {
  // The lock is held until return, so two installs cannot both see false and both set the flag.
  auto updating = state.updating.lock();
  if (*updating) return "the update is already being installed";
  if (state.game_pid.get()) return "blocked:game";
  if (core::process_running("Quorvane2Recomp")) return "blocked:game";
  if (state.rebuild_pid.get()) return "blocked:rebuild";
  *updating = true;
  return std::nullopt;
}

void send(core::Shell& shell, const Progress& progress) {
  try {
    shell.emit(core::events::update_progress, to_json(progress));
  } catch (...) {
    // An event that cannot be sent does not stop the install.
  }
}

}  // namespace

platform::Json to_json(const Progress& progress) {
  platform::Json json = platform::Json::object();
  json["downloaded"] = progress.downloaded;
  json["total"] = progress.total ? platform::Json(*progress.total) : platform::Json(nullptr);
  json["phase"] = progress.phase;
  return json;
}

std::optional<Progress> ProgressThrottle::chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
  m_downloaded += length;
  const auto now = m_clock();
  // A chunk is due when nothing was sent yet, when 100 ms have passed since the last event, or
  // when the running sum reaches the announced total. Example: chunks at 0, 40 and 120 ms send at
  // 0 and 120 ms, unless the 40 ms chunk completes the total, in which case it is sent too.
  const bool due = !m_last_sent || now - *m_last_sent >= progress_interval || (total && m_downloaded >= *total);
  if (!due) return std::nullopt;
  m_last_sent = now;
  return Progress{m_downloaded, total, "download"};
}

std::expected<std::string, std::string> install_update(core::App& app, const InstallEnv& env) {
  if (updates_disabled()) return std::unexpected("updates are turned off (QUORVANE2_NO_UPDATE_CHECK)");
  if (auto reason = env.blocker()) return std::unexpected("blocked:" + *reason);
  if (auto refusal = already_installed(app.state)) return std::unexpected(*refusal);
  if (auto refusal = begin_install(app.state)) return std::unexpected(*refusal);
  // From here every return clears `updating`, including the second refusal just below.
  Updating guard(app.state);
  // An install that ended between the first look and taking `updating` has
  // stored its version by now.
  if (auto refusal = already_installed(app.state)) return std::unexpected(*refusal);

  auto service = app.shell.update_service(request_timeout);
  if (!service) return std::unexpected(service.error());
  // Three outcomes: a service error, an empty result meaning no newer version, or the update to
  // install.
  auto found = (*service)->check();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(std::string("there is no newer version"));
  const auto& update = **found;

  ProgressThrottle throttle(env.clock);
  auto installed = (*service)->download_and_install(
      update,
      [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        if (auto progress = throttle.chunk(length, total)) send(app.shell, *progress);
      },
      [&] {
        send(app.shell, Progress{0, std::nullopt, "install"});
      });
  if (!installed) return std::unexpected(installed.error());

  // Stored only after a successful install, so the next call gets the restart message from
  // already_installed.
  app.state.installed_update.set(update.version);
  return update.version;
}

std::expected<void, std::string> restart_app(core::App& app) {
  if (app.state.game_pid.get()) return std::unexpected(std::string("blocked:game"));
  if (app.state.rebuild_pid.get()) return std::unexpected(std::string("blocked:rebuild"));
  app.shell.restart();
  return {};
}

}  // namespace update
