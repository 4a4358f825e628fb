# Compiler cache, sanitizers and warnings for our own targets.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

if(HANDSET_SANITIZE AND HANDSET_TSAN)
  message(FATAL_ERROR "HANDSET_SANITIZE and HANDSET_TSAN cannot be combined")
endif()

if(HANDSET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(HANDSET_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings apply to our own code only; call handset_warnings(target) on each.
function(handset_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(HANDSET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC's uninitialised-use and array-bounds analyses misread
  # ThreadSanitizer's instrumented code (libstdc++'s ranged vector insert
  # among it); the other builds keep both warnings.
  if(HANDSET_TSAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-array-bounds)
  endif()
  # GCC 12 at -O3 reports overlaps inside libstdc++'s own string copies
  # (std::string operator+) that cannot happen.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
endfunction()
