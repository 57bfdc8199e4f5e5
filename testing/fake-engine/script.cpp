/*
 * Turns one script line into a Step, or into neither step nor error for blank and comment lines,
 * or into an error that quotes the line. A line starting with { or [ is a Send of the whole
 * trimmed line. Otherwise its first word picks the kind, and the rest supplies the name, text or
 * number. The helpers work on string_views into the caller's line, so only the returned Step and
 * error own copies.
 */
#include "testing/fake-engine/script.hpp"

#include <charconv>

namespace quavermix::testing {
namespace {

// Strips spaces and tabs from both ends, and also a carriage return at the end, so CRLF lines
// parse like the rest and "\r" alone becomes empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first word.
std::string_view word(std::string_view& rest) {
  rest = trim(rest);
  // Example: "on x {...}" yields "on" and leaves rest as "x {...}"; with no separator the whole
  // text is the word and rest becomes empty.
  std::size_t end = rest.find_first_of(" \t");
  std::string_view w = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : trim(rest.substr(end));
  return w;
}

bool number(std::string_view s, std::uint32_t& out) {
  // Fails on empty text, any non-digit character or a value beyond uint32.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

}  // namespace

ParsedStep parse_step(std::string_view line) {
  std::string_view rest = trim(line);
  // The empty error is what tells callers a skipped line from a bad one.
  if (rest.empty() || rest.front() == '#') return {};
  if (rest.front() == '{' || rest.front() == '[') return {Step{Step::Kind::Send, {}, std::string(rest)}, {}};
  std::string_view verb = word(rest);
  // Errors quote the original untrimmed line.
  auto bad = [&](const char* why) { return ParsedStep{std::nullopt, std::string(why) + ": " + std::string(line)}; };
  Step s;
  if (verb == "send" || verb == "binary") {
    s.kind = verb == "send" ? Step::Kind::Send : Step::Kind::Binary;
    // The text is the rest after the verb with its ends trimmed, so a bare "send" queues an empty
    // frame.
    s.text = std::string(rest);
  } else if (verb == "ping") {
    s.kind = Step::Kind::Ping;
  } else if (verb == "expect") {
    s.kind = Step::Kind::Expect;
    s.name = std::string(word(rest));
    if (s.name.empty()) return bad("expect needs a command name or *");
  } else if (verb == "sleep") {
    s.kind = Step::Kind::Sleep;
    if (!number(word(rest), s.ms)) return bad("sleep needs milliseconds");
  } else if (verb == "accept") {
    s.kind = Step::Kind::Accept;
  } else if (verb == "close") {
    std::string_view how = word(rest);
    if (!how.empty() && how != "keep") return bad("close takes only keep");
    s.kind = how.empty() ? Step::Kind::Close : Step::Kind::CloseKeep;
  } else if (verb == "drop") {
    s.kind = Step::Kind::Drop;
  } else if (verb == "on") {
    s.kind = Step::Kind::On;
    s.name = std::string(word(rest));
    s.text = std::string(rest);
    if (s.name.empty() || s.text.empty()) return bad("on needs a command name and a frame");
  } else if (verb == "off") {
    s.kind = Step::Kind::Off;
    // A bare "off" is accepted with an empty name.
    s.name = std::string(word(rest));
  } else if (verb == "refuse") {
    s.kind = Step::Kind::Refuse;
  } else if (verb == "listen") {
    s.kind = Step::Kind::Listen;
  } else if (verb == "exit") {
    s.kind = Step::Kind::Exit;
    std::string_view code = word(rest);
    // A bare "exit" keeps ms at 0, so the status is 0.
    if (!code.empty() && !number(code, s.ms)) return bad("exit takes a status number");
  } else {
    return bad("unknown step");
  }
  return {s, {}};
}

}  // namespace quavermix::testing
