// Lexer core: trivia (white space, line terminators, comments), punctuators, state.
#include "lexer.h"

#include <array>
#include <cstring>

#include "diagnostics.h"
#include "lexer_tables.h"
#include "unicode.h"

namespace zoruze::js {

using namespace lexer_tables;

// Each Tok maps to its text through the ZORUZE_TOKEN entries in token.def, expanded as one case
// per token; "?" comes back only for a value outside the enum.
std::string_view token_text(Tok kind) {
  switch (kind) {
#define ZORUZE_TOKEN(name, text) \
  case Tok::name:                \
    return text;
#include "token.def"
#undef ZORUZE_TOKEN
  }
  return "?";
}

Lexer::Lexer(Arena& arena, std::string_view source, std::vector<Diagnostic>& errors,
             std::vector<Comment>& comments)
    : arena_(arena), src_(source), errors_(errors), comments_(comments) {}

// This reads from offset 0 whatever pos_ is, so it is meant to run before the first next(). The
// line terminator is left unread, so pos_ stops on it and the first token's trivia scan sees that
// line break. Without a leading "#!" it returns an empty view and leaves pos_ alone.
std::string_view Lexer::read_hashbang() {
  if (src_.size() >= 2 && src_[0] == '#' && src_[1] == '!') {
    std::uint32_t p = 2;
    std::uint32_t len = 0;
    while (p < src_.size() && !at_line_terminator(p, &len)) ++p;
    // For "#!node\nx" p stops at 6, so the text is "node" and the first token starts after the
    // '\n'.
    pos_ = p;
    return src_.substr(2, p - 2);
  }
  return {};
}

// Comments and errors are stored as counts, not copies. restore truncates both vectors back to
// those counts, which drops anything a speculative parse appended, as long as entries are only
// ever appended.
Lexer::State Lexer::save() const {
  return State{tok_, pos_, static_cast<std::uint32_t>(comments_.size()),
               static_cast<std::uint32_t>(errors_.size())};
}

void Lexer::restore(const State& s) {
  tok_ = s.tok;
  pos_ = s.pos;
  comments_.resize(s.comments);
  errors_.resize(s.errors);
  // State holds no last_token_end_; the restored token's end is what next() stores there first
  // anyway. saw_html_comment_ and pending_pure_ are not part of State, so values set during a
  // lookahead stay set.
  last_token_end_ = tok_.end;
}

// The lookahead token is fully scanned and then thrown away with its comments and errors, so each
// call costs one token scan.
Token Lexer::peek() {
  State s = save();
  next();
  Token t = tok_;
  restore(s);
  return t;
}

// With pos_ at the end, next() finds no bytes, and read_token reports Eof with an empty span at
// the source length.
void Lexer::halt() {
  pos_ = static_cast<std::uint32_t>(src_.size());
  tok_ = Token{};
  tok_.kind = Tok::Eof;
  tok_.start = tok_.end = pos_;
}

// Decoding is bounded by the end of the source. Callers here treat a zero length as no valid code
// point at that offset.
char32_t Lexer::peek_code_point(std::uint32_t at, std::uint32_t* length) const {
  unicode::Decoded d = unicode::decode_utf8(src_.data() + at, src_.data() + src_.size());
  *length = d.length;
  return d.code_point;
}

// at must be inside the source, since src_[at] is read unchecked. CR and LF each count as one
// terminator, so CRLF is seen as two when the bytes are walked one by one.
bool Lexer::at_line_terminator(std::uint32_t at, std::uint32_t* length) const {
  unsigned char c = static_cast<unsigned char>(src_[at]);
  if (c == '\n' || c == '\r') {
    *length = 1;
    return true;
  }
  // U+2028 and U+2029 are matched on their three UTF-8 bytes E2 80 A8 and E2 80 A9, and only when
  // all three lie inside the source.
  if (c == 0xE2 && at + 2 < src_.size() && static_cast<unsigned char>(src_[at + 1]) == 0x80 &&
      (static_cast<unsigned char>(src_[at + 2]) == 0xA8 ||
       static_cast<unsigned char>(src_[at + 2]) == 0xA9)) {
    *length = 3;
    return true;
  }
  return false;
}

void Lexer::add_comment(CommentKind kind, std::uint32_t start, std::uint32_t end) {
  Comment c;
  c.kind = kind;
  c.span = Span{start, end};
  // nl_before here reflects only the line breaks seen so far in the current gap.
  // followed_by_newline starts false and is set later by skip_trivia when a break follows.
  c.preceded_by_newline = tok_.nl_before || start == 0;
  c.followed_by_newline = false;
  comments_.push_back(c);
  // Each comment overwrites the flag, so only the last comment before a token can mark it pure. A
  // line comment after a PURE block clears it.
  pending_pure_ = false;
  if (kind == CommentKind::Block) {
    std::string_view body = src_.substr(start + 2, end - start - 4);
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\n' ||
                             body.front() == '\r' || body.front() == '*'))
      body.remove_prefix(1);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\n' ||
                             body.back() == '\r' || body.back() == '*'))
      body.remove_suffix(1);
    pending_pure_ = body == "@__PURE__" || body == "#__PURE__";
  }
}

