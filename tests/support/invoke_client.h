#pragma once

// A client for the loopback host's commands: POST /invoke/<name> with the JSON
// argument object. Header only: link a target that brings cpp-httplib
// (q2_loopback_host does).

#include <httplib.h>

#include <chrono>
#include <expected>
#include <string>
#include <utility>

#include "platform/json.h"

namespace testkit {

class InvokeClient {
 public:
  /// `read_timeout`: how long a call waits for its answer.
  explicit InvokeClient(int port,
                        std::chrono::seconds read_timeout = std::chrono::seconds(CPPHTTPLIB_READ_TIMEOUT_SECOND))
      : m_port(port), m_read_timeout(read_timeout) {}

  /// The HTTP answer as it came. Each call has a connection of its own, so
  /// threads may call at once.
  httplib::Result post(const std::string& name, const platform::Json& args = platform::Json::object()) const {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(m_read_timeout);
    return client.Post(("/invoke/" + name).c_str(), args.dump(), "application/json");
  }

  /// The answer's status and body: 200 with the JSON reply, 400 with the
  /// refusal's text; {0, "no answer"} when none came.
  std::pair<int, std::string> call(const std::string& name,
                                   const platform::Json& args = platform::Json::object()) const {
    auto res = post(name, args);
    if (!res) return {0, "no answer"};
    return {res->status, res->body};
  }

  /// The reply, or the refusal's text.
  std::expected<platform::Json, std::string> reply(const std::string& name,
                                                   const platform::Json& args = platform::Json::object()) const {
    auto [status, body] = call(name, args);
    if (status != 200) return std::unexpected(body);
    return platform::parse_strict(body);
  }

  int port() const { return m_port; }

 private:
  int m_port;
  std::chrono::seconds m_read_timeout;
};

}  // namespace testkit
