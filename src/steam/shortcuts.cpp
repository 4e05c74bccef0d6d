/*
 * Builds, finds and rekeys the launcher's entry inside the "shortcuts" list of a KeyValues tree,
 * leaving other entries' values untouched. put finds matches with is_ours, rewrites the first
 * through entry and erases later ones before renumbering, or else appends a fresh entry under
 * next_key. drop erases every match and renumbers what remains. next_key works on decimal digit
 * strings rather than integers, so keys of any length compare and increment without overflow.
 */
#include "steam/shortcuts.h"

#include <algorithm>
#include <vector>

#include "platform/utf8.h"

namespace steam {
namespace {

vdf::Value text(std::string_view bytes) { return vdf::Text{std::string(bytes)}; }
vdf::Value number(std::int32_t value) { return vdf::Int32{value}; }

/// The digits of a key that reads as an unsigned decimal number (an optional
/// leading "+"), without leading zeros; nullopt for any other key (such a key
/// is ASCII, so always valid text).
std::optional<std::string_view> decimal_digits(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  // An empty key, a lone "+" and any key with a non-digit yield nullopt; "+007" yields "7" and
  // "000" yields "0".
  if (key.empty() || !std::ranges::all_of(key, [](char ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
  const std::size_t first = key.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : key.substr(first);
}

/// Compares two decimal numbers written without leading zeros.
bool less(std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

// Adds one by carrying from the right: "199" becomes "200"; when every digit is 9 they all turn to
// 0 and a leading 1 is prepended, so "99" becomes "100".
std::string plus_one(std::string_view digits) {
  std::string out(digits);
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return out;
    }
    *it = '0';
  }
  return "1" + out;
}

}  // namespace

vdf::List entry(const Target& target, std::string_view icon, const std::optional<vdf::List>& existing) {
  vdf::List list = existing.value_or(vdf::List{});
  // The unsigned id is stored as a signed Int32, so ids with bit 31 set come out negative; is_ours
  // casts back to unsigned before comparing.
  list.set("appid", number(static_cast<std::int32_t>(app_id(target.exe))));
  list.set("AppName", text(app_name));
  list.set("Exe", text(target.exe));
  list.set("StartDir", text(target.start_dir));
  list.set("icon", text(icon));
  // An existing entry keeps every other key and value it had; only the five keys above are
  // refreshed.
  if (existing) return list;
  list.set("ShortcutPath", text(""));
  list.set("LaunchOptions", text(""));
  list.set("IsHidden", number(0));
  list.set("AllowDesktopConfig", number(1));
  list.set("AllowOverlay", number(1));
  list.set("OpenVR", number(0));
  list.set("Devkit", number(0));
  list.set("DevkitGameID", text(""));
  list.set("DevkitOverrideAppID", number(0));
  list.set("LastPlayTime", number(0));
  list.set("FlatpakAppID", text(""));
  list.set("tags", vdf::List{});
  return list;
}

bool is_ours(const vdf::Value& value, std::string_view exe) {
  const auto* list = std::get_if<vdf::List>(&value);
  if (!list) return false;
  if (const vdf::Entry* found = list->find("exe")) {
    const auto* path = std::get_if<vdf::Text>(&found->value);
    if (path && platform::utf8_lossy(path->bytes) == exe) return true;
  }
  const vdf::Entry* id = list->find("appid");
  const auto* number = id ? std::get_if<vdf::Int32>(&id->value) : nullptr;
  return number && static_cast<std::uint32_t>(number->value) == app_id(exe);
}

void renumber(vdf::List& shortcuts) {
  for (std::size_t i = 0; i < shortcuts.entries.size(); ++i) shortcuts.entries[i].key = std::to_string(i);
}

std::string next_key(const vdf::List& shortcuts) {
  // Start from the entry count and raise it to one past the largest numeric key: keys "0", "1" and
  // "5" give count "3" and candidate "6", so "6" is chosen.
  std::string key = std::to_string(shortcuts.entries.size());
  std::optional<std::string_view> largest;
  for (const vdf::Entry& entry : shortcuts.entries) {
    auto digits = decimal_digits(entry.key);
    if (digits && (!largest || less(*largest, *digits))) largest = digits;
  }
  if (largest) {
    std::string after = plus_one(*largest);
    if (less(key, after)) key = std::move(after);
  }
  return key;
}

void put(vdf::List& shortcuts, const Target& target, std::string_view icon) {
  auto& entries = shortcuts.entries;
  std::vector<std::size_t> ours;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (is_ours(entries[i].value, target.exe)) ours.push_back(i);
  }
  if (ours.empty()) {
    entries.push_back(vdf::Entry{next_key(shortcuts), entry(target, icon, std::nullopt)});
    return;
  }
  vdf::Value& first = entries[ours.front()].value;
  first = entry(target, icon, std::get<vdf::List>(first));
  // Erases matches from the last down to the second, so the indices still to be erased stay valid;
  // the first match, already rewritten, stays.
  for (std::size_t k = ours.size(); k-- > 1;) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(ours[k]));
  if (ours.size() > 1) renumber(shortcuts);
}

bool drop(vdf::List& shortcuts, std::string_view exe) {
  const auto dropped = std::erase_if(shortcuts.entries, [&](const vdf::Entry& e) { return is_ours(e.value, exe); });
  if (dropped > 0) renumber(shortcuts);
  return dropped > 0;
}

}  // namespace steam
