# Builds UEFI images (PE32+ for x86-64) with clang for the
# x86_64-unknown-windows target and lld-link, independently of the host
# toolchain that CMake uses for everything else.
#
#   add_uefi_image(NAME <name>
#                  SUBSYSTEM efi_boot_service_driver | efi_application
#                  ENTRY <entry symbol>
#                  SOURCES <source>...
#                  [OUTPUT_NAME <file name>]       default: <name>.efi
#                  [INCLUDE_DIRS <dir>...]         default: the repository root
#                  [DEPENDS <target>...])          targets built before compiling
#
# The image lands in CMAKE_RUNTIME_OUTPUT_DIRECTORY and a target <name> (in
# ALL) builds it. Every source is compiled freestanding: no standard library
# header can be reached, SETUP_HOSTED is not defined, and the small C runtime
# of firmware/runtime/ is linked into every image for the calls the compiler
# emits on its own (memset, memcpy, memmove, memcmp). Each object records
# the headers it read in a depfile, so a header change rebuilds it.
include_guard(GLOBAL)

set(UEFI_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/runtime)

# Every compile and link step depends on this file too, so that a change of
# the flags below rebuilds and relinks the images whatever the generator
# makes of a changed command line.
set(UEFI_IMAGE_RULES ${CMAKE_CURRENT_LIST_FILE})

find_program(UEFI_CLANGXX clang++-14)
find_program(UEFI_LLD_LINK lld-link-14)
if(NOT UEFI_CLANGXX OR NOT UEFI_LLD_LINK)
  message(FATAL_ERROR "The UEFI images need clang++-14 and lld-link-14: apt-get install clang-14 lld-14")
endif()

# The flags of every freestanding UEFI object. Also used by the check that a
# standard library header can't be included (firmware/checks/). Nothing
# runs a UEFI image's static constructors, so a global that needs one is
# an error (-Wglobal-constructors under -Werror). -nostdinc takes every
# system include directory away, the C++ library's too, so clang would
# only warn that -nostdinc++ is unused. The images are built for size
# (-Oz): the driver's image is mostly its package blocks, and its code
# runs a few times per boot.
set(UEFI_COMPILE_FLAGS
    --target=x86_64-unknown-windows -std=c++20
    -ffreestanding -nostdinc
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -mno-red-zone -fno-stack-protector -mno-stack-arg-probe -fshort-wchar
    -Wglobal-constructors
    -ffunction-sections -fdata-sections
    -Oz -Wall -Wextra -Werror -Wno-unused-parameter)

# An image's own sources are compiled to bitcode and optimised as one
# module when linked (lld-link's link-time optimisation): calls across
# files inline or fold, and code no caller reaches is dropped before it is
# generated. The functions keep the size-optimising attributes of -Oz.
set(UEFI_LTO_FLAGS -flto)

