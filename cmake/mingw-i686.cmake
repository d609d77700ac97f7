set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(AMBREL_WINDRES i686-w64-mingw32-windres)
set(AMBREL_ENTRY _ProgramEntry@0)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The stack is kept aligned to 4 bytes, all that 32-bit Windows guarantees
# (the stub has no SSE code that would want more).
#
# Arguments are pushed rather than stored into space reserved in every
# frame: with stdcall, where the callee pops them, the stored form also
# re-reserves the space after each Win32 call, and costs about 3.5 KB of
# the stub's code.  The compiler stores them only because its own stack
# probe (a call to __chkstk_ms for a frame of 4 KiB or more) requires it;
# that probe is replaced by stack-clash protection, which touches each
# 4 KiB page of such a frame in line as it is reserved, so that the guard
# page below the stack is never stepped over either way.
set(AMBREL_ARCH_FLAGS -march=i386 -mtune=i686 -mpreferred-stack-boundary=2
    -mno-accumulate-outgoing-args -mno-stack-arg-probe -fstack-clash-protection)
