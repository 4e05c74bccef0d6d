#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include <wx/webview.h>

#include "shell/wx/assets.h"

namespace shell::wx {

/// Serves the page's files from the asset table under the shell's own scheme.
///
/// wx 3.2 reads each answer of `GetFile` at once and never deletes it; later
/// versions delete it themselves. So the handler frees, at the next request and
/// when it goes, every answer that wx has not deleted.
class AssetHandler final : public wxWebViewHandler {
 public:
  AssetHandler(std::string_view scheme, std::span<const Asset> assets, std::string policy);
  ~AssetHandler() override;
  AssetHandler(const AssetHandler&) = delete;
  AssetHandler& operator=(const AssetHandler&) = delete;

  wxFSFile* GetFile(const wxString& uri) override;

  /// Answers handed out and not freed yet.
  std::size_t answers_held() const { return m_held.size(); }

 private:
  class Answer;
  void free_answers();

  std::span<const Asset> m_assets;
  std::string m_policy;
  std::unordered_set<wxFSFile*> m_held;
};

}  // namespace shell::wx
