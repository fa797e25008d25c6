// A dialog holding one element of every kind the driver maps, with a menu
// bar and a submenu: what the map tests read back through Wine.
#pragma once

#include "kux/kux.h"

// Keeps a pointer to each element it builds, so a test can check any of them once mapped. The
// constructor only builds: the tests map dialog, then destroy dialog and menu each on their own.
struct EveryKind {
  KuxElement *menu, *open, *more, *save, *separator;
  KuxElement *label, *button, *text, *multi, *list, *drop, *toggle, *first, *second, *radio;
  KuxElement *canvas, *titled, *plain, *inPlain, *dialog;

  EveryKind() {
    open = KuxItem("Open", nullptr);
    save = KuxItem("Save", nullptr);
    more = KuxSubmenu("More", KuxMenu(save, nullptr));
    separator = KuxSeparator();
    menu = KuxMenu(open, more, separator, nullptr);
    KuxSetHandle("everyMenu", menu);
    label = KuxLabel("Label");
    button = KuxButton("Button", nullptr);
    text = KuxText(nullptr);
    multi = KuxMultiLine(nullptr);
    list = KuxList(nullptr);
    // VALUE=2 selects the second of three items. The drop list below turns into a combo box
    // through DROPDOWN=YES.
    KuxSetAttributes(list, "1=one, 2=two, 3=three, VALUE=2");
    drop = KuxList(nullptr);
    KuxSetAttributes(drop, "1=a, 2=b, DROPDOWN=YES");
    toggle = KuxToggle("Toggle", nullptr);
    first = KuxToggle("First", nullptr);
    second = KuxToggle("Second", nullptr);
    // The two toggles are given no handles, so the radio's VALUE reads null after the map.
    radio = KuxRadio(KuxHbox(first, second, nullptr));
    canvas = KuxCanvas(nullptr);
    KuxSetAttribute(canvas, "RASTERSIZE", "100x50");
    titled = KuxFrame(canvas);
    KuxSetAttribute(titled, "TITLE", "Frame");
    inPlain = KuxLabel("in");
    plain = KuxFrame(inPlain);
    dialog = KuxDialog(KuxVbox(label, KuxHbox(button, toggle, nullptr), text, multi, list, drop,
                               radio, titled, plain, KuxFill(), nullptr));
    KuxSetAttributes(dialog, "TITLE=\"Every kind\", MENU=everyMenu");
  }
};