// start is at the opener ("//", "<!--" or "-->"), and skip is the opener's length. The terminator
// is not consumed, so skip_trivia reads it next and records the line break.
void Lexer::line_comment(std::uint32_t start, std::uint32_t skip) {
  std::uint32_t p = start + skip;
  std::uint32_t len = 0;
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const char* data = src_.data();
  // The comment ends at LF, CR, LS or PS: find LF fast, then look for the others before it.
  const void* lf = p < n ? std::memchr(data + p, '\n', n - p) : nullptr;
  // The LF bounds the search. A CR before it then moves the end, and a 0xE2 byte before that end
  // is checked for LS or PS. For "// a\r\nb" the LF is at 5 and the CR at 4, so the comment ends
  // at 4.
  std::uint32_t end = lf ? static_cast<std::uint32_t>(static_cast<const char*>(lf) - data) : n;
  if (const void* cr = end > p ? std::memchr(data + p, '\r', end - p) : nullptr)
    end = static_cast<std::uint32_t>(static_cast<const char*>(cr) - data);
  for (const char* q = end > p ? static_cast<const char*>(std::memchr(data + p, '\xE2', end - p)) : nullptr; q;) {
    std::uint32_t at = static_cast<std::uint32_t>(q - data);
    if (at_line_terminator(at, &len)) {
      end = at;
      break;
    }
    // A 0xE2 that is the lead byte of some other character does not end the comment, so the search
    // goes on after it.
    q = at + 1 < end ? static_cast<const char*>(std::memchr(q + 1, '\xE2', end - at - 1)) : nullptr;
  }
  p = end;
  add_comment(CommentKind::Line, start, p);
  pos_ = p;
}

void Lexer::block_comment() {
  const std::uint32_t start = pos_;
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t p = pos_ + 2;
  bool newline = false;
  const char* data = src_.data();
  for (;;) {
    const void* star = p < n ? std::memchr(data + p, '*', n - p) : nullptr;
    std::uint32_t end = star ? static_cast<std::uint32_t>(static_cast<const char*>(star) - data) : n;
    if (!newline && end > p) {
      std::size_t len = end - p;
      if (std::memchr(data + p, '\n', len) || std::memchr(data + p, '\r', len)) {
        newline = true;
      } else {
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        for (const char* q = static_cast<const char*>(std::memchr(data + p, '\xE2', len)); q;
             q = static_cast<const char*>(std::memchr(q + 1, '\xE2', data + end - q - 1))) {
          std::uint32_t l;
          if (at_line_terminator(static_cast<std::uint32_t>(q - data), &l)) {
            newline = true;
            break;
          }
          // This stops at the stretch's last byte, where no further 0xE2 can be searched for.
          if (q + 1 >= data + end) break;
        }
      }
    }
    if (!star) {
      errors_.push_back(diag::unterminated_comment(Span{start, start + 2}));
      pos_ = n;
      add_comment(CommentKind::Block, start, n < start + 4 ? start + 2 : n);
      return;
    }
    p = end;
    if (p + 1 < n && data[p + 1] == '/') {
      p += 2;
      break;
    }
    ++p;
  }
  add_comment(CommentKind::Block, start, p);
  pos_ = p;
  // Only sets the flag, never clears it; skip_trivia saves and restores the flag around this call.
  if (newline) tok_.nl_before = true;
}

