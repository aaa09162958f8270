// The comment line that marks a map dump's PGM: its image row x is map x and
// its column y is map y (the map view turned), so corvanta-mkmap puts it back
// that way round instead of taking it as a picture drawn for the map view.
#pragma once

// Without the leading "# " and the line end; a PGM carries it as
// "# " DUMP_MARK "\n" right after its magic number.
constexpr const char DUMP_MARK[] = "corvanta-dump: image row x is map x, image column y is map y";
