/* The stub's linker script, for the i686 and the x86_64 linker alike (each
   writes its own PE format).  It lays the image out as an ordinary Windows
   program, in the sections every tool expects:

     .text    code
     .rdata   read-only data; it starts with the delay-load descriptors of
              USER32 and GDI32 (ended by one of zeroes), followed by their
              name tables and the DLL names, and the lookup tables of the
              ordinary imports
     .data    the import descriptors, address tables (which the loader
              fills), hints and names of KERNEL32 and ADVAPI32; the
              initialised data (among it the settings record
              that the builder patches); the delay-load address tables,
              which the delay-load helper fills, and the DLL handles it
              keeps; then the zero-filled data, which takes no room in the
              file
     .reloc   base relocations, so that Windows can load the image at any
              address (ASLR)
     .rsrc    the manifest; last, so that the builder can replace the
              section with one of any size and append the payload behind it

   The linker sets the import, resource and relocation directories itself.
   It knows nothing of delay-load descriptors: scripts/finish-stub.py sets
   their directory from the start of .rdata.  It also writes the zero-filled
   data to the file when it shares a section with other data, and a
   section of its own for it would be one of zero length in the file, which
   analysis tools flag: scripts/finish-stub.py cuts the zeroes at the end of
   .data from the file, and the loader fills the rest of the section's
   virtual size with zeroes.  The delay-import libraries
   that dlltool writes put their tables into the sections of ordinary
   imports; the build renames them to .didat$N (cmake/stub.cmake) so that
   they stay apart from those.  */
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
  .rdata BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.didat$2))
    /* These zeroes end the list of delay-load descriptors.  */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.didat$4))
    KEEP (SORT(*)(.didat$6))
    KEEP (SORT(*)(.didat$7))
    /* The lookup tables of the ordinary imports, which only the loader
       reads; their address tables stay in .data.  */
    KEEP (SORT(*)(.idata$4))
    *(.rdata)
    *(SORT(.rdata$*))
    *(.rdata.*)
  }
  .data BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes end the list of import descriptors.  */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    *(.data)
    *(SORT(.data$*))
    *(.data.*)
    KEEP (SORT(*)(.didat$5))
    /* The zero-filled data last: scripts/finish-stub.py cuts it from the
       file.  */
    . = ALIGN(8);
    *(.bss)
    *(SORT(.bss$*))
    *(.bss.*)
    *(COMMON)
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  /DISCARD/ :
  {
    *(.drectve)
    *(.note.GNU-stack)
    *(.debug*)
    *(.zdebug*)
    *(.stab*)
    *(.gnu.lto_*)
    /* The unwind data of the x86_64 delay-load thunks: the stub has no
       exceptions.  */
    *(.xdata)
    *(.pdata)
  }
}
