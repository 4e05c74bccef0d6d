// PARAM.SFO binary and text forms, and the text PARAM.PFD list.

#include "fuzz_target.h"
#include "sfo/sfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::bytes(data, size);
  // Any binary file the parser accepts must survive writing and re-reading, and the re-read
  // entries must write the very same bytes. The writer's layout is therefore fixed after one pass,
  // even when the input's layout differed.
  if (auto entries = sfo::psf_parse(input)) {
    const std::string written = sfo::psf_write(*entries);
    const auto again = sfo::psf_parse(written);
    fuzz::require(again.has_value(), "a written PARAM.SFO reads back");
    fuzz::require(sfo::psf_write(*again) == written, "a re-read PARAM.SFO writes the same bytes");
  }
  (void)sfo::sfo_values(input);
  if (auto names = sfo::text_pfd(input)) {
    fuzz::require(sfo::text_pfd(sfo::pfd_text(*names)) == names, "a written PARAM.PFD reads back");
  }
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  using sfo::PsfEntry;
  // The entries are an integer entry, string entries each given its own size, one of them with a
  // line feed, and a raw entry of three bytes beginning with a NUL, given a size of 8.
  const std::vector<PsfEntry> entries = {
      PsfEntry::int_entry("ATTRIBUTE", 0),
      PsfEntry::str_entry("TITLE", "quORVANE 2", 128),
      PsfEntry::str_entry("SUB_TITLE", "Chapter 3", 128),
      PsfEntry::str_entry("DETAIL", "Saved at the gate\nLevel 12", 1024),
      PsfEntry::str_entry("SAVEDATA_DIRECTORY", "QZRV41729DATA", 64),
      PsfEntry{"SAVEDATA_LIST_PARAM", sfo::psf_raw, std::string("\0\x01\x02", 3), 8},
  };
  // Seeds: the binary file, its text form and a text name list.
  return {
      sfo::psf_write(entries),
      sfo::port_sfo_text({"quORVANE 2", "Chapter 3", "Saved at the gate\nLevel 12", 7, "0"}),
      sfo::pfd_text({"DATA", "ICON0.PNG", "SYS"}),
  };
}
