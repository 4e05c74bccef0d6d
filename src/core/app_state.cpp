/*
 * Checks that AppState's locks are only held together in allowed orders, in builds that define
 * Q2_CHECK_LOCK_ORDER. Guarded::Access calls acquire before locking and release after unlocking.
 * Each thread keeps its own list of held ids and aborts with a message on any forbidden pair.
 */
#include "core/app_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace core::lock_order {
namespace {

// The only pairs that may be held together: first held, then taken.
constexpr std::array<std::pair<LockId, LockId>, 4> allowed_pairs{{
    {LockId::updating, LockId::game_pid},
    {LockId::updating, LockId::rebuild_pid},
    {LockId::game_pid, LockId::rebuild_pid},
    {LockId::game_pid, LockId::session},
}};

std::string_view name_of(LockId id) {
  switch (id) {
    case LockId::rebuild_pid: return "rebuild_pid";
    case LockId::game_pid: return "game_pid";
    case LockId::setup_pid: return "setup_pid";
    case LockId::session: return "session";
    case LockId::game_log: return "game_log";
    case LockId::icon_key: return "icon_key";
    case LockId::play_request: return "play_request";
    case LockId::exit_with_game: return "exit_with_game";
    case LockId::updating: return "updating";
    case LockId::installed_update: return "installed_update";
  }
  // Only reached for a value outside the enum.
  return "?";
}

bool allowed(LockId held, LockId taken) {
  return std::ranges::find(allowed_pairs, std::pair{held, taken}) != allowed_pairs.end();
}

[[noreturn]] void fail(LockId held, LockId taken) {
  std::fprintf(stderr, "[launcher] lock order violated: took AppState::%s while holding AppState::%s\n",
               name_of(taken).data(), name_of(held).data());
  std::fflush(stderr);
  std::abort();
}

// Locks this thread holds, in the order taken.
thread_local std::vector<LockId> held_locks;

}  // namespace

bool enabled() {
#ifdef Q2_CHECK_LOCK_ORDER
  return true;
#else
  return false;
#endif
}

void acquire(LockId id) {
  if (!enabled()) return;
  // Taking a lock already held would deadlock; it is reported the same way.
  for (LockId held : held_locks) {
    // Every held lock must form an allowed pair with the new one. Example: taking rebuild_pid
    // while holding game_pid passes, but taking game_pid while holding rebuild_pid aborts.
    if (!allowed(held, id)) fail(held, id);
  }
  held_locks.push_back(id);
}

void release(LockId id) {
  if (!enabled()) return;
  // The search starts from the newest entry, so when an id repeats the latest one is removed;
  // base() of the next reverse iterator points at the found element. An id that is not held is
  // ignored.
  auto it = std::ranges::find(held_locks.rbegin(), held_locks.rend(), id);
  if (it != held_locks.rend()) held_locks.erase(std::next(it).base());
}

}  // namespace core::lock_order
