// Predefined dialogs: message box, list selection, alarm and data entry.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

// Items a list dialog shows at most.
constexpr int kListItemsMax = 999;
// Characters kept of one data-entry conversion.
constexpr size_t kConversionMax = 31;
// Widest data-entry field: the most characters a text element takes (NC).
constexpr int kFieldWidthMax = 32767;

// The result shared by the list, alarm and data-entry dialogs.
int dialogResult = 0;

// The list's last selection, for telling a double selection.
int lastItem = 0;
// Holds the driver tickCount at lastItem's selection.
long long lastTime = 0;

// Picks the button captions below; any language other than "ENGLISH" gets the non-English
// captions.
bool english() { return strcmp(KuxGetLanguage(), "ENGLISH") == 0; }
const char* confirmText() { return english() ? "Ok" : "Confirma"; }
const char* cancelText() { return english() ? "Cancel" : "Cancela"; }

// Builds a predefined dialog's tree and keeps every element it makes. A
// constructor out of memory gives NULL and cuts its parent's child list
// short, so after any failure the whole lot is freed, each tree by its root.
class DialogParts {
 public:
  // Every result, null included, is recorded, and a single null marks the whole build failed.
  // Returning e lets calls nest inside constructor argument lists.
  KuxElement* add(KuxElement* e) {
    parts_.push_back(e);
    failed_ = failed_ || !e;
    return e;
  }
  KuxElement* fill() { return add(KuxFill()); }
  // A fill with SIZE "10" gives a fixed gap, unlike the plain fills placed around it.
  KuxElement* spacer() {
    KuxElement* f = fill();
    KuxSetAttribute(f, "SIZE", "10");
    return f;
  }
  KuxElement* hbox(std::initializer_list<KuxElement*> children) { return box(KuxHboxv, children); }
  KuxElement* vbox(std::initializer_list<KuxElement*> children) { return box(KuxVboxv, children); }
  // A dialog holding its content in a frame.
  KuxElement* dialog(KuxElement* content) { return add(KuxDialog(add(KuxFrame(content)))); }
  bool failed() const { return failed_; }
  // Only parts with no parent are roots, and destroying a root takes its children with it. The
  // roots are all collected before any destroy, so the parent checks never run on an element that
  // is already freed.
  void destroy() {
    std::vector<KuxElement*> roots;
    for (KuxElement* e : parts_)
      if (e && !KuxGetParent(e)) roots.push_back(e);
    for (KuxElement* root : roots) KuxDestroy(root);
    parts_.clear();
  }

 private:
  // The constructors take a null-terminated array, so a terminator is appended to a copy of the
  // list, which lives until make returns.
  KuxElement* box(KuxElement* (*make)(KuxElement**), std::initializer_list<KuxElement*> children) {
    std::vector<KuxElement*> list(children);
    list.push_back(nullptr);
    return add(make(list.data()));
  }

  std::vector<KuxElement*> parts_;
  bool failed_ = false;
};

// Every predefined dialog gets this fixed-size, bordered window with no menu, minimise or maximise
// box.
void commonAttributes(KuxElement* dialog, const char* title) {
  KuxSetAttribute(dialog, "TITLE", title);
  KuxSetAttribute(dialog, "MENUBOX", "NO");
  KuxSetAttribute(dialog, "MINBOX", "NO");
  KuxSetAttribute(dialog, "MAXBOX", "NO");
  KuxSetAttribute(dialog, "RESIZE", "NO");
  KuxSetAttribute(dialog, "BORDER", "YES");
}

// Centres the dialog on both axes. The dialog functions ignore this result and return
// dialogResult, which the callbacks set.
int popupAndWait(KuxElement* dialog) { return KuxPopup(dialog, KUX_CENTER, KUX_CENTER); }

// ---- Callbacks --------------------------------------------------------------------

int listOk(KuxElement*) { return KUX_CLOSE; }

// -1 tells the list dialog's caller it was cancelled.
int listCancel(KuxElement*) {
  dialogResult = -1;
  return KUX_CLOSE;
}

