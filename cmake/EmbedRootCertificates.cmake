# cmake -DINPUT=<pem bundle> -DOUTPUT=<file.cpp> -P EmbedRootCertificates.cmake
# Writes embedded_root_certificates() holding the bundle's bytes.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
if(hex_len EQUAL 0)
  message(FATAL_ERROR "root certificate bundle ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
math(EXPR size "${hex_len} / 2")
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; do not edit.
#include \"daemon/webapi/root_certificates.hpp\"

namespace quavermix::daemon::webapi {
namespace {
const unsigned char kBundle[] = {
${bytes}};
}  // namespace

std::string_view embedded_root_certificates() {
  return std::string_view(reinterpret_cast<const char*>(kBundle), ${size});
}

}  // namespace quavermix::daemon::webapi
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
