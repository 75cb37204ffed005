// Drawing of one diagnostic report. Columns are counted in code points after tab expansion;
// a source line wider than the space beside the gutter is cut into segments, and the marks of
// each label are drawn under the segment that holds its anchor (the middle of its span).
#include "render.h"

#include <algorithm>
#include <vector>

#include "unicode.h"

namespace zoruze::js {

namespace {

// One display column: the UTF-8 text standing in it.
using Cells = std::vector<std::string>;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "é" (two bytes) counts as
// one column; tabs are not expanded here.
std::size_t count_columns(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Breaks `text` into lines of at most `width` columns at blanks, breaking a longer word.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  // A zero width is raised to one so every output line takes at least one code point before the
  // break test at line_cols == width can fire.
  if (width < 1) width = 1;
  std::vector<std::string> lines;
  std::string line;
  std::size_t line_cols = 0;
  std::size_t i = 0;
  // The test is <= so the text after the last blank is handled too; empty text yields one empty
  // line, and each extra blank becomes an empty word that keeps one space when it fits.
  while (i <= text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view w = text.substr(i, j - i);
    std::size_t wc = count_columns(w);
    // Breaks before a word that would not fit with its separating blank, e.g. width 10, line
    // "hello" (5) and word "world!" (6): 5 + 1 + 6 = 12 > 10.
    if (line_cols > 0 && line_cols + 1 + wc > width) {
      lines.push_back(std::move(line));
      line.clear();
      line_cols = 0;
    }
    if (line_cols > 0) {
      line += ' ';
      ++line_cols;
    }
    // A word wider than the line is broken where it must be.
    std::size_t k = 0;
    while (k < w.size()) {
      if (line_cols == width) {
        lines.push_back(std::move(line));
        line.clear();
        line_cols = 0;
      }
      // len grows over continuation bytes so a code point is never split across lines; line_cols
      // counts code points, not bytes.
      std::size_t len = 1;
      while (k + len < w.size() && (static_cast<unsigned char>(w[k + len]) & 0xC0) == 0x80) ++len;
      line.append(w.substr(k, len));
      ++line_cols;
      k += len;
    }
    i = j + 1;
  }
  // The open line is always pushed, so the result is never empty.
  lines.push_back(std::move(line));
  return lines;
}

// Source text of one line as display cells: tabs expanded, control characters and invalid
// bytes shown as U+FFFD so no escape sequence reaches the output.
struct LineCells {
  Cells cells;
  std::vector<std::size_t> col_of_byte;  // display column of each byte offset in the line (+1)
};

// Every byte of one code point maps to the column of its cell; a tab maps to the first of the
// blanks it produces.
LineCells to_cells(std::string_view line, int tab_width) {
  LineCells lc;
  lc.col_of_byte.assign(line.size() + 1, 0);
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    std::size_t off = static_cast<std::size_t>(p - line.data());
    std::size_t col = lc.cells.size();
    unsigned char c = static_cast<unsigned char>(*p);
    std::size_t len = 1;
    if (c == '\t') {
      // Pads to the next multiple of tab_width, which is used as a divisor and so must be
      // positive: with width 4, a tab at column 1 gives three blanks, one at column 4 gives four.
      std::size_t next = (col / static_cast<std::size_t>(tab_width) + 1) *
                         static_cast<std::size_t>(tab_width);
      while (lc.cells.size() < next) lc.cells.emplace_back(" ");
    } else if (c < 0x20 || c == 0x7f) {
      lc.cells.emplace_back("\xEF\xBF\xBD");
    } else if (c < 0x80) {
      lc.cells.emplace_back(1, static_cast<char>(c));
    } else {
      unicode::Decoded d = unicode::decode_utf8(p, end);
      // A zero length is a failed decode: len stays 1, so only that byte is consumed and replaced.
      if (d.length == 0) {
        lc.cells.emplace_back("\xEF\xBF\xBD");
      } else {
        len = d.length;
        // C1 control code points are replaced like C0 controls so none reaches the terminal.
        bool control = d.code_point >= 0x80 && d.code_point <= 0x9F;
        lc.cells.emplace_back(control ? std::string("\xEF\xBF\xBD") : std::string(p, len));
      }
    }
    for (std::size_t i = 0; i < len && off + i < line.size(); ++i) lc.col_of_byte[off + i] = col;
    p += len;
  }
  // The extra entry maps an exclusive end at the end of the text to the full cell count.
  lc.col_of_byte[line.size()] = lc.cells.size();
  return lc;
}

// Splits on "\n", "\r" and "\r\n" (the pair is one terminator); there is always one more line than
// terminators, the last possibly empty and starting at the source size.
struct LineIndex {
  std::vector<std::uint32_t> starts;  // byte offset of each line
  std::vector<std::uint32_t> ends;    // end of its text, terminator excluded