// State 0 is a deselection and changes nothing. A selection stores its zero-based index, and
// selecting the same item again within the driver's double-click time closes the dialog. For
// example, item 3 at tick 1000 and again at 1300, with a limit of 500, closes; at 1600 it starts a
// new pair instead. A negative gap never counts.
int listAction(KuxElement*, const char*, int item, int state) {
  if (state == 0) return KUX_DEFAULT;
  dialogResult = item - 1;
  const KuxDriver& driver = kuxDriver();
  long long now = driver.tickCount();
  if (item == lastItem && now - lastTime >= 0 && now - lastTime < driver.doubleClickTime()) {
    lastItem = 0;  // a third selection starts a new pair
    return KUX_CLOSE;
  }
  lastItem = item;
  lastTime = now;
  return KUX_DEFAULT;
}

// For example, "kux_cb_button2" gives 2, so the result is the one-based number of the button
// pressed; a missing ACTION gives 0.
int alarmButton(KuxElement* self) {
  // The button's ACTION names it: "kux_cb_button1" to "kux_cb_button3".
  const char* action = KuxGetAttribute(self, "ACTION");
  size_t n = action ? strlen(action) : 0;
  dialogResult = n ? action[n - 1] - '0' : 0;
  return KUX_CLOSE;
}

// 1 is the value KuxScanf's check for at least 1 accepts as confirmation.
int entryOk(KuxElement*) {
  dialogResult = 1;
  return KUX_CLOSE;
}

int entryCancel(KuxElement*) {
  dialogResult = -1;
  return KUX_CLOSE;
}

// Escape clears the field. Enter, Tab and Down are answered with K_TAB, and Up and Shift-Tab with
// K_sTAB.
int entryText(KuxElement* self, int key, const char*) {
  switch (key) {
    case K_ESC: KuxSetAttribute(self, "VALUE", ""); return KUX_DEFAULT;
    case K_CR:
    case K_TAB:
    case K_DOWN: return K_TAB;
    case K_UP:
    case K_sTAB: return K_sTAB;
    default: return KUX_DEFAULT;
  }
}

}  // namespace

// The main-loop state is passed on to the driver; the default driver shows nothing.
void KuxMessage(const char* title, const char* text) {
  kuxDriver().messageBox(title, text, kuxInMainLoop());
}

// ---- List ---------------------------------------------------------------------------

