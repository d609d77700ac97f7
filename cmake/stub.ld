/* The stub's linker script, for the i686 and the x86_64 linker alike (each
   writes its own PE format).  Every section is padded to the file alignment
   (512 bytes), so the image has only the sections a loader needs:

     .text      code
     .idata     the import tables, then the initialised data (the settings
                record); the linker points the import directory at the start
                of the section of this name, and the loader writes the import
                address table, so the section is writable
     .bss       zero-filled data, no bytes in the file
     .rsrc      the manifest resource
     .reloc     the base relocations, so that the image can be moved (ASLR)
     _ambrel_   last, so that the payload the builder appends follows the
                last section directly; it starts with the 16-byte payload
                mark and also holds the read-only data, which would
                otherwise leave most of its 512 bytes empty

   The header keeps room for one more section header, which the builder adds
   for a resource section of its own (tools/mksfx/resources.h).  */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
  }
  .idata BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes end the list of import descriptors.  */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    *(.data)
    *(SORT(.data$*))
    *(.data.*)
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(SORT(.bss$*))
    *(.bss.*)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  _ambrel_ BLOCK(__section_alignment__) :
  {
    KEEP (*(_ambrel_))
    *(.rdata)
    *(SORT(.rdata$*))
    *(.rdata.*)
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
