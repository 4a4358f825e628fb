#!/usr/bin/env python3
"""Writes Python's table of the HTML 4.01 character entities as a C++ header."""
import html.entities
import sys

with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("// Generated from Python's html.entities.name2codepoint.\n#pragma once\n\n")
    out.write("#include <cstdint>\n\nstruct OracleEntity {\n  const char* name;\n  uint32_t value;\n};\n\n")
    out.write("inline constexpr OracleEntity kOracleEntities[] = {\n")
    for name, value in sorted(html.entities.name2codepoint.items()):
        out.write('    {"%s", 0x%04X},\n' % (name, value))
    out.write("};\n")
