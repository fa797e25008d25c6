/*
 * Builds the application's menus and windows from nested toolkit boxes, installs the table of
 * drawing functions the core calls, and brings the whole program up and down. open_application
 * runs a fixed sequence: driver and toolkit, extra controls, pitch model, canvas class, every
 * dialog, the drawing table, host file-name translation and finally the callback rows. Menus and
 * windows refer to actions by callback name strings, which are bound to functions only when
 * window_callbacks' rows are registered at the end. close_application undoes the toolkit and frees
 * the display picture and the textures.
 */
#include "app/win/windows.h"

#include <windows.h>

#include <vector>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "app/win/capture_dialog.h"
#include "app/win/dialogs.h"
#include "app/win/main_view.h"
#include "app/win/scene_3d.h"
#include "app/win/shell_callbacks.h"
#include "field/field_model.h"
#include "kux/kux.h"
#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_classes.h"
#include "kuxctl/getcolor.h"
#include "kuxctl/valuator.h"


namespace {

KuxElement* fill() { return KuxFill(); }

// A box of the given children; the constructors take NULL-terminated lists.
template <typename... E>
KuxElement* hbox(E... children) {
  // The nullptr is appended after the pack, so hbox(a, b) becomes KuxHbox(a, b, nullptr) and
  // callers never write the terminator.
  return KuxHbox(children..., nullptr);
}
template <typename... E>
KuxElement* vbox(E... children) {
  return KuxVbox(children..., nullptr);
}
template <typename... E>
KuxElement* menu(E... entries) {
  return KuxMenu(entries..., nullptr);
}
// An element centred in its row by a fill on each side.
KuxElement* centred(KuxElement* element) { return hbox(fill(), element, fill()); }

// Each entry names its action by a string such as "save_cena_cb"; nothing here checks that the
// name has a registered row.
KuxElement* create_main_menu() {
  // These five items are kept in shared variables before being placed, so the same elements that
  // sit in the File and Edit menus stay reachable afterwards.
  find_refpoints_item = KuxItem("Find Reference Points", "encrefpto_cb");
  save_scene_item = KuxItem("Save Scene", "save_cena_cb");
  save_refpoints_item = KuxItem("Save Reference Points", "save_refpto_cb");
  save_objpoints_item = KuxItem("Save Object Points", "save_objpto_cb");
  export_html_item = KuxItem("Export HTML", "export_html_cb");

  KuxElement* file = menu(
      KuxItem("Load Scene", "load_cena_cb"), KuxSeparator(), KuxItem("Load Image", "load_imag_cb"),
      KuxItem("Load Reference Points", "load_refpto_cb"),
      KuxItem("Load Object Points", "load_objpto_cb"), KuxSeparator(),
      KuxItem("Capture Image", "capture_img_cb"), KuxSeparator(), save_scene_item, KuxSeparator(),
      save_refpoints_item, save_objpoints_item, KuxSeparator(), export_html_item, KuxSeparator(),
      KuxItem("Exit", "exit_cb"));
  KuxElement* parameters = menu(KuxItem("General Parameters", "geralparam_cb"),
                                KuxItem("Laplacian of Gaussian", "laplacparam_cb"));
  KuxElement* remove_object = menu(
      KuxItem("Team A", "remobjptotimea_cb"), KuxItem("Team B", "remobjptotimeb_cb"),
      KuxItem("Referee", "remobjptoarbo_cb"), KuxItem("Ball", "remobjptobola_cb"));
  edit_menu = menu(
      find_refpoints_item, KuxSubmenu("Parameters", parameters), KuxSeparator(),
      KuxItem("Add Reference Points", "adrefpto_cb"), KuxItem("Add Object Points", "adobjpto_cb"),
      KuxSeparator(), KuxSubmenu("Remove Last Object Point", remove_object),
      KuxItem("Remove Last Reference Point", "remrefpto_cb"), KuxSeparator(),
      KuxItem("Remove All Reference Point", "remallrefpto_cb"),
      KuxItem("Remove All Object Points", "remallobjpto_cb"), KuxSeparator(),
      KuxItem("Select Color of Team A", "cortimea_cb"),
      KuxItem("Select Color of Team B", "cortimeb_cb"), KuxSeparator(),
      KuxItem("Dimensions of the Official Field", "dimcampo_cb"));
  KuxElement* make_3d = menu(KuxItem("Mono", "gerarmod_cb"), KuxItem("Stereo", "gerarmodstr_cb"));
  view_menu = menu(KuxItem("Reference Points", "visrefpto_cb"),
                   KuxItem("Object Points", "visobjpto_cb"),
                   KuxItem("Field Lines", "vislinhacampo_cb"), KuxSeparator(),
                   KuxSubmenu("Make 3D Scene", make_3d));
  KuxElement* measures = menu(KuxItem("Distance Between Two Points", "disptos_cb"),
                              KuxItem("Offline Verification", "linhaimp_cb"));
  KuxElement* help =
      menu(KuxItem("Help", "ajuda_cb"), KuxSeparator(), KuxItem("About", "sobre_cb"));
  return menu(KuxSubmenu("File", file), KuxSubmenu("Edit", edit_menu),
              KuxSubmenu("View", view_menu), KuxSubmenu("Measures", measures),
              KuxSubmenu("Help", help));
}

void create_main_window() {
  // "redraw_cb" is the canvas's redraw action; BUFFER=DOUBLE asks for a double-buffered GL
  // surface.
  main_canvas = KuxGLCanvas("redraw_cb");
  KuxSetAttribute(main_canvas, "BUFFER", "DOUBLE");
  KuxSetAttribute(main_canvas, "RASTERSIZE", "320x240");
  KuxSetAttribute(main_canvas, "BORDER", "NO");
  // The fills above, below and beside the canvas keep it centred in the dialog.
  main_dialog = KuxDialog(vbox(fill(), centred(main_canvas), fill()));
  // BUTTON_CB is inherited by the canvas: clicks on the picture reach button_cb.
  KuxSetAttributes(main_dialog,
                   "RESIZE=NO, MAXBOX=NO, MENU=mainMenu, BUTTON_CB=button_cb, CLOSE_CB=close_cb, TITLE=Telvano");
  KuxMap(main_dialog);
}

void create_about_box() {
  KuxElement* top = hbox(
      vbox(centred(KuxLabel("Pitch Vision Laboratory")), centred(KuxLabel("Riverside University"))),
      fill(), vbox(fill(), centred(KuxLabel("Telvano 2.0")), fill()), fill(),
      vbox(centred(KuxLabel("Applied Graphics Laboratory")),
           centred(KuxLabel("Institute of Computing"))));
  about_dialog = KuxDialog(vbox(top, fill(), centred(KuxLabel("by")), fill(),
                                centred(KuxLabel("Marta Quintela")),
                                centred(KuxLabel("Rui Falcoeiro")),
                                centred(KuxLabel("Ines Aboim")), fill(),
                                centred(KuxLabel("telvano@example.org")), fill()));
  KuxSetAttribute(about_dialog, "TITLE", "About");
  KuxSetAttribute(about_dialog, "RESIZE", "NO");
  KuxSetAttribute(about_dialog, "MAXBOX", "NO");
  KuxSetAttribute(about_dialog, "MINBOX", "NO");
}

// The main view's slots and the other windows' drawings, for the core.
void install_drawing() {
  // Each slot gets a function from the window code; the core only reaches these windows through
  // this table.
  const AppDrawing drawing = {
      .redraw_main_view = redraw_main_view,
      .redraw_main_picture = redraw_main_picture,
      .redraw_scene_window = redraw_scene_window,
      .redraw_stereo_window = redraw_stereo_window,
      .redraw_reference_diagram = redraw_reference_diagram,
      .init_scene_gl = init_scene_gl,
      .make_current = make_current,
      .read_view = read_view,
      .read_scene_pixels = read_scene_pixels,
  };
  app_set_drawing(&drawing);
}

// Names from the file dialogs and Windows calls go through Wine's drive
// mapping; a name that is already the host's (a Unix path) stays as it is.
std::string wine_host_name(const std::string& name) {
  // For example "/tmp/a.bmp" is returned as given, while a drive-letter name goes through
  // kuxwinHostFileName.
  return name.starts_with('/') ? name : kuxwinHostFileName(name);
}

}  // namespace

