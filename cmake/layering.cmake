# The layering check: at the end of configure, every file of a target may
# include (as "folder/name.h") only headers of its own folder and of the
# folders of the targets it links, directly or through their
# target_link_libraries. A test binary links its folder's library and its
# TEST_DEPS, so tests may also include those. A folder's headers are
# checked against the folder's library, except its test helpers
# (*_test_support.h, *_test_util.h), which go with its test binary. Any
# other include fails configure, naming the file, the include and the
# missing dependency.
#
# Only folders this build declares targets for are known; an include of a
# folder without one (Windows-only code) is an error too.

set(CORVANE_LAYERING_ROOTS ui app tools runner pipe_io windows)

# Every target declared in `dir` and below.
function(_corvane_layering_collect dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _corvane_layering_collect(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project targets `target` links, directly or through its libraries.
function(_corvane_layering_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(dep IN LISTS links)
      if(TARGET ${dep} AND NOT dep IN_LIST seen)
        get_target_property(imported ${dep} IMPORTED)
        if(NOT imported)
          list(APPEND seen ${dep})
          list(APPEND queue ${dep})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Appends to `errors_var` one line per include of `file` that `target`
# (in `folder`, linking `allowed`) may not make.
function(_corvane_layering_check_file file target folder allowed errors_var)
  set(errors ${${errors_var}})
  if(NOT EXISTS ${file})
    return()  # generated later
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
  get_filename_component(fileFolder ${rel} DIRECTORY)
  list(JOIN CORVANE_LAYERING_ROOTS "|" roots)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${roots})/[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    get_filename_component(headerFolder ${header} DIRECTORY)
    if(headerFolder STREQUAL folder OR headerFolder STREQUAL fileFolder)
      continue()
    endif()
    set(owner "${_corvane_layering_lib_${headerFolder}}")
    if(NOT owner)
      list(APPEND errors "${rel} includes \"${header}\": no library of this build holds ${headerFolder}")
    elseif(NOT owner IN_LIST allowed)
      list(APPEND errors "${rel} includes \"${header}\": ${target} does not depend on ${owner}")
    endif()
  endforeach()
  set(${errors_var} ${errors} PARENT_SCOPE)
endfunction()

function(corvane_check_layering)
  _corvane_layering_collect(${PROJECT_SOURCE_DIR} targets)
  # The library of each folder, and the targets without one.
  set(checked "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(type MATCHES "LIBRARY")
      set(_corvane_layering_lib_${folder} ${t})
    endif()
    list(APPEND checked ${t})
  endforeach()

  set(errors "")
  set(headersDone "")
  foreach(t IN LISTS checked)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    _corvane_layering_closure(${t} allowed)
    get_target_property(sources ${t} SOURCES)
    set(files "")
    foreach(s IN LISTS sources)
      if(NOT s MATCHES "^\\$<")
        get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${dir})
        list(APPEND files ${abs})
      endif()
    endforeach()
    # The folder's headers go with its library (or, without one, its first
    # target); its test helpers with its test binary.
    set(lib "${_corvane_layering_lib_${folder}}")
    if((t STREQUAL lib OR NOT lib) AND NOT folder IN_LIST headersDone)
      list(APPEND headersDone ${folder})
      file(GLOB headers ${dir}/*.h)
      if(TARGET ${lib}_test)
        list(FILTER headers EXCLUDE REGEX "_test_(support|util)\\.h$")
      endif()
      list(APPEND files ${headers})
    endif()
    if(t STREQUAL "${lib}_test")
      file(GLOB helpers ${dir}/*_test_support.h ${dir}/*_test_util.h)
      list(APPEND files ${helpers})
    endif()
    foreach(f IN LISTS files)
      _corvane_layering_check_file(${f} ${t} "${folder}" "${allowed}" errors)
    endforeach()
  endforeach()

  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "Includes across folders that the targets do not link "
                        "(add the dependency to the folder's DEPS or move the code):\n  ${text}")
  endif()
endfunction()

# Runs once every folder of this directory and below has been declared.
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL corvane_check_layering)
