// The one view record, with the view depth set before the program's main work.
#include "views/view_state.h"

ViewState view = {START_FIELD_SIZE, 0, 0, 0, 0, 0, 0, 0, {}, {}};

namespace {
struct HalfFieldInitialiser {
    HalfFieldInitialiser() { set_field_size_half(); }
} half_field_initialiser;
} // namespace

void set_field_size_half() {
    view.half_field = view.field_size / 2;
}

void reset_view_state() {
    view = ViewState{};
    view.field_size = START_FIELD_SIZE;
    set_field_size_half();
}
