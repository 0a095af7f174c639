# The engine proper: scene tree, components, clocks, routines, tweens, input,
# audio, UI widgets, the app loop and the automation driver. Sources are
# globbed so that each folder's owner only adds files.
set(_engine_dirs core time routine tween input audio ui app automation)
set(_engine_sources "")
foreach(_d IN LISTS _engine_dirs)
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.cpp)
  list(APPEND _engine_sources ${_found})
endforeach()

add_library(engine STATIC ${_engine_sources})
target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features(engine PUBLIC cxx_std_20)
foreach(_lib render logging prefs records)
  if(TARGET ${_lib})
    target_link_libraries(engine PUBLIC ${_lib})
  endif()
endforeach()
target_link_libraries(engine PUBLIC SDL2::SDL2 Boost::json Boost::headers)
