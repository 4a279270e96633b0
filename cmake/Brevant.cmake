# Helpers shared by the source, test and benchmark trees.

set(BREVANT_COMMON_FLAGS -ffp-contract=off)
if(BREVANT_SANITIZE)
  # GCC's -fsanitize=undefined leaves out float-cast-overflow: a double too
  # large (or NaN) for the integer it is converted to is undefined too.
  list(APPEND BREVANT_COMMON_FLAGS -fsanitize=address,undefined,float-cast-overflow
       -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(BREVANT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BREVANT_FUZZ needs clang (scripts/fuzz configures build/fuzz with it)")
  endif()
  # Every library is instrumented for libFuzzer's coverage; only the fuzz
  # programs link its driver.
  list(APPEND BREVANT_COMMON_FLAGS -fsanitize=fuzzer-no-link)
endif()
add_compile_options(${BREVANT_COMMON_FLAGS})

# Our own code builds without warnings; outside headers are included as system headers.
function(brevant_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  # The fuzz build's clang warns where GCC does not; the GCC build keeps the rule.
  if(BREVANT_FUZZ)
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
  # GCC 12's flow-based checks misfire inside libstdc++'s copies once -O3
  # inlines them (vector::insert, char_traits::copy). The sanitizer build at
  # -O1 keeps these checks; only the optimised build drops them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release>:-Wno-array-bounds;-Wno-restrict;-Wno-stringop-overflow;-Wno-stringop-overread>)
  endif()
endfunction()

# brevant_library(name DEPS ...): a static library of every .cpp under src/<name>/.
function(brevant_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stub/${name}.cpp)
    file(WRITE ${stub} "// ${name}: no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(brevant_${name} STATIC ${srcs})
  target_include_directories(brevant_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_include_directories(brevant_${name} SYSTEM PUBLIC ${GIF_INCLUDE_DIR} ${CUPS_INCLUDE_DIR})
  target_link_libraries(brevant_${name} PUBLIC ${ARG_DEPS})
  brevant_warnings(brevant_${name})
endfunction()
