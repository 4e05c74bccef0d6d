/*
 * Tests the outputs module, which turns a screen-name program's output and an audio report into
 * lists of names. The pure parsers get text directly. The fixtures point platform program lookup
 * at sandbox fake scripts, so list_outputs_host and the list_outputs command run shell bodies
 * instead of real programs. The tests check that the screen half and the audio half each fall back
 * to an empty list on their own, without spoiling the other.
 */
#include "outputs/outputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "outputs/commands.h"
#include "running_app.h"
#include "testkit.h"

namespace {

using Names = std::vector<std::string>;

// screens_from accepts only one whole JSON array whose every element is a string, with whitespace
// around it allowed. Anything else yields an empty list rather than a partial one: a mixed array,
// an object, trailing text, two arrays or a bare string. nullopt stands for output that could not
// be had at all.
TEST(ScreenNames, OnlyAJsonArrayOfStrings) {
  const struct {
    std::optional<std::string> output;
    Names screens;
  } cases[] = {
      {R"(["Built-in Retina Display","DELL U2720Q"])"
       "\n",
       {"Built-in Retina Display", "DELL U2720Q"}},
      {" \n[\"Only\"]\n\n", {"Only"}},
      {R"(["Same","Same"])", {"Same", "Same"}},  // screens keep repeats: two equal monitors are two screens
      {"[]", {}},
      {"", {}},
      {std::nullopt, {}},  // the program failed
      {"not json", {}},
      {R"(["A", 1])", {}},
      {R"({"screens":["A"]})", {}},
      {R"(["A"] trailing)", {}},
      {R"(["A"]["B"])", {}},
      {R"("A")", {}},
  };
  // The streamed text names the failing case; value_or gives nullopt a readable label.
  for (const auto& c : cases) EXPECT_EQ(outputs::screens_from(c.output), c.screens) << c.output.value_or("(none)");
}

TEST(AudioOutputNames, ItemsWithAnOutputMemberInReportOrder) {
  // The expected list shows the rules. An item counts when it is an object with a string _name and
  // any coreaudio_device_output member, even "" or null. Items with a non-string or missing name,
  // non-object items, and groups whose _items is not a list are skipped. An exact repeat name
  // ("MacBook Pro Speakers" in both groups) appears once, but a name differing only in case is
  // kept.
  const std::string report = R"({"SPAudioDataType": [
    {"_name": "coreaudio_device", "_items": [
      {"_name": "MacBook Pro Speakers", "coreaudio_device_output": "spdif_no", "coreaudio_default_audio_output_device": "spdif_yes"},
      {"_name": "MacBook Pro Microphone", "coreaudio_device_input": 1},
      {"_name": "Empty Output Value", "coreaudio_device_output": ""},
      {"_name": 7, "coreaudio_device_output": 2},
      {"coreaudio_device_output": 2},
      "not an object"
    ]},
    {"_items": "not a list"},
    "not an object",
    {"_items": [
      {"_name": "MacBook Pro Speakers", "coreaudio_device_output": 2},
      {"_name": "Null Output", "coreaudio_device_output": null},
      {"_name": "macbook pro speakers", "coreaudio_device_output": 2}
    ]}
  ]})";
  EXPECT_EQ(outputs::audio_outputs_from(report),
            (Names{"MacBook Pro Speakers", "Empty Output Value", "Null Output", "macbook pro speakers"}));

  // Each input must give an empty list: SPAudioDataType must be an array under a top-level object,
  // and trailing text after the object is refused.
  for (const std::optional<std::string>& unusable : std::initializer_list<std::optional<std::string>>{
           std::nullopt, "", "not json", R"({"SPAudioDataType": {"_items": []}})", R"({"other": []})", "[]",
           R"({"SPAudioDataType": []} extra)"}) {
    EXPECT_EQ(outputs::audio_outputs_from(unusable), Names{}) << unusable.value_or("(none)");
  }
}

// SetUp makes every program run through platform resolve to the sandbox's fakes, so add_fake
// decides what osascript and system_profiler print.
class OutputsHost : public testkit::SandboxTest {
 protected:
  void SetUp() override { platform::set_programs(sandbox.fake_programs()); }

  void fake_osascript(const std::string& body) { sandbox.add_fake("osascript", body); }
  void fake_system_profiler(const std::string& body) { sandbox.add_fake("system_profiler", body); }
};

