// The window shell's parts that need no display: the asset table and its
// fallbacks, the asset handler, the capability check, the page protocol, dialog
// options, the context and the thread it is built on.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <wx/filesys.h>

#include "platform/json.h"
#include "shell/wx/asset_handler.h"
#include "shell/wx/assets.h"
#include "shell/wx/bridge_protocol.h"
#include "shell/capabilities.h"
#include "shell/wx/context.h"
#include "shell/wx/dialog_options.h"
#include "shell/wx/run_window.h"
#include "update/manifest.h"

namespace shell::wx {
namespace {

using platform::Json;

// The test page's table (linked in from page/).
std::span<const Asset> table() { return page_assets(); }

// Each row pairs a request address with the table path that request_path and then find_asset
// resolve it to. Every row that names no stored file falls back to "/index.html" rather than to
// nullptr, and so does a path climbing with "..". That is why ASSERT_NE on nullptr must hold for
// every row.
TEST(Assets, LookupFallsBackToThePage) {
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"app://localhost/", "/index.html"},
      {"app://localhost", "/index.html"},
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/probe.js?v=2#x", "/probe.js"},
      {"app://localhost/index", "/index.html"},    // ".html" appended
      {"app://localhost/sub", "/sub/index.html"},  // "/index.html" appended
      {"app://localhost/sub/", "/index.html"},     // "/sub//index.html" is not there either
      {"app://localhost/nothing/here.png", "/index.html"},
      {"app://localhost/../etc/passwd", "/index.html"},
  };
  // Streaming the request text into each assertion names the row that failed.
  for (const auto& c : cases) {
    const Asset* asset = find_asset(table(), request_path(c.request));
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
  }
}

// serve decompresses the stored asset and gives it a MIME type. For the page it also inserts the
// policy meta tag directly after the opening head tag, with nothing between them.
TEST(Assets, ServedDecompressedWithTypeAndPolicy) {
  const std::string policy = "default-src 'self'";
  // The bare root resolves to the page, so this body is index.html's text with the tag added.
  auto page = serve(table(), "app://localhost/", policy);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->mime, "text/html");
  EXPECT_NE(page->body.find("<head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">"),
            std::string::npos)
      << page->body.substr(0, 200);

  auto script = serve(table(), "app://localhost/probe.js", policy);
  ASSERT_TRUE(script);
  // Finding the plain identifier window.__bridge in the body shows that the stored bytes came back
  // decompressed.
  EXPECT_EQ(script->mime, "text/javascript");
  EXPECT_NE(script->body.find("window.__bridge"), std::string::npos);
  // The type follows the file: the stylesheet is served as text/css under the same policy.
  EXPECT_EQ(serve(table(), "app://localhost/style.css", policy)->mime, "text/css");
}

// with_policy matches the head tag case-insensitively and skips "<header>". It keeps the head's
// attributes and inserts the tag after the opening tag's '>'. Text with no head gets the tag
// prepended.
TEST(Assets, PolicyGoesFirstInTheHeadOnce) {
  const std::string policy = "default-src 'self'";
  const std::string tag = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">";
  EXPECT_EQ(with_policy("<html><header></header><HEAD lang=x><script src=a.js></script></HEAD>", policy),
            "<html><header></header><HEAD lang=x>" + tag + "<script src=a.js></script></HEAD>");
  EXPECT_EQ(with_policy("<p>no head</p>", policy), tag + "<p>no head</p>");
  // A body that already holds the exact tag comes back unchanged, so the tag is never doubled.
  EXPECT_EQ(with_policy("<head>" + tag + "</head>", policy), "<head>" + tag + "</head>");
}

// Five arbitrary bytes are no valid compressed stream. decompress turns that into an error string
// naming the asset's path instead of returning partial text.
TEST(Assets, DamagedStreamIsAnError) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  Asset asset{"/x.js", "text/javascript", junk, 100};
  auto out = decompress(asset);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "/x.js: the stored page file is damaged");
}

