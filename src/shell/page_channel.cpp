#include "shell/page_channel.h"

#include <utility>

#include <fmt/format.h>

#include "shell/capabilities.h"

namespace shell {
namespace {

// Events nobody listens to yet are held up to this many per name; older ones go first.
constexpr std::size_t held_limit = 10000;

}  // namespace

std::string_view dialog_name(Dialog dialog) {
  switch (dialog) {
    case Dialog::open: return "open";
    case Dialog::save: return "save";
    case Dialog::message: return "message";
  }
  return {};
}

PageChannel::PageChannel(core::Shell& shell, PageTransport& transport, std::string window_label, EventHolding holding)
    : m_shell(shell), m_transport(transport), m_label(std::move(window_label)), m_holding(holding) {}

void PageChannel::page_started() {
  ++m_generation;
  m_listening.clear();
}

// ---- page -> launcher

void PageChannel::receive(const PageCall& call, const std::vector<core::Command>& commands, core::App& app,
                          SendReply send) {
  auto reply = reply_to(std::move(send));
  if (call.problem) {
    reply(std::unexpected(*call.problem));
    return;
  }
  if (is_plugin_name(call.cmd)) {
    serve_plugin(call, reply);
    return;
  }
  // The router answers every call it routes, also one whose command throws.
  if (!core::route(commands, app, call.cmd, call.args, reply)) {
    reply(std::unexpected(core::unknown_command_error(call.cmd)));
  }
}

void PageChannel::serve_plugin(const PageCall& call, const core::Reply& reply) {
  switch (check_plugin(call.cmd, m_label)) {
    case PluginCall::refused: reply(std::unexpected(refused_error(call.cmd))); return;
    case PluginCall::not_provided: reply(std::unexpected(not_provided_error(call.cmd))); return;
    case PluginCall::event_listen: listen(call, reply); return;
    case PluginCall::event_unlisten: unlisten(call, reply); return;
    case PluginCall::dialog_open: m_transport.serve_dialog(Dialog::open, call.args, reply); return;
    case PluginCall::dialog_save: m_transport.serve_dialog(Dialog::save, call.args, reply); return;
    case PluginCall::dialog_message: m_transport.serve_dialog(Dialog::message, call.args, reply); return;
  }
}

void PageChannel::listen(const PageCall& call, const core::Reply& reply) {
  auto name = call.args.find("event");
  if (name == call.args.end() || !name->is_string()) {
    reply(std::unexpected(fmt::format("{}: the event name is missing", call.cmd)));
    return;
  }
  const std::string event = name->get<std::string>();
  const std::uint64_t id = m_next_listener++;
  m_listening[event].insert(id);
  reply(platform::Json(id));
  // What was emitted before anyone listened follows the reply, in order.
  auto held = m_held.find(event);
  if (held == m_held.end()) return;
  auto events = std::move(held->second);
  m_held.erase(held);
  for (const auto& payload : events) deliver_event(event, payload);
}

void PageChannel::unlisten(const PageCall& call, const core::Reply& reply) {
  auto name = call.args.find("event");
  auto id = call.args.find("eventId");
  if (name != call.args.end() && name->is_string() && id != call.args.end() && id->is_number_unsigned()) {
    // The page keeps receiving the event (its own listener list decides); this only forgets the id.
    auto it = m_listening.find(name->get<std::string>());
    if (it != m_listening.end()) it->second.erase(id->get<std::uint64_t>());
  }
  reply(platform::Json(nullptr));
}

// ---- launcher -> page

core::Reply PageChannel::reply_to(SendReply send) {
  const std::uint64_t generation = m_generation;
  return [this, generation, send = std::move(send)](core::Result result) {
    // Answered on the main thread (a main command): at once, so the reply is
    // ahead of every event the command's threads emit afterwards.
    if (m_shell.on_main_thread()) {
      if (generation == m_generation) send(result);
      return;
    }
    m_shell.post_to_main([this, generation, send, result = std::move(result)] {
      if (generation == m_generation) send(result);
    });
  };
}

void PageChannel::deliver_event(const std::string& name, const platform::Json& payload) {
  if (m_holding == EventHolding::until_listened && !m_listening.contains(name)) {
    auto& held = m_held[name];
    if (held.size() == held_limit) held.pop_front();
    held.push_back(payload);
    return;
  }
  m_transport.send_event(name, payload);
}

}  // namespace shell
