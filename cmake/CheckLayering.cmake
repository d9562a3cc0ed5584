# Fails when a folder of the library includes a header from a folder it must
# not depend on: each backend is one folder that no other backend includes,
# and the folders below them (database/, tsql/) include no backend.
# Runs at configure time (include()) and as a test (cmake -P), so a new
# include line in an existing file is caught without a fresh configure.
# OVARDX_LAYERING_ROOT names another tree to check (the test's fixture).
if(DEFINED OVARDX_LAYERING_ROOT)
  get_filename_component(layering_root "${OVARDX_LAYERING_ROOT}" ABSOLUTE)
else()
  get_filename_component(layering_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# Each rule: a folder, then the folders it must not include, separated by ":".
set(layering_rules
  "sqlite_backend:odbc_backend"
  "odbc_backend:sqlite_backend"
  "tsql:sqlite_backend:odbc_backend"
  "database:sqlite_backend:odbc_backend:tsql")

set(layering_faults "")
foreach(rule IN LISTS layering_rules)
  string(REPLACE ":" ";" parts "${rule}")
  list(POP_FRONT parts folder)
  file(GLOB_RECURSE sources "${layering_root}/${folder}/*.h" "${layering_root}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    foreach(forbidden IN LISTS parts)
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${forbidden}/")
      foreach(line IN LISTS lines)
        file(RELATIVE_PATH shown "${layering_root}" "${source}")
        string(APPEND layering_faults "  ${shown}: ${line}\n")
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(layering_faults)
  message(FATAL_ERROR "Includes across the layering (a backend includes another, "
                      "or a shared folder includes a backend):\n${layering_faults}")
endif()
