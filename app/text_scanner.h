// Reads the numbers of the application's text files: words separated by
// white space in any amount, as the files are written with "%d" and
// "%.16g". Every word must be a whole number of the kind asked for; counts
// and flags must lie in their range and numbers must be finite. The first
// problem stops the scan and is kept, with its line, for the message.
#pragma once

#include <string>
#include <string_view>

class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}

  // An integer word within [least, greatest]; `what` names it in the problem.
  bool read_int(int least, int greatest, const char* what, int* out);
  // A finite number word.
  bool read_number(const char* what, double* out);
  // True when nothing but white space is left.
  bool at_end();
  // Records a problem (the first one wins); returns false.
  bool fail(const std::string& problem);

  // "line N: <problem>" of the first problem, or "" when none.
  const std::string& problem() const { return problem_; }

 private:
  // The next word, or an empty view at the end (the problem is then set).
  std::string_view next_word(const char* what);

  std::string_view text_;
  size_t position_ = 0;
  int line_ = 1;
  std::string problem_;
};
