# Fails when one of the programs given needs the SDL library at run time: the audio library, the
# headless runner and the render path work without a window or an audio device, so only the
# window front end and live playback may link SDL. With -DLIBRARY=<name prefix> it checks for
# that library instead (krolplay loads the sound file library only for the files that need it).
# Usage: cmake -DREADELF=<readelf> -DPROGRAMS=<a;b;...> [-DLIBRARY=libsndfile] -P CheckNoSdl.cmake
if(NOT LIBRARY)
  set(LIBRARY libSDL)
endif()
set(faults)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read ${program}")
  endif()
  string(REGEX MATCHALL "\\[${LIBRARY}[^]]*\\]" needed "${dynamic}")
  if(needed)
    get_filename_component(name ${program} NAME)
    list(APPEND faults "${name} needs ${needed}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "programs that must run without ${LIBRARY} link it:\n  ${text}")
endif()
message(STATUS "no ${LIBRARY} in: ${PROGRAMS}")