int KuxListDialog(int type, const char* title, int count, const char** items, int current,
                  int columns, int lines, int* marks) {
  // The count is capped at 999. A negative count, or a positive count with a null items array,
  // gives an empty list.
  if (count > kListItemsMax) count = kListItemsMax;
  if (count < 0 || (count > 0 && !items)) count = 0;
  DialogParts parts;
  KuxElement* list = parts.add(KuxList("kux_cb_lista"));
  char name[16];
  // Items are stored under the attribute names "1" to count; the 16-byte buffer fits any int in
  // decimal.
  for (int i = 1; i <= count; ++i) {
    snprintf(name, sizeof name, "%d", i);
    KuxSetAttribute(list, name, items[i - 1]);
  }
  snprintf(name, sizeof name, "%d", count + 1);
  KuxSetAttribute(list, name, nullptr);
  KuxElement* ok = parts.add(KuxButton(confirmText(), "kux_cb_ok"));
  KuxElement* cancel = parts.add(KuxButton(cancelText(), "kux_cb_cancela"));
  // Every part is built before the single failure check, so that one check covers them all.
  KuxElement* dialog = parts.dialog(parts.vbox(
      {parts.fill(), parts.spacer(),
       parts.hbox({parts.fill(), parts.spacer(), list, parts.fill(), parts.spacer()}),
       parts.fill(), parts.spacer(),
       parts.hbox({parts.fill(), ok, parts.fill(), cancel, parts.fill()}), parts.fill(),
       parts.spacer()}));
  // On failure nothing has been registered or shown, and -1 is returned, the same value as a
  // cancel.
  if (parts.failed()) {
    parts.destroy();
    return -1;
  }
  KuxSetAttribute(ok, "SIZE", "40x");
  KuxSetAttribute(cancel, "SIZE", "40x");
  KuxSetFunction("kux_cb_ok", listOk);
  KuxSetFunction("kux_cb_cancela", listCancel);
  KuxSetHandle("KuxListOkButton", ok);
  KuxSetHandle("KuxListCancelButton", cancel);
  // Marks are read and written only for type 2 with a marks array.
  bool withMarks = type == 2 && marks;
  if (type == 1) {
    lastItem = 0;  // a selection in an earlier list never pairs with this one's
    // An out-of-range current falls back to the first item. The starting result is that item's
    // zero-based index, so OK without any selection returns it.
    if (current < 1 || current > count) current = 1;
    dialogResult = current - 1;
    KuxStoreAttributeF(list, "VALUE", "%d", current);
    KuxSetFunction("kux_cb_lista", KuxCallbackOf(listAction));
  } else {
    // Selections in a multiple choice are marks, never the single-choice result.
    KuxSetAttribute(list, "ACTION", nullptr);
    if (withMarks) {
      KuxSetAttribute(list, "MULTIPLE", "YES");
      std::string value;
      // A multiple list's VALUE holds one '+' or '-' per item; for example, marks {1,0,1} give
      // "+-+".
      for (int i = 0; i < count; ++i) value += marks[i] ? '+' : '-';
      KuxStoreAttribute(list, "VALUE", value.c_str());
      // With marks, the return is 0 unless cancel sets it to -1.
      dialogResult = 0;
    }
  }
  // The width is 5 units per column. The height is 16 for one line, otherwise 9 per line plus 4;
  // for example, 3 lines give 31.
  KuxStoreAttributeF(list, "SIZE", "%dx%d", 5 * columns, lines == 1 ? 16 : 9 * lines + 4);
  commonAttributes(dialog, title);
  KuxSetAttribute(dialog, "DEFAULTENTER", "KuxListOkButton");
  KuxSetAttribute(dialog, "DEFAULTESC", "KuxListCancelButton");
  popupAndWait(dialog);
  if (withMarks) {
    const char* value = KuxGetAttribute(list, "VALUE");
    size_t n = value ? strlen(value) : 0;
    // Positions past the end of VALUE count as unmarked; for example, "+-" with three items gives
    // {1,0,0}.
    for (int i = 0; i < count; ++i) marks[i] = size_t(i) < n && value[i] == '+';
  }
  KuxDestroy(dialog);
  return dialogResult;
}

// ---- Alarm --------------------------------------------------------------------------

