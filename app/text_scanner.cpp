/*
 * Scans a text view word by word, counting lines as it skips blanks, and turns each word into a
 * bounded integer or a finite double. Every read first checks for a problem already kept and
 * returns false if there is one. So after the first failure all later reads fail, and the message
 * keeps the line of that first problem. at_end looks ahead without moving the position.
 */
#include "app/text_scanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/file_access.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool TextScanner::fail(const std::string& problem) {
  // Only the first problem is kept; its line is where the scan stood, which for a bad word is the
  // word's own line.
  if (problem_.empty()) problem_ = format("line %d: %s", line_, problem.c_str());
  return false;
}

std::string_view TextScanner::next_word(const char* what) {
  while (position_ < text_.size() && isBlank(text_[position_])) {
    if (text_[position_] == '\n') ++line_;
    ++position_;
  }
  const size_t start = position_;
  while (position_ < text_.size() && !isBlank(text_[position_])) ++position_;
  // An empty word means only blanks were left; the problem is recorded here, and callers see the
  // empty view.
  if (start == position_) fail(format("the file ends before the %s", what));
  return text_.substr(start, position_ - start);
}

bool TextScanner::read_int(int least, int greatest, const char* what, int* out) {
  if (!problem_.empty()) return false;
  std::string_view word = next_word(what);
  if (word.empty()) return false;
  std::string_view digits = word;
  // from_chars does not accept a leading plus, so one is removed; a lone "+" is left as it is and
  // fails as not a number.
  if (digits.size() > 1 && digits[0] == '+') digits.remove_prefix(1);
  long long value = 0;
  // Reading into long long lets a value outside the int range be reported with its digits. Words
  // too large even for long long fail as not whole numbers.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size())
    return fail(format("the %s \"%.*s\" is not a whole number", what, int(std::min<size_t>(word.size(), 40)),
                       word.data()));
  if (value < least || value > greatest)
    return fail(format("the %s %lld is outside %d..%d", what, value, least, greatest));
  *out = int(value);
  return true;
}

bool TextScanner::read_number(const char* what, double* out) {
  if (!problem_.empty()) return false;
  std::string_view word = next_word(what);
  if (word.empty()) return false;
  // strtod needs a terminated string, but the view points into the whole text, so the word is
  // copied first.
  const std::string copy(word);
  char* end = nullptr;
  const double value = strtod(copy.c_str(), &end);
  // Rejects trailing characters, and the infinities or NaN that strtod accepts, such as "inf" or
  // "1e999".
  if (end != copy.c_str() + copy.size() || !std::isfinite(value))
    return fail(format("the %s \"%.*s\" is not a finite number", what,
                       int(std::min<size_t>(word.size(), 40)), word.data()));
  *out = value;
  return true;
}

bool TextScanner::at_end() {
  size_t p = position_;
  while (p < text_.size() && isBlank(text_[p])) ++p;
  return p == text_.size();
}
