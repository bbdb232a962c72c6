# tarnwick_public_includes_only(TARGET): the target's sources may include the engine and
# the file layer only through their public headers (tarnwick/...). Its include path
# already lacks their private folders; this also turns away a private header reached by
# a relative path.
function(tarnwick_public_includes_only target)
  file(GLOB private_headers RELATIVE ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/engine/*.hpp)
  file(GLOB files_private_headers RELATIVE ${PROJECT_SOURCE_DIR}/files ${PROJECT_SOURCE_DIR}/files/*.hpp)
  list(APPEND private_headers ${files_private_headers})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  file(GLOB own_headers ${source_dir}/*.hpp)
  list(APPEND sources ${own_headers})
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    if(NOT source MATCHES "\\.(cpp|hpp)$" OR NOT EXISTS ${source})
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      foreach(header IN LISTS private_headers)
        if(line MATCHES "[\"/<]${header}[\">]" OR line MATCHES "engine/" OR line MATCHES "[\"<]files/")
          message(FATAL_ERROR "${source}: includes a private header of the engine or the file layer "
                              "(${line}); use the public ones under engine/include/tarnwick/ and "
                              "files/include/tarnwick/files/")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
