// The callback rows of the dialogs, in the order of the application's table.
#include "app/win/dialogs.h"

namespace {

// Each row pairs the name used in dialog attributes with the function it runs; a new callback
// needs its row here.
const CallbackRow kDialogRows[] = {
    {"cortimea_cb", KuxCallbackOf(cortimea_cb)},
    {"cortimeb_cb", KuxCallbackOf(cortimeb_cb)},
    {"dimcampo_cb", KuxCallbackOf(dimcampo_cb)},
    {"geralparam_cb", KuxCallbackOf(geralparam_cb)},
    {"laplacparam_cb", KuxCallbackOf(laplacparam_cb)},
    {"ok_laplac_param_cb", KuxCallbackOf(ok_laplac_param_cb)},
    {"cancela_laplac_param_cb", KuxCallbackOf(cancela_laplac_param_cb)},
    {"find_valor_cb", KuxCallbackOf(find_valor_cb)},
    {"ok_valor_cb", KuxCallbackOf(ok_valor_cb)},
    {"laplacmove_cb", KuxCallbackOf(laplacmove_cb)},
    {"redrawlaplac_cb", KuxCallbackOf(redrawlaplac_cb)},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and always has eleven rows.
std::span<const CallbackRow> dialog_callbacks() { return kDialogRows; }