void create_dialogs() {
  // The menu is registered under "mainMenu" first because create_main_window's MENU=mainMenu
  // attribute looks it up by that name.
  KuxSetHandle("mainMenu", create_main_menu());
  create_main_window();
  create_scene_windows();
  create_reference_dialog();
  create_about_box();
  create_log_dialog();
  create_capture_dialog();
}

std::span<const CallbackRow> window_callbacks() {
  // Built once on the first call; the returned span views this static vector, so it stays valid
  // for the rest of the run. Rows keep the unit order shell, dialogs, scene, capture.
  static const std::vector<CallbackRow> rows = [] {
    std::vector<CallbackRow> all;
    for (auto unit : {shell_callbacks(), dialog_callbacks(), scene_callbacks(), capture_callbacks()})
      all.insert(all.end(), unit.begin(), unit.end());
    return all;
  }();
  return rows;
}

bool open_application() {
  // The driver has to be chosen before KuxOpen, which opens the toolkit on it.
  kuxSetDriver(kuxwinDriver());
  // On failure nothing else has been set up, so there is nothing for close_application to undo.
  if (KuxOpen() != 0) return false;
  KuxSetLanguage("ENGLISH");
  KuxValOpen();
  KuxControlsOpen();
  build_field_model();
  fill_diagram_positions();
  // The canvas class is opened before create_dialogs, which makes the GL canvases.
  KuxGLCanvasOpen();
  create_dialogs();
  install_drawing();
  set_host_name_translation(wine_host_name);
  // Registration comes last, after every window naming these callbacks has been built.
  register_callbacks(window_callbacks());
  return true;
}

void close_application() {
  KuxClose();
  // clear alone keeps the buffer's capacity; shrink_to_fit asks for that memory to be released
  // too.
  display_image.clear();
  display_image.shrink_to_fit();
  release_textures();
}
