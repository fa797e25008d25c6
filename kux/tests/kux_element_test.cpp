// Element records, the tree, the constructors and destruction.
#include <cstring>
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

using KuxElements = KuxTest;

// Walks the children in order by passing each child back to KuxGetNextChild, starting from
// nullptr, until it returns null; an element with no children gives an empty vector.
std::vector<KuxElement*> children(KuxElement* e) {
  std::vector<KuxElement*> out;
  for (KuxElement* c = KuxGetNextChild(e, nullptr); c; c = KuxGetNextChild(e, c)) out.push_back(c);
  return out;
}

TEST_F(KuxElements, ConstructorsSetKindAndAttributes) {
  char title[] = "Go";
  KuxElement* b = KuxButton(title, "go_cb");
  title[0] = 'N';  // TITLE and ACTION are copies
  EXPECT_STREQ(KuxGetType(b), "button");
  EXPECT_STREQ(KuxGetAttribute(b, "TITLE"), "Go");
  EXPECT_STREQ(KuxGetAttribute(b, "ACTION"), "go_cb");
  // A plain constructor leaves menuId at -1 and binds the element to no class.
  EXPECT_EQ(b->menuId, -1);
  EXPECT_EQ(b->elementClass, nullptr);
  KuxDestroy(b);

  // A null alignment means the constructor leaves ALIGNMENT unset, which is checked through
  // kuxEnvGetAttribute rather than KuxGetAttribute.
  const struct {
    KuxElement* e;
    const char* kind;
    const char* alignment;
  } cases[] = {
      {KuxLabel("l"), kuxKindLabel, "ALEFT"},       {KuxText("t"), kuxKindText, "ALEFT"},
      {KuxMultiLine(nullptr), kuxKindMultiLine, "ALEFT"},
      {KuxHbox(nullptr), kuxKindHbox, "ATOP"},      {KuxVbox(nullptr), kuxKindVbox, "ALEFT"},
      {KuxZbox(nullptr), kuxKindZbox, "NE"},        {KuxCanvas("c"), kuxKindCanvas, nullptr},
      {KuxList(nullptr), kuxKindList, nullptr},     {KuxToggle("t", nullptr), kuxKindToggle, nullptr},
      {KuxFill(), kuxKindFill, nullptr},            {KuxUser(), kuxKindUser, nullptr},
      {KuxSeparator(), kuxKindSeparator, nullptr},  {KuxItem("i", "a"), kuxKindItem, nullptr},
      {KuxMenu(nullptr), kuxKindMenu, nullptr},     {KuxRadio(nullptr), kuxKindRadio, nullptr},
      {KuxFrame(nullptr), kuxKindFrame, nullptr},   {KuxSubmenu("s", nullptr), kuxKindSubmenu, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.e, nullptr);
    // Kinds are compared by address, so each constructor must store the shared kind constant
    // itself.
    EXPECT_EQ(c.e->kind, c.kind);
    if (c.alignment)
      EXPECT_STREQ(KuxGetAttribute(c.e, "ALIGNMENT"), c.alignment) << c.kind;
    else
      EXPECT_EQ(kuxEnvGetAttribute(c.e, "ALIGNMENT"), nullptr) << c.kind;
    // Even constructors that take a child list have no children when given nullptr.
    EXPECT_EQ(c.e->firstChild, nullptr) << c.kind;
    KuxDestroy(c.e);
  }
  KuxElement* label = KuxLabel(nullptr);  // a NULL text leaves the attribute unset
  EXPECT_EQ(kuxEnvGetAttribute(label, "TITLE"), nullptr);
  KuxDestroy(label);
}