int KuxAlarm(const char* title, const char* message, const char* b1, const char* b2,
             const char* b3) {
  if (!message) message = "";
  if (!title) title = "";
  // Returns -2 when there are no buttons at all and -1 when memory runs out.
  if (!b1 && !b2 && !b3) return -2;
  // The copy is split in place at each newline and freed only after the dialog is destroyed.
  char* copy = strdup(message);
  if (!copy) return -1;
  DialogParts parts;
  KuxElement* messageBox = parts.vbox({});
  char* start = copy;
  // Each line becomes its own label; for example, "a\nb" gives "a" and "b". A trailing newline
  // adds no empty label, but an empty line in the middle does.
  for (char* lf; (lf = strchr(start, '\n')); start = lf + 1) {
    *lf = '\0';
    KuxAppend(messageBox, parts.add(KuxLabel(start)));
    KuxSetAttribute(messageBox, "ALIGNMENT", "ACENTER");
  }
  if (*start) KuxAppend(messageBox, parts.add(KuxLabel(start)));

  const char* texts[] = {b1, b2, b3};
  static const char* const kActions[] = {"kux_cb_button1", "kux_cb_button2", "kux_cb_button3"};
  std::vector<KuxElement*> buttons;
  for (int i = 0; i < 3; ++i)
    if (texts[i]) buttons.push_back(parts.add(KuxButton(texts[i], kActions[i])));
  // At least one text is non-null, so buttons has an entry here. The first button sits between
  // fills, and each later one follows a spacer and is followed by a fill.
  KuxElement* row = parts.hbox({parts.fill(), buttons[0], parts.fill()});
  for (size_t i = 1; i < buttons.size(); ++i) {
    KuxAppend(row, parts.spacer());
    KuxAppend(row, buttons[i]);
    KuxAppend(row, parts.fill());
  }
  KuxElement* main =
      parts.vbox({parts.fill(), parts.spacer(), parts.hbox({parts.fill(), messageBox, parts.fill()}),
                  parts.fill(), parts.spacer(), row, parts.fill(), parts.spacer()});
  KuxElement* dialog =
      parts.dialog(parts.hbox({parts.fill(), parts.spacer(), main, parts.fill(), parts.spacer()}));
  if (parts.failed()) {
    parts.destroy();
    free(copy);
    return -1;
  }
  // Only the first button gets a handle.
  KuxSetHandle("KuxAlarmFirstButton", buttons[0]);
  for (size_t i = 0; i < 3; ++i)
    if (texts[i]) KuxSetFunction(kActions[i], alarmButton);
  commonAttributes(dialog, title);
  // The dialog is mapped before the buttons' SIZE is read, then every button is set to the widest
  // width; for example, widths 30, 52 and 41 all become 52.
  KuxMap(dialog);
  int widest = 0;
  for (KuxElement* b : buttons) {
    int w = 0;
    if (const char* size = KuxGetAttribute(b, "SIZE")) sscanf(size, "%d", &w);
    if (w > widest) widest = w;
  }
  for (KuxElement* b : buttons) KuxStoreAttributeF(b, "SIZE", "%d", widest);
  KuxSetAttribute(dialog, "RASTERSIZE", nullptr);
  popupAndWait(dialog);
  KuxDestroy(dialog);
  free(copy);
  return dialogResult;
}

// ---- Data entry -----------------------------------------------------------------------

int kuxDataEntryDialog(int count, const int* nc, const int* widths, const char* title,
                       const char** labels, char** values) {
  DialogParts parts;
  KuxElement* fields = parts.vbox({});
  std::vector<KuxElement*> texts;
  for (int i = 0; i < count; ++i) {
    // All fields share the action name "kux_cb_text", so entryText handles keys in each of them.
    KuxElement* text = parts.add(KuxText("kux_cb_text"));
    KuxStoreAttribute(text, "VALUE", values[i]);
    // The visible width maps to 4 units per character plus 4, so 10 gives 44. NC limits how many
    // characters the field takes.
    KuxStoreAttributeF(text, "SIZE", "%d", 4 * widths[i] + 4);
    KuxStoreAttributeF(text, "NC", "%d", nc[i]);
    KuxAppend(fields, parts.hbox({parts.add(KuxLabel(labels[i])), parts.fill(), text}));
    texts.push_back(text);
  }
  KuxElement* ok = parts.add(KuxButton(confirmText(), "kux_cb_ok"));
  KuxElement* cancel = parts.add(KuxButton(cancelText(), "kux_cb_cancel"));
  KuxElement* row = parts.hbox({parts.fill(), ok, parts.fill(), cancel, parts.fill()});
  KuxElement* main = parts.vbox({parts.fill(), parts.spacer(), fields, parts.fill(),
                                 parts.spacer(), row, parts.fill(), parts.spacer()});
  KuxElement* dialog =
      parts.dialog(parts.hbox({parts.spacer(), parts.fill(), main, parts.fill(), parts.spacer()}));
  // -2 marks a failure to build, distinct from cancel's -1.
  if (parts.failed()) {
    parts.destroy();
    return -2;
  }
  KuxSetAttribute(ok, "SIZE", "40x");
  KuxSetAttribute(cancel, "SIZE", "40x");
  KuxSetHandle("kuxDataEntryOkButton", ok);
  KuxSetHandle("kuxDataEntryCancelButton", cancel);
  KuxSetFunction("kux_cb_text", KuxCallbackOf(entryText));
  KuxSetFunction("kux_cb_ok", entryOk);
  KuxSetFunction("kux_cb_cancel", entryCancel);
  commonAttributes(dialog, title);
  KuxSetAttribute(dialog, "DEFAULTENTER", "kuxDataEntryOkButton");
  KuxSetAttribute(dialog, "DEFAULTESC", "kuxDataEntryCancelButton");
  dialogResult = -1;  // a popup ended any other way counts as cancelled
  popupAndWait(dialog);
  // Values are copied back on OK and cancel alike. Each old entry is freed and replaced, so the
  // caller's strings must come from malloc or be null. If strdup fails, earlier entries are
  // already replaced and the rest keep their old strings.
  for (int i = 0; i < count; ++i) {
    const char* value = KuxGetAttribute(texts[i], "VALUE");
    char* fresh = strdup(value ? value : "");
    if (!fresh) {
      KuxDestroy(dialog);
      return -2;
    }
    free(values[i]);
    values[i] = fresh;
  }
  KuxDestroy(dialog);
  return dialogResult;
}

