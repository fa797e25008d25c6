// What a click on the picture does in each interaction mode, the commands
// that choose the mode or remove points, Find Reference Points, and the two
// measures with their result messages.
#pragma once

struct KuxElement;

// The object kinds of the list a mode-2 click shows, in index order.
constexpr const char* kObjectKinds[] = {"Team A", "Team B", "Referee", "Ball"};

int encrefpto_cb(KuxElement* self);
int adrefpto_cb(KuxElement* self);
int adobjpto_cb(KuxElement* self);
int disptos_cb(KuxElement* self);
int linhaimp_cb(KuxElement* self);
int remrefpto_cb(KuxElement* self);
int remallrefpto_cb(KuxElement* self);
int remobjptotimea_cb(KuxElement* self);
int remobjptotimeb_cb(KuxElement* self);
int remobjptoarbo_cb(KuxElement* self);
int remobjptobola_cb(KuxElement* self);
int remallobjpto_cb(KuxElement* self);
// BUTTON_CB of the main window: button "1".."3", pressed 1 or 0, x and y
// in window pixels from the top left, the toolkit's status text.
int button_cb(KuxElement* self, int button, int pressed, int x, int y, char* status);