TEST_F(KuxElements, ImageCopiesItsPixelsAndColorItsComponents) {
  unsigned char pixels[6] = {0, 1, 2, 3, 4, 5};
  KuxElement* image = KuxImage(3, 2, pixels);
  // Changing the caller's buffer after the call must not show through: the memcmp below still
  // expects the original first byte 0.
  pixels[0] = 9;
  EXPECT_STREQ(KuxGetAttribute(image, "WIDTH"), "3");
  EXPECT_STREQ(KuxGetAttribute(image, "HEIGHT"), "2");
  ASSERT_NE(kuxGetKindData(image), nullptr);
  // The kind data holds width times height bytes, 3 x 2 = 6 here, in the order given.
  EXPECT_EQ(memcmp(kuxGetKindData(image), "\0\1\2\3\4\5", 6), 0);
  KuxDestroy(image);

  KuxElement* color = KuxColor(10, 20, 255);
  // Each component is stored under an attribute named by its pure colour, so red 10 sits under
  // "255 0 0".
  EXPECT_STREQ(KuxGetAttribute(color, "255 0 0"), "10");
  EXPECT_STREQ(KuxGetAttribute(color, "0 255 0"), "20");
  EXPECT_STREQ(KuxGetAttribute(color, "0 0 255"), "255");
  KuxDestroy(color);

  int keys = 0;
  KuxElement* keyAction = KuxKeyAction(&keys);
  // The kind data is the very pointer passed in, not a copy.
  EXPECT_EQ(kuxGetKindData(keyAction), &keys);
  KuxDestroy(keyAction);  // the key table stays the caller's
}

// Name lookup ignores case, and image, color and keyaction cannot be made by name; a null name
// also yields null.
TEST_F(KuxElements, CreateByName) {
  const struct {
    const char* name;
    const char* kind;  // NULL: no element
  } cases[] = {
      {"Dialog", kuxKindDialog}, {"DIALOG", kuxKindDialog}, {"dialog", kuxKindDialog},
      {"HBOX", kuxKindHbox},     {"submenu", kuxKindSubmenu}, {"Fill", kuxKindFill},
      {"image", nullptr},        {"color", nullptr},         {"keyaction", nullptr},
      {"nothing", nullptr},      {nullptr, nullptr},
      {"abcdefghijklmnopqrstuvwxyzabc", nullptr},   // 29 characters: looked up, unknown
      {"abcdefghijklmnopqrstuvwxyzabcd", nullptr},  // 30: refused
  };
  for (const auto& c : cases) {
    KuxElement* e = KuxCreate(c.name);
    EXPECT_EQ(e ? e->kind : nullptr, c.kind) << (c.name ? c.name : "NULL");
    // e is null for the refused names, so KuxDestroy must accept null.
    KuxDestroy(e);
  }
  KuxElement* a = KuxLabel("a");
  KuxElement* b = KuxLabel("b");
  KuxElement* c = KuxLabel("c");
  // KuxCreatep takes a null-terminated list and appends the children in the order given.
  KuxElement* box = KuxCreatep("hbox", a, b, c, nullptr);
  EXPECT_EQ(children(box), (std::vector<KuxElement*>{a, b, c}));
  // Creating by name gives the same ALIGNMENT default as KuxHbox.
  EXPECT_STREQ(KuxGetAttribute(box, "ALIGNMENT"), "ATOP");
  // Destroying the box also takes a, b and c, so they are not destroyed separately.
  KuxDestroy(box);
  KuxElement* inner = KuxFill();
  KuxElement* dialog = KuxCreatep("DIALOG", inner, nullptr);
  EXPECT_EQ(children(dialog), std::vector<KuxElement*>{inner});
  KuxDestroy(dialog);
  // A 30-character class name cannot be reached by name either.
  KuxClass* longClass = KuxCreateClass("abcdefghijklmnopqrstuvwxyzabcd", "");
  // The class exists, yet the 30-character limit still refuses the name.
  EXPECT_EQ(KuxCreate("abcdefghijklmnopqrstuvwxyzabcd"), nullptr);
  KuxDestroyClass(longClass);
}