// ---- Scanf --------------------------------------------------------------------------

namespace {

enum class FieldType { Double, Float, Long, Short, Int, LongI, ShortI, IntI, Chars };

// One line of a KuxScanf format: the label text, then "%W.M", then the conversion.
struct Field {
  std::string label;
  int width = 0;    // W: characters the field takes
  int visible = 0;  // M: characters shown
  std::string conversion;
  FieldType type = FieldType::Int;
  void* variable = nullptr;
};

// Picks the type from the conversion's last letter and the letter before it. For example, "%lf"
// gives Double, "%f" Float, "%hd" Short, "%x" IntI and "%20s" Chars; anything else fails.
bool typeOf(const std::string& conv, FieldType* type) {
  // One conversion of its own arguments only: no second '%', no '*' width.
  if (conv.size() < 2 || conv[0] != '%' || conv.find_first_of("%*", 1) != std::string::npos)
    return false;
  char last = conv.back();
  char before = conv[conv.size() - 2];
  if (strchr("eEfgG", last)) {
    *type = (before == 'L' || before == 'l') ? FieldType::Double : FieldType::Float;
  } else if (last == 'd' || last == 'u') {
    *type = before == 'l' ? FieldType::Long : before == 'h' ? FieldType::Short : FieldType::Int;
  } else if (strchr("ioxX", last)) {
    *type = before == 'l' ? FieldType::LongI : before == 'h' ? FieldType::ShortI : FieldType::IntI;
  } else if (last == 's') {
    // The variable is a char array: a wide or sized string would be read past it.
    if (strchr("hlLqjzt", before)) return false;
    *type = FieldType::Chars;
  } else {
    return false;
  }
  return true;
}

// Splits the format into the title and the fields; false for a bad format.
bool parseFormat(const char* format, std::string* title, std::vector<Field>* fields) {
  // The first line is the title, and each later line ending in a newline is a field, so text after
  // the last newline is ignored. A format without a newline, or without any field line, fails.
  const char* lf = strchr(format, '\n');
  if (!lf) return false;
  title->assign(format, lf);
  for (const char* line = lf + 1; (lf = strchr(line, '\n')); line = lf + 1) {
    Field f;
    std::string text(line, lf);
    size_t percent = text.find('%');
    if (percent == std::string::npos) return false;
    f.label = text.substr(0, percent);
    // For example, "Name %20.10%s" gives the label "Name ", a width of 20, a visible width of 10
    // and the conversion "%s".
    if (sscanf(text.c_str() + percent + 1, "%d.%d", &f.width, &f.visible) != 2) return false;
    if (f.width < 1 || f.width > kFieldWidthMax || f.visible < 0 || f.visible > kFieldWidthMax)
      return false;
    size_t conv = text.find('%', percent + 1);
    if (conv == std::string::npos) return false;
    // Keeps at most 31 characters from the conversion's '%' to the end of the line.
    f.conversion = text.substr(conv, kConversionMax);
    if (!typeOf(f.conversion, &f.type)) return false;
    // The variable is a double either way; format it as one.
    if (f.type == FieldType::Double) f.conversion[f.conversion.size() - 2] = 'l';
    fields->push_back(f);
  }
  return !fields->empty();
}

std::string formatInitial(const Field& f) {
  // The buffer holds W characters plus the terminator, so longer formatted text is cut to W
  // characters.
  std::vector<char> buffer(size_t(f.width) + 1);
  const char* c = f.conversion.c_str();
  char* b = buffer.data();
  size_t n = buffer.size();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  switch (f.type) {
    case FieldType::Double: snprintf(b, n, c, *static_cast<double*>(f.variable)); break;
    case FieldType::Float: snprintf(b, n, c, double(*static_cast<float*>(f.variable))); break;
    case FieldType::Long:
    case FieldType::LongI: snprintf(b, n, c, *static_cast<long*>(f.variable)); break;
    case FieldType::Short:
    case FieldType::ShortI: snprintf(b, n, c, int(*static_cast<short*>(f.variable))); break;
    case FieldType::Int:
    case FieldType::IntI: snprintf(b, n, c, *static_cast<int*>(f.variable)); break;
    case FieldType::Chars: snprintf(b, n, c, static_cast<const char*>(f.variable)); break;
  }
#pragma GCC diagnostic pop
  // b points into buffer, and its text is copied into the returned string.
  return b;
}

// Reads a field's text back into its variable; false when it does not convert.
bool readBack(const Field& f, const char* text) {
  switch (f.type) {
    case FieldType::Double: return sscanf(text, "%lg", static_cast<double*>(f.variable)) == 1;
    case FieldType::Float: {
      auto* v = static_cast<float*>(f.variable);
      // A comma anywhere rejects the text and zeroes the variable. Otherwise strtod reads the
      // leading number and ignores the rest, so "2.5kg" gives 2.5.
      if (strchr(text, ',')) {
        *v = 0;
        return false;
      }
      char* end;
      double d = strtod(text, &end);
      if (end == text) return false;
      *v = float(d);
      return true;
    }
    case FieldType::Long: return sscanf(text, "%ld", static_cast<long*>(f.variable)) == 1;
    case FieldType::Short: return sscanf(text, "%hd", static_cast<short*>(f.variable)) == 1;
    case FieldType::Int: return sscanf(text, "%d", static_cast<int*>(f.variable)) == 1;
    case FieldType::LongI: return sscanf(text, "%li", static_cast<long*>(f.variable)) == 1;
    case FieldType::ShortI: return sscanf(text, "%hi", static_cast<short*>(f.variable)) == 1;
    case FieldType::IntI: return sscanf(text, "%i", static_cast<int*>(f.variable)) == 1;
    case FieldType::Chars: {
      // The field holds at most W characters, which the caller's array takes.
      size_t n = strnlen(text, size_t(f.width));
      memcpy(f.variable, text, n);
      static_cast<char*>(f.variable)[n] = '\0';
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns the field count when every field converts, the index of the first field that doesn't, or
// -1 for a bad format, a cancel or lack of memory. For example, three fields where the second
// fails give 1.
int KuxScanf(const char* format, ...) {
  if (!format) return -1;
  std::string title;
  std::vector<Field> fields;
  if (!parseFormat(format, &title, &fields)) return -1;
  va_list args;
  va_start(args, format);
  // One pointer argument is taken per field, in field order.
  for (Field& f : fields) f.variable = va_arg(args, void*);
  va_end(args);

  int count = int(fields.size());
  std::vector<int> nc(count), widths(count);
  std::vector<const char*> labels(count);
  std::vector<char*> values(count, nullptr);
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    // nc gets W and widths gets M, so a field takes W characters while showing room for M.
    nc[i] = fields[i].width;
    widths[i] = fields[i].visible;
    labels[i] = fields[i].label.c_str();
    values[i] = strdup(formatInitial(fields[i]).c_str());
    failed = failed || !values[i];
  }
  int result = -1;
  if (!failed && kuxDataEntryDialog(count, nc.data(), widths.data(), title.c_str(), labels.data(),
                                    values.data()) >= 1) {
    result = count;
    for (int i = 0; i < count; ++i)
      if (!readBack(fields[i], values[i]) && result == count) result = i;
  }
  // Entries left null by a failed strdup pass through free, which does nothing with null.
  for (char* v : values) free(v);
  return result;
}
