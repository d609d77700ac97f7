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
set(AMBREL_ARCH_FLAGS -march=i386 -mtune=i686 -mpreferred-stack-boundary=2)