TEST_F(KuxElements, AppendDetachAndFind) {
  KuxElement* a = KuxLabel("a");
  KuxElement* b = KuxLabel("b");
  KuxElement* box = KuxVbox(a, nullptr);
  // On success KuxAppend returns the parent; with either argument null it returns null and the
  // child list stays a, b.
  EXPECT_EQ(KuxAppend(box, b), box);
  EXPECT_EQ(KuxAppend(nullptr, b), nullptr);
  EXPECT_EQ(KuxAppend(box, nullptr), nullptr);
  EXPECT_EQ(children(box), (std::vector<KuxElement*>{a, b}));
  EXPECT_EQ(kuxTreeLastChild(box), b);
  EXPECT_EQ(KuxGetParent(b), box);
  EXPECT_EQ(KuxGetBrother(a), b);

  // The first argument is not used; the predicate is nonzero only for an element titled "b".
  auto isB = [](KuxElement*, KuxElement* e) -> int {
    const char* t = kuxEnvGetAttribute(e, "TITLE");
    return t && strcmp(t, "b") == 0;
  };
  EXPECT_EQ(kuxTreeFind(box, isB), b);
  // a has title "a" and no children, so nothing matches under it.
  EXPECT_EQ(kuxTreeFind(a, isB), nullptr);  // a root without children

  // Not among its parent's children: nothing changes.
  KuxElement* stray = KuxLabel("s");
  // The parent field points at box, but stray is not in box's child list; KuxDetach must then
  // leave both unchanged.
  stray->parent = box;
  KuxDetach(stray);
  EXPECT_EQ(stray->parent, box);
  EXPECT_EQ(children(box).size(), 2u);
  // Cleared so that stray is destroyed as a root.
  stray->parent = nullptr;
  KuxDestroy(stray);

  // Detaching clears the parent and sibling links, so a becomes a root and must be destroyed on
  // its own.
  KuxDetach(a);
  EXPECT_EQ(KuxGetParent(a), nullptr);
  EXPECT_EQ(KuxGetBrother(a), nullptr);
  EXPECT_EQ(children(box), std::vector<KuxElement*>{b});
  KuxDestroy(a);
  KuxDestroy(box);
  // Destroying null is allowed and does nothing.
  KuxDestroy(nullptr);
}

TEST_F(KuxElements, AppendMapsOnlyUnderAMappedParent) {
  KuxElement* box = KuxVbox(KuxLabel("a"), nullptr);
  KuxElement* dialog = KuxDialog(box);
  KuxElement* late = KuxButton("late", nullptr);
  KuxAppend(box, late);
  // The dialog is not mapped yet, so appending does not create a native handle.
  EXPECT_EQ(late->nativeHandle, nullptr);
  // Mapping the dialog maps the late child along with the rest of the tree.
  ASSERT_EQ(KuxMap(dialog), 0);
  EXPECT_NE(late->nativeHandle, nullptr);
  // The log is cleared so that only what the next append maps gets recorded.
  ktd::mapLog().clear();
  KuxElement* later = KuxButton("later", nullptr);
  KuxAppend(box, later);
  EXPECT_NE(later->nativeHandle, nullptr);
  // Exactly one entry: an append under a mapped parent maps only the new element, not its
  // siblings.
  EXPECT_EQ(ktd::mapLog(), std::vector<std::string>{"map button"});
  KuxDestroy(dialog);
}

TEST_F(KuxElements, DestroyGoesChildrenFirstAndRemovesNames) {
  KuxElement* ok = KuxButton("Ok", nullptr);
  KuxElement* label = KuxLabel("x");
  KuxElement* dialog = KuxDialog(KuxFrame(KuxHbox(label, ok, nullptr)));
  KuxElement* other = KuxButton("other", nullptr);
  KuxSetHandle("ok", ok);
  // One element may carry several names, and all of them must go when it is destroyed.
  KuxSetHandle("okAgain", ok);
  KuxSetHandle("theDialog", dialog);
  KuxSetHandle("other", other);
  ASSERT_EQ(KuxMap(dialog), 0);
  // Cleared after mapping so that only unmapping is logged; the hbox leaves no entry of its own.
  ktd::mapLog().clear();
  KuxDestroy(dialog);
  // Each child is detached and unmapped before its parent goes.
  EXPECT_EQ(ktd::mapLog(),
            (std::vector<std::string>{"unmap label", "unmap button", "unmap frame", "unmap dialog"}));
  // Every name bound to an element in the destroyed tree is removed, while an unrelated name
  // stays.
  for (const char* name : {"ok", "okAgain", "theDialog"}) EXPECT_EQ(KuxGetHandle(name), nullptr);
  EXPECT_EQ(KuxGetHandle("other"), other);
  // The destroyed dialog must also have left the dialog list.
  for (KuxElement* d = kuxDialogListFirst(); d; d = kuxDialogListNext()) EXPECT_NE(d, dialog);
  KuxDestroy(other);
}

