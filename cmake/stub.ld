/* The stub's linker script, for the i686 and the x86_64 linker alike (each
   writes its own PE format).  Every section is padded to the file alignment
   (512 bytes) and costs a section header, so the image has two sections:

     .text      code, then the read-only data
     _ambrel_   everything the loader writes or reads for the program: the
                import tables (the loader writes the import address table),
                the initialised data (the settings record), the manifest
                resource and the base relocations (so that the image can be
                moved: ASLR), then the zero-filled data, which takes no room
                in the file.  It is the last section, so that the payload
                the builder appends follows it directly.

   The linker sets the import, resource and relocation directories only for
   sections named .idata, .rsrc and .reloc, and writes zero-filled data to
   the file when it shares a section with other data.  scripts/stub-layout.py
   completes the image from the layout table at the end of _ambrel_: it sets
   those directories, records where the read-only data starts (BaseOfData,
   for scripts/check-stub.sh), and cuts everything from the zero-filled part
   on from the file.  Two things are left in that part on purpose, so that
   they take no room: the import lookup tables (each import descriptor's
   lookup table field becomes 0, and the loader reads the names from the
   import address table, as all Windows versions since the first do), and
   the word each imported function's member of an import library adds, which
   only ties it to its library's other members.  The relocations come after
   all data that holds addresses, so that their place does not move what
   they describe.

   With two section headers the headers fit in 512 bytes and keep room for
   one more section header, which the builder adds for a resource section
   of its own (tools/mksfx/resources.h).  */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    __ambrel_read_only__ = .;
    *(.rdata)
    *(SORT(.rdata$*))
    *(.rdata.*)
  }
  _ambrel_ BLOCK(__section_alignment__) :
  {
    __ambrel_imports__ = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes end the list of import descriptors.  */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __ambrel_imports_end__ = .;
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    /* The DLL names, from the import libraries' tail members.  */
    KEEP (*t.o(.idata$7))
    *(.data)
    *(SORT(.data$*))
    *(.data.*)
    . = ALIGN(4);
    __ambrel_resources__ = .;
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
    __ambrel_resources_end__ = .;
    . = ALIGN(4);
    __ambrel_relocations__ = .;
    *(.reloc)
    __ambrel_relocations_end__ = .;
    . = ALIGN(8);
    __ambrel_zero_fill__ = .;
    __ambrel_lookup__ = .;
    KEEP (SORT(*)(.idata$4))
    KEEP (SORT(*)(.idata$7))
    __ambrel_lookup_end__ = .;
    . = ALIGN(8);
    *(.bss)
    *(SORT(.bss$*))
    *(.bss.*)
    *(COMMON)
    /* The layout table that scripts/stub-layout.py reads: the section's
       last 40 bytes.  */
    . = ALIGN(4);
    LONG (__ambrel_imports__ - __image_base__);
    LONG (__ambrel_imports_end__ - __ambrel_imports__);
    LONG (__ambrel_resources__ - __image_base__);
    LONG (__ambrel_resources_end__ - __ambrel_resources__);
    LONG (__ambrel_relocations__ - __image_base__);
    LONG (__ambrel_relocations_end__ - __ambrel_relocations__);
    LONG (__ambrel_zero_fill__ - __image_base__);
    LONG (__ambrel_read_only__ - __image_base__);
    LONG (__ambrel_lookup__ - __image_base__);
    LONG (__ambrel_lookup_end__ - __ambrel_lookup__);
  }
  /DISCARD/ :
  {
    *(.drectve)
    *(.note.GNU-stack)
    *(.debug*)
    *(.zdebug*)
    *(.stab*)
    *(.gnu.lto_*)
  }
}