  explicit LineIndex(std::string_view s) {
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n' || s[i] == '\r') {
        starts.push_back(start);
        ends.push_back(i);
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    starts.push_back(start);
    ends.push_back(static_cast<std::uint32_t>(s.size()));
  }

  std::size_t line_of(std::uint32_t offset) const {
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    return static_cast<std::size_t>(it - starts.begin()) - 1;
  }
};

struct PlacedLabel {
  std::size_t start_col;
  std::size_t end_col;  // exclusive, > start_col
  // Middle column of the span, rounded down: columns 4 to 9 give 4 + (5 - 1) / 2 = 6.
  std::size_t anchor;
  std::string_view text;
};

void append_repeat(std::string& out, std::string_view s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out += s;
}

// Trailing blank cells, including those from tabs, are dropped so no line ends in spaces.
void append_cells(std::string& out, const Cells& cells) {
  std::size_t n = cells.size();
  while (n > 0 && cells[n - 1] == " ") --n;
  for (std::size_t i = 0; i < n; ++i) out += cells[i];
}

class Renderer {
 public:
  Renderer(std::string_view name, std::string_view source, const RenderOptions& options)
      : name_(name), source_(source), options_(options), lines_(source) {}

  void report(const Diagnostic& d, std::string& out) {
    // Widths under 40 are raised to 40; related diagnostics are rendered recursively with the same
    // source and each is preceded by an empty line.
    std::size_t width = static_cast<std::size_t>(std::max(options_.width, 40));
    if (!d.message.empty()) block(out, "  × ", "    ", d.message, width);
    for (std::size_t i = 0; i < d.causes.size(); ++i) {
      bool last = i + 1 == d.causes.size();
      block(out, last ? "  ╰─▶ " : "  ├─▶ ", last ? "      " : "  │   ", d.causes[i], width);
    }
    if (!d.labels.empty()) excerpt(d.labels, out, width);
    if (!d.help.empty()) block(out, "  help: ", "        ", d.help, width);
    for (const Diagnostic& r : d.related) {
      std::string inner;
      report(r, inner);
      if (!inner.empty()) {
        out += '\n';
        out += inner;
      }
    }
  }

 private:
  // A paragraph after a prefix, wrapped; its own line breaks are kept.
  static void block(std::string& out, std::string_view first, std::string_view rest,
                    std::string_view text, std::size_t width) {
    // Prefix width is counted in code points: "  × " is 4 columns, "  ╰─▶ " is 6.
    std::size_t avail = width > count_columns(first) ? width - count_columns(first) : 1;
    bool first_line = true;
    std::size_t pos = 0;
    // A text ending in a line feed yields one more line holding only the trimmed prefix.
    while (pos <= text.size()) {
      std::size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view para = text.substr(pos, nl - pos);
      if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
      for (const std::string& l : wrap(para, avail)) {
        out += first_line ? first : rest;
        first_line = false;
        out += l;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
      }
      pos = nl + 1;
    }
  }

  // Offsets past the source are pulled back to its end so every lookup stays inside the line
  // index.
  std::uint32_t clamp(std::uint32_t off) const {
    return std::min<std::uint32_t>(off, static_cast<std::uint32_t>(source_.size()));
  }