// The handler's answers are read at once; what wx does not delete is freed at
// the next request and with the handler (the leak checker sees the rest).
TEST(AssetHandler, FreesTheAnswersWxKeeps) {
  // Copies the whole answer: a buffer sized by GetLength, filled by one Read of that many bytes.
  auto read = [](wxFSFile* file) {
    std::string bytes(file->GetStream()->GetLength(), '\0');
    file->GetStream()->Read(bytes.data(), bytes.size());
    return bytes;
  };
  const std::string policy = "default-src 'self'";
  // answers_held counts the answers the handler still owns, that is, the ones not yet freed.
  auto handler = std::make_unique<AssetHandler>("app", table(), policy);
  wxFSFile* page = handler->GetFile("app://localhost/");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetMimeType(), "text/html");
  EXPECT_EQ(read(page), serve(table(), "app://localhost/", policy)->body);
  // After one request the handler holds exactly that answer.
  EXPECT_EQ(handler->answers_held(), 1u);

  // wx 3.2 keeps each answer: the next request frees it.
  wxFSFile* script = handler->GetFile("app://localhost/probe.js");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(read(script), serve(table(), "app://localhost/probe.js", policy)->body);
  // The count is still one: the page answer was freed when the script was requested, and the
  // script answer took its place.
  EXPECT_EQ(handler->answers_held(), 1u);

  // A wx that deletes its answers itself: nothing is freed twice.
  delete handler->GetFile("app://localhost/");
  // Once the caller deletes the answer, the count falls to zero. The handler no longer holds it
  // and will not free it again.
  EXPECT_EQ(handler->answers_held(), 0u);
  // The result is not kept, so this answer stays held until the handler itself is destroyed.
  handler->GetFile("app://localhost/probe.js");
  handler.reset();  // frees the last answer
}

// check_plugin has three outcomes: a handled call kind, not_provided, or refused. A name passes
// only as an exact match, together with the window label "main". Other letter case, a trailing
// space or another label are each refused, and so is every updater name.
TEST(Capabilities, OnlyGrantedPluginNamesPass) {
  struct Case {
    const char* name;
    const char* label;
    PluginCall expected;
  };
  const Case cases[] = {
      {"plugin:dialog|open", "main", PluginCall::dialog_open},
      {"plugin:dialog|save", "main", PluginCall::dialog_save},
      {"plugin:dialog|message", "main", PluginCall::dialog_message},
      {"plugin:event|listen", "main", PluginCall::event_listen},
      {"plugin:event|unlisten", "main", PluginCall::event_unlisten},
      {"plugin:event|emit", "main", PluginCall::not_provided},
      {"plugin:window|title", "main", PluginCall::not_provided},
      {"plugin:updater|check", "main", PluginCall::refused},
      {"plugin:updater|download", "main", PluginCall::refused},
      {"plugin:updater|install", "main", PluginCall::refused},
      {"plugin:updater|download_and_install", "main", PluginCall::refused},
      {"plugin:dialog|ask", "main", PluginCall::refused},
      {"plugin:shell|open", "main", PluginCall::refused},
      {"plugin:Dialog|open", "main", PluginCall::refused},
      {"plugin:dialog|open ", "main", PluginCall::refused},
      {"plugin:dialog|open", "other", PluginCall::refused},
  };
  for (const auto& c : cases) EXPECT_EQ(check_plugin(c.name, c.label), c.expected) << c.name << " " << c.label;
  // The refusal text is the called name followed by " not allowed".
  EXPECT_EQ(refused_error("plugin:updater|check"), "plugin:updater|check not allowed");
}

