#pragma once

// A loopback HTTPS server for the update service's tests: a self-signed
// certificate for 127.0.0.1 made with the openssl program, a port chosen by the
// system, and answers registered by path.

#include <filesystem>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace update_test {

/// How a path is answered.
enum class Delivery {
  whole,
  no_length,
  cut_halfway,
  stall_halfway,  // half the body, then silence until the server stops (30 s at most), then cut
  huge,           // announces 3 GiB, sends 1 MiB of zeros made on the fly, then cuts
};

class HttpsServer {
 public:
  /// Makes the certificate in `dir` and starts listening.
  explicit HttpsServer(const std::filesystem::path& dir);
  ~HttpsServer();

  /// "https://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path) const;
  /// The certificate to trust.
  const std::filesystem::path& ca_file() const { return m_cert; }
  /// Answers GET `path` with status and body.
  void serve(const std::string& path, std::string body, int status = 200, Delivery delivery = Delivery::whole);

 private:
  struct Answer {
    int status = 200;
    std::string body;
    Delivery delivery = Delivery::whole;
  };

  std::filesystem::path m_cert;
  std::filesystem::path m_key;
  std::unique_ptr<httplib::SSLServer> m_server;
  std::thread m_thread;
  int m_port = 0;
  std::mutex m_mutex;
  std::map<std::string, Answer> m_answers;
  std::atomic<bool> m_stopping{false};
};

}  // namespace update_test