// A shell body printing a minimal report with two outputs, used wherever the audio half should
// succeed.
constexpr const char* two_outputs =
    R"(printf '%s' '{"SPAudioDataType":[{"_items":[{"_name":"Speakers","coreaudio_device_output":1},)"
    R"({"_name":"Headphones","coreaudio_device_output":1}]}]}')";

TEST_F(OutputsHost, AsksBothProgramsWithTheirArguments) {
  const auto calls = sandbox.root() / "calls";
  // Each fake first writes its arguments one per line to its own file beside calls, so the exact
  // argument vector can be compared afterwards.
  fake_osascript(R"(for a in "$@"; do printf '%s\n' "$a"; done > ')" + (calls.string() + ".osascript") +
                 "'\necho '[\"Built-in\",\"External\"]'");
  fake_system_profiler(R"(for a in "$@"; do printf '%s\n' "$a"; done > ')" + (calls.string() + ".profiler") + "'\n" +
                       two_outputs);
  const auto found = outputs::list_outputs_host();
  // to_json puts screens before audioOutputs, and the dump compares keys in that order.
  EXPECT_EQ(outputs::to_json(found).dump(),
            R"({"screens":["Built-in","External"],"audioOutputs":["Speakers","Headphones"]})");
  EXPECT_EQ(testkit::read_text(calls.string() + ".osascript"),
            "-l\nJavaScript\n-e\nObjC.import('AppKit'); JSON.stringify($.NSScreen.screens.js.map(s => "
            "s.localizedName.js))\n");
  EXPECT_EQ(testkit::read_text(calls.string() + ".profiler"), "SPAudioDataType\n-json\n");
}

// system_profiler stays working throughout, so the audio list must stay at two names whatever
// osascript does. Output is dropped on a non-zero exit even when it is valid JSON, and also when
// it is not UTF-8.
TEST_F(OutputsHost, AFailingHalfLeavesTheOtherFilled) {
  const struct {
    const char* osascript;  // nullptr: the program is missing
    Names screens;
  } cases[] = {
      {nullptr, {}},
      {"echo '[\"A\"]'; exit 1", {}},                          // non-zero exit
      {"printf '[\"caf\\351\"]'", {}},                         // not UTF-8
      {"echo 'osascript: error' >&2; echo '[\"A\"]'", {"A"}},  // standard error is ignored
  };
  fake_system_profiler(two_outputs);
  for (const auto& c : cases) {
    if (c.osascript) {
      fake_osascript(c.osascript);
    } else {
      // With the fake removed, osascript cannot be found at all.
      sandbox.remove_fake("osascript");
    }
    const auto found = outputs::list_outputs_host();
    EXPECT_EQ(found.screens, c.screens) << (c.osascript ? c.osascript : "missing");
    EXPECT_EQ(found.audio_outputs, (Names{"Speakers", "Headphones"})) << (c.osascript ? c.osascript : "missing");
  }

  fake_osascript("echo '[\"A\"]'");
  // A report whose SPAudioDataType is a number, and then a missing system_profiler, both give an
  // empty audio list while the screens stay filled.
  fake_system_profiler("echo '{\"SPAudioDataType\": 5}'");
  EXPECT_EQ(outputs::to_json(outputs::list_outputs_host()).dump(), R"({"screens":["A"],"audioOutputs":[]})");
  sandbox.remove_fake("system_profiler");
  EXPECT_EQ(outputs::to_json(outputs::list_outputs_host()).dump(), R"({"screens":["A"],"audioOutputs":[]})");
}

// The base SetUp runs first; the program lookup is then redirected for this fixture.
class OutputsCommand : public testkit::RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    platform::set_programs(sandbox.fake_programs());
  }
};

// commands() must expose exactly one row, list_outputs, run on the task pool. A system_profiler
// exiting with 3 still gives a result rather than an error, with only the screens filled.
TEST_F(OutputsCommand, AnswersFromThePoolAndNeverFails) {
  const auto rows = outputs::commands();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "list_outputs");
  EXPECT_EQ(rows[0].runs, core::Runs::task_pool);

  sandbox.add_fake("osascript", "echo '[\"Screen\"]'");
  sandbox.add_fake("system_profiler", "exit 3");
  auto reply = shell.invoke(rows, app, "list_outputs", platform::Json::object());
  // Waiting at most 30 seconds makes a stuck task fail the test instead of hanging it.
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto answer = reply.get();
  ASSERT_TRUE(answer.result);
  EXPECT_EQ(answer.result->dump(), R"({"screens":["Screen"],"audioOutputs":[]})");
}

}  // namespace
