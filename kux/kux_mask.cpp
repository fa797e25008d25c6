// Text masks: a small pattern compiled into a chain of items and matched by
// a search over (item, position) that remembers what each pair gave, with
// completion of the fixed characters that must come next.
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "kux/kux_mask.h"

using namespace kuxmask;

namespace {

// A repeat count above the longest text a text element holds (NC 32767) can
// never be met; refusing it also keeps the counts far from overflow.
constexpr int kCountMax = 32767;

bool isFixed(const Item& it) { return it.type == kChar && it.ch != 0 && it.min == it.max; }

}  // namespace

// ---- Compiler -----------------------------------------------------------------

namespace {

// Reads a run of decimal digits; false when there is none or it is too big.
bool kuxMaskReadNumber(const char*& p, int* out) {
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  long n = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    n = n * 10 + (*p++ - '0');
    if (n > kCountMax) return false;
  }
  *out = int(n);
  return true;
}

bool addToClass(Item& it, const char* text) {
  if (it.cls.size() + strlen(text) > KUX_MASK_CLASS_MAX) return false;
  it.cls += text;
  return true;
}

struct Compiler {
  KuxMask* mask;
  bool prefix = false;
  int prefixMin = 0, prefixMax = 0;

  Item& kuxMaskNewItem(int min, int max) {
    Item it;
    if (prefix) {
      min = prefixMin;
      max = prefixMax;
      prefix = false;
    }
    it.min = min < max ? min : max;
    it.max = min < max ? max : min;
    mask->items.push_back(it);
    return mask->items.back();
  }
  void kuxMaskSetClass(Item& it, const char* text) {
    it.type = kClass;
    it.cls = text;
  }
  void kuxMaskSetChar(Item& it, unsigned char c) {
    it.type = kChar;
    it.ch = c;
  }

  // Reads a bracketed class after '['; false for an invalid one.
  bool bracket(const char*& p) {
    Item& it = kuxMaskNewItem(0, 1);
    bool negated = *p == '~';
    if (negated) ++p;
    Item building;
    while (*p && *p != ']') {
      char d = *p++;
      bool ok = true;
      if (d == '[') return false;
      if (d == '#') {
        ok = addToClass(building, "0-9");
      } else if (d == '@') {
        ok = addToClass(building, "a-zA-Z");
      } else if (d == '\\') {
        if (!*p) return false;
        char lit[2] = {*p++, 0};
        ok = addToClass(building, lit);
      } else {
        char lit[2] = {d, 0};
        ok = addToClass(building, lit);
      }
      if (!ok) return false;
    }
    if (*p != ']') return true;  // the pattern ended inside: the item stays empty
    ++p;
    kuxMaskSetClass(it, building.cls.c_str());
    it.negated = negated;
    return true;
  }

  // Reads what follows '\'; false for an invalid escape.
  bool escape(const char*& p) {
    if (prefix || !*p) return false;
    if (*p == '(') {
      ++p;
      int n, m;
      if (!kuxMaskReadNumber(p, &n) || *p++ != '-' || !kuxMaskReadNumber(p, &m) || *p++ != ')')
        return false;
      prefix = true;
      prefixMin = n;
      prefixMax = m;
      return true;
    }
    if (isdigit(static_cast<unsigned char>(*p))) {
      int n;
      if (!kuxMaskReadNumber(p, &n)) return false;
      prefix = true;
      prefixMin = 0;
      prefixMax = n;
      return true;
    }
    kuxMaskSetChar(kuxMaskNewItem(1, 1), static_cast<unsigned char>(*p++));
    return true;
  }

  bool run(const char* p) {
    while (*p) {
      char c = *p++;
      switch (c) {
        case '#': kuxMaskSetClass(kuxMaskNewItem(0, 1), "0-9"); break;
        case '@': kuxMaskSetClass(kuxMaskNewItem(0, 1), "a-zA-Z"); break;
        case '*': kuxMaskSetChar(kuxMaskNewItem(0, 1), 0); break;
        case '[':
          if (!bracket(p)) return false;
          break;
        case ']': return false;
        case '\\':
          if (!escape(p)) return false;
          break;
        default: kuxMaskSetChar(kuxMaskNewItem(1, 1), static_cast<unsigned char>(c)); break;
      }
    }
    if (prefix) kuxMaskNewItem(0, 0);  // ends after a repeat prefix: an empty item
    return true;
  }
};

// Every run of fixed characters is a possible completion text; it must fit.
bool completionsFit(const KuxMask& m) {
  long run = 0;
  for (const Item& it : m.items) {
    run = isFixed(it) ? run + it.min : 0;
    if (run > KUX_MASK_COMPLETION_MAX) return false;
  }
  return true;
}

}  // namespace

KuxMask* kuxMaskCompile(const char* pattern) {
  if (!pattern || strnlen(pattern, KUX_MASK_PATTERN_MAX + 1) > KUX_MASK_PATTERN_MAX)
    return nullptr;
  KuxMask* mask = new (std::nothrow) KuxMask{2, {}};
  if (!mask) return nullptr;
  if (*pattern == '$') {
    mask->mode = 3;
    ++pattern;
  }
  Compiler compiler{mask};
  if (!compiler.run(pattern) || !completionsFit(*mask)) {
    delete mask;
    return nullptr;
  }
  return mask;
}

