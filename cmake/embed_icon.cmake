# Writes the PNG file ICON as a C array into OUTPUT (run with cmake -P).
file(READ ${ICON} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${ICON}.\n#pragma once\nstatic const unsigned char corvanta_icon_png[] = {${bytes}};\n")
