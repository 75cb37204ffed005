#include "readiness.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zoruze {
namespace {

constexpr std::string_view prefix = "ZORUZE_SIDECAR_READY ";
constexpr std::string_view empty_error = "empty port number";
constexpr std::string_view digit_error = "invalid digit in port number";
constexpr std::string_view large_error = "port number too large (above 65535)";

TEST(Readiness, LineAndPort) {
  struct Case {
    std::string_view line;
    bool ready;
    int port;                // when ready and parsed
    std::string_view error;  // when ready and not parsed
  };
  const Case cases[] = {
      {"ZORUZE_SIDECAR_READY 3001", true, 3001, ""},
      // not readiness lines: echoed by the caller
      {"ZORUZE_SIDECAR_READY", false, 0, ""},
      {"ZORUZE_SIDECAR_READY3001", false, 0, ""},
      {"ZORUZE_SIDECAR_READY\t3001", false, 0, ""},
      {"zoruze_sidecar_ready 3001", false, 0, ""},
      {" ZORUZE_SIDECAR_READY 3001", false, 0, ""},
      {"ZORUZE_SIDECAR", false, 0, ""},
      {"", false, 0, ""},
      // white space around the number, Unicode White_Space included
      {"ZORUZE_SIDECAR_READY    3001", true, 3001, ""},
      {"ZORUZE_SIDECAR_READY \t\t3001 \t ", true, 3001, ""},
      {"ZORUZE_SIDECAR_READY \u3000\u00a03001\u2029\u0085", true, 3001, ""},
      {"ZORUZE_SIDECAR_READY 3001\u200b", true, 0, digit_error},  // U+200B is not White_Space
      // signs
      {"ZORUZE_SIDECAR_READY +3001", true, 3001, ""},
      {"ZORUZE_SIDECAR_READY -3001", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY +", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY -", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY ++1", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY + 1", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY 3001 ok", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY 30x1", true, 0, digit_error},
      {"ZORUZE_SIDECAR_READY \uff13", true, 0, digit_error},  // a full-width digit
      // range
      {"ZORUZE_SIDECAR_READY 0", true, 0, ""},
      {"ZORUZE_SIDECAR_READY 000000000065535", true, 65535, ""},
      {"ZORUZE_SIDECAR_READY 65535", true, 65535, ""},
      {"ZORUZE_SIDECAR_READY 65536", true, 0, large_error},
      {"ZORUZE_SIDECAR_READY 99999999999999999999999", true, 0, large_error},
      // the first problem from the left decides
      {"ZORUZE_SIDECAR_READY 70000x", true, 0, large_error},
      {"ZORUZE_SIDECAR_READY 7x0000", true, 0, digit_error},
      // empty
      {"ZORUZE_SIDECAR_READY ", true, 0, empty_error},
      {"ZORUZE_SIDECAR_READY  \t ", true, 0, empty_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto text = readiness_port_text(c.line, prefix);
    ASSERT_EQ(text.has_value(), c.ready);
    if (!c.ready) continue;
    auto port = parse_port(*text);
    if (c.error.empty()) {
      ASSERT_TRUE(port.ok()) << port.error().one_line();
      EXPECT_EQ(*port, c.port);
    } else {
      ASSERT_FALSE(port.ok()) << *port;
      EXPECT_EQ(port.error().one_line(), c.error);
    }
  }
}

TEST(Readiness, PrefixIsTheCallersOwn) {
  EXPECT_EQ(readiness_port_text("ZORUZE_START_READY 8080", "ZORUZE_START_READY "), "8080");
  EXPECT_FALSE(readiness_port_text("ZORUZE_START_READY 8080", prefix));
}

// Feeds `chunks` one after another, collecting complete lines, then the last line at the end.
std::vector<std::string> split(const std::vector<std::string_view>& chunks, bool* failed) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  *failed = false;
  auto take = [&](std::optional<Result<std::string>> line) {
    if (!line) return false;
    if (!line->ok()) {
      *failed = true;
      lines.push_back("<error: " + line->error().one_line() + ">");
      return true;
    }
    lines.push_back(std::move(*line).value());
    return true;
  };
  for (std::string_view chunk : chunks) {
    splitter.append(chunk);
    while (take(splitter.next_line())) {
    }
  }
  while (take(splitter.finish())) {
  }
  return lines;
}

TEST(LineSplitter, Lines) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::vector<std::string_view> chunks;
    Lines lines;
  };
  const Case cases[] = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\r\nb\r\n"}, {"a", "b"}},
      {{"a\rb\n"}, {"a\rb"}},             // a CR elsewhere stays
      {{"a\r\r\n"}, {"a\r"}},             // only the one CR before the LF goes
      {{"a\n\nb"}, {"a", "", "b"}},       // empty line; last line without LF
      {{"tail\r"}, {"tail\r"}},           // the last line keeps its CR
      {{"ab", "c\r", "\nd", "e"}, {"abc", "de"}},  // lines across reads, CR LF split
      {{""}, {}},
      {{"\n"}, {""}},
      {{"日本", "語\n"}, {"日本語"}},
      {{"\xe6\x97", "\xa5\n"}, {"日"}},  // a character split across reads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.chunks));
    bool failed;
    EXPECT_EQ(split(c.chunks, &failed), c.lines);
    EXPECT_FALSE(failed);
  }
}

TEST(LineSplitter, InvalidUtf8LineIsAnError) {
  for (std::string_view bytes : {"\xff\n", "ok\nbad\xc3\n", "ok\n\xe6\x97"}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    bool failed;
    std::vector<std::string> lines = split({bytes}, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(lines.back(), "<error: output line is not valid UTF-8>");
  }
}

}  // namespace
}  // namespace zoruze
