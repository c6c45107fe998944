# Fails when a file of the program (shell/ display/ magazine/ player/) or of the emulated
# platform (platform/) includes the host layer, a launcher or a host library: the program sees
# the machine only through the platform, and the platform knows nothing of the host. Also
# fails when display/ or magazine/ include the shell, which sits above them.
# Usage: cmake -DROOT=<source dir> -P CheckLayers.cmake
set(layers shell display magazine player platform)
set(forbidden
  "\"host/" "\"apps/" "<SDL" "\"SDL" "<soxr" "<sndfile" "<png" "<zlib" "<CLI/" "<iconv"
  "<benchmark/" "<gtest/")
set(faults)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      foreach(bad IN LISTS forbidden)
        string(FIND "${line}" "${bad}" at)
        if(NOT at EQUAL -1)
          file(RELATIVE_PATH shown "${ROOT}" "${file}")
          list(APPEND faults "${shown}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
# Display and magazine are used by the shell, never the other way round.
foreach(layer IN ITEMS display magazine)
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"shell/")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      list(APPEND faults "${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that cross the layers:\n  ${text}")
endif()
message(STATUS "layers: no program or platform file includes the host")
