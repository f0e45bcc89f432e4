# Initial cache of the fuzz build (cmake -C): clang with libFuzzer's coverage, ASan and UBSan
# in every library, so that the fuzzer sees inside the code it drives.
set(CMAKE_CXX_COMPILER clang++-14 CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(CMAKE_CXX_FLAGS
  "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(STUNDENRING_FUZZ ON CACHE BOOL "")
# clang's warnings are not the project's gate; g++'s are.
set(STUNDENRING_WERROR OFF CACHE BOOL "")
