// The reference-point dialog's diagram, the threshold dialog and the team
// colour and parameter dialogs.
#pragma once

#include <span>

#include "app/callbacks.h"

// Builds the "Field Reference Points" dialog (mapped when first shown).
void create_reference_dialog();
// Builds and maps the "Laplacian of Gaussian" dialog, and opens the DrawDib
// context and bitmap header its preview is drawn with.
void create_log_dialog();
// Draws the diagram into refpoint_canvas (nothing while it is not mapped).
void redraw_reference_diagram();
// Callback rows of these dialogs, in the order of the callback table.
std::span<const CallbackRow> dialog_callbacks();

// The diagram's steps, on the current OpenGL context: the projection that
// shows the 105 x 68 m pitch in the viewport, the pitch's markings, and the
// crosses at the reference points (yellow) and at landmark `chosen` (red).
void setup_diagram_projection();
void draw_field_diagram();
void draw_diagram_marks(int chosen);

// Edit > "Select Color of Team A" / "Team B": the colour dialog, then the
// views that show the colour are drawn again.
int cortimea_cb(KuxElement* self);
int cortimeb_cb(KuxElement* self);
// Edit > "Dimensions of the Official Field": the pitch model follows.
int dimcampo_cb(KuxElement* self);
// Edit > Parameters > "General Parameters": dx, dy, Factor and Tolerance,
// stored only when all four read.
int geralparam_cb(KuxElement* self);

// The threshold dialog: opening (needs a picture), its buttons, the
// valuator's drag and the preview's repaint.
int laplacparam_cb(KuxElement* self);
int ok_laplac_param_cb(KuxElement* self);
int cancela_laplac_param_cb(KuxElement* self);
int find_valor_cb(KuxElement* self);
int ok_valor_cb(KuxElement* self);
int laplacmove_cb(KuxElement* self, double value);
int redrawlaplac_cb(KuxElement* self, double x, double y);
