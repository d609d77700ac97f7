#!/bin/sh
# Writes the linker's default script for the stub with one change: the
# section _ambrel_ is placed last in the image, behind .reloc, so that the
# payload the builder appends follows the last section directly.
# Usage: stub-ldscript.sh LD OUTPUT
set -e
"$1" --verbose | sed -n '/^=\{20,\}/,/^=\{20,\}/p' | sed '1d;$d' |
  awk '
    { print }
    /^  \.reloc / { inreloc = 1 }
    inreloc && /^  }/ {
      print "  _ambrel_ BLOCK(__section_alignment__) :"
      print "  {"
      print "    KEEP (*(_ambrel_))"
      print "  }"
      inreloc = 0; done = 1
    }
    END { if (!done) exit 1 }
  ' > "$2"
