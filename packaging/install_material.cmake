# Installs the material (sample data files, sounds, help text, pictures) into
# <prefix>/<TQ_MATERIAL_DIR>; run by `cmake --install` (and cpack) through install(CODE) in
# packaging/CMakeLists.txt, which sets
#   TQ_MATERIAL_FILES  entries "<source file>|<path inside the material folder>"
#   TQ_MATERIAL_DIR    the material folder, relative to the prefix
#
# Installed into the data home itself (--prefix ~/.local), the material folder is the
# user's own program folder (platform::chooseProgramFolder): the user's grade files and
# edited samples live beside the material there. An install then brings files in by the
# rule the program follows when it seeds a per-user folder from installed material, with
# the same record (.tqoboe-seeded): a file the user does not have yet is added, one still
# exactly as an install brought it follows the newer one, and one the user changed or
# deleted is left alone. Anywhere else the folder is read-only material, replaced as a
# package replaces it; each user's copy of it is protected by the program's own seeding.

# A path with its symbolic links resolved, also when its last parts do not exist yet.
function(tq_resolved path out)
  set(rest "")
  set(head "${path}")
  while(NOT EXISTS "${head}" AND NOT head STREQUAL "/" AND NOT head STREQUAL "")
    get_filename_component(name "${head}" NAME)
    set(rest "/${name}${rest}")
    get_filename_component(head "${head}" DIRECTORY)
  endwhile()
  if(EXISTS "${head}")
    file(REAL_PATH "${head}" head)
  endif()
  cmake_path(SET joined NORMALIZE "${head}${rest}")
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Installs one file at its path inside the folder; file(INSTALL) lists it in the manifest.
macro(tq_install_one from folder name)
  get_filename_component(tq_sub "${name}" DIRECTORY)
  if(tq_sub STREQUAL "")
    file(INSTALL DESTINATION "${folder}" TYPE FILE FILES "${from}")
  else()
    file(INSTALL DESTINATION "${folder}/${tq_sub}" TYPE FILE FILES "${from}")
  endif()
endmacro()

function(tq_install_material)
  # file(INSTALL) puts DESTDIR (a package's staging folder) in front by itself; the user's
  # own folder is only ever installed into without one.
  set(dest "${CMAKE_INSTALL_PREFIX}/${TQ_MATERIAL_DIR}")

  # The folder the program makes its per-user program folder (Qt's generic data location).
  set(data_home "$ENV{XDG_DATA_HOME}")
  if(NOT IS_ABSOLUTE "${data_home}")
    set(data_home "$ENV{HOME}/.local/share")
  endif()
  set(users_folder FALSE)
  if("$ENV{DESTDIR}" STREQUAL "" AND IS_ABSOLUTE "${data_home}")
    tq_resolved("${dest}" resolved_dest)
    tq_resolved("${data_home}/tqoboe" resolved_user)
    if(resolved_dest STREQUAL resolved_user)
      set(users_folder TRUE)
    endif()
  endif()

  if(NOT users_folder)
    foreach(entry IN LISTS TQ_MATERIAL_FILES)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 from)
      list(GET parts 1 name)
      tq_install_one("${from}" "${dest}" "${name}")
    endforeach()
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
    return()
  endif()

  # The record: one line "<sha256>\t<path inside the folder>" per file brought in.
  set(record_file "${dest}/.tqoboe-seeded")
  set(names "")
  set(hashes "")
  if(EXISTS "${record_file}")
    file(STRINGS "${record_file}" lines ENCODING UTF-8)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([0-9a-f]+)\t(.+)$")
        list(APPEND hashes "${CMAKE_MATCH_1}")
        list(APPEND names "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()

  set(record_changed FALSE)
  foreach(entry IN LISTS TQ_MATERIAL_FILES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 from)
    list(GET parts 1 name)
    file(SHA256 "${from}" installed)
    list(FIND names "${name}" at)
    set(seen "")
    if(at GREATER_EQUAL 0)
      list(GET hashes ${at} seen)
    endif()
    set(mine "${dest}/${name}")
    set(copy FALSE)
    set(take FALSE)
    if(NOT EXISTS "${mine}")
      # Brought in once and deleted since: the user's choice stays.
      if(at LESS 0)
        set(copy TRUE)
      endif()
    else()
      file(SHA256 "${mine}" current)
      if(current STREQUAL installed)
        set(take TRUE) # the same bytes already: only recorded
      elseif(at GREATER_EQUAL 0 AND current STREQUAL seen AND NOT seen STREQUAL installed)
        set(copy TRUE) # exactly what an older install brought in
      else()
        message(STATUS "Keeping: ${mine} (changed by its user)")
      endif()
    endif()
    if(seen STREQUAL installed OR (NOT copy AND NOT take))
      continue() # recorded as it is already, or left as the user has it
    endif()
    if(copy)
      tq_install_one("${from}" "${dest}" "${name}")
    endif()
    if(at GREATER_EQUAL 0)
      list(REMOVE_AT names ${at})
      list(REMOVE_AT hashes ${at})
    endif()
    list(APPEND names "${name}")
    list(APPEND hashes "${installed}")
    set(record_changed TRUE)
  endforeach()

  if(record_changed)
    # Sorted by name, as the program writes it.
    set(sorted "")
    foreach(name hash IN ZIP_LISTS names hashes)
      list(APPEND sorted "${name}\t${hash}")
    endforeach()
    list(SORT sorted)
    set(text "")
    foreach(pair IN LISTS sorted)
      string(REGEX REPLACE "^(.*)\t([0-9a-f]+)$" "\\2\t\\1\n" line "${pair}")
      string(APPEND text "${line}")
    endforeach()
    file(WRITE "${record_file}.part" "${text}")
    file(RENAME "${record_file}.part" "${record_file}")
  endif()
  # What file(INSTALL) wrote goes into install_manifest.txt.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

tq_install_material()