// Skips white space and comments before a token; sets tok_.nl_before.
void Lexer::skip_trivia() {
  // Each byte is classified by trivia_class. unmarked and count bracket the comments added in this
  // gap that still wait for a following line break, so comments from earlier gaps are never
  // touched.
  const char* const data = src_.data();
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t p = pos_;
  // Comments of this gap from `unmarked` on are not yet known to be followed by a line break.
  std::size_t unmarked = comments_.size();
  std::size_t count = unmarked;
  // Each line break marks every pending comment of the gap as followed by a newline and the token
  // as preceded by one.
  auto newline = [&] {
    tok_.nl_before = true;
    for (; unmarked < count; ++unmarked) comments_[unmarked].followed_by_newline = true;
  };
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(data[p]);
    switch (trivia_class[c]) {
      case kNotTrivia:
        pos_ = p;
        return;
      case kBlank:
        ++p;
        continue;
      case kNewline:
        ++p;
        newline();
        // Indentation of the next line.
        while (p < n && (data[p] == ' ' || data[p] == '\t')) ++p;
        continue;
      // A '/' not starting a comment is left to read_token as division; the parser may re-read it
      // as a regexp.
      case kSlash:
        if (p + 1 < n && data[p + 1] == '/') {
          line_comment(p, 2);
          p = pos_;
          count = comments_.size();
          continue;
        }
        if (p + 1 < n && data[p + 1] == '*') {
          // nl_before is cleared so that after the call it tells only whether this comment itself
          // contains a line break.
          bool had_nl = tok_.nl_before;
          tok_.nl_before = false;
          pos_ = p;
          block_comment();
          p = pos_;
          count = comments_.size();
          if (tok_.nl_before) {
            // The comment spans lines: what came before it in this gap is followed by a
            // line break, and so is the comment itself for the next token.
            for (; unmarked + 1 < count; ++unmarked) comments_[unmarked].followed_by_newline = true;
            // add_comment saw the cleared flag, so had_nl brings back breaks that came earlier in
            // the gap.
            comments_.back().preceded_by_newline = had_nl || comments_.back().preceded_by_newline;
            comments_.back().followed_by_newline = false;
            unmarked = count - 1;
            tok_.nl_before = true;
          } else {
            tok_.nl_before = had_nl;
            // Same as above: the preceded flag is recomputed from had_nl, since add_comment ran
            // with the flag cleared.
            comments_.back().preceded_by_newline = had_nl || comments_.back().span.start == 0;
          }
          continue;
        }
        pos_ = p;
        return;
      // "<!--" is noted even when HTML comments are off. In that case it is left as ordinary code,
      // starting with a '<' token.
      case kLess:
        if (p + 3 < n && data[p + 1] == '!' && data[p + 2] == '-' && data[p + 3] == '-') {
          saw_html_comment_ = true;
          if (html_comments_) {
            line_comment(p, 4);
            p = pos_;
            count = comments_.size();
            continue;
          }
        }
        pos_ = p;
        return;
      // "-->" counts only first on a line: after a line break in this gap, or before any token has
      // ended past offset 0.
      case kMinus:
        if ((tok_.nl_before || last_token_end_ == 0) && p + 2 < n && data[p + 1] == '-' &&
            data[p + 2] == '>') {
          saw_html_comment_ = true;
          if (html_comments_) {
            line_comment(p, 3);
            p = pos_;
            count = comments_.size();
            continue;
          }
        }
        pos_ = p;
        return;
      // A byte of 0x80 or above starts a multi-byte character. LS and PS are line breaks, and
      // U+FEFF, U+00A0 and space separators are blanks. Anything else, including invalid UTF-8
      // (length 0), starts the token.
      case kHigh: {
        std::uint32_t len = 0;
        if (at_line_terminator(p, &len)) {
          p += len;
          newline();
          continue;
        }
        char32_t cp = peek_code_point(p, &len);
        if (len != 0 && (cp == 0xFEFF || cp == 0xA0 || unicode::is_space_separator(cp))) {
          p += len;
          continue;
        }
        pos_ = p;
        return;
      }
    }
  }
  pos_ = p;
}

