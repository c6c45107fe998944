# Fails when one of the programs given needs the SDL library at run time: the audio library, the
# headless runner and the render path work without a window or an audio device, so only the
# window front end and live playback may link SDL.
# Usage: cmake -DREADELF=<readelf> -DPROGRAMS=<a;b;...> -P CheckNoSdl.cmake
set(faults)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read ${program}")
  endif()
  string(REGEX MATCHALL "\\[libSDL[^]]*\\]" needed "${dynamic}")
  if(needed)
    get_filename_component(name ${program} NAME)
    list(APPEND faults "${name} needs ${needed}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "programs that must run without SDL link it:\n  ${text}")
endif()
message(STATUS "no SDL in: ${PROGRAMS}")
