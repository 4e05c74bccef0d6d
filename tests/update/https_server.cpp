/*
 * Serves canned HTTPS answers on a loopback port for the update tests. The constructor makes a
 * self-signed certificate with the openssl program and starts a server from it. It registers one
 * GET handler that copies the answer for the request path out of m_answers under m_mutex, then
 * sends it in the chosen Delivery shape. The server listens on its own thread, so serve() can
 * change answers from the test thread at any time. The destructor raises m_stopping first, so a
 * stalled answer gives up and the join can finish.
 */
#include "tests/update/https_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include "testkit.h"

namespace update_test {

HttpsServer::HttpsServer(const std::filesystem::path& dir) : m_cert(dir / "cert.pem"), m_key(dir / "key.pem") {
  // "-nodes" leaves the key unencrypted so the server can load it without a passphrase, and the IP
  // subjectAltName lets clients that check the address accept the certificate for 127.0.0.1.
  auto made = testkit::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", m_key.string(), "-out", m_cert.string(), "-days", "2", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  EXPECT_EQ(made.code, 0) << made.err;
  m_server = std::make_unique<httplib::SSLServer>(m_cert.c_str(), m_key.c_str());
  EXPECT_TRUE(m_server->is_valid());
  // ".*" matches every path; a path that was never served gets a bodiless 404.
  m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
      // The answer is copied and the lock released before anything is sent, so a slow or stalled
      // delivery never holds up serve() or other requests.
      std::lock_guard lock(m_mutex);
      auto found = m_answers.find(request.path);
      if (found == m_answers.end()) {
        response.status = 404;
        return;
      }
      answer = found->second;
    }
    response.status = answer.status;
    // The providers run after this handler returns, so each lambda keeps its own share of the
    // body.
    auto body = std::make_shared<std::string>(std::move(answer.body));
    switch (answer.delivery) {
      case Delivery::whole: response.set_content(*body, "application/octet-stream"); break;
      case Delivery::no_length:
        // No length is announced; the body goes out in pieces of at most 4096 bytes, so 10000
        // bytes go as 4096, 4096 and 1808, then done().
        response.set_chunked_content_provider("application/octet-stream",
                                              [body](size_t offset, httplib::DataSink& sink) {
                                                if (offset >= body->size()) {
                                                  sink.done();
                                                  return true;
                                                }
                                                auto n = std::min<size_t>(4096, body->size() - offset);
                                                sink.write(body->data() + offset, n);
                                                return true;
                                              });
        break;
      case Delivery::cut_halfway:
        // The full length is announced, but returning false once half is sent drops the
        // connection, so the client sees a short body.
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                        const size_t half = body->size() / 2;
                                        if (offset >= half) return false;  // drops the connection
                                        sink.write(body->data() + offset, std::min(length, half - offset));
                                        return true;
                                      });
        break;
      case Delivery::stall_halfway:
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [this, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                        const size_t half = body->size() / 2;
                                        if (offset < half)
                                          return sink.write(body->data() + offset, std::min(length, half - offset));
                                        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                        while (!m_stopping && std::chrono::steady_clock::now() < until) {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                        }
                                        return false;
                                      });
        break;
      case Delivery::huge:
        // Announces 3 GiB (3 << 30). It makes zeros per call in pieces no larger than `length`,
        // and drops the connection once 1 MiB (1 << 20) has gone.
        response.set_content_provider(std::uint64_t{3} << 30, "application/octet-stream",
                                      [](size_t offset, size_t length, httplib::DataSink& sink) {
                                        constexpr size_t sent = 1 << 20;
                                        if (offset >= sent) return false;
                                        const std::string zeros(std::min(length, sent - offset), '\0');
                                        return sink.write(zeros.data(), zeros.size());
                                      });
        break;
    }
  });
  // The port is chosen at bind time, before listening starts, so url() can be used as soon as the
  // constructor returns.
  m_port = m_server->bind_to_any_port("127.0.0.1");
  EXPECT_GT(m_port, 0);
  // listen_after_bind blocks, so it runs on m_thread until stop() is called.
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  EXPECT_TRUE(testkit::wait_until([this] { return m_server->is_running(); }, std::chrono::seconds(60)));
}

HttpsServer::~HttpsServer() {
  // This comes before stop(), so a stall_halfway provider leaves its wait loop within 10 ms
  // instead of holding the join for up to 30 s.
  m_stopping = true;
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpsServer::serve(const std::string& path, std::string body, int status, Delivery delivery) {
  std::lock_guard lock(m_mutex);
  // Replaces any earlier answer for the path; the handler takes the same lock to read it.
  m_answers[path] = Answer{status, std::move(body), delivery};
}

}  // namespace update_test
