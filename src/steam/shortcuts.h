#pragma once

// The launcher's entry in an account's shortcuts list: building it, recognising
// it and keying new entries. Pure functions over the KeyValues tree.

#include <optional>
#include <string>
#include <string_view>

#include "steam/target.h"
#include "vdf/vdf.h"

namespace steam {

/// The launcher's shortcut entry: `existing` (or a new list) with "appid",
/// "AppName", "Exe", "StartDir" and "icon" set; a new entry also gets the
/// twelve further keys, "ShortcutPath" to "tags", in Steam's order.
vdf::List entry(const Target& target, std::string_view icon, const std::optional<vdf::List>& existing);

/// Whether a shortcut entry is the launcher's: its "exe" text equals `exe`, or
/// its "appid" is the app id of `exe` (keys found ignoring ASCII case).
bool is_ours(const vdf::Value& value, std::string_view exe);

/// Puts the launcher's entry into the shortcuts list: the first of its entries
/// is updated in place and later ones are dropped (the rest renumbered then);
/// without one, a new entry is appended under `next_key`.
void put(vdf::List& shortcuts, const Target& target, std::string_view icon);

/// Drops every entry of the launcher, renumbering the rest; answers whether any was dropped.
bool drop(vdf::List& shortcuts, std::string_view exe);

/// Keys the entries 0, 1, 2, ... in their order.
void renumber(vdf::List& shortcuts);

/// The key for a new entry: one past the largest numeric key (any length), but
/// at least the number of entries.
std::string next_key(const vdf::List& shortcuts);

}  // namespace steam