// The group counts sum to the total: 8+3+4+5+22+8+1+12+4+28 = 95. A name added to the grant must
// update both the total and its group.
TEST(Capabilities, TableHoldsTheResolvedGrant) {
  auto granted = granted_commands();
  EXPECT_EQ(granted.size(), 95u);
  const std::map<std::string_view, int> groups = {{"app", 8},     {"dialog", 3}, {"event", 4},     {"image", 5},
                                                  {"menu", 22},   {"path", 8},   {"resources", 1}, {"tray", 12},
                                                  {"webview", 4}, {"window", 28}};
  std::map<std::string_view, int> counted;
  for (auto name : granted) {
    // The group is the text between the 7-character prefix "plugin:" and '|'. For example,
    // "plugin:dialog|open" gives "dialog".
    auto group = name.substr(7, name.find('|') - 7);
    ++counted[group];
  }
  EXPECT_EQ(counted, groups);
  // Sorting a copy places equal names next to each other, so adjacent_find reveals any repeat.
  std::vector<std::string_view> sorted(granted.begin(), granted.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name is listed twice";
  // Every granted name must look like a plugin name, and none may lie in the updater group, which
  // check_plugin refuses.
  for (auto name : granted) {
    EXPECT_TRUE(is_plugin_name(name)) << name;
    EXPECT_FALSE(name.starts_with("plugin:updater")) << name;
  }
  // A plain launcher command name is not a plugin name.
  EXPECT_FALSE(is_plugin_name("get_settings"));
}

// parse_call fails outright on bad JSON, a missing or negative id, bytes after the object, or a
// repeated top-level key. A missing command or non-object arguments still yield a call, with the
// reason set in problem.
TEST(Protocol, CallsAreReadStrictly) {
  auto ok = parse_call(R"({"id":7,"cmd":"echo","args":{"a":1}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, 7u);
  EXPECT_EQ(ok->cmd, "echo");
  EXPECT_EQ(ok->args, Json({{"a", 1}}));
  EXPECT_FALSE(ok->problem);

  // Absent arguments read as an empty object, not as null.
  auto no_args = parse_call(R"({"id":1,"cmd":"get_status"})");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(no_args->args, Json::object());

  // When the command is known, the problem text is prefixed with its name.
  EXPECT_EQ(parse_call(R"({"id":2,"cmd":"echo","args":[1]})")->problem, "echo: the arguments must be an object");
  EXPECT_EQ(parse_call(R"({"id":2,"args":{}})")->problem, "the call names no command");
  EXPECT_FALSE(parse_call("not json"));
  EXPECT_FALSE(parse_call(R"({"cmd":"echo"})"));
  EXPECT_FALSE(parse_call(R"({"id":-1,"cmd":"echo"})"));
  // A NUL byte is no end of the message.
  EXPECT_FALSE(parse_call(std::string("{\"id\":1,\"cmd\":\"echo\"}\0{}", 24)));
  // A repeated key fails only where it is read: the call's own keys, or by the command.
  EXPECT_FALSE(parse_call(R"({"id":1,"cmd":"echo","id":2})"));
  // Repeated keys inside the arguments do not fail the parse. repeat_of reports the repeat only
  // for the field that is then read.
  auto repeats =
      parse_call(R"({"id":4,"cmd":"save_settings","args":{"settings":{"x":1,"x":2,"gameLang":"en","gameLang":"pt"}}})");
  ASSERT_TRUE(repeats);
  EXPECT_FALSE(repeats->problem);
  EXPECT_EQ(platform::repeat_of(repeats->args["settings"]["gameLang"]),
            "duplicate field `gameLang` at line 1 column 88");
}

// reply_script wraps one JSON literal as "window.__bridge_in(" + literal + ");". The prefix is 19
// characters, and 19 + 2 = 21 strips both ends.
TEST(Protocol, ScriptsCarryOnlyJson) {
  // Whatever the text holds, it stays inside one JSON literal.
  const std::string hostile = "\");alert(1);//</script>\u2028\xff";
  const std::string reply = reply_script(3, std::unexpected(hostile));
  ASSERT_TRUE(reply.starts_with("window.__bridge_in(") && reply.ends_with(");"));
  const std::string literal = reply.substr(19, reply.size() - 21);
  auto back = Json::parse(literal, nullptr, false);
  ASSERT_FALSE(back.is_discarded()) << literal;
  EXPECT_EQ(back["t"], "reply");
  EXPECT_EQ(back["id"], 3);
  EXPECT_EQ(back["ok"], false);
  // Only the prefix is compared; the tail holding U+2028 and the stray byte may come back changed.
  EXPECT_TRUE(back["e"].get<std::string>().starts_with("\");alert(1);//</script>"));
  // There is no raw newline and no byte at or above 0x80, so U+2028 and the invalid byte both
  // leave the literal as escapes or replacements.
  EXPECT_EQ(literal.find('\n'), std::string::npos);
  EXPECT_TRUE(std::all_of(literal.begin(), literal.end(), [](unsigned char c) { return c < 0x80; }));

  // A success reply carries ok true and the value under "v". An event carries "t":"event", its
  // name and "v".
  EXPECT_EQ(reply_script(4, Json({{"x", 1}})), R"(window.__bridge_in({"t":"reply","id":4,"ok":true,"v":{"x":1}});)");
  EXPECT_EQ(event_script("game-exit", Json(-1)), R"(window.__bridge_in({"t":"event","name":"game-exit","v":-1});)");
}

// read_open returns an error text, or nothing on success. Options are read from "options" or, as
// the flat case shows, from the top level.
TEST(DialogOptions, OpenAndSaveOptions) {
  OpenOptions open;
  auto args = Json::parse(R"({"options":{"directory":true,"multiple":false,"title":"Pick",
      "defaultPath":"/home/x","filters":[{"name":"Saves","extensions":["zip","ZIP"]}]}})");
  EXPECT_FALSE(read_open(args, open));
  EXPECT_TRUE(open.directory);
  EXPECT_EQ(open.title, "Pick");
  EXPECT_EQ(open.default_path, "/home/x");
  // Each extension becomes "*.ext", joined by ';', in the form "Name (patterns)|patterns". Case is
  // kept, so zip and ZIP stay separate.
  EXPECT_EQ(wildcard(open.filters), "Saves (*.zip;*.ZIP)|*.zip;*.ZIP");

  OpenOptions flat;
  EXPECT_FALSE(read_open(Json::parse(R"({"multiple":true})"), flat));
  EXPECT_TRUE(flat.multiple);

  OpenOptions bad;
  // A wrong type fails with a text naming the option and the expected kind.
  EXPECT_EQ(read_open(Json::parse(R"({"options":{"multiple":"yes"}})"), bad),
            "dialog option multiple: expected a boolean");
  SaveOptions save;
  EXPECT_EQ(read_save(Json::parse(R"({"options":{"filters":[{"name":"x"}]}})"), save),
            "dialog option filters: expected a list of {name, extensions}");
  // An extension "*" stays bare, and an empty extension list becomes "*". Filters are joined by
  // '|'.
  EXPECT_EQ(wildcard({{"Any", {"*"}}, {"Text", {}}}), "Any (*)|*|Text (*)|*");
}