// Fields not reset here keep their old values until read_token or a reader sets them. pure is
// cleared, so only next_slow can set it, when comments are present.
void Lexer::next() {
  last_token_end_ = tok_.end;
  tok_.escaped = false;
  tok_.invalid_escape = false;
  tok_.legacy_octal = 0;
  tok_.value = {};
  tok_.pure = false;
  const char* const data = src_.data();
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t p = pos_;
  // Spaces, tabs and line breaks here; comments and the rarer white space in next_slow.
  bool nl = false;
  // This loop handles only space, tab, CR and LF. Any other byte at or below ' ', such as a form
  // feed, stops it, and next_slow handles that byte as trivia.
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(data[p]);
    if (c == ' ') {
      ++p;
      if (p < n && data[p] == ' ') p = scan_spaces(data, p + 1, n);
      continue;
    }
    if (c > ' ') break;
    if (c == '\n' || c == '\r') {
      nl = true;
      ++p;
    } else if (c == '\t') {
      ++p;
    } else {
      break;
    }
  }
  // next_slow can only add to this flag through skip_trivia, never clear it.
  tok_.nl_before = nl;
  tok_.start = p;
  if (p < n) [[likely]] {
    const unsigned char c = static_cast<unsigned char>(data[p]);
    const StartClass k = start_class[c];
    if (k == kStartName) {
      const std::uint32_t q = scan_name(data, p + 1, n);
      // The fast name is accepted only when the byte after it is ASCII and not '\\'. Otherwise
      // pos_ stays at the name's start, and read_identifier re-reads it through next_slow.
      if (q >= n || (static_cast<unsigned char>(data[q]) < 0x80 && data[q] != '\\')) [[likely]] {
        tok_.value = std::string_view(data + p, q - p);
        // The reserved-word lookup is skipped for names whose first byte sorts before 'a', such as
        // those starting with an uppercase letter, '$' or '_'.
        tok_.kind = c >= 'a' ? reserved_word(tok_.value) : Tok::Identifier;
        pos_ = q;
        tok_.end = q;
        return;
      }
    } else if (k == kStartSingle) {
      tok_.kind = single_kind[c];
      pos_ = p + 1;
      tok_.end = p + 1;
      return;
    } else if (c == '.' || c == '=') {
      // A lone . or =: not ... or .5, not == => ==.
      const char d = p + 1 < n ? data[p + 1] : '\0';
      const bool alone = c == '.' ? d != '.' && !(d >= '0' && d <= '9') : d != '=' && d != '>';
      if (alone) {
        tok_.kind = c == '.' ? Tok::Dot : Tok::Eq;
        pos_ = p + 1;
        tok_.end = p + 1;
        return;
      }
    }
  }
  // p is either a trivia byte that the loop above does not handle or the first byte of a token
  // that has no fast path; next_slow sorts the two.
  pos_ = p;
  next_slow();
}

void Lexer::next_slow() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  // pending_pure_ is cleared first so that a PURE flag left from an earlier gap cannot carry over
  // to this token.
  if (pos_ < n && trivia_class[static_cast<unsigned char>(src_[pos_])] != kNotTrivia) {
    pending_pure_ = false;
    skip_trivia();
    tok_.pure = pending_pure_;
    tok_.start = pos_;
  }
  read_token();
  tok_.end = pos_;
}

