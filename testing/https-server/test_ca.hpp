// A certificate authority made on the spot for one test run, and a server certificate it signs
// for 127.0.0.1 and localhost. Nothing is written to disk unless the test asks.
#pragma once

#include <string>

namespace quavermix::testing {

struct TestCa {
  std::string ca_pem;           // the authority's certificate: what a client trusts
  std::string server_cert_pem;  // the server's certificate, signed by the authority
  std::string server_key_pem;   // the server's private key

  // A fresh authority and server certificate (EC P-256, valid for a day).
  static TestCa make(const std::string& name = "Quavermix Test CA");
};

}  // namespace quavermix::testing