// The cases trace the label rules. With no cancel label and no ask there is one button, labelled
// "OK" unless okLabel is given. Any cancel label, ask, or a buttons value gives two buttons, with
// OK defaulting to "Yes". The options object and the ...ButtonLabel spellings are read too, and
// kind defaults to info.
TEST(DialogOptions, QuestionLabels) {
  struct Case {
    const char* args;
    const char* ok;
    const char* cancel;  // nullptr: one button
    MessageKind kind;
  };
  const Case cases[] = {
      {R"({"message":"Hi"})", "OK", nullptr, MessageKind::info},
      {R"({"message":"Hi","okLabel":"Fine"})", "Fine", nullptr, MessageKind::info},
      {R"({"message":"Sure?","kind":"warning","okLabel":"Restore","cancelLabel":"Keep"})", "Restore", "Keep",
       MessageKind::warning},
      {R"({"message":"Sure?","options":{"cancelLabel":"Keep"}})", "Yes", "Keep", MessageKind::info},
      {R"({"message":"Sure?","ask":true})", "Yes", "No", MessageKind::info},
      {R"({"message":"Sure?","buttons":{"OkCancelCustom":["Delete","Cancel"]},"kind":"error"})", "Delete", "Cancel",
       MessageKind::error},
      {R"({"message":"Sure?","buttons":"YesNo"})", "Yes", "No", MessageKind::info},
      {R"({"message":"Sure?","okButtonLabel":"Go","cancelButtonLabel":"Stop"})", "Go", "Stop", MessageKind::info},
  };
  for (const auto& c : cases) {
    MessageOptions options;
    // Every row must parse without an error text before its labels are compared.
    EXPECT_FALSE(read_message(Json::parse(c.args), options)) << c.args;
    EXPECT_EQ(options.ok_label, c.ok) << c.args;
    EXPECT_EQ(options.cancel_label.has_value(), c.cancel != nullptr) << c.args;
    if (c.cancel) {
      EXPECT_EQ(*options.cancel_label, c.cancel) << c.args;
    }
    EXPECT_EQ(options.kind, c.kind) << c.args;
  }
}