TEST_F(KuxElements, DialogOfAnElement) {
  KuxElement* item = KuxItem("Save", "save_cb");
  KuxElement* menu = KuxMenu(KuxSubmenu("File", KuxMenu(item, nullptr)), nullptr);
  KuxSetHandle("mainMenu", menu);
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* first = KuxDialog(KuxVbox(button, nullptr));
  KuxElement* second = KuxDialog(nullptr);
  // The item lies in no dialog's tree; it reaches second only because second's MENU names the menu
  // that holds it.
  KuxSetAttribute(second, "MENU", "mainMenu");
  EXPECT_EQ(KuxGetDialog(button), first);
  EXPECT_EQ(KuxGetDialog(first), first);
  EXPECT_EQ(KuxGetDialog(item), second);
  KuxElement* loose = KuxHbox(KuxLabel("l"), nullptr);
  // An element under a box that sits in no dialog has no dialog.
  EXPECT_EQ(KuxGetDialog(loose->firstChild), nullptr);
  EXPECT_EQ(KuxGetDialog(nullptr), nullptr);
  KuxElement* unnamed = KuxMenu(nullptr);
  // A menu that no dialog's MENU names has no dialog.
  EXPECT_EQ(KuxGetDialog(unnamed), nullptr);
  // The menu is a separate root, so it is destroyed on its own after second.
  for (KuxElement* e : {loose, unnamed, first, second, menu}) KuxDestroy(e);
}

TEST_F(KuxElements, DialogListNewestFirst) {
  // The global element is a user element, not a dialog: the list starts empty.
  EXPECT_EQ(kuxDialogListFirst(), nullptr);
  KuxElement* a = KuxDialog(nullptr);
  // Each new dialog is added to the front of the list, so the walk gives c, b, a.
  KuxElement* b = KuxDialog(nullptr);
  KuxElement* c = KuxDialog(nullptr);
  std::vector<KuxElement*> order;
  for (KuxElement* d = kuxDialogListFirst(); d; d = kuxDialogListNext()) order.push_back(d);
  EXPECT_EQ(order, (std::vector<KuxElement*>{c, b, a}));
  // Removing an element that is not in the list is a no-op, as the second call shows.
  kuxDialogListRemove(b);
  kuxDialogListRemove(b);  // absent: nothing
  // Pop returns the newest dialog and removes it, which leaves a first.
  EXPECT_EQ(kuxDialogListPop(), c);
  EXPECT_EQ(kuxDialogListFirst(), a);
  // c and b go back in the list so that destroying all three must remove each one; the final pop
  // on the empty list then gives null.
  kuxDialogListAdd(c);
  kuxDialogListAdd(b);
  for (KuxElement* d : {a, b, c}) KuxDestroy(d);
  EXPECT_EQ(kuxDialogListPop(), nullptr);
}

TEST_F(KuxElements, FieldAccessors) {
  KuxElement* e = KuxCanvas(nullptr);
  kuxSetX(e, 3);
  kuxSetY(e, 4);
  kuxSetCurrentWidth(e, 5);
  kuxSetCurrentHeight(e, 6);
  kuxSetNaturalWidth(e, 7);
  kuxSetNaturalHeight(e, 8);
  // Sums and products of distinct values show each setter wrote its own field: 3 + 4 = 7, 5 x 6 =
  // 30, 7 x 8 = 56.
  EXPECT_EQ(kuxGetX(e) + kuxGetY(e), 7);
  EXPECT_EQ(kuxGetCurrentWidth(e) * kuxGetCurrentHeight(e), 30);
  EXPECT_EQ(kuxGetNaturalWidth(e) * kuxGetNaturalHeight(e), 56);
  int handle;
  kuxSetNativeHandle(e, &handle);
  EXPECT_EQ(KuxGetNativeHandle(e), &handle);
  // The handle points at a local int, so it is cleared before KuxDestroy.
  kuxSetNativeHandle(e, nullptr);
  KuxDestroy(e);
}

}  // namespace
