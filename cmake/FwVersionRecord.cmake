# Version resources: every program and shared library of the suite carries one, in the ELF section
# ".fwversion" (layout and reader: platform/VersionResource.h), so that the version and the build
# date can be read back from any module file by its path.
#
#   fw_add_version_record(<target> [FILE_VERSION a.b.c.d] [PRODUCT_VERSION a.b.c.d]
#                         [COPYRIGHT text] [PRIVATE_BUILD text])
#
# The versions default to the project version, the copyright text to FW_LEGAL_COPYRIGHT and the
# private-build text to the date of the build ("yyyy/mm/dd", local time; SOURCE_DATE_EPOCH is
# honoured). The record is a generated source compiled into the target itself.
set(FW_VERSION_RECORD_DIR ${CMAKE_BINARY_DIR}/generated/version)
set(FW_VERSION_RECORD_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionRecord.cpp.in)
string(TIMESTAMP fw_copyright_year "%Y")
set(FW_LEGAL_COPYRIGHT "Copyright (C) ${fw_copyright_year} Quorvane" CACHE STRING
    "The LegalCopyright text of the version resources")

# The build date is rewritten on every build, but only changes the file (and so rebuilds the
# records) when the date has changed.
set(FW_BUILD_DATE_HEADER ${CMAKE_BINARY_DIR}/generated/FwBuildDate.h)
add_custom_target(fw_build_date
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${FW_BUILD_DATE_HEADER} -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildDate.cmake
  BYPRODUCTS ${FW_BUILD_DATE_HEADER}
  COMMENT "Checking the build date"
  VERBATIM)

# A C++ string literal of the text.
function(fw_cxx_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The four 16-bit parts of a version text (missing parts are 0).
function(fw_version_parts out version)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts n)
  if(n GREATER 4)
    message(FATAL_ERROR "version ${version}: at most four parts")
  endif()
  while(n LESS 4)
    list(APPEND parts 0)
    math(EXPR n "${n} + 1")
  endwhile()
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
      message(FATAL_ERROR "version ${version}: each part must be a number from 0 to 65535")
    endif()
  endforeach()
  list(JOIN parts "." text)
  set(${out} ${parts} PARENT_SCOPE)
  set(${out}_TEXT ${text} PARENT_SCOPE)
endfunction()

function(fw_add_version_record target)
  cmake_parse_arguments(V "" "FILE_VERSION;PRODUCT_VERSION;COPYRIGHT;PRIVATE_BUILD" "" ${ARGN})
  if(NOT V_FILE_VERSION)
    set(V_FILE_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT DEFINED V_COPYRIGHT)
    set(V_COPYRIGHT "${FW_LEGAL_COPYRIGHT}")
  endif()
  fw_version_parts(file ${V_FILE_VERSION})
  fw_version_parts(product ${V_PRODUCT_VERSION})
  list(GET file 0 FW_VR_FILE_0)
  list(GET file 1 FW_VR_FILE_1)
  list(GET file 2 FW_VR_FILE_2)
  list(GET file 3 FW_VR_FILE_3)
  list(GET product 0 FW_VR_PRODUCT_0)
  list(GET product 1 FW_VR_PRODUCT_1)
  list(GET product 2 FW_VR_PRODUCT_2)
  list(GET product 3 FW_VR_PRODUCT_3)
  fw_cxx_literal(FW_VR_FILE_VERSION "${file_TEXT}")
  fw_cxx_literal(FW_VR_PRODUCT_VERSION "${product_TEXT}")
  fw_cxx_literal(FW_VR_PRODUCT_NAME "${PROJECT_NAME}")
  fw_cxx_literal(FW_VR_COPYRIGHT "${V_COPYRIGHT}")
  if(DEFINED V_PRIVATE_BUILD)
    fw_cxx_literal(FW_VR_PRIVATE_BUILD "${V_PRIVATE_BUILD}")
  else()
    set(FW_VR_PRIVATE_BUILD FW_BUILD_DATE_TEXT)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(FW_VR_TYPE kTypeApplication)
  else()
    set(FW_VR_TYPE kTypeLibrary)
  endif()
  set(FW_VR_TARGET ${target})

  file(READ ${FW_VERSION_RECORD_TEMPLATE} template)
  string(CONFIGURE "${template}" content @ONLY)
  set(out ${FW_VERSION_RECORD_DIR}/${target}.cpp)
  # Generated at the end of the configure step, so that the file name is the target's own.
  file(GENERATE OUTPUT ${out} CONTENT "${content}")
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES GENERATED TRUE
    INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR};${CMAKE_BINARY_DIR}/generated")
  add_dependencies(${target} fw_build_date)
endfunction()