void Lexer::read_token() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  if (pos_ >= n) [[unlikely]] {
    tok_.kind = Tok::Eof;
    return;
  }
  const unsigned char c = static_cast<unsigned char>(src_[pos_]);
  switch (start_class[c]) {
    case kStartName:
    // Both name classes share read_identifier, which takes its own fast or slow path.
    case kStartSlowName:
      read_identifier(pos_, false);
      return;
    case kStartSingle:
      tok_.kind = single_kind[c];
      ++pos_;
      return;
    case kStartDigit:
      read_number();
      return;
    case kStartQuote:
      read_string(static_cast<char>(c));
      return;
    // The backtick is consumed here, so read_template starts inside the template head.
    case kStartBacktick:
      ++pos_;
      read_template(true);
      return;
    // ".5" is a number; a '.' followed by anything else goes to read_punctuator as "..." or Dot.
    case kStartDot:
      if (pos_ + 1 < n && src_[pos_ + 1] >= '0' && src_[pos_ + 1] <= '9') {
        read_number();
        return;
      }
      break;
    case kStartHash:
      // The test treats the StartClass values from kStartName to kStartSlowName as one range, so
      // their order in the enum matters. On a match the name is read from after the '#', and the
      // '#' is passed as start.
      if (pos_ + 1 < n && start_class[static_cast<unsigned char>(src_[pos_ + 1])] >= kStartName &&
          start_class[static_cast<unsigned char>(src_[pos_ + 1])] <= kStartSlowName) {
        ++pos_;
        read_identifier(pos_ - 1, true);
        return;
      }
      break;
    case kStartPunctuator:
      break;
  }
  read_punctuator();
}

