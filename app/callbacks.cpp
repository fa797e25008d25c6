/*
 * Binds the core's callback names to their functions. A fixed table of name and function rows is
 * exposed read-only through core_callbacks and handed to KuxSetFunction by register_callbacks,
 * core rows first and the window code's rows after them. One function may serve two names:
 * "close_refpto_cb" is bound to cancelarrefpto_cb, so closing the reference-point dialog does what
 * its cancel button does.
 */
#include "app/callbacks.h"

#include "app/interaction.h"
#include "app/picture_input.h"
#include "app/point_files.h"
#include "app/reference_dialog.h"
#include "app/results_file.h"
#include "app/scene_file.h"
#include "app/vrml_export.h"

namespace {

// Every name in this table is distinct, so within the core's rows no registration replaces
// another.
const CallbackRow kCoreCallbacks[] = {
    {"load_cena_cb", KuxCallbackOf(load_cena_cb)},
    {"load_imag_cb", KuxCallbackOf(load_imag_cb)},
    {"load_refpto_cb", KuxCallbackOf(load_refpto_cb)},
    {"load_objpto_cb", KuxCallbackOf(load_objpto_cb)},
    {"save_cena_cb", KuxCallbackOf(save_cena_cb)},
    {"save_refpto_cb", KuxCallbackOf(save_refpto_cb)},
    {"save_objpto_cb", KuxCallbackOf(save_objpto_cb)},
    {"export_html_cb", KuxCallbackOf(export_html_cb)},
    {"save_vrml_cb", KuxCallbackOf(save_vrml_cb)},
    {"save_result_cb", KuxCallbackOf(save_result_cb)},
    {"encrefpto_cb", KuxCallbackOf(encrefpto_cb)},
    {"adrefpto_cb", KuxCallbackOf(adrefpto_cb)},
    {"adobjpto_cb", KuxCallbackOf(adobjpto_cb)},
    {"remrefpto_cb", KuxCallbackOf(remrefpto_cb)},
    {"remobjptotimea_cb", KuxCallbackOf(remobjptotimea_cb)},
    {"remobjptotimeb_cb", KuxCallbackOf(remobjptotimeb_cb)},
    {"remobjptobola_cb", KuxCallbackOf(remobjptobola_cb)},
    {"remobjptoarbo_cb", KuxCallbackOf(remobjptoarbo_cb)},
    {"remallrefpto_cb", KuxCallbackOf(remallrefpto_cb)},
    {"remallobjpto_cb", KuxCallbackOf(remallobjpto_cb)},
    {"disptos_cb", KuxCallbackOf(disptos_cb)},
    {"linhaimp_cb", KuxCallbackOf(linhaimp_cb)},
    {"button_cb", KuxCallbackOf(button_cb)},
    {"redraw_refpto_cb", KuxCallbackOf(redraw_refpto_cb)},
    {"okrefpto_cb", KuxCallbackOf(okrefpto_cb)},
    {"cancelarrefpto_cb", KuxCallbackOf(cancelarrefpto_cb)},
    {"button_refpto_cb", KuxCallbackOf(button_refpto_cb)},
    {"close_refpto_cb", KuxCallbackOf(cancelarrefpto_cb)},
    {"salva3D_cb", KuxCallbackOf(salva3D_cb)},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const CallbackRow> core_callbacks() { return kCoreCallbacks; }

// Each row becomes one KuxSetFunction call; with the default empty span only the core rows are
// registered.
void register_callbacks(std::span<const CallbackRow> window_rows) {
  for (const CallbackRow& row : kCoreCallbacks) KuxSetFunction(row.name, row.function);
  for (const CallbackRow& row : window_rows) KuxSetFunction(row.name, row.function);
}
