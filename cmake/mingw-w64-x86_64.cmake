# Cross-compiling for Windows x86-64 with Debian's mingw-w64 (the posix-threads variant,
# whose libstdc++ has std::thread and std::mutex). `make windows` passes this file.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALVOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALVOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALVOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KALVOR_MINGW_TRIPLET}-windres)

# LLVM's archiver: the mingw binutils' ar and ranlib take minutes over each archive of the
# framework's objects (the symbol index alone), LLVM's a fraction of a second. Without it,
# the binutils' ones archive.
find_program(KALVOR_LLVM_AR llvm-ar)
find_program(KALVOR_LLVM_RANLIB llvm-ranlib)
if(KALVOR_LLVM_AR AND KALVOR_LLVM_RANLIB)
    set(CMAKE_AR "${KALVOR_LLVM_AR}" CACHE FILEPATH "Archiver")
    set(CMAKE_RANLIB "${KALVOR_LLVM_RANLIB}" CACHE FILEPATH "Archive indexer")
endif()

# Libraries come from the mingw sysroot and from the codec libraries that
# tools/windows/build-deps.sh builds into the tree (KALVOR_WINDOWS_DEPS); programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KALVOR_MINGW_TRIPLET} ${KALVOR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links its runtime statically, so it runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs are listed and run through Wine (tools/windows/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh")