void Lexer::read_punctuator() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  // Reads past the end return '\0', which matches no operator character, so "+" at the very end is
  // just Plus.
  auto at = [&](std::uint32_t k) -> char { return pos_ + k < n ? src_[pos_ + k] : '\0'; };
  char c = src_[pos_];
  Tok k = Tok::Eof;
  std::uint32_t len = 1;
  switch (c) {
    case '{': k = Tok::LBrace; break;
    case '}': k = Tok::RBrace; break;
    case '(': k = Tok::LParen; break;
    case ')': k = Tok::RParen; break;
    case '[': k = Tok::LBracket; break;
    case ']': k = Tok::RBracket; break;
    case ';': k = Tok::Semicolon; break;
    case ',': k = Tok::Comma; break;
    case ':': k = Tok::Colon; break;
    case '~': k = Tok::Tilde; break;
    case '@': k = Tok::At; break;
    case '#': k = Tok::Hash; break;
    case '>': k = Tok::Gt; break;  // joined by rescan_greater where operators may stand
    // ".." is a Dot; the second '.' is read as another token.
    case '.':
      if (at(1) == '.' && at(2) == '.') k = Tok::Ellipsis, len = 3;
      else k = Tok::Dot;
      break;
    case '<':
      if (at(1) == '<') {
        if (at(2) == '=') k = Tok::ShlEq, len = 3;
        else k = Tok::Shl, len = 2;
      } else if (at(1) == '=') k = Tok::LtEq, len = 2;
      else k = Tok::Lt;
      break;
    case '=':
      if (at(1) == '=') {
        if (at(2) == '=') k = Tok::EqEqEq, len = 3;
        else k = Tok::EqEq, len = 2;
      } else if (at(1) == '>') k = Tok::Arrow, len = 2;
      else k = Tok::Eq;
      break;
    case '!':
      if (at(1) == '=') {
        if (at(2) == '=') k = Tok::NotEqEq, len = 3;
        else k = Tok::NotEq, len = 2;
      } else k = Tok::Bang;
      break;
    case '+':
      if (at(1) == '+') k = Tok::PlusPlus, len = 2;
      else if (at(1) == '=') k = Tok::PlusEq, len = 2;
      else k = Tok::Plus;
      break;
    case '-':
      if (at(1) == '-') k = Tok::MinusMinus, len = 2;
      else if (at(1) == '=') k = Tok::MinusEq, len = 2;
      else k = Tok::Minus;
      break;
    case '*':
      if (at(1) == '*') {
        if (at(2) == '=') k = Tok::StarStarEq, len = 3;
        else k = Tok::StarStar, len = 2;
      } else if (at(1) == '=') k = Tok::StarEq, len = 2;
      else k = Tok::Star;
      break;
    // '/' is always division here; rescan_regexp re-reads it when an expression starts.
    case '/':
      if (at(1) == '=') k = Tok::SlashEq, len = 2;
      else k = Tok::Slash;
      break;
    case '%':
      if (at(1) == '=') k = Tok::PercentEq, len = 2;
      else k = Tok::Percent;
      break;
    case '&':
      if (at(1) == '&') {
        if (at(2) == '=') k = Tok::AmpAmpEq, len = 3;
        else k = Tok::AmpAmp, len = 2;
      } else if (at(1) == '=') k = Tok::AmpEq, len = 2;
      else k = Tok::Amp;
      break;
    case '|':
      if (at(1) == '|') {
        if (at(2) == '=') k = Tok::PipePipeEq, len = 3;
        else k = Tok::PipePipe, len = 2;
      } else if (at(1) == '=') k = Tok::PipeEq, len = 2;
      else k = Tok::Pipe;
      break;
    case '^':
      if (at(1) == '=') k = Tok::CaretEq, len = 2;
      else k = Tok::Caret;
      break;
    // "?." followed by a digit is left as Question, so "a?.5:b" reads as a conditional with .5.
    case '?':
      if (at(1) == '?') {
        if (at(2) == '=') k = Tok::QuestionQuestionEq, len = 3;
        else k = Tok::QuestionQuestion, len = 2;
      } else if (at(1) == '.' && !(at(2) >= '0' && at(2) <= '9')) k = Tok::QuestionDot, len = 2;
      else k = Tok::Question;
      break;
    // Malformed UTF-8 is skipped one byte at a time; a valid character is skipped whole. A
    // recursive call then fills this token with the one that follows, which may also set
    // nl_before.
    default: {
      std::uint32_t l = 1;
      if (static_cast<unsigned char>(c) >= 0x80) {
        peek_code_point(pos_, &l);
        if (l == 0) l = 1;
      }
      errors_.push_back(diag::invalid_character(Span{pos_, pos_ + l}));
      pos_ += l;
      // Go on with the next token so one stray character gives one message.
      tok_.start = pos_;
      skip_trivia();
      tok_.start = pos_;
      read_token();
      return;
    }
  }
  tok_.kind = k;
  pos_ += len;
}

// Bytes are read straight after the '>', so only adjacent characters join; "> >" stays two tokens.
// For ">>=" p goes from start+1 to start+3, giving ShrEq.
void Lexer::rescan_greater() {
  if (tok_.kind != Tok::Gt) return;
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t p = tok_.start + 1;
  auto at = [&](std::uint32_t q) -> char { return q < n ? src_[q] : '\0'; };
  if (at(p) == '>') {
    if (at(p + 1) == '>') {
      if (at(p + 2) == '=') tok_.kind = Tok::UshrEq, p += 3;
      else tok_.kind = Tok::Ushr, p += 2;
    } else if (at(p + 1) == '=') tok_.kind = Tok::ShrEq, p += 2;
    else tok_.kind = Tok::Shr, p += 1;
  } else if (at(p) == '=') {
    tok_.kind = Tok::GtEq, p += 1;
  }
  pos_ = p;
  tok_.end = p;
}

// Only the first '<' is kept. pos_ moves back, so the next read sees the rest: "<<=" becomes Lt
// here and then LtEq, and "<=" becomes Lt and then Eq.
void Lexer::rescan_lt_in_type() {
  if (tok_.kind == Tok::Shl || tok_.kind == Tok::LtEq || tok_.kind == Tok::ShlEq) {
    tok_.kind = Tok::Lt;
    pos_ = tok_.start + 1;
    tok_.end = pos_;
  }
}

}  // namespace zoruze::js
