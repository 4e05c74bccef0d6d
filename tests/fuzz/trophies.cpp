// TROPHY.TRP, its description files and the unlock file.

#include "fuzz_target.h"
#include "trophies/trophies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::bytes(data, size);
  // A table is read from any bytes, and each listed member is then checked against the input.
  const auto table = trophies::trp_entries(bytes);
  for (const auto& member : table) {
    // The check compares size with bytes.size() - offset only after offset <= bytes.size() holds,
    // so it cannot wrap around as offset + size could with a huge size.
    fuzz::require(member.offset <= bytes.size() && member.size <= bytes.size() - member.offset,
                  "a member lies inside the data");
    // A lookup by the member's name must find an entry whose bytes lie within the input.
    const auto found = trophies::entry(bytes, table, member.name);
    fuzz::require(found.has_value() && found->data() >= bytes.data() &&
                      found->data() + found->size() <= bytes.data() + bytes.size(),
                  "a member's bytes are the data's");
  }
  (void)trophies::parse_unlocked(bytes);
  (void)trophies::parse_description(bytes);
  return 0;
}

namespace {

void put_be(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  // Writes value big-endian into width bytes starting at at, filling the last byte first and
  // shifting value right by 8 each step. Value 64 with width 4 becomes 00 00 00 40, and any bits
  // beyond width are dropped.
  for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

// A container: a 64-byte header and 64-byte table entries, then the members.
std::string trp(const std::vector<std::pair<std::string, std::string>>& members) {
  // The zeroed header and table come first, so the first member's data begins at 64 + 64 × count;
  // with three members, at byte 256.
  std::string bytes(64 + members.size() * 64, '\0');
  bytes.replace(0, 4, "\xDC\xA2\x4D\x00", 4);
  // The member count goes at byte 16 and the table entry size of 64 at byte 20.
  put_be(bytes, 16, members.size(), 4);
  put_be(bytes, 20, 64, 4);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::size_t at = 64 + i * 64;
    bytes.replace(at, members[i].first.size(), members[i].first);
    // The offset is the buffer's size before this member is appended, which is exactly where its
    // data lands; the size follows at 40.
    put_be(bytes, at + 32, bytes.size(), 8);
    put_be(bytes, at + 40, members[i].second.size(), 8);
    bytes += members[i].second;
  }
  return bytes;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  const std::string description =
      "<?xml version=\"1.0\"?><trophyconf><title-name>quORVANE 2</title-name>"
      "<trophy id=\"000\" hidden=\"no\" ttype=\"P\"><name>All of it</name><detail>Every trophy</detail></trophy>"
      "<trophy id=\"001\" hidden=\"yes\" ttype=\"B\"><name>A &amp; B</name><detail>&lt;x&gt;</detail></trophy>"
      "</trophyconf>";
  // Seeds: a three-member container, two of whose members hold the description, the description
  // alone, and two lines of two numbers each.
  return {
      trp({{"TROPCONF.SFM", description}, {"TROP.SFM", description}, {"TROP000.PNG", "\x89PNG"}}),
      description,
      "0 1700000000\n1 1700000100\n",
  };
}