  void excerpt(const std::vector<Label>& labels, std::string& out, std::size_t width) {
    // Lines to show: each label's first line (and last, for a span over several lines) with
    // the context around it.
    std::vector<std::size_t> shown;
    std::size_t ctx = static_cast<std::size_t>(std::max(options_.context_lines, 0));
    // last_line is the last line whose context may be shown.
    std::size_t last_line = lines_.starts.size() - 1;
    // The empty "line" after a final line feed is shown only when a label points at it.
    if (last_line > 0 && lines_.starts[last_line] == source_.size()) --last_line;
    auto add_window = [&](std::size_t line) {
      std::size_t from = line > ctx ? line - ctx : 0;
      std::size_t to = std::min(last_line, line + ctx);
      for (std::size_t l = from; l <= to; ++l) shown.push_back(l);
    };
    for (const Label& lb : labels) {
      std::uint32_t s = clamp(lb.span.start);
      std::uint32_t e = std::max(s, clamp(lb.span.end));
      std::size_t start_line = lines_.line_of(s);
      // A label starting on the empty line after a final line feed adds just that line; its
      // context window is taken around the last real line.
      if (start_line > last_line) shown.push_back(start_line);
      add_window(std::min(start_line, last_line));
      // The end is exclusive, so a span ending just after a line feed does not pull in the
      // following line.
      std::size_t end_line = lines_.line_of(e > s ? e - 1 : e);
      if (end_line != lines_.line_of(s)) add_window(end_line);
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());

    // shown is never empty here because report only calls this with labels; pad has num_width + 2
    // blanks so continuation bars line up with " <num> │ ".
    std::size_t num_width = std::to_string(shown.back() + 1).size();
    std::string pad(num_width + 2, ' ');
    std::size_t avail = width > num_width + 4 ? width - (num_width + 4) : 1;

    // Heading: where the first label starts.
    {
      std::uint32_t s = clamp(labels[0].span.start);
      std::size_t line = lines_.line_of(s);
      std::string_view text =
          source_.substr(lines_.starts[line], lines_.ends[line] - lines_.starts[line]);
      // The heading column is 1-based, counts code points without tab expansion, and is capped at
      // the end of the line text.
      std::uint32_t in_line = std::min<std::uint32_t>(s - lines_.starts[line],
                                                       static_cast<std::uint32_t>(text.size()));
      std::size_t col = count_columns(text.substr(0, in_line)) + 1;
      out += pad;
      out += "╭─[";
      out += name_;
      out += ':';
      out += std::to_string(line + 1);
      out += ':';
      out += std::to_string(col);
      out += "]\n";
    }

    std::size_t previous = SIZE_MAX;
    for (std::size_t line : shown) {
      // A gap between shown lines is marked with a vertical ellipsis row.
      if (previous != SIZE_MAX && line > previous + 1) {
        out += pad;
        out += "⋮\n";
      }
      previous = line;
      std::uint32_t ls = lines_.starts[line];
      std::uint32_t le = lines_.ends[line];
      LineCells lc = to_cells(source_.substr(ls, le - ls), options_.tab_width);

      std::vector<PlacedLabel> placed;
      for (const Label& lb : labels) {
        std::uint32_t s = clamp(lb.span.start);
        std::uint32_t e = std::max(s, clamp(lb.span.end));
        // A label is drawn only on its start line; a span running over later lines is underlined
        // to the end of that line.
        if (lines_.line_of(s) != line) continue;
        // A start inside the terminator maps to the column just past the text.
        std::size_t sc = lc.col_of_byte[std::min(s, le) - ls];
        std::size_t ec = e <= le ? lc.col_of_byte[e - ls] : lc.cells.size();
        // An empty span still gets one column so it has an anchor and a mark.
        if (ec <= sc) ec = sc + 1;
        placed.push_back({sc, ec, sc + (ec - sc - 1) / 2, lb.text});
      }
      std::sort(placed.begin(), placed.end(),
                [](const PlacedLabel& a, const PlacedLabel& b) { return a.anchor < b.anchor; });

      std::string num = std::to_string(line + 1);
      // Number of avail-wide segments, at least one for an empty line: 150 cells with avail 73
      // give 3 segments (0–73, 73–146, 146–150).
      std::size_t seg_count = lc.cells.empty() ? 1 : (lc.cells.size() + avail - 1) / avail;
      for (std::size_t seg = 0; seg < seg_count; ++seg) {
        std::size_t from = seg * avail;
        std::size_t to = std::min(lc.cells.size(), from + avail);
        if (seg == 0) {
          out += ' ';
          append_repeat(out, " ", num_width - num.size());
          out += num;
          out += " │ ";
        } else {
          out += pad;
          out += "│ ";
        }
        Cells part(lc.cells.begin() + static_cast<std::ptrdiff_t>(from),
                   lc.cells.begin() + static_cast<std::ptrdiff_t>(to));
        append_cells(out, part);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
        // A mark just past the text belongs to the last segment.
        bool last_seg = seg + 1 == seg_count;
        std::vector<PlacedLabel> here;
        for (const PlacedLabel& p : placed)
          if (p.anchor >= from && (p.anchor < to || (last_seg && p.anchor >= to))) here.push_back(p);
        if (!here.empty()) marks(here, from, avail, pad, out);
      }
    }
    out += pad;
    out += "╰────\n";
  }

