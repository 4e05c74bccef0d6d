/*
 * Makes HTTPS-only GET requests through libcurl for the update service. Both requests share one
 * setup: a timeout, up to ten redirects that must also be https, an optional CA file, and an error
 * buffer. `get_text` collects a small body in memory up to the manifest limit and returns the
 * status code. `download_to` streams into a newly created file, reporting each chunk's progress.
 * It fails on HTTP errors and on bodies over the configured size, whether the size was announced
 * or only counted.
 */
#include "shell/updater/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/unique_fd.h"
#include "update/manifest.h"

namespace shell::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

// `errors` must stay valid until the request is performed; each caller passes a stack array of
// CURL_ERROR_SIZE that outlives `curl_easy_perform`.
std::expected<Curl, std::string> open_request(const std::string& url, const HttpOptions& options, char* errors) {
  // A function-local static initializes the library once per process; if that fails, every later
  // request fails the same way.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return std::unexpected(std::string("the network library could not start"));
  // The prefix check rejects plain addresses before any handle exists; the protocol options below
  // also hold every redirect to https.
  if (!url.starts_with("https://")) return std::unexpected("the update address is not https: " + url);
  Curl curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("the network library could not start"));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which a multithreaded process needs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The whole request, redirects included, must finish within this many seconds; a value of 0
  // means no limit to libcurl.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quorvane2-recomp-launcher");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  return curl;
}

// The buffer's detailed text is preferred; the generic text for the code is used only when libcurl
// left the buffer empty.
std::string failure(CURLcode code, const char* errors) {
  return errors[0] != '\0' ? std::string(errors) : std::string(curl_easy_strerror(code));
}

struct TextSink {
  std::string body;
  bool too_big = false;
};

// Returning fewer bytes than given makes libcurl abort the transfer; `too_big` tells that case
// apart from other errors. With a body of 900 bytes, a limit of 1000, and a 200-byte chunk, the
// chunk is refused whole and the body stays at 900.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  if (sink->body.size() + size * count > update::max_manifest_bytes) {
    sink->too_big = true;
    return 0;
  }
  sink->body.append(data, size * count);
  return size * count;
}

struct FileSink {
  CURL* curl = nullptr;
  int fd = -1;
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;
  bool too_big = false;
  int write_errno = 0;
  const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>* on_chunk = nullptr;
};

std::string package_too_big(std::uint64_t max_bytes) {
  return "the update package is larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

size_t store(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t length = size * count;
  // A server that announced no size, or a wrong one, is cut off at the bound.
  if (length > sink->max_bytes - sink->received) {
    sink->too_big = true;
    return 0;
  }
  sink->received += length;
  // Retries after partial writes and EINTR, so every byte of the chunk reaches the file before
  // progress is reported.
  for (size_t done = 0; done < length;) {
    auto n = ::write(sink->fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink->write_errno = errno;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  // libcurl reports -1 when the server announced no length, which becomes an unknown total.
  curl_off_t announced = -1;
  curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  std::optional<std::uint64_t> total;
  if (announced >= 0) total = static_cast<std::uint64_t>(announced);
  (*sink->on_chunk)(length, total);
  return length;
}

}  // namespace

std::expected<HttpAnswer, std::string> get_text(const std::string& url, const HttpOptions& options) {
  char errors[CURL_ERROR_SIZE] = {};
  auto curl = open_request(url, options, errors);
  if (!curl) return std::unexpected(curl.error());
  TextSink sink;
  curl_easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl->get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl->get(), CURLOPT_HTTPHEADER, nullptr);
  auto code = curl_easy_perform(curl->get());
  // Checked before the curl code because a refused chunk also surfaces as a write error. The
  // status is returned rather than checked, so a 404 arrives as an answer with its body.
  if (sink.too_big) return std::unexpected("the release manifest is too large: " + url);
  if (code != CURLE_OK) return std::unexpected(failure(code, errors));
  HttpAnswer answer;
  curl_easy_getinfo(curl->get(), CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(sink.body);
  return answer;
}

std::expected<void, std::string> download_to(
    const std::string& url, const std::filesystem::path& file, const HttpOptions& options,
    const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_chunk) {
  char errors[CURL_ERROR_SIZE] = {};
  auto curl = open_request(url, options, errors);
  if (!curl) return std::unexpected(curl.error());
  // O_EXCL fails if the file already exists, and O_NOFOLLOW refuses a symbolic link as the last
  // path component, so only a fresh, owner-only file is written.
  platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(platform::Error::at(file, errno).text);
  // The sink points at locals that live until `curl_easy_perform` returns.
  FileSink sink{.curl = curl->get(), .fd = fd.get(), .max_bytes = options.max_download, .on_chunk = &on_chunk};
  curl_easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, &store);
  curl_easy_setopt(curl->get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl->get(), CURLOPT_FAILONERROR, 1L);
  // An announced size over the bound ends the request after its headers.
  curl_easy_setopt(curl->get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_download));
  auto code = curl_easy_perform(curl->get());
  // The size and write-errno checks come before the generic one because both of those aborts reach
  // libcurl as ordinary failure codes.
  if (sink.too_big || code == CURLE_FILESIZE_EXCEEDED) return std::unexpected(package_too_big(options.max_download));
  if (sink.write_errno != 0) return std::unexpected(platform::Error::at(file, sink.write_errno).text);
  if (code != CURLE_OK) return std::unexpected("the download failed: " + failure(code, errors));
  return {};
}

}  // namespace shell::updater
