#pragma once

#include <span>
#include <string>
#include <string_view>

namespace shell {

/// What the shell does with a "plugin:" name the page calls.
enum class PluginCall {
  dialog_open,
  dialog_save,
  dialog_message,
  event_listen,
  event_unlisten,
  not_provided,  // granted, but this shell does not implement it
  refused,       // not granted to the window (the update service's commands among them)
};

/// The label of the window the capability grants its commands to.
inline constexpr std::string_view granted_label = "main";

/// Every "plugin:" command granted to the window labelled "main", in table order.
std::span<const std::string_view> granted_commands();

/// Whether `name` begins "plugin:" (such names never reach the router).
bool is_plugin_name(std::string_view name);

/// Checks a "plugin:" name called from the window with this label.
PluginCall check_plugin(std::string_view name, std::string_view window_label);

/// The refusal texts the page gets.
std::string refused_error(std::string_view name);
std::string not_provided_error(std::string_view name);

}  // namespace shell