  // The underline row of the labels of one segment, then one row per label text, the
  // rightmost first, with a stem for each label still to come on its left.
  static void marks(const std::vector<PlacedLabel>& labels, std::size_t from, std::size_t avail,
                    const std::string& pad, std::string& out) {
    // The row reaches the farthest span end in this segment, at least one cell wide.
    std::size_t right = 0;
    for (const PlacedLabel& p : labels) right = std::max(right, p.end_col - from);
    Cells row(std::max(right, std::size_t{1}), " ");
    for (const PlacedLabel& p : labels) {
      // A span starting in an earlier segment is underlined from this segment's first column, and
      // one running on is cut at the segment's width.
      std::size_t s = p.start_col > from ? p.start_col - from : 0;
      std::size_t e = std::min(p.end_col - from, avail);
      for (std::size_t c = s; c < e && c < row.size(); ++c) row[c] = "─";
    }
    for (const PlacedLabel& p : labels) {
      std::size_t a = p.anchor - from;
      if (a >= row.size()) row.resize(a + 1, " ");
      // "┬" marks where a text hangs; a textless label keeps a plain line, or "▲" when it is one
      // column wide.
      row[a] = p.text.empty() ? "─" : "┬";
      if (p.end_col - p.start_col == 1 && p.text.empty()) row[a] = "▲";
    }
    out += pad;
    out += "· ";
    append_cells(out, row);
    out += '\n';

    std::vector<const PlacedLabel*> with_text;
    for (const PlacedLabel& p : labels)
      if (!p.text.empty()) with_text.push_back(&p);
    // Labels were sorted by anchor, so walking backwards prints the rightmost text first and the
    // stems of those to its left are still open.
    for (std::size_t i = with_text.size(); i-- > 0;) {
      const PlacedLabel& p = *with_text[i];
      std::size_t a = p.anchor - from;
      // Four columns go to "╰── "; the text gets at least 20 columns even near the right edge,
      // e.g. avail 73 and anchor 10 give 59.
      std::size_t text_avail = avail > a + 4 ? avail - a - 4 : 0;
      text_avail = std::max<std::size_t>(text_avail, 20);
      std::vector<std::string> pieces = wrap(p.text, text_avail);
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        // stems has exactly a cells, so a stem at the same anchor as this label is not drawn.
        Cells stems(a, " ");
        for (std::size_t j = 0; j < i; ++j) {
          std::size_t sa = with_text[j]->anchor - from;
          if (sa < stems.size()) stems[sa] = "│";
        }
        out += pad;
        out += "· ";
        for (const std::string& c : stems) out += c;
        // Continuation lines are indented by four blanks to align under the first line of text.
        out += k == 0 ? "╰── " : "    ";
        out += pieces[k];
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
      }
    }
  }

  // Views of the caller's strings; they must outlive the Renderer.
  std::string_view name_;
  std::string_view source_;
  RenderOptions options_;
  // Built once in the constructor and reused for related diagnostics, which share this source.
  LineIndex lines_;
};

}  // namespace

// A diagnostic with no message, causes, labels, help or related entries yields an empty string.
std::string render_diagnostic(const Diagnostic& diagnostic, std::string_view source_name,
                              std::string_view source, const RenderOptions& options) {
  std::string out;
  Renderer r(source_name, source, options);
  r.report(diagnostic, out);
  return out;
}

}  // namespace zoruze::js
