#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace core {

/// The members of AppState, in declaration order; the lock-order check knows them by this id.
enum class LockId {
  rebuild_pid,
  game_pid,
  setup_pid,
  session,
  game_log,
  icon_key,
  play_request,
  exit_with_game,
  updating,
  installed_update
};

namespace lock_order {
/// Records that this thread takes `id`; aborts (in debug builds) when a held lock
/// and `id` form a pair outside the four allowed orders.
void acquire(LockId id);
void release(LockId id);
/// Whether checks are compiled in (debug builds).
bool enabled();
}  // namespace lock_order

/// A value that may only be touched while its own mutex is held.
template <class T, LockId Id>
class Guarded {
 public:
  /// Exclusive access for the lifetime of the returned object.
  class Access {
   public:
    explicit Access(Guarded& owner) : m_owner(owner) {
      lock_order::acquire(Id);
      m_owner.m_mutex.lock();
    }
    ~Access() {
      m_owner.m_mutex.unlock();
      lock_order::release(Id);
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    T& operator*() { return m_owner.m_value; }
    T* operator->() { return &m_owner.m_value; }

   private:
    Guarded& m_owner;
  };

  Access lock() { return Access(*this); }

  /// A copy of the value, taken under the lock.
  T get() {
    auto access = lock();
    return *access;
  }

  /// Replaces the value under the lock.
  void set(T value) {
    auto access = lock();
    *access = std::move(value);
  }

 private:
  std::mutex m_mutex;
  T m_value{};
};

/// The debug session of the latest diagnostic start.
struct Session {
  std::filesystem::path report_dir;
  bool live = false;
};

/// Process-wide state of the window mode: ten members, one lock each. When two
/// are held it is only in these orders: updating -> game_pid, updating ->
/// rebuild_pid, game_pid -> rebuild_pid, game_pid -> session.
struct AppState {
  Guarded<std::optional<pid_t>, LockId::rebuild_pid> rebuild_pid;
  Guarded<std::optional<pid_t>, LockId::game_pid> game_pid;
  Guarded<std::optional<pid_t>, LockId::setup_pid> setup_pid;
  Guarded<std::optional<Session>, LockId::session> session;
  Guarded<std::optional<std::filesystem::path>, LockId::game_log> game_log;
  Guarded<std::string, LockId::icon_key> icon_key;
  Guarded<bool, LockId::play_request> play_request;
  Guarded<bool, LockId::exit_with_game> exit_with_game;
  Guarded<bool, LockId::updating> updating;
  Guarded<std::optional<std::string>, LockId::installed_update> installed_update;
};

}  // namespace core
