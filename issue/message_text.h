// Messages about what a maker's or a reader's file holds stay short and safe
// on a terminal whatever the file holds: a field is shown cut to a few dozen
// characters with its control characters escaped, and a long run of problems
// is cut to its first ones and a count of the rest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

// Characters of a field that a message shows before "…".
constexpr size_t kMessageFieldMax = 40;
// Problems a program names one by one before it only counts them.
constexpr int kMessagesShownMax = 20;

// What the bytes of a field are: UTF-8 (the maker's files, paths), or code
// page 437 (the magazine's files), which the message is converted from later.
enum class FieldText { utf8, codePage };

// `field` as a message shows it, at most `limit` characters, then "…".
// UTF-8: the bytes of control characters (C0, DEL and C1) and every byte
// that is not part of valid UTF-8 as \xHH; a UTF-8 sequence counts as one
// character and is never cut, a byte of no character as one. Code page: each
// byte is a character; codes below 32 as \xHH, the rest kept as they are,
// and "..." for "…", which the code page lacks.
std::string messageField(std::string_view field, size_t limit = kMessageFieldMax,
                         FieldText text = FieldText::utf8);

// The same between double quotes.
std::string messageQuoted(std::string_view field, size_t limit = kMessageFieldMax,
                          FieldText text = FieldText::utf8);

// Counts problems and says which of them are shown.
class MessageBudget {
 public:
  explicit MessageBudget(int shown = kMessagesShownMax) : shown_(shown) {}
  // True for the first `shown` problems; the rest are only counted.
  bool take() { return ++seen_ <= shown_; }
  int leftOut() const { return seen_ > shown_ ? seen_ - shown_ : 0; }
  // "N more problems not shown", or "" when every one was shown.
  std::string summary() const;

 private:
  int shown_;
  int seen_ = 0;
};

}  // namespace kvx
