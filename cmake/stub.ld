/* The stub's linker script, for the i686 and the x86_64 linker alike (each
   writes its own PE format).  Every section is padded to the file alignment
   (512 bytes) and costs a section header, so the image has two sections:

     .text      code, then the read-only data (where it starts is in the
                layout table, for scripts/check-stub.sh)
     _ambrel_   everything the loader writes or reads for the program: it
                starts with the 16-byte payload mark and the layout table,
                then the import tables (the loader writes the import address
                table), the initialised data (the settings record), the
                manifest resource, the base relocations (so that the image
                can be moved: ASLR), and last the zero-filled data, which
                takes no room in the file.  The import lookup tables, a
                copy of the import address table as the linker writes it,
                are left out: each import descriptor's lookup table field
                is 0, so the loader reads the names from the import address
                table, as all Windows versions since the first do.  It is the last section, so that
                the payload the builder appends follows it directly.

   The linker sets the import, resource and relocation directories only for
   sections named .idata, .rsrc and .reloc, and writes zero-filled data to
   the file when it shares a section with other data; scripts/stub-layout.py
   sets those directories from the layout table and cuts the zero-filled
   part from the file.  The relocations come after all data that holds
   addresses, so that their place does not move what they describe.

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
    KEEP (*(_ambrel_))
    /* The layout table that scripts/stub-layout.py reads.  */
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
    . = ALIGN(8);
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
    /* The import lookup tables, which stub-layout.py drops: the loader
       then reads the names from the import address table itself.  */
    __ambrel_lookup__ = .;
    KEEP (SORT(*)(.idata$4))
    /* Each imported function's member of an import library adds a word
       that only ties it to its library's other members; nothing reads it.  */
    KEEP (SORT(*)(.idata$7))
    __ambrel_lookup_end__ = .;
    . = ALIGN(8);
    *(.bss)
    *(SORT(.bss$*))
    *(.bss.*)
    *(COMMON)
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
