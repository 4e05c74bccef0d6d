// The reference for scripts/bench-window.sh: a bare wxWebView window of the
// launcher's size and title form that loads an almost empty page (one line of
// text, so the first paint can be told from a blank window).

#include <wx/wx.h>
#include <wx/webview.h>

namespace {

constexpr const char* page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body style=\"background:#111318;color:#e8eaf0;font:14px sans-serif\"><p>bare window</p></body></html>";

class BareApp final : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare webview window");
    auto* view = wxWebView::New(frame, wxID_ANY);
    if (view == nullptr) return false;
    frame->SetClientSize(frame->FromDIP(wxSize(1100, 740)));
    frame->Show();
    view->SetPage(page, "about:blank");
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
