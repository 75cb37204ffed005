// The lexer: UTF-8 source text to tokens, one at a time, driven by the parser.
//
// The parser decides what the lexer cannot: a '/' where an expression starts is re-read as a
// regular expression (rescan_regexp), a '>' is always one token and is joined with what follows
// (rescan_greater) only where a shift or comparison operator may stand, a '}' closing a template
// substitution is re-read as the template's continuation, and JSX children and tags have their
// own entry points. The lexer's whole state is a small value (State) so the parser can look
// ahead and try a parse, then go back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "diagnostic.h"

namespace zoruze::js {

enum class Tok : std::uint8_t {
#define ZORUZE_TOKEN(name, text) name,
#include "token.def"
#undef ZORUZE_TOKEN
};
constexpr Tok first_keyword = Tok::Break;
constexpr Tok last_keyword = Tok::With;

std::string_view token_text(Tok kind);  // "(" or "identifier"
inline bool is_keyword(Tok k) { return k >= first_keyword && k <= last_keyword; }
Tok keyword_kind(std::string_view name);  // the reserved word's kind, or Identifier

struct Token {
  Tok kind = Tok::Eof;
  bool nl_before = false;       // a line break lies between the previous token and this one
  bool escaped = false;         // identifier spelled with \u escapes; string with escapes
  bool pure = false;            // a /* @__PURE__ */ comment lies directly before
  bool invalid_escape = false;  // template piece whose cooked value is undefined
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // Position + 1 of a legacy octal escape or \8 \9 in a string or template, or of a legacy
  // octal (or 08/09) number: an error in strict code. 0 when none.
  std::uint32_t legacy_octal = 0;
  std::string_view value;  // identifier name, string/template cooked value, regexp pattern
  std::string_view flags;  // regexp flags
  double number = 0;
};

class Lexer {
 public:
  struct State {
    Token tok;
    std::uint32_t pos;
    std::uint32_t comments;
    std::uint32_t errors;
  };

  Lexer(Arena& arena, std::string_view source, std::vector<Diagnostic>& errors,
        std::vector<Comment>& comments);

  // Skips a leading "#!" line; returns its text without "#!".
  std::string_view read_hashbang();
  void set_html_comments(bool on) { html_comments_ = on; }
  // Whether code (not a comment, string, template or regexp) held "<!--", or "-->" first on
  // a line: a place where the script grammar reads a comment, read as one or not.
  bool saw_html_comment() const { return saw_html_comment_; }

  const Token& tok() const { return tok_; }
  Token& tok() { return tok_; }
  void next();  // reads the next token of ordinary code
  State save() const;
  void restore(const State& s);
  // The kind of the token after the current one (and whether a line break comes before it).
  Token peek();

  void rescan_regexp();                // current token is / or /=
  void rescan_greater();               // current token is >: joins >> >>> >= >>= >>>=
  void rescan_template_continuation();  // current token is }: reads the next template piece
  void rescan_lt_in_type();            // current token is << : split into < (TS type arguments)

  // JSX: the current token is re-read (or the next one read) in JSX mode.
  void next_jsx_child();  // text up to { or <, or one of those
  void next_jsx_tag();    // names with '-', strings without escapes, punctuation
  void rescan_jsx_identifier();  // extends the current identifier with '-' parts
  void rescan_jsx_tag();         // re-reads the current token as a tag token

  // Stops: every later token is Eof (after a fatal error).
  void halt();

  std::string_view source() const { return src_; }
  std::uint32_t pos() const { return pos_; }

 private:
  void next_slow();  // next() after white space: comments, then any token
  void skip_trivia();
  void read_token();
  void read_identifier(std::uint32_t start, bool private_name);
  bool read_identifier_escape(std::string& out);
  void read_number();
  void read_string(char quote);
  void read_template(bool head);  // head: after `, else after }
  void read_punctuator();
  bool read_jsx_entity(std::string& out);  // at '&'; appends the decoded text, or false
  void block_comment();
  void line_comment(std::uint32_t start, std::uint32_t skip);
  void add_comment(CommentKind kind, std::uint32_t start, std::uint32_t end);
  char32_t peek_code_point(std::uint32_t at, std::uint32_t* length) const;
  bool at_line_terminator(std::uint32_t at, std::uint32_t* length) const;
  std::string_view intern(const std::string& s) { return arena_.copy(s); }

  Arena& arena_;
  std::string_view src_;
  std::vector<Diagnostic>& errors_;
  std::vector<Comment>& comments_;
  std::uint32_t pos_ = 0;
  Token tok_;
  bool html_comments_ = false;
  bool saw_html_comment_ = false;
  bool pending_pure_ = false;
  std::uint32_t last_token_end_ = 0;
  std::string scratch_;
};

// Checks the syntax of a regular expression's pattern under its flags: null when valid, else
// the reason ("Nothing to repeat", "Unterminated group", ...).
const char* check_regexp_pattern(std::string_view pattern, std::string_view flags);

// The JSX named character references: name (without & and ;) to its UTF-8 text, or empty.
std::string_view jsx_entity(std::string_view name);

}  // namespace zoruze::js
