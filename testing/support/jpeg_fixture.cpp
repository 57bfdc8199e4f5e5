/*
 * Compresses raw RGB or gray samples into an in-memory JPEG with TurboJPEG and returns its bytes
 * as a string.
 */
#include "testing/support/jpeg_fixture.hpp"

#include <turbojpeg.h>

#include <stdexcept>

namespace quavermix::testing {

std::string make_jpeg(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& samples, bool gray,
                      bool progressive) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Pitch 0 lets TurboJPEG take a row as width times pixel size, so samples must hold
  // width*height*3 bytes, or width*height when gray: 4x2 RGB needs 24.
  int rc = tjCompress2(tj, samples.data(), static_cast<int>(width), 0, static_cast<int>(height),
                       gray ? TJPF_GRAY : TJPF_RGB, &out, &size, gray ? TJSAMP_GRAY : TJSAMP_444, 100,
                       progressive ? TJFLAG_PROGRESSIVE : 0);
  std::string bytes;
  if (rc == 0) bytes.assign(reinterpret_cast<char*>(out), size);
  // Buffer and handle are released before the throw, so a failure leaks neither.
  tjFree(out);
  tjDestroy(tj);
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  return bytes;
}

}  // namespace quavermix::testing