void kuxMaskFree(KuxMask* mask) { delete mask; }

// ---- Matching -----------------------------------------------------------------

namespace {

bool kuxMaskInClass(unsigned char c, const std::string& cls) {
  size_t n = cls.size();
  for (size_t i = 0; i < n;) {
    unsigned char first = cls[i];
    if (i + 2 < n && cls[i + 1] == '-' && static_cast<unsigned char>(cls[i + 2]) >= first) {
      if (c >= first && c <= static_cast<unsigned char>(cls[i + 2])) return true;
      i += 3;
    } else {
      if (c == first) return true;
      i += 1;
    }
  }
  return false;
}

bool kuxMaskMatchChar(char c, const Item& it) {
  if (!c) return false;
  unsigned char u = static_cast<unsigned char>(c);
  switch (it.type) {
    case kChar: return it.ch == 0 || it.ch == u;
    case kClass: return kuxMaskInClass(u, it.cls) != it.negated;
    default: return false;
  }
}

bool kuxMaskHasRequired(const KuxMask& m, size_t from) {
  for (size_t i = from; i < m.items.size(); ++i)
    if (m.items[i].min > 0) return true;
  return false;
}

// The completion texts a search collected, in order, summed up: the first
// and the last one, and how often the text changed from one to the next
// (counted to 2: only "changed once" matters in the end).
struct Fills {
  bool any = false;
  std::string first, last;
  size_t stop = 0;  // first item after the last collected run
  int changes = 0;

  void then(const Fills& next) {
    if (!next.any) return;
    if (!any) {
      *this = next;
      return;
    }
    changes += next.changes + (last != next.first ? 1 : 0);
    if (changes > 2) changes = 2;
    last = next.last;
    stop = next.stop;
  }
};

// The fixed characters from item `from` on; `done` characters of that item
// are already in the text, so only the missing ones are completed.
Fills kuxMaskCollectFill(const KuxMask& m, size_t from, int done) {
  Fills f;
  f.any = true;
  size_t i = from;
  for (; i < m.items.size() && isFixed(m.items[i]); ++i) {
    int missing = m.items[i].min - (i == from ? done : 0);
    f.last.append(size_t(missing > 0 ? missing : 0), char(m.items[i].ch));
  }
  f.first = f.last;
  f.stop = i;
  return f;
}

// What matching the items from `item` on against the text from `pos` on gives
// (0 no match, 1 complete, 2 acceptable beginning) and the completions it
// collected. Each pair is searched once; the repeat counts made the plain
// backtracking search exponential.
class Matcher {
 public:
  Matcher(const KuxMask& m, const char* text, bool completing)
      : m_(m), text_(text), length_(strlen(text)), completing_(completing) {}

  int match(size_t item, size_t pos, Fills* fills) {
    size_t key = item * (length_ + 1) + pos;
    auto found = memo_.find(key);
    if (found == memo_.end()) {
      Result r;
      r.value = search(item, pos, &r.fills);
      found = memo_.emplace(key, std::move(r)).first;
    }
    fills->then(found->second.fills);
    return found->second.value;
  }

 private:
  struct Result {
    int value = 0;
    Fills fills;
  };

  void collect(size_t item, int done, Fills* fills) {
    if (completing_) fills->then(kuxMaskCollectFill(m_, item, done));
  }

  int search(size_t item, size_t pos, Fills* fills) {
    if (item == m_.items.size()) return text_[pos] ? 0 : 1;
    if (!text_[pos]) {
      collect(item, 0, fills);
      return kuxMaskHasRequired(m_, item) ? 2 : 1;
    }
    const Item& it = m_.items[item];
    int count = 0;
    for (; count < it.min; ++count, ++pos) {
      if (!text_[pos]) {
        collect(item, count, fills);
        return 2;
      }
      if (!kuxMaskMatchChar(text_[pos], it)) return 0;
    }
    int last = -1;
    for (;;) {
      int r = match(item + 1, pos, fills);
      if (r == 1) return 1;
      if (count >= it.max) return (r == 0 && last >= 0) ? last : r;
      last = r;
      if (!kuxMaskMatchChar(text_[pos], it)) return last;
      ++pos;
      ++count;
    }
  }

  const KuxMask& m_;
  const char* text_;
  size_t length_;
  bool completing_;
  std::unordered_map<size_t, Result> memo_;
};

}  // namespace

int kuxMaskMatch(KuxMask* mask, const char* text, char* completion) {
  if (completion) completion[0] = '\0';
  if (!mask) return 1;
  if (!text) text = "";
  bool completing = completion && mask->mode == 2;
  Fills fills;
  int result = Matcher(*mask, text, completing).match(0, 0, &fills);
  // Completed only when the search met one text (counting a change from the
  // empty text it starts with).
  int distinct = fills.any ? (fills.first.empty() ? 0 : 1) + fills.changes : 0;
  if (completing && distinct == 1 && !fills.last.empty()) {
    // completionsFit bounds every collected text at compile time.
    memcpy(completion, fills.last.c_str(), fills.last.size() + 1);
    return kuxMaskHasRequired(*mask, fills.stop) ? 2 : 1;
  }
  return result;
}