// build_context returns fixed window, package and updater values. The policy string is compared
// exactly and by its 140-character length.
TEST(Context, FixedConfiguration) {
  auto context = build_context(table());
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->window.label, "main");
  EXPECT_EQ(context->window.title, "quORVANE 2 recomp");
  EXPECT_EQ(context->window.width, 1100);
  EXPECT_EQ(context->window.height, 740);
  EXPECT_EQ(context->window.min_width, 880);
  EXPECT_EQ(context->window.min_height, 600);
  EXPECT_EQ(context->csp,
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' ipc: http://ipc.localhost ws://localhost:1420");
  EXPECT_EQ(context->csp.size(), 140u);
  EXPECT_EQ(context->package.name, "quorvane2-recomp");
  EXPECT_EQ(context->package.authors, "");
  EXPECT_EQ(context->package.description,
            "Launcher for the quORVANE 2 static-recompilation port: rebuild from your own copy, settings, play");
  EXPECT_EQ(context->identifier.size(), 34u);
  EXPECT_EQ(context->version, "0.2.23");
  EXPECT_EQ(context->package.version.minor, 2u);
  EXPECT_EQ(context->package.version.patch, 23u);
  EXPECT_EQ(context->updater.pubkey.size(), 152u);
  ASSERT_EQ(context->updater.endpoints.size(), 2u);
  EXPECT_TRUE(context->updater.endpoints[0].ends_with("releases/download/updater/latest.json"));
  EXPECT_TRUE(context->updater.endpoints[1].ends_with("releases/latest/download/latest.json"));
  // The updater addresses must equal the update module's list, so the two stay in step.
  EXPECT_EQ(context->updater.endpoints, update::manifest_addresses());
  // parse_version needs three numeric parts: "0.2" lacks one and "0.2.x" has a non-number.
  EXPECT_FALSE(parse_version("0.2"));
  EXPECT_FALSE(parse_version("0.2.x"));
}

// The context is built on an 8 MiB thread of its own; a failed build is one line and status 101.
TEST(Context, BuiltOnItsOwnThread) {
  // Both values are filled from inside the builder, so they describe the thread it ran on.
  std::size_t stack = 0;
  std::string name;
  auto failing = [&]() -> std::expected<AppContext, std::string> {
#if defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
#endif
    // Sixteen bytes hold a thread name of up to 15 characters plus NUL; "gen-app-context" is
    // exactly 15.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return std::unexpected(std::string("no page files"));
  };
  // The failure message goes to stderr, so it is captured to check the single line.
  testing::internal::CaptureStderr();
  auto failed = build_on_context_thread(failing);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(failed);
  // On failure the caller gets status 101, not the message; the message is written to stderr with
  // its prefix.
  EXPECT_EQ(failed.error(), 101);
  EXPECT_EQ(err, "the generated application context failed during creation: no page files\n");
  EXPECT_EQ(name, "gen-app-context");
#if defined(__linux__)
  EXPECT_EQ(stack, 8u * 1024 * 1024);
#endif

  // On success the builder's result is handed back whole, with every asset of the table.
  auto built = build_on_context_thread([] { return build_context(table()); });
  ASSERT_TRUE(built);
  EXPECT_EQ(built->assets.size(), table().size());
}

TEST(Context, DefaultIconIsARoundedTileWithABolt) {
  // The icon is 32×32 with 4 bytes per pixel, indexed (y*32+x)*4, and byte 3 is alpha.
  const IconPixels icon = default_icon();
  auto at = [&](int x, int y) { return &icon[(y * 32 + x) * 4]; };
  int clear = 0, opaque = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    clear += icon[i * 4 + 3] == 0;
    opaque += icon[i * 4 + 3] == 255;
  }
  // 132 clear plus 672 opaque is 804 of 1024 pixels; the other 220 are partly transparent.
  EXPECT_EQ(clear, 132);
  EXPECT_EQ(opaque, 672);
  EXPECT_EQ(at(0, 0)[3], 0);  // rounded corner
  EXPECT_EQ(at(31, 31)[3], 0);
  EXPECT_EQ(at(3, 16)[3], 255);          // tile edge, mid-height
  EXPECT_LT(at(4, 4)[2], 90);            // navy near the top...
  EXPECT_GT(at(4, 27)[2], at(4, 4)[2]);  // ...lighter further down
  const auto* bolt = at(16, 16);
  EXPECT_GT(bolt[2], 200);  // light blue across the middle
  EXPECT_GT(bolt[1], 150);
}

}  // namespace
}  // namespace shell::wx
