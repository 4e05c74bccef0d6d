#include "shell/wx/asset_handler.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>
#include <wx/filesys.h>
#include <wx/mstream.h>

namespace shell::wx {
namespace {

wxString wx_text(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

// One answer; it leaves the handler's list however it is deleted.
class AssetHandler::Answer final : public wxFSFile {
 public:
  Answer(AssetHandler& handler, wxInputStream* body, const wxString& uri, const wxString& mime)
      : wxFSFile(body, uri, mime, wxString(), wxDateTime::Now()), m_handler(handler) {
    m_handler.m_held.insert(this);
  }
  ~Answer() override { m_handler.m_held.erase(this); }

 private:
  AssetHandler& m_handler;
};

AssetHandler::AssetHandler(std::string_view scheme, std::span<const Asset> assets, std::string policy)
    : wxWebViewHandler(wx_text(scheme)), m_assets(assets), m_policy(std::move(policy)) {}

AssetHandler::~AssetHandler() { free_answers(); }

void AssetHandler::free_answers() {
  // Each answer removes itself from the list as it goes.
  while (!m_held.empty()) delete *m_held.begin();
}

wxFSFile* AssetHandler::GetFile(const wxString& uri) {
  free_answers();
  auto served = serve(m_assets, std::string(uri.utf8_str()), m_policy);
  if (!served) {
    std::fputs(fmt::format("[launcher] {}\n", served.error()).c_str(), stderr);
    return nullptr;
  }
  wxMemoryOutputStream bytes;
  bytes.Write(served->body.data(), served->body.size());
  // The input stream copies the bytes: the answer outlives this call.
  return new Answer(*this, new wxMemoryInputStream(bytes), uri, wx_text(served->mime));
}

}  // namespace shell::wx
