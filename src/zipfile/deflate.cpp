#include "zipfile/deflate.h"

#include <zlib.h>

#include <algorithm>

namespace zipfile {
namespace {

// zlib counts in 32-bit pieces; bigger buffers go through in slices.
constexpr std::size_t slice = 1U << 30;

std::string zlib_text(const z_stream& stream, int code) {
  if (stream.msg) return stream.msg;
  if (code == Z_BUF_ERROR) return "unexpected end of deflate data";
  return zError(code);
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  return std::uint32_t(::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::expected<std::string, std::string> deflate_raw(std::string_view data) { return Deflater().deflate(data); }

Deflater::Deflater() : stream_(std::make_unique<z_stream>()) {}

Deflater::~Deflater() {
  if (ready_) deflateEnd(stream_.get());
}

std::expected<std::string, std::string> Deflater::deflate(std::string_view data) {
  z_stream& stream = *stream_;
  int code = ready_ ? deflateReset(&stream) : deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) return std::unexpected(zlib_text(stream, code));
  ready_ = true;

  std::string out;
  std::size_t in_at = 0;
  for (;;) {
    std::size_t in_now = std::min(slice, data.size() - in_at);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in_at));
    stream.avail_in = uInt(in_now);
    bool last = in_at + in_now == data.size();
    do {
      const std::size_t have = out.size();
      // A member that goes in at once fits its bound in one step; the steps of a
      // longer one take at least 64 KiB each.
      std::size_t wanted = deflateBound(&stream, stream.avail_in);
      if (!(last && have == 0)) wanted = std::max<std::size_t>(wanted, 1U << 16);
      const std::size_t room = std::min(slice, wanted);
      // The room is written by zlib, never zero-filled first.
      out.resize_and_overwrite(have + room, [&](char* bytes, std::size_t) {
        stream.next_out = reinterpret_cast<Bytef*>(bytes + have);
        stream.avail_out = uInt(room);
        code = ::deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        return have + (room - stream.avail_out);
      });
      if (code == Z_STREAM_ERROR) {
        std::string text = zlib_text(stream, code);
        deflateEnd(&stream);
        ready_ = false;
        return std::unexpected(text);
      }
    } while (stream.avail_out == 0 || (last && code != Z_STREAM_END));
    in_at += in_now - stream.avail_in;
    if (last && code == Z_STREAM_END) break;
  }
  // An archive's members are all held at once: no spare room stays with one.
  out.shrink_to_fit();
  return out;
}

std::expected<std::string, std::string> inflate_raw(std::string_view stored, std::uint64_t expected_size,
                                                    std::uint64_t max_out) {
  z_stream stream{};
  int code = inflateInit2(&stream, -15);
  if (code != Z_OK) return std::unexpected(zlib_text(stream, code));

  std::string out;
  out.reserve(std::size_t(std::min(expected_size, max_out)));
  std::size_t in_at = 0;
  for (;;) {
    std::size_t in_now = std::min(slice, stored.size() - in_at);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data() + in_at));
    stream.avail_in = uInt(in_now);
    const std::size_t have = out.size();
    // Room for what the header announces, plus a little to see a longer stream.
    const std::uint64_t announced = expected_size > have ? expected_size - have + 1 : 1U << 16;
    const std::size_t room =
        std::size_t(std::min<std::uint64_t>({slice, max_out - have, std::max<std::uint64_t>(announced, 1U << 12)}));
    if (room == 0) break;  // the cap: the caller sees a size mismatch
    // The room is written by zlib, never zero-filled first.
    out.resize_and_overwrite(have + room, [&](char* bytes, std::size_t) {
      stream.next_out = reinterpret_cast<Bytef*>(bytes + have);
      stream.avail_out = uInt(room);
      code = inflate(&stream, Z_NO_FLUSH);
      return have + (room - stream.avail_out);
    });
    in_at += in_now - stream.avail_in;
    if (code == Z_STREAM_END) break;
    bool stuck = code == Z_BUF_ERROR || (code == Z_OK && in_at == stored.size() && stream.avail_out != 0);
    if ((code != Z_OK && code != Z_BUF_ERROR) || stuck) {
      std::string text = zlib_text(stream, code == Z_OK ? Z_BUF_ERROR : code);
      inflateEnd(&stream);
      return std::unexpected(text);
    }
  }
  inflateEnd(&stream);
  return out;
}

}  // namespace zipfile
