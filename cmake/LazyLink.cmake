# Lazily loaded shared libraries.
#
#   beatsweep_lazy_link(<name> <imported library target>...)
#
# makes <name>, a target to link in place of the given ones: the same include folders, compile
# options and definitions, but instead of the libraries themselves a table of jump stubs, one per
# C function the libraries export, that loads each library the first time one of its functions
# is called (cmake/lazy/LazyLoader.h says how). Linking SDL2 and FluidSynth directly makes every
# start of the game, a headless run too, load and relocate 105 shared libraries: 58 M of the
# 108 M instructions it took to reach the first frame. With the stubs a headless run loads only
# the C++ runtime and libc.
#
# x86-64 Linux only (the stubs are a few instructions of x86-64 assembly); elsewhere, or with
# -DBEATSWEEP_LAZY_LIBS=OFF, <name> links the libraries as usual. Only functions are stubbed:
# code that used a library's exported data would fail to link, naming the variable.
include_guard(GLOBAL)

set(beatsweep_lazy_default OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
   AND NOT EMSCRIPTEN AND CMAKE_NM AND CMAKE_OBJDUMP)
  set(beatsweep_lazy_default ON)
endif()
option(BEATSWEEP_LAZY_LIBS "Load SDL, FluidSynth, libcurl and libsndfile on first use" ${beatsweep_lazy_default})

function(beatsweep_lazy_link name)
  if(NOT BEATSWEEP_LAZY_LIBS)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  if(NOT TARGET beatsweep_lazy_loader)
    add_library(beatsweep_lazy_loader STATIC ${CMAKE_SOURCE_DIR}/cmake/lazy/LazyLoader.cpp)
    target_include_directories(beatsweep_lazy_loader PUBLIC ${CMAKE_SOURCE_DIR}/cmake/lazy)
    target_link_libraries(beatsweep_lazy_loader PUBLIC ${CMAKE_DL_LIBS})
    beatsweep_warnings(beatsweep_lazy_loader)
  endif()

  # The library files behind the targets, and what compiling against them needs.
  set(files)
  set(includes)
  set(options)
  set(definitions)
  set(other_links)  # non-library link items (-pthread and the like) are kept
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS
                     INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(value ${target} ${property})
      if(value)
        if(property STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
          list(APPEND includes ${value})
        elseif(property STREQUAL "INTERFACE_COMPILE_OPTIONS")
          list(APPEND options ${value})
        else()
          list(APPEND definitions ${value})
        endif()
      endif()
    endforeach()
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "UNKNOWN_LIBRARY")
      get_target_property(location ${target} IMPORTED_LOCATION)
      if(NOT location)
        get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
        list(GET configs 0 config)
        get_target_property(location ${target} IMPORTED_LOCATION_${config})
      endif()
      list(APPEND files ${location})
    endif()
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS links)
      if(item MATCHES "\\.so(\\.[0-9.]+)?$" AND IS_ABSOLUTE "${item}")
        list(APPEND files ${item})
      elseif(item)
        list(APPEND other_links ${item})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)

  # Each library's soname (what dlopen asks for, as the linker would have recorded it) and its
  # exported functions: T and i (indirect) symbols; the weak ones are C++ template copies that
  # must stay our own, and names starting with _ are the runtime's.
  set(libraries_text "")
  set(names_text "")
  set(library_of_text "")
  set(functions_asm "")
  set(stubs_asm "")
  set(slots_asm "")
  set(seen)
  set(count 0)
  set(library_index 0)
  foreach(file IN LISTS files)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
      message(FATAL_ERROR "beatsweep_lazy_link: cannot read the soname of ${file}; "
                          "configure with -DBEATSWEEP_LAZY_LIBS=OFF")
    endif()
    string(APPEND libraries_text "    \"${CMAKE_MATCH_1}\",\n")
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${file} OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "beatsweep_lazy_link: ${CMAKE_NM} cannot list ${file}")
    endif()
    string(REGEX MATCHALL "[0-9a-f]+ [Ti] [A-Za-z][A-Za-z0-9_]*" exported "${symbols}")
    foreach(line IN LISTS exported)
      string(REGEX REPLACE "^[0-9a-f]+ [Ti] " "" symbol "${line}")
      if(symbol IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${symbol})
      math(EXPR offset "${count} * 8")
      string(APPEND names_text "    \"${symbol}\",\n")
      string(APPEND library_of_text "${library_index},")
      string(APPEND functions_asm
             "  .globl ${symbol}\n  .type ${symbol}, @function\n${symbol}:\n"
             "  jmp *beatsweep_lazy_slots_${name}+${offset}(%rip)\n  .size ${symbol}, .-${symbol}\n")
      string(APPEND stubs_asm ".Lbeatsweep_${name}_stub_${count}:\n  pushq $${count}\n"
                              "  jmp .Lbeatsweep_${name}_enter\n")
      string(APPEND slots_asm "  .quad .Lbeatsweep_${name}_stub_${count}\n")
      math(EXPR count "${count} + 1")
    endforeach()
    math(EXPR library_index "${library_index} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "beatsweep_lazy_link: no functions found in ${files}")
  endif()

  set(source ${CMAKE_CURRENT_BINARY_DIR}/lazy/${name}.cpp)
  file(WRITE ${source}.new
"// Made by cmake/LazyLink.cmake from the libraries' exported functions; do not edit.
#include <cstddef>

#include \"LazyLoader.h\"

namespace {
const char* const kLibraries[] = {
${libraries_text}};
const char* const kNames[] = {
${names_text}};
const unsigned char kLibraryOf[] = {${library_of_text}};
}  // namespace

extern \"C\" __attribute__((visibility(\"hidden\"))) void* beatsweep_lazy_slots_${name}[];

extern \"C\" __attribute__((visibility(\"hidden\"), used)) void* beatsweep_lazy_resolve_${name}(
    size_t index) {
  static const lazy_link::Table table{kLibraries, kNames, kLibraryOf,
                                      beatsweep_lazy_slots_${name}, ${count}};
  return lazy_link::Resolve(table, index);
}

// Each function jumps through its slot. A slot starts at its stub, which pushes the slot's
// number and enters the common path: keep every argument register (the integer ones, %rax for
// variadic calls, %xmm0-7), resolve, restore them and jump on to the real function, so the
// caller's call goes on as if it had been linked directly. Entered with the stack 16-aligned
// (a call's return address plus the pushed number); seven pushes and 136 bytes keep it so for
// the call.
asm(R\"(
  .pushsection .text
  .p2align 4
${functions_asm}
${stubs_asm}
.Lbeatsweep_${name}_enter:
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  subq $136, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movq 192(%rsp), %rdi
  call beatsweep_lazy_resolve_${name}
  movq %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq $136, %rsp
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  addq $8, %rsp
  jmp *%r11
  .popsection
  .pushsection .data
  .p2align 3
  .globl beatsweep_lazy_slots_${name}
  .hidden beatsweep_lazy_slots_${name}
beatsweep_lazy_slots_${name}:
${slots_asm}  .popsection
)\");
")
  # Rewritten only when the text changes, so a re-run of CMake alone recompiles nothing.
  file(COPY_FILE ${source}.new ${source} ONLY_IF_DIFFERENT)
  file(REMOVE ${source}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})

  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PUBLIC beatsweep_lazy_loader ${other_links})
  target_include_directories(${name} SYSTEM INTERFACE ${includes})
  target_compile_options(${name} INTERFACE ${options})
  target_compile_definitions(${name} INTERFACE ${definitions})
endfunction()