# The runtime routines implement what the compiler would otherwise call:
# with -fno-builtin the optimiser does not recognise their own loops as
# memset or memcpy and call them recursively. They stay ordinary objects,
# outside the link-time module, so that no optimisation across the module
# can turn their loops into calls of themselves either.
set(UEFI_RUNTIME_FLAGS -fno-builtin)
file(GLOB UEFI_RUNTIME_SOURCES CONFIGURE_DEPENDS ${UEFI_RUNTIME_DIR}/*.cpp)

# Firmware maps images at 4 KiB page granularity: sections are aligned to
# pages in memory (lld-link's default section alignment, which it warns
# about when given explicitly outside /driver) and to 512 bytes in the
# file. The image keeps its base relocations (dynamicbase) so that the
# loader can place it anywhere. The image format test checks all of it.
set(UEFI_LINK_FLAGS /nologo /nodefaultlib /machine:x64 /dynamicbase /filealign:512
    /opt:ref /Brepro /debug:none)

# The object path of SOURCE (absolute) for image NAME: the source's path
# below the source or build tree, so that sources of one name in two
# folders differ.
function(_uefi_object_path NAME SOURCE OUT_VAR)
  set(source ${SOURCE})
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE in_build)
  if(in_build)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE relative)
    set(relative "build/${relative}")
  else()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
  endif()
  set(${OUT_VAR} ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.objects/${relative}.obj PARENT_SCOPE)
endfunction()

# One compile step: SOURCE into OBJECT with its depfile.
function(_uefi_compile SOURCE OBJECT INCLUDE_FLAGS EXTRA_FLAGS DEPENDS)
  cmake_path(GET OBJECT PARENT_PATH object_dir)
  file(MAKE_DIRECTORY ${object_dir})
  cmake_path(RELATIVE_PATH OBJECT BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE shown)
  add_custom_command(
    OUTPUT ${OBJECT}
    COMMAND ${UEFI_CLANGXX} ${UEFI_COMPILE_FLAGS} ${EXTRA_FLAGS} ${INCLUDE_FLAGS}
            -MD -MF ${OBJECT}.d -MT ${OBJECT} -c ${SOURCE} -o ${OBJECT}
    DEPENDS ${SOURCE} ${DEPENDS} ${UEFI_IMAGE_RULES}
    DEPFILE ${OBJECT}.d
    COMMENT "Compiling UEFI object ${shown}"
    VERBATIM COMMAND_EXPAND_LISTS)
endfunction()

function(add_uefi_image)
  cmake_parse_arguments(PARSE_ARGV 0 IMG "" "NAME;SUBSYSTEM;ENTRY;OUTPUT_NAME"
                        "SOURCES;INCLUDE_DIRS;DEPENDS")
  if(NOT IMG_NAME OR NOT IMG_ENTRY OR NOT IMG_SOURCES)
    message(FATAL_ERROR "add_uefi_image needs NAME, ENTRY and SOURCES")
  endif()
  if(NOT IMG_SUBSYSTEM MATCHES "^(efi_boot_service_driver|efi_application)$")
    message(FATAL_ERROR "add_uefi_image(${IMG_NAME}): SUBSYSTEM must be efi_boot_service_driver or efi_application")
  endif()
  if(NOT IMG_OUTPUT_NAME)
    set(IMG_OUTPUT_NAME ${IMG_NAME}.efi)
  endif()
  if(NOT IMG_INCLUDE_DIRS)
    set(IMG_INCLUDE_DIRS ${CMAKE_SOURCE_DIR})
  endif()
  list(TRANSFORM IMG_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE include_flags)

  # Sources produced by another target's custom command are only known as
  # files; ordering the compile steps after those targets makes them exist.
  set(file_depends)
  foreach(target ${IMG_DEPENDS})
    if(TARGET ${target})
      list(APPEND file_depends ${target})
    endif()
  endforeach()

  set(objects)
  foreach(source ${IMG_SOURCES})
    cmake_path(ABSOLUTE_PATH source NORMALIZE)
    _uefi_object_path(${IMG_NAME} ${source} object)
    _uefi_compile(${source} ${object} "${include_flags}" "${UEFI_LTO_FLAGS}" "${file_depends}")
    list(APPEND objects ${object})
  endforeach()
  foreach(source ${UEFI_RUNTIME_SOURCES})
    _uefi_object_path(${IMG_NAME} ${source} object)
    _uefi_compile(${source} ${object} "-I${CMAKE_SOURCE_DIR}" "${UEFI_RUNTIME_FLAGS}" "")
    list(APPEND objects ${object})
  endforeach()

  set(image ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${IMG_OUTPUT_NAME})
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${UEFI_LLD_LINK} ${UEFI_LINK_FLAGS} /subsystem:${IMG_SUBSYSTEM}
            /entry:${IMG_ENTRY} /out:${image} ${objects}
    DEPENDS ${objects} ${UEFI_IMAGE_RULES}
    COMMENT "Linking UEFI image ${IMG_OUTPUT_NAME}"
    VERBATIM)
  add_custom_target(${IMG_NAME} ALL DEPENDS ${image})
  set_target_properties(${IMG_NAME} PROPERTIES UEFI_IMAGE_FILE ${image})
endfunction()
